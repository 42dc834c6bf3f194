// The FTP client against a scripted peer, where an exact misbehaviour of the server must
// be shown: replies split across reads, transfer replies before or after the data, a
// server that goes away or falls silent, and hostile replies.
#include "FtpTestSupport.h"
#include "ScriptedMessageBoxes.h"

#include "core/Globals.h"
#include "core/VbError.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTcpServer>
#include <QTemporaryDir>

namespace {

// TYPE and PASV of a passive transfer; the peer's data listener is announced with the
// address given (the client must connect to the control peer whatever it says).
QJsonArray passiveSteps(const char* shownAddress = "127,0,0,1") {
    // Builds the script steps for passive-mode setup before a listing or upload. The peer answers
    // TYPE, opens its data listener, then sends a 227 reply whose {pasv} part the peer fills in
    // with the numbers of that listener. The default loopback address makes the announced and real
    // addresses agree; a caller can pass other text to check that the client ignores it.
    return QJsonArray{step("expect", "TYPE"), step("send", "200 Type set\r\n"), step("expect", "PASV"),
                      step("pasv_listen", shownAddress),
                      step("send", "227 Entering Passive Mode ({pasv}).\r\n")};
}

// TYPE, SIZE and PASV of a passive download; the server answers SIZE as given.
QJsonArray passiveDownloadSteps(const char* sizeReply = "502 Command not implemented\r\n") {
    // Expects binary mode (TYPE I) first, then SIZE with any argument. The default 502 reply gives
    // the client no size, so it must learn the length elsewhere or take the data as it comes. The
    // remaining steps match passiveSteps.
    return QJsonArray{step("expect", "TYPE I"),
                      step("send", "200 Type set\r\n"),
                      step("expect", "SIZE "),
                      step("send", sizeReply),
                      step("expect", "PASV"),
                      step("pasv_listen", "127,0,0,1"),
                      step("send", "227 Entering Passive Mode ({pasv}).\r\n")};
}

// Each test plays one script through a ScriptedPeer and points the client at that peer. Members
// are destroyed in reverse order: events first, then client, then peer, and the temporary folder
// last. So the client goes away while its peer still exists.
class FtpClientScripted : public ::testing::Test {
protected:
    // Replacing peer destroys any earlier one, so the loop tests can call play again on each pass
    // with a fresh script. A peer that fails to start stops this helper, and the failure message
    // carries the peer's own error text.
    void play(const QJsonArray& script) {
        peer = std::make_unique<ScriptedPeer>(script);
        ASSERT_TRUE(peer->started()) << peer->errorText().toStdString();
        // Gives setUp the client and the port the new peer listens on. A test can call setUp again
        // afterwards to change the log-in details.
        setUp(client, peer->port());
    }
    // Starts Connect and waits for OnConnect, returning that event's status. Across these tests 0
    // means success, 1 failure, 2 a time-out and 3 a cancelled operation.
    int connectClient() {
        return events.run(QStringLiteral("OnConnect"), [&] { client.Connect(); });
    }
    // Every local file lives in the temporary folder, so a test's files are gone when its fixture
    // is.
    QString local(const QString& name) const { return work.path() + QLatin1Char('/') + name; }

    QTemporaryDir work;
    std::unique_ptr<ScriptedPeer> peer;
    clsFtpClient client;
    // Declared after client so that it is built from a client that already exists.
    ClientEvents events{client};
};

} // namespace

// Every multi-line reply here arrives in pieces with pauses between them. The client must keep
// reading until the final line, the one with a space after the code, is complete. Any line it
// parses early would be cut short.
TEST_F(FtpClientScripted, RepliesSplitAcrossReadsParse) {
    // The port numbers are only known to the peer: the 227 line is split before them.
    play(QJsonArray{step("send", "220-Wel"),
                    step("sleep", 0.15),
                    step("send", "come\r\n220-to the server\r\n220"),
                    step("sleep", 0.15),
                    step("send", " Ready\r\n"),
                    step("expect", "USER tester"),
                    step("send", "331 Pass"),
                    step("sleep", 0.15),
                    step("send", "word\r\n"),
                    step("expect", "PASS secret"),
                    step("send", "230 In\r\n"),
                    step("expect", "FEAT"),
                    step("send", "211-Features:\r\n MDTM\r\n"),
                    step("sleep", 0.15),
                    step("send", " UTF8\r\n211 End\r\n"),
                    step("expect", "OPTS UTF8 ON"),
                    step("send", "200 Always in UTF8 mode\r\n"),
                    step("expect", "PWD"),
                    step("send", "257 \"/ho"),
                    step("sleep", 0.15),
                    step("send", "me/us\"\"er\" is cwd\r\n"),
                    step("expect", "TYPE A"),
                    step("send", "200 ok\r\n"),
                    step("expect", "PASV"),
                    step("pasv_listen", "127,0,0,1"),
                    step("send", "227 Entering Passive Mode ("),
                    step("sleep", 0.15),
                    step("send", "{pasv})\r\n"),
                    step("data_accept", 5),
                    step("expect", "LIST"),
                    step("send", "150 Here it comes\r\n"),
                    step("data_send", QJsonObject{{"text", "-rw-r--r-- 1 u g 3 Jan  1  2020 a\r\n"}}),
                    step("data_close", true),
                    step("send", "226 Done\r\n"),
                    step("expect_closed", 10)});
    // Streams the client's own error text, so a failed log-in shows why it failed.
    ASSERT_EQ(connectClient(), 0) << client.LastFtpError().Description.toStdString();
    // The 257 reply arrives as /ho plus me/us""er. The client joins the two pieces and turns the
    // doubled quote inside the path into one quote.
    EXPECT_EQ(client.CurrentDirectory(), QStringLiteral("/home/us\"er"));
    // The text of the two 220- continuation lines is kept without their codes and joined by CRLF.
    // The closing line's text, Ready, is not part of the message.
    EXPECT_EQ(client.FtpServerMessage(), QStringLiteral("Welcome\r\nto the server"));
    EXPECT_EQ(client.FtpServerMessage(), QString()); // reading empties it
    // The 227 line was split just before its numbers, yet the data connection still has to reach
    // the peer's listener for LIST to succeed.
    ASSERT_EQ(events.run("OnEnumFiles", [&] { client.EnumFiles(); }), 0)
        << client.LastFtpError().Description.toStdString();
    ASSERT_TRUE(client.CurrentDirectoryFiles());
    // One listing line gives exactly one entry.
    EXPECT_EQ(client.CurrentDirectoryFiles()->Count(), 1);
    client.CloseControlConnection();
    // The script ends with expect_closed, so the peer reports CLIENT_CLOSED only once the client
    // has dropped the control connection.
    ASSERT_TRUE(peer->waitForLine(QStringLiteral("CLIENT_CLOSED")));
    // The 331 reply came in two reads. The client must send USER only once, not again for the
    // second half of the reply.
    EXPECT_EQ(peer->received().filter(QStringLiteral("USER")).size(), 1)
        << peer->lines().join('\n').toStdString();
}

