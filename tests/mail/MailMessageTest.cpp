// The message data: golden MIME and UUEncode messages, the signature forms, the content
// types and the attachment list rules.
#include "mail/MailMessage.h"
#include "MailTestSupport.h"
#include "core/VbError.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace MailMessage;

namespace {
// Only the comments field varies between tests; the signature layout depends on it, as
// SignatureForms shows.
Identity identity(const QString& comments) {
    return Identity{"Brevant Backup", "Brevant Software", comments, 1, 0};
}

// Builds Inputs with a fixed `now` and a fixed messageId so that Compose yields the same bytes on
// every run. `uuencode` picks the UUEncode form over MIME, and `testMode` selects the test-mailing
// text with its single attachment note.
Inputs inputs(const QString& comments, bool uuencode, bool testMode = false) {
    Inputs in;
    in.identity = identity(comments);
    in.from = "backup@example.org";
    in.to = "owner@example.net";
    in.testMode = testMode;
    in.uuencode = uuencode;
    // The 3600-second offset is what the golden Date headers print as "+0100". The "Message Date
    // and Time" line shows the same local clock time, written day first.
    in.now = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::OffsetFromUTC, 3600);
    // A preset id goes into the header unchanged; EveryMessageHasItsOwnId clears it to see the
    // generated form.
    in.messageId = "20240305130709000.Golden@example.org";
    return in;
}

// Joins the lines with CRLF and ends the last one with CRLF as well, so a closing "." element
// becomes the ".\r\n" end-of-data line that Compose emits.
QByteArray lines(const QStringList& l) {
    return (l.join("\r\n") + "\r\n").toUtf8();
}

// The MIME form's body text between the part header and its "Attachment Encoding" line, shared so
// the golden message stays readable.
const QStringList kBackupText = {
    "This is an automatic mailing of backup files by Brevant Backup.",
    "",
    "Your backup files are attached.",
    "",
    "Message Date and Time: 05/03/2024 14:07:09",
};
} // namespace

// Byte-exact MIME message: the .txt part gets a charset from its bytes, the .zip part only a
// content type from its extension, and both bodies are base64 followed by a blank line.
TEST(MailMessage, GoldenMimeWithTwoAttachments) {
    QTemporaryDir dir;
    ASSERT_TRUE(MailTest::writeFile(dir.filePath("notes.txt"), "hello\r\n"));
    ASSERT_TRUE(MailTest::writeFile(dir.filePath("Set_1.zip"), "PK"));
    Inputs in = inputs("www.brevant.example.com", false);
    // Entries are CRLF-separated; the trailing CRLF leaves an empty entry, which AttachmentEntries
    // drops.
    in.attachmentList = dir.filePath("notes.txt") + "\r\n" + dir.filePath("Set_1.zip") + "\r\n";
    const QByteArray expected = lines(QStringList{
                                          "From: \"Brevant Backup\" <backup@example.org>",
                                          "To: \"owner@example.net\" <owner@example.net>",
                                          "Subject: Brevant Backup - Backup Files",
                                          "Date: Tue, 5 Mar 2024 14:07:09 +0100",
                                          "Message-ID: <20240305130709000.Golden@example.org>",
                                          "MIME-Version: 1.0",
                                          "Content-Type: multipart/mixed; boundary=\"KVSOFT\"",
                                          "X-Mailer: Brevant Backup",
                                          "X-MimeOLE: Produced by Brevant Backup 1.0",
                                          "",
                                          "This is a multi-part message in MIME format.",
                                          "--KVSOFT",
                                          "Content-Type: text/plain; charset=us-ascii",
                                          "",
                                      } +
                                      kBackupText +
                                      QStringList{
                                          "Attachment Encoding: MIME",
                                          "",
                                          "Thank you,",
                                          "",
                                          "Brevant Backup",
                                          "Brevant Software",
                                          "http://www.brevant.example.com",
                                          "--KVSOFT",
                                          "Content-Type: text/plain; charset=us-ascii",
                                          "Content-Transfer-Encoding: base64",
                                          "Content-Disposition: attachment; filename=\"notes.txt\"",
                                          "",
                                          "aGVsbG8NCg==",
                                          "",
                                          "--KVSOFT",
                                          "Content-Type: application/zip",
                                          "Content-Transfer-Encoding: base64",
                                          "Content-Disposition: attachment; filename=\"Set_1.zip\"",
                                          "",
                                          "UEs=",
                                          "",
                                          "--KVSOFT--",
                                          ".",
                                      });
    // Any change in header order, blank lines or boundary text breaks this comparison.
    EXPECT_EQ(Compose(in), expected);
}

