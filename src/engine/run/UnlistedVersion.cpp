/*
 * Tracks what one run delivered to a version destination, a local folder or a folder on an FTP
 * server, and removes it when no version line names that place. startFolder/startFtp reset all
 * state and set the kind; folderMade, fileWritten and ftpDelivered then record what was made, each
 * ignoring the other kind. remove() keeps a place that existed before the run. Otherwise it calls
 * removeFromFolder, which works through descriptors opened without following links and deletes
 * only files still matching what was recorded, or removeFromServer, which deletes over a new FTP
 * session within a time budget.
 */
#include "engine/run/UnlistedVersion.h"

#include "engine/ftp/FtpWait.h"

#include "core/VersionFileList.h"
#include "core/modGeneralLog.h"
#include "ftp/clsFtpClient.h"
#include "platform/NoFollowOpen.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPointer>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Opens the folder `parts` leads to below the open folder `from`, never through a link
// (-1 when it cannot). `from` stays open.
int openBelow(int from, const QStringList& parts) {
    QList<QByteArray> names;
    for (const QString& part : parts)
        names << QFile::encodeName(part);
    return NoFollowOpen::folderBelow(from, names);
}

// The parts of `path` below `folder` ("a/b/c.txt" gives a, b, c.txt); empty when path
// does not lie below folder or holds a "." or ".." part.
QStringList partsBelow(const QString& folder, const QString& path) {
    // Requiring folder + "/" keeps "/a/bc" from counting as below "/a/b"; path equal to folder
    // gives an empty list.
    if (!path.startsWith(folder + QLatin1Char('/')))
        return {};
    // SkipEmptyParts drops doubled slashes; rejecting "." and ".." keeps every part a real step
    // down.
    const QStringList parts = path.mid(folder.size() + 1).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts)
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            return {};
    return parts;
}

// Deepest first, so that each folder is empty of the folders below it when its turn comes.
void sortDeepestFirst(QStringList& folders) {
    // Depth is the slash count; stable_sort keeps the earlier order among folders of equal depth.
    std::stable_sort(folders.begin(), folders.end(), [](const QString& a, const QString& b) {
        return a.count(QLatin1Char('/')) > b.count(QLatin1Char('/'));
    });
}

} // namespace

void UnlistedVersion::clear() {
    *this = UnlistedVersion();
}

void UnlistedVersion::startFolder(const QString& folder, bool made) {
    clear();
    kind_ = Kind::Folder;
    folder_ = QDir::cleanPath(folder);
    struct stat st {};
    // made_ needs the caller's word and a directory there now, seen by lstat and so not through a
    // link. Its device and inode are kept so removal can check it is the same folder.
    made_ = made && ::lstat(QFile::encodeName(folder_).constData(), &st) == 0 && S_ISDIR(st.st_mode);
    if (made_) {
        dev_ = st.st_dev;
        ino_ = st.st_ino;
    }
}

void UnlistedVersion::startFtp(const FtpPlace& place, const QString& versionFolder) {
    clear();
    kind_ = Kind::Ftp;
    place_ = place;
    folder_ = versionFolder;
}

void UnlistedVersion::folderMade(const QString& path) {
    if (kind_ != Kind::Folder)
        return;
    const QString folder = QDir::cleanPath(path);
    // cleanPath first, so one folder given two ways is recorded once.
    if (!folders_.contains(folder))
        folders_ << folder;
}

void UnlistedVersion::fileWritten(const QString& path) {
    if (kind_ != Kind::Folder)
        return;
    // The file as it stands now: one put in its place later is not taken for it.
    struct stat st {};
    const QString file = QDir::cleanPath(path);
    // Only a regular file is recorded, with the identity and times sameFile checks later; a
    // missing path or a link records nothing.
    if (::lstat(QFile::encodeName(file).constData(), &st) == 0 && S_ISREG(st.st_mode))
        files_.push_back(Written{file, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim});
}

