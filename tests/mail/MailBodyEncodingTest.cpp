// Quoted-printable mail bodies and the character set of a text attachment.
#include "mail/MailBodyEncoding.h"
#include "MailTestSupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace MailBodyEncoding;

TEST(QuotedPrintable, LinesByCase) {
    const QByteArray x75(75, 'x');
    const struct {
        QByteArray in;
        QByteArray out;
    } cases[] = {
        {"plain text\r\n", "plain text\r\n"},
        {"a=b\r\n", "a=3Db\r\n"},
        {"blank at the end \r\ntab\t\r\n", "blank at the end=20\r\ntab=09\r\n"},
        {"inner blank\tand tab\r\n", "inner blank\tand tab\r\n"},
        {".dot\r\n..two\r\nmid.dot\r\n", "=2Edot\r\n=2E.two\r\nmid.dot\r\n"},
        {"R\xC3\xA9seau \xE2\x9C\x93\r\n", "R=C3=A9seau =E2=9C=93\r\n"},
        {"\r\n\r\nno line end", "\r\n\r\nno line end"},
        {QByteArray("nul\0bell\x07"
                    "del\x7F\r\n",
                    15),
         "nul=00bell=07del=7F\r\n"},
        {"lone\rcr\nlf\r\n", "lone=0Dcr=0Alf\r\n"},
        // 76 characters fit a line; the 77th needs a soft break, which takes one place.
        {QByteArray(76, 'x') + "\r\n", QByteArray(76, 'x') + "\r\n"},
        {QByteArray(77, 'x') + "\r\n", x75 + "=\r\nxx\r\n"},
        // An encoded byte is never split; a dot after a soft break is encoded.
        {QByteArray(74, 'x') + "\xE9y\r\n", QByteArray(74, 'x') + "=\r\n=E9y\r\n"},
        {x75 + ".y\r\n", x75 + "=\r\n=2Ey\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QuotedPrintable(c.in), c.out) << c.in.toStdString();
    EXPECT_TRUE(IsSevenBit("plain\ttext\r\n"));
    EXPECT_FALSE(IsSevenBit("R\xC3\xA9seau"));
    EXPECT_FALSE(IsSevenBit(QByteArray("nul\0", 4)));
    EXPECT_FALSE(IsSevenBit("del\x7F"));
}

// Lines of every byte value, of every length around the limit, with dots, "=" and blanks
// where they matter: a standard decoder gives the bytes back, no line is longer than 76 and
// none begins with ".".
TEST(QuotedPrintable, AnyBytesComeBackThroughAStandardDecoder) {
    const QByteArray noise = MailTest::patternBytes(20000, 11);
    QByteArray lines;
    qsizetype at = 0;
    for (int length = 0; length < 240 && at < noise.size(); ++length) {
        QByteArray line = noise.mid(at, length).replace("\r\n", "\n\r");
        at += length;
        if (length % 7 == 0)
            line.prepend('.');
        if (length % 5 == 0)
            line += ' ';
        if (length % 3 == 0)
            line += QByteArray(length, '=').left(length % 11);
        lines += line + "\r\n";
    }
    const QByteArray encoded = QuotedPrintable(lines);
    for (const QByteArray& line : encoded.split('\n')) {
        EXPECT_LE(line.size(), 77) << line.toStdString(); // with its CR
        EXPECT_FALSE(line.startsWith('.'));
    }
    EXPECT_TRUE(IsSevenBit(encoded));

    QProcess python;
    python.start(
        "/usr/bin/python3",
        {"-c", "import binascii, sys; sys.stdout.buffer.write(binascii.a2b_qp(sys.stdin.buffer.read()))"});
    ASSERT_TRUE(python.waitForStarted(30000));
    python.write(encoded);
    python.closeWriteChannel();
    ASSERT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.readAllStandardOutput(), lines);
}

TEST(FileCharset, ByTheFilesBytes) {
    QTemporaryDir dir;
    // A character cut by the reader's block boundary (64 KiB) is read whole.
    const QByteArray acrossBlocks = QByteArray(64 * 1024 - 1, 'a') + "\xE2\x9C\x93 end";
    const struct {
        const char* name;
        QByteArray bytes;
        const char* charset;
    } cases[] = {
        {"empty.txt", "", "us-ascii"},
        {"ascii.txt", "plain\r\n", "us-ascii"},
        {"utf8.txt", "Caf\xC3\xA9 \xE2\x9C\x93\r\n", "utf-8"},
        {"blocks.txt", acrossBlocks, "utf-8"},
        {"ansi.txt", "Caf\xE9 \x80\r\n", "windows-1252"},
        {"cut.txt", "ends in half a letter \xC3", "windows-1252"},
        {"late.txt", QByteArray(100000, 'a') + "\xE9", "windows-1252"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(MailTest::writeFile(dir.filePath(c.name), c.bytes));
        EXPECT_EQ(FileCharset(dir.filePath(c.name)), c.charset) << c.name;
    }
    EXPECT_EQ(FileCharset(dir.filePath("missing.txt")), "");
}
