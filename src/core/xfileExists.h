#pragma once
#include <QString>

namespace xfileExists {

// True when the path names an existing file (hidden, read-only and other non-folder
// entries included); False for a folder, a missing path or any failure.
bool FileExists(const QString& path);
// The text after the last "/"; the whole text when it holds none; empty for empty text.
QString GetFileName(const QString& path);

} // namespace xfileExists
