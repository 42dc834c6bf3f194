// Each real peer the tests use starts on 127.0.0.1 and answers.
#include "PeerProcess.h"

#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Connects to a peer on the loopback address and returns the line read from its first data. It
// gives an empty array if the connection or the data takes more than five seconds, so a silent
// peer fails the startsWith checks instead of hanging the test.
QByteArray greeting(quint16 port) {
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!s.waitForConnected(5000) || !s.waitForReadyRead(5000))
        return {};
    return s.readLine();
}
} // namespace

TEST(Peers, FtpServerGreets) {
    QTemporaryDir root;
    FtpPeer ftp(root.path());
    ASSERT_TRUE(ftp.started()) << ftp.errorText().toStdString();
    // 220 is the ready reply that both FTP and SMTP servers send first.
    EXPECT_TRUE(greeting(ftp.port()).startsWith("220"));
}

TEST(Peers, SmtpServerGreets) {
    QTemporaryDir spool;
    SmtpPeer smtp(spool.path());
    ASSERT_TRUE(smtp.started()) << smtp.errorText().toStdString();
    EXPECT_TRUE(greeting(smtp.port()).startsWith("220"));
}

TEST(Peers, HttpServerServesFiles) {
    QTemporaryDir root;
    QFile f(root.path() + "/hello.txt");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("hello");
    f.close();
    HttpPeer http(root.path());
    ASSERT_TRUE(http.started()) << http.errorText().toStdString();
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), http.port());
    ASSERT_TRUE(s.waitForConnected(5000));
    s.write("GET /hello.txt HTTP/1.0\r\n\r\n");
    QByteArray reply;
    // The loop ends once three seconds pass without data, or when the server closes the HTTP/1.0
    // connection, so the full reply is checked at both ends.
    while (s.waitForReadyRead(3000))
        reply += s.readAll();
    EXPECT_TRUE(reply.startsWith("HTTP/1.0 200"));
    EXPECT_TRUE(reply.endsWith("hello"));
}
