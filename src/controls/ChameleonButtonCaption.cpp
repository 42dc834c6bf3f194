// The push button's caption and picture: layout, caption modes with their relief, and the
// picture modes with the per-pixel transfer.
#include "controls/ChameleonButtonLogic.h"

#include "controls/ColorMath.h"
#include "controls/PixelSurface.h"

using namespace ColorTranslation;

namespace {
// The caption without leading and trailing blanks (spaces only).
QString trimBlanks(const QString& s) {
    qsizetype b = 0;
    qsizetype e = s.size();
    // Only ' ' is stripped, so a caption made of tabs still counts as text in PlacePicture.
    while (b < e && s.at(b) == QLatin1Char(' '))
        ++b;
    while (e > b && s.at(e - 1) == QLatin1Char(' '))
        --e;
    return s.mid(b, e - b);
}
} // namespace

// Caches the normal picture's size in picW_ and picH_; layout, placement and BlitPicture read
// these, and the over picture is drawn at this same size.
void ChameleonButtonLogic::MeasurePicture() {
    if (pictureNormal_.isNone()) {
        picW_ = 0;
        picH_ = 0;
        return;
    }
    picW_ = pictureNormal_.size().width();
    picH_ = pictureNormal_.size().height();
}

// Picks the rectangle left for text beside the picture, measures the caption in it, shifts the
// measured box to centre it in the button with room kept for a picture on the right or bottom,
// then places the picture relative to the text.
void ChameleonButtonLogic::LayoutCaption() {
    const int W = w_;
    const int H = h_;
    const int pw = picW_;
    const int ph = picH_;
    switch (picturePosition_) {
    case PictureLeft:
        downTextRect_ = {pw + 1, 1, W - 2, H - 2};
        break;
    case PictureRight:
        downTextRect_ = {1, 1, W - 2 - pw, H - 2};
        break;
    case PictureTop:
        downTextRect_ = {1, ph + 1, W - 2, H - 2};
        break;
    case PictureBottom:
        downTextRect_ = {1, 1, W - 2, H - 2 - ph};
        break;
    case PictureBehind:
        downTextRect_ = {1, 1, W - 2, H - 2};
        break;
    default:
        break; // measured in the rectangle the previous layout left
    }
    textRect_ = PixelSurface::MeasureText(caption_, downTextRect_, font_);
    captionW_ = textRect_.width();
    captionH_ = textRect_.height();
    int dx = 0;
    int dy = 0;
    switch (picturePosition_) {
    case PictureRight:
        // For W = 100, a measured right edge of 41 and a 16-pixel picture: dx = (100 - 41 - 16 -
        // 4) / 2 = 19.
        dx = (W - textRect_.right - pw - 4) / 2;
        dy = (H - textRect_.bottom) / 2;
        break;
    case PictureBottom:
        dx = (W - textRect_.right) / 2;
        dy = (H - textRect_.bottom - ph - 4) / 2;
        break;
    case PictureLeft:
    case PictureTop:
    case PictureBehind:
        dx = (W - textRect_.right) / 2;
        dy = (H - textRect_.bottom) / 2;
        break;
    default:
        break;
    }
    textRect_ = textRect_.moved(dx, dy);
    // The pressed caption is the normal one shifted one pixel right and down, whichever rectangle
    // was measured.
    downTextRect_ = textRect_.moved(1, 1);
    PlacePicture();
}

// With caption text, the picture sits 4 pixels beside or 2 pixels above or below the text box and
// is centred on the other axis; with a blank caption or PictureBehind it is centred in the button.
void ChameleonButtonLogic::PlacePicture() {
    // Without any picture, picX_ and picY_ keep their previous values.
    if (pictureNormal_.isNone() && pictureOver_.isNone())
        return;
    const int pw = picW_;
    const int ph = picH_;
    if (!trimBlanks(caption_).isEmpty() && picturePosition_ != PictureBehind) {
        switch (picturePosition_) {
        case PictureLeft:
            picX_ = textRect_.left - pw - 4;
            picY_ = (h_ - ph) / 2;
            break;
        case PictureRight:
            picX_ = textRect_.right + 4;
            picY_ = (h_ - ph) / 2;
            break;
        case PictureTop:
            picX_ = (w_ - pw) / 2;
            picY_ = textRect_.top - ph - 2;
            break;
        case PictureBottom:
            picX_ = (w_ - pw) / 2;
            picY_ = textRect_.bottom + 2;
            break;
        default:
            break;
        }
        return;
    }
    picX_ = (w_ - pw) / 2;
    picY_ = (h_ - ph) / 2;
}

