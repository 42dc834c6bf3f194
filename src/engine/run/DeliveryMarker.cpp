#include "engine/run/DeliveryMarker.h"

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
#include <utility>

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

int openLocked(const QString& path, bool wait, bool appending = false) {
    const int fd = ::open(QFile::encodeName(path).constData(),
                          (appending ? O_WRONLY | O_APPEND : O_RDONLY) | O_CLOEXEC | O_NOFOLLOW);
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

// What a mark holds, split at its line breaks (empty when it cannot be read): the last
// part is what follows the last line break.
QStringList linesOf(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 64 * 1024 * 1024)
        return {};
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
}

// The first line of a mark of an FTP version folder; a folder's mark starts with its path.
const QString kFtpTag = QStringLiteral("ftp");

// The folder a folder's mark names ("" when it names none).
QString folderOf(const QStringList& lines) {
    const QString folder = lines.value(0);
    return QDir::isAbsolutePath(folder) ? folder : QString();
}

// An FTP mark: the tag, the server, the port, the user, the destination's folder, the
// version folder, then each folder the run made, each line ended by a line break (a line
// the end of the process cut short names nothing); false when it is not one.
bool ftpFolderOf(const QStringList& lines, DeliveryMarker::FtpFolder& where) {
    if (lines.size() < 7 || lines[0] != kFtpTag || lines[1].isEmpty() || lines[5].isEmpty())
        return false;
    where = DeliveryMarker::FtpFolder{lines[1], lines[2], lines[3], lines[4], lines[5], {}};
    for (qsizetype i = 6; i + 1 < lines.size(); ++i)
        if (!lines[i].isEmpty())
            where.made << lines[i];
    return true;
}

} // namespace

bool DeliveryMarker::hold(const QString& setName, const QByteArray& text, bool ftp, QString* why) {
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
    if (!SetFileIO::writeAtomically(path, text, &error)) {
        if (why)
            *why = error;
        return false;
    }
    const int fd = openLocked(path, true, ftp);
    if (fd < 0) {
        if (why)
            *why = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(path);
        return false;
    }
    fd_ = fd;
    path_ = path;
    ftp_ = ftp;
    return true;
}

bool DeliveryMarker::begin(const QString& setName, const QString& folder, QString* why) {
    return hold(setName, (folder + QLatin1Char('\n')).toUtf8(), false, why);
}

bool DeliveryMarker::addMade(const QString& folder, QString* why) {
    if (!holdsFtpMark() || folder.isEmpty() || folder.contains(QLatin1Char('\n')) ||
        folder.contains(QLatin1Char('\r'))) {
        if (why)
            *why = QStringLiteral("no mark, or a line break in the folder's name");
        return false;
    }
    const QByteArray line = (folder + QLatin1Char('\n')).toUtf8();
    qsizetype done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(fd_, line.constData() + done, size_t(line.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (why)
                *why = QString::fromLocal8Bit(std::strerror(n < 0 ? errno : ENOSPC));
            return false;
        }
        done += n;
    }
    return true;
}

bool DeliveryMarker::begin(const QString& setName, const FtpFolder& where, QString* why) {
    QStringList lines{kFtpTag, where.host, where.port, where.user, where.folder, where.versionFolder};
    lines += where.made;
    for (const QString& line : std::as_const(lines))
        if (line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r'))) {
            if (why)
                *why = QStringLiteral("a line break in the server's name, the user or a folder");
            return false;
        }
    if (where.host.isEmpty() || where.versionFolder.isEmpty()) {
        if (why)
            *why = QStringLiteral("no server or version folder");
        return false;
    }
    return hold(setName, (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8(), true, why);
}

void DeliveryMarker::end() {
    if (fd_ < 0)
        return;
    // Removed while still held: no other run takes it up meanwhile.
    QFile::remove(path_);
    ::close(fd_);
    fd_ = -1;
    ftp_ = false;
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
        const QStringList lines = linesOf(fd);
        if (lines.value(0) == kFtpTag) {
            // Taken up by a run that reaches its server.
            ::close(fd);
            continue;
        }
        const QString folder = folderOf(lines);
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

DeliveryMarker::Left::~Left() {
    if (fd_ >= 0)
        ::close(fd_);
}

DeliveryMarker::Left::Left(Left&& other) noexcept
    : where(std::move(other.where)), fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

DeliveryMarker::Left& DeliveryMarker::Left::operator=(Left&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        where = std::move(other.where);
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

void DeliveryMarker::Left::drop() {
    if (fd_ < 0)
        return;
    QFile::remove(path_);
    ::close(fd_);
    fd_ = -1;
}

std::vector<DeliveryMarker::Left> DeliveryMarker::leftOnServers(const QString& setName) {
    std::vector<Left> left;
    if (!SetFileIO::isValidSetName(setName))
        return left;
    const QString data = AppPaths::dataFolder();
    const QStringList leaves = QDir(data).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& leaf : leaves) {
        if (!isMarkOf(leaf, setName))
            continue;
        Left mark;
        mark.path_ = data + QLatin1Char('/') + leaf;
        mark.fd_ = openLocked(mark.path_, false);
        if (mark.fd_ < 0)
            continue; // a run that still goes, or no mark any longer
        const QStringList lines = linesOf(mark.fd_);
        if (lines.value(0) != kFtpTag)
            continue; // a folder's mark (released as `mark` ends)
        if (!ftpFolderOf(lines, mark.where)) {
            mark.drop(); // names nothing that can be taken up
            continue;
        }
        left.push_back(std::move(mark));
    }
    return left;
}
