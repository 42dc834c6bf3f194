// Whole sends through the mail class against a real SMTP server (aiosmtpd) on 127.0.0.1,
// with the POP3 log-in before SMTP against a scripted POP3 peer: what arrives is decoded
// independently and compared byte for byte; refusals, silence and errors end every send with
// exactly one SendFailed.
#include "MailTestSupport.h"
#include "core/WaitUntil.h"
#include "mail/clsSendMail.h"
#include "mail/modMXQuery.h"
#include "platform/Clock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ostream>

// Gives GoogleTest a readable form for QString in failure messages: the text in double quotes,
// converted through toStdString.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
// Prints a QStringList as its items joined by "|" inside brackets, so {"a", "b"} shows as [a|b];
// the failure lists compared below print this way.
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '[' << l.join("|").toStdString() << ']';
}

namespace {

// The same user name and password go to the SMTP peer, the POP3 peer and the mail object, so a
// log-in only succeeds when the client sends them unchanged.
const QString kUser = "tester";
const QString kPassword = "pop-and-smtp-Secret";

// Everything the object reported.
struct Recorder {
    // Each lambda captures this, and every test declares the recorder right after its mail object,
    // so it is there for every signal the sends emit. The checks after send() expect all signals
    // to have arrived by the time send() returns.
    explicit Recorder(clsSendMail& mail) {
        QObject::connect(&mail, &clsSendMail::SendSuccesful, [this] { ++successes; });
        QObject::connect(&mail, &clsSendMail::SendFailed, [this](const QString& t) { failures << t; });
        QObject::connect(&mail, &clsSendMail::Status, [this](const QString& t) { statuses << t; });
        QObject::connect(&mail, &clsSendMail::Progress, [this](qint32 p) { progress << p; });
    }
    // Every send is expected to end in exactly one of the two, so 1 after a single send rules out
    // both a double report and silence.
    int outcomes() const { return successes + static_cast<int>(failures.size()); }
    int successes = 0;
    QStringList failures;
    QStringList statuses;
    QList<qint32> progress;
};

class SendMailSend : public ::testing::Test {
protected:
    // The SMTP peer stores each message it accepts in this folder; received() reads them back as
    // 1.eml, 2.eml and so on, in order of arrival.
    void SetUp() override { spool = dir.filePath("spool"); }

    // A mail object aimed at the SMTP peer, with short time-outs.
    void aim(clsSendMail& mail, quint16 port) {
        mail.setSMTPHostValidation(0);
        mail.setSMTPHost("127.0.0.1");
        mail.setSMTPPort(port);
        // Tests that wait on silence lower these values again after aim, since a later setter
        // overrides the value set here.
        mail.setConnectTimeout(5);
        mail.setMessageTimeout(10);
        mail.setConnectRetry(1);
        // Every test that calls aim gets a sender and a subject; FailuresBeforeAndWhileConnecting
        // skips aim and shows that a missing sender alone refuses the send.
        mail.setFrom("backup@example.org");
        mail.setSubject("Nightly");
    }

    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        // EXPECT rather than ASSERT: a failed write is reported, but the path is still returned
        // and the test goes on.
        EXPECT_TRUE(MailTest::writeFile(path, bytes));
        return path;
    }

    // n counts from 1; the kept-connection test reads messages 1 and 2 to check their order.
    QByteArray received(int n = 1) { return MailTest::readFile(spool + QStringLiteral("/%1.eml").arg(n)); }
    int receivedCount() const {
        // A spool folder that was never created yields an empty list, so the count is 0 when
        // nothing arrived.
        return static_cast<int>(QDir(spool).entryList({"*.eml"}, QDir::Files).size());
    }

    // The lines a peer printed so far, waiting until one contains what.
    static QString peerLog(PeerProcess& peer, QString& log, const QString& what, int ms = 3000) {
        // log keeps what earlier calls read, so the returned text is the whole output so far. The
        // result of waitUntil is dropped: after ms milliseconds without a match the caller's own
        // comparison fails instead of the test aborting.
        waitUntil(
            [&] {
                log += peer.output();
                return log.contains(what);
            },
            ms);
        return log;
    }

    // Declared before spool so SetUp can build the spool path from it; input files, decoded parts
    // and the spool all live inside it and are removed with it.
    QTemporaryDir dir;
    QString spool;
};

