/*
 * Path and folder utilities: string-only helpers split local and FTP paths at "/", date helpers
 * read file times through QFileInfo, and the folder functions work on open descriptors.
 * DeleteFolder checks its target with lstat and device/inode comparisons against root and home,
 * empties it through clearFolder, which recurses with openat and O_NOFOLLOW, and then removes the
 * folder itself. GetFolderSize walks the tree the same way through folderSize. Both the size and
 * date functions report failures through showFolderError, which stays silent for a missing path.
 */
#include "core/modGeneralPaths.h"

#include "core/VbError.h"
#include "core/modErrHandler.h"
#include "platform/DateFormat.h"
#include "platform/MessageBox.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runtime error numbers thrown as VbError or shown in boxes.
constexpr qint32 kErrInvalidCall = 5;
constexpr qint32 kErrSubscript = 9;
constexpr qint32 kErrFileNotFound = 53;
constexpr qint32 kErrPermissionDenied = 70;
constexpr qint32 kErrPathNotFound = 76;

VbError invalidCall() {
    return VbError(kErrInvalidCall, QStringLiteral("Invalid procedure call or argument"));
}

// Removes every entry of the open folder dirFd, then the folder itself is left to the
// caller. Entries are looked at without following links; folders are opened relative to
// their parent with O_NOFOLLOW, so a link swapped in meanwhile is never entered.
bool clearFolder(int dirFd) {
    // On success fdopendir takes over dirFd and closedir later closes it; on failure the
    // descriptor is still open, hence the explicit close.
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return false;
    }
    bool ok = true;
    bool madeWritable = false;
    // A failure on one entry sets ok to false but the loop goes on, so as much as possible is
    // removed.
    while (dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (qstrcmp(name, ".") == 0 || qstrcmp(name, "..") == 0)
            continue;
        struct stat st {};
        if (::fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
            continue;
        }
        const bool isDir = S_ISDIR(st.st_mode);
        if (isDir) {
            int child = ::openat(dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0 && errno == EACCES) {
                // A folder without read or search rights: give them to its owner (force).
                ::fchmodat(dirfd(dir), name, (st.st_mode & 07777) | S_IRWXU, AT_SYMLINK_NOFOLLOW);
                child = ::openat(dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            }
            if (child < 0) {
                ok = false;
                continue;
            }
            struct stat cst {};
            // A folder that can be read but not written by its owner would refuse to unlink its
            // entries, so owner rights are added before recursing.
            if (::fstat(child, &cst) == 0 && !(cst.st_mode & S_IWUSR))
                ::fchmod(child, (cst.st_mode & 07777) | S_IRWXU);
            if (!clearFolder(child))
                ok = false;
        }
        // AT_REMOVEDIR removes a folder that clearFolder has just emptied; a link to a folder is
        // not a folder by fstatat without following, so it is unlinked as a plain entry.
        int rc = ::unlinkat(dirfd(dir), name, isDir ? AT_REMOVEDIR : 0);
        // madeWritable limits the chmod-and-retry to the first EACCES in this folder; later
        // failures are only counted.
        if (rc != 0 && errno == EACCES && !madeWritable) {
            // A read-only folder keeps its entries: make it writable for its owner (force).
            struct stat dst {};
            if (::fstat(dirfd(dir), &dst) == 0)
                ::fchmod(dirfd(dir), (dst.st_mode & 07777) | S_IRWXU);
            madeWritable = true;
            rc = ::unlinkat(dirfd(dir), name, isDir ? AT_REMOVEDIR : 0);
        }
        if (rc != 0)
            ok = false;
    }
    ::closedir(dir);
    return ok;
}

// The box of GetFolderSize and GetFolderDateModified: every failure but a missing path.
void showFolderError(qint32 number, const QString& description) {
    // Error 76 still makes the callers return their failure value, but no box is shown for it.
    if (number == kErrPathNotFound)
        return;
    MsgBox::show(description, MsgBox::vbCritical, QStringLiteral("Error: ") + QString::number(number));
}

// Sums the sizes of the files below an open folder without following links.
bool folderSize(int dirFd, double& total) {
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return false;
    }
    bool ok = true;
    // Unlike clearFolder, the first failure stops the walk and the whole call fails.
    while (dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (qstrcmp(name, ".") == 0 || qstrcmp(name, "..") == 0)
            continue;
        struct stat st {};
        if (::fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
            break;
        }
        if (S_ISDIR(st.st_mode)) {
            const int child = ::openat(dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            // The recursive call owns child; when openat fails there is nothing to close. Links
            // are not followed, and only regular files add to the total.
            if (child < 0 || !folderSize(child, total)) {
                ok = false;
                break;
            }
        } else if (S_ISREG(st.st_mode)) {
            // Each regular file's st_size is added as a double; a file with several hard links
            // counts once per name.
            total += static_cast<double>(st.st_size);
        }
    }
    ::closedir(dir);
    return ok;
}

} // namespace

