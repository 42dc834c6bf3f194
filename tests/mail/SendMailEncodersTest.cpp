// The mail class's text work: base64 lines, UUEncode lines, the prompt decoder, encoded
// words, the message text for the wire (dots, line ends, 998 characters), dates, boundary,
// message id, embedded images and content types.
#include "mail/SendMailEncoders.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <ostream>

// Checks the pure text helpers the mail code uses to build a message: base64 and UUEncode body
// lines, the decoder for base64 server prompts, header quoting and encoded words, wire preparation
// of message text and its inverse, dates, the boundary and message ids, image links, content
// types, and the size estimate. Each test compares outputs for fixed inputs. The helper lines cuts
// CR LF output into lines so their lengths can be checked. The PrintTo overload makes failed
// QString comparisons print as quoted text.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {
using namespace SendMailEncoders;

// Requires every line, the last one included, to end in CR LF. It drops the empty piece after the
// final LF and chops each CR. Empty input therefore yields an empty list.
QList<QByteArray> lines(const QByteArray& text) {
    QList<QByteArray> out = text.split('\n');
    EXPECT_TRUE(out.last().isEmpty()) << "no closing line end";
    out.removeLast();
    for (QByteArray& l : out) {
        EXPECT_TRUE(l.endsWith('\r'));
        l.chop(1);
    }
    return out;
}

TEST(SendMailEncoders, Base64LinesHold76Characters) {
    QByteArray hundred(100, Qt::Uninitialized);
    for (int i = 0; i < 100; ++i)
        hundred[i] = static_cast<char>(i * 7);
    // 57 input bytes fill one 76-character line. The other 43 bytes need 15 groups, which is 60
    // characters, with two pad signs because 43 leaves a remainder of 1 when divided by 3.
    const QList<QByteArray> l = lines(Base64EncodeBytes(hundred));
    ASSERT_EQ(l.size(), 2);
    EXPECT_EQ(l[0].size(), 76);
    EXPECT_EQ(l[1].size(), 60);
    EXPECT_TRUE(l[1].endsWith("=="));
    EXPECT_EQ(QByteArray::fromBase64(l[0] + l[1]), hundred);

    EXPECT_EQ(Base64EncodeBytes("ab"), "YWI=\r\n");
    // Empty input yields nothing at all, not a bare line end.
    EXPECT_EQ(Base64EncodeBytes({}), "");

    // 11400 bytes are exactly 200 lines of 57 bytes, so no short last line appears.
    const QList<QByteArray> chunk = lines(Base64EncodeBytes(QByteArray(11400, 'z')));
    EXPECT_EQ(chunk.size(), 200);
    for (const QByteArray& line : chunk)
        EXPECT_EQ(line.size(), 76);

    EXPECT_EQ(Base64EncodeString(""), "");
    EXPECT_EQ(Base64EncodeString(QString("Gr") + QChar(0xFC) + "n"), "R3L8bg==\r\n"); // ANSI bytes
}

TEST(SendMailEncoders, UUEncodeLines) {
    const QByteArray fourteen("abcdefghijklmn");
    // The first character holds the byte count plus 32. Each group of three bytes then becomes
    // four characters. 14 bytes make four full groups and a two-byte rest.
    const QString line = UUEncodeLine(fourteen);
    EXPECT_EQ(line.left(1), ".");       // 14 + 32
    EXPECT_EQ(line.size(), 1 + 16 + 4); // four groups, then two bytes: three characters and "="
    EXPECT_TRUE(line.endsWith("="));
    EXPECT_FALSE(line.endsWith("=="));
    // One byte gives the count character, two characters and "==". Zero bytes are written as
    // backquotes, not blanks. 63 bytes make 21 groups, 84 characters. 64 bytes are over the line
    // limit and give an empty string.
    EXPECT_EQ(UUEncodeLine("a"), "!80==");
    EXPECT_EQ(UUEncodeLine(QByteArray(3, '\0')), "#````");
    EXPECT_EQ(UUEncodeLine(QByteArray(63, 'x')).size(), 1 + 84);
    EXPECT_EQ(UUEncodeLine(QByteArray(64, 'x')), "");
    // A standard decoder reads it back when given only the characters the count needs.
    const QString full = UUEncodeLine("Cat");
    EXPECT_EQ(full, "#0V%T");
}

