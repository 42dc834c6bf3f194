#include "platform/ReplacingFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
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
        const QString candidate = QStringLiteral("%1/.%2.%3.part")
                                      .arg(folder, leaf.left(180))
                                      .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        fd_ =
            ::open(native(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ >= 0) {
            temp_ = candidate;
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
    }
    return true;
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
    return true;
}

void ReplacingFile::discard() {
    const int saved = errno;
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.isEmpty()) {
        ::unlink(native(temp_).constData());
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
              Flush flush) {
    const auto refuse = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // Looked at before it is opened: opening a pipe would wait for a writer.
    struct stat st {};
    if (::stat(native(source).constData(), &st) != 0)
        return refuse(QStringLiteral("Could not open %1: %2").arg(source, errnoText(errno)));
    if (!S_ISREG(st.st_mode))
        return refuse(QStringLiteral("Not a file: %1").arg(source));
    // The same file reached by another name (a link to it, a folder linked on the way) is
    // never replaced, not even by its own bytes.
    struct stat existing {};
    if (::stat(native(target).constData(), &existing) == 0 && existing.st_dev == st.st_dev &&
        existing.st_ino == st.st_ino)
        return refuse(QStringLiteral("The copy would replace the file itself: %1").arg(target));
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return refuse(QStringLiteral("Could not open %1: %2").arg(source, in.errorString()));
    ReplacingFile out(target);
    out.setFlushNewFiles(flush == Flush::EachFile);
    if (!out.open())
        return refuse(out.errorString());
    constexpr qint64 kPiece = qint64(1) << 20;
    QByteArray buffer(kPiece, Qt::Uninitialized);
    for (;;) {
        if (keepAlive && keepAlive())
            return refuse(QStringLiteral("Cancelled"));
        const qint64 n = in.read(buffer.data(), kPiece);
        if (n < 0)
            return refuse(QStringLiteral("Could not read %1: %2").arg(source, in.errorString()));
        if (n == 0)
            break;
        if (!out.write(buffer.constData(), n))
            return refuse(out.errorString());
    }
    if (!out.commit(int(st.st_mode & 0777), st.st_mtim))
        return refuse(out.errorString());
    return true;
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

bool moveFile(const QString& source, const QString& target, QString* error, const KeepAlive& keepAlive) {
    struct stat st {};
    if (::lstat(native(source).constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        if (error)
            *error = QStringLiteral("Not a file: %1").arg(source);
        return false;
    }
    struct stat dst {};
    if (::lstat(native(target).constData(), &dst) == 0 && S_ISDIR(dst.st_mode)) {
        if (error)
            *error = QStringLiteral("A folder stands at %1").arg(target);
        return false;
    }
    if (::rename(native(source).constData(), native(target).constData()) == 0)
        return true;
    if (errno != EXDEV) {
        if (error)
            *error = QStringLiteral("Could not replace %1: %2").arg(target, errnoText(errno));
        return false;
    }
    if (!copyFile(source, target, error, keepAlive))
        return false;
    QFile::remove(source);
    return true;
}

} // namespace FileReplace
