#include "platform/ReplacingFile.h"

#include "platform/ChangingFiles.h"
#include "platform/ReadTesting.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

QString errnoText(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

int readUmask() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        while (!status.atEnd()) {
            const QByteArray line = status.readLine();
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const int mask = line.mid(6).trimmed().toInt(&ok, 8);
                if (ok)
                    return mask & 0777;
            }
        }
    }
    return 022;
}

} // namespace

ReplacingFile::ReplacingFile(QString target) : target_(std::move(target)) {}

ReplacingFile::~ReplacingFile() {
    discard();
}

QString ReplacingFile::temporaryName(const QString& leaf, const QString& token, const QString& suffix) {
    constexpr qsizetype kNameBytes = 255;
    const qsizetype room =
        kNameBytes - (1 + 1 + QFile::encodeName(token).size() + QFile::encodeName(suffix).size());
    qsizetype used = 0;
    qsizetype cut = 0;
    while (cut < leaf.size()) {
        // The bytes of one character in UTF-8, the file system's encoding here.
        const ushort u = leaf[cut].unicode();
        const bool pair =
            leaf[cut].isHighSurrogate() && cut + 1 < leaf.size() && leaf[cut + 1].isLowSurrogate();
        const qsizetype bytes = pair ? 4 : u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
        if (used + bytes > room)
            break;
        used += bytes;
        cut += pair ? 2 : 1;
    }
    return QLatin1Char('.') + leaf.left(cut) + QLatin1Char('.') + token + suffix;
}

int ReplacingFile::defaultMode() {
    static std::once_flag once;
    static int mode = 0644;
    std::call_once(once, [] { mode = 0666 & ~readUmask(); });
    return mode;
}

bool ReplacingFile::fail(const QString& what) {
    const int code = errno;
    reason_ = errnoText(code);
    error_ = QStringLiteral("%1 %2: %3").arg(what, target_, reason_);
    discard();
    return false;
}

bool ReplacingFile::open() {
    discard();
    error_.clear();
    reason_.clear();
    const QFileInfo info(target_);
    const QString folder = info.path();
    const QString leaf = info.fileName();
    if (leaf.isEmpty()) {
        reason_ = QStringLiteral("no file name");
        error_ = QStringLiteral("No file name in %1").arg(target_);
        return false;
    }
    // A hidden name beside the target; O_EXCL so that nothing already there is reused.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString token =
            QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        const QString candidate = folder + QLatin1Char('/') + temporaryName(leaf, token);
        OwnTemporaries::Entry entry = OwnTemporaries::record(OwnTemporaries::Kind::File, candidate);
        fd_ =
            ::open(native(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ >= 0) {
            temp_ = candidate;
            tempEntry_ = std::move(entry);
            return true;
        }
        if (errno != EEXIST)
            return fail(QStringLiteral("Could not create a file beside"));
    }
    return fail(QStringLiteral("Could not create a file beside"));
}

bool ReplacingFile::write(const char* data, qint64 size) {
    if (fd_ < 0) {
        if (error_.isEmpty()) {
            reason_ = QStringLiteral("the file is not open");
            error_ = QStringLiteral("Could not write %1: %2").arg(target_, reason_);
        }
        return false;
    }
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, static_cast<size_t>(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(QStringLiteral("Could not write"));
        }
        data += n;
        size -= n;
        written_ += n;
        unsynced_ += n;
    }
    if (unsynced_ >= kWritebackStep) {
#ifdef SYNC_FILE_RANGE_WRITE
        // The system starts putting what came so far on the disk while more is written, so
        // that the flush at commit waits for the last part only. Only a hint that moves the
        // writing earlier: the writes and the commit are checked as ever.
        ::sync_file_range(fd_, written_ - unsynced_, unsynced_, SYNC_FILE_RANGE_WRITE);
#endif
        unsynced_ = 0;
    }
    return true;
}

