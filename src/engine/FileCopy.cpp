#include "engine/FileCopy.h"

#include "core/WaitUntil.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>

namespace {

// Runs on the worker thread; touches nothing but its own files.
bool copyBytes(const QString& source, const QString& target, const std::atomic<bool>& stop, QString& why) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        why = in.errorString();
        return false;
    }
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        why = out.errorString();
        return false;
    }
    out.setPermissions(in.permissions());
    QByteArray piece;
    constexpr qint64 kPiece = 1 << 20;
    for (;;) {
        if (stop) {
            out.cancelWriting();
            out.commit();
            why = QStringLiteral("cancelled");
            return false;
        }
        piece = in.read(kPiece);
        if (piece.isEmpty()) {
            if (in.error() != QFileDevice::NoError || !in.atEnd()) {
                why = in.errorString();
                out.cancelWriting();
                out.commit();
                return false;
            }
            break;
        }
        if (out.write(piece) != piece.size()) {
            why = out.errorString();
            out.cancelWriting();
            out.commit();
            return false;
        }
    }
    if (!out.commit()) {
        why = out.errorString();
        return false;
    }
    return true;
}

} // namespace

namespace FileCopy {

bool replace(const QString& source, const QString& target, QString& why,
             const std::function<bool()>& cancelled) {
    const QFileInfo info(source);
    if (!info.exists()) {
        why = QStringLiteral("File not found");
        return false;
    }
    if (!info.isFile()) {
        why = QStringLiteral("Not a file");
        return false;
    }
    // A destination that leads back onto the source never replaces it, not even with
    // the same bytes.
    const QFileInfo existing(target);
    if (existing.exists() && existing.canonicalFilePath() == info.canonicalFilePath()) {
        why = QStringLiteral("The copy would replace the file itself");
        return false;
    }
    std::atomic<bool> stop{cancelled && cancelled()};
    std::atomic<bool> done{false};
    bool ok = false;
    QString error;
    std::thread worker([&] {
        ok = copyBytes(source, target, stop, error);
        done = true;
    });
    while (!done) {
        waitUntil([&] { return done.load() || (cancelled && cancelled()); }, 100);
        if (cancelled && cancelled())
            stop = true;
    }
    worker.join();
    if (!ok) {
        why = error;
        return false;
    }
    struct stat st {};
    if (::stat(QFile::encodeName(source).constData(), &st) == 0) {
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::utimensat(AT_FDCWD, QFile::encodeName(target).constData(), times, AT_SYMLINK_NOFOLLOW);
    }
    return true;
}

} // namespace FileCopy
