#include "platform/AtomicFile.h"

#include "platform/ReplacingFile.h"

#include <QDateTime>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

namespace AtomicFile {

Result write(const QString& path, const QByteArray& bytes, unsigned mode) {
    Result result;
    // The temporary file is made 0600 and gets `mode` only once all of it is on disk, so
    // a password never sits in a file that others may read.
    // A link at the path is written through, and a file the owner may not write is not
    // replaced, as with any editor that saves in place.
    QString target = path;
    const QFileInfo info(path);
    if (info.isSymLink() && !info.symLinkTarget().isEmpty())
        target = info.symLinkTarget();
    if (QFileInfo::exists(target) && !QFileInfo(target).isWritable()) {
        result.fileError = QFileDevice::PermissionsError;
        result.error =
            QStringLiteral("Could not write %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(EACCES)));
        return result;
    }
    ReplacingFile file(target);
    const auto fail = [&](QFileDevice::FileError error) {
        result.fileError = error;
        result.error = file.errorString();
        return result;
    };
    if (!file.open())
        return fail(errno == EACCES || errno == EPERM ? QFileDevice::PermissionsError
                                                      : QFileDevice::OpenError);
    if (!file.write(bytes.constData(), bytes.size()))
        return fail(QFileDevice::WriteError);
    if (!file.commit(static_cast<int>(mode & 0777), QDateTime()))
        return fail(errno == EACCES || errno == EPERM ? QFileDevice::PermissionsError
                                                      : QFileDevice::WriteError);
    result.ok = true;
    return result;
}

} // namespace AtomicFile
