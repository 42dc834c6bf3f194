// The push button's caption layout and its pictures: placement beside the caption, the
// per-pixel transfer (mask colour, grey, fade, silhouettes) and the caption over a picture.
#include "ButtonTestSupport.h"
#include "controls/PixelSurface.h"

#include <QFontMetrics>
#include <gtest/gtest.h>

using namespace ButtonTest;

namespace {

// A 32-bit RGB image filled with one colour, used as a picture.
QImage solid(int w, int h, QRgb c) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

// The caption's measured size in the button's font, as the text metrics give it.
QSize captionSize(const ChameleonButtonLogic& b, const QString& caption) {
    // Measures with the button's own pixel font, so the expected layout uses the same width and
    // height the button lays out with, whatever font the platform provides.
    const QFontMetrics fm(PixelSurface::pixelFont(b.Font()));
    return {fm.horizontalAdvance(caption), fm.height()};
}

// The picture side, the button's width and height, and the picture's width and height.
struct PlacementCase {
    int side;
    int w;
    int h;
    int pw;
    int ph;
};

TEST(ButtonCaption, PicturePlacedBesideTheCaption) {
    const QString caption = QStringLiteral("Save");
    const PlacementCase cases[] = {{PictureLeft, 100, 30, 16, 16},
                                   {PictureRight, 100, 30, 16, 16},
                                   {PictureTop, 60, 60, 16, 16},
                                   {PictureBottom, 60, 60, 16, 16},
                                   {PictureLeft, 101, 31, 15, 15}};
    // Each expectation centres the caption in the space left after the picture. For PictureLeft at
    // 100 by 30 with a 16 by 16 picture, left = 17 + (100 - 17 - tw) / 2 and top = 1 + (29 - th) /
    // 2, and the picture sits at (left - 20, (30 - 16) / 2 = 7). Integer division rounds down; the
    // last case, 101 by 31 with a 15 pixel picture, checks that with odd sizes, where the
    // picture's y becomes (31 - 15) / 2 = 8.
    for (const auto& c : cases) {
        Fixture f(StandardBevel, c.w, c.h);
        f.b().setCaption(caption);
        f.b().setPictureNormal(StdPicture::fromImage(solid(c.pw, c.ph, qRgb(255, 0, 0))));
        f.b().setPicturePosition(c.side);
        const QSize t = captionSize(f.b(), caption);
        const int W = c.w;
        const int H = c.h;
        int left = 0;
        int top = 0;
        QPoint pic;
        switch (c.side) {
        case PictureLeft:
            left = c.pw + 1 + (W - (c.pw + 1 + t.width())) / 2;
            top = 1 + (H - (1 + t.height())) / 2;
            pic = {left - c.pw - 4, (H - c.ph) / 2};
            break;
        case PictureRight:
            left = 1 + (W - (1 + t.width()) - c.pw - 4) / 2;
            top = 1 + (H - (1 + t.height())) / 2;
            pic = {left + t.width() + 4, (H - c.ph) / 2};
            break;
        case PictureTop:
            left = 1 + (W - (1 + t.width())) / 2;
            top = c.ph + 1 + (H - (c.ph + 1 + t.height())) / 2;
            pic = {(W - c.pw) / 2, top - c.ph - 2};
            break;
        case PictureBottom:
            left = 1 + (W - (1 + t.width())) / 2;
            top = 1 + (H - (1 + t.height()) - c.ph - 4) / 2;
            pic = {(W - c.pw) / 2, top + t.height() + 2};
            break;
        }
        const WinRect expected{left, top, left + t.width(), top + t.height()};
        EXPECT_EQ(f.b().textRect(), expected) << "side " << c.side;
        // The pressed caption rectangle is the same rectangle moved one pixel right and one down.
        EXPECT_EQ(f.b().downTextRect(), expected.moved(1, 1)) << "side " << c.side;
        EXPECT_EQ(f.b().picturePos(), pic) << "side " << c.side;
    }
}

TEST(ButtonCaption, LeftPictureOfTheExampleSitsAtSeven) {
    Fixture f(StandardBevel, 100, 30);
    f.b().setCaption(QStringLiteral("OK"));
    f.b().setPictureNormal(StdPicture::fromImage(solid(16, 16, qRgb(255, 0, 0))));
    const QSize t = captionSize(f.b(), QStringLiteral("OK"));
    // Here 100 - 17 = 83 is the width left for the caption, and the picture's x lies 20 left of
    // the caption: 16 for the picture plus a gap of 4.
    EXPECT_EQ(f.b().textRect().left, 17 + (83 - t.width()) / 2);
    EXPECT_EQ(f.b().picturePos(), QPoint(f.b().textRect().left - 20, 7));
}

// A caption of only spaces counts as blank and, like PictureBehind, centres the picture: ((100 -
// 16) / 2, (30 - 16) / 2) = (42, 7). The picture is set after the position here, unlike the tests
// above.
TEST(ButtonCaption, BlankCaptionOrPictureBehindCentresThePicture) {
    for (const auto& [caption, side] : {std::pair{QStringLiteral("   "), int(PictureLeft)},
                                        std::pair{QStringLiteral("Text"), int(PictureBehind)}}) {
        Fixture f(StandardBevel, 100, 30);
        f.b().setCaption(caption);
        f.b().setPicturePosition(side);
        f.b().setPictureNormal(StdPicture::fromImage(solid(16, 16, qRgb(255, 0, 0))));
        EXPECT_EQ(f.b().picturePos(), QPoint(42, 7)) << caption.toStdString();
    }
}

// PictureOnly paints the face and the pictures only, so the picture's pixels can be read.
struct PictureFixture : Fixture {
    // With an empty caption on a 30 by 30 button the picture is centred. `pic` addresses surface
    // pixels relative to the picture's corner, so offsets outside the picture read the face around
    // it.
    PictureFixture(const QImage& picture, int look = PictureOnly) : Fixture(look, 30, 30) {
        b().setCaption(QString());
        b().setPictureNormal(StdPicture::fromImage(picture));
    }
    QPoint pos() const { return button->picturePos(); }
    OleColor pic(int x, int y) const { return at(pos().x() + x, pos().y() + y); }
};

TEST(ButtonPictures, OddSizedPictureIsCopiedPixelForPixel) {
    QImage img(15, 15, QImage::Format_RGB32);
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 15; ++x)
            img.setPixel(x, y, qRgb(x * 16, y * 16, 77));
    PictureFixture f(img);
    f.b().setUseMaskColor(false);
    // A 15 pixel picture centred in 30 lands at (30 - 15) / 2 = 7, so (6,6) and (22,22) are the
    // face just outside it. `ASSERT_EQ` stops at the first mismatch instead of reporting all 225.
    EXPECT_EQ(f.pos(), QPoint(7, 7));
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 15; ++x)
            ASSERT_EQ(colorText(f.pic(x, y)), colorText(rgb(x * 16, y * 16, 77))) << x << "," << y;
    EXPECT_EQ(colorText(f.at(6, 6)), colorText(kFace));
    EXPECT_EQ(colorText(f.at(22, 22)), colorText(kFace));
}

