// The image-strip progress bar: properties and range messages, block and marquee positions
// drawn from known solid pictures, and the saved properties.
#include "ScriptedMessageBoxes.h"
#include "controls/XpProgressBarLogic.h"
#include "core/clsLanguages.h"

#include <gtest/gtest.h>

namespace {

const QRgb kEdge = qRgb(50, 50, 50);
const QRgb kInside = qRgb(255, 255, 255);
const QRgb kBlank = qRgb(250, 250, 240);

QRgb shade(int look, int index) {
    return qRgb(10 + look * 20, 100 + index * 50, 30 + look);
}

QImage filled(int w, int h, QRgb c) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

// Flat pictures: a frame whose edge surrounds a white inside (the centre piece reaches down
// to row 10), a blank picture of its own colour, and one colour per look and shade.
ProgressBarArt solidArt() {
    ProgressBarArt art;
    art.frame = filled(59, 13, kEdge);
    for (int y = 3; y <= 10; ++y)
        for (int x = 3; x < 56; ++x)
            art.frame.setPixel(x, y, kInside);
    art.blank = filled(8, 10, kBlank);
    for (int look = 0; look < ProgressBarArt::kLooks; ++look)
        for (int i = 0; i < 3; ++i)
            art.looks[look][i] = filled(8, 10, shade(look, i));
    return art;
}

struct Bar {
    XpProgressBarLogic bar{solidArt()};
    QStringList reported;
    Bar(int w, int h) {
        bar.propertyChanged = [this](const QString& key) { reported.append(key); };
        bar.ReadProperties(PropertyBag());
        bar.Resize(w, h);
    }
    QRgb at(int x, int y) const { return bar.surface().pixel(x, y) | 0xFF000000u; }
};

TEST(ProgressBar, NewControlAndEmptyFrame) {
    Bar b(200, 16);
    EXPECT_EQ(b.bar.Min(), 0);
    EXPECT_EQ(b.bar.Max(), 100);
    EXPECT_EQ(b.bar.Value(), 0);
    EXPECT_EQ(b.bar.Style(), 0);
    EXPECT_EQ(b.bar.ProgressLook(), 0);
    // The nine pieces: 3-pixel edges all round, the inside stretched from the centre piece.
    for (const QPoint p : {QPoint(0, 0), QPoint(2, 8), QPoint(197, 8), QPoint(199, 15), QPoint(100, 0),
                           QPoint(100, 2), QPoint(100, 14), QPoint(100, 15), QPoint(1, 13)})
        EXPECT_EQ(b.at(p.x(), p.y()), kEdge) << p.x() << "," << p.y();
    for (const QPoint p : {QPoint(3, 3), QPoint(100, 8), QPoint(196, 12), QPoint(100, 13)})
        EXPECT_EQ(b.at(p.x(), p.y()), kInside) << p.x() << "," << p.y();
}

TEST(ProgressBar, RangeMessages) {
    ScriptedMessageBoxes boxes;
    Bar b(200, 16);
    b.bar.setValue(50);
    b.bar.setValue(101); // above Max
    b.bar.setMin(-1);    // negative
    b.bar.setMax(40);
    b.bar.setMin(50); // above Max
    b.bar.setMin(30);
    b.bar.setMax(20);   // below Min
    b.bar.setValue(29); // below Min
    ASSERT_EQ(boxes.asked.size(), 5);
    // The built-in table has no texts for these keys: the bound alone, or nothing.
    EXPECT_EQ(boxes.asked[0].text, QStringLiteral("100"));
    EXPECT_EQ(boxes.asked[1].text, QString());
    EXPECT_EQ(boxes.asked[2].text, QStringLiteral("40"));
    EXPECT_EQ(boxes.asked[3].text, QStringLiteral("30"));
    EXPECT_EQ(boxes.asked[4].text, QStringLiteral("30"));
    for (const auto& r : boxes.asked) {
        EXPECT_EQ(r.title, QStringLiteral("Error"));
        EXPECT_EQ(r.icon(), MsgBox::vbCritical);
    }
    EXPECT_EQ(b.bar.Value(), 50);
    EXPECT_EQ(b.bar.Min(), 30);
    EXPECT_EQ(b.bar.Max(), 40);
    EXPECT_EQ(b.reported, (QStringList{"ProgressLook", "Value", "Max", "Min"}));
}

TEST(ProgressBar, RangeMessageTextComesFromTheMessageTable) {
    ScriptedMessageBoxes boxes;
    Languages.setMessage(QStringLiteral("MSG_SMALLER"), QStringLiteral("The value must be at most "));
    Languages.setMessage(QStringLiteral("MSG_GREATER"), QStringLiteral("The minimum may not be negative"));
    Bar b(200, 16);
    b.bar.setValue(101);
    b.bar.setMin(-5);
    ASSERT_EQ(boxes.asked.size(), 2);
    EXPECT_EQ(boxes.asked[0].text, QStringLiteral("The value must be at most 100"));
    EXPECT_EQ(boxes.asked[1].text, QStringLiteral("The minimum may not be negative"));
}

// Where solid blocks stand along the middle row.
QList<int> blockStarts(const Bar& b, QRgb color) {
    QList<int> starts;
    for (int x = 0; x < b.bar.surface().width(); ++x) {
        if (b.at(x, 8) == color && (x == 0 || b.at(x - 1, 8) != color))
            starts.append(x);
    }
    return starts;
}

TEST(ProgressBar, BlocksGrowByOneUnitPerValue) {
    Bar b(200, 16);
    const QRgb solid = shade(0, 2);
    b.bar.setValue(1);
    b.bar.setValue(2);
    EXPECT_TRUE(blockStarts(b, solid).isEmpty());
    b.bar.setValue(3);
    EXPECT_EQ(blockStarts(b, solid), QList<int>{4});
    EXPECT_EQ(b.at(11, 8), solid);
    EXPECT_EQ(b.at(12, 8), kInside); // 2-pixel gap
    EXPECT_EQ(b.at(4, 3), solid);    // the block fills the inside height
    EXPECT_EQ(b.at(4, 12), solid);
    EXPECT_EQ(b.at(4, 13), kInside);
    EXPECT_EQ(b.at(4, 14), kEdge);
    for (int v = 4; v <= 7; ++v)
        b.bar.setValue(v);
    EXPECT_EQ(blockStarts(b, solid).size(), 1);
    b.bar.setValue(8);
    EXPECT_EQ(blockStarts(b, solid), (QList<int>{4, 14}));
    for (int v = 9; v <= 100; ++v)
        b.bar.setValue(v);
    const QList<int> starts = blockStarts(b, solid);
    ASSERT_EQ(starts.size(), 20);
    EXPECT_EQ(starts.at(18), 184);
    // The last block is cut short at the right edge and ends the fill.
    EXPECT_EQ(starts.last(), 194);
    EXPECT_EQ(b.at(196, 8), solid);
    EXPECT_EQ(b.at(197, 8), kEdge);
    EXPECT_TRUE(b.bar.full());
}

TEST(ProgressBar, RepeatedValuesAdvanceOnlyWithOtherMaximums) {
    {
        Bar b(200, 16);
        for (int i = 0; i < 5; ++i)
            b.bar.setValue(3);
        EXPECT_EQ(b.bar.nextBlockX(), 14);
    }
    {
        ScriptedMessageBoxes boxes;
        Bar b(200, 16);
        b.bar.setMax(50);
        for (int i = 0; i < 5; ++i)
            b.bar.setValue(3);
        EXPECT_EQ(b.bar.nextBlockX(), 34);
        EXPECT_TRUE(boxes.asked.isEmpty());
    }
}

TEST(ProgressBar, SmallerValueRedrawsFromTheLeft) {
    Bar b(200, 16);
    const QRgb solid = shade(0, 2);
    for (int v = 1; v <= 50; ++v)
        b.bar.setValue(v);
    EXPECT_EQ(b.at(84, 8), solid);
    b.bar.setValue(10);
    EXPECT_EQ(blockStarts(b, solid), (QList<int>{4, 14}));
    EXPECT_EQ(b.at(84, 8), kInside);
}

TEST(ProgressBar, ANewLookColoursOnlyTheBlocksAfterIt) {
    Bar b(200, 16);
    b.bar.setValue(3);
    b.bar.setProgressLook(3);
    for (int v = 4; v <= 8; ++v)
        b.bar.setValue(v);
    EXPECT_EQ(b.at(5, 8), shade(0, 2));
    EXPECT_EQ(b.at(15, 8), shade(3, 2));
    // A look outside 0 to 7 is kept but draws with the previous pictures.
    b.bar.setProgressLook(9);
    EXPECT_EQ(b.bar.ProgressLook(), 9);
    for (int v = 9; v <= 13; ++v)
        b.bar.setValue(v);
    EXPECT_EQ(b.at(25, 8), shade(3, 2));
}

TEST(ProgressBar, MarqueeMovesFiveAndWraps) {
    Bar b(60, 16);
    b.bar.setStyle(1);
    b.bar.setValue(1);
    // Lightest at the tail (4), middle at 9, solid head at 14, each 4 pixels wide.
    EXPECT_EQ(b.at(4, 8), shade(0, 0));
    EXPECT_EQ(b.at(7, 8), shade(0, 0));
    EXPECT_EQ(b.at(8, 8), kInside);
    EXPECT_EQ(b.at(9, 8), shade(0, 1));
    EXPECT_EQ(b.at(14, 8), shade(0, 2));
    EXPECT_EQ(b.at(18, 8), kInside);
    EXPECT_EQ(b.bar.marqueeHead(), 9);
    b.bar.setValue(2);
    EXPECT_EQ(b.at(4, 8), kBlank); // the old tail erased
    EXPECT_EQ(b.at(9, 8), shade(0, 0));
    EXPECT_EQ(b.at(19, 8), shade(0, 2));
    int v = 3;
    while (b.bar.marqueeHead() != 2 && v < 50)
        b.bar.setValue(v++);
    EXPECT_EQ(b.bar.marqueeHead(), 2);
    b.bar.setValue(v++);
    EXPECT_EQ(b.at(2, 8), shade(0, 0));
    EXPECT_EQ(b.bar.marqueeHead(), 7);
    b.bar.setValue(100); // the maximum clears the bar
    EXPECT_EQ(b.at(2, 8), kEdge);
    EXPECT_EQ(b.at(4, 8), kInside);
    EXPECT_EQ(b.at(7, 8), kInside);
    EXPECT_EQ(b.bar.marqueeHead(), 4);
}

TEST(ProgressBar, RangesWithoutAUnitDrawNothingAndDoNotFail) {
    ScriptedMessageBoxes boxes;
    Bar b(200, 16);
    b.bar.setMax(100000);
    b.bar.setValue(99999);
    b.bar.setValue(100000);
    b.bar.setMax(0); // Max equal to Min
    b.bar.setValue(0);
    EXPECT_EQ(b.at(5, 8), kInside);
    EXPECT_TRUE(boxes.asked.isEmpty());
}

TEST(ProgressBar, SavedPropertiesRoundTrip) {
    Bar a(100, 16);
    a.bar.setMax(500);
    a.bar.setMin(10);
    a.bar.setValue(20);
    a.bar.setStyle(2);
    a.bar.setProgressLook(5);
    PropertyBag bag;
    a.bar.WriteProperties(bag);
    XpProgressBarLogic b(solidArt());
    b.ReadProperties(bag);
    EXPECT_EQ(b.Min(), 10);
    EXPECT_EQ(b.Max(), 500);
    EXPECT_EQ(b.Value(), 20);
    EXPECT_EQ(b.Style(), 2);
    EXPECT_EQ(b.ProgressLook(), 5);

    // Values read back are taken without range checks.
    PropertyBag odd;
    odd.WriteProperty(QStringLiteral("Value"), 900);
    odd.WriteProperty(QStringLiteral("Max"), 10);
    XpProgressBarLogic c(solidArt());
    c.ReadProperties(odd);
    EXPECT_EQ(c.Value(), 900);
    EXPECT_EQ(c.Max(), 10);
}

TEST(ProgressBar, StandardArtHasTheSizesAndShadesOfItsLooks) {
    const ProgressBarArt art = ProgressBarArt::standard();
    EXPECT_EQ(art.frame.size(), QSize(59, 13));
    EXPECT_EQ(art.blank.size(), QSize(8, 10));
    EXPECT_EQ(art.blank.pixel(3, 3), qRgb(255, 255, 255));
    for (const auto& look : art.looks) {
        for (const QImage& img : look)
            EXPECT_EQ(img.size(), QSize(8, 10));
        // The solid segment is darkest in its middle rows; the other two are lighter.
        const auto lum = [](QRgb c) { return qRed(c) + qGreen(c) + qBlue(c); };
        EXPECT_LT(lum(look[2].pixel(4, 5)), lum(look[2].pixel(4, 0)));
        EXPECT_LT(lum(look[2].pixel(4, 5)), lum(look[2].pixel(4, 9)));
        EXPECT_LT(lum(look[2].pixel(4, 5)), lum(look[1].pixel(4, 5)));
        EXPECT_LT(lum(look[1].pixel(4, 5)), lum(look[0].pixel(4, 5)));
    }
}

} // namespace