TEST_F(SendMailSend, Pop3ThenSmtpLoginDeliversMimeAttachmentsByteForByte) {
    // The SMTP peer and the POP3 peer share the credentials, so the message only arrives if both
    // log-ins succeed.
    SmtpPeer smtp(spool, "plain", kUser, kPassword);
    PeerProcess pop3("pop3_peer.py", {kUser, kPassword});
    ASSERT_TRUE(smtp.started()) << smtp.errorText().toStdString();
    ASSERT_TRUE(pop3.started()) << pop3.errorText().toStdString();

    // Three sizes: 100 bytes, 300000 bytes that fill thousands of base64 lines, and an empty file
    // that must still travel as a part.
    const QByteArray small = MailTest::patternBytes(100, 1);
    const QByteArray large = MailTest::patternBytes(300000, 2);
    const QByteArray empty;
    clsSendMail mail;
    Recorder r(mail);
    aim(mail, smtp.port());
    mail.setUseAuthentication(true);
    mail.setUsePopAuthentication(true);
    mail.setPOP3Host("127.0.0.1");
    mail.setPOP3Port(pop3.port());
    mail.setUsername(kUser);
    mail.setPassword(kPassword);
    // Two recipients separated by ";". The display name applies only to the first, as the To
    // header below shows.
    mail.setRecipient("first@example.net;second@example.net");
    mail.setRecipientDisplayName("First Person");
    mail.setCcRecipient("copy@example.net");
    // The Bcc address must reach the envelope as an X-Envelope-To line but must appear in no
    // header.
    mail.setBccRecipient("hidden@example.net");
    // The lone "." line would end the DATA phase unless the client doubles it. It arrives as a
    // single dot, so the client stuffed it and the server unstuffed it.
    mail.setMessage("Hello,\r\n.\r\nthe backup is attached.");
    mail.setAttachment(file("small.bin", small) + ";" + file("large.dat", large) + ";" +
                       file("empty.txt", empty));
    mail.send();

    EXPECT_EQ(r.failures, QStringList());
    EXPECT_EQ(r.successes, 1);
    // Status texts along the whole path: the POP3 log-in, the SMTP log-in, the large attachment
    // and the end of transmission.
    for (const char* s : {"Connecting to POP3 Server (127.0.0.1)...", "POP3 Authentication Successful...",
                          "Sending Login Authentication...", "Host Login OK!",
                          "Sending Attachment, large.dat...", "Transmission Complete..."})
        EXPECT_TRUE(r.statuses.contains(QString::fromUtf8(s))) << s;
    ASSERT_FALSE(r.progress.isEmpty());
    EXPECT_EQ(r.progress.last(), 100);
    // No status text may carry the password.
    for (const QString& s : r.statuses)
        EXPECT_FALSE(s.contains(kPassword)) << s.toStdString();

    QString log;
    // The POP3 peer prefixes each client command with "C "; exactly USER, PASS and QUIT must have
    // arrived, in that order.
    peerLog(pop3, log, "C QUIT");
    EXPECT_EQ(log.split('\n', Qt::SkipEmptyParts),
              (QStringList{"C USER " + kUser, "C PASS " + kPassword, "C QUIT"}));

    ASSERT_EQ(receivedCount(), 1);
    const QByteArray eml = received();
    const QString text = QString::fromLatin1(eml);
    // The SMTP peer prepends the envelope: the sender, then each RCPT address in the order To, Cc,
    // Bcc.
    EXPECT_TRUE(text.startsWith("X-Envelope-From: backup@example.org\r\nX-Envelope-To: first@example.net\r\n"
                                "X-Envelope-To: second@example.net\r\nX-Envelope-To: copy@example.net\r\n"
                                "X-Envelope-To: hidden@example.net\r\n"));
    EXPECT_TRUE(text.contains("\r\nFrom: \"backup@example.org\" <backup@example.org>\r\n"));
    // The second To address goes on a folded continuation line that starts with a tab, after ", ".
    EXPECT_TRUE(text.contains("\r\nTo: \"First Person\" <first@example.net>, \r\n\t\"second@example.net\" "
                              "<second@example.net>\r\n"));
    EXPECT_TRUE(text.contains("\r\nCc: \"copy@example.net\" <copy@example.net>\r\n"));
    // From the Message-ID on, the stored text is the client's own headers and body, so the Bcc
    // address must appear nowhere there.
    EXPECT_FALSE(text.mid(text.indexOf("Message-ID")).contains("hidden@"));
    EXPECT_TRUE(text.contains("Content-Type: multipart/mixed;\r\n\tboundary=\"----_=_NextPart_000_"));
    EXPECT_TRUE(
        text.contains("\r\n\r\nHello,\r\n.\r\nthe backup is attached.\r\n")); // the dot line unstuffed

    // The "mime" decoder reads the stored file apart from the client and writes the parts into
    // their own folder.
    const QList<MailTest::Decoded> parts =
        MailTest::decodeAttachments("mime", spool + "/1.eml", dir.filePath("decoded"));
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[0].name, "small.bin");
    EXPECT_EQ(parts[0].bytes, small);
    EXPECT_EQ(parts[1].name, "large.dat");
    EXPECT_EQ(parts[1].bytes, large);
    EXPECT_EQ(parts[2].name, "empty.txt");
    // The .txt file is sent as text/plain; the types of the other parts are not checked here.
    EXPECT_EQ(parts[2].contentType, "text/plain");
    EXPECT_TRUE(parts[2].bytes.isEmpty());
    // Base64 lines of 76 characters, the last of a part shorter.
    const qsizetype firstLine = text.indexOf("\r\n\r\n", text.indexOf("filename=\"large.dat\"")) + 4;
    // The first line after the headers of the large.dat part is measured. 300000 bytes encode to
    // 400000 characters: 5263 lines of 76 and a last line of 12.
    EXPECT_EQ(text.indexOf("\r\n", firstLine) - firstLine, 76);
}

