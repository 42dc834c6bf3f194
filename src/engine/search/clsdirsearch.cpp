#include "engine/search/clsdirsearch.h"

#include "engine/search/DirSearchTesting.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

qint64 nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The length of the UTF-8 sequence that starts at i, or 0 when none does.
size_t sequenceAt(std::string_view s, size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80)
        return 1;
    int extra;
    char32_t cp;
    if ((c & 0xE0) == 0xC0) {
        extra = 1;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (i + static_cast<size_t>(extra) >= s.size())
        return 0;
    for (int k = 1; k <= extra; ++k) {
        const auto cc = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
        if ((cc & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (cc & 0x3F);
    }
    static constexpr char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
    if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return static_cast<size_t>(extra) + 1;
}

// 0 when this process may read the file, otherwise why not (an errno). A file of the
// process's own user that its owner may read needs no question (the usual case); any other
// is asked of the system, which knows the groups and access lists.
int readError(const QString& path, const struct stat& st) {
    if (DirSearchTesting::readFailureSet())
        if (const int injected = DirSearchTesting::readFailure(path))
            return injected;
    static const uid_t self = ::geteuid();
    if (st.st_uid == self && (st.st_mode & S_IRUSR) != 0)
        return 0;
    return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), R_OK, AT_EACCESS) == 0 ? 0 : errno;
}

