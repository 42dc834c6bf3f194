/*
 * Copies one file over a target through FileReplace::copyFile. Small files are copied on the
 * calling thread by copyNow; files of 4 MiB and more are copied on a worker through RunAside while
 * the caller's events keep flowing. A cancel reaches the worker through an atomic flag, which the
 * copy's progress callback reads after waiting at the pause gate. Source faults become the short
 * texts used to name a passed-over file.
 */
#include "engine/run/FileCopy.h"

#include "platform/PauseGate.h"
#include "platform/ReplacingFile.h"
#include "platform/RunAside.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace FileCopy {

namespace {
// Below this a copy takes a few milliseconds: not worth a worker thread.
constexpr qint64 kCopyHereBelow = qint64(4) << 20;
} // namespace

// Opening with O_NONBLOCK keeps a FIFO from blocking the open. The fstat on the open descriptor
// then rejects anything that is not a regular file.
QString unreadableText(const QString& path, struct stat* seen) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int err = errno;
        // Only ENOENT counts as gone. Any other open error, such as EACCES, becomes Unreadable
        // with the system's text.
        return err == ENOENT ? passedOverText({FileReplace::SourceFault::Kind::Gone, {}})
                             : passedOverText({FileReplace::SourceFault::Kind::Unreadable,
                                               QString::fromLocal8Bit(std::strerror(err))});
    }
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    if (!regular)
        return passedOverText({FileReplace::SourceFault::Kind::NotAFile, {}});
    if (seen)
        *seen = st;
    return {};
}

QString passedOverText(const FileReplace::SourceFault& fault) {
    using Kind = FileReplace::SourceFault::Kind;
    switch (fault.kind) {
    case Kind::None:
        return {};
    case Kind::Gone:
        return QStringLiteral("not found");
    case Kind::NotAFile:
        return QStringLiteral("not a regular file");
    case Kind::Unreadable:
        return QStringLiteral("cannot read the file: ") + fault.reason;
    case Kind::Changed:
        return QStringLiteral("changed while it was read: the next run takes it again");
    }
    return {};
}

bool copyNow(const QString& source, const QString& target, QString& why, const std::atomic<bool>* stop,
             FileReplace::Flush flush, QString* passedOver, bool* changedWhileRead) {
    if (changedWhileRead)
        *changedWhileRead = false;
    const QFileInfo info(source);
    if (!info.exists()) {
        why = QStringLiteral("File not found");
        if (passedOver)
            *passedOver = passedOverText({FileReplace::SourceFault::Kind::Gone, {}});
        return false;
    }
    if (!info.isFile()) {
        why = QStringLiteral("Not a file");
        if (passedOver)
            *passedOver = passedOverText({FileReplace::SourceFault::Kind::NotAFile, {}});
        return false;
    }
    // A paused run holds its copies here and between their pieces.
    const auto stopped = [stop] { return stop && stop->load(); };
    // A paused run waits here. A stop requested during the wait is caught just below, before any
    // byte is copied.
    PauseGate::pass(stopped);
    if (stopped()) {
        why = QStringLiteral("Cancelled");
        return false;
    }
    QString error;
    FileReplace::SourceFault fault;
    const bool ok = FileReplace::copyFile(
        source, target, &error,
        [stopped] {
            PauseGate::pass(stopped);
            return stopped();
        },
        flush, &fault,
        changedWhileRead ? FileReplace::ChangedSource::StoreAsRead : FileReplace::ChangedSource::Refuse);
    // Changed is reported only on success, where StoreAsRead let the copy keep what the last read
    // got.
    if (ok && changedWhileRead)
        *changedWhileRead = fault.kind == FileReplace::SourceFault::Kind::Changed;
    // A failure after a stop reads as a cancel whatever error the copy gave. passedOver is then
    // left untouched, so a cancelled file is not named as passed over.
    if (!ok)
        why = (stop && *stop) ? QStringLiteral("Cancelled") : error;
    if (!ok && passedOver && !(stop && *stop))
        *passedOver = passedOverText(fault);
    return ok;
}

bool replace(const QString& source, const QString& target, QString& why,
             const std::function<bool()>& cancelled, FileReplace::Flush flush) {
    std::atomic<bool> stop{cancelled && cancelled()};
    // Example: a 1 MiB source, below 4 << 20 bytes, is copied here with no events processed. A
    // missing source reports size 0 and also fails here at once.
    if (QFileInfo(source).size() < kCopyHereBelow)
        return copyNow(source, target, why, &stop, flush);
    bool ok = false;
    // The second callable runs on this thread while the worker copies. It lets events through and
    // turns a cancel into the flag the worker polls.
    RunAside::run([&] { ok = copyNow(source, target, why, &stop, flush); },
                  [&] {
                      QCoreApplication::processEvents();
                      if (cancelled && cancelled())
                          stop = true;
                  });
    return ok;
}

} // namespace FileCopy
