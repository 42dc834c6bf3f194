#include "platform/PrivateWorkFolder.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

bool isLetterOrDigit(QChar c) {
    const ushort u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

bool isLowerHex(QChar c) {
    const ushort u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f');
}

// Reads a folder's entries through an open handle of it, which it takes over (it is closed
// also when the folder cannot be read).
using FolderReader = std::unique_ptr<DIR, int (*)(DIR*)>;
FolderReader readFolder(int fd) {
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir && fd >= 0)
        ::close(fd);
    return FolderReader(dir, ::closedir);
}

// Removes the entry `name` of the folder dirFd and, for a folder, everything in it. Links
// are removed as links, never followed.
bool removeAt(int dirFd, const char* name) {
    struct stat st {};
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return ::unlinkat(dirFd, name, 0) == 0 || errno == ENOENT;
    const int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const FolderReader dir = readFolder(fd);
    if (!dir)
        return false;
    bool ok = true;
    while (dirent* e = ::readdir(dir.get())) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        ok = removeAt(::dirfd(dir.get()), e->d_name) && ok;
    }
    return (::unlinkat(dirFd, name, AT_REMOVEDIR) == 0 || errno == ENOENT) && ok;
}

bool removeTree(const QString& path) {
    return removeAt(AT_FDCWD, native(path).constData());
}

bool sameFile(const struct stat& a, const QString& other) {
    struct stat b {};
    return ::stat(native(other).constData(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A regular file of this user, reached without a link: the only kind a sweep removes.
bool removeOwnFileAt(int dirFd, const char* name) {
    struct stat st {};
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid())
        return false;
    return ::unlinkat(dirFd, name, 0) == 0;
}

int sweepFolder(int fd, dev_t device, bool recursive, int depth) {
    const FolderReader dir = readFolder(fd);
    if (!dir)
        return 0;
    int removed = 0;
    while (dirent* e = ::readdir(dir.get())) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        unsigned char type = e->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(::dirfd(dir.get()), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
        }
        if (type == DT_REG) {
            if (OwnTemporaries::isReplacingTemporary(QFile::decodeName(e->d_name)) &&
                removeOwnFileAt(::dirfd(dir.get()), e->d_name))
                ++removed;
        } else if (type == DT_DIR && recursive && depth < 256) {
            const int sub =
                ::openat(::dirfd(dir.get()), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0)
                continue;
            struct stat st {};
            if (::fstat(sub, &st) != 0 || st.st_dev != device) {
                ::close(sub); // another file system mounted inside: not ours to walk
                continue;
            }
            removed += sweepFolder(sub, device, recursive, depth + 1);
        }
    }
    return removed;
}

} // namespace

PrivateWorkFolder::~PrivateWorkFolder() {
    remove();
}

bool PrivateWorkFolder::create(const QString& parent, const QString& prefix) {
    remove();
    error_.clear();
    QDir().mkpath(parent);
    int code = 0;
    // A sweep of another process may take a folder between its making and its lock; it
    // is then made again.
    for (int attempt = 0; attempt < 8; ++attempt) {
        QByteArray pattern = native(parent + QLatin1Char('/') + prefix + QStringLiteral("-XXXXXX"));
        if (!::mkdtemp(pattern.data())) {
            code = errno;
            break;
        }
        const int fd = ::open(pattern.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            code = errno;
            continue;
        }
        struct stat held {};
        struct stat named {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && held.st_nlink > 0 &&
            ::lstat(pattern.constData(), &named) == 0 && named.st_dev == held.st_dev &&
            named.st_ino == held.st_ino) {
            lockFd_ = fd;
            path_ = QFile::decodeName(pattern);
            return true;
        }
        code = errno;
        ::close(fd);
    }
    error_ = QStringLiteral("Could not make a work folder in %1: %2")
                 .arg(parent, QString::fromLocal8Bit(std::strerror(code ? code : EAGAIN)));
    return false;
}

void PrivateWorkFolder::remove() {
    if (!path_.isEmpty())
        removeTree(path_);
    path_.clear();
    if (lockFd_ >= 0)
        ::close(lockFd_);
    lockFd_ = -1;
}

int PrivateWorkFolder::removeStale(const QString& parent, const QString& prefix) {
    const QString start = prefix + QLatin1Char('-');
    const int parentFd = ::open(native(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return 0;
    const FolderReader dir = readFolder(parentFd);
    if (!dir)
        return 0;
    int removed = 0;
    while (dirent* e = ::readdir(dir.get())) {
        const QString name = QFile::decodeName(e->d_name);
        if (name.size() != start.size() + 6 || !name.startsWith(start))
            continue;
        bool ours = true;
        for (qsizetype i = start.size(); i < name.size(); ++i)
            ours = ours && isLetterOrDigit(name[i]);
        if (!ours)
            continue;
        const int folderFd =
            ::openat(::dirfd(dir.get()), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folderFd < 0)
            continue;
        struct stat st {};
        // A folder that a live run or restore holds is locked; one whose process ended is
        // not any more.
        if (::fstat(folderFd, &st) == 0 && st.st_uid == ::geteuid() &&
            ::flock(folderFd, LOCK_EX | LOCK_NB) == 0 && removeAt(::dirfd(dir.get()), e->d_name))
            ++removed;
        ::close(folderFd);
    }
    return removed;
}

namespace OwnTemporaries {

bool isReplacingTemporary(const QString& fileName) {
    // "." + name + "." + 8 hex digits + ".part", the name not empty.
    constexpr qsizetype kTail = 1 + 8 + 5;
    if (fileName.size() < 1 + 1 + kTail || !fileName.startsWith(QLatin1Char('.')) ||
        !fileName.endsWith(QLatin1String(".part")))
        return false;
    const qsizetype dot = fileName.size() - kTail;
    if (fileName[dot] != QLatin1Char('.'))
        return false;
    for (qsizetype i = dot + 1; i < dot + 9; ++i)
        if (!isLowerHex(fileName[i]))
            return false;
    return true;
}

bool isTemporaryOf(const QString& fileName, const QString& targetName) {
    if (targetName.isEmpty() || fileName.size() != targetName.size() + 7 ||
        !fileName.startsWith(targetName) || fileName[targetName.size()] != QLatin1Char('.'))
        return false;
    for (qsizetype i = targetName.size() + 1; i < fileName.size(); ++i)
        if (!isLetterOrDigit(fileName[i]))
            return false;
    return true;
}

int removeReplacingTemporaries(const QString& folder, bool recursive) {
    const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return 0;
    }
    // The whole file system or the home folder is never walked through, whatever a set says.
    if (sameFile(st, QStringLiteral("/")) || sameFile(st, QDir::homePath()))
        recursive = false;
    return sweepFolder(fd, st.st_dev, recursive, 0);
}

int removeTemporariesOf(const QString& folder, const QStringList& targetNames) {
    const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const FolderReader dir = readFolder(fd);
    if (!dir)
        return 0;
    int removed = 0;
    while (dirent* e = ::readdir(dir.get())) {
        const QString name = QFile::decodeName(e->d_name);
        for (const QString& target : targetNames) {
            const bool match = isTemporaryOf(name, target) ||
                               (isReplacingTemporary(name) &&
                                name.left(name.size() - 14) == QLatin1Char('.') + target.left(180));
            if (match && removeOwnFileAt(::dirfd(dir.get()), e->d_name)) {
                ++removed;
                break;
            }
        }
    }
    return removed;
}

} // namespace OwnTemporaries
