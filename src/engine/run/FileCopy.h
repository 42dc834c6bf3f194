#pragma once
#include "platform/ReplacingFile.h"

#include <QString>

#include <atomic>
#include <functional>
#include <sys/stat.h>

// Copying one file to a destination without ever leaving a part-written file there.
namespace FileCopy {

// Copies source over target: the bytes go to a temporary file in the target's folder,
// which is flushed and then renamed over the target (a link standing at the target is
// replaced, never written through); the copy keeps the source's access bits and
// last-modified time, and never replaces the source itself. The copying runs on a worker
// thread while events are let through here; cancelled() is asked between pieces and ends
// the copy (small files are copied here at once). On any failure (and on a cancel) the
// target is left as it was and why says what went wrong. With Flush::NewFilesAtEnd the
// caller flushes a batch of new files at once (FileReplace::syncFileSystemOf).
bool replace(const QString& source, const QString& target, QString& why,
             const std::function<bool()>& cancelled = {},
             FileReplace::Flush flush = FileReplace::Flush::EachFile);

// The same copy at once on this thread (no events let through), for a worker thread of
// the caller's; `stop`, when given, is read between pieces. When the source could not be
// taken as it was (gone, not a regular file, unreadable), `passedOver`, when given, says
// so as a passed-over file is named ("not found", "not a regular file", "cannot read the
// file: <reason>"). A source written to at every read (ChangingFiles::kReadTries) is
// refused, or, when `changedWhileRead` is given, copied as the last read got it, with
// true and *changedWhileRead set.
bool copyNow(const QString& source, const QString& target, QString& why, const std::atomic<bool>* stop,
             FileReplace::Flush flush, QString* passedOver = nullptr, bool* changedWhileRead = nullptr);

// Why a source file cannot be read as a regular file now, as a passed-over file is named
// ("not found", "not a regular file", "cannot read the file: <reason>"; "" when it can);
// `seen`, when given, gets what it looked like when it can.
QString unreadableText(const QString& path, struct stat* seen = nullptr);

// What a source fault says of a passed-over file ("" for none).
QString passedOverText(const FileReplace::SourceFault& fault);

} // namespace FileCopy