// The UUEncode test mail has no MIME headers: From carries only the bracketed address, To the bare
// address, and the attachment follows the signature as a "begin 664" block.
TEST(MailMessage, GoldenUUEncodeTestMail) {
    QTemporaryDir dir;
    ASSERT_TRUE(MailTest::writeFile(dir.filePath("attachment.txt"), "Cat"));
    Inputs in = inputs("brevant.example", true, true);
    in.attachmentList = dir.filePath("attachment.txt") + "\r\n";
    const QByteArray expected = lines({
        "From: <backup@example.org>",
        "To: owner@example.net",
        "Subject: Brevant Backup - Backup Files",
        "Date: Tue, 5 Mar 2024 14:07:09 +0100",
        "Message-ID: <20240305130709000.Golden@example.org>",
        "X-Mailer: Brevant Backup",
        "Content-Type: text/plain;charset=us-ascii",
        "",
        "This is a test mailing by Brevant Backup.",
        "",
        "A test attachment (attachment.txt) should be attached to this email.",
        "",
        "Message Date and Time: 05/03/2024 14:07:09",
        "Attachment Encoding: UUEncode",
        "",
        "Thank you,",
        "",
        "Brevant Backup by Brevant Software",
        "http://www.brevant.example",
        "",
        "begin 664 attachment.txt",
        "#0V%T",
        "`",
        "end",
        "",
        "",
        ".",
    });
    // After "end", two empty lines come before the terminating ".".
    EXPECT_EQ(Compose(in), expected);
}

// A text or a "begin" name beyond ASCII: the UUEncode form's body goes as UTF-8 in
// quoted-printable under MIME headers that say so; the MIME form's text part the same way,
// and a text attachment names the character set of its bytes.
TEST(MailMessage, TextAndNamesBeyondAsciiGoQuotedPrintable) {
    QTemporaryDir dir;
    const QString name = QString::fromUtf8("Grüße.txt");
    ASSERT_TRUE(MailTest::writeFile(dir.filePath(name), "Cat"));
    Inputs in = inputs("brevant.example", true, true);
    in.identity.productName = QString::fromUtf8("Sicherung Müller");
    in.attachmentList = dir.filePath(name) + "\r\n";
    // The non-ASCII product name turns X-Mailer into a UTF-8 encoded-word and adds MIME headers
    // that declare utf-8 quoted-printable.
    const QByteArray uu = Compose(in);
    EXPECT_TRUE(
        uu.contains("\r\nMessage-ID: <20240305130709000.Golden@example.org>\r\nX-Mailer: =?UTF-8?B?"));
    EXPECT_TRUE(uu.contains("?=\r\nMIME-Version: 1.0\r\nContent-Type: text/plain;charset=utf-8\r\n"
                            "Content-Transfer-Encoding: quoted-printable\r\n\r\n"));
    // Everything after the first blank line is the body; each non-ASCII letter appears as its
    // UTF-8 bytes in =XX form, including inside the "begin" name.
    EXPECT_EQ(uu.mid(uu.indexOf("\r\n\r\n") + 4),
              lines({
                  "This is a test mailing by Sicherung M=C3=BCller.",
                  "",
                  "A test attachment (attachment.txt) should be attached to this email.",
                  "",
                  "Message Date and Time: 05/03/2024 14:07:09",
                  "Attachment Encoding: UUEncode",
                  "",
                  "Thank you,",
                  "",
                  "Sicherung M=C3=BCller by Brevant Software",
                  "http://www.brevant.example",
                  "",
                  "begin 664 Gr=C3=BC=C3=9Fe.txt",
                  "#0V%T",
                  "`",
                  "end",
                  "",
                  "",
                  ".",
              }));

    // The name alone is reason enough.
    in.identity.productName = "Brevant Backup";
    // The product name is ASCII again, but the non-ASCII attachment name alone keeps the whole
    // body quoted-printable.
    const QByteArray nameOnly = Compose(in);
    EXPECT_TRUE(nameOnly.contains("\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\nThis is a test"));
    EXPECT_TRUE(nameOnly.contains("\r\nbegin 664 Gr=C3=BC=C3=9Fe.txt\r\n"));

    in.identity.productName = QString::fromUtf8("Sicherung Müller");
    in.uuencode = false;
    // In MIME form the text part takes utf-8 quoted-printable. The attachment, whose bytes are
    // ASCII, still gets charset=us-ascii plus a name parameter, because its name is not ASCII.
    const QByteArray mime = Compose(in);
    EXPECT_TRUE(mime.contains("--KVSOFT\r\nContent-Type: text/plain; charset=utf-8\r\n"
                              "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
                              "This is a test mailing by Sicherung M=C3=BCller.\r\n"));
    EXPECT_TRUE(mime.contains("--KVSOFT\r\nContent-Type: text/plain; charset=us-ascii; name=\""));
}

