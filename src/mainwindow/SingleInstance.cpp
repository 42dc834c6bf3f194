#include "mainwindow/SingleInstance.h"

#include "platform/AppPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
const QByteArray kShow = QByteArrayLiteral("show\n");

int openLockFile() {
    const QByteArray path = QFile::encodeName(SingleInstance::lockFilePath());
    return ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

// The name the channel is reached by. A socket's address holds a path of fewer than 108
// bytes; a longer one (a configuration folder deep down) names the same file through an
// open descriptor of its folder instead, which *folder then holds until it is closed.
QString reachableName(const QString& path, int* folder) {
    *folder = -1;
    if (size_t(QFile::encodeName(path).size()) < sizeof(sockaddr_un::sun_path))
        return path;
    const QFileInfo file(path);
    *folder = ::open(QFile::encodeName(file.path()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (*folder < 0)
        return path; // refused as before
    return QStringLiteral("/proc/self/fd/%1/").arg(*folder) + file.fileName();
}
} // namespace

SingleInstance::SingleInstance() = default;

SingleInstance::~SingleInstance() {
    release();
}

QString SingleInstance::lockFilePath() {
    return AppPaths::configFolder() + QStringLiteral("/instance.lock");
}

QString SingleInstance::channelPath() {
    return AppPaths::configFolder() + QStringLiteral("/instance.sock");
}

bool SingleInstance::listen(std::function<void()> onShowRequested, const ChannelTimings& timings) {
    if (fd_ < 0)
        return false;
    onShowRequested_ = std::move(onShowRequested);
    timings_ = timings;
    if (!watch_) {
        watch_ = std::make_unique<QTimer>();
        QObject::connect(watch_.get(), &QTimer::timeout, watch_.get(), [this] {
            if (fd_ >= 0 && !listening())
                openChannel();
        });
    }
    watch_->start(timings_.watchMs);
    return openChannel();
}

bool SingleInstance::listening() const {
    return server_ && server_->isListening();
}

SingleInstance::Address::Address() : name_(reachableName(channelPath(), &folder_)) {}

SingleInstance::Address::~Address() {
    if (folder_ >= 0)
        ::close(folder_);
}

void SingleInstance::closeChannel() {
    server_.reset(); // removes the socket file, also through the folder's descriptor
    if (channelFolder_ >= 0)
        ::close(channelFolder_);
    channelFolder_ = -1;
}

bool SingleInstance::openChannel() {
    closeChannel();
    // Whoever holds the lock owns the channel: a socket file left by a copy that ended
    // without closing it is removed.
    QLocalServer::removeServer(channelPath());
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(reachableName(channelPath(), &channelFolder_))) {
        closeChannel();
        return false;
    }
    QLocalServer* s = server.get();
    const std::function<void()>& onShowRequested = onShowRequested_;
    const int idleClientMs = timings_.idleClientMs;
    QObject::connect(s, &QLocalServer::newConnection, s, [s, &onShowRequested, idleClientMs] {
        while (QLocalSocket* socket = s->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, &onShowRequested] {
                // Only the one short request is read; anything else closes the connection.
                const QByteArray request = socket->read(kShow.size());
                socket->abort();
                socket->deleteLater();
                if (request == kShow && onShowRequested)
                    onShowRequested();
            });
            // A client that holds its connection without asking is dropped, so idle
            // clients cannot use up the process's files.
            auto* idle = new QTimer(socket);
            idle->setSingleShot(true);
            QObject::connect(idle, &QTimer::timeout, socket, [socket] {
                socket->abort();
                socket->deleteLater();
            });
            idle->start(idleClientMs);
        }
    });
    server_ = std::move(server);
    return true;
}

bool SingleInstance::askToShow(int timeoutMs) {
    const Address address;
    QLocalSocket socket;
    socket.connectToServer(address.name());
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(kShow);
    const bool sent = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    return sent;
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
    watch_.reset();
    closeChannel();
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

SingleInstance& SingleInstance::process() {
    static SingleInstance instance;
    return instance;
}