// Records the colour so PaintCaption's default mode can repeat it.
void ChameleonButtonLogic::drawText(const WinRect& rect, OleColor color) {
    currentTextColor_ = color;
    PixelSurface(surface_).DrawText(caption_, rect, font_, color);
}

// Mode 0 uses the text colour and 1 the hover colour, 2 draws in the pressed rectangle, modes 3, 6
// and 7 draw twice one pixel apart with the upper-left copy last, and 4 and 5 draw once in a fixed
// shade; any other value redraws with the last colour used. The mode is stored so PaintPictures
// can redraw the caption over a picture behind it.
void ChameleonButtonLogic::PaintCaption(int mode) {
    lastCaptionMode_ = mode;
    const ButtonPalette& p = palette_;
    switch (mode) {
    case 0:
        PaintCaptionRelief(textRect_);
        drawText(textRect_, p.TextColor);
        break;
    case 1:
        PaintCaptionRelief(textRect_);
        drawText(textRect_, p.HoverTextColor);
        break;
    case 2:
        PaintCaptionRelief(downTextRect_);
        drawText(downTextRect_, buttonType_ == FramedLight ? p.LightColor : p.HoverTextColor);
        break;
    case 3:
        drawText(downTextRect_, p.HighlightColor);
        drawText(textRect_, p.ShadowColor);
        break;
    case 4:
        drawText(textRect_, p.ShadowColor);
        break;
    case 5:
        drawText(textRect_, OffsetColor(p.GradientFaceColor, -104, true));
        break;
    case 6:
        drawText(downTextRect_, p.HighlightColor);
        drawText(textRect_, p.FaceColor);
        break;
    case 7:
        drawText(downTextRect_, OffsetColor(p.ShadowColor, -50));
        drawText(textRect_, p.HighlightColor);
        break;
    default:
        drawText(textRect_, currentTextColor_);
        break;
    }
}

// Draws the caption one pixel down-right offset -40 from its backdrop (+40 when sunken); Raised
// and Sunken add the opposite shade one pixel up-left, Shadowed and higher values only the first
// copy, and values below Raised draw nothing.
void ChameleonButtonLogic::PaintCaptionRelief(const WinRect& rect) {
    if (specialEffect_ < Raised)
        return;
    const ButtonPalette& p = palette_;
    OleColor base = p.FaceColor;
    // Gradient looks shade from GradientFaceColor, and a hovered, up HighlightBox outside custom
    // colours from PaleSelectionColor, matching what is painted behind the text.
    if (buttonType_ == RoundedGradient || buttonType_ == FramedLight || buttonType_ == GradientBands)
        base = p.GradientFaceColor;
    else if (buttonType_ == HighlightBox && lastState_ == ButtonState::Up && isHovered_ &&
             colorScheme_ != CustomColors)
        base = p.PaleSelectionColor;
    const bool sunken = specialEffect_ == Sunken;
    drawText(rect.moved(1, 1), OffsetColor(base, sunken ? 40 : -40));
    if (specialEffect_ == Raised || sunken)
        drawText(rect.moved(-1, -1), OffsetColor(base, sunken ? -40 : 40));
}

void ChameleonButtonLogic::BlitPicture(int x, int y, const StdPicture& picture, qint64 color, bool darkOnly,
                                       bool grey, bool fade) {
    // Nothing is drawn until MeasurePicture has found a nonzero size.
    if (picW_ == 0 || picH_ == 0)
        return;
    const QImage source = picture.render(picW_, picH_, toQRgb(palette_.MaskRgb));
    PixelSurface(surface_).BlitPicture(x, y, picW_, picH_, source, palette_.MaskRgb, useMaskColor_, color,
                                       darkOnly, grey, fade);
}