// With messageId cleared, Compose generates one: 17 digits, a dot, 20 characters from [A-Za-z0-8],
// then the sender's domain.
TEST(MailMessage, EveryMessageHasItsOwnId) {
    Inputs in = inputs("brevant.com", false);
    in.messageId.clear();
    const QRegularExpression id("\r\nMessage-ID: <([0-9]{17}\\.[A-Za-z0-8]{20})@example\\.org>\r\n");
    // Both calls use the same `now`, so only the random tail can tell the two ids apart.
    const QRegularExpressionMatch first = id.match(QString::fromLatin1(Compose(in)));
    const QRegularExpressionMatch second = id.match(QString::fromLatin1(Compose(in)));
    ASSERT_TRUE(first.hasMatch());
    ASSERT_TRUE(second.hasMatch());
    // The digit prefix matches the golden id's prefix, so it comes from in.now and not from the
    // system clock.
    EXPECT_TRUE(first.captured(1).startsWith("20240305130709000."));
    EXPECT_NE(first.captured(1), second.captured(1));
}

TEST(MailMessage, SignatureFormsByDots) {
    EXPECT_EQ(SignatureLines(identity("brevant")),
              QStringList({"Brevant Backup by Brevant Software", "http://www.brevant"}));
    EXPECT_EQ(SignatureLines(identity("brevant.com")),
              QStringList({"Brevant Backup by Brevant Software", "http://www.brevant.com"}));
    EXPECT_EQ(SignatureLines(identity("www.brevant.com")),
              QStringList({"Brevant Backup", "Brevant Software", "http://www.brevant.com"}));
}

// An empty attachment list still opens the boundary once for the text part and closes it with
// "--KVSOFT--" before the end line.
TEST(MailMessage, NoAttachmentsStillClosesTheMultipart) {
    const QByteArray data = Compose(inputs("brevant.com", false));
    EXPECT_TRUE(data.endsWith("http://www.brevant.com\r\n--KVSOFT--\r\n.\r\n"));
    EXPECT_EQ(data.count("--KVSOFT\r\n"), 1);
}

TEST(MailMessage, ContentTypes) {
    // Only the last extension counts, matched without regard to case; a name with no extension or
    // an empty one falls back to application/octet-stream.
    const QList<QPair<QString, QString>> cases = {
        {"attachment.txt", "text/plain"},
        {"Set_1.zip", "application/zip"},
        {"Set_1.zip.bf", "application/octet-stream"},
        {"backup.tar.gz", "application/octet-stream"},
        {"a.GZ", "application/x-gzip"},
        {"page.HTM", "text/html"},
        {"page.html", "text/html"},
        {"p.jpg", "image/jpeg"},
        {"p.gif", "image/gif"},
        {"t.tar", "application/x-tar"},
        {"README", "application/octet-stream"},
        {"x.", "application/octet-stream"},
    };
    for (const auto& [name, type] : cases)
        EXPECT_EQ(ContentTypeForFile(name), type) << name.toStdString();
}

// FileNameFromPath cuts at the last "/", so a trailing slash yields "". SafeAttachmentName turns
// each quote, CR, LF and backslash into "_" and keeps non-ASCII letters. AttachmentEntries skips
// empty entries. IsUUEncode accepts only the exact, case-sensitive word.
TEST(MailMessage, FileNamesAndEntries) {
    EXPECT_EQ(FileNameFromPath("/home/u/tmp/Set 1.zip"), "Set 1.zip");
    EXPECT_EQ(FileNameFromPath("plain.txt"), "plain.txt");
    EXPECT_EQ(FileNameFromPath("/home/u/"), "");
    EXPECT_EQ(FileNameFromPath("/home/u/back\\slash.txt"), "back\\slash.txt"); // "\" is a name character here
    EXPECT_EQ(SafeAttachmentName("evil\"\r\nBcc: x\\y.txt"), "evil___Bcc: x_y.txt");
    EXPECT_EQ(SafeAttachmentName("Grüße.txt"), "Grüße.txt");
    EXPECT_EQ(AttachmentEntries("/a\r\n/b\r\n"), QStringList({"/a", "/b"}));
    EXPECT_EQ(AttachmentEntries("\r\n/a\r\n\r\n"), QStringList({"/a"}));
    EXPECT_TRUE(IsUUEncode("UUEncode"));
    EXPECT_FALSE(IsUUEncode("uuencode"));
    EXPECT_FALSE(IsUUEncode("MIME"));
    EXPECT_FALSE(IsUUEncode(""));
}

// The quote, LF and CR in the name each become "_" in both forms, so no extra header line can be
// started from the file name.
TEST(MailMessage, HostileFileNameCannotBreakTheHeaders) {
    QTemporaryDir dir;
    const QString name = "x\".txt\nContent-Type: text\r";
    ASSERT_TRUE(MailTest::writeFile(dir.filePath(name), "data"));
    Inputs in = inputs("brevant.com", false);
    // A single entry without a trailing CRLF is still taken as one attachment.
    in.attachmentList = dir.filePath(name);
    const QByteArray mime = Compose(in);
    EXPECT_TRUE(mime.contains("filename=\"x_.txt_Content-Type: text_\"\r\n"));
    in.uuencode = true;
    EXPECT_TRUE(Compose(in).contains("\r\nbegin 664 x_.txt_Content-Type: text_\r\n"));
}

