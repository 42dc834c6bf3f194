/*
 * Replaces a target file whole or not at all. ReplacingFile's open() creates a hidden file with a
 * random name in the target's folder, and write() fills it. commit() sets its mode, flushes it,
 * sets its time, closes it and renames it over the target. Any failure, a new open() or
 * destruction removes the hidden file. The RestoreFileOps helpers test paths without following
 * links, copy a file through ReplacingFile in 1 MiB pieces, and move a file by rename or, across
 * file systems, by copy and remove.
 */
#include "restore/ReplacingFile.h"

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

// Reads the mask rather than calling umask(), which can read it only by setting it for the whole
// process. The value is octal: "Umask:\t0022" gives 022. When no line can be read, the result is
// 022.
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
    // Computed once, even when several threads call at the same time: with mask 022 this is 0666 &
    // ~022 = 0644.
    std::call_once(once, [] { mode = 0666 & ~readUmask(); });
    return mode;
}

bool ReplacingFile::fail(const QString& what) {
    // errno is taken first because building the message can change it. The result reads like
    // "Could not write /b/x: <system text>".
    const int code = errno;
    error_ = QStringLiteral("%1 %2: %3").arg(what, target_, errnoText(code));
    discard();
    return false;
}

bool ReplacingFile::open() {
    discard();
    error_.clear();
    const QFileInfo info(target_);
    const QString folder = info.path();
    const QString leaf = info.fileName();
    if (leaf.isEmpty()) {
        error_ = QStringLiteral("No file name in %1").arg(target_);
        return false;
    }
    // A hidden name beside the target; O_EXCL so that nothing already there is reused.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // For the target "/b/data.db" this gives a name like "/b/.data.db.<8 hex digits>.part",
        // from a random 32-bit number padded with zeros. The leaf is cut to its first 180
        // characters.
        const QString candidate = QStringLiteral("%1/.%2.%3.part")
                                      .arg(folder, leaf.left(180))
                                      .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        // O_NOFOLLOW refuses a symbolic link at the name. Mode 0600 keeps the data to its owner
        // until commit() sets the final mode.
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
        error_ = QStringLiteral("Could not write %1: the file is not open").arg(target_);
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

// A negative mode keeps the target's current mode when the target is a regular file, and uses
// defaultMode() otherwise. The data is synced before the rename, and temp_ stays set until the
// rename succeeds, so every failure removes the hidden file.
bool ReplacingFile::commit(int mode, const QDateTime& modified) {
    if (fd_ < 0) {
        error_ = QStringLiteral("Could not write %1: the file is not open").arg(target_);
        return false;
    }
    if (mode < 0) {
        struct stat st {};
        mode = (::stat(native(target_).constData(), &st) == 0 && S_ISREG(st.st_mode)) ? int(st.st_mode & 0777)
                                                                                      : defaultMode();
    }
    if (::fchmod(fd_, static_cast<mode_t>(mode & 0777)) != 0)
        return fail(QStringLiteral("Could not set the access rights of"));
    if (::fdatasync(fd_) != 0)
        return fail(QStringLiteral("Could not flush"));
    if (modified.isValid()) {
        const qint64 ms = modified.toMSecsSinceEpoch();
        struct timespec times[2];
        times[0].tv_sec = 0;
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_sec = static_cast<time_t>(ms / 1000);
        times[1].tv_nsec = static_cast<long>((ms % 1000) * 1000000);
        // A time before 1970 gives a negative remainder: -1500 ms yields -1 s and -500000000 ns,
        // which becomes -2 s and 500000000 ns.
        if (times[1].tv_nsec < 0) {
            times[1].tv_sec -= 1;
            times[1].tv_nsec += 1000000000L;
        }
        if (::futimens(fd_, times) != 0)
            return fail(QStringLiteral("Could not set the time of"));
    }
    if (::close(fd_) != 0) {
        // Cleared before fail() so that discard() does not close the descriptor a second time;
        // discard() still removes the hidden file.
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

namespace RestoreFileOps {

// Uses lstat, so a symbolic link counts as present even when what it points to is gone.
bool pathExists(const QString& path) {
    struct stat st {};
    return !path.isEmpty() && ::lstat(native(path).constData(), &st) == 0;
}

bool isSymLink(const QString& path) {
    struct stat st {};
    return !path.isEmpty() && ::lstat(native(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool copyFile(const QString& source, const QString& target, QString* error, const KeepAlive& keepAlive) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Could not open %1: %2").arg(source, in.errorString());
        return false;
    }
    const QFileInfo info(source);
    if (!info.isFile()) {
        if (error)
            *error = QStringLiteral("Not a file: %1").arg(source);
        return false;
    }
    ReplacingFile out(target);
    if (!out.open()) {
        if (error)
            *error = out.errorString();
        return false;
    }
    constexpr qint64 kPiece = qint64(1) << 20;
    QByteArray buffer(kPiece, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), kPiece);
        if (n < 0) {
            if (error)
                *error = QStringLiteral("Could not read %1: %2").arg(source, in.errorString());
            return false;
        }
        if (n == 0)
            break;
        if (!out.write(buffer.constData(), n)) {
            if (error)
                *error = out.errorString();
            return false;
        }
        // When keepAlive returns true, the copy stops. out is then destroyed without a commit, so
        // the target is left as it was.
        if (keepAlive && keepAlive()) {
            if (error)
                *error = QStringLiteral("Cancelled");
            return false;
        }
    }
    struct stat st {};
    // A source whose mode cannot be read passes -1, so commit() keeps the target's mode or uses
    // the default.
    const int sourceMode = ::stat(native(source).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    if (!out.commit(sourceMode, info.lastModified())) {
        if (error)
            *error = out.errorString();
        return false;
    }
    return true;
}

bool moveFile(const QString& source, const QString& target, QString* error, const KeepAlive& keepAlive) {
    struct stat st {};
    // Uses lstat, so the source itself must be a regular file: a link is refused rather than
    // moved.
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
    // EXDEV means the source and target lie on different file systems, where rename cannot work;
    // only then is the file copied and the source removed.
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

} // namespace RestoreFileOps
