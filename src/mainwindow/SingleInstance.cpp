#include "mainwindow/SingleInstance.h"

#include "platform/AppPaths.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
int openLockFile() {
    const QByteArray path = QFile::encodeName(SingleInstance::lockFilePath());
    return ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}
} // namespace

SingleInstance::~SingleInstance() {
    release();
}

QString SingleInstance::lockFilePath() {
    return AppPaths::configFolder() + QStringLiteral("/instance.lock");
}

bool SingleInstance::acquire() {
    if (fd_ >= 0)
        return true;
    const int fd = openLockFile();
    if (fd < 0)
        return true; // no place for a lock: better to run than never to start
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

bool SingleInstance::anotherInstanceRunning() const {
    if (fd_ >= 0)
        return false;
    const int fd = openLockFile();
    if (fd < 0)
        return false;
    const bool taken = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd); // closing drops a lock this probe may have taken
    return taken;
}

void SingleInstance::release() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

SingleInstance& SingleInstance::process() {
    static SingleInstance instance;
    return instance;
}
