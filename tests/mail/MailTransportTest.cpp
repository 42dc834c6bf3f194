// A send from start to end against a real SMTP server on 127.0.0.1: plain and over TLS,
// with AUTH LOGIN, MIME and UUEncode attachments decoded back, the server's refusals,
// certificates that must not pass, the time-out and settings that cannot start a send.
#include "mail/MailTransport.h"
#include "MailTestSupport.h"
#include "ScriptedMessageBoxes.h"
#include "core/BackupSet.h"
#include "core/DefaultMessages.h"
#include "core/Globals.h"
#include "core/SecretStore.h"
#include "core/WaitUntil.h"
#include "core/modSettings.h"
#include "mail/MailHooks.h"
#include "mail/MailValues.h"
#include "mail/modMail.h"
#include "platform/AppPaths.h"
#include "platform/Clock.h"

#include <QRegularExpression>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {
// Drives the mail send end to end through a per-test fixture and a local SmtpPeer that stores each
// accepted message as a numbered .eml file in a spool folder. SetUp sets the program globals the
// mail text and log read, and routes the MailHooks callbacks into string lists and counters. A
// test starts its peer first, since configure needs the peer's port, then stores the settings,
// chooses a backup mail or a test mail, and calls send, which starts modMail::StartMailSend and
// polls the returned handle until MailDone. Results are read from the spool files, the captured
// status texts, the status.log file and FailureReason. Certificate sets are made once for the
// whole suite and shared by the TLS tests.
const QString kPassword = "s3cret-Pass";

// Defaults that configure copies into the settings; only port, user, password, auth and ssl are
// ever overridden, so every send uses the loopback server and the same sender and test recipient.
struct Account {
    quint16 port = 25;
    QString user;
    QString password;
    bool auth = false;
    bool ssl = false;
    QString server = "127.0.0.1";
    QString from = "backup@example.org";
    QString to = "tester@example.net";
};

// The test CA is trusted for the lifetime of this object.
class TrustedCa {
public:
    // Copies the process-wide default SSL configuration and installs a copy with the CA added, so
    // sockets created while this object lives trust certificates the CA issued.
    explicit TrustedCa(const QString& caFile) : saved_(QSslConfiguration::defaultConfiguration()) {
        QSslConfiguration config = saved_;
        config.addCaCertificates(caFile);
        QSslConfiguration::setDefaultConfiguration(config);
    }
    // Puts the saved configuration back, so a later case that does not trust the CA really sees an
    // untrusted issuer.
    ~TrustedCa() { QSslConfiguration::setDefaultConfiguration(saved_); }

private:
    QSslConfiguration saved_;
};

class MailSendTest : public ::testing::Test {
protected:
    // Builds two certificate sets: one for the loopback host and one whose name is a different
    // host, so name checking fails against 127.0.0.1. certsMade_ records whether both worked, and
    // each TLS test asserts it before using them.
    static void SetUpTestSuite() {
        certs_ = std::make_unique<QTemporaryDir>();
        certsMade_ = MailTest::makeCertificates(certs_->filePath("good")) &&
                     MailTest::makeCertificates(certs_->filePath("otherhost"), "DNS:mail.example.test");
    }
    static void TearDownTestSuite() { certs_.reset(); }

    // Runs before every test, so each test starts from the same globals and hooks. The lambdas
    // capture this, which is valid because the fixture outlives the sends it starts.
    void SetUp() override {
        AppProductName = "Brevant Backup";
        AppCompanyName = "Brevant Software";
        AppComments = "www.brevant.example.com";
        AppMajor = 1;
        AppMinor = 0;
        AppTitle = "Brevant Backup 1.0";
        LogEnabled = true;
        // Status bar texts go to bar and progress-window texts go to box; tests compare the two to
        // tell a backup mail (box mirrors bar) from a test mail (box stays empty).
        MailHooks::setStatusBar([this](const QString& t) { bar << t; });
        MailHooks::setProgressStatus([this](const QString& t) { box << t; });
        MailHooks::setShowPreferences([this] { ++preferencesShown; });
        MailHooks::setSendEnded([this] { ++sendsEnded; });
        spool = dir.filePath("spool");
    }

    // Settings are keyed by AppProductName, so a test that changes the product name must do so
    // before configure, as the non-ASCII test does.
    void save(const QString& key, const QString& value) {
        modSettings::SaveMachineSetting(AppProductName, "Settings", key, value);
    }

    // Writes every setting a send reads, in one call, so the previous case's values never leak
    // into the next; flags are stored as "1"/"0" and the password through SecretStore::protect.
    void configure(quint16 port, const QString& user = {}, const QString& password = {}, bool auth = false,
                   bool ssl = false) {
        Account a;
        a.port = port;
        a.user = user;
        a.password = password;
        a.auth = auth;
        a.ssl = ssl;
        save("txtEmailTo", a.to);
        save("txtEmailFrom", a.from);
        save("txtServer", a.server);
        save("txtPort", QString::number(a.port));
        save("txtUsername", a.user);
        save("txtPassword2", SecretStore::protect(a.password));
        save("chkAuth", a.auth ? "1" : "0");
        save("chkSSL", a.ssl ? "1" : "0");
    }