TEST_F(FtpClientScripted, MultiLineGreetingGivesTheServerMessageOnce) {
    // The greeting is split after its first line. The 500 reply to FEAT must not stop the log-in,
    // because PWD still follows.
    play(QJsonArray{step("send", "220-Welcome\r\n"), step("sleep", 0.15), step("send", "220 Ready\r\n"),
                    step("expect", "USER"), step("send", "230 In\r\n"), step("expect", "FEAT"),
                    step("send", "500 Unknown command\r\n"), step("expect", "PWD"),
                    step("send", "257 \"/\"\r\n"), step("expect_closed", 10)});
    ASSERT_EQ(connectClient(), 0);
    // USER answered 230 went straight on to FEAT and PWD, without PASS.
    EXPECT_EQ(peer->received().size(), 3);
    EXPECT_FALSE(events.protocol.contains(QStringLiteral("0 PASS")));
    client.CloseControlConnection();
    peer->waitForLine(QStringLiteral("CLIENT_CLOSED"));
    // The protocol log holds the whole greeting as one entry under prefix 1, with both lines
    // joined by CRLF.
    EXPECT_TRUE(events.protocol.contains(QStringLiteral("1 220-Welcome\r\n220 Ready")));
}

TEST_F(FtpClientScripted, DownloadNeedsBothTheDataAndTheReply) {
    // These 14 bytes match the "213 14" reply to SIZE in the first case, so a complete file passes
    // the length check.
    const QByteArray good("the whole file");
    // Three downloads run in one session, each with its own TYPE, SIZE and PASV.
    QJsonArray script = loginSteps();
    // 1. 226 arrives before the data connection closes: success once both are there.
    script = script + passiveDownloadSteps("213 14\r\n") +
             QJsonArray{step("data_accept", 5),
                        step("expect", "RETR one"),
                        step("send", "150 Sending\r\n"),
                        step("send", "226 Done early\r\n"),
                        step("sleep", 0.3),
                        step("data_send", QJsonObject{{"text", QString::fromLatin1(good)}}),
                        step("data_close", true)};
    // 2. The data ends, then the server says the transfer failed: failure, no file.
    script = script + passiveDownloadSteps() +
             QJsonArray{step("data_accept", 5),
                        step("expect", "RETR two"),
                        step("send", "150 Sending\r\n"),
                        step("data_send", QJsonObject{{"text", "half a fi"}}),
                        step("data_close", true),
                        step("sleep", 0.3),
                        step("send", "426 Connection closed; transfer aborted.\r\n")};
    // 3. The same over a file that was there before: it stays as it was.
    script = script + passiveDownloadSteps() +
             QJsonArray{step("data_accept", 5),          step("expect", "RETR three"),
                        step("send", "150 Sending\r\n"), step("data_send", QJsonObject{{"text", "garbage"}}),
                        step("data_close", true),        step("send", "451 Local error\r\n"),
                        step("expect_closed", 10)};
    play(script);
    ASSERT_EQ(connectClient(), 0);

    // 226 came 0.3 s before the data, yet the download must wait for the data connection to close
    // before it reports success.
    const int status = events.run("OnDownloadFile", [&] { client.DownloadFile("one", local("one"), true); });
    EXPECT_EQ(status, 0) << client.LastFtpError().Description.toStdString();
    EXPECT_EQ(readFile(local("one")), good);

    // The data connection closed normally, but the later 426 decides the outcome. The download
    // fails.
    EXPECT_EQ(events.run("OnDownloadFile", [&] { client.DownloadFile("two", local("two"), true); }), 1);
    // The error number is 16000 plus the reply code: 426 gives 16426. The description is the reply
    // text without its code.
    EXPECT_EQ(client.LastFtpError().Number, 16426);
    EXPECT_EQ(client.LastFtpError().Description, QStringLiteral("Connection closed; transfer aborted."));
    // The partial "half a fi" must not be left behind as a file.
    EXPECT_FALSE(QFileInfo::exists(local("two")));

    ASSERT_TRUE(writeFile(local("three"), "precious"));
    // Fails with 451, which gives 16451 by the same rule.
    EXPECT_EQ(events.run("OnDownloadFile", [&] { client.DownloadFile("three", local("three"), true); }), 1);
    EXPECT_EQ(client.LastFtpError().Number, 16451);
    // The earlier file is left untouched rather than overwritten with "garbage".
    EXPECT_EQ(readFile(local("three")), QByteArray("precious"));
    // Only one and three are present, so no partial or temporary file is left over from the failed
    // downloads.
    EXPECT_EQ(QDir(work.path()).entryList(QDir::Files), (QStringList{"one", "three"}));
    client.CloseControlConnection();
    EXPECT_TRUE(peer->waitForLine(QStringLiteral("CLIENT_CLOSED"))) << peer->lines().join('\n').toStdString();
}