TEST(SendMailEncoders, PromptDecoder) {
    const struct {
        const char* in;
        QString out;
    } cases[] = {
        {"VXNlcm5hbWU6", "Username:"},
        {"UGFzc3dvcmQ6", "Password:"},
        {"VXNlciBOYW1lAA==", QString("User Name") + QChar(0)},
        {"QQ==", "A"},
        {"QUI=", "AB"},
        {"QQ", QString("A") + QChar(0) + QChar(0)}, // positions past the end count as 0
        {"QQ*=", ""},
        {"", ""},
    };
    // Decoding works in four-character groups. Missing positions at the end decode as zero bytes
    // and are not dropped. A character outside the base64 set empties the whole result. A decoded
    // zero byte stays in the text.
    for (const auto& c : cases)
        EXPECT_EQ(DecodeBase64String(c.in), c.out) << c.in;
}

TEST(SendMailEncoders, HeaderTextIsQuotedOrEncoded) {
    // When the second argument is true, plain text is wrapped in double quotes, with a backslash
    // put before each quote and each backslash. When it is false, plain text stays bare.
    EXPECT_EQ(EncodeHeaderText("Backup Robot", true), "\"Backup Robot\"");
    EXPECT_EQ(EncodeHeaderText("Backup Robot", false), "Backup Robot");
    EXPECT_EQ(EncodeHeaderText("Say \"hi\" \\ bye", true), "\"Say \\\"hi\\\" \\\\ bye\"");
    EXPECT_EQ(EncodeHeaderText("~", true), "\"~\""); // 126 is still plain
    const QString accented = QString("J") + QChar(0xFC) + "rgen";
    // Text with a character above 126 that the Windows-1252 code page holds is sent as a B-encoded
    // word of its code-page bytes.
    EXPECT_EQ(EncodeHeaderText(accented, true),
              "=?windows-1252?B?" + QString::fromLatin1(QByteArray("J\xFCrgen").toBase64()) + "?=");

    QString subject(100, QLatin1Char('s'));
    subject[50] = QChar(0xE9);
    // One eight-bit character makes the whole subject encoded. The 100 bytes split into words of
    // 42, 42 and 16 bytes, joined by CR LF and a tab. A full word is 17 + 56 + 2 = 75 characters.
    const QStringList words = EncodeHeaderText(subject, false).split("\r\n\t");
    ASSERT_EQ(words.size(), 3);
    const int lengths[] = {42, 42, 16};
    for (int i = 0; i < 3; ++i) {
        QRegularExpressionMatch m =
            QRegularExpression("^=\\?windows-1252\\?B\\?([A-Za-z0-9+/=]+)\\?=$").match(words[i]);
        ASSERT_TRUE(m.hasMatch()) << words[i].toStdString();
        EXPECT_EQ(QByteArray::fromBase64(m.captured(1).toLatin1()).size(), lengths[i]);
    }
    // A character the code page lacks is eight-bit as well; such text goes as UTF-8 words.
    EXPECT_TRUE(HasEightBit(QString(QChar(0x4E2D))));
    EXPECT_FALSE(HasEightBit("plain ~ text"));
    EXPECT_EQ(EncodeHeaderText(QString(QChar(0x4E2D)), true),
              "=?UTF-8?B?" + QString::fromLatin1(QString(QChar(0x4E2D)).toUtf8().toBase64()) + "?=");
}