    // A backup mail to the loaded set's current destination.
    void backupMail(const QString& to, const QStringList& attachments) {
        // Destination 2 is the one whose address a backup mail uses; testMode false makes
        // StartMailSend take the recipient from that destination rather than from txtEmailTo, and
        // attachments travel as one CRLF-joined string.
        LoadedSet.CurrentDestination = 2;
        LoadedSet.Destinations[2].EmailID = to;
        attachmentList = attachments.join("\r\n");
        testMode = false;
    }

    // Returns false only when MailDone is not reached within timeoutMs; callers ASSERT it so no
    // result is read from a send still running. Tests with slow servers pass longer limits.
    bool send(int timeoutMs = 30000) {
        last = modMail::StartMailSend(testMode, attachmentList);
        return waitUntil([this] { return last->MailDone; }, timeoutMs);
    }
    // Checks the handle first, since a test that never called send leaves last empty.
    bool succeeded() const { return last && last->MailDone && last->MailSucceeded; }

    // A failed write is recorded as a test failure, but the path is still returned so the test can
    // go on.
    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(MailTest::writeFile(path, bytes));
        return path;
    }
    // The peer numbers stored messages from 1 within its spool folder; the non-ASCII test reads 1
    // to 4 for its four sends to one peer.
    QString spoolFile(int n = 1) const { return spool + QString("/%1.eml").arg(n); }
    QStringList spooled() const { return QDir(spool).entryList({"*.eml"}); }
    // status.log lives in the program folder and keeps growing across sends, so tests that check
    // it per case delete it first.
    QString log() const {
        return QString::fromUtf8(MailTest::readFile(AppPaths::inProgramFolder("status.log")));
    }
    QString cert(const QString& set) const { return certs_->filePath(set); }

    QTemporaryDir dir;
    QString spool;
    bool testMode = false;
    QString attachmentList;
    // Set only by send(); tests that call StartMailSend directly keep their own handle instead.
    MailSendHandle last;
    QStringList bar, box;
    int preferencesShown = 0;
    int sendsEnded = 0;
    // Static so the generated certificates are made once and shared by every test of the suite.
    static inline std::unique_ptr<QTemporaryDir> certs_;
    static inline bool certsMade_ = false;
};
} // namespace

TEST_F(MailSendTest, PlainBackupMailWithAuthLoginAndTwoMimeAttachments) {
    // The "plain" peer speaks unencrypted SMTP and accepts AUTH LOGIN only for this user and
    // password.
    SmtpPeer peer(spool, "plain", "mailer", kPassword);
    ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
    configure(peer.port(), "mailer", kPassword, true);
    // The 300000-byte attachment spans many encoded lines; the 52-byte one is shorter than a
    // single line, so both ends of the encoder are exercised.
    const QByteArray big = MailTest::patternBytes(300000, 1), small = MailTest::patternBytes(52, 2);
    backupMail("owner@example.net", {file("Set_1.zip", big), file("notes.txt", small)});
    ASSERT_TRUE(send());
    EXPECT_TRUE(succeeded()) << bar.join(" | ").toStdString();

    ASSERT_EQ(spooled(), QStringList{"1.eml"});
    const QByteArray message = MailTest::readFile(spoolFile());
    // X-Envelope headers are written by the peer from MAIL FROM and RCPT TO, so they show the
    // envelope the client actually sent.
    EXPECT_TRUE(message.contains("X-Envelope-From: backup@example.org\r\n"));
    EXPECT_TRUE(message.contains("X-Envelope-To: owner@example.net\r\n"));
    EXPECT_TRUE(message.contains("\r\nThis is an automatic mailing of backup files by Brevant Backup.\r\n"));
    const auto parts = MailTest::decodeAttachments("mime", spoolFile(), dir.filePath("out"));
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0].name, "Set_1.zip");
    EXPECT_EQ(parts[0].contentType, "application/zip");
    EXPECT_EQ(parts[0].bytes, big);
    EXPECT_EQ(parts[1].name, "notes.txt");
    EXPECT_EQ(parts[1].contentType, "text/plain");
    EXPECT_EQ(parts[1].bytes, small);

    // Each step is checked for presence only; their order is not checked, apart from the final
    // "Message Sent" below.
    for (const char* step :
         {"Connecting...", "Connected", "Receiving Welcome Message", "Requesting Authentication",
          "Sending Encoded Username", "Sending Encoded Password", "AUTH OK", "Sending Mail FROM",
          "Sending Mail TO", "Sending Email Data", "Sending Mail . . .", "Sending Attachment . . .",
          "Message Sent"})
        EXPECT_TRUE(bar.contains(step)) << step;
    EXPECT_EQ(bar.last(), "Message Sent");
    EXPECT_EQ(box, bar); // a backup mail shows in the progress window too
    EXPECT_TRUE(bar.contains("Encoding Attachment " + dir.filePath("Set_1.zip") + " . . ."));
    EXPECT_GE(sendsEnded, 1);

    const QString text = log();
    for (const char* line :
         {"To: owner@example.net", "From: backup@example.org", "Server: 127.0.0.1", "Username: mailer",
          "Auth: True", "SSL: False", "Connecting with no encryption", "Send Standard: AUTH LOGIN",
          "Send Standard: MAIL FROM:<backup@example.org>", "Send Standard: QUIT", "bytes of message data]"})
        EXPECT_TRUE(text.contains(line)) << line;
    // The encoded username and password are logged as empty payloads, which gives exactly two bare
    // lines.
    EXPECT_EQ(text.count("Send Standard: \r\n"), 2); // the two credential lines, bare
    EXPECT_FALSE(text.contains(kPassword));
    EXPECT_FALSE(text.contains(kPassword.toUtf8().toBase64()));
    EXPECT_FALSE(text.contains(QString("mailer").toUtf8().toBase64()));
    // 30 bytes encode to exactly 40 base64 characters with no padding, so this is a clean prefix
    // of the attachment's encoded text; finding it would mean attachment data reached the log.
    EXPECT_FALSE(text.contains(big.left(30).toBase64().left(40))); // no attachment data
}