TEST(ButtonPictures, MaskColourIsTransparentOnlyWithUseMaskColor) {
    QImage img = solid(4, 4, qRgb(192, 192, 192));
    img.setPixel(0, 0, qRgb(0, 0, 255));
    PictureFixture f(img);
    // With the default mask setting the grey 192 pixels show the face and only the blue corner is
    // drawn; turning the mask off draws the grey too.
    EXPECT_EQ(colorText(f.pic(0, 0)), colorText(rgb(0, 0, 255)));
    EXPECT_EQ(colorText(f.pic(2, 2)), colorText(kFace));
    f.b().setUseMaskColor(false);
    EXPECT_EQ(colorText(f.pic(2, 2)), colorText(rgb(192, 192, 192)));
}

TEST(ButtonPictures, IconBackgroundTakesTheMaskColour) {
    QImage icon(8, 8, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    icon.setPixel(0, 0, qRgba(0, 255, 0, 255));
    Fixture f(PictureOnly, 30, 30);
    // The icon's transparent area is drawn as the same grey 192 as the mask colour, so it shows
    // the face while the mask is in use and the grey without it.
    f.b().setPictureNormal(StdPicture::fromIcon(QIcon(QPixmap::fromImage(icon)), QSize(8, 8)));
    const QPoint p = f.b().picturePos();
    EXPECT_EQ(colorText(f.at(p.x(), p.y())), colorText(rgb(0, 255, 0)));
    EXPECT_EQ(colorText(f.at(p.x() + 4, p.y() + 4)), colorText(kFace));
    f.b().setUseMaskColor(false);
    EXPECT_EQ(colorText(f.at(p.x() + 4, p.y() + 4)), colorText(rgb(192, 192, 192)));
}

TEST(ButtonPictures, GreyscaleAtRest) {
    QImage img(3, 1, QImage::Format_RGB32);
    img.setPixel(0, 0, qRgb(255, 255, 255));
    img.setPixel(1, 0, qRgb(0, 0, 0));
    img.setPixel(2, 0, qRgb(255, 0, 0));
    PictureFixture f(img);
    f.b().setUseGreyscale(true);
    // Greyscale gives white as 254, black as 0 and pure red as 76; a hovered button draws the
    // picture's own colours again.
    EXPECT_EQ(colorText(f.pic(0, 0)), colorText(rgb(254, 254, 254)));
    EXPECT_EQ(colorText(f.pic(1, 0)), colorText(rgb(0, 0, 0)));
    EXPECT_EQ(colorText(f.pic(2, 0)), colorText(rgb(76, 76, 76)));
    // Hovered, the picture shows in colour.
    f.host.pointerOver = true;
    f.b().HostMouseMove(0, 0, 1, 1);
    EXPECT_EQ(colorText(f.pic(2, 0)), colorText(rgb(255, 0, 0)));
}

TEST(ButtonPictures, HighlightBoxFadesAtRestAndLiftsOnHover) {
    Fixture f(HighlightBox, 30, 30, CustomColors);
    f.b().setBackColor(rgb(0, 0, 0));
    f.b().setBackOver(rgb(100, 100, 100));
    f.b().setPictureNormal(StdPicture::fromImage(solid(4, 4, qRgb(255, 255, 255))));
    const QPoint p = f.b().picturePos();
    // At rest the white picture on the black `BackColor` shows as 170, partly faded toward the
    // back colour.
    EXPECT_EQ(colorText(f.at(p.x() + 1, p.y() + 1)), colorText(rgb(170, 170, 170)));
    f.host.pointerOver = true;
    f.b().HostMouseMove(0, 0, 1, 1);
    // A shadow silhouette down and right, the picture itself up and left.
    EXPECT_EQ(colorText(f.at(p.x() - 1, p.y() - 1)), colorText(rgb(255, 255, 255)));
    // Hovered, a custom-coloured button is painted on BackOver and its shades.
    EXPECT_EQ(colorText(f.at(p.x() + 3, p.y() + 3)), colorText(rgb(36, 36, 36)));
}

TEST(ButtonPictures, DisabledPictureIsAnEmbossedSilhouetteOfItsDarkPixels) {
    QImage img = solid(2, 2, qRgb(250, 250, 250)); // light: left out of the silhouette
    img.setPixel(0, 0, qRgb(10, 10, 10));
    PictureFixture f(img, FramedBevel);
    f.b().setUseMaskColor(false);
    f.b().setEnabled(false);
    // Only the dark pixel at (0,0) enters the silhouette. It is drawn in shadow with a highlight
    // copy one pixel down and right, so (1,1) is highlight, while the light pixel (1,0) and the
    // point (2,2) beyond the copy stay face.
    EXPECT_EQ(colorText(f.pic(0, 0)), colorText(kShadow));
    EXPECT_EQ(colorText(f.pic(1, 1)), colorText(kHighlight));
    EXPECT_EQ(colorText(f.pic(1, 0)), colorText(kFace));
    EXPECT_EQ(colorText(f.pic(2, 2)), colorText(kFace));
}

TEST(ButtonPictures, PressedPictureMovesDownAndRight) {
    PictureFixture f(solid(2, 2, qRgb(255, 0, 0)), FramedBevel);
    // Pressed, the 2 by 2 picture covers offsets 1 to 2, so offset 0 shows the face and offset 2
    // is red.
    f.b().PaintButton(ButtonState::Down, true);
    EXPECT_EQ(colorText(f.pic(0, 0)), colorText(kFace));
    EXPECT_EQ(colorText(f.pic(2, 2)), colorText(rgb(255, 0, 0)));
    // ShadedFlat keeps it in place.
    PictureFixture g(solid(2, 2, qRgb(255, 0, 0)), ShadedFlat);
    g.b().PaintButton(ButtonState::Down, true);
    EXPECT_EQ(colorText(g.pic(0, 0)), colorText(rgb(255, 0, 0)));
}

TEST(ButtonPictures, ShadowedReliefIsOneCopyDownAndRight) {
    PictureFixture f(solid(2, 2, qRgb(255, 0, 0)));
    f.b().setSpecialEffect(Shadowed);
    // Shadowed adds a single copy one pixel down and right in the face darkened by 40, with the
    // picture drawn over it at (1,1). Raised adds a lightened copy up and left; Sunken swaps the
    // two shades.
    EXPECT_EQ(colorText(f.pic(2, 2)), colorText(Off(kFace, -40)));
    EXPECT_EQ(colorText(f.pic(-1, -1)), colorText(kFace));
    EXPECT_EQ(colorText(f.pic(1, 1)), colorText(rgb(255, 0, 0)));
    f.b().setSpecialEffect(Raised);
    EXPECT_EQ(colorText(f.pic(2, 2)), colorText(Off(kFace, -40)));
    EXPECT_EQ(colorText(f.pic(-1, -1)), colorText(Off(kFace, 40)));
    f.b().setSpecialEffect(Sunken);
    EXPECT_EQ(colorText(f.pic(2, 2)), colorText(Off(kFace, 40)));
    EXPECT_EQ(colorText(f.pic(-1, -1)), colorText(Off(kFace, -40)));
}

// Counts pixels within the inclusive bounds of `area` that match `c`, comparing only the low 24
// bits so alpha is ignored.
int countColor(const QImage& img, const QRect& area, QRgb c) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += (img.pixel(x, y) & 0xFFFFFF) == (c & 0xFFFFFF) ? 1 : 0;
    return n;
}