bool ReplacingFile::copyFrom(int source, QString* readError, const std::function<bool()>& stop) {
    if (fd_ < 0) {
        error_ = QStringLiteral("Could not write %1: the file is not open").arg(target_);
        return false;
    }
    constexpr size_t kPiece = size_t(8) << 20;
    qint64 copied = 0;
    // In the kernel: no copy through this process's memory. Where the system does not allow
    // it (another file system, an older kernel), or it fails, the copy goes on through
    // memory from where it stopped, which also tells a failed read from a failed write.
    for (;;) {
        if (stop && stop()) {
            error_ = QStringLiteral("Cancelled");
            return false;
        }
        const ssize_t n = ::copy_file_range(source, nullptr, fd_, nullptr, kPiece, 0);
        // Nothing at all at the first call may also be a file the kernel cannot copy this
        // way (some system files tell no size): the reads below then say.
        if (n == 0 && copied > 0)
            return true;
        if (n == 0 || (n < 0 && errno != EINTR))
            break;
        if (n > 0)
            copied += n;
    }
    constexpr qint64 kBuffer = qint64(1) << 20;
    QByteArray buffer(kBuffer, Qt::Uninitialized);
    for (;;) {
        if (stop && stop()) {
            error_ = QStringLiteral("Cancelled");
            return false;
        }
        const ssize_t n = ::read(source, buffer.data(), size_t(kBuffer));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (readError)
                *readError = errnoText(errno);
            return false;
        }
        if (n == 0)
            return true;
        if (!write(buffer.constData(), n))
            return false;
    }
}

bool ReplacingFile::commit(int mode, const QDateTime& modified) {
    if (!modified.isValid())
        return commitWith(mode, nullptr);
    const qint64 ms = modified.toMSecsSinceEpoch();
    std::timespec when{};
    when.tv_sec = static_cast<time_t>(ms / 1000);
    when.tv_nsec = static_cast<long>((ms % 1000) * 1000000);
    if (when.tv_nsec < 0) {
        when.tv_sec -= 1;
        when.tv_nsec += 1000000000L;
    }
    return commitWith(mode, &when);
}

bool ReplacingFile::commit(int mode, const std::timespec& modified) {
    return commitWith(mode, &modified);
}

bool ReplacingFile::commitWith(int mode, const std::timespec* modified) {
    if (fd_ < 0) {
        if (error_.isEmpty()) {
            reason_ = QStringLiteral("the file is not open");
            error_ = QStringLiteral("Could not write %1: %2").arg(target_, reason_);
        }
        return false;
    }
    if (mode < 0) {
        struct stat st {};
        mode = (::stat(native(target_).constData(), &st) == 0 && S_ISREG(st.st_mode)) ? int(st.st_mode & 0777)
                                                                                      : defaultMode();
    }
    if (::fchmod(fd_, static_cast<mode_t>(mode & 0777)) != 0)
        return fail(QStringLiteral("Could not set the access rights of"));
    if (flushNew_ || FileReplace::pathExists(target_)) {
        if (::fdatasync(fd_) != 0)
            return fail(QStringLiteral("Could not flush"));
    }
    if (modified) {
        struct timespec times[2];
        times[0].tv_sec = 0;
        times[0].tv_nsec = UTIME_OMIT;
        times[1] = *modified;
        if (::futimens(fd_, times) != 0)
            return fail(QStringLiteral("Could not set the time of"));
    }
    if (::close(fd_) != 0) {
        fd_ = -1;
        return fail(QStringLiteral("Could not write"));
    }
    fd_ = -1;
    if (::rename(native(temp_).constData(), native(target_).constData()) != 0)
        return fail(QStringLiteral("Could not replace"));
    temp_.clear();
    tempEntry_.release();
    return true;
}

void ReplacingFile::discard() {
    const int saved = errno;
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.isEmpty()) {
        if (::unlink(native(temp_).constData()) == 0 || errno == ENOENT)
            tempEntry_.release();
        else
            tempEntry_.leaveForSweep();
        temp_.clear();
    }
    errno = saved;
}

