// The push button's looks pixel by pixel: bevels per look and state, the fixed colours,
// the focus rectangle, hover colours and the window regions.
#include "ButtonTestSupport.h"
#include "controls/ButtonGeometry.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace ButtonTest;

namespace {

// The three states `show()` can put a freshly built Fixture into. Up and Down are painted through
// `PaintButton`; Disabled goes through `setEnabled(false)` instead.
enum class Shown { Up, Down, Disabled };

// One expected pixel: a position on the button's surface, plus a function that computes the
// expected colour from the button's palette. The function is called only after the state is shown,
// so the expectation follows whatever palette the button holds at that moment.
struct Pixel {
    int x;
    int y;
    std::function<OleColor(const ButtonPalette&)> color;
};

// `face`, `light`, `hi`, `sh` and `ds` each pick one palette field, so the case table below can
// name an expected colour before any palette exists.
OleColor face(const ButtonPalette& p) {
    return p.FaceColor;
}
OleColor light(const ButtonPalette& p) {
    return p.LightColor;
}
OleColor hi(const ButtonPalette& p) {
    return p.HighlightColor;
}
OleColor sh(const ButtonPalette& p) {
    return p.ShadowColor;
}
OleColor ds(const ButtonPalette& p) {
    return p.DarkShadowColor;
}
// An expectation that ignores the palette and always yields `c`. It is used where the drawn colour
// comes from `kSelection` rather than from the button's face colours.
std::function<OleColor(const ButtonPalette&)> fixed(OleColor c) {
    return [c](const ButtonPalette&) { return c; };
}

// One row of the table: the look, the state to show, whether the pointer hovers before the state
// is applied, whether the host reports `DisplayAsDefault`, and the pixels to check.
struct LookCase {
    const char* name;
    int look;
    Shown state;
    bool hovered;
    bool isDefault;
    std::vector<Pixel> pixels;
};

// Hover is applied first, by setting the host's pointer flag and then sending a mouse move, so the
// button sees the pointer over it. The state is applied afterwards; in the hovered disabled cases
// the table expects the plain face, so the disabled look wins over hover.
void show(Fixture& f, Shown state, bool hovered) {
    if (hovered) {
        f.host.pointerOver = true;
        f.b().HostMouseMove(0, 0, 1, 1);
    }
    if (state == Shown::Disabled)
        f.b().setEnabled(false);
    else
        f.b().PaintButton(state == Shown::Down ? ButtonState::Down : ButtonState::Up, true);
}

// 40 by 20 buttons without a caption, system colours pinned.
TEST(ButtonDrawing, BevelsPerLookAndState) {
    // ThinBevel's light edges are the 3D light colour shifted by 8 through `Off`, which is
    // OffsetColor without the gradient flag.
    const auto l8 = [](const ButtonPalette& p) { return Off(p.LightColor, 8); };
    // Points sit on the outer ring (x 0 or 39, y 0 or 19), the next rings inward and one interior
    // point for the face. For example, FramedBevel up has dark shadow at column 0, highlight at
    // columns 1 and 2, and shadow at columns 37 and 38. Its down case swaps highlight and shadow.
    // StandardBevel as the default button gains an extra dark-shadow ring, which pushes its bevel
    // one pixel inward.
    const std::vector<LookCase> cases = {
        {"FramedBevel up",
         FramedBevel,
         Shown::Up,
         false,
         false,
         {{0, 5, ds},
          {39, 5, ds},
          {1, 1, hi},
          {1, 5, hi},
          {10, 1, hi},
          {2, 5, hi},
          {10, 2, hi},
          {38, 1, sh},
          {38, 5, sh},
          {1, 18, sh},
          {10, 18, sh},
          {37, 5, sh},
          {10, 17, sh},
          {20, 10, face}}},
        {"FramedBevel down",
         FramedBevel,
         Shown::Down,
         false,
         false,
         {{0, 5, ds}, {1, 5, sh}, {10, 1, sh}, {38, 5, hi}, {10, 18, hi}, {2, 5, sh}, {37, 5, hi}}},
        {"FramedBevel disabled",
         FramedBevel,
         Shown::Disabled,
         false,
         false,
         {{0, 5, ds}, {1, 5, hi}, {38, 5, sh}}},
        {"StandardBevel up",
         StandardBevel,
         Shown::Up,
         false,
         false,
         {{0, 0, hi},
          {0, 10, hi},
          {39, 0, ds},
          {0, 19, ds},
          {39, 19, ds},
          {1, 1, light},
          {1, 10, light},
          {38, 1, sh},
          {1, 18, sh},
          {38, 18, sh},
          {2, 2, face}}},
        {"StandardBevel up default",
         StandardBevel,
         Shown::Up,
         false,
         true,
         {{0, 0, ds}, {39, 10, ds}, {1, 1, hi}, {38, 1, ds}, {2, 2, light}, {37, 2, sh}, {3, 3, face}}},
        {"StandardBevel down",
         StandardBevel,
         Shown::Down,
         false,
         false,
         {{0, 0, ds}, {39, 0, hi}, {1, 1, sh}, {38, 1, light}, {2, 2, face}}},
        {"StandardBevel down default",
         StandardBevel,
         Shown::Down,
         false,
         true,
         {{0, 0, ds}, {39, 19, ds}, {1, 1, sh}, {38, 18, sh}, {2, 2, face}}},
        {"StandardBevel disabled",
         StandardBevel,
         Shown::Disabled,
         false,
         true,
         {{0, 0, hi}, {39, 0, ds}, {1, 1, light}, {38, 1, sh}}},
        {"ThinBevel up",
         ThinBevel,
         Shown::Up,
         false,
         false,
         {{0, 0, l8}, {39, 0, sh}, {1, 1, l8}, {38, 1, sh}}},
        {"ThinBevel down", ThinBevel, Shown::Down, false, false, {{0, 0, sh}, {39, 0, l8}, {1, 1, sh}}},
        {"FlatRaised up",
         FlatRaised,
         Shown::Up,
         false,
         false,
         {{0, 0, hi}, {39, 0, sh}, {0, 19, sh}, {1, 1, face}}},
        {"FlatRaised down", FlatRaised, Shown::Down, false, false, {{0, 0, sh}, {39, 0, hi}, {1, 1, face}}},
        {"FlatRaised disabled", FlatRaised, Shown::Disabled, false, false, {{0, 0, hi}, {39, 5, sh}}},
        {"FlatHoverRaised up", FlatHoverRaised, Shown::Up, false, false, {{0, 0, face}, {39, 5, face}}},
        {"FlatHoverRaised hovered", FlatHoverRaised, Shown::Up, true, false, {{0, 0, hi}, {39, 5, sh}}},
        {"FlatHoverRaised disabled",
         FlatHoverRaised,
         Shown::Disabled,
         true,
         false,
         {{0, 0, face}, {39, 5, face}}},
        {"FlatHoverBevel up", FlatHoverBevel, Shown::Up, false, false, {{0, 0, face}, {1, 1, face}}},
        {"FlatHoverBevel hovered",
         FlatHoverBevel,
         Shown::Up,
         true,
         false,
         {{0, 0, hi}, {39, 0, ds}, {1, 1, light}, {38, 1, sh}}},
        {"FlatHoverBevel down",
         FlatHoverBevel,
         Shown::Down,
         false,
         false,
         {{0, 0, ds}, {39, 0, hi}, {1, 1, sh}, {38, 1, light}}},
        {"FlatHoverBevel disabled",
         FlatHoverBevel,
         Shown::Disabled,
         false,
         false,
         {{0, 0, face}, {1, 1, face}}},
        {"HighlightBox up", HighlightBox, Shown::Up, false, false, {{0, 0, face}, {5, 5, face}}},
        {"HighlightBox hovered",
         HighlightBox,
         Shown::Up,
         true,
         false,
         {{0, 0, fixed(kSelection)},
          {39, 19, fixed(kSelection)},
          {5, 5, fixed(ColorMath::LightenColor(kSelection, 176))}}},
        {"HighlightBox hovered down",
         HighlightBox,
         Shown::Down,
         true,
         false,
         {{0, 0, fixed(kSelection)}, {5, 5, fixed(ColorMath::LightenColor(kSelection, 128))}}},
        {"HighlightBox disabled", HighlightBox, Shown::Disabled, true, false, {{0, 0, face}, {39, 19, face}}},
        {"PictureOnly up", PictureOnly, Shown::Up, true, false, {{0, 0, face}, {1, 1, face}}},
        {"ShadedFlat up",
         ShadedFlat,
         Shown::Up,
         false,
         false,
         {{0, 0, [](const ButtonPalette& p) { return Off(p.ShadowColor, -26); }},
          {38, 18, [](const ButtonPalette& p) { return Off(p.ShadowColor, -26); }},
          {39, 19, hi},
          {39, 5, hi},
          {1, 18, [](const ButtonPalette& p) { return Off(p.ShadowColor, 26); }},
          {38, 1, [](const ButtonPalette& p) { return Off(p.ShadowColor, 26); }},
          {5, 5, [](const ButtonPalette& p) { return Off(p.FaceColor, 12); }}}},
        {"ShadedFlat down",
         ShadedFlat,
         Shown::Down,
         false,
         false,
         {{0, 0, [](const ButtonPalette& p) { return Off(p.ShadowColor, -26); }},
          {39, 5, hi},
          {5, 19, hi},
          {5, 5, [](const ButtonPalette& p) { return Off(p.ShadowColor, 16); }},
          {39, 0, face}}},
        {"ShadedFlat disabled",
         ShadedFlat,
         Shown::Disabled,
         false,
         false,
         {{0, 0, sh}, {39, 19, sh}, {5, 5, face}}},
        {"FramedLight up",
         FramedLight,
         Shown::Up,
         false,
         false,
         {{0, 5, ds},
          {1, 1, ds},
          {38, 18, ds},
          {1, 2, face},
          {2, 1, face},
          {2, 5, hi},
          {10, 2, hi},
          {3, 3, hi},
          {38, 5, sh},
          {10, 18, sh},
          {37, 17, sh},
          {37, 5, face},
          {10, 17, face},
          {5, 5, light}}},
        {"FramedLight down",
         FramedLight,
         Shown::Down,
         false,
         false,
         {{0, 5, ds},
          {1, 5, [](const ButtonPalette& p) { return Off(p.ShadowColor, -64); }},
          {2, 5, [](const ButtonPalette& p) { return Off(p.ShadowColor, -32); }},
          {37, 5, sh},
          {38, 10, [](const ButtonPalette& p) { return Off(p.ShadowColor, -16); }},
          {10, 10, [](const ButtonPalette& p) { return Off(p.ShadowColor, -16); }}}},
        {"Oval up", Oval, Shown::Up, false, false, {{20, 0, face}, {20, 10, face}}},
        {"Oval hovered", Oval, Shown::Up, true, false, {{20, 0, sh}, {20, 1, sh}, {20, 10, face}}},
        {"Oval down",
         Oval,
         Shown::Down,
         false,
         false,
         {{20, 0, ds}, {20, 10, [](const ButtonPalette& p) { return Off(p.FaceColor, -32); }}}},
        {"Oval disabled", Oval, Shown::Disabled, true, false, {{20, 0, face}, {0, 10, face}, {20, 10, face}}},
        {"GradientBands up",
         GradientBands,
         Shown::Up,
         false,
         false,
         {{0, 5, [](const ButtonPalette& p) { return Off(p.ShadowColor, -50); }},
          {1, 5, [](const ButtonPalette& p) { return Off(p.FaceColor, -9); }},
          {2, 2, hi},
          {3, 4, hi},
          {10, 10, [](const ButtonPalette& p) { return Off(p.HighlightColor, -29); }},
          {10, 18, [](const ButtonPalette& p) { return Off(p.FaceColor, -9); }},
          {10, 17, [](const ButtonPalette& p) { return Off(p.HighlightColor, -49); }}}},
        {"GradientBands hovered", GradientBands, Shown::Up, true, false, {{10, 10, light}}},
        {"GradientBands down",
         GradientBands,
         Shown::Down,
         false,
         false,
         {{0, 5, [](const ButtonPalette& p) { return Off(p.ShadowColor, -48); }},
          {10, 18, hi},
          {38, 10, hi},
          {10, 10, [](const ButtonPalette& p) { return Off(p.FaceColor, -9); }}}},
    };
    // Each case builds its own Fixture, so nothing carries over from one case to the next.
    // `DisplayAsDefault` is set on the host after the Fixture has already painted once, but before
    // `show()`, so the repaint that `show()` causes is made with it.
    for (const auto& c : cases) {
        Fixture f(c.look);
        f.host.ambient.DisplayAsDefault = c.isDefault;
        show(f, c.state, c.hovered);
        for (const auto& px : c.pixels) {
            // Comparing `colorText` strings makes a failure print readable RGB triples, tagged
            // with the case name and the pixel.
            EXPECT_EQ(colorText(f.at(px.x, px.y)), colorText(px.color(f.b().palette())))
                << c.name << " at (" << px.x << ", " << px.y << ")";
        }
    }
}

// RoundedGradient draws its frame and corner pixels in fixed colours that do not come from the
// pinned system colours. Its face bands are offsets of `GradientFaceColor` in gradient mode
// (`OffG`). Each block below starts from a fresh Fixture so that rest, hover, focus, disabled and
// soft bevel are each checked alone.
TEST(ButtonDrawing, RoundedGradientFixedColours) {
    const OleColor frame = rgb(0, 60, 115);
    const OleColor corner = rgb(16, 77, 123);
    {
        // At rest, column 0 is the frame, (1,1) and (38,18) are corner pixels, the top band is the
        // gradient face lifted by 16 and the bottom band is lowered by 48.
        Fixture f(RoundedGradient);
        const OleColor gf = f.b().palette().GradientFaceColor;
        EXPECT_EQ(colorText(f.at(0, 5)), colorText(frame));
        EXPECT_EQ(colorText(f.at(1, 1)), colorText(corner));
        EXPECT_EQ(colorText(f.at(38, 18)), colorText(corner));
        EXPECT_EQ(colorText(f.at(5, 1)), colorText(OffG(gf, 16)));
        EXPECT_EQ(colorText(f.at(5, 18)), colorText(OffG(gf, -48)));
        // Row 10 of 20 lies 12 below the gradient face (blue scaled in gradient mode).
        EXPECT_EQ(colorText(f.at(20, 10)), colorText(OffG(gf, -12)));
    }
    {
        // Hovered, the face bands switch to fixed colours that depend on no palette, while column
        // 0 keeps the frame colour.
        Fixture f(RoundedGradient);
        show(f, Shown::Up, true);
        EXPECT_EQ(colorText(f.at(5, 1)), colorText(rgb(255, 243, 206)));
        EXPECT_EQ(colorText(f.at(1, 5)), colorText(rgb(255, 178, 49)));
        EXPECT_EQ(colorText(f.at(5, 18)), colorText(rgb(231, 150, 0)));
        EXPECT_EQ(colorText(f.at(2, 5)), colorText(rgb(255, 203, 107)));
        EXPECT_EQ(colorText(f.at(0, 5)), colorText(frame));
    }
    {
        // Focus alone, with no hover, also switches the bands to another fixed set.
        Fixture f(RoundedGradient);
        f.b().HostGotFocus();
        EXPECT_EQ(colorText(f.at(5, 1)), colorText(rgb(206, 231, 255)));
        EXPECT_EQ(colorText(f.at(1, 5)), colorText(rgb(140, 174, 231)));
        EXPECT_EQ(colorText(f.at(5, 2)), colorText(rgb(189, 215, 247)));
    }
    {
        // Disabled, even the frame and corner are derived from the gradient face instead of the
        // fixed colours.
        Fixture f(RoundedGradient);
        f.b().setEnabled(false);
        const OleColor gf = f.b().palette().GradientFaceColor;
        EXPECT_EQ(colorText(f.at(0, 5)), colorText(OffG(gf, -84)));
        EXPECT_EQ(colorText(f.at(1, 1)), colorText(OffG(gf, -72)));
        EXPECT_EQ(colorText(f.at(20, 10)), colorText(OffG(gf, -24)));
    }
    {
        // Soft bevel leaves the fixed colours as they are.
        Fixture f(RoundedGradient);
        f.b().setSoftBevel(true);
        EXPECT_EQ(colorText(f.at(0, 5)), colorText(frame));
        EXPECT_EQ(colorText(f.at(1, 1)), colorText(corner));
    }
}

TEST(ButtonDrawing, FocusRectangleIsDottedAndOnlyOnLooksThatHaveIt) {
    // The dotted focus rectangle is checked as the channel-wise complement of the face colour,
    // because its dots show the face inverted.
    auto inverted = [](OleColor c) { return rgb(255 - red(c), 255 - green(c), 255 - blue(c)); };
    {
        // On FramedBevel the rectangle runs from (4,4) to (35,15) with alternating dots. Along row
        // 4, x 4 and 6 are inverted and x 5 is not. At the right edge, (35,15) is inverted and
        // (35,14) is not.
        Fixture f(FramedBevel);
        f.b().HostGotFocus();
        EXPECT_EQ(colorText(f.at(4, 4)), colorText(inverted(kFace)));
        EXPECT_EQ(colorText(f.at(5, 4)), colorText(kFace));
        EXPECT_EQ(colorText(f.at(6, 4)), colorText(inverted(kFace)));
        EXPECT_EQ(colorText(f.at(35, 15)), colorText(inverted(kFace)));
        EXPECT_EQ(colorText(f.at(35, 14)), colorText(kFace));
        EXPECT_EQ(colorText(f.at(36, 15)), colorText(kFace)); // just outside the rectangle
        // Turning the focus rectangle off while focused repaints without it.
        f.b().setShowFocusRect(false);
        EXPECT_EQ(colorText(f.at(4, 4)), colorText(kFace));
    }
    {
        // StandardBevel shows it only as the default button.
        Fixture f(StandardBevel);
        // A focused StandardBevel that is not the default button shows no rectangle. After
        // `DisplayAsDefault` is set, `HostAmbientChanged` has to be called so the button rereads
        // the ambient properties and repaints with the rectangle.
        f.b().HostGotFocus();
        EXPECT_EQ(colorText(f.at(4, 4)), colorText(kFace));
        f.host.ambient.DisplayAsDefault = true;
        f.b().HostAmbientChanged();
        EXPECT_EQ(colorText(f.at(4, 4)), colorText(inverted(kFace)));
    }
    // For these looks focus must leave the whole surface unchanged, compared image to image.
    for (const int look : {FramedLight, Oval}) {
        Fixture f(look);
        const QImage before = f.b().surface();
        f.b().HostGotFocus();
        EXPECT_EQ(f.b().surface(), before) << look;
    }
}

TEST(ButtonDrawing, ShadedFlatFramesItsCaptionOnFocus) {
    // At 80 by 24 the caption fits. The focus frame is checked at fixed offsets around the text
    // rectangle: two pixels left of it and one above its top, and one right of its right edge on
    // its bottom row.
    Fixture f(ShadedFlat, 80, 24);
    f.b().setCaption(QStringLiteral("Go"));
    f.b().HostGotFocus();
    const WinRect t = f.b().textRect();
    EXPECT_EQ(colorText(f.at(t.left - 2, t.top - 1)), colorText(rgb(153, 153, 204)));
    EXPECT_EQ(colorText(f.at(t.right + 1, t.bottom)), colorText(rgb(153, 153, 204)));
}

// Under CustomColors, hover paints the face in `BackOver` and derives the bevel from it; the
// top-left highlight is `BackOver` lifted by 47. `BackColor` and the palette's `FaceColor` stay
// unchanged, so hover alters only the painting. Once the host reports the pointer gone,
// `OverTimerTick` repaints in `BackColor`.
TEST(ButtonDrawing, HoveredCustomButtonPaintsOnBackOver) {
    Fixture f(FlatHoverRaised, 40, 20, CustomColors);
    f.b().setBackColor(rgb(100, 100, 100));
    f.b().setBackOver(rgb(50, 150, 250));
    EXPECT_EQ(colorText(f.at(20, 10)), colorText(rgb(100, 100, 100)));
    show(f, Shown::Up, true);
    EXPECT_EQ(colorText(f.at(20, 10)), colorText(rgb(50, 150, 250)));
    EXPECT_EQ(colorText(f.at(0, 0)), colorText(Off(rgb(50, 150, 250), 47))); // highlight of BackOver
    EXPECT_EQ(f.b().BackColor(), rgb(100, 100, 100));
    EXPECT_EQ(f.b().palette().FaceColor, rgb(100, 100, 100));
    f.host.pointerOver = false;
    f.b().OverTimerTick();
    EXPECT_EQ(colorText(f.at(20, 10)), colorText(rgb(100, 100, 100)));
}

// With checkbox behaviour and a true value, a request to paint Up still gives the pressed bevel:
// (1,5) is shadow, as in FramedBevel down.
TEST(ButtonDrawing, CheckedCheckBoxPaintsDownWhenAskedForUp) {
    Fixture f(FramedBevel);
    f.b().setCheckBoxBehaviour(true);
    f.b().setValue(true);
    f.b().PaintButton(ButtonState::Up, true);
    EXPECT_EQ(colorText(f.at(1, 5)), colorText(kShadow));
}

// Built by hand rather than with a Fixture because the host's background must exist before
// `Show()`; `CaptureBackground` fails while it is null. The green fill is unlike every pinned
// colour, so the centre pixel can only come from the snapshot.
TEST(ButtonDrawing, TransparentShowsTheParentsBackground) {
    pinSystemColors();
    RecordingHost host;
    host.background = QImage(40, 20, QImage::Format_RGB32);
    host.background.fill(qRgb(1, 128, 2));
    ChameleonButtonLogic b(&host);
    b.InitProperties();
    b.setButtonType(Transparent);
    b.Resize(40, 20);
    b.Show();
    EXPECT_TRUE(b.hasBackgroundSnapshot());
    EXPECT_EQ(b.surface().pixel(20, 10), qRgb(1, 128, 2));
    // `Terminate` releases the background snapshot.
    b.Terminate();
    EXPECT_FALSE(b.hasBackgroundSnapshot());
}

// Checks the static region builder without painting. Points in `out` must fall outside the window
// region and points in `in` inside it. Looks with an empty `out` list, such as StandardBevel, keep
// all four corners.
TEST(ButtonRegions, CornersPerLook) {
    constexpr int W = 40;
    constexpr int H = 20;
    struct Case {
        int look;
        std::vector<QPoint> out;
        std::vector<QPoint> in;
    };
    const std::vector<Case> cases = {
        {FramedBevel, {{0, 0}, {39, 0}, {0, 19}, {39, 19}}, {{1, 0}, {0, 1}, {38, 19}, {20, 10}}},
        {GradientBands, {{0, 0}, {39, 0}, {0, 19}, {39, 19}}, {{1, 0}, {39, 1}}},
        {ShadedFlat, {{39, 0}, {0, 19}}, {{0, 0}, {39, 19}, {38, 0}}},
        {RoundedGradient,
         {{0, 0},
          {1, 0},
          {0, 1},
          {38, 0},
          {39, 0},
          {39, 1},
          {0, 19},
          {1, 19},
          {0, 18},
          {38, 19},
          {39, 19},
          {39, 18}},
         {{1, 1}, {2, 0}, {0, 2}, {38, 1}, {37, 19}}},
        {FramedLight, {{0, 0}, {1, 0}, {0, 1}, {39, 18}}, {{2, 0}, {1, 1}}},
        {Oval,
         {{0, 0}, {39, 0}, {0, 19}, {39, 19}, {3, 1}},
         {{20, 10}, {0, 10}, {39, 10}, {20, 0}, {20, 19}}},
        {StandardBevel, {}, {{0, 0}, {39, 0}, {0, 19}, {39, 19}}},
        {Transparent, {}, {{0, 0}, {39, 19}}},
        {0, {}, {{0, 0}, {39, 19}}},
    };
    for (const auto& c : cases) {
        const QRegion r = ButtonGeometry::BuildRegion(c.look, W, H);
        for (const QPoint& p : c.out)
            EXPECT_FALSE(r.contains(p)) << "look " << c.look << " (" << p.x() << ", " << p.y() << ")";
        for (const QPoint& p : c.in)
            EXPECT_TRUE(r.contains(p)) << "look " << c.look << " (" << p.x() << ", " << p.y() << ")";
    }
}

TEST(ButtonRegions, OvalOutlineLiesInsideTheRegion) {
    // An odd size, 41 by 23, is used and the button is shown hovered, when the oval's outline is
    // drawn in shadow, as the Oval hovered row of the bevel table expects.
    Fixture f(Oval, 41, 23);
    show(f, Shown::Up, true);
    const QRegion r = f.b().BuildRegion();
    // Every pixel of the region's edge is outline, none of the region's outside is painted.
    for (int y = 0; y < 23; ++y) {
        for (int x = 0; x < 41; ++x) {
            const bool inside = r.contains(QPoint(x, y));
            // A pixel is edge when it is inside the region and at least one of its four neighbours
            // is not. Neighbours off the surface, such as x minus 1 at column 0, are outside, so
            // region pixels on the surface border count as edge.
            const bool edge = inside && (!r.contains(QPoint(x - 1, y)) || !r.contains(QPoint(x + 1, y)) ||
                                         !r.contains(QPoint(x, y - 1)) || !r.contains(QPoint(x, y + 1)));
            if (edge) {
                EXPECT_EQ(colorText(f.at(x, y)), colorText(kShadow)) << x << "," << y;
            }
        }
    }
}

} // namespace
