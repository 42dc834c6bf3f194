// The asynchronous socket against real TCP peers on 127.0.0.1 (QTcpServer / QTcpSocket in
// this process, served by the same event loop).
#include "ftp/clsFtpSocket.h"
#include "core/Globals.h"
#include "core/VbError.h"
#include "core/WaitUntil.h"
#include "ftp/modFtpSocketSupport.h"
#include "platform/AppPaths.h"

#include <QFile>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

namespace {

// Records one socket's signals in the order they arrive, plus the values the tests check.
// OnSendProgress is not added to names, so checks on event order see only the other signals. Only
// the most recent error is kept: each OnError overwrites the number, text and source before it.
struct SocketEvents {
    QStringList names;
    QList<qint64> arrivals;
    QList<QPair<qint64, qint64>> progress;
    qint32 errorNumber = 0;
    QString errorText;
    QString errorSource;
    QList<qint32> requests;
    int sendCompletes = 0;

    // The lambdas capture this and are given no context object, so each test builds the recorder
    // right after the socket it listens to.
    explicit SocketEvents(clsFtpSocket& s) {
        QObject::connect(&s, &clsFtpSocket::OnConnect, [this] { names << QStringLiteral("OnConnect"); });
        QObject::connect(&s, &clsFtpSocket::OnClose, [this] { names << QStringLiteral("OnClose"); });
        QObject::connect(&s, &clsFtpSocket::OnDataArrival, [this](qint64 n) {
            names << QStringLiteral("OnDataArrival");
            arrivals << n;
        });
        QObject::connect(&s, &clsFtpSocket::OnSendComplete, [this] {
            names << QStringLiteral("OnSendComplete");
            ++sendCompletes;
        });
        QObject::connect(&s, &clsFtpSocket::OnSendProgress,
                         [this](qint64 sent, qint64 left) { progress << qMakePair(sent, left); });
        QObject::connect(&s, &clsFtpSocket::OnConnectionRequest, [this](qint32 id) {
            names << QStringLiteral("OnConnectionRequest");
            requests << id;
        });
        QObject::connect(
            &s, &clsFtpSocket::OnError,
            [this](qint32 n, const QString& d, qint32, const QString& src, const QString&, qint32, bool) {
                names << QStringLiteral("OnError");
                errorNumber = n;
                errorText = d;
                errorSource = src;
            });
    }
    // Checks membership only: it says nothing about how often the event came or in what order.
    bool has(const QString& name) const { return names.contains(name); }
};

// A server that keeps the first connection and collects what it receives.
struct Server {
    // Listening on port 0 lets the system pick a free port, which port() reads back after listen.
    QTcpServer server;
    // The QPointer becomes null if the accepted socket is deleted, which is why the waits test
    // server.peer for truthiness before using it.
    QPointer<QTcpSocket> peer;
    QByteArray received;

    Server() {
        server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            // The socket from nextPendingConnection is parented to the QTcpServer, so it lives as
            // long as this Server does.
            peer = server.nextPendingConnection();
            QObject::connect(peer, &QTcpSocket::readyRead, [this] { received += peer->readAll(); });
        });
    }
    quint16 port() const { return server.serverPort(); }
};

// Connects s to the server and waits until both ends see the connection.
void connectTo(clsFtpSocket& s, Server& server, SocketEvents& ev) {
    // Connect returns before the handshake ends. The wait needs both sides because the client's
    // OnConnect and the server's newConnection can come in either order.
    s.Connect(QStringLiteral("127.0.0.1"), server.port());
    ASSERT_TRUE(waitUntil([&] { return ev.has(QStringLiteral("OnConnect")) && server.peer; }, 30000));
}

