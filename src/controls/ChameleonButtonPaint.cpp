// The push button's looks: PaintButton and the steps of each look in the up, down and
// disabled states.
#include "controls/ChameleonButtonLogic.h"

#include "controls/ColorMath.h"
#include "controls/PixelSurface.h"

using namespace ColorTranslation;

namespace {
// Fixed colours of the RoundedGradient look's rings.
struct RingColors {
    // Colours of one ring: frame is the rectangle inset at (1,2), bottom and top are rows H-2 and
    // 1, second is row 2, and sides are columns 2 and W-3.
    OleColor frame, bottom, top, second, sides;
};
// Ring drawn while the pointer is over a RoundedGradient button; it takes priority over the focus
// ring.
constexpr RingColors kHoverRing{rgb(255, 178, 49), rgb(231, 150, 0), rgb(255, 243, 206), rgb(255, 219, 140),
                                rgb(255, 203, 107)};
// Ring drawn when the focus rectangle is enabled and the button has focus or is the default.
constexpr RingColors kFocusRing{rgb(140, 174, 231), rgb(107, 130, 239), rgb(206, 231, 255),
                                rgb(189, 215, 247), rgb(181, 209, 240)};
// Outer one-pixel outline of the RoundedGradient look, and the colour its four inset corner pixels
// get.
constexpr OleColor kGradientFrame = rgb(0, 60, 115);
constexpr OleColor kGradientCorner = rgb(16, 77, 123);
// Outline colour of ShadedFlat's caption frame.
constexpr OleColor kCaptionFrame = rgb(153, 153, 204);
} // namespace

// Flow: substitute the checked state, skip unchanged or unpaintable cases, fill the face, run the
// look for the state, draw pictures in mode 2 (disabled), 0 (up) or 1 (down), then notify the
// host.
void ChameleonButtonLogic::PaintButton(ButtonState state, bool force) {
    if (checkBoxBehaviour_ && value_)
        state = ButtonState::Down;
    // The checkbox substitution comes first, so pressing a checked button again matches lastState_
    // Down and repaints nothing unless forced.
    if (!force && caption_ == lastCaption_ && state == lastState_)
        return;
    // This guard comes before lastState_ and lastCaption_ are updated, so a paint refused while
    // hidden or unsized leaves the next call free to draw.
    if (h_ == 0 || !isShown_ || surface_.isNull())
        return;
    lastState_ = state;
    lastCaption_ = caption_;
    surface_.fill(Qt::black);

    // A hovered custom-coloured button is painted on BackOver and its shades.
    const bool hoverColors = isHovered_ && colorScheme_ == CustomColors;
    const OleColor rememberedBack = backColor_;
    if (hoverColors) {
        backColor_ = backOver_;
        DerivePalette();
    }

    PixelSurface(surface_).PaintRect(0, 0, w_, h_, palette_.FaceColor, false);
    if (!enabled_) {
        paintDisabled();
        PaintPictures(2);
    } else if (state == ButtonState::Up) {
        paintUp();
        PaintPictures(0);
    } else {
        paintDown();
        PaintPictures(1);
    }

    if (hoverColors) {
        backColor_ = rememberedBack;
        DerivePalette();
    }
    host_->SurfaceChanged(false);
}

// Inverts the pixels of focusRect_; the looks call it after the caption, so the inversion lands on
// top of the drawn text.
void ChameleonButtonLogic::paintFocus() {
    if (showFocusRect_ && hasFocus_)
        PixelSurface(surface_).InvertFocusRect(focusRect_);
}

// Colours the pixel one step in from each corner, which rounds the one-pixel outline; on an 80x24
// button these are (1,1), (1,22), (78,1) and (78,22).
void ChameleonButtonLogic::corners(OleColor color) {
    PixelSurface s(surface_);
    s.PaintPixel(1, 1, color);
    s.PaintPixel(1, h_ - 2, color);
    s.PaintPixel(w_ - 2, 1, color);
    s.PaintPixel(w_ - 2, h_ - 2, color);
}

