// Colour arithmetic and colour translation shared by the controls.
#include "ButtonTestSupport.h"
#include "controls/ButtonPalette.h"
#include "controls/ColorMath.h"
#include "controls/ColorTranslation.h"
#include "controls/ui/cVBALSysImageList.h"

#include <QGuiApplication>
#include <QPalette>
#include <gtest/gtest.h>

using namespace ColorTranslation;
using ButtonTest::colorText;

namespace {

// One row of the offset table: the input colour, the amount, the gradient and soft-bevel flags,
// and the colour OffsetColor must return.
struct OffsetCase {
    OleColor in;
    int n;
    bool gradient;
    bool soft;
    OleColor out;
};

// Each channel gets the amount added and is clamped to 0..255, except that in gradient mode blue
// gets blue*n/192 instead, truncated toward zero: 250 + 250*100/192 = 380 clamps to 255, and
// -2400/192 = -12.5 becomes -12.
TEST(ColorArithmetic, OffsetColorClampsPerChannelAndScalesBlueInGradientMode) {
    const OffsetCase cases[] = {
        {rgb(200, 100, 50), 80, false, false, rgb(255, 180, 130)},
        {rgb(200, 100, 50), -80, false, false, rgb(120, 20, 0)},
        {rgb(200, 100, 50), 48, true, false, rgb(248, 148, 62)}, // blue 50 + 50*48/192
        {rgb(200, 100, 50), -48, true, false, rgb(152, 52, 38)}, // 50 + (-2400/192 = -12)
        {rgb(10, 20, 250), 100, true, false, rgb(110, 120, 255)},
        {rgb(10, 20, 30), -100, true, false, rgb(0, 0, 15)}, // 30 + (-3000/192 = -15)
        {rgb(0, 0, 0), 0, false, false, rgb(0, 0, 0)},
        // A soft bevel halves the amount toward zero: 31 acts as 15, -64 as -32, -1 as 0.
        {rgb(100, 100, 100), 31, false, true, rgb(115, 115, 115)},
        {rgb(100, 100, 100), -64, false, true, rgb(68, 68, 68)},
        {rgb(100, 100, 100), -1, false, true, rgb(100, 100, 100)},
    };
    // Colours are compared through colorText so a failure prints readable values, and the streamed
    // message names the case's inputs.
    for (const auto& c : cases) {
        EXPECT_EQ(colorText(ColorMath::OffsetColor(c.in, c.n, c.gradient, c.soft)), colorText(c.out))
            << colorText(c.in) << " by " << c.n << (c.gradient ? " gradient" : "") << (c.soft ? " soft" : "");
    }
}

// The expected values fit channel + (255 - channel) * amount / 255, truncated: blue 128 +
// 127*176/255 = 215.6 gives 215, green 100 + 155*128/255 = 177.8 gives 177, and 255 stays 255 for
// any amount.
TEST(ColorArithmetic, LightenColorMovesEachChannelTowardWhite) {
    EXPECT_EQ(colorText(ColorMath::LightenColor(rgb(0, 0, 128), 176)), colorText(rgb(176, 176, 215)));
    EXPECT_EQ(colorText(ColorMath::LightenColor(rgb(0, 0, 0), 0)), colorText(rgb(0, 0, 0)));
    EXPECT_EQ(colorText(ColorMath::LightenColor(rgb(255, 255, 255), 200)), colorText(rgb(255, 255, 255)));
    EXPECT_EQ(colorText(ColorMath::LightenColor(rgb(0, 100, 255), 128)), colorText(rgb(128, 177, 255)));
}

// The weights are 0.3 red, 0.59 green and 0.11 blue (255 gives 76.5, 150.45 and 28.05), and every
// .5 goes to the even neighbour rather than up.
TEST(ColorArithmetic, GreyLevelRoundsHalvesToEven) {
    struct Case {
        OleColor in;
        int grey;
    };
    const Case cases[] = {
        {rgb(255, 255, 255), 254}, // 76.5 -> 76, then 76 + 150.45 + 28.05 = 254.5 -> 254
        {rgb(0, 0, 0), 0},         {rgb(255, 0, 0), 76}, {rgb(5, 0, 0), 2}, // 1.5 -> 2
        {rgb(15, 0, 0), 4},                                                 // 4.5 -> 4
        {rgb(0, 50, 0), 30},                                                // 29.5 -> 30
        {rgb(0, 0, 50), 6},                                                 // 5.5 -> 6
        {rgb(0, 150, 0), 88},                                               // 88.5 -> 88
    };
    for (const auto& c : cases)
        EXPECT_EQ(ColorMath::greyLevel(c.in), c.grey) << colorText(c.in);
}

TEST(ColorArithmetic, FadeTakesTwoThirdsOfThePicture) {
    EXPECT_EQ(colorText(ColorMath::fade(rgb(255, 255, 255), rgb(0, 0, 0))), colorText(rgb(170, 170, 170)));
    EXPECT_EQ(colorText(ColorMath::fade(rgb(0, 0, 0), rgb(255, 255, 255))), colorText(rgb(85, 85, 85)));
    EXPECT_EQ(colorText(ColorMath::fade(rgb(10, 20, 30), rgb(1, 2, 4))), colorText(rgb(7, 14, 21)));
}

TEST(ColorArithmetic, RowGradientAmountsForTwentyRows) {
    const int expected[] = {-1,  -2,  -4,  -5,  -6,  -8,  -9,  -10, -11, -12,
                            -14, -15, -16, -18, -19, -20, -21, -22, -24, -25};
    for (int row = 1; row <= 20; ++row)
        EXPECT_EQ(ColorMath::rowGradientAmount(25, 20, row), expected[row - 1]) << "row " << row;
}

TEST(ColorTranslation, SystemReferencesAndRgbValues) {
    // Pinning the system colour makes the system reference resolve to a known value instead of the
    // running palette.
    setSystemColorOverride(COLOR_BTNFACE, rgb(1, 2, 3));
    EXPECT_EQ(ToRgb(systemColorRef(COLOR_BTNFACE)), rgb(1, 2, 3));
    EXPECT_EQ(ToRgb(rgb(9, 8, 7)), rgb(9, 8, 7));
    // A 0x02 top byte marks a palette-relative RGB, and only the low 24 bits are kept.
    EXPECT_EQ(ToRgb(0x02000000u | rgb(4, 5, 6)), rgb(4, 5, 6)); // palette-relative RGB
    // What names no colour translates to black for the controls and to -1 for the image list.
    for (const OleColor bad : {OleColor(0x80000000u | 31), OleColor(0x01000005u), OleColor(0x40FFFFFFu)}) {
        // The two translators disagree on failure: ToRgb gives black (0), while the image list's
        // TranslateColor gives -1.
        EXPECT_EQ(ToRgb(bad), 0u) << std::hex << bad;
        EXPECT_EQ(cVBALSysImageList::TranslateColor(bad), -1) << std::hex << bad;
    }
    // The overrides are cleared so the last check reads the real application palette; this also
    // keeps pinned values from reaching later tests.
    clearSystemColorOverrides();
    // Unpinned system colours come from the application's palette.
    EXPECT_EQ(ToRgb(systemColorRef(COLOR_BTNFACE)),
              fromQColor(QGuiApplication::palette().color(QPalette::Button)));
}

TEST(ButtonPalette, DerivedSchemes) {
    // Pinning makes the system-scheme results below equal the ButtonTest constants.
    ButtonTest::pinSystemColors();
    PaletteInputs in;
    in.backColor = rgb(100, 100, 100);
    in.foreColor = rgb(1, 1, 1);
    in.foreOver = rgb(2, 2, 2);
    // The mask colour is a system reference, so MaskRgb must come out as the pinned shadow colour.
    in.maskColor = systemColorRef(COLOR_BTNSHADOW);

    in.colorScheme = CustomColors;
    ButtonPalette p = DerivePalette(in);
    EXPECT_EQ(p.FaceColor, rgb(100, 100, 100));
    // Custom colours derive from the face by fixed offsets: light +31 (131), highlight +47 (147),
    // shadow -64 (36) and gradient face +48 (148).
    EXPECT_EQ(p.LightColor, rgb(131, 131, 131));
    EXPECT_EQ(p.HighlightColor, rgb(147, 147, 147));
    EXPECT_EQ(p.ShadowColor, rgb(36, 36, 36));
    EXPECT_EQ(p.DarkShadowColor, rgb(0, 0, 0));
    EXPECT_EQ(p.SelectionColor, rgb(0, 0, 0));
    EXPECT_EQ(p.PaleSelectionColor, p.FaceColor);
    EXPECT_EQ(p.HoverTextColor, rgb(2, 2, 2));
    EXPECT_EQ(p.MaskRgb, ButtonTest::kShadow);
    EXPECT_EQ(p.GradientFaceColor, rgb(148, 148, 148));

    in.softBevel = true;
    // With a soft bevel, an offset of 31 acts as 15, so light becomes 100 + 15 = 115.
    p = DerivePalette(in);
    EXPECT_EQ(p.LightColor, rgb(115, 115, 115)); // Off(face, 31) acts as Off(face, 15)

    in.softBevel = false;
    in.colorScheme = FixedGrey;
    p = DerivePalette(in);
    // The fixed grey scheme ignores backColor.
    EXPECT_EQ(p.FaceColor, rgb(192, 192, 192));
    EXPECT_EQ(p.PaleSelectionColor, rgb(173, 173, 209));
    in.softBevel = true; // fixed colours do not move
    // 223 is 192 + 31; a soft bevel would have given 192 + 15 = 207.
    EXPECT_EQ(DerivePalette(in).LightColor, rgb(223, 223, 223));

    in.softBevel = false;
    in.colorScheme = 99; // anything else is the system scheme
    p = DerivePalette(in);
    EXPECT_EQ(p.FaceColor, ButtonTest::kFace);
    EXPECT_EQ(p.DarkShadowColor, ButtonTest::kDarkShadow);
    // Even in the system scheme, the pale selection is derived by lightening the system selection
    // colour by 176.
    EXPECT_EQ(p.PaleSelectionColor, ColorMath::LightenColor(ButtonTest::kSelection, 176));

    in.colorScheme = ContainerColors;
    in.containerBack = rgb(0, 128, 0);
    in.containerText = rgb(255, 255, 0);
    p = DerivePalette(in);
    EXPECT_EQ(p.FaceColor, rgb(0, 128, 0));
    // Shadow follows the same -64 offset from the container face: green 128 - 64 = 64.
    EXPECT_EQ(p.ShadowColor, rgb(0, 64, 0));
    EXPECT_EQ(p.HoverTextColor, rgb(255, 255, 0));
    // The container supplies only face and text, and the selection still comes from the system
    // colours.
    EXPECT_EQ(p.SelectionColor, ButtonTest::kSelection);

    // The RoundedGradient look derives its gradient face in gradient mode.
    in.buttonType = RoundedGradient;
    // This input matches the gradient row of the offset table: blue 50 + 50*48/192 = 62, while red
    // and green simply gain 48.
    in.colorScheme = CustomColors;
    in.backColor = rgb(200, 100, 50);
    EXPECT_EQ(DerivePalette(in).GradientFaceColor, rgb(248, 148, 62));
}

} // namespace