// A server (or a middlebox) that ends the data connection early and still answers 226.
// Where the server stated the file's length (SIZE, or "(N bytes)" in its reply to RETR,
// or else a listing of the file's folder), the download fails and the file that was there
// stays as it was, fresh or resumed. Where no size can be learnt, the data is taken as it
// came; a listing that fails for the moment fails the download.
TEST_F(FtpClientScripted, ADownloadShorterThanTheServerSaidFails) {
    // Builds one download script. An empty rest skips the REST exchange. Otherwise the peer
    // expects that REST line and answers 350 before RETR. The peer sends `sent` bytes made from
    // seed 3, closes the data connection, waits 0.2 s, then sends 226 anyway.
    const auto download = [](const char* name, const char* sizeReply, const char* rest, const char* opening,
                             int sent) {
        QJsonArray steps = passiveDownloadSteps(sizeReply) + QJsonArray{step("data_accept", 5)};
        if (*rest)
            steps = steps + QJsonArray{step("expect", rest), step("send", "350 Restarting\r\n")};
        return steps + QJsonArray{step("expect", QStringLiteral("RETR ") + name),
                                  step("send", opening),
                                  step("data_send", QJsonObject{{"size", sent}, {"seed", 3}}),
                                  step("data_close", true),
                                  step("sleep", 0.2),
                                  step("send", "226 Transfer complete\r\n")};
    };
    // After a download of unknown size: the listing its folder gets, or the refusal.
    const auto sizeListing = [](const char* list, const char* listing, const char* refusal = nullptr) {
        // The client asks for no TYPE before this listing, only PASV, and then LIST of the file's
        // folder. With a refusal, the peer sends just that reply and no data. Otherwise it sends
        // the listing text and 226.
        QJsonArray steps{step("expect", "PASV"), step("pasv_listen", "127,0,0,1"),
                         step("send", "227 Entering Passive Mode ({pasv}).\r\n"), step("data_accept", 5),
                         step("expect", list)};
        if (refusal)
            return steps + QJsonArray{step("send", refusal)};
        return steps + QJsonArray{step("send", "150 Here it comes\r\n"),
                                  step("data_send", QJsonObject{{"text", listing}}), step("data_close", true),
                                  step("send", "226 Done\r\n")};
    };
    // The size comes from a different source in each case. fresh.bin gets it from SIZE (8000).
    // resumed.bin and rest.bin get it from "(N bytes)" in the 150 reply. short.bin and whole.bin
    // get it from a folder listing. unlisted.bin and busy.bin have their listing refused. text.txt
    // is a text-mode transfer.
    play(loginSteps() + download("fresh.bin", "213 8000\r\n", "", "150 Sending\r\n", 3000) +
         download("resumed.bin", "502 Not implemented\r\n", "REST 1000",
                  "150 Opening BINARY mode data connection for resumed.bin (5000 bytes).\r\n", 1500) +
         download("rest.bin", "500 Unknown\r\n", "REST 1000",
                  "150 Opening BINARY mode data connection for rest.bin (4000 bytes).\r\n", 4000) +
         download("dir/short.bin", "502 Not implemented\r\n", "", "150 Sending\r\n", 700) +
         sizeListing("LIST dir", "-rw-r--r-- 1 u g   12 Jan  1  2020 other\r\n"
                                 "-rw-r--r-- 1 u g 2000 Jan  1  2020 short.bin\r\n") +
         download("/in dir/whole.bin", "550 Not a plain file\r\n", "", "150 Sending\r\n", 700) +
         sizeListing("LIST /in dir", "drwxr-xr-x 2 u g 4096 Jan  1  2020 sub\r\n"
                                     "-rw-r--r-- 1 u g  700 Jan  1  2020 whole.bin\r\n") +
         download("unlisted.bin", "502 Not implemented\r\n", "", "150 Sending\r\n", 700) +
         sizeListing("LIST", nullptr, "550 Permission denied\r\n") +
         download("busy.bin", "502 Not implemented\r\n", "", "150 Sending\r\n", 700) +
         sizeListing("LIST", nullptr, "425 Can't open data connection\r\n") +
         // Text mode: no SIZE, and line ends may change on the way, so the count is no check.
         QJsonArray{step("expect", "TYPE A"), step("send", "200 Type set\r\n"), step("expect", "PASV"),
                    step("pasv_listen", "127,0,0,1"), step("send", "227 Entering Passive Mode ({pasv}).\r\n"),
                    step("data_accept", 5), step("expect", "RETR text.txt"),
                    step("send", "150 Opening ASCII mode data connection for text.txt (900 bytes).\r\n"),
                    step("data_send", QJsonObject{{"text", QString(880, QLatin1Char('t'))}}),
                    step("data_close", true), step("send", "226 Transfer complete\r\n")} +
         QJsonArray{step("expect_closed", 10)});
    ASSERT_EQ(connectClient(), 0);

    // The old file is 12 bytes long. It must survive a failed download.
    ASSERT_TRUE(writeFile(local("fresh.bin"), "the old file"));
    EXPECT_EQ(
        events.run("OnDownloadFile", [&] { client.DownloadFile("fresh.bin", local("fresh.bin"), true); }), 1);
    // 3000 of the 8000 bytes arrive, so the download fails with 16004 and the message gives both
    // numbers.
    EXPECT_EQ(client.LastFtpError().Number, 16004);
    EXPECT_EQ(client.LastFtpError().Description,
              QStringLiteral("Incomplete download: 3000 of 8000 bytes arrived"));
    EXPECT_EQ(readFile(local("fresh.bin")), QByteArray("the old file"));

    // With false as the third argument and 1000 bytes already on disk, the script expects REST
    // 1000, the local length.
    const QByteArray front(1000, 'p');
    ASSERT_TRUE(writeFile(local("resumed.bin"), front));
    // 150 states 5000 bytes but only 1500 arrive. Even with the 1000 already on disk that makes
    // 2500, so the download fails and the first 1000 bytes stay as they were.
    EXPECT_EQ(events.run("OnDownloadFile",
                         [&] { client.DownloadFile("resumed.bin", local("resumed.bin"), false); }),
              1);
    EXPECT_EQ(client.LastFtpError().Number, 16004);
    EXPECT_EQ(readFile(local("resumed.bin")), front);

    // A resumed transfer whose reply counts only the part after the offset, all of which came.
    ASSERT_TRUE(writeFile(local("rest.bin"), front));
    // Here 150 states 4000 and all 4000 arrive after the 1000-byte offset, so this resume
    // succeeds.
    EXPECT_EQ(
        events.run("OnDownloadFile", [&] { client.DownloadFile("rest.bin", local("rest.bin"), false); }), 0)
        << client.LastFtpError().Description.toStdString();
    // 1000 kept bytes plus 4000 new bytes gives 5000.
    EXPECT_EQ(QFileInfo(local("rest.bin")).size(), 5000);

    // One case per download whose size SIZE did not give. The status and description expected from
    // the download are listed with each case.
    struct Unstated {
        const char* remote;
        const char* local;
        int status;
        const char* error;
    };
    for (const Unstated& c :
         {Unstated{"dir/short.bin", "short.bin", 1, "Incomplete download: 700 of 2000 bytes arrived"},
          Unstated{"/in dir/whole.bin", "whole.bin", 0, ""}, Unstated{"unlisted.bin", "unlisted.bin", 0, ""},
          Unstated{"busy.bin", "busy.bin", 1, "Can 't open data connection."}}) {
        SCOPED_TRACE(c.remote);
        // Each case starts with the same 12-byte old file.
        ASSERT_TRUE(writeFile(local(c.local), "the old file"));
        EXPECT_EQ(events.run("OnDownloadFile", [&] { client.DownloadFile(c.remote, local(c.local), true); }),
                  c.status);
        EXPECT_EQ(client.LastFtpError().Description, QString::fromLatin1(c.error));
        // A success replaces the old file with the 700 bytes that came. A failure leaves the
        // 12-byte old file.
        EXPECT_EQ(QFileInfo(local(c.local)).size(), c.status == 0 ? 700 : 12);
    }

    client.setTransferMode(0);
    EXPECT_EQ(events.run("OnDownloadFile", [&] { client.DownloadFile("text.txt", local("text.txt"), true); }),
              0)
        << client.LastFtpError().Description.toStdString();
    // The 880 bytes are kept though the reply said 900, because in text mode the byte count is not
    // checked.
    EXPECT_EQ(QFileInfo(local("text.txt")).size(), 880);
    // Exactly the eight target files remain: no temporary file is left from any failed or resumed
    // download.
    EXPECT_EQ(QDir(work.path()).entryList(QDir::Files),
              (QStringList{"busy.bin", "fresh.bin", "rest.bin", "resumed.bin", "short.bin", "text.txt",
                           "unlisted.bin", "whole.bin"}));
    client.CloseControlConnection();
    EXPECT_TRUE(peer->waitForLine(QStringLiteral("CLIENT_CLOSED"))) << peer->lines().join('\n').toStdString();
}

