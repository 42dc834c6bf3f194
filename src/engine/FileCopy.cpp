#include "engine/FileCopy.h"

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

bool replace(const QString& source, const QString& target, QString& why,
             const std::function<bool()>& cancelled, FileReplace::Flush flush) {
    const QFileInfo info(source);
    if (!info.exists()) {
        why = QStringLiteral("File not found");
        return false;
    }
    if (!info.isFile()) {
        why = QStringLiteral("Not a file");
        return false;
    }
    std::atomic<bool> stop{cancelled && cancelled()};
    bool ok = false;
    QString error;
    if (info.size() < kCopyHereBelow) {
        ok = !stop && FileReplace::copyFile(source, target, &error, {}, flush);
        if (stop)
            error = QStringLiteral("Cancelled");
        if (!ok)
            why = error;
        return ok;
    }
    RunAside::run(
        [&] {
            ok = FileReplace::copyFile(
                source, target, &error, [&stop] { return stop.load(); }, flush);
        },
        [&] {
            QCoreApplication::processEvents();
            if (cancelled && cancelled())
                stop = true;
        });
    if (!ok)
        why = error;
    return ok;
}

} // namespace FileCopy
