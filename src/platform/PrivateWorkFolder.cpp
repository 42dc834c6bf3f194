/*
 * Makes, locks and removes the one work folder a PrivateWorkFolder holds. create() tries random
 * names under parent, records each as a Folder temporary before mkdir, then opens and flocks the
 * new folder and checks it is still the folder at that name. remove() deletes the tree, drops the
 * journal line only when nothing is left, and closes the lock.
 */
#include "platform/PrivateWorkFolder.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each character is drawn from the 62 in kChars; sizeof also counts the closing zero, hence the
// minus one.
QString randomLettersAndDigits(int count) {
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString out;
    out.reserve(count);
    for (int i = 0; i < count; ++i)
        out += QLatin1Char(kChars[QRandomGenerator::global()->bounded(int(sizeof kChars) - 1)]);
    return out;
}

} // namespace

PrivateWorkFolder::~PrivateWorkFolder() {
    remove();
}

bool PrivateWorkFolder::create(const QString& parent, const QString& prefix) {
    remove();
    error_.clear();
    QDir().mkpath(parent);
    int code = EEXIST;
    // Only EEXIST tries another name, up to 100 times; any other mkdir failure ends the loop with
    // its errno in the message.
    for (int attempt = 0; attempt < 100 && code == EEXIST; ++attempt) {
        const QString candidate =
            parent + QLatin1Char('/') + prefix + QLatin1Char('-') + randomLettersAndDigits(6);
        // On a failed attempt this entry ends with the loop body and takes its line out of the
        // journal; only the kept folder's entry stays.
        OwnTemporaries::Entry entry = OwnTemporaries::record(OwnTemporaries::Kind::Folder, candidate);
        const QByteArray native = QFile::encodeName(candidate);
        if (::mkdir(native.constData(), 0700) != 0) {
            code = errno;
            continue;
        }
        // Held locked as long as it is in use: earlier releases of the program, which may
        // run beside this one, tell a live work folder by its lock.
        const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat held {};
        struct stat named {};
        if (fd >= 0 && (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &held) != 0 ||
                        held.st_nlink == 0 || ::lstat(native.constData(), &named) != 0 ||
                        named.st_ino != held.st_ino || named.st_dev != held.st_dev)) {
            ::close(fd); // taken by such a release between its making and its lock
            code = EEXIST;
            continue;
        }
        lockFd_ = fd;
        entry_ = std::move(entry);
        path_ = candidate;
        return true;
    }
    error_ = QStringLiteral("Could not make a work folder in %1: %2")
                 .arg(parent, QString::fromLocal8Bit(std::strerror(code)));
    return false;
}

void PrivateWorkFolder::remove() {
    if (path_.isEmpty())
        return;
    if (OwnTemporaries::removeTree(path_))
        entry_.release();
    else
        entry_.leaveForSweep();
    path_.clear();
    if (lockFd_ >= 0)
        ::close(lockFd_);
    lockFd_ = -1;
}