TEST_F(FtpClientScripted, ServerClosingMidOperationEndsIt) {
    // The peer reads CWD far and then closes the control connection without replying.
    play(loginSteps() + QJsonArray{step("expect", "CWD far"), step("close", true)});
    ASSERT_EQ(connectClient(), 0);
    EXPECT_EQ(events.run("OnSetCurrentDirectory", [&] { client.SetCurrentDirectory("far"); }), 1);
    // The close maps to 16421, the number a 421 reply would give under the 16000-plus-code rule.
    EXPECT_EQ(client.LastFtpError().Number, 16421);
    EXPECT_EQ(client.LastFtpError().Source, QStringLiteral("clsFtpClient.m_objControlSocket_OnClose"));
    // State 1 is the same value a new client reports, so no session remains.
    EXPECT_EQ(client.FtpSessionState(), 1);
    EXPECT_FALSE(client.Busy());
    // OnStateChange(0), then (1), then the completion event.
    const qsizetype end = events.events.lastIndexOf(QStringLiteral("OnSetCurrentDirectory 1"));
    EXPECT_EQ(events.events.mid(end - 2, 2), (QStringList{"OnStateChange 0", "OnStateChange 1"}));
    // A later command says why there is no session.
    FailureReason.clear();
    EXPECT_EQ(events.run(
                  "OnSetCurrentDirectory", [&] { client.SetCurrentDirectory("near"); }, 0),
              1);
    // The text gives the socket state and records that the server closed the connection after CWD.
    EXPECT_EQ(FailureReason, QStringLiteral("The connection is not established.  Socket State: 0 (the server "
                                            "closed the connection after CWD)"));
}