TEST_F(MailSendTest, UUEncodeTestMailUsesTheExistingTestAttachment) {
    SmtpPeer peer(spool);
    ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
    configure(peer.port());
    // The encoding is a user setting, stored apart from the machine settings that configure
    // writes.
    modSettings::SaveUserSetting(AppProductName, "Settings", "Encoding", "UUEncode");
    // 14 bytes: the data line begins with "." and must survive the dot rule.
    const QByteArray content = "fourteen bytes";
    ASSERT_TRUE(MailTest::writeFile(MailTransport::testAttachmentPath(), content));
    // Destination 1 gets an address that must not be used: a test mail goes to txtEmailTo instead.
    LoadedSet.CurrentDestination = 1;
    LoadedSet.Destinations[1].EmailID = "not-this-one@example.net";
    testMode = true;
    ASSERT_TRUE(send());
    EXPECT_TRUE(succeeded()) << bar.join(" | ").toStdString();
    EXPECT_TRUE(box.isEmpty()); // a test mail leaves the progress window alone

    const QByteArray message = MailTest::readFile(spoolFile());
    EXPECT_TRUE(message.contains("X-Envelope-To: tester@example.net\r\n"));
    EXPECT_TRUE(message.contains("\r\nContent-Type: text/plain;charset=us-ascii\r\n"));
    // In UUEncode form the message is a single plain-text body with the attachment inline, so no
    // MIME header appears.
    EXPECT_FALSE(message.contains("MIME-Version"));
    EXPECT_TRUE(message.contains("\r\nAttachment Encoding: UUEncode\r\n"));
    EXPECT_TRUE(message.contains("\r\nbegin 664 attachment.txt\r\n.")); // un-doubled by the server
    const auto parts = MailTest::decodeAttachments("uu", spoolFile(), dir.filePath("out"));
    ASSERT_EQ(parts.size(), 1);
    EXPECT_EQ(parts[0].bytes, content);
    // A session without authentication or TLS greets the server with HELO.
    EXPECT_TRUE(log().contains("Send Standard: HELO "));
    EXPECT_EQ(MailTest::readFile(MailTransport::testAttachmentPath()), content); // never rewritten
}

TEST_F(MailSendTest, TestAttachmentIsMadeWhenMissing) {
    SmtpPeer peer(spool);
    ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
    configure(peer.port());
    // The value is lower-case on purpose; only the exact word UUEncode selects that form.
    modSettings::SaveUserSetting(AppProductName, "Settings", "Encoding", "mime"); // anything else means MIME
    testMode = true;
    ASSERT_TRUE(send());
    EXPECT_TRUE(succeeded());
    // The made file's text is built from AppProductName, so it changes when the product name
    // changes.
    const QByteArray expected = "This is a test attachment from Brevant Backup\r\n";
    EXPECT_EQ(MailTest::readFile(MailTransport::testAttachmentPath()), expected);
    const auto parts = MailTest::decodeAttachments("mime", spoolFile(), dir.filePath("out"));
    ASSERT_EQ(parts.size(), 1);
    EXPECT_EQ(parts[0].name, "attachment.txt");
    EXPECT_EQ(parts[0].bytes, expected);
}

