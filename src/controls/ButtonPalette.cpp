/*
 * Derives the eleven paint colours of a push button from its colour scheme: the custom and
 * container schemes shade their face colour with fixed offsets, FixedGrey uses constants, and any
 * other value reads the platform's system colours. The mask and gradient face colours are then set
 * the same way for every scheme.
 */
#include "controls/ButtonPalette.h"

#include "controls/ButtonEnums.h"
#include "controls/ColorMath.h"

using namespace ColorTranslation;

namespace {
// An index the lookup does not know gives black (0) instead of failing.
OleColor sys(int index) {
    OleColor c = 0;
    return systemColor(index, c) ? c : 0;
}
} // namespace

ButtonPalette DerivePalette(const PaletteInputs& in) {
    ButtonPalette p;
    auto off = [&](OleColor c, int n) { return ColorMath::OffsetColor(c, n, false, in.softBevel); };
    // The shades every derived scheme takes from its face colour.
    auto shades = [&](ButtonPalette& q) {
        q.LightColor = off(q.FaceColor, 31);
        q.HighlightColor = off(q.FaceColor, 47);
        q.ShadowColor = off(q.FaceColor, -64);
        q.DarkShadowColor = off(q.FaceColor, -192);
    };

    switch (in.colorScheme) {
    case CustomColors:
        p.FaceColor = ToRgb(in.backColor);
        shades(p);
        p.TextColor = ToRgb(in.foreColor);
        p.HoverTextColor = ToRgb(in.foreOver);
        // The selection colour is the face offset by -128, and the pale selection is the unshaded
        // face, since no system highlight is read here.
        p.SelectionColor = off(p.FaceColor, -128);
        p.PaleSelectionColor = p.FaceColor;
        break;
    case FixedGrey:
        p.FaceColor = rgb(192, 192, 192);
        p.LightColor = rgb(223, 223, 223);
        p.HighlightColor = rgb(255, 255, 255);
        p.ShadowColor = rgb(128, 128, 128);
        p.DarkShadowColor = rgb(0, 0, 0);
        p.TextColor = rgb(0, 0, 0);
        p.HoverTextColor = rgb(0, 0, 0);
        p.SelectionColor = rgb(0, 0, 128);
        p.PaleSelectionColor = rgb(173, 173, 209);
        break;
    case ContainerColors:
        // Masks off the high byte, keeping only the 24 RGB bits of the host's colour.
        p.FaceColor = in.containerBack & 0xFFFFFFu;
        shades(p);
        p.TextColor = in.containerText & 0xFFFFFFu;
        p.HoverTextColor = p.TextColor;
        p.SelectionColor = sys(COLOR_HIGHLIGHT);
        p.PaleSelectionColor = ColorMath::LightenColor(p.SelectionColor, 176);
        break;
    default:
        p.FaceColor = sys(COLOR_BTNFACE);
        p.LightColor = sys(COLOR_3DLIGHT);
        p.HighlightColor = sys(COLOR_BTNHIGHLIGHT);
        p.ShadowColor = sys(COLOR_BTNSHADOW);
        p.DarkShadowColor = sys(COLOR_3DDKSHADOW);
        p.TextColor = sys(COLOR_BTNTEXT);
        p.HoverTextColor = p.TextColor;
        p.SelectionColor = sys(COLOR_HIGHLIGHT);
        p.PaleSelectionColor = ColorMath::LightenColor(p.SelectionColor, 176);
        break;
    }
    p.MaskRgb = ToRgb(in.maskColor);
    // Only RoundedGradient computes this in gradient mode; other looks get a plain +48 offset of
    // the face.
    p.GradientFaceColor =
        ColorMath::OffsetColor(p.FaceColor, 48, in.buttonType == RoundedGradient, in.softBevel);
    return p;
}
