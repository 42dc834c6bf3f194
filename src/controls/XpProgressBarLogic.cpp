/*
 * Holds the bar's five properties and draws the bar into surface_, a white image the host shows.
 * The Value, Min and Max setters check their bounds; on failure they show an error box and keep
 * the old value. Otherwise each setter reports its key through propertyChanged. Only setValue
 * draws: style 0 adds solid blocks, any other style moves the marquee one step, and surfaceChanged
 * follows. UserControlResize draws the empty frame and ResetBar rewinds the shared drawing state
 * that each step advances.
 */
#include "controls/XpProgressBarLogic.h"

#include "core/clsLanguages.h"
#include "platform/MessageBox.h"

#include <QPainter>

#include <algorithm>

namespace {
constexpr int kMax16 = 32767;
} // namespace

XpProgressBarLogic::XpProgressBarLogic(ProgressBarArt art) : art_(std::move(art)) {}

void XpProgressBarLogic::report(const QString& key) {
    if (propertyChanged)
        propertyChanged(key);
}

// The bound is appended straight after the translated text.
void XpProgressBarLogic::rangeMessage(const char* key, qint32 bound) const {
    MsgBox::show(Languages.getMessages(QString::fromLatin1(key)) + QString::number(bound),
                 MsgBox::vbOKOnly | MsgBox::vbCritical, QStringLiteral("Error"));
}

// ---------------------------------------------------------------- properties

void XpProgressBarLogic::setValue(qint32 v) {
    if (v > max_) {
        rangeMessage("MSG_SMALLER", max_);
        return;
    }
    if (v < min_) {
        rangeMessage("MSG_LARGER", min_);
        return;
    }
    value_ = v;
    report(QStringLiteral("Value"));
    // A value at Max in marquee mode clears the bar to its empty frame. A Style change only shows
    // here, since setStyle draws nothing.
    if (style_ == 0)
        DrawBlocks();
    else if (value_ == max_)
        UserControlResize();
    else
        DrawMarquee();
    if (surfaceChanged)
        surfaceChanged();
}

void XpProgressBarLogic::setMin(qint32 v) {
    if (v > max_) {
        rangeMessage("MSG_SMALLER", max_);
        return;
    }
    if (v < 0) {
        MsgBox::show(Languages.getMessages(QStringLiteral("MSG_GREATER")),
                     MsgBox::vbOKOnly | MsgBox::vbCritical, QStringLiteral("Error"));
        return;
    }
    min_ = v;
    report(QStringLiteral("Min"));
}

void XpProgressBarLogic::setMax(qint32 v) {
    if (v < min_) {
        rangeMessage("MSG_SMALLER", min_);
        return;
    }
    max_ = v;
    report(QStringLiteral("Max"));
}

void XpProgressBarLogic::setStyle(qint32 v) {
    style_ = v;
    report(QStringLiteral("Style"));
}

void XpProgressBarLogic::setProgressLook(qint32 v) {
    progressLook_ = v;
    report(QStringLiteral("ProgressLook"));
    LoadLook();
}

void XpProgressBarLogic::LoadLook() {
    // An out-of-range look leaves the previous pictures in pc_, while ProgressLook still holds the
    // number.
    if (progressLook_ < 0 || progressLook_ >= ProgressBarArt::kLooks)
        return;
    pc_ = art_.looks[static_cast<size_t>(progressLook_)];
}

void XpProgressBarLogic::ReadProperties(const PropertyBag& bag) {
    // Values are assigned directly, skipping range checks, messages and reports. Only the look
    // goes through its setter, which reports and loads its pictures.
    min_ = bag.readInt(QStringLiteral("Min"), 0);
    max_ = bag.readInt(QStringLiteral("Max"), 100);
    value_ = bag.readInt(QStringLiteral("Value"), 0);
    style_ = bag.readInt(QStringLiteral("Style"), 0);
    setProgressLook(bag.readInt(QStringLiteral("ProgressLook"), 0));
}

void XpProgressBarLogic::WriteProperties(PropertyBag& bag) const {
    // A value equal to its default is left out of the bag: Max 100 removes any saved Max.
    bag.WriteProperty(QStringLiteral("Value"), value_, 0);
    bag.WriteProperty(QStringLiteral("Style"), style_, 0);
    bag.WriteProperty(QStringLiteral("ProgressLook"), progressLook_, 0);
    bag.WriteProperty(QStringLiteral("Min"), min_, 0);
    bag.WriteProperty(QStringLiteral("Max"), max_, 100);
}

// ---------------------------------------------------------------- drawing

void XpProgressBarLogic::drawPart(const QImage& image, const QRect& target, const QRect& source) {
    if (image.isNull() || surface_.isNull() || target.width() <= 0 || target.height() <= 0)
        return;
    QPainter p(&surface_);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(target, image, source);
}

void XpProgressBarLogic::draw(const QImage& image, int x, int y, int w, int h) {
    drawPart(image, QRect(x, y, w, h), image.rect());
}

void XpProgressBarLogic::Resize(int width, int height) {
    width_ = qMax(width, 0);
    height_ = qMax(height, 0);
    UserControlResize();
    if (surfaceChanged)
        surfaceChanged();
}

