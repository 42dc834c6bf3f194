#pragma once
#include "platform/OwnTemporaries.h"

#include <QDateTime>
#include <QString>

#include <ctime>
#include <functional>

// Writes a file so that a reader finds either the old file or the complete new one: the
// bytes go to a hidden temporary file in the target's folder, which is flushed to disk,
// given its access bits and modification time, and renamed over the target. A symbolic
// link standing at the target is replaced by the file, never followed. Whatever fails
// leaves the target as it was and removes the temporary file. The temporary file is
// recorded as this process's own before it is made (OwnTemporaries), so that one left by
// a process that died is found by the sweep, and no other file is ever taken for it.
class ReplacingFile {
public:
    explicit ReplacingFile(QString target);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    bool open();
    bool write(const char* data, qint64 size);
    // Appends the rest of the open file `source` (up to its end), in the kernel where the
    // system allows it, otherwise in pieces through memory. `stop`, when given, is asked
    // between pieces and ends the copy. False, with the reason in `readError` for a
    // failed read or in errorString() for a failed write (or "Cancelled"), when it failed.
    bool copyFrom(int source, QString* readError, const std::function<bool()>& stop = {});
    // mode: access bits (only 0777 are kept); -1 keeps those of an existing target, or
    // gives 0666 less the process's umask. An invalid time leaves the time of writing.
    bool commit(int mode, const QDateTime& modified);
    // The same with the modification time to the nanosecond.
    bool commit(int mode, const std::timespec& modified);
    // Drops the temporary file; the target stays as it was.
    void discard();

    // With false, a file that replaces nothing (no target stood there) is renamed into
    // place without its own flush; the caller then makes the whole batch durable at once
    // with FileReplace::syncFileSystemOf before it counts on it. A file that replaces an
    // earlier one is always flushed first, so the earlier one is never lost to a crash.
    void setFlushNewFiles(bool flush) { flushNew_ = flush; }

    // What failed and why, with the target's name: "Could not write <target>: <reason>".
    QString errorString() const { return error_; }
    // The system's own text of the last failure ("No space left on device"), or the
    // failure itself when no system call failed.
    QString reason() const { return reason_; }
    const QString& target() const { return target_; }

    // The access bits of a new file: 0666 less the process's umask.
    static int defaultMode();

    // The hidden name a file takes while it is written: "." + leaf + "." + token +
    // suffix, with leaf cut (between two characters) so that the whole name stays within
    // the 255 bytes a file name may take.
    static QString temporaryName(const QString& leaf, const QString& token,
                                 const QString& suffix = QStringLiteral(".part"));

private:
    bool fail(const QString& what);
    bool commitWith(int mode, const std::timespec* modified);

    QString target_;
    QString temp_;
    OwnTemporaries::Entry tempEntry_;
    int fd_ = -1;
    qint64 written_ = 0;  // bytes written so far
    qint64 unsynced_ = 0; // written since the disk was last asked to catch up
    static constexpr qint64 kWritebackStep = 8 * 1024 * 1024;
    bool flushNew_ = true;
    QString error_;
    QString reason_;
};

// Copying and moving whole files through a ReplacingFile.
namespace FileReplace {

// Called between pieces of a long copy; answers true to stop the copy.
using KeepAlive = std::function<bool()>;

// Whether each new file is flushed on its own, or left for one syncFileSystemOf at the
// end of a batch (see ReplacingFile::setFlushNewFiles).
enum class Flush { EachFile, NewFilesAtEnd };

// What made a copy fail on its source's side.
struct SourceFault {
    enum class Kind {
        None,       // the source was read whole as it was (or the failure was elsewhere)
        Gone,       // not there
        NotAFile,   // not a regular file
        Unreadable, // could not be opened or read; `reason` says why
        Changed,    // its size or time differed after it was read from before
    } kind = Kind::None;
    QString reason; // the system's text for Unreadable
};

// What becomes of a source that was written to at every read (ChangingFiles::kReadTries).
enum class ChangedSource {
    Refuse,     // no copy: the target stays as it was
    StoreAsRead // the last read is the copy, and `fault` says Changed
};

// Copies source to target through a ReplacingFile, in pieces, keeping the source's access
// bits and modification time. A target that is the source itself (the same file reached
// by another name) is refused. A source written to while it was read (its size or
// modification time differ after the copy from before) is read again, a few times; when
// it changed at every read it is refused, or, with ChangedSource::StoreAsRead, the last
// read replaces the target whole, with true and `fault` (when given) Changed. False with
// `error` set (and `fault`, when given, when the source was at fault) when anything failed
// or the copy was stopped; the target is then unchanged.
bool copyFile(const QString& source, const QString& target, QString* error, const KeepAlive& keepAlive = {},
              Flush flush = Flush::EachFile, SourceFault* fault = nullptr,
              ChangedSource changedSource = ChangedSource::Refuse);

// Flushes every written file of the file system that holds path to disk; false with
// `error` set when that failed.
bool syncFileSystemOf(const QString& path, QString* error);

// Puts `source` at `target` and removes `source`: a rename where both lie on one file
// system, otherwise a copy as above followed by the removal of the source. The target is
// replaced whole or not at all. A file that replaces another is flushed to disk before it
// takes its place; with Flush::NewFilesAtEnd a file put at a free name is not, and the
// caller flushes its file system once the batch is done (syncFileSystemOf).
bool moveFile(const QString& source, const QString& target, QString* error, const KeepAlive& keepAlive = {},
              Flush flush = Flush::EachFile);

// Renames the regular file `source` to `target` when nothing stands at `target` and both
// lie on one file system: a quick step that moves no bytes and flushes nothing (the caller
// flushes the file system later). False, with nothing changed, in every other case; the
// caller then takes moveFile.
bool renameToFreeName(const QString& source, const QString& target);

// Whether something (a file, folder or link, even a dangling one) stands at the path.
bool pathExists(const QString& path);
bool isSymLink(const QString& path);

} // namespace FileReplace
