/*
 * Copies one file over another through FileReplace::copyFile, stopping at the run's pause gate
 * before the copy and between its pieces. Files under 4 MiB are copied on the calling thread.
 * Larger ones go to RunAside, whose poll processes events and turns the caller's cancelled() into
 * the atomic stop flag that copyNow checks.
 */
#include "engine/FileCopy.h"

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

bool copyNow(const QString& source, const QString& target, QString& why, const std::atomic<bool>* stop,
             FileReplace::Flush flush) {
    const QFileInfo info(source);
    if (!info.exists()) {
        why = QStringLiteral("File not found");
        return false;
    }
    if (!info.isFile()) {
        why = QStringLiteral("Not a file");
        return false;
    }
    // A paused run holds its copies here and between their pieces.
    const auto stopped = [stop] { return stop && stop->load(); };
    PauseGate::pass(stopped);
    // A stop seen once the pause gate lets the copy through ends it before any byte is copied.
    if (stopped()) {
        why = QStringLiteral("Cancelled");
        return false;
    }
    QString error;
    const bool ok = FileReplace::copyFile(
        source, target, &error,
        [stopped] {
            PauseGate::pass(stopped);
            return stopped();
        },
        flush);
    if (!ok)
        why = (stop && *stop) ? QStringLiteral("Cancelled") : error;
    return ok;
}

bool replace(const QString& source, const QString& target, QString& why,
             const std::function<bool()>& cancelled, FileReplace::Flush flush) {
    // A cancel already asked for stops the copy at its first check.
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