void XpProgressBarLogic::UserControlResize() {
    const int W = width_;
    const int H = height_;
    if (surface_.size() != QSize(W, H))
        surface_ = QImage(W, H, QImage::Format_RGB32);
    surface_.fill(Qt::white);
    const QImage& img = art_.frame;
    // The frame is drawn in nine slices: the 3 by 3 corners come from the frame's corners (56 = 59
    // - 3, 10 = 13 - 3), and the edges and centre are stretched from small strips. At a width or
    // height of 6 or less, drawPart skips the middle pieces.
    drawPart(img, QRect(0, 0, 3, 3), QRect(0, 0, 3, 3));
    drawPart(img, QRect(W - 3, 0, 3, 3), QRect(56, 0, 3, 3));
    drawPart(img, QRect(W - 3, H - 3, 3, 3), QRect(56, 10, 3, 3));
    drawPart(img, QRect(0, H - 3, 3, 3), QRect(0, 10, 3, 3));
    drawPart(img, QRect(3, 0, W - 6, 3), QRect(3, 0, 12, 3));
    drawPart(img, QRect(W - 3, 3, 3, H - 6), QRect(56, 3, 3, 3));
    drawPart(img, QRect(3, H - 3, W - 6, 3), QRect(3, 10, 1, 3));
    drawPart(img, QRect(0, 3, 3, H - 6), QRect(0, 3, 3, 3));
    drawPart(img, QRect(3, 3, W - 6, H - 6), QRect(4, 4, 51, 7));
    head_ = 4;
    ResetBar();
}

void XpProgressBarLogic::ResetBar() {
    x_ = 4;
    if (pendingSet_) {
        // After a fall, pending_ seeds the counts in place of value_, and last_ is left as it was.
        n_ = static_cast<int>(std::clamp(pending_ - min_, double(-kMax16), double(kMax16)));
        r_ = pending_ - min_;
        pendingSet_ = false;
    } else {
        n_ = static_cast<int>(std::clamp<qint64>(qint64(value_) - min_, -kMax16, kMax16));
        r_ = double(value_) - min_;
        last_ = value_;
    }
    full_ = false;
    w_ = width_;
    innerH_ = height_ - 6;
    segW_ = pc_[0].isNull() ? ProgressBarArt::kSegmentWidth : pc_[0].width();
    segH_ = pc_[0].isNull() ? ProgressBarArt::kSegmentHeight : pc_[0].height();
}

void XpProgressBarLogic::DrawBlocks() {
    if (x_ == 4)
        UserControlResize();
    // A value lower than the last one starts over from an empty frame, with the counts taken from
    // the new value through pending_.
    if (value_ < last_) {
        pending_ = value_;
        pendingSet_ = true;
        UserControlResize();
    } else {
        last_ = value_;
    }
    if (value_ <= min_)
        UserControlResize();
    const qint64 range = qint64(max_) - min_;
    // Without a valid 16-bit unit (an empty or too large range) no block is drawn.
    if (range <= 0 || range > kMax16)
        return;
    // s is the step added to r_ per call: range / 100 (1.0 for 0 to 100) when Max is 100 or Value
    // is not positive, otherwise 0.
    const double s = (max_ != 100 && value_ > 0) ? 0.0 : double(range) / 100.0;
    if (value_ < min_ + r_)
        return;
    r_ += s;
    // u is pixels per unit. Width 200 over range 100 gives 2, so from a fresh reset at Value 10
    // (n_ 10), blocks land at x 4 and 14 and x_ stops at 24.
    const double u = double(w_) / double(range);
    while (x_ < n_ * u) {
        if (x_ + 10 >= w_) {
            DrawLastBlock();
            if (full_)
                break;
        }
        draw(pc_[2], x_, 3, segW_, innerH_);
        x_ += 10;
    }
    if (n_ < kMax16)
        ++n_;
}

void XpProgressBarLogic::DrawLastBlock() {
    // The block runs to the inner edge of the right frame: w_ 200 and x_ 190 give a 7-pixel block.
    const int e = w_ - 3 - x_;
    if (e > 0)
        draw(pc_[2], x_, 3, e, innerH_);
    full_ = true;
}

void XpProgressBarLogic::DrawMarquee() {
    const int g = head_;
    const int W = width_;
    const int chunk = segW_ / 2;
    const int inner = height_ - 6;
    // Heads 2 and 4 are the starts after a wrap or reset. There g - 5 would fall on the left
    // frame, so no trailing chunk is erased.
    if (g != 2 && g != 4)
        draw(art_.blank, g - 5, 3, chunk, inner);
    // Half-segment chunks run from solid at the front to lightest at the back, each drawn only
    // while it fits.
    if (g + 20 < W)
        draw(pc_[2], g + 10, 3, chunk, inner);
    if (g + 10 < W)
        draw(pc_[1], g + 5, 3, chunk, inner);
    if (g + 5 < W)
        draw(pc_[0], g, 3, chunk, inner);
    // Past the right edge, the remainder is blanked and the head wraps to 2. With width 200 the
    // head runs 4, 9, … 199, then 2.
    if (g + 5 < W) {
        head_ = g + 5;
    } else {
        if (W - 3 - g > 0)
            draw(art_.blank, g, 3, W - 3 - g, inner);
        head_ = 2;
    }
}