void UnlistedVersion::ftpDelivered(const QStringList& foldersMade, const QStringList& filesWritten) {
    if (kind_ != Kind::Ftp)
        return;
    // The FTP lists replace earlier ones. made_ is true only when the version folder itself is
    // among the folders made.
    folders_ = foldersMade;
    ftpFiles_ = filesWritten;
    made_ = !folder_.isEmpty() && folders_.contains(folder_);
}

bool UnlistedVersion::wroteAnything() const {
    // Folders alone do not count; only recorded files do.
    return !files_.empty() || !ftpFiles_.isEmpty();
}

QString UnlistedVersion::where() const {
    if (kind_ == Kind::Folder)
        return folder_;
    if (kind_ != Kind::Ftp)
        return {};
    QString path = place_.folder;
    if (!folder_.isEmpty())
        path += QLatin1Char('/') + folder_;
    // Example: place folder "backup" and version folder "v" give "backup/v", which becomes
    // "/backup/v" before ftpFolderKey.
    path = VersionFileList::ftpFolderKey(path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path);
    return QStringLiteral("ftp://") + place_.host + path;
}

bool UnlistedVersion::namedByALine(const QStringList& versionLines) const {
    const QString own = kind_ == Kind::Folder
                            ? VersionFileList::folderLocation(folder_)
                            : VersionFileList::ftpLocation(place_.host, place_.port, place_.user,
                                                           place_.folder + QLatin1Char('/') + folder_);
    for (const QString& line : versionLines) {
        const QString location = VersionFileList::locationOfLine(line);
        // A line without a location never matches; one lying below this place counts like the
        // place itself.
        if (!location.isEmpty() && (location == own || location.startsWith(own + QLatin1Char('/'))))
            return true;
    }
    return false;
}

QString UnlistedVersion::keptNote() const {
    return QStringLiteral("The files this run delivered stay in ") + where() +
           QStringLiteral(", which no version lists");
}

QString UnlistedVersion::replacedNote(bool named) const {
    return QStringLiteral("The files this run delivered replaced their earlier copies in ") + where() +
           QStringLiteral(", where a version of this set lies") +
           (named ? QStringLiteral("; a restore of that version names those files as not available")
                  : QString());
}

bool UnlistedVersion::remove(const QStringList& versionLines, int budgetMs, QStringList* strandedParts,
                             bool* keptUnlisted) {
    if (keptUnlisted)
        *keptUnlisted = false;
    // With no kind, or a place a line still names, nothing is removed and keptUnlisted stays
    // false.
    if (kind_ == Kind::None || namedByALine(versionLines))
        return false;
    if (!made_) {
        // A folder that was there before the run keeps what the run put into it: a copy
        // there may have taken the place of an earlier file of the same name.
        if (wroteAnything()) {
            modGeneral::LogEvent(keptNote());
            if (keptUnlisted)
                *keptUnlisted = true;
        }
        return false;
    }
    modGeneral::LogEvent(QStringLiteral("Removing what this run delivered to ") + where());
    bool filesLeft = false;
    const bool gone = kind_ == Kind::Folder ? removeFromFolder(filesLeft)
                                            : removeFromServer(budgetMs, strandedParts, filesLeft);
    if (keptUnlisted)
        *keptUnlisted = !gone && filesLeft;
    modGeneral::LogEvent(gone ? QStringLiteral("Removed ") + where()
                              : QStringLiteral("Left in place, holding what this run did not write or could "
                                               "not remove: ") +
                                    where());
    return gone;
}