TEST_F(SendMailSend, UUEncodeMessageDeliversItsBlocks) {
    SmtpPeer smtp(spool);
    ASSERT_TRUE(smtp.started()) << smtp.errorText().toStdString();
    const QByteArray fourteen = MailTest::patternBytes(14, 3);
    const QByteArray bigger = MailTest::patternBytes(10000, 4);
    clsSendMail mail;
    Recorder r(mail);
    aim(mail, smtp.port());
    // Encode type 1 gives UUEncode: the message has no MIME-Version header, and the files follow
    // the text as begin blocks.
    mail.setEncodeType(1);
    mail.setRecipient("tester@example.net");
    mail.setMessage("plain text");
    mail.setAttachment(file("f14.bin", fourteen) + ";" + file("f10k.bin", bigger));
    mail.send();
    EXPECT_EQ(r.failures, QStringList());
    ASSERT_EQ(r.successes, 1);
    const QString text = QString::fromLatin1(received());
    EXPECT_FALSE(text.contains("MIME-Version"));
    // A uuencoded line starts with a length character of 32 plus its byte count. For 14 bytes that
    // is 46, a ".", so the line after begin starts with a dot that must survive dot-stuffing.
    EXPECT_TRUE(text.contains("\r\n\r\nplain text\r\n\r\nbegin 600 f14.bin\r\n."));
    const QList<MailTest::Decoded> parts =
        MailTest::decodeAttachments("uu", spool + "/1.eml", dir.filePath("uu"));
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0].name, "f14.bin");
    EXPECT_EQ(parts[0].bytes, fourteen);
    EXPECT_EQ(parts[1].bytes, bigger);
}

TEST_F(SendMailSend, HtmlWithEmbeddedImageIsRelated) {
    SmtpPeer smtp(spool);
    ASSERT_TRUE(smtp.started());
    const QByteArray gif = MailTest::patternBytes(500, 5);
    clsSendMail mail;
    Recorder r(mail);
    aim(mail, smtp.port());
    mail.setAsHTML(true);
    // A bare host with a backslash. The header below shows it turned into an http URL with forward
    // slashes and a trailing slash.
    mail.setContentBase("www.example.org\\pages");
    mail.setRecipient("tester@example.net");
    const QString image = file("logo.gif", gif);
    // The img src holds the file's full local path, and the text names the file again in other
    // letter case.
    mail.setMessage("<html><body><img src=\"" + image + "\"> Logo.GIF text</body></html>");
    mail.setAttachment(image);
    mail.send();
    ASSERT_EQ(r.successes, 1) << r.failures.join("|").toStdString();
    EXPECT_TRUE(r.statuses.contains("Sending Embedded File, logo.gif..."));
    const QString text = QString::fromLatin1(received());
    EXPECT_TRUE(text.contains("Content-Type: multipart/related;"));
    // Only the src path becomes cid:logo.gif; the "Logo.GIF" in the text stays as written.
    EXPECT_TRUE(text.contains("<img src=\"cid:logo.gif\"> Logo.GIF text"));
    EXPECT_TRUE(text.contains("Content-Base: \"http://www.example.org/pages/\""));
    EXPECT_TRUE(text.contains("Content-Type: image/gif;\r\n\tname=\"logo.gif\""));
    EXPECT_TRUE(text.contains("\tfilename=\"logo.gif\"\r\nContent-ID: <logo.gif>\r\n"));
    // The image is the only part the decoder finds: it goes once, as a related part with a
    // Content-ID, and not again as an attachment.
    const QList<MailTest::Decoded> parts =
        MailTest::decodeAttachments("mime", spool + "/1.eml", dir.filePath("d"));
    ASSERT_EQ(parts.size(), 1);
    EXPECT_EQ(parts[0].bytes, gif);
}