TEST_F(FtpClientScripted, SilentServerTimesOutAndTheSessionEnds) {
    // The peer reads MKD slow and never replies. It only waits for the client to close.
    play(loginSteps() + QJsonArray{step("expect", "MKD slow"), step("expect_closed", 10)});
    // One unit of silence; 10000 is passed to run below as a wider limit.
    client.setTimeOut(1);
    ASSERT_EQ(connectClient(), 0);
    EXPECT_EQ(events.run(
                  "OnCreateDirectory", [&] { client.CreateDirectory("slow"); }, 10000),
              2);
    EXPECT_FALSE(client.Busy());
    EXPECT_EQ(client.LastFtpError().Number, 10060);
    // After the time-out the client drops the control connection itself.
    EXPECT_TRUE(peer->waitForLine(QStringLiteral("CLIENT_CLOSED")));
}

TEST_F(FtpClientScripted, PassiveDataGoesToTheControlPeerWhateverTheReplySays) {
    // The announced address has stray spaces and differs from the peer's.
    play(loginSteps() + passiveSteps(" 8, 8,8 ,8") +
         QJsonArray{step("data_accept", 5), step("expect", "LIST"), step("send", "150 Listing\r\n"),
                    step("data_send", QJsonObject{{"text", "drwxr-xr-x 2 u g 4096 Jan  1  2020 d\r\n"}}),
                    step("data_close", true), step("send", "226 Done\r\n"), step("expect_closed", 10)});
    ASSERT_EQ(connectClient(), 0);
    ASSERT_EQ(events.run("OnEnumFiles", [&] { client.EnumFiles(); }), 0)
        << client.LastFtpError().Description.toStdString();
    // Item is indexed from 1 here. The d entry of the listing must come back as a directory.
    EXPECT_TRUE(client.CurrentDirectoryFiles()->Item(1).IsDirectory);
    // The peer's log shows where the data connection came from: the control peer's own address.
    EXPECT_TRUE(peer->lines().contains(QStringLiteral("DATA_FROM 127.0.0.1")));
    client.CloseControlConnection();
}

TEST_F(FtpClientScripted, ActivePortTakesOneConnectionFromTheControlPeerOnly) {
    play(loginSteps() +
         QJsonArray{
             step("expect", "TYPE I"), step("send", "200 ok\r\n"), step("expect", "SIZE file"),
             step("send", "213 9\r\n"), step("expect", "PORT 127,0,0,1,"), step("send", "200 PORT ok\r\n"),
             step("expect", "RETR file"), step("port_connect", QJsonObject{{"from", "127.0.0.2"}}),
             step("send", "150 Connecting\r\n"), step("port_connect", QJsonObject{{"from", "127.0.0.1"}}),
             step("data_send", QJsonObject{{"text", "good data"}}), step("data_close", true),
             step("port_connect", QJsonObject{{"from", "127.0.0.1"}}), step("send", "226 Done\r\n"),
             step("expect_closed", 10)});
    // Passive mode is turned off before connecting, so the client sends PORT with its own address
    // for this transfer.
    client.setPassiveMode(false);
    ASSERT_EQ(connectClient(), 0);
    ASSERT_EQ(events.run("OnDownloadFile", [&] { client.DownloadFile("file", local("file"), true); }), 0)
        << client.LastFtpError().Description.toStdString() << peer->lines().join('\n').toStdString();
    EXPECT_EQ(readFile(local("file")), QByteArray("good data"));
    const QStringList connects = peer->lines().filter(QRegularExpression(QStringLiteral("^CONNECT_")));
    // One CONNECT_ line for each of the three port_connect steps.
    ASSERT_EQ(connects.size(), 3) << peer->lines().join('\n').toStdString();
    EXPECT_EQ(connects.at(0), QStringLiteral("CONNECT_CLOSED")); // a foreign address
    EXPECT_EQ(connects.at(1), QStringLiteral("CONNECT_OK"));
    // Once one data connection has been taken, a second one from the right address is not
    // accepted.
    EXPECT_TRUE(connects.at(2).startsWith(QStringLiteral("CONNECT_FAIL"))); // a second connection
    client.CloseControlConnection();
}