// A product, texts and names beyond ASCII (and beyond Windows-1252), in the backup mail and
// the test mail, in both forms, as the server took them: a mail reader's strict parser finds
// no defect and no raw eight-bit byte, a Date from the program's clock and a Message-ID of
// each message's own, every text part under the character set its bytes are in, and gets
// the text and every attachment, name and bytes, back exactly.
TEST_F(MailSendTest, MailsBeyondAsciiReadCleanlyInBothForms) {
    // Both names are set before configure, so the settings are stored and read under the non-ASCII
    // product name.
    AppProductName = QString::fromUtf8("Sauvegarde Réseau ✓");
    AppCompanyName = QString::fromUtf8("Brevant Société");
    SmtpPeer peer(spool);
    ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
    configure(peer.port());
    const QDateTime now(QDate(2024, 3, 5), QTime(14, 7, 9));
    // A fixed clock makes the Date header and the body's date line predictable, so
    // expectCleanHeaders can compare the header with now.
    Clock::setFixed(now);
    const QString zipName = QString::fromUtf8("Grüße ✓ Réseau.zip");
    const QByteArray zip = MailTest::patternBytes(5000, 8);
    const QString notesName = QString::fromUtf8("notes été.txt");
    const QByteArray notes = QString::fromUtf8("Café ✓\r\n").toUtf8();
    const QByteArray testAttachment =
        QString::fromUtf8("This is a test attachment from Sauvegarde Réseau ✓\r\n").toUtf8();

    struct Case {
        QString encoding;
        bool testMail;
    };
    // Four sends to one peer: both encodings for both mail kinds. testMode stays true across the
    // two test-mail cases, and backupMail sets it back to false.
    const Case cases[] = {{"MIME", false}, {"UUEncode", false}, {"MIME", true}, {"UUEncode", true}};
    QStringList ids;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE((c.encoding + (c.testMail ? " test mail" : " backup mail")).toStdString());
        modSettings::SaveUserSetting(AppProductName, "Settings", "Encoding", c.encoding);
        if (c.testMail) {
            testMode = true;
            // The previous backup case left its attachment list behind; a test mail must not pass
            // it on.
            attachmentList.clear();
        } else {
            backupMail("owner@example.net", {file(zipName, zip), file(notesName, notes)});
        }
        ASSERT_TRUE(send());
        ASSERT_TRUE(succeeded()) << bar.join(" | ").toStdString();
        ++n;
        // Each case decodes into its own folder, so parts from earlier cases cannot be mistaken
        // for this one's.
        const auto read = MailTest::readStrictly(spoolFile(n), dir.filePath(QStringLiteral("out%1").arg(n)));
        const QString id = MailTest::expectCleanHeaders(read, now);
        ids << id;

        const QStringList text = {
            c.testMail
                ? QString::fromUtf8("This is a test mailing by Sauvegarde Réseau ✓.")
                : QString::fromUtf8("This is an automatic mailing of backup files by Sauvegarde Réseau ✓."),
            "",
            c.testMail ? "A test attachment (attachment.txt) should be attached to this email."
                       : "Your backup files are attached.",
            "",
            "Message Date and Time: 05/03/2024 14:07:09",
            "Attachment Encoding: " + c.encoding,
            "",
            "Thank you,",
            "",
            QString::fromUtf8("Sauvegarde Réseau ✓"),
            QString::fromUtf8("Brevant Société"),
            "http://www.brevant.example.com",
        };
        // The strict reader hands back lines joined with LF, so the expected text is joined the
        // same way.
        EXPECT_TRUE(read.body.startsWith(text.join('\n') + '\n')) << read.body.left(400).toStdString();

        // Each entry is "type charset name", with "-" for an absent charset or name. In UUEncode
        // form only the text part exists, because the attachments are inside the body; the zip
        // part carries no charset.
        QStringList parts{"text/plain utf-8 -"};
        if (c.encoding == "MIME" && c.testMail)
            parts << "text/plain utf-8 attachment.txt";
        if (c.encoding == "MIME" && !c.testMail)
            parts << "application/zip - " + zipName << "text/plain utf-8 " + notesName;
        EXPECT_EQ(read.parts, parts);

        QList<QPair<QString, QByteArray>> expected;
        if (c.testMail)
            expected = {{"attachment.txt", testAttachment}};
        else
            expected = {{zipName, zip}, {notesName, notes}};
        ASSERT_EQ(read.attachments.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(read.attachments[i].name, expected[i].first);
            EXPECT_EQ(read.attachments[i].bytes, expected[i].second);
        }
    }
    // Every message must get its own Message-ID, so four sends must leave four distinct ids.
    ids.removeDuplicates();
    EXPECT_EQ(ids.size(), 4);
}

TEST_F(MailSendTest, ServerRefusalsFailTheSendWithTheirReply) {
    struct Case {
        QString to;
        QString password;
        QString statusStart;
        bool dataSent;
    };
    // The peer reacts to these inputs: a wrong password is refused at AUTH (535), "reject" at RCPT
    // TO (550), and "full" after the data (452). Only the last refusal comes after DATA was sent.
    const QList<Case> cases = {
        {"owner@example.net", "wrong", "Error: 535", false},
        {"reject@example.net", kPassword, "Error: 550 5.1.1 <reject@example.net>: Recipient address rejected",
         false},
        {"full@example.net", kPassword, "Error: 452 4.3.1 Insufficient system storage", true},
    };
    // The server's words stay with the backup mail's outcome, for the run's stored status.
    const QString refusedBy = "The mail server 127.0.0.1 refused: ";
    SmtpPeer peer(spool, "plain", "mailer", kPassword);
    ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
    for (const Case& c : cases) {
        // Log, status texts and FailureReason are cleared per case, so each case is judged only on
        // what it produced.
        QFile::remove(AppPaths::inProgramFolder("status.log"));
        bar.clear();
        FailureReason.clear();
        configure(peer.port(), "mailer", c.password, true);
        backupMail(c.to, {file("a.zip", "data")});
        ASSERT_TRUE(send()) << c.to.toStdString();
        EXPECT_FALSE(succeeded());
        ASSERT_FALSE(bar.isEmpty());
        EXPECT_TRUE(bar.last().startsWith(c.statusStart)) << bar.last().toStdString();
        EXPECT_EQ(log().contains("Send Standard: DATA"), c.dataSent) << c.to.toStdString();
        // FailureReason is the fixed prefix followed by the status text with its "Error: "
        // stripped, so the server's reply reaches the stored status word for word.
        EXPECT_EQ(FailureReason, refusedBy + bar.last().mid(QString("Error: ").size()));
        EXPECT_TRUE(FailureReason.startsWith(refusedBy + c.statusStart.mid(QString("Error: ").size())))
            << FailureReason.toStdString();
        // A refusal fails this mail only and never cancels the backup run.
        EXPECT_FALSE(CancelRequested);
    }
    EXPECT_TRUE(spooled().isEmpty());
}