TEST_F(SendMailSend, HeadersCarryNamesPriorityAndReceipt) {
    SmtpPeer smtp(spool);
    ASSERT_TRUE(smtp.started());
    clsSendMail mail;
    Recorder r(mail);
    aim(mail, smtp.port());
    // The peer here offers no log-in, so the send goes on without one and says so in a status.
    mail.setUseAuthentication(true); // the server offers no log-in: the send goes on without
    // No To recipient is set: the Bcc address alone carries the send, and the To header below
    // stays empty.
    mail.setBccRecipient("hidden@example.net");
    // 0xFC and 0xDF lie beyond ASCII but inside Windows-1252, so the name and the subject go as
    // windows-1252 base64 encoded-words.
    mail.setFromDisplayName(QString("J") + QChar(0xFC) + "rgen");
    mail.setSubject(QString("Gr") + QChar(0xFC) + QChar(0xDF) + "e");
    mail.setReplyToAddress("replies@example.org");
    // Priority 1 appears below as X-Priority 1 and X-MSMail-Priority High.
    mail.setPriority(1);
    // The receipt request adds Disposition-Notification-To with the same address text as From.
    mail.setReceipt(true);
    // 0xE4 goes out quoted-printable as =E4 under a windows-1252 charset.
    mail.setMessage(QString("K") + QChar(0xE4) + "se");
    mail.send();
    ASSERT_EQ(r.successes, 1) << r.failures.join("|").toStdString();
    EXPECT_TRUE(r.statuses.contains("Login Not Supported by Host, Continuing..."));
    const QByteArray eml = received();
    const QByteArray from =
        "=?windows-1252?B?" + QByteArray("J\xFCrgen").toBase64() + "?= <backup@example.org>";
    // The "Gr\xFC\xDF" literal is split so the hex escape \xDF ends there. Otherwise the following
    // "e", itself a hex digit, would be read as part of the escape.
    const QByteArray lines[] = {
        "\r\nFrom: " + from + "\r\nTo: \r\nSubject: =?windows-1252?B?" +
            QByteArray("Gr\xFC\xDF"
                       "e")
                .toBase64() +
            "?=\r\nReply-to: <replies@example.org>\r\nDate: ",
        "\r\nMIME-Version: 1.0\r\nX-Priority: 1\r\nX-MSMail-Priority: High\r\nDisposition-Notification-To: " +
            from +
            "\r\nContent-Type: text/plain;\r\n\tcharset=\"windows-1252\"\r\nContent-Transfer-Encoding: "
            "quoted-printable\r\n\r\n"
            "K=E4se\r\n",
    };
    for (const QByteArray& l : lines)
        EXPECT_TRUE(eml.contains(l)) << l.toStdString();
    EXPECT_FALSE(eml.contains("\r\nCc:"));
    EXPECT_FALSE(eml.mid(eml.indexOf("Message-ID")).contains("hidden"));
    // A date in the RFC 5322 form, such as "Tue, 5 Mar 2024 14:07:09 +0100".
    EXPECT_TRUE(QRegularExpression("\r\nDate: (Sun|Mon|Tue|Wed|Thu|Fri|Sat), \\d{1,2} [A-Z][a-z]{2} \\d{4} "
                                   "\\d\\d:\\d\\d:\\d\\d [+-]\\d{4}\r\n")
                    .match(QString::fromLatin1(eml))
                    .hasMatch());
}

// Windows-1252 text (euro sign, dashes, curly quotes) and a file name beyond ASCII: a mail
// reader's strict parser gets the subject, the text and the name back whole.
TEST_F(SendMailSend, CodePageTextAndNamesDecodeCleanly) {
    SmtpPeer smtp(spool);
    ASSERT_TRUE(smtp.started());
    clsSendMail mail;
    Recorder r(mail);
    aim(mail, smtp.port());
    mail.setRecipient("owner@example.net");
    // The euro sign, en dash and typographic quotes all exist in Windows-1252, so this test
    // expects that charset, unlike the next test.
    const QString subject = QString::fromUtf8("Grüße – “Bericht”");
    const QString text = QString::fromUtf8("Kosten: 5 € – „gut“");
    const QString name = QString::fromUtf8("Grüße €.zip");
    const QByteArray bytes = MailTest::patternBytes(2000, 3);
    mail.setSubject(subject);
    mail.setMessage(text);
    mail.setAttachment(file(name, bytes));
    mail.send();
    ASSERT_EQ(r.successes, 1) << r.failures.join("|").toStdString();
    const QByteArray eml = received();
    EXPECT_TRUE(eml.contains("\tcharset=\"windows-1252\"\r\n")) << eml.left(800).toStdString();

    // Parses the stored message as a strict mail reader would, reporting counts and decoded values
    // under the keys checked below.
    const auto read = MailTest::readStrictly(spool + "/1.eml", dir.filePath("out"));
    // No defects and no raw eight-bit bytes: every non-ASCII character went in an encoded form.
    EXPECT_EQ(read.report.value("DEFECTS"), "0");
    EXPECT_EQ(read.report.value("RAW8BIT"), "0");
    EXPECT_EQ(read.report.value("SUBJECT"), subject);
    // The TEXT value is the part's charset, a space, then the decoded text.
    EXPECT_EQ(read.report.value("TEXT"), "windows-1252 " + text);
    ASSERT_EQ(read.attachments.size(), 1);
    // The non-ASCII file name comes back whole.
    EXPECT_EQ(read.attachments[0].name, name);
    EXPECT_EQ(read.attachments[0].bytes, bytes);
}