TEST(ButtonPictures, CaptionIsDrawnAgainOverAPictureBehindIt) {
    const QRgb black = qRgb(0, 0, 0);
    for (const int look : {StandardBevel, PictureOnly}) {
        // The picture is a solid red, so any black pixel inside its area must come from the
        // caption drawn on top of it.
        Fixture f(look, 120, 40, FixedGrey); // caption colour black
        f.b().setCaption(QStringLiteral("WWWW"));
        f.b().setPicturePosition(PictureBehind);
        f.b().setPictureNormal(StdPicture::fromImage(solid(100, 30, qRgb(255, 0, 0))));
        const QRect area(f.b().picturePos(), QSize(100, 30));
        EXPECT_GT(countColor(f.b().surface(), area, black), 0) << look;
        // Beside the picture, PictureOnly draws no caption at all.
        f.b().setPicturePosition(PictureLeft);
        // After the picture moves beside the caption, PictureOnly leaves no black pixel anywhere
        // on its surface.
        if (look == PictureOnly) {
            EXPECT_EQ(countColor(f.b().surface(), f.b().surface().rect(), black), 0);
        }
    }
}

TEST(ButtonPictures, HoverPictureReplacesTheNormalOne) {
    PictureFixture f(solid(4, 4, qRgb(255, 0, 0)), FramedBevel);
    // The hover picture replaces the normal one only while the pointer is over the button.
    f.b().setPictureOver(StdPicture::fromImage(solid(4, 4, qRgb(0, 0, 255))));
    EXPECT_EQ(colorText(f.pic(1, 1)), colorText(rgb(255, 0, 0)));
    f.host.pointerOver = true;
    f.b().HostMouseMove(0, 0, 1, 1);
    EXPECT_EQ(colorText(f.pic(1, 1)), colorText(rgb(0, 0, 255)));
}

} // namespace
