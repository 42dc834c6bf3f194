#include "platform/OwnTemporaries.h"

#include "platform/AppPaths.h"
#include "platform/NoFollowOpen.h"
#include "platform/PrivateWorkFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace OwnTemporaries {

namespace {

// A journal line: the kind, a blank and the path's bytes with everything but plain
// letters, digits and "/._-~+,=:@" written as %XX, so that no line holds a blank or a line
// break of its own. A line that a failed write left unfinished runs into the next one and
// then no longer has this form.
QByteArray journalLine(Kind kind, const QByteArray& native) {
    QByteArray line;
    line.reserve(native.size() + 4);
    line += char(kind);
    line += ' ';
    line += native.toPercentEncoding("/+,=:@");
    line += '\n';
    return line;
}

bool parseLine(const QByteArray& line, Kind& kind, QByteArray& native) {
    if (line.size() < 3 || line[1] != ' ' || line.indexOf(' ', 2) >= 0)
        return false;
    if (line[0] == char(Kind::File))
        kind = Kind::File;
    else if (line[0] == char(Kind::Folder))
        kind = Kind::Folder;
    else if (line[0] == char(Kind::Remote))
        kind = Kind::Remote;
    else
        return false;
    native = QByteArray::fromPercentEncoding(line.mid(2));
    if (native.isEmpty() || native.contains('\0'))
        return false;
    return kind == Kind::Remote || native.startsWith('/');
}

bool writeAll(int fd, const QByteArray& bytes) {
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

// The same at `offset`, whatever the file's own position.
bool writeAllAt(int fd, const QByteArray& bytes, qint64 offset) {
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::pwrite(fd, p, size_t(left), off_t(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        offset += n;
        left -= n;
    }
    return true;
}

// What a line's kind becomes once its temporary is gone: one byte, written in place, so
// that the line is either still whole or plainly over, also when the process dies in the
// middle. A reader passes over such a line as over any that is not of the form.
constexpr char kOver = '-';

using FolderReader = std::unique_ptr<DIR, int (*)(DIR*)>;
FolderReader readFolder(int fd) {
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir && fd >= 0)
        ::close(fd);
    return FolderReader(dir, ::closedir);
}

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

// Opens the folder that holds the last part of an absolute path, one part at a time from
// the root, never through a link; the last part goes to *leaf. A path with a "." or ".."
// part is refused: it leaves the place it names. -1 when refused or not there.
int openHolder(const QByteArray& native, QByteArray* leaf) {
    QList<QByteArray> parts;
    for (const QByteArray& part : native.split('/')) {
        if (part.isEmpty())
            continue;
        if (part == "." || part == "..")
            return -1;
        parts << part;
    }
    if (parts.isEmpty())
        return -1;
    const int root = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (root < 0)
        return -1;
    const int fd = NoFollowOpen::folderBelow(root, parts.first(parts.size() - 1));
    ::close(root);
    *leaf = parts.last();
    return fd;
}

// What came of one line of a dead process's journal.
enum class Swept {
    Removed, // its temporary went
    Over,    // nothing of it is left to remove here, or nothing may be removed
    Away,    // the folder it lies in is not there (a disk not connected): it waits for it
};

// Whether the folder that holds the last part of an absolute path is there, as a folder.
// A path with a "." or ".." part never leads anywhere (openHolder), so it counts as there.
bool holderThere(const QByteArray& native) {
    for (const QByteArray& part : native.split('/'))
        if (part == "." || part == "..")
            return true;
    const qsizetype slash = native.lastIndexOf('/');
    const QByteArray folder = slash <= 0 ? QByteArray("/") : native.left(slash);
    struct stat st {};
    return ::stat(folder.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Removes what one line of a dead process's journal names: only what is still of the
// kind recorded, and this user's, and only where the line leads without a link. A work
// folder lies in a place of this machine that is there (workFolderPlaces), and so does
// whatever lies inside one (`inWorkFolder`): when what holds it is not, it went with the
// work folder around it (the run's, which holds the folders its archives are built in; a
// restore's, which holds the files it unpacks), whichever of their lines came first.
Swept removeRecorded(Kind kind, const QByteArray& native, bool inWorkFolder) {
    QByteArray leaf;
    const int holder = openHolder(native, &leaf);
    if (holder < 0)
        return kind == Kind::Folder || inWorkFolder || holderThere(native) ? Swept::Over : Swept::Away;
    struct stat st {};
    bool removed = false;
    if (::fstatat(holder, leaf.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_uid == ::geteuid()) {
        if (kind == Kind::File)
            removed = S_ISREG(st.st_mode) && ::unlinkat(holder, leaf.constData(), 0) == 0;
        else
            removed = S_ISDIR(st.st_mode) && removeAt(holder, leaf.constData());
    }
    ::close(holder);
    return removed ? Swept::Removed : Swept::Over;
}

// The places the program makes its work folders in, as the file system has them (links
// resolved, as journal lines are recorded, and ending in "/"; empty when not there): its
// own tmp folder (a restore's work folder, the one the set's one archive is built in) and
// the user's temporary folder (a run's work folder, which holds the folders the archives
// of one archive per file are built in).
struct WorkFolderPlaces {
    QByteArray tmp;
    QByteArray userTemp;
};

WorkFolderPlaces workFolderPlaces() {
    const auto real = [](const QString& place) {
        char* resolved = ::realpath(QFile::encodeName(place).constData(), nullptr);
        if (!resolved)
            return QByteArray();
        QByteArray folder(resolved);
        std::free(resolved);
        if (!folder.endsWith('/'))
            folder += '/';
        return folder == "/" ? QByteArray() : folder;
    };
    return WorkFolderPlaces{real(AppPaths::tmpFolder()), real(AppPaths::userTempFolder())};
}

QRegularExpression workFolderName(const char* prefix) {
    return QRegularExpression(
        QStringLiteral("^%1-[A-Za-z0-9]{6}$").arg(QRegularExpression::escape(QLatin1String(prefix))));
}

// The names of the program's work folders: a run's, a restore's, an archive's.
struct WorkFolderNames {
    QRegularExpression run = workFolderName(PrivateWorkFolder::kRunPrefix);
    QRegularExpression restore = workFolderName(PrivateWorkFolder::kRestorePrefix);
    QRegularExpression archive = workFolderName(PrivateWorkFolder::kArchivePrefix);
};

const WorkFolderNames& workFolderNames() {
    static const WorkFolderNames names;
    return names;
}

// Whether a path lies inside one of the program's work folders, right where the program
// makes them: such a folder, once gone, never comes back, and nothing inside it waits for
// it (the run's or restore's own line may have taken it away first).
bool insideWorkFolder(const QByteArray& native, const WorkFolderPlaces& places) {
    const auto firstPart = [&native](const QByteArray& place) {
        if (place.isEmpty() || !native.startsWith(place))
            return QString();
        const QByteArray rest = native.mid(place.size());
        const qsizetype slash = rest.indexOf('/');
        return slash > 0 ? QFile::decodeName(rest.left(slash)) : QString();
    };
    const WorkFolderNames& names = workFolderNames();
    const QString inTmp = firstPart(places.tmp);
    if (names.restore.match(inTmp).hasMatch() || names.archive.match(inTmp).hasMatch())
        return true;
    return names.run.match(firstPart(places.userTemp)).hasMatch();
}

// Whether a line's path has the form of one of the program's temporaries: a file's a hidden
// name of the writers' form (".<name>.<8 hex>.part", or ".<name>.<16 hex>.plain" for the
// plain archive of a set that encrypts it); a folder's the name of a work folder (its
// prefix and six letters or digits) right where the program makes that kind: a run's in the
// user's temporary folder, a restore's in the program's tmp folder, an archive's there or
// in a file's folder of a run's work folder ("<run's>/f<number>"). A journal is evidence,
// not proof: a damaged one, or one from elsewhere, names nothing else, and a folder of
// such a name anywhere else is the user's.
bool ofOwnForm(Kind kind, const QByteArray& native, const WorkFolderPlaces& places) {
    const qsizetype slash = native.lastIndexOf('/');
    const QString leaf = QFile::decodeName(native.mid(slash + 1));
    if (kind == Kind::File) {
        static const QRegularExpression file(
            QStringLiteral("^\\..+\\.(?:[0-9a-f]{8}\\.part|[0-9a-f]{16}\\.plain)$"),
            QRegularExpression::DotMatchesEverythingOption);
        return file.match(leaf).hasMatch();
    }
    const WorkFolderNames& names = workFolderNames();
    static const QRegularExpression fileFolderOfARun(
        QStringLiteral("^%1-[A-Za-z0-9]{6}/f[0-9]+/$")
            .arg(QRegularExpression::escape(QLatin1String(PrivateWorkFolder::kRunPrefix))));
    const QByteArray folder = native.left(slash + 1);
    const auto in = [&](const QByteArray& place) { return !place.isEmpty() && folder == place; };
    if (names.run.match(leaf).hasMatch())
        return in(places.userTemp);
    if (names.restore.match(leaf).hasMatch())
        return in(places.tmp);
    if (names.archive.match(leaf).hasMatch())
        return in(places.tmp) ||
               (!places.userTemp.isEmpty() && folder.startsWith(places.userTemp) &&
                fileFolderOfARun.match(QFile::decodeName(folder.mid(places.userTemp.size()))).hasMatch());
    return false;
}

// Calls take for each whole line of a journal, from its start. A last line without its
// line break was never written whole: its temporary was never made.
template <typename Take> void readLines(int fd, Take&& take) {
    QByteArray pending;
    char buffer[64 * 1024];
    ::lseek(fd, 0, SEEK_SET);
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        pending.append(buffer, n);
        qsizetype start = 0;
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n', start)) {
            take(pending.mid(start, end - start));
            start = end + 1;
        }
        pending.remove(0, start);
    }
}

// Works through one journal nobody holds; it is held here meanwhile. The lines of remote
// temporaries, and of those whose folder is not there (a destination's disk that is not
// connected), are left to *kept: a later sweep takes them once they can be reached.
// A line of a local temporary that has not the form of the program's own removes nothing
// and goes to *dropped.
int sweepJournal(int fd, QByteArray* kept, const WorkFolderPlaces& places, QStringList* dropped) {
    int removed = 0;
    readLines(fd, [&](const QByteArray& line) {
        Kind kind{};
        QByteArray native;
        if (!parseLine(line, kind, native))
            return;
        if (kind == Kind::Remote) {
            *kept += line + '\n';
            return;
        }
        if (!ofOwnForm(kind, native, places)) {
            if (dropped)
                *dropped << QFile::decodeName(native);
            return;
        }
        switch (removeRecorded(kind, native, insideWorkFolder(native, places))) {
        case Swept::Removed:
            ++removed;
            break;
        case Swept::Away:
            *kept += line + '\n';
            break;
        case Swept::Over:
            break;
        }
    });
    return removed;
}

// Leaves only `lines` in a journal nobody holds (opened for writing), or removes it when
// there are none.
void keepOnly(int dirFd, const char* name, int fd, const QByteArray& lines) {
    if (lines.isEmpty()) {
        ::unlinkat(dirFd, name, 0);
        return;
    }
    if (::ftruncate(fd, 0) == 0)
        writeAll(fd, lines);
}

// Opens a journal of `dirFd` that no live process holds and holds it; -1 when it is held,
// or is no journal of this user's.
int holdDeadJournal(int dirFd, const char* name) {
    const size_t length = std::strlen(name);
    if (length <= 8 || std::strcmp(name + length - 8, ".journal") != 0)
        return -1;
    const int fd = ::openat(dirFd, name, O_RDWR | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // A live process holds its journal; a journal taken over from its name meanwhile
    // (by the sweep of another process) is left to that one.
    struct stat held {};
    struct stat named {};
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstatat(dirFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == held.st_dev && named.st_ino == held.st_ino)
        return fd;
    ::close(fd);
    return -1;
}

// The folder part of an absolute path as the file system has it, links resolved: a
// temporary made in a folder reached through a link is recorded where it really lies,
// so that the sweep, which follows no link, finds it. Unchanged when the folder is not
// there.
QByteArray realPlace(const QByteArray& native) {
    const qsizetype slash = native.lastIndexOf('/');
    if (slash <= 0)
        return native;
    char* real = ::realpath(native.left(slash).constData(), nullptr);
    if (!real)
        return native;
    QByteArray folder(real);
    std::free(real);
    if (folder.endsWith('/'))
        folder.chop(1);
    return folder + native.mid(slash);
}

QString randomHex() {
    return QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

} // namespace

namespace detail {

// This process's journal in one data folder: each live entry as its line, in memory and in
// the file. A released entry's line is marked over in the file at once, so that whoever
// reads the journal after this process finds only what was still there when it ended. The
// file is emptied whenever nothing is live, and written afresh with the live lines only
// when released ones fill most of it.
class Journal {
public:
    // Null when no journal can be kept; *notYet then tells whether the data folder is
    // merely not there yet.
    static std::shared_ptr<Journal> open(const QString& folder, bool* notYet);
    ~Journal();
    Journal(int fd, QByteArray path) : fd_(fd), path_(std::move(path)) {}
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    quint64 add(const QByteArray& line);
    void drop(quint64 id);
    QString path() const { return QFile::decodeName(path_); }

private:
    static constexpr qint64 kRewriteAt = 256 * 1024;

    std::mutex mutex_;
    int fd_ = -1;
    QByteArray path_;
    struct Line {
        QByteArray text;
        qint64 at = 0; // where it starts in the file
    };
    std::map<quint64, Line> live_;
    qint64 size_ = 0;      // bytes in the file
    qint64 liveBytes_ = 0; // of them, the lines of live entries
    quint64 next_ = 1;
};

std::shared_ptr<Journal> Journal::open(const QString& folder, bool* notYet) {
    // Made inside the data folder only once that is there: the program makes it when it
    // starts, and a file written before (or by a copy of the program that then ends at
    // once) leaves no folder behind.
    const QByteArray base = QFile::encodeName(folder);
    if (::mkdir(base.constData(), 0700) != 0 && errno != EEXIST) {
        *notYet = errno == ENOENT;
        return nullptr;
    }
    ::chmod(base.constData(), 0700); // the paths of the user's temporaries are the user's own
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QByteArray path =
            base + '/' + QByteArray::number(qint64(::getpid())) + '-' + randomHex().toLatin1() + ".journal";
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return nullptr;
        }
        // A sweep may have taken the new file between its making and its lock: it is then
        // made again under another name.
        struct stat held {};
        struct stat named {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && held.st_nlink > 0 &&
            ::lstat(path.constData(), &named) == 0 && named.st_dev == held.st_dev &&
            named.st_ino == held.st_ino)
            return std::make_shared<Journal>(fd, path);
        ::close(fd);
    }
    return nullptr;
}

Journal::~Journal() {
    // Whatever is still listed was left for the sweep after this process.
    if (live_.empty())
        ::unlink(path_.constData());
    ::close(fd_);
}

quint64 Journal::add(const QByteArray& line) {
    const std::lock_guard lock(mutex_);
    if (!writeAllAt(fd_, line, size_)) {
        // Nothing half written stays in front of the next line.
        if (::ftruncate(fd_, size_) != 0)
            size_ = ::lseek(fd_, 0, SEEK_END);
        return 0;
    }
    const quint64 id = next_++;
    live_.emplace(id, Line{line, size_});
    size_ += line.size();
    liveBytes_ += line.size();
    return id;
}

void Journal::drop(quint64 id) {
    const std::lock_guard lock(mutex_);
    const auto it = live_.find(id);
    if (it == live_.end())
        return;
    const Line over = it->second;
    liveBytes_ -= over.text.size();
    live_.erase(it);
    if (live_.empty()) {
        if (size_ > 0 && ::ftruncate(fd_, 0) == 0)
            size_ = 0;
        else
            writeAllAt(fd_, QByteArray(1, kOver), over.at);
        return;
    }
    writeAllAt(fd_, QByteArray(1, kOver), over.at);
    if (size_ < kRewriteAt || size_ < 2 * liveBytes_)
        return;
    // A crash in the middle of this leaves some live temporaries unlisted: they then stay
    // where they are, and nothing else is ever taken for them.
    QByteArray lines;
    lines.reserve(liveBytes_);
    for (auto& [key, line] : live_) {
        line.at = lines.size();
        lines += line.text;
    }
    if (::ftruncate(fd_, 0) == 0 && writeAllAt(fd_, lines, 0))
        size_ = lines.size();
    else
        size_ = ::lseek(fd_, 0, SEEK_END);
}

} // namespace detail

namespace {

// The journal of the program folder in use; tests change the folder between their cases.
struct Current {
    std::mutex mutex;
    bool resolved = false;
    QByteArray key;
    std::shared_ptr<detail::Journal> journal;
};

Current& current() {
    static Current c;
    return c;
}

QByteArray folderKey() {
    return qgetenv("BREVANT_HOME") + '\n' + qgetenv("XDG_DATA_HOME");
}

std::shared_ptr<detail::Journal> currentJournalFor(bool open) {
    Current& c = current();
    const QByteArray key = folderKey();
    const std::lock_guard lock(c.mutex);
    if (!c.resolved || c.key != key) {
        if (!open)
            return nullptr;
        bool notYet = false;
        c.journal = detail::Journal::open(journalFolder(), &notYet);
        c.key = key;
        c.resolved = !notYet;
    }
    return c.journal;
}

} // namespace

Entry::Entry(Entry&& other) noexcept : journal_(std::move(other.journal_)), id_(other.id_) {
    other.journal_.reset();
    other.id_ = 0;
}

Entry& Entry::operator=(Entry&& other) noexcept {
    if (this != &other) {
        release();
        journal_ = std::move(other.journal_);
        id_ = other.id_;
        other.journal_.reset();
        other.id_ = 0;
    }
    return *this;
}

void Entry::release() {
    if (journal_)
        journal_->drop(id_);
    journal_.reset();
    id_ = 0;
}

void Entry::leaveForSweep() {
    journal_.reset();
    id_ = 0;
}

Entry record(Kind kind, const QString& path) {
    Entry entry;
    std::shared_ptr<detail::Journal> journal = currentJournalFor(true);
    if (!journal || path.isEmpty())
        return entry;
    QByteArray native;
    if (kind == Kind::Remote) {
        native = path.toUtf8();
    } else {
        const QString absolute = QDir::isAbsolutePath(path) ? path : QFileInfo(path).absoluteFilePath();
        native = realPlace(QFile::encodeName(absolute));
    }
    const quint64 id = journal->add(journalLine(kind, native));
    if (id == 0)
        return entry;
    entry.journal_ = std::move(journal);
    entry.id_ = id;
    return entry;
}

QString journalFolder() {
    return AppPaths::dataFolder() + QStringLiteral("/temporaries");
}

QString currentJournal() {
    const std::shared_ptr<detail::Journal> journal = currentJournalFor(false);
    return journal ? journal->path() : QString();
}

int sweep(const QString& folder, QStringList* dropped) {
    const WorkFolderPlaces places = workFolderPlaces();
    const int folderFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return 0;
    const FolderReader dir = readFolder(folderFd);
    if (!dir)
        return 0;
    int removed = 0;
    while (dirent* e = ::readdir(dir.get())) {
        const int fd = holdDeadJournal(::dirfd(dir.get()), e->d_name);
        if (fd < 0)
            continue;
        QByteArray kept;
        removed += sweepJournal(fd, &kept, places, dropped);
        keepOnly(::dirfd(dir.get()), e->d_name, fd, kept);
        ::close(fd);
    }
    return removed;
}

std::vector<Adopted> adoptRemote(const QString& folder) {
    std::vector<Adopted> adopted;
    const int folderFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return adopted;
    const FolderReader dir = readFolder(folderFd);
    if (!dir)
        return adopted;
    while (dirent* e = ::readdir(dir.get())) {
        const int fd = holdDeadJournal(::dirfd(dir.get()), e->d_name);
        if (fd < 0)
            continue;
        // Each line goes into this process's journal before it leaves the dead one: a
        // crash in between lists it twice, never nowhere.
        QByteArray kept;
        readLines(fd, [&](const QByteArray& line) {
            Kind kind{};
            QByteArray native;
            if (!parseLine(line, kind, native))
                return;
            if (kind == Kind::Remote) {
                Entry entry = record(Kind::Remote, QString::fromUtf8(native));
                if (entry.recorded()) {
                    adopted.push_back(Adopted{QString::fromUtf8(native), std::move(entry)});
                    return;
                }
            }
            kept += line + '\n';
        });
        keepOnly(::dirfd(dir.get()), e->d_name, fd, kept);
        ::close(fd);
    }
    return adopted;
}

bool removeTree(const QString& path) {
    return removeAt(AT_FDCWD, QFile::encodeName(path).constData());
}

} // namespace OwnTemporaries