namespace FileReplace {

bool pathExists(const QString& path) {
    struct stat st {};
    return !path.isEmpty() && ::lstat(native(path).constData(), &st) == 0;
}

bool isSymLink(const QString& path) {
    struct stat st {};
    return !path.isEmpty() && ::lstat(native(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool copyFile(const QString& source, const QString& target, QString* error, const KeepAlive& keepAlive,
              Flush flush, SourceFault* fault, ChangedSource changedSource) {
    const auto refuse = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const auto blame = [&](SourceFault::Kind kind, const QString& why, int err = 0) {
        if (fault) {
            fault->kind = kind;
            fault->reason = err ? errnoText(err) : QString();
        }
        return refuse(why);
    };
    const auto unopened = [&](int err) {
        return blame(err == ENOENT ? SourceFault::Kind::Gone : SourceFault::Kind::Unreadable,
                     QStringLiteral("Could not open %1: %2").arg(source, errnoText(err)), err);
    };
    if (fault)
        *fault = {};
    // A file written to while it is read is read again; what the last try read is its copy
    // when the caller takes it so.
    for (int tries = 1;; ++tries) {
        // Looked at before it is opened: opening a pipe would wait for a writer.
        struct stat st {};
        if (::stat(native(source).constData(), &st) != 0)
            return unopened(errno);
        if (!S_ISREG(st.st_mode))
            return blame(SourceFault::Kind::NotAFile, QStringLiteral("Not a file: %1").arg(source));
        // The same file reached by another name (a link to it, a folder linked on the way) is
        // never replaced, not even by its own bytes.
        struct stat existing {};
        if (::stat(native(target).constData(), &existing) == 0 && existing.st_dev == st.st_dev &&
            existing.st_ino == st.st_ino)
            return refuse(QStringLiteral("The copy would replace the file itself: %1").arg(target));
        const int in = ::open(native(source).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (in < 0)
            return unopened(errno);
        const auto closeIn = qScopeGuard([in] { ::close(in); });
        // The file opened is the file looked at.
        struct stat opened {};
        if (::fstat(in, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino ||
            !S_ISREG(opened.st_mode))
            return blame(SourceFault::Kind::NotAFile, QStringLiteral("Not a file: %1").arg(source));
        ReadTesting::opened(source);
        ReplacingFile out(target);
        out.setFlushNewFiles(flush == Flush::EachFile);
        if (!out.open())
            return refuse(out.errorString());
        QString readError;
        if (!out.copyFrom(in, &readError, keepAlive)) {
            if (!readError.isEmpty()) {
                if (fault)
                    *fault = {SourceFault::Kind::Unreadable, readError};
                return refuse(QStringLiteral("Could not read %1: %2").arg(source, readError));
            }
            return refuse(out.errorString());
        }
        // Written to while it was read (rewritten in place, cut short, grown): the copy holds
        // what was read, which need not be the file as it was at any one time.
        struct stat now {};
        const bool changed = ::fstat(in, &now) != 0 || now.st_size != opened.st_size ||
                             now.st_mtim.tv_sec != opened.st_mtim.tv_sec ||
                             now.st_mtim.tv_nsec != opened.st_mtim.tv_nsec;
        if (changed && tries < ChangingFiles::kReadTries) {
            out.discard();
            continue;
        }
        if (changed && changedSource == ChangedSource::Refuse)
            return blame(SourceFault::Kind::Changed,
                         QStringLiteral("The file changed while it was read: %1").arg(source));
        // Kept with the time the file had when this read began.
        if (!out.commit(int(opened.st_mode & 0777), opened.st_mtim))
            return refuse(out.errorString());
        if (changed && fault)
            fault->kind = SourceFault::Kind::Changed;
        return true;
    }
}

bool syncFileSystemOf(const QString& path, QString* error) {
    const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::syncfs(fd) != 0) {
        const int saved = errno;
        if (fd >= 0)
            ::close(fd);
        if (error)
            *error = QStringLiteral("Could not flush %1 to disk: %2").arg(path, errnoText(saved));
        return false;
    }
    ::close(fd);
    return true;
}

bool moveFile(const QString& source, const QString& target, QString* error, const KeepAlive& keepAlive,
              Flush flush) {
    struct stat st {};
    if (::lstat(native(source).constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        if (error)
            *error = QStringLiteral("Not a file: %1").arg(source);
        return false;
    }
    struct stat dst {};
    const bool replaces = ::lstat(native(target).constData(), &dst) == 0;
    if (replaces && S_ISDIR(dst.st_mode)) {
        if (error)
            *error = QStringLiteral("A folder stands at %1").arg(target);
        return false;
    }
    if (flush == Flush::EachFile || replaces) {
        // The bytes are on the disk before the name says they are there: a crash never
        // leaves an empty or partial file where the earlier one stood.
        const int fd = ::open(native(source).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0 || ::fdatasync(fd) != 0) {
            const int code = errno;
            if (fd >= 0)
                ::close(fd);
            if (error)
                *error = QStringLiteral("Could not flush %1: %2").arg(source, errnoText(code));
            return false;
        }
        ::close(fd);
    }
    if (::rename(native(source).constData(), native(target).constData()) == 0)
        return true;
    if (errno != EXDEV) {
        if (error)
            *error = QStringLiteral("Could not replace %1: %2").arg(target, errnoText(errno));
        return false;
    }
    if (!copyFile(source, target, error, keepAlive, flush))
        return false;
    QFile::remove(source);
    return true;
}

bool renameToFreeName(const QString& source, const QString& target) {
    struct stat st {};
    if (::lstat(native(source).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // Fails (EEXIST) rather than replacing whatever came to stand at the target meanwhile.
    return ::renameat2(AT_FDCWD, native(source).constData(), AT_FDCWD, native(target).constData(),
                       RENAME_NOREPLACE) == 0;
}

} // namespace FileReplace