// Paints one full-width line per row, taking its colour from ColorMath::rowGradientAmount for row
// index i. Top-down, the rows run y = 1..h_; with bottomUp they run h_-1 down to 0, so the shading
// starts at the bottom edge. For h_ = 24 that means y = 1..24 or y = 23..0.
void ChameleonButtonLogic::paintRows(OleColor base, int span, bool gradient, bool bottomUp) {
    PixelSurface s(surface_);
    for (int i = 1; i <= h_; ++i) {
        const int y = bottomUp ? h_ - i : i;
        s.PaintLine(0, y, w_, y, OffsetColor(base, ColorMath::rowGradientAmount(span, h_, i), gradient));
    }
}

// Draws the caption in bold only while the host's ambient DisplayAsDefault is set, then puts back
// the previous bold setting.
void ChameleonButtonLogic::paintBoldDefaultCaption(int mode) {
    if (!host_->Ambient().DisplayAsDefault) {
        PaintCaption(mode);
        return;
    }
    // Hiding the control here makes any repaint triggered by setFontBold stop at PaintButton's
    // isShown_ guard instead of re-entering the paint in progress.
    isShown_ = false;
    const bool wasBold = FontBold();
    setFontBold(true);
    PaintCaption(mode);
    setFontBold(wasBold);
    isShown_ = true;
}

// FramedLight's frame: dark frame, rounded corners, inner highlight and shadow lines.
void ChameleonButtonLogic::framedLightFrame() {
    PixelSurface s(surface_);
    const ButtonPalette& p = palette_;
    const int W = w_;
    const int H = h_;
    s.PaintRect(0, 0, W, H, p.DarkShadowColor, true);
    corners(p.DarkShadowColor);
    // Short diagonal from (1,2) to (2,0) in the face colour, over the outline near the top-left
    // corner.
    s.PaintLine(1, 2, 2, 0, p.FaceColor);
    s.PaintLine(3, 2, W - 3, 2, p.HighlightColor);
    s.PaintLine(2, 2, 2, H - 3, p.HighlightColor);
    s.PaintPixel(3, 3, p.HighlightColor);
    // The lines at column W-3 and row H-3, and the pixel at (W-4,H-4), fall back to the face
    // colour; the shadow lines then go one pixel further out.
    s.PaintLine(W - 3, 1, W - 3, H - 3, p.FaceColor);
    s.PaintLine(1, H - 3, W - 3, H - 3, p.FaceColor);
    s.PaintPixel(W - 4, H - 4, p.FaceColor);
    s.PaintLine(W - 2, 2, W - 2, H - 2, p.ShadowColor);
    s.PaintLine(2, H - 2, W - 2, H - 2, p.ShadowColor);
    s.PaintPixel(W - 3, H - 3, p.ShadowColor);
}

// GradientBands' frame: dark outline, a ring a shade below the face, and a highlight
// along the top and left inside it.
void ChameleonButtonLogic::gradientBandsFrame() {
    PixelSurface s(surface_);
    const ButtonPalette& p = palette_;
    const int W = w_;
    const int H = h_;
    // Outline 50 below the shadow colour, then a ring 9 below the face one pixel inside it.
    s.PaintRect(0, 0, W, H, OffsetColor(p.ShadowColor, -50), true);
    s.PaintRect(1, 1, W - 2, H - 2, OffsetColor(p.FaceColor, -9), true);
    // Two-pixel highlight bands: across the top from (2,2), and down the left from row 4 to H-3.
    s.PaintRect(2, 2, W - 4, 2, p.HighlightColor, false);
    s.PaintRect(2, 4, 2, H - 6, p.HighlightColor, false);
}

// ShadedFlat's frame around its caption while it has the focus.
void ChameleonButtonLogic::captionFrame() {
    // Frames the caption with 2 pixels of margin at the sides and 1 above and below. For textRect_
    // starting at (20,6) and a 40x13 caption, the frame sits at (18,5) and is 44x15.
    if (hasFocus_ && showFocusRect_)
        PixelSurface(surface_).PaintRect(textRect_.left - 2, textRect_.top - 1, captionW_ + 4, captionH_ + 2,
                                         kCaptionFrame, true);
}