// Binds an ephemeral port and closes it at once. This yields a port with no listener, so a
// connection to it is refused.
quint16 closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// Reads the whole status log from the program folder. If the file can't be opened it returns an
// empty string, and every expectation that the log contains something then fails.
QString statusLog() {
    QFile f(AppPaths::inProgramFolder(QStringLiteral("status.log")));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

TEST(FtpSocket, ConnectByAddressGoesConnectingThenConnected) {
    Server server;
    clsFtpSocket s;
    SocketEvents ev(s);
    // The state is sampled synchronously, before the event loop runs. A literal address skips name
    // lookup, so the socket is already connecting.
    s.Connect(QStringLiteral("127.0.0.1"), server.port());
    EXPECT_EQ(s.State(), clsFtpSocket::sckConnecting);
    EXPECT_EQ(s.RemoteHostIP(), QString()); // no lookup, nothing learnt
    ASSERT_TRUE(waitUntil([&] { return ev.has(QStringLiteral("OnConnect")); }, 30000));
    EXPECT_EQ(s.State(), clsFtpSocket::sckConnected);
    EXPECT_EQ(s.LocalIP(), QStringLiteral("127.0.0.1"));
    EXPECT_GT(s.LocalPort(), 0);
    EXPECT_EQ(s.PeerIP(), QStringLiteral("127.0.0.1"));
}

TEST(FtpSocket, ConnectByNameLooksTheHostUpFirst) {
    Server server;
    clsFtpSocket s;
    SocketEvents ev(s);
    QList<qint32> states;
    // A host name rather than an address makes Connect start with a lookup. The state is recorded
    // immediately, before any event can change it.
    s.Connect(QStringLiteral("localhost"), server.port());
    states << s.State();
    // The wait also ends on OnError, so a failed lookup stops the test early and its text is
    // printed.
    ASSERT_TRUE(waitUntil(
        [&] { return ev.has(QStringLiteral("OnConnect")) || ev.has(QStringLiteral("OnError")); }, 10000));
    ASSERT_TRUE(ev.has(QStringLiteral("OnConnect"))) << ev.errorText.toStdString();
    EXPECT_EQ(states.first(), clsFtpSocket::sckResolvingHost);
    EXPECT_EQ(s.State(), clsFtpSocket::sckConnected);
    EXPECT_EQ(s.RemoteHostIP(), QStringLiteral("127.0.0.1"));
}

TEST(FtpSocket, UnknownHostReportsTheLookupFailure) {
    clsFtpSocket s;
    SocketEvents ev(s);
    // The .invalid domain is reserved and never resolves.
    s.Connect(QStringLiteral("no-such-host.invalid"), 21);
    ASSERT_TRUE(waitUntil([&] { return ev.has(QStringLiteral("OnError")); }, 20000));
    // Either number is accepted. The text must still match what GetErrorDescription gives for the
    // number that came, and the source is empty because the failure is reported by event, not by a
    // throw.
    EXPECT_TRUE(ev.errorNumber == 11001 || ev.errorNumber == 11002) << ev.errorNumber;
    EXPECT_EQ(ev.errorText, modFtpSocketSupport::GetErrorDescription(ev.errorNumber));
    EXPECT_EQ(ev.errorSource, QString());
    EXPECT_EQ(s.State(), clsFtpSocket::sckError);
}

TEST(FtpSocket, AHostWithoutAnIpv4AddressSaysSo) {
    // "::1" needs no name server: the lookup gives that address and no other.
    clsFtpSocket s;
    SocketEvents ev(s);
    s.Connect(QStringLiteral("::1"), 21);
    ASSERT_TRUE(waitUntil([&] { return ev.has(QStringLiteral("OnError")); }, 20000));
    // The lookup succeeds but yields only an IPv6 address, and that case is reported as 11004 with
    // the extended text.
    EXPECT_EQ(ev.errorNumber, 11004);
    EXPECT_EQ(ev.errorText,
              QStringLiteral("Valid name, no data record of requested type. The host has no IPv4 address."));
    EXPECT_EQ(s.State(), clsFtpSocket::sckError);
}

TEST(FtpSocket, RefusedConnectionReportsErrorAndReleasesTheHandle) {
    clsFtpSocket s;
    SocketEvents ev(s);
    // Two outcomes are accepted. If the refusal is seen inside Connect, it is thrown as a VbError
    // carrying the Connect source. Otherwise it comes later as OnError, after which the state is
    // sckError and the handle has been released.
    try {
        s.Connect(QStringLiteral("127.0.0.1"), closedPort());
    } catch (const VbError& e) { // refused before the call returned
        EXPECT_EQ(e.number(), 10061);
        EXPECT_EQ(e.source(), QStringLiteral("clsFtpSocket.clsFtpSocket.Connect"));
        return;
    }
    ASSERT_TRUE(waitUntil([&] { return ev.has(QStringLiteral("OnError")); }, 30000));
    EXPECT_EQ(ev.errorNumber, 10061);
    EXPECT_EQ(ev.errorText, QStringLiteral("Connection refused."));
    EXPECT_EQ(s.State(), clsFtpSocket::sckError);
    EXPECT_EQ(s.SocketHandle(), -1);
}

TEST(FtpSocket, ConnectRefusesAnEmptyHostAndAnOutOfRangePort) {
    clsFtpSocket s;
    try {
        // Connect with no arguments must throw 10049. The state stays sckClosed, yet a socket
        // handle has already been allocated.
        s.Connect();
        FAIL() << "no error";
    } catch (const VbError& e) {
        EXPECT_EQ(e.number(), 10049);
        EXPECT_EQ(e.description(), QStringLiteral("Cannot assign requested address."));
        EXPECT_EQ(e.source(), QStringLiteral("clsFtpSocket.clsFtpSocket.Connect"));
    }
    EXPECT_EQ(s.State(), clsFtpSocket::sckClosed);
    EXPECT_NE(s.SocketHandle(), -1); // the socket made for the call stays
    try {
        // 70000 is above 65535, the largest TCP port, and must be rejected with error 6.
        s.Connect(QStringLiteral("127.0.0.1"), 70000);
        FAIL() << "no error";
    } catch (const VbError& e) {
        EXPECT_EQ(e.number(), 6);
    }
}

TEST(FtpSocket, SendCompleteComesFromTheEventLoopOnceAllIsTaken) {
    Server server;
    clsFtpSocket s;
    SocketEvents ev(s);
    connectTo(s, server, ev);

    // Far more than the system takes at once while nobody reads: the rest waits in the
    // object's buffer and goes out at the next write readiness.
    QByteArray big(8 * 1024 * 1024, Qt::Uninitialized);
    // 31 is odd, so the byte pattern repeats only every 256 bytes. For example, i = 0 gives 7, i =
    // 1 gives 38, and i = 9 gives 286, which is truncated to 30. The final comparison therefore
    // also checks byte order.
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 31 + 7);
    s.SendData(big);
    s.SendData(QByteArray("tail"));
    // SendData must not emit OnSendComplete synchronously. The first progress record showing bytes
    // still left proves part of the data was queued in the object rather than taken by the system.
    EXPECT_EQ(ev.sendCompletes, 0) << "raised inside SendData";
    ASSERT_FALSE(ev.progress.isEmpty());
    EXPECT_GT(ev.progress.first().second, 0) << "the system took everything at once";

    ASSERT_TRUE(waitUntil([&] { return ev.sendCompletes > 0; }, 20000));
    ASSERT_TRUE(waitUntil([&] { return server.received.size() == big.size() + 4; }, 20000));
    EXPECT_EQ(server.received, big + "tail");
    // The last progress record reports nothing left once both buffers have drained.
    EXPECT_EQ(ev.progress.last().second, 0);
    // A reply of the server comes through after a second completion would have.
    const qsizetype arrivals = ev.arrivals.size();
    // The reply travels through the same event loop, so its arrival means any second completion
    // would already have been emitted. Two sends queued together must give exactly one
    // OnSendComplete.
    server.peer->write("ok");
    ASSERT_TRUE(waitUntil([&] { return ev.arrivals.size() > arrivals; }, 20000));
    EXPECT_EQ(ev.sendCompletes, 1);
}