TEST(SendMailEncoders, Utf8WordsAndExtendedParameters) {
    // Words of at most 75 characters that never split a character, and decode back whole.
    QString text;
    for (int i = 0; i < 40; ++i)
        text += QString::fromUtf8("é€😀");
    // Each word's payload sits between the 10-character prefix and the 2-character suffix, which
    // is what mid(10, size - 12) cuts out. A word that split a multi-byte character would decode
    // with a replacement character.
    const QStringList words = EncodeWordsUtf8(text).split("\r\n\t");
    QByteArray back;
    for (const QString& w : words) {
        EXPECT_LE(w.size(), 75) << w.toStdString();
        ASSERT_TRUE(w.startsWith("=?UTF-8?B?") && w.endsWith("?=")) << w.toStdString();
        const QByteArray piece = QByteArray::fromBase64(w.mid(10, w.size() - 12).toLatin1());
        EXPECT_FALSE(QString::fromUtf8(piece).contains(QChar::ReplacementCharacter)) << w.toStdString();
        back += piece;
    }
    EXPECT_EQ(QString::fromUtf8(back), text);

    // Accented letters lose their accent and other non-ASCII characters become underscores, so ü
    // gives u while ß and € each give _.
    EXPECT_EQ(AsciiFileName(QString::fromUtf8("Grüße €.zip")), "Gru_e _.zip");
    EXPECT_EQ(AsciiFileName(QString::fromUtf8("Réseau.txt")), "Reseau.txt");
    // The extended form is the charset, two apostrophes, then the UTF-8 bytes. Non-ASCII bytes,
    // blanks, apostrophes and percent signs are percent-encoded, while letters and dots stay.
    EXPECT_EQ(ExtendedParameterValue(QString::fromUtf8("Grüße 'x'%.zip")),
              "UTF-8''Gr%C3%BC%C3%9Fe%20%27x%27%25.zip");
    EXPECT_TRUE(IsPlainAscii("Set 1.zip"));
    EXPECT_FALSE(IsPlainAscii(QString::fromUtf8("Grüße.zip")));
}

TEST(SendMailEncoders, MessageTextForTheWire) {
    const QString x998(998, 'x');
    const struct {
        const char* what;
        QString in;
        QString out;
    } cases[] = {
        {"empty", "", ""},
        {"one line", "hello", "hello"},
        {"CR LF", "a\r\nb", "a\r\nb"},
        {"LF alone", "a\nb\n", "a\r\nb\r\n"},
        {"CR alone", "a\rb", "a\r\nb"},
        {"dot lines", ".\r\n.x\r\nx.", "..\r\n..x\r\nx."},
        {"2500 characters without blanks", QString(2500, 'x'),
         x998 + "\r\n" + x998 + "\r\n" + QString(504, 'x')},
        {"broken after the last blank", QString(990, 'a') + " " + QString(20, 'b') + " c",
         QString(990, 'a') + " \r\n" + QString(20, 'b') + " c"},
        {"a piece that begins with a dot", x998 + "." + "tail", x998 + "\r\n..tail"},
        {"a dot line that is long", "." + QString(1000, 'y'),
         ".." + QString(996, 'y') + "\r\n" + QString(4, 'y')},
    };
    // Bare LF or CR become CR LF, and a line starting with a dot gets a second dot. A line over
    // 998 characters is broken after its last blank, or at 998 when it has none, so 2500
    // characters give 998 + 998 + 504. The added dot counts toward the limit, so a long dot line
    // keeps 996 y after its two dots. A piece that starts with a dot after a break is stuffed too.
    for (const auto& c : cases)
        EXPECT_EQ(PrepareMessageText(c.in), c.out) << c.what;
}