// A text beyond Windows-1252 goes as UTF-8, quoted-printable, in MIME and in UUEncode: a
// strict reader finds no defect and no raw eight-bit byte, a Date from the program's clock
// and a Message-ID of each message's own, and gets the text (its dot line too), the name
// on the part or the "begin" line and the bytes back exactly.
TEST_F(SendMailSend, TextBeyondTheCodePageGoesAsUtf8InBothForms) {
    SmtpPeer smtp(spool);
    ASSERT_TRUE(smtp.started());
    const QDateTime now(QDate(2024, 3, 5), QTime(14, 7, 9));
    // Fixes the time the program reads, so the Date header can be compared with now exactly.
    Clock::setFixed(now);
    // The Japanese characters and the check mark lie outside Windows-1252, so the text must go as
    // UTF-8; its second line starts with a dot.
    const QString text = QString::fromUtf8("日本語 ✓ and €\r\n.a line that begins with a dot\r\nlast line");
    const QString name = QString::fromUtf8("日本語 ✓.bin");
    const QByteArray bytes = MailTest::patternBytes(3000, 6);
    const QByteArray notes = QString::fromUtf8("Café ✓\r\n").toUtf8();
    QStringList ids;
    // 0 is MIME and 1 is UUEncode. Both rounds use the same peer, so the messages arrive as 1.eml
    // and 2.eml.
    for (int encodeType : {0, 1}) {
        SCOPED_TRACE(encodeType);
        clsSendMail mail;
        Recorder r(mail);
        aim(mail, smtp.port());
        mail.setEncodeType(encodeType);
        mail.setRecipient("owner@example.net");
        mail.setMessage(text);
        mail.setAttachment(file(name, bytes) + ";" + file("notes.txt", notes));
        mail.send();
        ASSERT_EQ(r.successes, 1) << r.failures.join("|").toStdString();
        const int n = encodeType + 1;
        const auto read = MailTest::readStrictly(spool + QStringLiteral("/%1.eml").arg(n),
                                                 dir.filePath(QStringLiteral("out%1").arg(n)));
        // Checks the Date against now and returns the Message-ID for the comparison after the
        // loop.
        const QString id = MailTest::expectCleanHeaders(read, now);
        ids << id;
        // In MIME the notes file gets its own text/plain utf-8 part. In UUEncode only the text is
        // a MIME part, and both files are recovered from begin lines.
        if (encodeType == 0)
            EXPECT_EQ(read.parts, QStringList({"text/plain utf-8 -", "application/octet-stream - " + name,
                                               "text/plain utf-8 notes.txt"}));
        else
            EXPECT_EQ(read.parts, QStringList{"text/plain utf-8 -"});
        // The reader returns the body with plain line feeds, and the dot line keeps its single
        // dot.
        EXPECT_TRUE(read.body.startsWith(
            QString::fromUtf8("日本語 ✓ and €\n.a line that begins with a dot\nlast line\n")))
            << read.body.left(200).toStdString();
        ASSERT_EQ(read.attachments.size(), 2);
        EXPECT_EQ(read.attachments[0].name, name);
        EXPECT_EQ(read.attachments[0].bytes, bytes);
        EXPECT_EQ(read.attachments[1].name, "notes.txt");
        EXPECT_EQ(read.attachments[1].bytes, notes);
    }
    // The clock was fixed, yet the two Message-IDs differ, so the ID does not rest on the time
    // alone.
    ids.removeDuplicates();
    EXPECT_EQ(ids.size(), 2);
}

TEST_F(SendMailSend, KeptConnectionCarriesTwoMessages) {
    SmtpPeer smtp(spool);
    ASSERT_TRUE(smtp.started());
    clsSendMail mail;
    Recorder r(mail);
    aim(mail, smtp.port());
    mail.setRecipient("tester@example.net");
    // Connect opens the session ahead of the sends; a second call while it is open still returns
    // true.
    ASSERT_TRUE(mail.Connect());
    EXPECT_TRUE(mail.Connect()); // already open
    mail.setMessage("one");
    mail.send();
    mail.setMessage("two");
    mail.send();
    // Both sends share that session: one "Initializing Communications..." status, and no close
    // until Disconnect.
    EXPECT_EQ(r.successes, 2);
    EXPECT_EQ(r.statuses.count("Initializing Communications..."), 1);
    EXPECT_FALSE(r.statuses.contains("Closing Connection..."));
    mail.Disconnect();
    EXPECT_TRUE(r.statuses.contains("Closing Connection..."));
    // Two messages over one connection still arrive as separate files.
    ASSERT_EQ(receivedCount(), 2);
    EXPECT_TRUE(received(1).contains("\r\n\r\none\r\n"));
    EXPECT_TRUE(received(2).contains("\r\n\r\ntwo\r\n"));
}

TEST_F(SendMailSend, EmptyHostUsesTheMailExchangerOfTheLocalDomain) {
    SmtpPeer smtp(spool);
    PeerProcess dns("dns_peer.py");
    ASSERT_TRUE(smtp.started() && dns.started());
    // Points the MX lookup at the scripted DNS peer on loopback, with local.test as the local
    // domain.
    modMXQuery::UseDnsServers({"127.0.0.1"}, "local.test", dns.port());
    clsSendMail mail;
    Recorder r(mail);
    aim(mail, smtp.port());
    // An empty host makes the send look up the mail exchanger. The answer, localhost, is written
    // back into SMTPHost, while the port from aim stays in use.
    mail.setSMTPHost("");
    mail.setRecipient("tester@example.net");
    mail.send();
    EXPECT_EQ(r.successes, 1) << r.failures.join("|").toStdString();
    EXPECT_EQ(mail.SMTPHost(), "localhost");
    EXPECT_TRUE(r.statuses.contains("Performing MX Query"));
    EXPECT_TRUE(r.statuses.contains("Connecting to SMTP Server (localhost)..."));
    EXPECT_EQ(receivedCount(), 1);
}