// Each up look paints its background first, then the caption, then its border and focus mark, so
// borders and the focus inversion sit on top of the caption.
void ChameleonButtonLogic::paintUp() {
    PixelSurface s(surface_);
    const ButtonPalette& p = palette_;
    const int W = w_;
    const int H = h_;
    const bool isDefault = host_->Ambient().DisplayAsDefault;
    switch (buttonType_) {
    case FramedBevel:
        PaintCaption(hoverMode());
        s.PaintBevel(W, H, p.HighlightColor, p.ShadowColor, p.HighlightColor, p.ShadowColor, true, false);
        s.PaintRect(0, 0, W, H, p.DarkShadowColor, true);
        paintFocus();
        break;
    case StandardBevel:
        PaintCaption(hoverMode());
        // A default button with focus rectangles enabled also gets the inverted focus rectangle
        // and an outer dark-shadow frame; otherwise it gets only the bevel.
        if (showFocusRect_ && isDefault) {
            s.PaintBevel(W, H, p.HighlightColor, p.DarkShadowColor, p.LightColor, p.ShadowColor, true, false);
            paintFocus();
            s.PaintRect(0, 0, W, H, p.DarkShadowColor, true);
        } else {
            s.PaintBevel(W, H, p.HighlightColor, p.DarkShadowColor, p.LightColor, p.ShadowColor, false,
                         false);
        }
        break;
    case RoundedGradient: {
        const OleColor gf = p.GradientFaceColor;
        // Gradient face: one shaded row per pixel line, span 25, starting from the top.
        paintRows(gf, 25, true, false);
        PaintCaption(hoverMode());
        s.PaintRect(0, 0, W, H, kGradientFrame, true);
        corners(kGradientCorner);
        auto ring = [&](const RingColors& c) {
            s.PaintRect(1, 2, W - 2, H - 4, c.frame, true);
            s.PaintLine(2, H - 2, W - 2, H - 2, c.bottom);
            s.PaintLine(2, 1, W - 2, 1, c.top);
            s.PaintLine(1, 2, W - 1, 2, c.second);
            s.PaintLine(2, 3, 2, H - 3, c.sides);
            s.PaintLine(W - 3, 3, W - 3, H - 3, c.sides);
        };
        // Hover wins over focus: the hover ring replaces the focus ring even on a focused or
        // default button.
        if (isHovered_) {
            ring(kHoverRing);
        } else if (showFocusRect_ && (hasFocus_ || isDefault)) {
            ring(kFocusRing);
        } else {
            s.PaintLine(2, H - 2, W - 2, H - 2, OffsetColor(gf, -48, true));
            s.PaintLine(1, H - 3, W - 2, H - 3, OffsetColor(gf, -32, true));
            s.PaintLine(W - 2, 2, W - 2, H - 2, OffsetColor(gf, -36, true));
            s.PaintLine(W - 3, 3, W - 3, H - 3, OffsetColor(gf, -24, true));
            s.PaintLine(2, 1, W - 2, 1, OffsetColor(gf, 16, true));
            s.PaintLine(1, 2, W - 2, 2, OffsetColor(gf, 10, true));
            s.PaintLine(1, 2, 1, H - 2, OffsetColor(gf, -5, true));
            s.PaintLine(2, 3, 2, H - 3, OffsetColor(gf, -10, true));
        }
        break;
    }
    case FramedLight:
        s.PaintRect(1, 1, W - 2, H - 2, p.LightColor, false);
        PaintCaption(hoverMode());
        framedLightFrame();
        break;
    case ShadedFlat:
        // ShadedFlat's face is 12 lighter than the palette face.
        s.PaintRect(1, 1, W - 1, H - 1, OffsetColor(p.FaceColor, 12), false);
        PaintCaption(hoverMode());
        s.PaintRect(1, 1, W - 1, H - 1, p.HighlightColor, true);
        s.PaintRect(0, 0, W - 1, H - 1, OffsetColor(p.ShadowColor, -26), true);
        s.PaintPixel(1, H - 2, OffsetColor(p.ShadowColor, 26));
        s.PaintPixel(W - 2, 1, OffsetColor(p.ShadowColor, 26));
        captionFrame();
        break;
    case ThinBevel: {
        const OleColor l8 = OffsetColor(p.LightColor, 8);
        PaintCaption(hoverMode());
        s.PaintBevel(W, H, l8, p.ShadowColor, l8, p.ShadowColor, false, false);
        paintFocus();
        break;
    }
    case FlatRaised:
    case FlatHoverRaised:
    case FlatHoverBevel:
        PaintCaption(hoverMode());
        // FlatRaised always shows its raised edge; FlatHoverRaised and FlatHoverBevel show theirs
        // only while hovered and otherwise stay flat on the face colour.
        if (buttonType_ == FlatRaised || (buttonType_ == FlatHoverRaised && isHovered_))
            s.PaintBevel(W, H, p.HighlightColor, p.ShadowColor, 0, 0, false, true);
        else if (buttonType_ == FlatHoverBevel && isHovered_)
            s.PaintBevel(W, H, p.HighlightColor, p.DarkShadowColor, p.LightColor, p.ShadowColor, false,
                         false);
        paintFocus();
        break;
    // The pale fill and the selection outline appear only while hovered; otherwise the button is
    // just face, caption and focus mark.
    case HighlightBox:
        if (isHovered_)
            s.PaintRect(1, 1, W, H, p.PaleSelectionColor, false);
        PaintCaption(hoverMode());
        if (isHovered_)
            s.PaintRect(0, 0, W, H, p.SelectionColor, true);
        paintFocus();
        break;
    case Transparent:
        // Without a snapshot, the Transparent look keeps the face colour that PaintButton filled
        // in.
        if (!snapshot_.isNull())
            s.Copy(snapshot_);
        PaintCaption(hoverMode());
        paintFocus();
        break;
    case Oval:
        // The first oval colour switches from face to shadow while hovered.
        s.PaintOval(0, 0, W, H, isHovered_ ? p.ShadowColor : p.FaceColor, p.FaceColor);
        PaintCaption(hoverMode());
        break;
    case GradientBands:
        // Not hovered: bands from HighlightColor with span 58 in plain shading; hovered: one flat
        // LightColor fill.
        if (!isHovered_)
            paintRows(p.HighlightColor, 58, false, false);
        else
            s.PaintRect(0, 0, W, H, p.LightColor, false);
        paintBoldDefaultCaption(hoverMode());
        gradientBandsFrame();
        paintFocus();
        break;
    default:
        break; // PictureOnly and unknown looks: face and pictures only
    }
}

