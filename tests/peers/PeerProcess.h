#pragma once
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

// A real protocol peer on 127.0.0.1: a Python script from tests/peers started with
// Debian's /usr/bin/python3. The script binds port 0 and prints "PORT <n>" on its first
// line (a peer without a port prints "READY"); the peer stops when this object goes.
class PeerProcess {
public:
    PeerProcess(const QString& script, const QStringList& args = {});
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    bool started() const { return ready_; }
    quint16 port() const { return port_; }
    QString errorText() const { return error_; }
    // Further lines the script printed after its port line.
    QString output();

    static QString peersDir();

private:
    QProcess process_;
    quint16 port_ = 0;
    bool ready_ = false;
    QString error_;
};

// pyftpdlib: one user with full rights on root (a folder the test owns).
class FtpPeer : public PeerProcess {
public:
    FtpPeer(const QString& root, const QString& user = "tester", const QString& password = "secret",
            const QStringList& extra = {});

    // A server started again on the port a stopped one listened on, for a set that names
    // it. The test process keeps every port its servers listened on bound until it ends, so
    // nothing else on the machine takes it in between; a server is still started again until
    // it binds; `timeoutMs` only guards against a hang. started() tells.
    static std::unique_ptr<FtpPeer> onPort(quint16 port, const QString& root, const QString& user,
                                           const QString& password, const QStringList& extra = {},
                                           int timeoutMs = 30000);
};

// A folder that takes written bytes slowly: backing mounted at mountPoint (a user-space
// file system) at no more than bytesPerSecond in all. Needs the right to mount; started()
// is false where it is missing. Unmounted when this object goes.
class SlowFolderPeer : public PeerProcess {
public:
    // flushLog: a file that gets the path (below mountPoint) of each file flushed to disk.
    SlowFolderPeer(const QString& backing, const QString& mountPoint, qint64 bytesPerSecond,
                   const QString& flushLog = {});
    ~SlowFolderPeer();

private:
    QString mountPoint_;
};

// A static HTTP server over root.
class HttpPeer : public PeerProcess {
public:
    explicit HttpPeer(const QString& root);
};

// aiosmtpd: stores each message as <n>.eml in spool; mode "plain", "starttls" or "tls";
// with user/password it offers AUTH LOGIN and PLAIN. greetingDelayMs (plain mode): each
// connection is accepted at once and greeted only after that long. readBytesPerSecond
// (plain mode): what a client sends is read no faster than that.
class SmtpPeer : public PeerProcess {
public:
    SmtpPeer(const QString& spool, const QString& mode = "plain", const QString& user = {},
             const QString& password = {}, const QString& certDir = {}, int greetingDelayMs = 0,
             int readBytesPerSecond = 0);

    // Whether a connection made now is greeted (plain mode), the events let through
    // meanwhile: the sessions opened before it have then been served as far as the server
    // takes them. `timeoutMs` only guards against a hang.
    bool greetsANewConnection(int timeoutMs = 180000) const;
};
