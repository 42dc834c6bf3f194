#include "engine/DeliveryMarker.h"

#include "core/SetFileIO.h"
#include "core/VersionFileList.h"
#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kSuffix = QStringLiteral(".delivering");
using SetFileIO::isToken;
using SetFileIO::kTokenLength;

// Whether `leaf` is the name of a mark of the set: <set name>.<16 hex>.delivering.
bool isMarkOf(const QString& leaf, const QString& setName) {
    const QString head = setName + QLatin1Char('.');
    if (!leaf.startsWith(head) || !leaf.endsWith(kSuffix) ||
        leaf.size() != head.size() + kTokenLength + kSuffix.size())
        return false;
    return isToken(QStringView(leaf).mid(head.size(), kTokenLength));
}

int openLocked(const QString& path, bool wait) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return -1;
    int rc;
    do
        rc = ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB));
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The folder a mark names ("" when it cannot be read).
QString folderOf(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 64 * 1024)
        return {};
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    const QString folder = text.section(QLatin1Char('\n'), 0, 0);
    return QDir::isAbsolutePath(folder) ? folder : QString();
}

} // namespace

bool DeliveryMarker::begin(const QString& setName, const QString& folder, QString* why) {
    end();
    if (!SetFileIO::isValidSetName(setName)) {
        if (why)
            *why = QStringLiteral("not a set name");
        return false;
    }
    const QString token = SetFileIO::newToken();
    const QString path =
        AppPaths::dataFolder() + QLatin1Char('/') + setName + QLatin1Char('.') + token + kSuffix;
    QString error;
    if (!SetFileIO::writeAtomically(path, (folder + QLatin1Char('\n')).toUtf8(), &error)) {
        if (why)
            *why = error;
        return false;
    }
    const int fd = openLocked(path, true);
    if (fd < 0) {
        if (why)
            *why = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(path);
        return false;
    }
    fd_ = fd;
    path_ = path;
    return true;
}

void DeliveryMarker::end() {
    if (fd_ < 0)
        return;
    // Removed while still held: no other run takes it up meanwhile.
    QFile::remove(path_);
    ::close(fd_);
    fd_ = -1;
    path_.clear();
}

QString DeliveryMarker::leftNote(const QString& folder) {
    return QStringLiteral("A run that did not end (its program was stopped) left what it delivered in ") +
           folder + QStringLiteral(", which no version lists");
}

QStringList DeliveryMarker::takeUp(const QString& setName, const QStringList& versionLines) {
    QStringList notes;
    if (!SetFileIO::isValidSetName(setName))
        return notes;
    const QString data = AppPaths::dataFolder();
    const QStringList leaves = QDir(data).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& leaf : leaves) {
        if (!isMarkOf(leaf, setName))
            continue;
        const QString path = data + QLatin1Char('/') + leaf;
        const int fd = openLocked(path, false);
        if (fd < 0)
            continue; // a run that still goes, or no mark any longer
        const QString folder = folderOf(fd);
        if (!folder.isEmpty()) {
            const QString location = VersionFileList::folderLocation(folder);
            bool listed = false;
            for (const QString& line : versionLines)
                listed = listed || VersionFileList::locationOfLine(line) == location;
            if (!listed && !QFileInfo(QFileInfo(folder).path()).isDir()) {
                // The destination is not there (its disk not connected): the mark waits
                // for it, so that the folder is named once it is back.
                ::close(fd);
                continue;
            }
            if (!listed) {
                try {
                    VersionFileList::remove(setName, location);
                } catch (...) {
                }
                // An empty folder (what the run put there went with its temporaries) goes:
                // the mark shows that the run made it.
                const QFileInfo info(folder);
                if (info.isDir() && !info.isSymLink() && !QDir().rmdir(folder))
                    notes << leftNote(folder);
            }
        }
        QFile::remove(path);
        ::close(fd);
    }
    return notes;
}