TEST_F(FtpClientScripted, HostileRepliesFailCleanly) {
    // An argument with a line break is refused before anything is sent; a reply that never
    // ends is refused and ends the session.
    play(loginSteps() + QJsonArray{step("expect", "PWD"), step("send", QString(70000, QLatin1Char('x'))),
                                   step("expect_closed", 10)});
    ASSERT_EQ(connectClient(), 0);
    // A CR LF inside the argument would start a second command, so the call fails at once with
    // error 5.
    EXPECT_EQ(events.run(
                  "OnSetCurrentDirectory", [&] { client.SetCurrentDirectory("a\r\nDELE b"); }, 0),
              1);
    EXPECT_EQ(client.LastFtpError().Number, 5);
    // The unending reply fails with 16003. The client is no longer busy and has closed the
    // session.
    EXPECT_EQ(events.run("OnGetCurrentDirectory", [&] { client.GetCurrentDirectory(); }), 1);
    EXPECT_EQ(client.LastFtpError().Number, 16003);
    EXPECT_FALSE(client.Busy());
    EXPECT_TRUE(peer->waitForLine(QStringLiteral("CLIENT_CLOSED")));
    // Exactly the four log-in commands plus the one PWD reached the peer. No CWD or DELE was sent.
    EXPECT_EQ(peer->received(),
              (QStringList{"RECV USER tester", "RECV PASS secret", "RECV FEAT", "RECV PWD", "RECV PWD"}));
}

TEST_F(FtpClientScripted, BadPasvNumbersFailTheTransfer) {
    // Port byte 999 is above 255, the second reply has no numbers, and the third has only five of
    // the six.
    for (const char* reply :
         {"227 Entering Passive Mode (127,0,0,1,999,1)\r\n", "227 Entering Passive Mode\r\n",
          "227 Entering Passive Mode (127,0,0,1,4)\r\n"}) {
        SCOPED_TRACE(reply);
        // A new ClientEvents object and a new peer for each reply. The one client connects again
        // each time.
        ClientEvents ev(client);
        play(loginSteps() + QJsonArray{step("expect", "TYPE"), step("send", "200 ok\r\n"),
                                       step("expect", "PASV"), step("send", reply),
                                       step("expect_closed", 10)});
        // The log-in must still succeed; only the following listing fails.
        ASSERT_EQ(ev.run("OnConnect", [&] { client.Connect(); }), 0);
        EXPECT_EQ(ev.run("OnEnumFiles", [&] { client.EnumFiles(); }), 1);
        EXPECT_TRUE(client.LastFtpError().Description.startsWith(
            QStringLiteral("clsFtpClient.EstablishPasvDataConnection failed: ")))
            << client.LastFtpError().Description.toStdString();
        client.CloseControlConnection();
    }
}

TEST_F(FtpClientScripted, UploadConfirmedBeforeAllDataWasSentFails) {
    // Larger than what the systems' buffers hold between the two.
    ASSERT_TRUE(writeFile(local("up.bin"), QByteArray(16 << 20, 'u')));
    // The peer reads only 65536 bytes of data, then confirms with 226 while the client is still
    // sending.
    play(loginSteps() + passiveSteps() +
         QJsonArray{step("data_accept", 5), step("expect", "STOR up.bin"), step("send", "150 Go\r\n"),
                    step("data_recv", 65536), step("send", "226 Thanks\r\n"), step("expect_closed", 10)});
    ASSERT_EQ(connectClient(), 0);
    EXPECT_EQ(events.run("OnUploadFile", [&] { client.UploadFile(local("up.bin"), "up.bin", 0); }), 1);
    // The 226 gives 16226 under the 16000-plus-code rule, though here it marks a failure.
    EXPECT_EQ(client.LastFtpError().Number, 16226);
    // The error says what happened, with the server's own words.
    const QString why = client.LastFtpError().Description;
    EXPECT_TRUE(why.startsWith("The server ended the upload before the whole file was sent: "))
        << why.toStdString();
    // The text gives how many of the 16777216 bytes went out and ends with the server's reply in
    // parentheses.
    EXPECT_TRUE(why.contains(" of 16777216 bytes had gone out") && why.endsWith("(226 Thanks)"))
        << why.toStdString();
    client.CloseControlConnection();
}

// A server that takes STOR and then reads nothing: once the system's buffers are full (a
// large file) or the data sits unread in them (a small one), nothing moves, and the upload
// times out after the time-out of silence, however it was re-armed while data flowed.
TEST_F(FtpClientScripted, AnUploadTheServerStopsTakingTimesOut) {
    // 200 KiB and 8 MiB. After 150 the peer sleeps 30 s and reads no data at all.
    for (const qint64 size : {qint64(200 * 1024), qint64(8 * 1024 * 1024)}) {
        SCOPED_TRACE(size);
        ASSERT_TRUE(writeFile(local("stuck.bin"), QByteArray(size, 's')));
        ClientEvents ev(client);
        play(loginSteps() + passiveSteps() +
             QJsonArray{step("data_accept", 5), step("expect", "STOR stuck.bin"),
                        step("send", "150 Go ahead\r\n"), step("sleep", 30)});
        // With a one-unit time-out, the run limit of 30000 leaves room for the time-out to fire
        // before the peer's sleep ends.
        client.setTimeOut(1);
        ASSERT_EQ(ev.run("OnConnect", [&] { client.Connect(); }), 0);
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(ev.run(
                      "OnUploadFile", [&] { client.UploadFile(local("stuck.bin"), "stuck.bin", 0); }, 30000),
                  2);
        // Elapsed time from 0.9 s up to but not including 20 s. The upload must not fail before
        // about one unit of silence, nor wait out the peer's 30 s.
        EXPECT_GE(clock.elapsed(), 900);
        EXPECT_LT(clock.elapsed(), 20000);
        EXPECT_EQ(client.LastFtpError().Number, 10060);
        // The description ends by naming STOR as the command that was waiting.
        EXPECT_TRUE(client.LastFtpError().Description.endsWith(QStringLiteral("after STOR)")))
            << client.LastFtpError().Description.toStdString();
        EXPECT_FALSE(client.Busy());
    }
}

