#include "engine/run/FileCopy.h"

#include "platform/PauseGate.h"
#include "platform/ReplacingFile.h"
#include "platform/RunAside.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <atomic>

namespace FileCopy {

namespace {
// Below this a copy takes a few milliseconds: not worth a worker thread.
constexpr qint64 kCopyHereBelow = qint64(4) << 20;
} // namespace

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
             FileReplace::Flush flush, QString* passedOver) {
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
        flush, &fault);
    if (!ok)
        why = (stop && *stop) ? QStringLiteral("Cancelled") : error;
    if (!ok && passedOver && !(stop && *stop))
        *passedOver = passedOverText(fault);
    return ok;
}

bool replace(const QString& source, const QString& target, QString& why,
             const std::function<bool()>& cancelled, FileReplace::Flush flush) {
    std::atomic<bool> stop{cancelled && cancelled()};
    if (QFileInfo(source).size() < kCopyHereBelow)
        return copyNow(source, target, why, &stop, flush);
    bool ok = false;
    RunAside::run([&] { ok = copyNow(source, target, why, &stop, flush); },
                  [&] {
                      QCoreApplication::processEvents();
                      if (cancelled && cancelled())
                          stop = true;
                  });
    return ok;
}

} // namespace FileCopy