TEST_F(SendMailSend, RefusalsEndTheSendWithTheirText) {
    SmtpPeer smtp(spool, "plain", kUser, kPassword);
    // Started with "user-err", this POP3 peer refuses the USER command; the other peer accepts the
    // credentials.
    PeerProcess userErr("pop3_peer.py", {kUser, kPassword, "user-err"});
    PeerProcess pop3("pop3_peer.py", {kUser, kPassword});
    ASSERT_TRUE(smtp.started() && userErr.started() && pop3.started());

    // Each case names the step that refuses, the server text the single failure must carry, and
    // whether the send got as far as connecting to SMTP.
    struct Case {
        const char* what;
        quint16 pop3Port; // 0: no POP3 log-in
        QString password;
        QString recipients;
        QString expected;
        // False when POP3 refuses: the send ends before any SMTP connection.
        bool smtpTried;
    } cases[] = {
        {"POP3 refuses USER", userErr.port(), kPassword, "a@example.net", "-ERR no such mailbox\r\n", false},
        {"POP3 refuses PASS", pop3.port(), "wrong", "a@example.net", "-ERR [AUTH] Invalid login\r\n", false},
        {"SMTP refuses the log-in", 0, "wrong", "a@example.net",
         "535 5.7.8 Authentication credentials invalid\r\n", true},
        {"SMTP refuses a recipient", 0, kPassword, "reject@example.net;b@example.net",
         "550 5.1.1 <reject@example.net>: Recipient address rejected\r\n", true},
    };
    for (const Case& c : cases) {
        clsSendMail mail;
        Recorder r(mail);
        aim(mail, smtp.port());
        mail.setUseAuthentication(true);
        mail.setUsername(kUser);
        mail.setPassword(c.password);
        // A port of 0 in a case leaves the POP3 log-in off.
        if (c.pop3Port) {
            mail.setUsePopAuthentication(true);
            mail.setPOP3Host("127.0.0.1");
            mail.setPOP3Port(c.pop3Port);
        }
        mail.setRecipient(c.recipients);
        mail.setMessage("x");
        mail.send();
        EXPECT_EQ(r.successes, 0) << c.what;
        // The failure text is the server's reply as received, including its CRLF.
        EXPECT_EQ(r.failures, QStringList{c.expected}) << c.what;
        EXPECT_EQ(r.statuses.contains("Connecting to SMTP Server (127.0.0.1)..."), c.smtpTried) << c.what;
        // A refused log-in must stop the send before any recipient is named.
        EXPECT_FALSE(r.statuses.contains("Sending Recipient Information...") &&
                     QString(c.what).contains("log-in"))
            << c.what;
    }
    // Not even the case with one accepted recipient stores a message: one refused recipient ends
    // the whole send.
    EXPECT_EQ(receivedCount(), 0);

    // A user name with a line break never reaches the POP3 server as two commands.
    QString log;
    // Drains what the earlier cases left in the POP3 peer's output, then clears it, so the check
    // below sees only the next send.
    peerLog(pop3, log, "C QUIT", 300); // what the cases above sent
    log.clear();
    clsSendMail mail;
    Recorder r(mail);
    aim(mail, smtp.port());
    mail.setUsePopAuthentication(true);
    mail.setPOP3Host("127.0.0.1");
    mail.setPOP3Port(pop3.port());
    // The line break inside the user name would turn one USER line into two commands.
    mail.setUsername(kUser + "\r\nDELE 1");
    mail.setPassword(kPassword);
    mail.setRecipient("a@example.net");
    mail.send();
    // The command is refused before it is written at all.
    EXPECT_EQ(r.failures, QStringList{"A command held a line break and was not sent\r\n"});
    // Any client line would match. The log must hold neither the injected DELE nor any USER
    // command.
    peerLog(pop3, log, "C ", 300);
    EXPECT_FALSE(log.contains("DELE"));
    EXPECT_FALSE(log.contains("C USER"));
}

TEST_F(SendMailSend, LogInWithoutAnAnswerOrWithAnOddPromptFails) {
    // A server that offers AUTH LOGIN but never answers it: the log-in wait ends, the send
    // reports it (and does not hang).
    // The same server with a prompt that asks for neither: the client cancels with "*".
    for (const bool oddPrompt : {false, true}) {
        // Listens on loopback, on a port the system picks.
        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        QByteArrayList heard;
        QObject::connect(&server, &QTcpServer::newConnection, [&] {
            QTcpSocket* s = server.nextPendingConnection();
            s->write("220 scripted\r\n");
            // The script expects each command to arrive whole in one read; heard keeps every read
            // for the checks below.
            QObject::connect(s, &QTcpSocket::readyRead, s, [s, &heard, oddPrompt] {
                const QByteArray line = s->readAll();
                heard << line;
                // EHLO offers AUTH LOGIN. AUTH gets a reply only in the odd-prompt round, where it
                // is the base64 form of "Token:". The client answers that with "*" to cancel, and
                // the script answers "*" with 501. In the other round the log-in is left
                // unanswered until the client's wait ends.
                if (line.startsWith("EHLO"))
                    s->write("250-scripted\r\n250 AUTH LOGIN\r\n");
                else if (line.startsWith("AUTH") && oddPrompt)
                    s->write("334 " + QByteArray("Token:").toBase64() + "\r\n");
                else if (line == "*\r\n")
                    s->write("501 5.7.0 Auth aborted\r\n");
                else if (line.startsWith("QUIT"))
                    s->write("221 bye\r\n");
            });
        });
        clsSendMail mail;
        Recorder r(mail);
        aim(mail, server.serverPort());
        mail.setUseAuthentication(true);
        mail.setRecipient("a@example.net");
        mail.send();
        EXPECT_EQ(r.successes, 0);
        if (oddPrompt) {
            EXPECT_TRUE(heard.contains("*\r\n"));
            // The server's 501 reply becomes the failure text.
            EXPECT_EQ(r.failures, QStringList{"501 5.7.0 Auth aborted\r\n"});
        } else {
            EXPECT_TRUE(r.statuses.contains("Host Login Failed!"));
            // With no answer, the failure text is the client's own status plus a CRLF.
            EXPECT_EQ(r.failures, QStringList{"Host Login Failed!\r\n"});
        }
    }
}