TEST(MailMessage, BlanksAroundAnEntryShowTrimmedButTheFileIsReadAsListed) {
    QTemporaryDir dir;
    const QString path = dir.filePath(" padded.txt ");
    ASSERT_TRUE(MailTest::writeFile(path, "abc"));
    Inputs in = inputs("brevant.com", false);
    // Trimming the entry removes only the trailing blank, so the shown filename keeps its leading
    // one, while the file itself is opened under the full listed path.
    in.attachmentList = path; // the leading blank is part of the file name's folder part
    // DataSource hands the message out in pieces; draining it with next() until atEnd() gives the
    // same bytes as Compose, plus status texts along the way.
    DataSource source(in);
    QStringList statuses;
    QByteArray data;
    // Pieces without a status only carry data; a single attachment yields exactly one "Encoding
    // Attachment" status.
    while (!source.atEnd()) {
        const auto piece = source.next();
        if (!piece.status.isEmpty())
            statuses << piece.status;
        data += piece.data;
    }
    EXPECT_EQ(statuses, QStringList{"Encoding Attachment " + path.trimmed() + " . . ."});
    EXPECT_TRUE(data.contains("filename=\" padded.txt\"\r\n\r\nYWJj\r\n"));
}

// A listed file that cannot be read raises VbError out of Compose instead of being skipped.
TEST(MailMessage, UnreadableAttachmentRaises) {
    QTemporaryDir dir;
    Inputs in = inputs("brevant.com", true);
    in.attachmentList = dir.filePath("gone.zip");
    EXPECT_THROW(Compose(in), VbError);
}

// Names and a product beyond ASCII: the headers carry ASCII only (the session negotiates no
// eight-bit headers) and a mail reader's strict parser gets every name back whole.
TEST(MailMessage, NamesBeyondAsciiDecodeCleanly) {
    QTemporaryDir dir;
    const QString name = QString::fromUtf8("Grüße 'Réseau' €.zip");
    const QByteArray bytes = MailTest::patternBytes(3000);
    ASSERT_TRUE(MailTest::writeFile(dir.filePath(name), bytes));
    ASSERT_TRUE(MailTest::writeFile(dir.filePath("plain.txt"), "plain"));
    // Test mode together with MIME form, a non-ASCII product name and a non-ASCII attachment name,
    // next to an ASCII attachment name for comparison.
    Inputs in = inputs("www.brevant.example.com", false, true);
    in.identity.productName = QString::fromUtf8("Sicherung Müller");
    in.attachmentList = dir.filePath(name) + "\r\n" + dir.filePath("plain.txt");
    const QByteArray mime = Compose(in);
    // Everything up to the first blank line is the top-level header block; its Subject has to be a
    // UTF-8 encoded-word, because the headers stay ASCII.
    const QByteArray head = mime.left(mime.indexOf("\r\n\r\n"));
    EXPECT_TRUE(head.contains("\r\nSubject: =?UTF-8?B?")) << head.toStdString();
    // The ASCII name keeps its plain parameter.
    EXPECT_TRUE(mime.contains("Content-Disposition: attachment; filename=\"plain.txt\"\r\n"));

    // Dropping the last three bytes removes the ".\r\n" end line, leaving a plain message file for
    // the parser.
    ASSERT_TRUE(MailTest::writeFile(dir.filePath("mail.eml"), mime.left(mime.size() - 3))); // without "."
    const auto read = MailTest::readStrictly(dir.filePath("mail.eml"), dir.filePath("out"));
    // DEFECTS and RAW8BIT must both be 0: the strict parser found nothing malformed and no
    // unencoded 8-bit bytes.
    EXPECT_EQ(read.report.value("DEFECTS"), "0");
    EXPECT_EQ(read.report.value("RAW8BIT"), "0");
    EXPECT_EQ(read.report.value("SUBJECT"), QString::fromUtf8("Sicherung Müller - Backup Files"));
    EXPECT_EQ(read.report.value("FROM"), QString::fromUtf8("Sicherung Müller <backup@example.org>"));
    ASSERT_EQ(read.attachments.size(), 2);
    // The encoded name decodes back to the exact original, and the 3000 pattern bytes come back
    // intact.
    EXPECT_EQ(read.attachments[0].name, name);
    EXPECT_EQ(read.attachments[0].bytes, bytes);
    EXPECT_EQ(read.attachments[1].name, "plain.txt");
}
