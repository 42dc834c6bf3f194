#pragma once

// A file written to while it is read (a log, a mailbox, a database) is read again this many
// times in all before what the last read got is taken as the file's copy.
namespace ChangingFiles {
constexpr int kReadTries = 3;
} // namespace ChangingFiles