TEST(FtpSocket, GetAndPeekTakeWhatWaits) {
    Server server;
    clsFtpSocket s;
    SocketEvents ev(s);
    connectTo(s, server, ev);
    // The explicit length of 12 is needed because the literal contains NUL bytes, which would cut
    // a plain C-string conversion short after the first byte. The first four bytes are read back
    // as vbLong 1.
    server.peer->write(QByteArray("\x01\x00\x00\x00"
                                  "abcdefgh",
                                  12));
    ASSERT_TRUE(waitUntil([&] { return !ev.arrivals.isEmpty() && ev.arrivals.last() == 12; }, 30000));

    QVariant v;
    // PeekData reads without consuming, so BytesReceived stays at 12.
    s.PeekData(v, clsFtpSocket::vbLong);
    EXPECT_EQ(v.toInt(), 1);
    EXPECT_EQ(s.BytesReceived(), 12);
    // A length of 5 takes exactly five bytes, leaving 12 − 5 = 7 waiting.
    s.GetData(v, clsFtpSocket::vbByteArray, 5);
    EXPECT_EQ(v.toByteArray(), QByteArray("\x01\x00\x00\x00"
                                          "a",
                                          5));
    EXPECT_EQ(s.BytesReceived(), 7);
    // Asking for 20 bytes when only 7 wait returns those 7 and empties the buffer.
    s.GetData(v, clsFtpSocket::vbString, 20);
    EXPECT_EQ(v.toString(), QStringLiteral("bcdefgh"));
    EXPECT_EQ(s.BytesReceived(), 0);
    v = QStringLiteral("unchanged");
    // With nothing waiting, GetData leaves the variant as it was.
    s.GetData(v);
    EXPECT_EQ(v.toString(), QStringLiteral("unchanged"));
}

