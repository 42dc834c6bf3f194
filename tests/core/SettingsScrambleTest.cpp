#include "core/modSettings.h"
#include "platform/TextCodec.h"

#include <QList>
#include <gtest/gtest.h>

using modSettings::ScrambleText;

namespace {

QString codes(std::initializer_list<int> list) {
    QString out;
    for (int c : list)
        out += TextCodec::ansiChar(c);
    return out;
}

TEST(ScrambleText, FlipsTheHighBitOfEachWindows1252Code) {
    struct Case {
        QString in;
        QString out;
    };
    const QList<Case> cases = {
        {"abc", codes({225, 226, 227})},
        {"", ""},
        {codes({128}), codes({128})},                       // code 128 never changes...
        {"a" + codes({128}) + "b", codes({225, 128, 226})}, // ...wherever it stands
        {codes({0}), codes({128})},                         // code 0 becomes 128
        {codes({200}), "H"},
        {"H", codes({200})},
        {QString::fromUtf8("é€"), codes({105, 128})}, // é is 233 in Windows-1252
        {QString::fromUtf8("Ω"), codes({191})},       // not in the code page: counts as "?"
        {codes({0x8A}), codes({0x0A})},               // Š (138) to a line feed
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScrambleText(c.in), c.out) << c.in.toStdString();
}

TEST(ScrambleText, IsItsOwnInverseExceptForCodeZero) {
    for (int code = 1; code < 256; ++code) {
        const QString one = codes({code});
        EXPECT_EQ(ScrambleText(ScrambleText(one)), one) << code;
        EXPECT_EQ(ScrambleText(one).size(), 1);
    }
    EXPECT_EQ(ScrambleText(ScrambleText(codes({0}))), codes({128}));
    const QString input = "Pass word!";
    const QString scrambled = ScrambleText(input);
    EXPECT_EQ(input, "Pass word!"); // the caller's text is left alone; the result is returned
    EXPECT_EQ(ScrambleText(scrambled), input);
}

} // namespace