// k shifts both relief copies diagonally along with the picture; k = -1 also selects
// PaleSelectionColor outside custom colours, which the hovered HighlightBox uses.
void ChameleonButtonLogic::PaintPictureRelief(int k, const StdPicture& picture) {
    if (specialEffect_ < Raised)
        return;
    const ButtonPalette& p = palette_;
    OleColor base = p.FaceColor;
    if (buttonType_ == RoundedGradient)
        base = p.GradientFaceColor;
    else if (k == -1 && colorScheme_ != CustomColors)
        base = p.PaleSelectionColor;
    const bool sunken = specialEffect_ == Sunken;
    BlitPicture(picX_ + k + 1, picY_ + k + 1, picture, OffsetColor(base, sunken ? 40 : -40), false, false,
                false);
    if (specialEffect_ == Raised || sunken)
        BlitPicture(picX_ + k - 1, picY_ + k - 1, picture, OffsetColor(base, sunken ? -40 : 40), false, false,
                    false);
}

// Each mode chooses, per look, the picture, its offset and the transfer passed to BlitPicture.
// Nothing is drawn without a normal picture, even when an over picture is set, and with
// PictureBehind the caption is redrawn last in its stored mode so it stays on top.
void ChameleonButtonLogic::PaintPictures(int mode) {
    if (pictureNormal_.isNone())
        return;
    const ButtonPalette& p = palette_;
    const int x = picX_;
    const int y = picY_;
    const StdPicture& normal = pictureNormal_;
    const bool hasOver = !pictureOver_.isNone();
    constexpr qint64 copy = -1;
    switch (mode) {
    case 0:
        if (!isHovered_) {
            PaintPictureRelief(0, normal);
            BlitPicture(x, y, normal, copy, false, useGreyscale_,
                        !useGreyscale_ && buttonType_ == HighlightBox);
        } else if (buttonType_ == HighlightBox) {
            PaintPictureRelief(-1, normal);
            BlitPicture(x + 1, y + 1, normal, p.ShadowColor, false, false, false);
            BlitPicture(x - 1, y - 1, normal, copy, false, false, false);
        } else if (!hasOver) {
            PaintPictureRelief(0, normal);
            BlitPicture(x, y, normal, copy, false, false, false);
        } else {
            PaintPictureRelief(0, pictureOver_);
            BlitPicture(x, y, pictureOver_, copy, false, false, false);
        }
        break;
    case 1:
        if (!hasOver || buttonType_ == HighlightBox) {
            if (buttonType_ == ShadedFlat || buttonType_ == HighlightBox) {
                PaintPictureRelief(0, normal);
                BlitPicture(x, y, normal, copy, false, false, false);
            } else {
                PaintPictureRelief(1, normal);
                BlitPicture(x + 1, y + 1, normal, copy, false, false, false);
            }
        } else {
            // ShadedFlat keeps the over picture in place; other looks shift it one pixel
            // down-right.
            const int d = buttonType_ == ShadedFlat ? 0 : 1;
            BlitPicture(x + d, y + d, pictureOver_, copy, false, false, false);
        }
        break;
    case 2:
        if (buttonType_ == RoundedGradient) {
            BlitPicture(x + 1, y + 1, normal, copy, false, true, false);
        } else if (buttonType_ == ShadedFlat || buttonType_ == ThinBevel || buttonType_ == HighlightBox) {
            const OleColor c = buttonType_ == HighlightBox ? OffsetColor(p.ShadowColor, 13) : p.ShadowColor;
            BlitPicture(x, y, normal, c, true, false, false);
        } else {
            BlitPicture(x + 1, y + 1, normal, p.HighlightColor, true, false, false);
            BlitPicture(x, y, normal, p.ShadowColor, true, false, false);
        }
        break;
    default:
        break;
    }
    if (picturePosition_ == PictureBehind)
        PaintCaption(lastCaptionMode_);
}
