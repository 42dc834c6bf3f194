#include "platform/AtomicFile.h"

#include <QSaveFile>

#include <sys/stat.h>

namespace AtomicFile {

Result write(const QString& path, const QByteArray& bytes, unsigned mode) {
    Result result;
    QSaveFile file(path);
    const auto fail = [&](QFileDevice::FileError error, const QString& why) {
        file.cancelWriting();
        result.fileError = error == QFileDevice::NoError ? QFileDevice::WriteError : error;
        result.error = why;
        return result;
    };
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.error(), file.errorString());
    // The final rights before any byte arrives, so a password never sits in a file that
    // others may read, and an older file's wider rights are not carried over.
    if (::fchmod(file.handle(), static_cast<mode_t>(mode & 07777)) != 0)
        return fail(QFileDevice::PermissionsError, QStringLiteral("cannot set the file's access rights"));
    if (file.write(bytes) != bytes.size() || !file.flush())
        return fail(file.error(), file.errorString());
    if (!file.commit()) {
        result.fileError = file.error() == QFileDevice::NoError ? QFileDevice::WriteError : file.error();
        result.error = file.errorString();
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace AtomicFile