TEST_F(MailSendTest, StartTlsWithTheTestCa) {
    ASSERT_TRUE(certsMade_);
    // The CA must be trusted before the peer is reached and for the whole send; the object lives
    // until the end of the test.
    TrustedCa trust(cert("good/ca.crt"));
    SmtpPeer peer(spool, "starttls", "mailer", kPassword, cert("good"));
    ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
    configure(peer.port(), "mailer", kPassword, true, true);
    const QByteArray bytes = MailTest::patternBytes(70000, 3);
    backupMail("owner@example.net", {file("Set_1.zip", bytes)});
    ASSERT_TRUE(send());
    EXPECT_TRUE(succeeded()) << bar.join(" | ").toStdString();
    const auto parts = MailTest::decodeAttachments("mime", spoolFile(), dir.filePath("out"));
    ASSERT_EQ(parts.size(), 1);
    EXPECT_EQ(parts[0].bytes, bytes);
    EXPECT_TRUE(bar.contains("Connecting to 127.0.0.1:" + QString::number(peer.port()) + " using TLS"));
    EXPECT_TRUE(bar.contains("Secure Session Connected"));
    const QString text = log();
    const qsizetype startTls = text.indexOf("Send Standard: STARTTLS");
    ASSERT_GE(startTls, 0);
    // indexOf returns -1 when a line is missing, so "greater than the STARTTLS position" fails
    // both when EHLO or AUTH is absent and when it came before the upgrade.
    EXPECT_GT(text.indexOf("Send SSL: EHLO "), startTls);
    EXPECT_GT(text.indexOf("Send SSL: AUTH LOGIN"), startTls);
    EXPECT_FALSE(text.contains("Send Standard: AUTH LOGIN")); // credentials only inside TLS
    EXPECT_FALSE(text.contains(kPassword));
}

TEST_F(MailSendTest, ImplicitTlsWithTheTestCa) {
    ASSERT_TRUE(certsMade_);
    TrustedCa trust(cert("good/ca.crt"));
    SmtpPeer peer(spool, "tls", {}, {}, cert("good"));
    ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
    // The transport is a shared instance, so this port stays set into later tests; the certificate
    // test sets it explicitly in each case.
    MailTransport::instance()->setImplicitTlsPort(peer.port()); // plays port 465
    // With SSL on and the port equal to the implicit-TLS port, the session is encrypted from the
    // first byte, so no "Send Standard:" line may appear.
    configure(peer.port(), {}, {}, false, true);
    backupMail("owner@example.net", {file("b.txt", "hello")});
    ASSERT_TRUE(send());
    EXPECT_TRUE(succeeded()) << bar.join(" | ").toStdString();
    EXPECT_EQ(spooled().size(), 1);
    const QString text = log();
    EXPECT_TRUE(text.contains("Connecting with SSL"));
    EXPECT_TRUE(text.contains("Creating secure connectiong"));
    EXPECT_TRUE(text.contains("Send SSL: HELO "));
    EXPECT_FALSE(text.contains("Send Standard:"));
}

TEST_F(MailSendTest, CertificatesThatMustNotPass) {
    ASSERT_TRUE(certsMade_);
    struct Case {
        const char* name;
        QString certSet;
        bool trustCa;
        bool implicit;
        bool testMode;
    };
    // The first case never trusts the CA; the second trusts it, but the certificate names another
    // host. Together they cover implicit TLS and STARTTLS, and the backup mail and the test mail.
    const QList<Case> cases = {
        {"untrusted issuer, implicit TLS, backup mail", "good", false, true, false},
        {"wrong host name, STARTTLS, test mail", "otherhost", true, false, true},
    };
    for (const Case& c : cases) {
        // Held in a unique_ptr so trust is added only when asked for, and is removed again when
        // the iteration ends.
        std::unique_ptr<TrustedCa> trust;
        if (c.trustCa)
            trust = std::make_unique<TrustedCa>(cert(c.certSet + "/ca.crt"));
        // A spool folder per case keeps an earlier case's messages out of the empty check below.
        QTemporaryDir caseSpool;
        SmtpPeer peer(caseSpool.path(), c.implicit ? "tls" : "starttls", "mailer", kPassword,
                      cert(c.certSet));
        ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
        MailTransport::instance()->setImplicitTlsPort(c.implicit ? peer.port() : 465);
        configure(peer.port(), "mailer", kPassword, true, true);
        FailureReason.clear();
        QFile::remove(AppPaths::inProgramFolder("status.log"));
        ScriptedMessageBoxes boxes;
        if (c.testMode)
            testMode = true;
        else
            backupMail("owner@example.net", {file("c.zip", "x")});
        ASSERT_TRUE(send()) << c.name;
        EXPECT_FALSE(succeeded()) << c.name;
        EXPECT_TRUE(QDir(caseSpool.path()).entryList({"*.eml"}).isEmpty()) << c.name;
        const QString reason = "Could not verify the certificate of 127.0.0.1: ";
        EXPECT_TRUE(bar.last().startsWith("Error: " + reason)) << c.name << ": " << bar.last().toStdString();
        EXPECT_TRUE(log().contains(reason)) << c.name;
        // Credentials must never be sent on a connection whose certificate failed, in either form.
        EXPECT_FALSE(log().contains(QRegularExpression("Send (SSL|Standard): AUTH"))) << c.name;
        // A test mail is given five seconds for its message box to appear; a backup mail is
        // watched for 200 ms to show that no box appears.
        waitUntil([&] { return !boxes.asked.isEmpty(); }, c.testMode ? 5000 : 200);
        if (c.testMode) {
            ASSERT_EQ(boxes.asked.size(), 1) << c.name;
            EXPECT_TRUE(boxes.asked[0].text.startsWith(reason));
            EXPECT_TRUE(FailureReason.isEmpty());
        } else {
            EXPECT_TRUE(boxes.asked.isEmpty()) << c.name; // nobody may be there to answer
            EXPECT_TRUE(FailureReason.startsWith(reason)) << FailureReason.toStdString();
        }
        // Reset so the next case's backupMail or test-mode choice starts clean.
        testMode = false;
    }
}