bool UnlistedVersion::sameFile(const struct stat& now, const Written& file) {
    const auto same = [](const timespec& a, const timespec& b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    // All five must match: a file put in its place later, or written again, differs in inode, size
    // or times.
    return now.st_dev == file.dev && now.st_ino == file.ino && now.st_size == file.size &&
           same(now.st_mtim, file.modified) && same(now.st_ctim, file.changed);
}

bool UnlistedVersion::removeFromFolder(bool& filesLeft) {
    // Set before the early returns, so they report the recorded files as left.
    filesLeft = !files_.empty();
    const qsizetype slash = folder_.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return false;
    const QString parentPath = slash == 0 ? QStringLiteral("/") : folder_.left(slash);
    const QByteArray name = QFile::encodeName(folder_.mid(slash + 1));
    // O_PATH gives only a handle for the *at calls below.
    const int parent = ::open(QFile::encodeName(parentPath).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0)
        return false;
    // Only the very folder this run made, reached without a link.
    struct stat st {};
    // The version folder is opened only if it is a directory, not a link, with the device and
    // inode seen at startFolder; otherwise nothing is touched.
    const int own = ::fstatat(parent, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                            S_ISDIR(st.st_mode) && st.st_dev == dev_ && st.st_ino == ino_
                        ? openBelow(parent, {folder_.mid(slash + 1)})
                        : -1;
    if (own < 0) {
        ::close(parent);
        return false;
    }
    // From here filesLeft records only files whose unlink failed.
    filesLeft = false;
    QStringList folders;
    for (const Written& file : files_) {
        QStringList parts = partsBelow(folder_, file.path);
        if (parts.isEmpty())
            continue;
        const QByteArray leaf = QFile::encodeName(parts.takeLast());
        // A file whose parent folders cannot be opened without links is skipped.
        const int holder = openBelow(own, parts);
        struct stat now {};
        // A file that no longer matches its record is skipped without setting filesLeft; only a
        // failed unlink sets it.
        if (holder >= 0 && ::fstatat(holder, leaf.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(now.st_mode) && sameFile(now, file) && ::unlinkat(holder, leaf.constData(), 0) != 0)
            filesLeft = true;
        if (holder >= 0)
            ::close(holder);
        // Each file adds its folders relative to the version folder: parts a, b give "a/b" and
        // then "a".
        for (; !parts.isEmpty(); parts.removeLast())
            folders << parts.join(QLatin1Char('/'));
    }
    // Folders the run made are added with every folder above them, so empty ones go too.
    for (const QString& folder : folders_) {
        QStringList parts = partsBelow(folder_, folder);
        for (; !parts.isEmpty(); parts.removeLast())
            folders << parts.join(QLatin1Char('/'));
    }
    folders.removeDuplicates();
    sortDeepestFirst(folders);
    // A folder that still holds something (the user's) stays, and so do those above it.
    for (const QString& folder : folders) {
        QStringList parts = folder.split(QLatin1Char('/'));
        const QByteArray leaf = QFile::encodeName(parts.takeLast());
        const int holder = openBelow(own, parts);
        if (holder >= 0) {
            ::unlinkat(holder, leaf.constData(), AT_REMOVEDIR);
            ::close(holder);
        }
    }
    ::close(own);
    // The version folder goes only if it ended up empty; that alone decides the result.
    const bool gone = ::unlinkat(parent, name.constData(), AT_REMOVEDIR) == 0;
    ::close(parent);
    return gone;
}

bool UnlistedVersion::removeEmptyFolders(int budgetMs, const std::function<bool()>& stop) {
    // This runs only for an FTP version folder this run made and that has a name.
    if (!madeFtpVersionFolder() || folder_.isEmpty())
        return false;
    bool filesLeft = false;
    // filesToo false deletes no files and passes no strandedParts: only empty folders go.
    const bool gone = removeFromServer(budgetMs, nullptr, filesLeft, false, stop);
    modGeneral::LogEvent(gone ? QStringLiteral("Removed the empty folders this run made in ") + where()
                              : where() + QStringLiteral(" stays on the FTP server: it is not empty, or the "
                                                         "server did not let it go"));
    return gone;
}

bool UnlistedVersion::removeFromServer(int budgetMs, QStringList* strandedParts, bool& filesLeft,
                                       bool filesToo, const std::function<bool()>& stop) {
    const QString below = folder_ + QLatin1Char('/');
    QList<QStringList> files; // each by the names it may have
    for (const QString& f :
         filesToo ? ftpFiles_ + (strandedParts ? *strandedParts : QStringList()) : QStringList()) {
        QStringList names = f.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        names.removeIf([&below](const QString& name) { return !name.startsWith(below); });
        if (!names.isEmpty() && !files.contains(names))
            files << names;
    }
    QStringList folders;
    for (const QString& f : folders_)
        if ((f == folder_ || f.startsWith(below)) && !folders.contains(f))
            folders << f;
    sortDeepestFirst(folders); // the version folder itself last

    // One deadline covers the whole session, from connecting to quitting.
    const QDeadlineTimer deadline(budgetMs);
    bool gone = false;
    qsizetype filesDeleted = 0;
    // The QPointer becomes null if the client is destroyed during a wait, which is why client is
    // checked after each wait.
    QPointer<clsFtpClient> client = new clsFtpClient; // released below (deleteLater)
    try {
        client->setFtpServer(place_.host);
        bool isNumber = false;
        // The port is set only when it parses as a positive number; otherwise the client's own
        // port stays.
        const int port = place_.port.trimmed().toInt(&isNumber);
        if (isNumber && port > 0)
            client->setRemotePort(port);
        client->setUsername(place_.user);
        // The password is sent only with a user name.
        client->setPassword(place_.user.isEmpty() ? QString() : place_.password);
        // The timeout in seconds is the budget clamped to 1..15: 4000 ms gives 4, and 500 ms gives
        // 1.
        client->setTimeOut(std::clamp(budgetMs / 1000, 1, 15));
        client->setPassiveMode(place_.passive);
        qint32 status = -1;
        for (auto signal : {&clsFtpClient::OnConnect, &clsFtpClient::OnSetCurrentDirectory,
                            &clsFtpClient::OnDeleteFile, &clsFtpClient::OnRemoveDirectory})
            QObject::connect(client.data(), signal, client.data(), [&status](qint32 s) { status = s; });
        // status is reset before each command, so a reply left from an earlier one is not taken
        // for this one.
        const auto call = [&](auto&& command) {
            status = -1;
            command();
            return FtpWait::untilIdleBy(client, deadline, stop) && client &&
                   status == clsFtpClient::ftpSucceeded;
        };
        bool inFolder = call([&] { client->Connect(); });
        // Names are relative to the place's folder, so the session moves there first.
        if (inFolder && !place_.folder.isEmpty())
            inFolder = call([&] { client->SetCurrentDirectory(place_.folder); });
        if (inFolder) {
            for (const QStringList& names : files) {
                for (const QString& name : names) {
                    // The first of a file's names that deletes counts; its other names are not
                    // tried.
                    if (call([&] { client->DeleteFile(name); })) {
                        if (strandedParts)
                            strandedParts->removeAll(name);
                        ++filesDeleted;
                        break;
                    }
                    if (!client || deadline.hasExpired())
                        break;
                }
                if (!client || deadline.hasExpired())
                    break;
            }
            for (const QString& folder : folders) {
                if (!client || deadline.hasExpired() || (stop && stop()))
                    break;
                const bool removed = call([&] { client->RemoveDirectory(folder); });
                // gone follows only the version folder, which comes last after sortDeepestFirst.
                if (folder == folder_)
                    gone = removed;
            }
            // The session is quit politely only when the client is idle and time is left.
            if (client && !client->Busy() && !deadline.hasExpired()) {
                client->QuitSession();
                FtpWait::untilIdleBy(client, deadline);
            }
        }
    } catch (...) {
        // What could not be removed now stays on the server.
    }
    FtpWait::release(client);
    // Files count as left only when the version folder stayed and fewer files were deleted than
    // were listed.
    filesLeft = !gone && filesDeleted < files.size();
    // What lay in the version folder went with it.
    if (gone && strandedParts)
        strandedParts->removeIf([&below](const QString& part) { return part.startsWith(below); });
    return gone;
}