TEST_F(SendMailSend, CredentialsGoOnlyToThePromptsTheClientAskedFor) {
    // An SMTP server that prompts for the password without an AUTH LOGIN from the client, or
    // that speaks like a POP3 server, gets neither the password nor its base64 form: the odd
    // reply fails the send.
    const QByteArray passwordPrompt = "334 " + QByteArray("Password:").toBase64() + "\r\n";
    struct Case {
        const char* name;
        QByteArray greeting;
        QByteArray answer; // to every line the client sends
        bool useAuth;
    };
    // The first case prompts though no log-in was asked for. The second asks for a log-in that is
    // never offered, since every reply is the prompt. The third greets and replies like POP3.
    const QList<Case> cases = {
        {"prompt after HELO", "220 scripted\r\n", passwordPrompt, false},
        {"prompt after EHLO, AUTH not offered", "220 scripted\r\n", passwordPrompt, true},
        {"POP3 replies on the SMTP port", "+OK ready\r\n", "+OK\r\n", false},
    };
    for (const Case& c : cases) {
        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        QByteArray heard;
        QObject::connect(&server, &QTcpServer::newConnection, [&] {
            QTcpSocket* s = server.nextPendingConnection();
            s->write(c.greeting);
            // c is captured by reference. It is a loop element of cases, which outlives this
            // round's server.
            QObject::connect(s, &QTcpSocket::readyRead, s, [s, &heard, &c] {
                heard += s->readAll();
                s->write(c.answer);
            });
        });
        clsSendMail mail;
        Recorder r(mail);
        aim(mail, server.serverPort());
        // A connect time-out of 1 keeps each round short.
        mail.setConnectTimeout(1);
        mail.setUsername(kUser);
        mail.setPassword(kPassword);
        mail.setUseAuthentication(c.useAuth);
        mail.setRecipient("a@example.net");
        mail.send();
        EXPECT_EQ(r.successes, 0) << c.name;
        EXPECT_EQ(r.failures.size(), 1) << c.name;
        // Neither the password, nor its base64 form, nor a POP3 PASS command may reach this
        // server.
        EXPECT_FALSE(heard.contains(kPassword.toUtf8())) << c.name;
        EXPECT_FALSE(heard.contains(kPassword.toUtf8().toBase64())) << c.name;
        EXPECT_FALSE(heard.contains("PASS")) << c.name;
    }
}