TEST_F(MailSendTest, SilentServerTimesOut) {
    SmtpPeer peer(spool, "silent");
    ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
    // Ticks of 10 ms make the greeting wait short; the 30 tick texts below, numbered 0 to 29, show
    // how many ticks a greeting is allowed before the send fails.
    MailTransport::instance()->setMailTimerInterval(10);
    configure(peer.port());
    backupMail("owner@example.net", {file("d.zip", "x")});
    ASSERT_TRUE(send());
    EXPECT_FALSE(succeeded());
    QStringList ticks;
    for (int i = 0; i < 30; ++i)
        ticks << QString("Connecting to Mail Server 127.0.0.1... (%1)").arg(i);
    const QStringList barTicks = bar.filter("Connecting to Mail Server");
    EXPECT_EQ(barTicks, ticks);
    const QString reason = "Could not connect to 127.0.0.1 - timed out (no greeting from the server)";
    EXPECT_EQ(bar.last(), "Error: " + reason);
    // The error goes only to the status bar; the progress box keeps the last tick text.
    EXPECT_EQ(box.last(), ticks.last()); // the status box keeps the last tick
    EXPECT_EQ(FailureReason, reason);
    // It fails the mail, not the run: the run goes on to its other destinations.
    EXPECT_FALSE(CancelRequested);
    EXPECT_FALSE(MailTransport::instance()->isActive());

    // A test mail's time-out ends only the test mail.
    FailureReason.clear();
    // The same silent peer is reused; a test mail's time-out must leave FailureReason empty.
    testMode = true;
    ASSERT_TRUE(send());
    EXPECT_FALSE(succeeded());
    EXPECT_FALSE(CancelRequested);
    EXPECT_TRUE(FailureReason.isEmpty());
}

TEST_F(MailSendTest, AServerThatNeverAnswersTheEndOfTheMessageIsGivenTheStandardsTime) {
    SmtpPeer peer(spool); // takes the data for "stall..." and never answers it
    ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
    // Each tick 20 ms: the ten minutes a server has for its answer take 12 s here.
    MailTransport::instance()->setMailTimerInterval(20);
    configure(peer.port());
    backupMail("stall@example.net", {file("s.zip", "some data")});
    // 180 s leaves room well beyond the 12 s wait plus connection and data.
    ASSERT_TRUE(send(180000));
    EXPECT_FALSE(succeeded());
    // The session connected and the whole message went out: the text says so.
    const QString reason =
        "No answer from 127.0.0.1 to the end of the message after 12 seconds (the mail may "
        "have arrived)";
    EXPECT_EQ(FailureReason, reason);
    EXPECT_EQ(bar.last(), "Error: " + reason);
    EXPECT_TRUE(log().contains(reason));
    // The wait counted its ticks past the allowance of the other steps.
    EXPECT_TRUE(bar.contains("Connecting to Mail Server 127.0.0.1... (599)"));
    EXPECT_FALSE(CancelRequested);
}

// A server that checks and stores the message before it answers the final ".": the mail
// counts as sent, once, whatever the ticks of the other steps allow.
TEST_F(MailSendTest, AServerThatAnswersTheEndOfTheMessageLateTookTheMail) {
    // Nothing here sets the tick interval, so it is whatever the shared transport already holds; a
    // success must not depend on it.
    SmtpPeer peer(spool); // answers the data for "late35..." after 35 s
    ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
    configure(peer.port());
    backupMail("late35@example.net", {file("l.zip", MailTest::patternBytes(5000, 4))});
    FailureReason.clear();
    // 300 s covers the peer's 35 s delay with a wide margin.
    ASSERT_TRUE(send(300000));
    EXPECT_TRUE(succeeded()) << FailureReason.toStdString();
    EXPECT_TRUE(FailureReason.isEmpty()) << FailureReason.toStdString();
    EXPECT_EQ(spooled(), QStringList{"1.eml"});
    EXPECT_TRUE(bar.contains("Message Sent"));
}