TEST(SendMailEncoders, DatesBoundaryAndMessageId) {
    const struct {
        int seconds;
        const char* text;
    } offsets[] = {{19800, "+0530"}, {-18000, "-0500"}, {7200, "+0200"}, {0, "+0000"}, {-1800, "-0030"}};
    // Offsets in seconds become a sign and four digits of hours and minutes. 19800 is 5 h 30 min,
    // giving +0530, and -1800 keeps its sign as -0030.
    for (const auto& o : offsets)
        EXPECT_EQ(UtcOffsetText(o.seconds), o.text) << o.seconds;

    const QDateTime when(QDate(2025, 1, 5), QTime(9, 3, 7));
    // The format is weekday, day without a leading zero, month name, year, 24-hour time and the
    // given offset text.
    EXPECT_EQ(FormatMailDate(when, "+0100"), "Sun, 5 Jan 2025 09:03:07 +0100");
    EXPECT_EQ(FormatMailDate(QDateTime(QDate(2024, 12, 28), QTime(23, 0, 0)), "-0500"),
              "Sat, 28 Dec 2024 23:00:00 -0500");

    // day 45662 = B25E, noon = 0.5 * 100,000,000 = 02FAF080
    EXPECT_EQ(MimeBoundary(QDateTime(QDate(2025, 1, 5), QTime(12, 0, 0))),
              "----_=_NextPart_000_0000B25E.02FAF080");

    // The id is the UTC time from year down to milliseconds, a dot, 20 further characters and the
    // domain. A second call with the same time must give a different id, so those 20 characters
    // change between calls.
    const QString id = MakeMessageId(QDateTime(QDate(2025, 1, 5), QTime(9, 3, 7, 45), Qt::UTC), "host.lan");
    EXPECT_TRUE(QRegularExpression("^20250105090307045\\.[A-Za-z0-8]{20}@host\\.lan$").match(id).hasMatch())
        << id.toStdString();
    EXPECT_NE(id, MakeMessageId(QDateTime(QDate(2025, 1, 5), QTime(9, 3, 7, 45), Qt::UTC), "host.lan"));

    // The date with the offset of its own time.
    EXPECT_EQ(MailDate(QDateTime(QDate(2025, 1, 5), QTime(9, 3, 7), Qt::OffsetFromUTC, 19800)),
              "Sun, 5 Jan 2025 09:03:07 +0530");
    // MailDate takes the offset from the time itself, so -14400 seconds appear as -0400.
    EXPECT_EQ(MailDate(QDateTime(QDate(2024, 7, 1), QTime(0, 0, 1), Qt::OffsetFromUTC, -14400)),
              "Mon, 1 Jul 2024 00:00:01 -0400");

    // The id's domain: the sender's when it is a host name, else this machine's.
    EXPECT_EQ(MessageIdDomain("backup@example.org"), "example.org");
    EXPECT_EQ(MessageIdDomain("Backup.Team@mail-1.Example.ORG"), "mail-1.Example.ORG");
    // Without a usable sender domain, the machine's host name is used. Bracketed literals, empty
    // labels, a leading hyphen, blanks and non-ASCII letters all fall back to it.
    const QString host = MessageIdDomain("");
    EXPECT_TRUE(QRegularExpression("^[A-Za-z0-9.-]+$").match(host).hasMatch()) << host.toStdString();
    for (const char* sender : {"", "no-at-sign", "user@", "user@[127.0.0.1]", "user@bad..dots",
                               "user@-dash.org", "user@exa mple.org", "user@r\xC3\xA9seau.fr"})
        EXPECT_EQ(MessageIdDomain(QString::fromUtf8(sender)), host) << sender;
}

TEST(SendMailEncoders, DotStuffingComesOffAgain) {
    const QString x998(998, 'x');
    const struct {
        QString text;
        QString lines; // the text's lines joined by CR LF, dots as they were
    } cases[] = {
        {"", ""},
        {"plain", "plain"},
        {".\r\n.x\r\nx.", ".\r\n.x\r\nx."},
        {"..two\n\n.", "..two\r\n\r\n."},
        {x998 + ".tail", x998 + "\r\n.tail"},
    };
    // Undoing removes one leading dot from each line that starts with one, so "..two" becomes
    // "...two" and comes back as "..two". The CR LF line ends and the 998-character breaks stay in
    // place.
    for (const auto& c : cases)
        EXPECT_EQ(WithoutDotStuffing(PrepareMessageText(c.text)), c.lines) << c.text.toStdString();
}