TEST(FtpSocket, PeerCloseDeliversTheDataThenCloses) {
    Server server;
    clsFtpSocket s;
    SocketEvents ev(s);
    connectTo(s, server, ev);
    server.peer->write("last words");
    // flush pushes the data out before the disconnect, so the data and the close reach the client
    // in that order.
    server.peer->flush();
    server.peer->disconnectFromHost();
    ASSERT_TRUE(waitUntil([&] { return ev.has(QStringLiteral("OnClose")); }, 30000));
    // OnDataArrival must precede OnClose. The data remains readable through GetData after the
    // handle has been released.
    EXPECT_LT(ev.names.indexOf(QStringLiteral("OnDataArrival")), ev.names.indexOf(QStringLiteral("OnClose")));
    EXPECT_EQ(s.State(), clsFtpSocket::sckClosed);
    EXPECT_EQ(s.SocketHandle(), -1);
    QVariant v;
    s.GetData(v);
    EXPECT_EQ(v.toString(), QStringLiteral("last words"));
}

TEST(FtpSocket, CloseSocketShutsTheSendingSideFirst) {
    Server server;
    clsFtpSocket s;
    SocketEvents ev(s);
    connectTo(s, server, ev);
    // CloseSocket only starts the close: the state becomes sckClosing and the handle is kept.
    // OnClose comes only after the server closes its own side.
    s.CloseSocket();
    EXPECT_EQ(s.State(), clsFtpSocket::sckClosing);
    EXPECT_NE(s.SocketHandle(), -1);
    // The server sees the end and closes its side: then the close completes.
    QObject::connect(server.peer, &QTcpSocket::readChannelFinished, server.peer,
                     [&] { server.peer->close(); });
    ASSERT_TRUE(waitUntil([&] { return ev.has(QStringLiteral("OnClose")); }, 30000));
    EXPECT_EQ(s.State(), clsFtpSocket::sckClosed);

    // A second close in state 8 releases the handle at once, without an event.
    Server other;
    clsFtpSocket t;
    SocketEvents tev(t);
    connectTo(t, other, tev);
    t.CloseSocket();
    // A second CloseSocket during the closing state releases the handle at once and emits no
    // OnClose.
    t.CloseSocket();
    EXPECT_EQ(t.State(), clsFtpSocket::sckClosed);
    EXPECT_EQ(t.SocketHandle(), -1);
    // Once the server has seen the connection end, an event of the close would have come.
    ASSERT_TRUE(waitUntil(
        [&] { return other.peer && other.peer->state() == QAbstractSocket::UnconnectedState; }, 20000));
    EXPECT_FALSE(tev.has(QStringLiteral("OnClose")));
}