// A server that reads slowly: what the system still holds of the message after the
// program has written all of it is headway while it leaves, not a wait for the answer.
TEST_F(MailSendTest, AServerThatReadsSlowlyTakesTheWholeMessage) {
    // Built to read slowly, as the comment above says, so most of the message is still queued
    // after the program has finished writing it.
    SmtpPeer peer(spool, "plain", {}, {}, {}, 0, 100 * 1024);
    ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
    // Each tick 50 ms: a stall of 1.5 s fails the send, far less than the data takes.
    MailTransport::instance()->setMailTimerInterval(50);
    configure(peer.port());
    const QByteArray bytes = MailTest::patternBytes(1024 * 1024, 5);
    backupMail("owner@example.net", {file("big.zip", bytes)});
    FailureReason.clear();
    ASSERT_TRUE(send(600000));
    EXPECT_TRUE(succeeded()) << FailureReason.toStdString();
    EXPECT_EQ(spooled(), QStringList{"1.eml"});
    EXPECT_TRUE(MailTest::readFile(spoolFile()).contains("filename=\"big.zip\""));
}

// A Test click while a backup mail waits for the server's greeting: the test mail is
// refused, and the backup mail goes out as it was started, with its own attachments and
// texts, and reports its own end.
TEST_F(MailSendTest, ATestMailRefusedDuringABackupMailChangesNothingOfIt) {
    // This peer delays its greeting, which leaves time to press Test while the backup mail is
    // still waiting.
    SmtpPeer peer(spool, "plain", {}, {}, {}, 1500);
    ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
    configure(peer.port());
    backupMail("owner@example.net", {file("Set_1.zip", MailTest::patternBytes(1000, 3))});
    // Started directly rather than through send(), so the backup's handle is kept apart from the
    // test mail's.
    const MailSendHandle backup = modMail::StartMailSend(false, attachmentList);
    ASSERT_TRUE(modMail::SendActive());
    // The first tick text shows the backup mail is waiting for the greeting before the second
    // start is tried.
    ASSERT_TRUE(waitUntil([&] { return bar.contains("Connecting to Mail Server 127.0.0.1... (0)"); }, 30000));
    // A refused start returns a handle that is already done and failed, without waiting.
    const MailSendHandle test = modMail::StartMailSend(true); // the Test button pressed meanwhile
    EXPECT_TRUE(test->MailDone);
    EXPECT_FALSE(test->MailSucceeded);
    EXPECT_EQ(bar.last(), "Error: Another mail is being sent");
    EXPECT_FALSE(backup->MailDone);
    EXPECT_TRUE(modMail::SendActive());
    ASSERT_TRUE(waitUntil([&] { return backup->MailDone; }, 30000));
    EXPECT_TRUE(backup->MailSucceeded) << bar.join(" | ").toStdString();
    EXPECT_EQ(spooled(), QStringList{"1.eml"});
    const QByteArray message = MailTest::readFile(spoolFile());
    EXPECT_TRUE(message.contains("Your backup files are attached."));
    EXPECT_TRUE(message.contains("filename=\"Set_1.zip\""));
    EXPECT_FALSE(message.contains("attachment.txt"));
    EXPECT_TRUE(box.contains("Message Sent")); // a backup mail's status reaches the progress window
}

// An attachment that goes missing after the check before "DATA" fails the send in both
// forms; it never goes out as an empty part.
TEST_F(MailSendTest, AnAttachmentGoneWhileTheMessageIsSentFailsTheSend) {
    // Each encoding gets its own peer and spool folder, so one case's stored messages cannot
    // satisfy the other's empty check.
    for (const QString encoding : {"MIME", "UUEncode"}) {
        const QString caseSpool = dir.filePath("spool-" + encoding);
        SmtpPeer peer(caseSpool);
        ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
        configure(peer.port());
        modSettings::SaveUserSetting(AppProductName, "Settings", "Encoding", encoding);
        const QString gone = file("second-" + encoding + ".zip", "will be gone");
        backupMail("owner@example.net", {file("first-" + encoding + ".zip", "here"), gone});
        // Replaces SetUp's hook; it deletes the second file when the body starts being sent, after
        // the check made before DATA. The lambda captures gone by reference, and it stays valid
        // because the send ends within this iteration.
        MailHooks::setStatusBar([&](const QString& t) {
            bar << t;
            if (t == "Sending Mail . . .")
                QFile::remove(gone);
        });
        FailureReason.clear();
        ASSERT_TRUE(send()) << encoding.toStdString();
        EXPECT_FALSE(succeeded()) << encoding.toStdString();
        EXPECT_FALSE(QFileInfo::exists(gone));
        EXPECT_TRUE(
            bar.last().startsWith("Error: Could not read the attachment " + gone + " (File not found"))
            << bar.last().toStdString();
        EXPECT_TRUE(FailureReason.startsWith("Could not read the attachment")) << encoding.toStdString();
        // Without the final "." the server keeps nothing (a connection made now is greeted
        // once the aborted session has been served).
        ASSERT_TRUE(peer.greetsANewConnection());
        EXPECT_TRUE(QDir(caseSpool).entryList({"*.eml"}).isEmpty()) << encoding.toStdString();
    }
}