// Most down looks paint the caption in mode 2, and the bevelled ones swap their light and dark
// edges relative to paintUp.
void ChameleonButtonLogic::paintDown() {
    PixelSurface s(surface_);
    const ButtonPalette& p = palette_;
    const int W = w_;
    const int H = h_;
    const bool isDefault = host_->Ambient().DisplayAsDefault;
    switch (buttonType_) {
    case FramedBevel:
        PaintCaption(2);
        s.PaintBevel(W, H, p.ShadowColor, p.HighlightColor, p.ShadowColor, p.HighlightColor, true, false);
        s.PaintRect(0, 0, W, H, p.DarkShadowColor, true);
        paintFocus();
        break;
    case StandardBevel:
        PaintCaption(2);
        if (showFocusRect_ && isDefault) {
            s.PaintRect(0, 0, W, H, p.DarkShadowColor, true);
            s.PaintRect(1, 1, W - 2, H - 2, p.ShadowColor, true);
            paintFocus();
        } else {
            s.PaintBevel(W, H, p.DarkShadowColor, p.HighlightColor, p.ShadowColor, p.LightColor, false,
                         false);
        }
        break;
    case RoundedGradient: {
        const OleColor gf = p.GradientFaceColor;
        // The pressed face starts 32 below the gradient face and is shaded from the bottom up. The
        // edges are reversed from the up look: the bottom and right are lighter and the top and
        // left darker.
        const OleColor b = OffsetColor(gf, -32, true);
        paintRows(b, 25, true, true);
        PaintCaption(2);
        s.PaintRect(0, 0, W, H, kGradientFrame, true);
        corners(kGradientCorner);
        s.PaintLine(2, H - 2, W - 2, H - 2, OffsetColor(b, 16, true));
        s.PaintLine(1, H - 3, W - 2, H - 3, OffsetColor(b, 10, true));
        s.PaintLine(W - 2, 2, W - 2, H - 2, OffsetColor(b, 5, true));
        s.PaintLine(W - 3, 3, W - 3, H - 3, gf);
        s.PaintLine(2, 1, W - 2, 1, OffsetColor(b, -32, true));
        s.PaintLine(1, 2, W - 2, 2, OffsetColor(b, -24, true));
        s.PaintLine(1, 2, 1, H - 2, OffsetColor(b, -32, true));
        s.PaintLine(2, 2, 2, H - 2, OffsetColor(b, -22, true));
        break;
    }
    case FramedLight: {
        const OleColor sh = p.ShadowColor;
        const OleColor base = OffsetColor(sh, -16);
        s.PaintRect(1, 1, W - 2, H - 2, base, false);
        // PaintCaption runs with GradientFaceColor set to the pressed fill. Afterwards the colour
        // is set to the face colour plus 48, and p sees the change because it refers to palette_.
        palette_.GradientFaceColor = base;
        PaintCaption(2);
        palette_.GradientFaceColor = OffsetColor(p.FaceColor, 48);
        s.PaintRect(0, 0, W, H, p.DarkShadowColor, true);
        s.PaintRect(1, 1, W - 2, H - 2, OffsetColor(sh, -64), true);
        s.PaintRect(2, 2, W - 4, H - 4, OffsetColor(sh, -32), true);
        s.PaintPixel(2, 2, OffsetColor(sh, -64));
        s.PaintPixel(3, 3, OffsetColor(sh, -32));
        corners(p.DarkShadowColor);
        s.PaintLine(W - 3, 1, W - 3, H - 3, sh);
        s.PaintLine(1, H - 3, W - 2, H - 3, sh);
        s.PaintPixel(W - 4, H - 4, sh);
        s.PaintLine(W - 2, 3, W - 2, H - 2, OffsetColor(sh, -16));
        s.PaintLine(3, H - 2, W - 2, H - 2, OffsetColor(sh, -16));
        s.PaintLine(W - 2, H - 3, W - 4, H - 1, OffsetColor(sh, -32));
        s.PaintPixel(2, H - 2, OffsetColor(sh, -32));
        s.PaintPixel(W - 2, 2, OffsetColor(sh, -32));
        break;
    }
    // ShadedFlat does not go through PaintCaption when pressed: it draws the text itself in
    // textRect_ with HoverTextColor, on a face 16 above the shadow, with highlight lines on the
    // right and bottom edges.
    case ShadedFlat:
        s.PaintRect(1, 1, W - 2, H - 2, OffsetColor(p.ShadowColor, 16), false);
        s.PaintRect(0, 0, W - 1, H - 1, OffsetColor(p.ShadowColor, -26), true);
        s.PaintLine(W - 1, 1, W - 1, H, p.HighlightColor);
        s.PaintLine(1, H - 1, W - 1, H - 1, p.HighlightColor);
        drawText(textRect_, p.HoverTextColor);
        captionFrame();
        break;
    case ThinBevel: {
        const OleColor l8 = OffsetColor(p.LightColor, 8);
        PaintCaption(2);
        s.PaintBevel(W, H, p.ShadowColor, l8, p.ShadowColor, l8, false, false);
        paintFocus();
        break;
    }
    case FlatRaised:
    case FlatHoverRaised:
    case FlatHoverBevel:
        PaintCaption(2);
        if (buttonType_ == FlatHoverBevel)
            s.PaintBevel(W, H, p.DarkShadowColor, p.HighlightColor, p.ShadowColor, p.LightColor, false,
                         false);
        else
            s.PaintBevel(W, H, p.ShadowColor, p.HighlightColor, 0, 0, false, true);
        paintFocus();
        break;
    case HighlightBox:
        // The fill appears only while hovered. Custom colours darken the pale selection colour by
        // 32; other schemes lighten SelectionColor by 128 through ColorMath. The selection outline
        // is drawn either way.
        if (isHovered_) {
            const OleColor fill = colorScheme_ == CustomColors
                                      ? OffsetColor(p.PaleSelectionColor, -32)
                                      : ColorMath::LightenColor(p.SelectionColor, 128);
            s.PaintRect(0, 0, W, H, fill, false);
        }
        PaintCaption(2);
        s.PaintRect(0, 0, W, H, p.SelectionColor, true);
        paintFocus();
        break;
    case Transparent:
        if (!snapshot_.isNull())
            s.Copy(snapshot_);
        PaintCaption(2);
        paintFocus();
        break;
    case Oval:
        // Pressed oval: dark-shadow colour plus a face 32 darker.
        s.PaintOval(0, 0, W, H, p.DarkShadowColor, OffsetColor(p.FaceColor, -32));
        PaintCaption(2);
        break;
    case GradientBands:
        // Pressed GradientBands: a flat face 9 darker, an outline 48 below the shadow, and
        // highlight lines along the bottom and right, with caption mode 7.
        s.PaintRect(1, 1, W, H, OffsetColor(p.FaceColor, -9), false);
        s.PaintRect(0, 0, W, H, OffsetColor(p.ShadowColor, -48), true);
        s.PaintLine(2, H - 2, W - 2, H - 2, p.HighlightColor);
        s.PaintLine(W - 2, 2, W - 2, H - 1, p.HighlightColor);
        PaintCaption(7);
        paintFocus();
        break;
    default:
        break;
    }
}

