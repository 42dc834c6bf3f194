/*
 * Tests TextCodec's three conversions: decoding bytes as UTF-8 or else as Windows-1252, mapping
 * characters to and from Windows-1252 codes, and picking the bytes for a password.
 */
#include "platform/TextCodec.h"

#include <gtest/gtest.h>

TEST(TextCodec, DecodesUtf8AndFallsBackToWindows1252) {
    EXPECT_EQ(TextCodec::decode(QByteArray("caf\xc3\xa9")), QString::fromUtf8("café"));
    // 0xE9 alone is no UTF-8: read as Windows-1252; 0x80 is the euro sign there.
    EXPECT_EQ(TextCodec::decode(QByteArray("caf\xe9 \x80")), QString::fromUtf8("café €"));
}

TEST(TextCodec, AnsiCodesFollowWindows1252) {
    struct Case {
        char16_t ch;
        int code;
    } cases[] = {{u'A', 65},        {u'\u00e9', 0xE9}, {u'\u20ac', 0x80},
                 {u'\u0178', 0x9F}, {u'\u0081', 0x81}, {u'\u4e2d', -1}};
    for (const auto& c : cases) {
        // Streaming the code point names the failing case in the message.
        EXPECT_EQ(TextCodec::ansiCode(QChar(c.ch)), c.code) << int(c.ch);
        // A code of -1 marks a character outside Windows-1252, such as U+4E2D, so there is no
        // reverse mapping to check.
        if (c.code >= 0) {
            EXPECT_EQ(TextCodec::ansiChar(c.code), QChar(c.ch));
        }
    }
}

TEST(TextCodec, PasswordBytesUseAnsiWhenItFitsElseUtf8) {
    // Every character fits Windows-1252, so ä becomes the single byte 0xE4.
    EXPECT_EQ(TextCodec::passwordBytes(QString::fromUtf8("pässword")), QByteArray("p\xe4ssword"));
    EXPECT_EQ(TextCodec::passwordBytes(QString::fromUtf8("密码")), QString::fromUtf8("密码").toUtf8());
}