TEST_F(FtpClientScripted, UnreadableListingFailsWithItsText) {
    // The listing holds one line that no listing format matches.
    play(loginSteps() + passiveSteps() +
         QJsonArray{step("data_accept", 5), step("expect", "LIST"), step("send", "150 Listing\r\n"),
                    step("data_send", QJsonObject{{"text", "garbage line\r\n"}}), step("data_close", true),
                    step("send", "226 Done\r\n"), step("expect_closed", 10)});
    ASSERT_EQ(connectClient(), 0);
    EXPECT_EQ(events.run("OnEnumFiles", [&] { client.EnumFiles(); }), 1);
    // The failure is 16002, raised from the handler that runs when the data connection closes.
    EXPECT_EQ(client.LastFtpError().Number, 16002);
    EXPECT_EQ(client.LastFtpError().Description, QStringLiteral("Unknown listing format."));
    EXPECT_EQ(client.LastFtpError().Source, QStringLiteral("clsFtpClient.m_objDataSocket_OnClose"));
    // The raw text stays readable even though parsing failed, and no file collection is kept.
    EXPECT_EQ(client.CurrentDirectoryListing(), QStringLiteral("garbage line\r\n"));
    EXPECT_FALSE(client.CurrentDirectoryFiles());
    client.CloseControlConnection();
}

TEST_F(FtpClientScripted, DirectoryReplyWithoutQuotesFailsTheLogIn) {
    // The 257 reply gives no quoted path, so the client has no current directory to store.
    play(QJsonArray{step("send", "220 hi\r\n"), step("expect", "USER"), step("send", "331 pw\r\n"),
                    step("expect", "PASS"), step("send", "230 ok\r\n"), step("expect", "FEAT"),
                    step("send", "500 Unknown command\r\n"), step("expect", "PWD"),
                    step("send", "257 no quotes here\r\n"), step("expect_closed", 10)});
    // Connect reports failure with 16001, and the client then drops the connection.
    EXPECT_EQ(connectClient(), 1);
    EXPECT_EQ(client.LastFtpError().Number, 16001);
    EXPECT_EQ(client.LastFtpError().Description,
              QStringLiteral("Cannot retrieve the current directory path. Unexpected server response."));
    EXPECT_TRUE(peer->waitForLine(QStringLiteral("CLIENT_CLOSED")));
}

TEST_F(FtpClientScripted, ServiceClosingWhileIdleEndsTheSession) {
    // Right after log-in, with nothing pending, the peer sends 421.
    play(loginSteps() + QJsonArray{step("send", "421 Going down\r\n"), step("expect_closed", 10)});
    ASSERT_EQ(connectClient(), 0);
    EXPECT_TRUE(peer->waitForLine(QStringLiteral("CLIENT_CLOSED")));
    // No operation was running, so no completion event fires. The session simply ends.
    EXPECT_EQ(events.count("OnSetCurrentDirectory"), 0);
}

TEST_F(FtpClientScripted, AnonymousLogInUsesTheConventionalPassword) {
    // The script expects USER anonymous and an exact PASS line.
    play(QJsonArray{step("send", "220 hi\r\n"), step("expect", "USER anonymous"), step("send", "331 pw\r\n"),
                    step("expect", "PASS backup@brevant.local"), step("send", "230 ok\r\n"),
                    step("expect", "FEAT"), step("send", "500 Unknown command\r\n"), step("expect", "PWD"),
                    step("send", "257 \"/pub\"\r\n"), step("expect_closed", 10)});
    // Replaces the log-in set up by play with an empty user and password.
    setUp(client, peer->port(), QString(), QString());
    ASSERT_EQ(connectClient(), 0);
    EXPECT_EQ(client.Username(), QStringLiteral("anonymous"));
    // The client fills in a 20-character password of its own.
    EXPECT_EQ(client.Password().size(), 20);
    EXPECT_EQ(client.CurrentDirectory(), QStringLiteral("/pub"));
    client.CloseControlConnection();
}