TEST_F(SendMailSend, FailuresBeforeAndWhileConnecting) {
    // Collected by the properties and the send's own checks: reported together, nothing sent.
    {
        // aim is not called here, so there is no host and no sender.
        clsSendMail mail;
        Recorder r(mail);
        // Port 0 and a recipient without an @ are caught by the setters and kept. The send reports
        // them with its own sender check, in that order, as one failure text.
        mail.setSMTPPort(0);
        mail.setRecipient("not-an-address");
        mail.send();
        EXPECT_EQ(r.failures,
                  QStringList{"Invalid Remote Port\r\nMissing or Invalid Recipient E-mail Address\r\n"
                              "Missing or Invalid Sender E-mail Address\r\n"});
        // No status at all, because nothing was connected.
        EXPECT_TRUE(r.statuses.isEmpty());
        // On the second send only the sender check repeats, since the setters' errors were emptied
        // by the first report.
        mail.send(); // the collection was emptied by the report
        EXPECT_EQ(r.failures.last(), "Missing or Invalid Sender E-mail Address\r\n");

        mail.setFrom("me@example.org");
        // An empty recipient gives its own text, not the invalid-address one.
        mail.setRecipient("");
        mail.send();
        EXPECT_EQ(r.failures.last(), "No Recipient E-mail Address Specified\r\n");
        // HTML needs MIME, which encode type 1 is not, and two recipients exceed the maximum of 1;
        // both errors come in one text.
        mail.setAsHTML(true);
        mail.setEncodeType(1);
        mail.setMaxRecipients(1);
        mail.setRecipient("a@example.com;b@example.com");
        mail.send();
        EXPECT_EQ(r.failures.last(), "Sending HTML requires MIME encoding\r\nToo many recipients\r\n");
        EXPECT_EQ(r.successes, 0);
        EXPECT_TRUE(r.statuses.isEmpty());
    }
    // Nobody listens: the socket's refusal.
    {
        // Listening and closing at once yields a port nobody serves, so the connect is refused.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        clsSendMail mail;
        Recorder r(mail);
        aim(mail, port);
        mail.setRecipient("a@example.net");
        mail.send();
        ASSERT_EQ(r.outcomes(), 1);
        // The text comes from the socket's error and is checked only for the word refused.
        EXPECT_TRUE(r.failures.first().contains("refused", Qt::CaseInsensitive))
            << r.failures.first().toStdString();
    }
    // A server that never greets: the time-out.
    {
        // A peer in "silent" mode accepts the connection but never greets.
        SmtpPeer silent(spool, "silent");
        ASSERT_TRUE(silent.started());
        clsSendMail mail;
        Recorder r(mail);
        aim(mail, silent.port());
        mail.setConnectTimeout(1);
        mail.setRecipient("a@example.net");
        QElapsedTimer t;
        t.start();
        mail.send();
        EXPECT_EQ(r.failures,
                  QStringList{"Timeout occurred: The SMTP Host did not respond to the request\r\n"});
        // With a connect time-out of 1, the send must end well within 6 seconds.
        EXPECT_LT(t.elapsed(), 6000);
    }
    // A silent POP3 server: the log-in never happened, so no SMTP.
    {
        PeerProcess pop3("pop3_peer.py", {kUser, kPassword, "silent"});
        ASSERT_TRUE(pop3.started());
        clsSendMail mail;
        Recorder r(mail);
        // The SMTP port given here is never reached, because the POP3 time-out ends the send
        // first.
        aim(mail, 9);
        mail.setConnectTimeout(1);
        mail.setUsePopAuthentication(true);
        mail.setPOP3Host("127.0.0.1");
        mail.setPOP3Port(pop3.port());
        mail.setRecipient("a@example.net");
        mail.send();
        EXPECT_EQ(r.failures,
                  QStringList{"Timeout occurred: The POP3 Host did not respond to the request\r\n"});
        EXPECT_FALSE(r.statuses.contains("POP3 Authentication Successful..."));
    }
}

TEST_F(SendMailSend, ZeroMessageTimeoutStillReportsAnOutcome) {
    SmtpPeer smtp(spool);
    ASSERT_TRUE(smtp.started());
    clsSendMail mail;
    Recorder r(mail);
    aim(mail, smtp.port());
    // A message time-out of 0 must still end the send with one failure, not a hang or a success.
    mail.setMessageTimeout(0);
    mail.setRecipient("a@example.net");
    mail.send();
    EXPECT_EQ(r.failures, QStringList{"Timeout occurred: The SMTP Host did not respond to the request\r\n"});
    // The send reached the sender command, and the wait for its reply is the one that timed out.
    EXPECT_TRUE(r.statuses.contains("Sending Sender Information..."));
    EXPECT_FALSE(r.statuses.contains("Sending Recipient Information..."));
}

TEST_F(SendMailSend, LongLinesAndInjectedLineBreaksArriveHarmless) {
    SmtpPeer smtp(spool);
    ASSERT_TRUE(smtp.started());
    clsSendMail mail;
    Recorder r(mail);
    aim(mail, smtp.port());
    mail.setRecipient("a@example.net");
    // Each display name, the reply address and the subject hold a CRLF followed by a header line.
    mail.setRecipientDisplayName("Name\r\nBcc: evil@example.net");
    mail.setFromDisplayName("Backup\r\nBcc: evil@example.net");
    mail.setReplyToAddress("reply@example.net\r\nX-Injected: yes");
    mail.setSubject("Report\r\nX-Injected: yes");
    const QString longLine(2500, QLatin1Char('x'));
    mail.setMessage("start\n" + longLine + "\n.\nend");
    mail.send();
    ASSERT_EQ(r.successes, 1) << r.failures.join("|").toStdString();
    const QString text = QString::fromLatin1(received());
    // The breaks are dropped but the text is kept: the subject holds "X-Injected: yes" joined to
    // "Report" on one line.
    EXPECT_FALSE(text.contains("\r\nBcc:"));
    EXPECT_FALSE(text.contains("\r\nX-Injected"));
    EXPECT_TRUE(text.contains("\r\nSubject: ReportX-Injected: yes\r\n"));
    // Only the one real recipient is in the envelope, so the injected Bcc never became a
    // recipient.
    EXPECT_EQ(text.count("X-Envelope-To:"), 1);
    // Bare line feeds become CRLF. The 2500-character line is cut into 998 + 998 + 504, 998 being
    // the RFC 5322 limit on a line without its CRLF.
    const QString body = "start\r\n" + QString(998, 'x') + "\r\n" + QString(998, 'x') + "\r\n" +
                         QString(504, 'x') + "\r\n.\r\nend\r\n";
    EXPECT_TRUE(text.contains("\r\n\r\n" + body));
}

} // namespace