bool validUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const size_t n = sequenceAt(s, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

// A name as a person can read and find it: what is UTF-8 as it is, each other byte and
// each control character as \xNN.
QString shownName(std::string_view s) {
    QString out;
    for (size_t i = 0; i < s.size();) {
        const size_t n = sequenceAt(s, i);
        const auto c = static_cast<unsigned char>(s[i]);
        if (n == 0 || c < 0x20 || c == 0x7F) {
            out +=
                QStringLiteral("\\x") + QString::number(c, 16).toUpper().rightJustified(2, QLatin1Char('0'));
            ++i;
        } else {
            out += QString::fromUtf8(s.data() + i, static_cast<qsizetype>(n));
            i += n;
        }
    }
    return out;
}

// Without regard to ASCII case first, then byte order: a fixed, readable order.
bool nameLess(const std::string& a, const std::string& b) {
    const int c = ::strcasecmp(a.c_str(), b.c_str());
    return c != 0 ? c < 0 : a < b;
}

QString errnoText(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

struct Entry {
    std::string name;
    struct stat st;
    bool own = false; // left out as the program's own
};

} // namespace

bool clsdirsearch::shouldStop() {
    // The clock is read every 16th check only: a check per entry must stay cheap.
    if ((++ticks_ & 15) == 0) {
        const qint64 now = nowMs();
        if (pump && now - lastPumpMs_ >= 20) {
            lastPumpMs_ = now;
            pump();
        }
        if (onStatus && now - lastStatusMs_ >= 100 && !current_.isEmpty()) {
            lastStatusMs_ = now;
            onStatus(QStringLiteral("[Indexing Files]\r\n") + current_);
        }
    }
    while (pause && !cancelled_) {
        if (pump)
            pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (cancelRequested && cancelRequested())
        cancelled_ = true;
    return cancelled_;
}

void clsdirsearch::findfiles(const QString& path, const QString& search) {
    found_.clear();
    cancelled_ = false;
    pause = false;
    masks_ = IncludeMask::parseList(search);
    lastPumpMs_ = nowMs();

    // Depth first without recursion: a folder's subfolders go on the stack in reverse.
    std::vector<QString> stack{path};
    std::set<std::pair<dev_t, ino_t>> seen;
    bool top = true;
    while (!stack.empty()) {
        if (cancelRequested && cancelRequested())
            cancelled_ = true;
        if (cancelled_)
            return;
        QString folder = stack.back();
        stack.pop_back();
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');

        // The folder the user named may be a link; every folder below it is opened only
        // when it is a real folder.
        const bool named = top;
        const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (named ? 0 : O_NOFOLLOW);
        top = false;
        const int injected = DirSearchTesting::openFailure(folder);
        const int fd = injected != 0 ? -1 : ::open(QFile::encodeName(folder).constData(), flags);
        if (fd < 0) {
            const int err = injected != 0 ? injected : errno;
            if (onSkipped)
                onSkipped(folder, QStringLiteral("cannot open the folder: ") + errnoText(err),
                          err != ENOENT && err != ENOTDIR && err != ELOOP);
            continue;
        }
        struct stat dst {};
        const bool known = ::fstat(fd, &dst) == 0;
        if (known && !named && leaveOut.count({dst.st_dev, dst.st_ino}) != 0) {
            ::close(fd);
            if (onLeftOut)
                onLeftOut(folder);
            continue;
        }
        if (known && !seen.insert({dst.st_dev, dst.st_ino}).second) {
            ::close(fd);
            if (onSkipped)
                onSkipped(folder, QStringLiteral("folder already searched (a mount loop)"), false);
            continue;
        }
        if (searching)
            searching(folder);

        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            const int err = errno;
            if (onSkipped)
                onSkipped(folder, QStringLiteral("cannot list the folder: ") + errnoText(err), true);
            continue;
        }
        std::vector<Entry> files;
        std::vector<std::string> subfolders;
        struct OddName {
            std::string name;
            QString why;
            bool file = false; // passed over only when a mask would take it
        };
        std::vector<OddName> odd;
        errno = 0;
        while (dirent* e = ::readdir(dir)) {
            const char* name = e->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
                continue;
            const std::string_view nameView(name);
            const auto skip = [&](const QString& why, bool passedOver = false) {
                if (onSkipped)
                    onSkipped(folder + shownName(nameView), why, passedOver);
            };
            const bool utf8 = validUtf8(nameView);
            if (!utf8 || nameView.find_first_of("\r\n") != std::string_view::npos) {
                // A name that cannot stand in a file list: a folder is passed over with all
                // it holds, a file when a mask would take it; links and special files are
                // not taken whatever their names.
                const QString why = utf8 ? QStringLiteral("the name holds a line break")
                                         : QStringLiteral("the name is not valid UTF-8");
                struct stat st {};
                if (::fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                    if (errno != ENOENT)
                        odd.push_back({name, why, false});
                } else if (S_ISDIR(st.st_mode)) {
                    if (searchinsubfolders)
                        odd.push_back({name, why, false});
                } else if (S_ISREG(st.st_mode)) {
                    odd.push_back({name, why, true});
                } else if (S_ISLNK(st.st_mode)) {
                    skip(QStringLiteral("symbolic link, not followed"));
                } else {
                    skip(QStringLiteral("not a regular file"));
                }
                if (shouldStop())
                    break;
                continue;
            }
            if (e->d_type == DT_DIR) {
                subfolders.emplace_back(name);
                continue;
            }
            if (e->d_type == DT_LNK) {
                skip(QStringLiteral("symbolic link, not followed"));
                continue;
            }
            Entry entry{name, {}, false};
            if (::fstatat(dirfd(dir), name, &entry.st, AT_SYMLINK_NOFOLLOW) != 0) {
                // One that is gone since the listing was never there to back up.
                const int err = errno;
                if (err != ENOENT)
                    skip(QStringLiteral("cannot read the entry: ") + errnoText(err), true);
                continue;
            }
            if (S_ISDIR(entry.st.st_mode))
                subfolders.push_back(std::move(entry.name));
            else if (S_ISREG(entry.st.st_mode)) {
                entry.own = leaveOutFiles.count({entry.st.st_dev, entry.st.st_ino}) != 0;
                files.push_back(std::move(entry));
            } else if (S_ISLNK(entry.st.st_mode))
                skip(QStringLiteral("symbolic link, not followed"));
            else
                skip(QStringLiteral("not a regular file"));

            if (onStatus && (ticks_ & 15) == 15)
                current_ = folder + QString::fromUtf8(name);
            if (shouldStop())
                break;
        }
        ::closedir(dir);
        if (cancelled_)
            return;

        std::sort(files.begin(), files.end(),
                  [](const Entry& a, const Entry& b) { return nameLess(a.name, b.name); });
        std::vector<char> taken(files.size(), 0);
        for (const IncludeMask& mask : masks_) {
            if (mask.matchesNothing())
                continue;
            for (size_t i = 0; i < files.size(); ++i) {
                if (taken[i] || !mask.matchesUtf8(files[i].name))
                    continue;
                taken[i] = 1;
                if (files[i].own) {
                    if (onLeftOut)
                        onLeftOut(folder + QString::fromUtf8(files[i].name.data(),
                                                             static_cast<qsizetype>(files[i].name.size())));
                    continue;
                }
                const struct stat& st = files[i].st;
                QString file = folder + QString::fromUtf8(files[i].name.data(),
                                                          static_cast<qsizetype>(files[i].name.size()));
                // A file this process cannot read is passed over, named, as a folder it
                // cannot open is: the others are backed up without it.
                if (const int err = readError(file, st)) {
                    if (err != ENOENT && onSkipped)
                        onSkipped(file, QStringLiteral("cannot read the file: ") + errnoText(err), true);
                    continue;
                }
                found_.push_back(FoundFile{
                    std::move(file), static_cast<qint64>(st.st_size), static_cast<qint64>(st.st_mtim.tv_sec),
                    static_cast<qint32>(st.st_mtim.tv_nsec), static_cast<qint64>(st.st_ctim.tv_sec),
                    static_cast<qint32>(st.st_ctim.tv_nsec)});
            }
            if (shouldStop())
                return;
        }
        // In name order, as files are found. A mask sees such a name with what is not UTF-8
        // replaced.
        std::sort(odd.begin(), odd.end(),
                  [](const OddName& a, const OddName& b) { return nameLess(a.name, b.name); });
        for (const OddName& o : odd)
            if (onSkipped &&
                (!o.file ||
                 matchesAnyMask(
                     masks_,
                     QString::fromUtf8(o.name.data(), qsizetype(o.name.size())).toUtf8().toStdString())))
                onSkipped(folder + shownName(o.name), o.why, true);

        if (!searchinsubfolders)
            return;
        std::sort(subfolders.begin(), subfolders.end(), nameLess);
        for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it)
            stack.push_back(folder + QString::fromUtf8(it->data(), static_cast<qsizetype>(it->size())));
    }
}