namespace modGeneral {

QString GetParentPath(const QString& path) {
    // Example: "/a/b/c" gives "/a/b"; "/a" gives "" because the slash is at index 0.
    const int last = path.lastIndexOf('/');
    if (last < 0)
        throw invalidCall();
    return path.left(last);
}

QString GetPathLeaf(const QString& path) {
    if (path.isEmpty())
        throw VbError(kErrSubscript, QStringLiteral("Subscript out of range"));
    // Without a slash lastIndexOf gives -1, so +1 starts at 0 and the whole text is returned.
    return path.mid(path.lastIndexOf('/') + 1);
}

QString Basename(const QString& FullName) {
    try {
        return FullName.mid(FullName.lastIndexOf('/') + 1);
    } catch (...) {
        modErrHandler::ErrorInCaught(QStringLiteral("modGeneral.Basename(FullName)"), {FullName});
        return {};
    }
}

QString Basedir(const QString& FullName) {
    try {
        const int last = FullName.lastIndexOf('/');
        return last < 0 ? QString() : FullName.left(last);
    } catch (...) {
        modErrHandler::ErrorInCaught(QStringLiteral("modGeneral.Basedir(FullName)"), {FullName});
        return {};
    }
}

QString GetFtpParentPath(const QString& path) {
    // Example: "a/b/c" splits into a, b, c and gives "/a/b"; "file" gives one part, an empty
    // result, and so "/".
    const QStringList parts = path.split('/');
    QString result;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i)
        result += '/' + parts[i];
    return result.isEmpty() ? QStringLiteral("/") : result;
}

QString GetFileDateModified(const QString& path) {
    const QFileInfo fi(path);
    // exists() follows links, so a dangling link counts as missing.
    if (!fi.exists())
        throw VbError(kErrFileNotFound, QStringLiteral("File not found"));
    return DateFormat::generalDate(fi.lastModified());
}

QString GetFileDateCreated(const QString& path) {
    const QFileInfo fi(path);
    if (!fi.exists())
        throw VbError(kErrFileNotFound, QStringLiteral("File not found"));
    // birthTime is invalid where the platform or file system records none, hence the fallback.
    const QDateTime born = fi.birthTime();
    return DateFormat::generalDate(born.isValid() ? born : fi.lastModified());
}

void MakeDir(const QString& path) {
    // QDir().mkdir creates only the last folder, and its parent must already exist;
    // MakeFolderChain calls it shortest path first for that reason.
    if (!path.isEmpty())
        QDir().mkdir(path);
}

void MakeFolderChain(const QString& path) {
    const QStringList parts = path.split('/');
    // Example: "/a/b/c.txt" splits into "", a, b, c.txt; folder starts as "/", then "/a/" and
    // "/a/b/" are created, and the last part is never made. A path without "/" creates nothing.
    QString folder = parts.first() + '/';
    for (qsizetype i = 1; i + 1 < parts.size(); ++i) {
        folder += parts[i] + '/';
        MakeDir(folder);
    }
}

bool DeleteFolder(const QString& path) {
    QString folder = path;
    // With a trailing slash, lstat would follow a link to a folder, so the slash is removed before
    // the checks.
    if (folder.endsWith('/'))
        folder.chop(1);
    if (folder.isEmpty())
        return false; // "" and "/" alike
    // The string test catches the plain spellings of root and home; the inode checks below catch
    // the same folders under other names.
    const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (absolute == QLatin1String("/") || absolute == QDir::cleanPath(QDir::homePath()))
        return false;
    const QByteArray native = QFile::encodeName(folder);
    struct stat st {};
    // lstat does not follow a final link, so a link to a folder fails S_ISDIR and is refused.
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false; // missing, a file, or a link: nothing is deleted
    // The home folder reached by another name (a bind mount, a relative path with "..").
    struct stat home {};
    if (::stat(QFile::encodeName(QDir::homePath()).constData(), &home) == 0 && home.st_dev == st.st_dev &&
        home.st_ino == st.st_ino)
        return false;
    struct stat root {};
    if (::stat("/", &root) == 0 && root.st_dev == st.st_dev && root.st_ino == st.st_ino)
        return false;

    bool ok = true;
    // O_NOFOLLOW again, so a link put in place after the lstat is not opened.
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        ok = false;
    } else {
        // The owner needs write and search rights to unlink entries here; the other mode bits are
        // kept.
        if (!(st.st_mode & S_IWUSR))
            ::fchmod(fd, (st.st_mode & 07777) | S_IRWXU);
        // clearFolder takes over fd and closes it on every path.
        ok = clearFolder(fd);
    }
    // rmdir is tried even after a failed clear; it fails on a folder that is not empty.
    if (::rmdir(native.constData()) != 0)
        ok = false;
    struct stat after {};
    // Success needs both a clean run and a final lstat that reports ENOENT.
    const bool gone = ::lstat(native.constData(), &after) != 0 && errno == ENOENT;
    return ok && gone;
}

double GetFolderSize(const QString& path) {
    QString folder = path;
    if (!folder.endsWith('/'))
        folder += '/';
    // isDir follows links, and the open below has no O_NOFOLLOW, so unlike DeleteFolder a link to
    // a folder is measured.
    if (!QFileInfo(folder).isDir()) {
        showFolderError(kErrPathNotFound, QStringLiteral("Path not found"));
        return -1;
    }
    double total = 0;
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Any failure to open or walk is reported as error 70, whatever errno was, and gives -1.
    if (fd < 0 || !folderSize(fd, total)) {
        showFolderError(kErrPermissionDenied, QStringLiteral("Permission denied"));
        return -1;
    }
    return total;
}

double GetFolderDateModified(const QString& path) {
    QString folder = path;
    if (!folder.endsWith('/'))
        folder += '/';
    const QFileInfo fi(folder);
    if (!fi.isDir()) {
        showFolderError(kErrPathNotFound, QStringLiteral("Path not found"));
        // The fallback is the date number of 1 January 1901 at midnight.
        return DateFormat::toDateNumber(QDateTime(QDate(1901, 1, 1), QTime(0, 0)));
    }
    return DateFormat::toDateNumber(fi.lastModified());
}

} // namespace modGeneral