// Disabled looks never draw the focus mark, and the caption modes run from 3 to 6 depending on the
// look.
void ChameleonButtonLogic::paintDisabled() {
    PixelSurface s(surface_);
    const ButtonPalette& p = palette_;
    const int W = w_;
    const int H = h_;
    switch (buttonType_) {
    case FramedBevel:
        PaintCaption(3);
        s.PaintBevel(W, H, p.HighlightColor, p.ShadowColor, p.HighlightColor, p.ShadowColor, true, false);
        s.PaintRect(0, 0, W, H, p.DarkShadowColor, true);
        break;
    case StandardBevel:
        PaintCaption(3);
        s.PaintBevel(W, H, p.HighlightColor, p.DarkShadowColor, p.LightColor, p.ShadowColor, false, false);
        break;
    case RoundedGradient: {
        const OleColor gf = p.GradientFaceColor;
        // Flat fill 24 below the gradient face, with an outline at -84 and corner pixels at -72,
        // all in gradient shading.
        s.PaintRect(0, 0, W, H, OffsetColor(gf, -24, true), false);
        PaintCaption(5);
        s.PaintRect(0, 0, W, H, OffsetColor(gf, -84, true), true);
        corners(OffsetColor(gf, -72, true));
        break;
    }
    case FramedLight:
        s.PaintRect(1, 1, W - 2, H - 2, p.LightColor, false);
        PaintCaption(3);
        framedLightFrame();
        break;
    case ShadedFlat:
        PaintCaption(4);
        s.PaintRect(0, 0, W, H, p.ShadowColor, true);
        break;
    case ThinBevel: {
        const OleColor l8 = OffsetColor(p.LightColor, 8);
        PaintCaption(4);
        s.PaintBevel(W, H, l8, p.ShadowColor, l8, p.ShadowColor, false, false);
        break;
    }
    case FlatRaised:
        PaintCaption(3);
        s.PaintBevel(W, H, p.HighlightColor, p.ShadowColor, 0, 0, false, true);
        break;
    // These looks show only the face and the caption when disabled, with no border.
    case FlatHoverRaised:
    case FlatHoverBevel:
    case Oval:
        PaintCaption(3);
        break;
    case HighlightBox:
        PaintCaption(4);
        break;
    case Transparent:
        if (!snapshot_.isNull())
            s.Copy(snapshot_);
        PaintCaption(3);
        break;
    case GradientBands:
        // Unlike the up look, the frame here is painted before the caption, so the caption sits on
        // top of the frame.
        paintRows(p.HighlightColor, 58, false, false);
        gradientBandsFrame();
        PaintCaption(6);
        break;
    default:
        break;
    }
}
