#include "core/VbError.h"
#include "core/modBase64.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace modGeneral;

TEST(Base64, Rfc4648Vectors) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Base64Encode(QString::fromLatin1(c.in), 0), QString::fromLatin1(c.out)) << c.in;
}

TEST(Base64, BytesAreWindows1252Codes) {
    EXPECT_EQ(Base64Encode(QString(QChar(0)) + QChar(0xFF) + QChar(0xFF), 0), "AP//");
    // The euro sign is code 128 in Windows-1252.
    EXPECT_EQ(Base64Encode(QString(QChar(0x20AC)), 0), "gA==");
    // A character the code page lacks counts as "?".
    EXPECT_EQ(Base64Encode(QString(QChar(0x4E2D)), 0), Base64Encode(QStringLiteral("?"), 0));
    // AUTH LOGIN user name and password, no breaks.
    EXPECT_EQ(Base64Encode(QStringLiteral("user@example.com"), 0), "dXNlckBleGFtcGxlLmNvbQ==");
}

TEST(Base64, LineWrap) {
    struct Case {
        const char* in;
        int wrap;
        const char* out;
    } cases[] = {
        {"foobar", 4, "Zm9v\r\nYmFy"},          // 8 characters: two lines, no CR LF at the end
        {"foobarx", 4, "Zm9v\r\nYmFy\r\neA=="}, // 12: three lines
        {"foobar", 3, "Zm9\r\nvYm\r\nFy"},      // 8 in lines of 3: 3, 3, 2
        {"foob", 7, "Zm9vYg=\r\n="},            // 8 in lines of 7: 7, 1
        {"foobar", 8, "Zm9vYmFy"},
        {"foobar", 0, "Zm9vYmFy"},
        {"foobar", -5, "Zm9vYmFy"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Base64Encode(QString::fromLatin1(c.in), c.wrap), QString::fromLatin1(c.out))
            << c.in << c.wrap;

    // The MIME line length over a long text: every line 76 characters, the last the rest.
    const QString long64 = Base64Encode(QString(1000, 'a'), 76);
    const QStringList lines = long64.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 18); // 1336 characters
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        EXPECT_EQ(lines[i].size(), 76);
    EXPECT_EQ(lines.last().size(), 1336 - 17 * 76);
    // No 16-bit limit on the length.
    EXPECT_EQ(Base64Encode(QString(40000, 'a'), 0).size(), 53336);
}

TEST(Base64, BinaryDigitHelpers) {
    EXPECT_EQ(DecToBin(0), "0");
    EXPECT_EQ(DecToBin(5), "101");
    EXPECT_EQ(DecToBin(128), "10000000");
    EXPECT_THROW(DecToBin(-1), VbError);
    EXPECT_EQ(BinToDec("000000"), 0);
    EXPECT_EQ(BinToDec("111111"), 63);
    EXPECT_EQ(BinToDec("0"), 0);

    QString s1, s2, s3, s4;
    SplitToSextets(DecToBin('M'), DecToBin('a'), DecToBin('n'), s1, s2, s3, s4);
    EXPECT_EQ(s1, "010011");
    EXPECT_EQ(s2, "010110");
    EXPECT_EQ(s3, "000101");
    EXPECT_EQ(s4, "101110");
    SplitToSextets("1", "0", "0", s1, s2, s3, s4);
    EXPECT_EQ(s1 + s2 + s3 + s4, "000000"
                                 "010000"
                                 "000000"
                                 "000000");
}
