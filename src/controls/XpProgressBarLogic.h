#pragma once
#include "controls/ProgressBarArt.h"
#include "controls/PropertyBag.h"

#include <QImage>
#include <QString>

#include <array>
#include <functional>

// The image-strip progress bar without its window: five properties kept in the saved
// properties, and the drawing of a row of blocks (style 0) or a moving three-part marquee
// (any other style) into a persistent image, one step per stored value. The widget
// (controls/ui/Xp_ProgressBar.h) hosts it.
class XpProgressBarLogic {
public:
    explicit XpProgressBarLogic(ProgressBarArt art = ProgressBarArt::standard());

    // The host is told of each property a setter stored (by its key) and of each change of
    // the drawing surface.
    std::function<void(const QString& key)> propertyChanged;
    std::function<void()> surfaceChanged;

    qint32 Value() const { return value_; }
    void setValue(qint32 New_Value);
    qint32 Style() const { return style_; }
    void setStyle(qint32 New_Style);
    qint32 ProgressLook() const { return progressLook_; }
    void setProgressLook(qint32 New_ProgressLook);
    qint32 Min() const { return min_; }
    void setMin(qint32 New_Mini);
    qint32 Max() const { return max_; }
    void setMax(qint32 New_Maxi);

    void ReadProperties(const PropertyBag& bag);
    void WriteProperties(PropertyBag& bag) const;
    // The host changed the control's size: the empty frame is drawn and the state reset.
    void Resize(int width, int height);

    const QImage& surface() const { return surface_; }

    // Drawing state, for the tests.
    int nextBlockX() const { return x_; }
    int marqueeHead() const { return head_; }
    bool full() const { return full_; }

private:
    void UserControlResize();
    void ResetBar();
    void DrawBlocks();
    void DrawLastBlock();
    void DrawMarquee();
    void LoadLook();
    void rangeMessage(const char* key, qint32 bound) const;
    void report(const QString& key);
    void draw(const QImage& image, int x, int y, int w, int h);
    void drawPart(const QImage& image, const QRect& target, const QRect& source);

    ProgressBarArt art_;
    std::array<QImage, 3> pc_; // the current look's pictures; empty until a look is set

    qint32 min_ = 0;
    qint32 max_ = 100;
    qint32 value_ = 0;
    qint32 style_ = 0;
    qint32 progressLook_ = 0;

    QImage surface_;
    int width_ = 0;
    int height_ = 0;
    // drawing state
    int w_ = 0;      // width taken at the last reset
    int innerH_ = 0; // height less 6
    int segW_ = 0;   // segment size
    int segH_ = 0;
    int x_ = 4;          // next block position
    int n_ = 0;          // fill count (16-bit)
    double r_ = 0;       // accepted count
    double last_ = 0;    // last value
    double pending_ = 0; // value after a fall
    bool pendingSet_ = false;
    bool full_ = false;
    int head_ = 4; // marquee head
};
