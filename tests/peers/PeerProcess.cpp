#include "PeerProcess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTcpSocket>

#include "core/WaitUntil.h"

#include <cerrno>
#include <cstring>
#include <set>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#ifndef BREVANT_PEERS_DIR
#error BREVANT_PEERS_DIR must name tests/peers
#endif

QString PeerProcess::peersDir() {
    return QStringLiteral(BREVANT_PEERS_DIR);
}

PeerProcess::PeerProcess(const QString& script, const QStringList& args) {
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start(QStringLiteral("/usr/bin/python3"), QStringList{peersDir() + "/" + script} + args);
    if (!process_.waitForStarted(10000)) {
        error_ = process_.errorString();
        return;
    }
    QDeadlineTimer deadline(20000);
    QByteArray line;
    while (!deadline.hasExpired()) {
        if (process_.canReadLine()) {
            line = process_.readLine().trimmed();
            if (line.startsWith("PORT ")) {
                port_ = static_cast<quint16>(line.mid(5).toUInt());
                ready_ = port_ > 0;
                return;
            }
            if (line == "READY") {
                ready_ = true;
                return;
            }
            continue;
        }
        if (process_.state() != QProcess::Running)
            break;
        process_.waitForReadyRead(200);
    }
    error_ = QString::fromUtf8(process_.readAllStandardError());
}

PeerProcess::~PeerProcess() {
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(3000)) {
            process_.kill();
            process_.waitForFinished(3000);
        }
    }
}

QString PeerProcess::output() {
    return QString::fromUtf8(process_.readAllStandardOutput());
}

namespace {

// Keeps port bound (not listening) for as long as the test runs, next to the server that
// listens on it (both ask for SO_REUSEPORT). While that server is stopped, a connection is
// refused as before, but no other socket on the machine is given the port: neither another
// test's server nor a connection's own end, which would keep it in TIME_WAIT for a minute.
// So a server started again on it always finds it free.
void holdPort(quint16 port) {
    static std::set<quint16> held;
    if (port == 0 || held.count(port))
        return;
    // Without the hold a test still starts its server again until it binds (onPort); the
    // warning says why such a start may then wait.
    const auto warn = [port] {
        qWarning("Could not keep port %u for the test: %s", unsigned(port), std::strerror(errno));
    };
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        warn();
        return;
    }
    const int on = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0 ||
        ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        warn();
        ::close(fd);
        return;
    }
    held.insert(port); // the socket stays open until the test process ends
}

} // namespace

FtpPeer::FtpPeer(const QString& root, const QString& user, const QString& password, const QStringList& extra)
    : PeerProcess("ftp_peer.py", QStringList{root, user, password} + extra) {
    if (started())
        holdPort(port());
}

std::unique_ptr<FtpPeer> FtpPeer::onPort(quint16 port, const QString& root, const QString& user,
                                         const QString& password, const QStringList& extra, int timeoutMs) {
    const QStringList args = QStringList{"--port", QString::number(port)} + extra;
    const QDeadlineTimer bound(timeoutMs);
    auto peer = std::make_unique<FtpPeer>(root, user, password, args);
    while (!peer->started() && !bound.hasExpired()) {
        peer.reset();
        peer = std::make_unique<FtpPeer>(root, user, password, args);
    }
    return peer;
}

SlowFolderPeer::SlowFolderPeer(const QString& backing, const QString& mountPoint, qint64 bytesPerSecond,
                               const QString& flushLog)
    : PeerProcess("slow_folder_peer.py", {backing, mountPoint, QString::number(bytesPerSecond), flushLog}),
      mountPoint_(mountPoint) {}

SlowFolderPeer::~SlowFolderPeer() {
    // The file system ends with its mount.
    ::umount2(QFile::encodeName(mountPoint_).constData(), MNT_DETACH);
}

HttpPeer::HttpPeer(const QString& root) : PeerProcess("http_peer.py", {root}) {}

SmtpPeer::SmtpPeer(const QString& spool, const QString& mode, const QString& user, const QString& password,
                   const QString& certDir, int greetingDelayMs, int readBytesPerSecond)
    : PeerProcess("smtp_peer.py",
                  {spool, mode, user, password, certDir,
                   greetingDelayMs > 0 ? QString::number(greetingDelayMs / 1000.0) : QString(),
                   readBytesPerSecond > 0 ? QString::number(readBytesPerSecond) : QString()}) {}

bool SmtpPeer::greetsANewConnection(int timeoutMs) const {
    QTcpSocket probe;
    probe.connectToHost(QStringLiteral("127.0.0.1"), port());
    return waitUntil([&] { return probe.canReadLine(); }, timeoutMs) && probe.readLine().startsWith("220");
}