TEST(FtpSocket, ListensAndAcceptsAConnection) {
    clsFtpSocket s;
    SocketEvents ev(s);
    // Port 0 lets the system choose; LocalPort reports the chosen port once the socket is
    // listening.
    s.Bind(0, QStringLiteral("127.0.0.1"));
    s.Listen();
    EXPECT_EQ(s.State(), clsFtpSocket::sckListening);
    ASSERT_GT(s.LocalPort(), 0);

    QTcpSocket client;
    client.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(s.LocalPort()));
    ASSERT_TRUE(waitUntil([&] { return !ev.requests.isEmpty(); }, 30000));
    // The request id passed with OnConnectionRequest is what Accept takes, and it must not be
    // negative.
    ASSERT_GE(ev.requests.first(), 0);
    // The listener is closed first, so Accept turns this same object into the connected socket.
    // Its RemotePort then equals the client's local port.
    s.CloseSocket(); // the listener
    EXPECT_EQ(s.State(), clsFtpSocket::sckClosed);
    s.Accept(ev.requests.first());
    EXPECT_EQ(s.State(), clsFtpSocket::sckConnected);
    EXPECT_EQ(s.RemoteHostIP(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(s.RemotePort(), client.localPort());

    client.write("ping");
    ASSERT_TRUE(waitUntil([&] { return !ev.arrivals.isEmpty(); }, 30000));
    QVariant v;
    s.GetData(v);
    EXPECT_EQ(v.toString(), QStringLiteral("ping"));
}

TEST(FtpSocket, LogShowsCommandsButNoPasswordAndNoPayload) {
    // LogEnabled is a global and stays on for the tests run after this one.
    LogEnabled = true;
    Server server;
    clsFtpSocket s;
    SocketEvents ev(s);
    connectTo(s, server, ev);
    // The log must keep the PASS command but drop its argument, while the CWD argument is kept
    // even though it contains the word "passwords".
    s.SendData(QStringLiteral("PASS s3cr3t-word\r\n"));
    s.SendData(QStringLiteral("CWD passwords\r\n"));
    s.SendData(QStringLiteral("STOR ") + QString(60, QLatin1Char('x')) + QStringLiteral("\r\n"));
    clsFtpSocket quiet;
    // Turning traffic logging off stops this socket's payload from appearing in the log.
    quiet.setLogTraffic(false);
    SocketEvents qev(quiet);
    Server other;
    connectTo(quiet, other, qev);
    quiet.SendData(QByteArray("file contents"));
    // Waiting until the bytes reach the server ensures the quiet send has finished before the log
    // is read.
    ASSERT_TRUE(waitUntil([&] { return other.received == "file contents"; }, 30000));

    const QString log = statusLog();
    EXPECT_TRUE(log.contains(QStringLiteral("FTP Send: PASS\r\n"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("s3cr3t")));
    EXPECT_TRUE(log.contains(QStringLiteral("FTP Send: CWD passwords")));
    EXPECT_FALSE(log.contains(QStringLiteral("xxxxxxxxxx")));
    EXPECT_FALSE(log.contains(QStringLiteral("file contents")));
}

TEST(FtpSocket, DownloadStatusAdvancesOneDotPerRead) {
    Server server;
    clsFtpSocket s;
    SocketEvents ev(s);
    connectTo(s, server, ev);
    // Sixteen bytes arrive, and one is taken per read 15 times, so data is still waiting at every
    // step.
    server.peer->write(QByteArray(16, 'x'));
    ASSERT_TRUE(waitUntil([&] { return !ev.arrivals.isEmpty() && ev.arrivals.last() == 16; }, 30000));
    QStringList seen;
    QVariant v;
    for (int i = 0; i < 15; ++i) {
        s.GetData(v, clsFtpSocket::vbString, 1);
        seen << FtpDownloadStatus;
    }
    // Each single-byte read adds one dot: the first read gives one dot and the fourteenth read
    // gives fourteen. The fifteenth read resets the status to the base text with no dots.
    EXPECT_EQ(seen.first(), QStringLiteral("FTP: Downloading ."));
    EXPECT_EQ(seen.at(13), QStringLiteral("FTP: Downloading ") + QString(14, QLatin1Char('.')));
    EXPECT_EQ(seen.at(14), QStringLiteral("FTP: Downloading "));
    // The status does not begin with the exact capitalised prefix, so the next read replaces it
    // with the base text rather than extending it.
    FtpDownloadStatus = QStringLiteral("ftp: downloading ..");
    s.GetData(v, clsFtpSocket::vbString, 1);
    EXPECT_EQ(FtpDownloadStatus, QStringLiteral("FTP: Downloading "));
}

TEST(FtpSocket, DatagramsGoToTheRemoteAddressAndAnswersComeBack) {
    QUdpSocket peer;
    ASSERT_TRUE(peer.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    clsFtpSocket s;
    SocketEvents ev(s);
    // With UDP, no Connect is made: the remote host and port set here are used as the destination
    // of each datagram SendData sends.
    s.setProtocol(clsFtpSocket::sckUDPProtocol);
    s.setRemoteHost(QStringLiteral("127.0.0.1"));
    s.setRemotePort(peer.localPort());
    s.SendData(QByteArray("ping"));
    ASSERT_TRUE(waitUntil([&] { return peer.hasPendingDatagrams(); }, 30000));
    QHostAddress from;
    quint16 fromPort = 0;
    QByteArray datagram(64, '\0');
    // The 64-byte buffer is cut down to the size readDatagram reports.
    datagram.truncate(peer.readDatagram(datagram.data(), datagram.size(), &from, &fromPort));
    EXPECT_EQ(datagram, QByteArray("ping"));
    EXPECT_TRUE(waitUntil([&] { return ev.sendCompletes == 1; }, 30000));

    // The answer goes back to the address and port the ping came from, which is the socket's own
    // local endpoint.
    peer.writeDatagram(QByteArray("pong"), from, fromPort);
    ASSERT_TRUE(waitUntil([&] { return ev.has(QStringLiteral("OnDataArrival")); }, 30000));
    QVariant answer;
    s.GetData(answer, clsFtpSocket::vbByteArray);
    EXPECT_EQ(answer.toByteArray(), QByteArray("pong"));
    // After the answer arrives, RemoteHostIP and RemotePort are those of the peer that sent it.
    EXPECT_EQ(s.RemoteHostIP(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(s.RemotePort(), peer.localPort());
    EXPECT_FALSE(ev.has(QStringLiteral("OnError")));
}

TEST(FtpSocket, ErrorNumbersTextsAndPorts) {
    namespace mss = modFtpSocketSupport;
    EXPECT_EQ(mss::GetErrorDescription(10054), QStringLiteral("Connection reset by peer."));
    EXPECT_EQ(mss::GetErrorDescription(11001), QStringLiteral("Host not found."));
    // Numbers with no text of their own, such as 10059 and 0, map to "Unknown error."
    EXPECT_EQ(mss::GetErrorDescription(10059), QStringLiteral("Unknown error."));
    EXPECT_EQ(mss::GetErrorDescription(0), QStringLiteral("Unknown error."));
    EXPECT_EQ(mss::ErrorFromErrno(ECONNREFUSED), 10061);
    EXPECT_EQ(mss::ErrorFromErrno(ECONNRESET), 10054);
    EXPECT_EQ(mss::ErrorFromErrno(EWOULDBLOCK), 10035);
    EXPECT_EQ(mss::ErrorFromErrno(EADDRINUSE), 10048);
    // Ports above 32767 are stored as negative shorts by subtracting 65536: 65535 becomes −1 and
    // 32768 becomes −32768. ShortToPort reverses this, and 65536, which is out of range, throws.
    EXPECT_EQ(mss::PortToShort(65535), -1);
    EXPECT_EQ(mss::PortToShort(32768), -32768);
    EXPECT_EQ(mss::ShortToPort(-1), 65535);
    EXPECT_THROW(mss::PortToShort(65536), VbError);
}

TEST(FtpSocket, NotificationDispatcherLivesWhileSocketsAreRegistered) {
    // The notification dispatcher exists while at least one bound socket lives. After a is
    // destroyed it remains because b is still bound, and it goes once b is destroyed too. Binding
    // a new socket creates it again.
    auto a = std::make_unique<clsFtpSocket>();
    auto b = std::make_unique<clsFtpSocket>();
    a->Bind(0, QStringLiteral("127.0.0.1"));
    b->Bind(0, QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(modFtpSocketSupport::NotificationWindowExists());
    a.reset();
    EXPECT_TRUE(modFtpSocketSupport::NotificationWindowExists());
    b.reset();
    EXPECT_FALSE(modFtpSocketSupport::NotificationWindowExists());
    clsFtpSocket c;
    c.Bind(0, QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(modFtpSocketSupport::NotificationWindowExists());
}