TEST_F(FtpClientScripted, CallsWhileAnOperationRuns) {
    play(loginSteps() +
         QJsonArray{step("expect", "CWD wait"), step("expect", "TYPE I"), step("expect_closed", 10)});
    ScriptedMessageBoxes boxes;
    ASSERT_EQ(connectClient(), 0);
    // The CWD stays pending, so every call below finds the client busy.
    client.SetCurrentDirectory("wait");
    ASSERT_TRUE(client.Busy());

    client.GetCurrentDirectory();
    client.RemoveDirectory("x");
    client.RenameFile("a", "b");
    client.EnumFiles();
    client.CreateDirectory("x");
    client.SetCurrentDirectory("other");
    client.DeleteFile("x");
    client.QuitSession();
    // Only four of the eight calls show a box: GetCurrentDirectory, RemoveDirectory, RenameFile
    // and EnumFiles. Each box carries error 16007.
    ASSERT_EQ(boxes.asked.size(), 4);
    EXPECT_EQ(
        boxes.asked.at(0).text,
        QStringLiteral("Error 16007: Cannot get current directory.  Waiting for server response on previous "
                       "command.\r\n\r\n"));
    EXPECT_EQ(boxes.asked.at(1).text, QStringLiteral("Error 16007: Remove Directory Failed"));
    EXPECT_EQ(boxes.asked.at(2).text, QStringLiteral("Error 16007: FTP Rename File failed"));
    EXPECT_EQ(boxes.asked.at(3).text, QStringLiteral("Error 16007: FTP Enumerate File failed"));
    // The calls that show no box leave their reason in FailureReason. This is the text left after
    // the last of them.
    EXPECT_EQ(FailureReason, QStringLiteral("Could not write to FTP.  Check username and password."));
    // The pending CWD has not finished, and the refused calls fire no event.
    EXPECT_EQ(events.count("OnSetCurrentDirectory"), 0);

    // A download cancels what runs (its event says so) and starts at once.
    client.DownloadFile("file", local("file"), true);
    // Starting the download ends the CWD with status 3 in its own event.
    EXPECT_EQ(events.last("OnSetCurrentDirectory"), 3);
    EXPECT_TRUE(client.DataTransferInProgress());
    // The download starts at once: the peer receives its TYPE I.
    EXPECT_TRUE(peer->waitForLine(QStringLiteral("RECV TYPE I")));
    client.CancelAsyncMethod();
    // Cancelling the download gives its event status 3 and leaves the client idle.
    EXPECT_EQ(events.last("OnDownloadFile"), 3);
    EXPECT_FALSE(client.Busy());
    EXPECT_FALSE(client.DataTransferInProgress());
    client.CloseControlConnection();
}

TEST(FtpClientProperties, DefaultsAndRanges) {
    clsFtpClient c;
    EXPECT_FALSE(c.Busy());
    // A new client reports state 1, port 21, a time-out of 60, a send buffer of 1460 and mode 1,
    // which sends TYPE I.
    EXPECT_EQ(c.FtpSessionState(), 1);
    EXPECT_EQ(c.RemotePort(), 21);
    EXPECT_EQ(c.TimeOut(), 60);
    EXPECT_EQ(c.SendBufferLenght(), 1460);
    EXPECT_EQ(c.TransferMode(), 1);
    EXPECT_EQ(c.CurrentDirectory(), QString());
    EXPECT_FALSE(c.CurrentDirectoryFiles());

    c.setRemotePort(1);
    c.setRemotePort(65535);
    // 0, 65536 and 70000 fall outside 1 to 65535. Each must throw VbError 380 naming RemotePort.
    for (qint32 bad : {0, 65536, 70000}) {
        try {
            c.setRemotePort(bad);
            ADD_FAILURE() << bad;
        } catch (const VbError& e) {
            EXPECT_EQ(e.number(), 380);
            EXPECT_EQ(e.source(), QStringLiteral("clsFtpClient.RemotePort"));
        }
    }
    // The rejected values leave the last accepted port, 65535.
    EXPECT_EQ(c.RemotePort(), 65535);
    c.setSendBufferLenght(512);
    c.setSendBufferLenght(8192);
    // The buffer length accepts 512 to 8192; 511 and 8193 throw, leaving 8192.
    EXPECT_THROW(c.setSendBufferLenght(511), VbError);
    EXPECT_THROW(c.setSendBufferLenght(8193), VbError);
    EXPECT_EQ(c.SendBufferLenght(), 8192);
    // An empty local path makes UploadFile throw.
    EXPECT_THROW(c.UploadFile(QString(), QStringLiteral("x"), 0), VbError);

    // An empty remote name does not throw here. It sets FailureReason instead.
    c.DownloadFile(QString(), QStringLiteral("x"), true);
    EXPECT_EQ(FailureReason, QStringLiteral("Download Failed: Invalid Procedure Call or Argument"));
    // Created after the download call, so it records only what the cancel does.
    ClientEvents ev(c);
    c.CancelAsyncMethod(); // nothing runs: only the state change
    EXPECT_EQ(ev.events, (QStringList{"OnStateChange 0"}));
}

TEST(FtpClientProperties, ConnectFailuresEndWithOnConnectFailed) {
    clsFtpClient c;
    ClientEvents ev(c);
    // The .invalid top-level domain is reserved and never resolves.
    c.setFtpServer(QStringLiteral("no-such-host.invalid"));
    EXPECT_EQ(ev.run(
                  "OnConnect", [&] { c.Connect(); }, 20000),
              1);
    // A failed lookup gives 11001 or 11002, raised from the control socket's error handler.
    EXPECT_TRUE(c.LastFtpError().Number == 11001 || c.LastFtpError().Number == 11002);
    EXPECT_EQ(c.LastFtpError().Source, QStringLiteral("clsFtpClient.m_objControlSocket_OnError"));
    EXPECT_FALSE(c.Busy());

    QTcpServer probe;
    // Port 0 makes the system pick a free port. Closing the listener right away leaves a port with
    // nothing behind it.
    probe.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
    const quint16 port = probe.serverPort();
    probe.close();
    c.setFtpServer(QStringLiteral("127.0.0.1"));
    c.setRemotePort(port);
    EXPECT_EQ(ev.run(
                  "OnConnect", [&] { c.Connect(); }, 10000),
              1);
    // A refused connection gives 10061 and the description "Connection refused.", and the client
    // ends idle.
    EXPECT_EQ(c.LastFtpError().Number, 10061);
    EXPECT_EQ(c.LastFtpError().Description, QStringLiteral("Connection refused."));
    EXPECT_FALSE(c.Busy());
}