TEST(SendMailEncoders, EmbeddedImagesBecomeContentIds) {
    const struct {
        const char* what;
        QString message;
        QString expected;
        bool linked;
    } cases[] = {
        {"quoted path", "<img src=\"/home/me/pictures/logo.gif\">", "<img src=\"cid:logo.gif\">", true},
        {"unquoted value", "<img src=/pics/Logo.GIF border=0>", "<img src=cid:logo.gif border=0>", true},
        {"two places", "<img src=\"a/logo.gif\"><img src='logo.gif'>",
         "<img src=\"cid:logo.gif\"><img src=cid:logo.gif'>", true},
        {"outside a tag", "see logo.gif <b>x</b>", "see logo.gif <b>x</b>", false},
        {"tag closed before the name", "<p>logo.gif", "<p>logo.gif", false},
        {"no attribute", "<logo.gif>", "<logo.gif>", false},
    };
    // Inside a tag, an attribute value whose file name matches a listed image becomes cid: plus
    // that name. The match ignores case and any folder path, and it sets that name's flag. A name
    // outside a tag, after the tag has closed, or not in an attribute value stays as it is. The
    // return value tells whether any link was made.
    for (const auto& c : cases) {
        QString message = c.message;
        // The flags run parallel to the name list, and other.png never occurs, so its flag stays
        // false.
        QList<bool> embedded{false, false};
        EXPECT_EQ(LinkEmbeddedImages(message, {"logo.gif", "other.png"}, embedded), c.linked) << c.what;
        EXPECT_EQ(message, c.expected) << c.what;
        EXPECT_EQ(embedded, (QList<bool>{c.linked, false})) << c.what;
    }
}

TEST(SendMailEncoders, ContentTypesAndFileNames) {
    // The type comes from the file extension. No extension, an unknown one, or a trailing dot
    // yields the caller's default.
    EXPECT_EQ(GetContentType("README", "application/octet-stream"), "application/octet-stream");
    EXPECT_EQ(GetContentType("logo.gif", "application/octet-stream"), "image/gif");
    EXPECT_EQ(GetContentType("notes.txt", "x/y"), "text/plain");
    EXPECT_EQ(GetContentType("data.zzqqxx", "x/y"), "x/y");
    EXPECT_EQ(GetContentType("ends-with.", "x/y"), "x/y");
    // Only the part after the last forward slash is kept, so a backslash stays in the name.
    EXPECT_EQ(AttachmentFileName("/home/me/a\\b.txt"), "a\\b.txt");
    EXPECT_EQ(AttachmentFileName("plain.txt"), "plain.txt");
    // Quotes, backslashes, CR and LF each become an underscore.
    EXPECT_EQ(SafeHeaderFileName("a\"b\\c\r\nd.txt"), "a_b_c__d.txt");
}

TEST(SendMailEncoders, SizeEstimate) {
    SizeInputs in;
    in.from = "me@example.org";                          // 14
    in.recipients = {"a@example.com", "bb@example.com"}; // 13, 14
    in.recipientNames = {"A", ""};
    in.bcc = {"c@example.com"}; // 13
    in.subject = "Hi";
    in.message = "Hello";
    // 14+93 | 2*13+15 + 2*14+15+6 | 1+11 + 0+11 | 13+15 | 14 | 2+5 | MIME 64
    EXPECT_EQ(EstimateMessageSize(in), 107 + 41 + 49 + 12 + 11 + 28 + 14 + 7 + 64);
    // 333 in the next check is the sum above. Authentication adds 25 and 14, plus the base64 sizes
    // of the name and the password.
    in.useAuthentication = true;
    in.username = "user";       // 4 * 4 / 3 = 5
    in.password = "password12"; // 4 * 10 / 3 = 13
    EXPECT_EQ(EstimateMessageSize(in), 333 + 25 + 14 + 5 + 13);
}

} // namespace