TEST_F(MailSendTest, IncompleteSettingsShowTheMessageAndThePreferences) {
    // Loads the texts the message box shows.
    modLanguages::LoadDefaultMessages();
    // Port 2525 has no peer behind it; the empty server setting stops the send before any
    // connection is tried.
    configure(2525);
    save("txtServer", "");
    ScriptedMessageBoxes boxes;
    const MailSendHandle send = modMail::StartMailSend(true);
    EXPECT_TRUE(send->MailDone);
    EXPECT_FALSE(send->MailSucceeded);
    ASSERT_EQ(boxes.asked.size(), 1);
    EXPECT_EQ(boxes.asked[0].text, "You must fill out email server preferences before sending mail.");
    EXPECT_EQ(boxes.asked[0].style, MsgBox::vbOKOnly);
    EXPECT_EQ(boxes.asked[0].title, AppTitle);
    EXPECT_EQ(preferencesShown, 1);
    // The settings are refused before any status text is produced.
    EXPECT_TRUE(bar.isEmpty());
    EXPECT_FALSE(MailTransport::instance()->isActive());
    // The settings are still logged, one line each, even though the send never starts.
    const QStringList lines = log().split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 7);
    EXPECT_TRUE(lines.last().endsWith(" SSL: False"));
}

TEST_F(MailSendTest, SettingsAndRecipients) {
    // Only what the preferences window writes first; no port stored yet.
    save("txtEmailTo", "tester@example.net");
    save("txtEmailFrom", "backup@example.org");
    save("txtServer", "smtp.example.org");
    save("txtUsername", "mailer");
    // The older scrambled password form is still read back to the plain password.
    save("txtPassword2", modSettings::ScrambleText(kPassword)); // the form older settings hold
    // A flag may also be stored as a word; "True" counts as on.
    save("chkAuth", "True");
    LoadedSet.CurrentDestination = 3;
    LoadedSet.Destinations[3].EmailID = "third@example.net";
    // false means a backup mail: the recipient comes from the current destination, and the port
    // falls back to 25 when none is stored.
    modMail::LoadMailSettings(false);
    EXPECT_EQ(MailTo, "third@example.net");
    EXPECT_EQ(MailPort, "25");
    EXPECT_EQ(MailPassword, kPassword);
    EXPECT_TRUE(MailUseAuth);
    EXPECT_FALSE(MailUseSsl);
    modMail::LoadMailSettings(true);
    EXPECT_EQ(MailTo, "tester@example.net");
    EXPECT_FALSE(log().contains(kPassword));
    // Each load logs the settings once, so two loads give two Auth lines.
    EXPECT_EQ(log().count(" Auth: True\r\n"), 2);

    // PortNumber skips leading spaces and reads digits up to the first non-digit; an empty string
    // or one with no leading digits gives 0.
    EXPECT_EQ(modMail::PortNumber("25"), 25);
    EXPECT_EQ(modMail::PortNumber("  587abc"), 587);
    EXPECT_EQ(modMail::PortNumber(""), 0);
    EXPECT_EQ(modMail::PortNumber("abc"), 0);
}

TEST_F(MailSendTest, StartErrorsEndTheSendAtOnce) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString status;
    };
    // Each case breaks one input after a valid setup. These start errors use "ERROR:" with a
    // number, unlike the "Error:" texts of failures that occur after the start.
    const QList<Case> cases = {
        {"flag neither number nor word", [this] { save("chkAuth", "yes"); }, "ERROR: 13 Type mismatch"},
        {"destination out of range", [] { LoadedSet.CurrentDestination = 31; },
         "ERROR: 9 Subscript out of range"},
        {"recipient with a line break",
         [] { LoadedSet.Destinations[2].EmailID = "a@b.c>\r\nRCPT TO:<victim@example.net"; },
         "ERROR: 5 The e-mail address holds a character that is not allowed (line break, \"<\" or \">\")"},
        {"sender with angle brackets", [this] { save("txtEmailFrom", "<x@y.z>"); },
         "ERROR: 5 The e-mail address holds a character that is not allowed (line break, \"<\" or \">\")"},
    };
    for (const Case& c : cases) {
        // Reconfiguring and calling backupMail each time undo the previous case's change (the
        // chkAuth word, the destination index or the address).
        configure(2525);
        backupMail("owner@example.net", {});
        c.arrange();
        bar.clear();
        const MailSendHandle send = modMail::StartMailSend(false, attachmentList);
        EXPECT_TRUE(send->MailDone) << c.name;
        EXPECT_FALSE(send->MailSucceeded) << c.name;
        // The status bar must hold exactly this one text: nothing else runs before the send ends.
        EXPECT_EQ(bar, QStringList{c.status}) << c.name;
        EXPECT_FALSE(MailTransport::instance()->isActive()) << c.name;
    }
}

TEST_F(MailSendTest, MissingAttachmentFailsBeforeAnyDataIsSent) {
    SmtpPeer peer(spool);
    ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
    configure(peer.port());
    // The second path is never written, so the check before DATA finds it missing.
    backupMail("owner@example.net", {file("here.zip", "x"), dir.filePath("gone.zip")});
    ASSERT_TRUE(send());
    EXPECT_FALSE(succeeded());
    EXPECT_EQ(bar.last(),
              "Error: Could not read the attachment " + dir.filePath("gone.zip") + " (File not found)");
    EXPECT_TRUE(FailureReason.startsWith("Could not read the attachment "));
    // The failure comes before DATA, so nothing of the message reaches the server and the spool
    // stays empty.
    EXPECT_FALSE(log().contains("Send Standard: DATA"));
    EXPECT_TRUE(spooled().isEmpty());
}
