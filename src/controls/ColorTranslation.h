#pragma once
#include <QColor>
#include <QtGlobal>

// Colours as the controls store and save them: a 32-bit value that is either an RGB value
// (red in the low byte, then green, then blue, top byte 0) or a reference to a system colour
// (top byte 0x80, the system colour's index in the low bits). System colours come from the
// application's palette; tests may pin any of them.
using OleColor = quint32;

namespace ColorTranslation {

// System colour indexes the controls use.
enum SystemColorIndex : int {
    COLOR_WINDOW = 5,
    COLOR_WINDOWTEXT = 8,
    COLOR_HIGHLIGHT = 13,
    COLOR_BTNFACE = 15,
    COLOR_BTNSHADOW = 16,
    COLOR_BTNTEXT = 18,
    COLOR_BTNHIGHLIGHT = 20,
    COLOR_3DDKSHADOW = 21,
    COLOR_3DLIGHT = 22,
    COLOR_MENUBAR = 30,
};

constexpr OleColor kSystemColorFlag = 0x80000000u;
constexpr OleColor systemColorRef(int index) {
    return kSystemColorFlag | static_cast<OleColor>(index);
}

constexpr OleColor rgb(int r, int g, int b) {
    return static_cast<OleColor>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int red(OleColor c) {
    return static_cast<int>(c & 0xFF);
}
constexpr int green(OleColor c) {
    return static_cast<int>((c >> 8) & 0xFF);
}
constexpr int blue(OleColor c) {
    return static_cast<int>((c >> 16) & 0xFF);
}

// RGB value <-> Qt colour (only the low 24 bits are looked at).
QColor toQColor(OleColor rgbValue);
OleColor fromQColor(const QColor& color);
OleColor fromQRgb(QRgb value);
QRgb toQRgb(OleColor rgbValue);

// The system colour with that index (0 to 30) as an RGB value; false for another index.
bool systemColor(int index, OleColor& out);

// Turns a colour value into RGB: an RGB value stays (a palette-relative RGB value loses its
// flag), a system colour reference becomes that colour. False when the value names no colour
// (an unknown system colour index, a palette index, any other top byte).
bool translate(OleColor value, OleColor& out);

// The controls' translation: a failed translation gives black (0).
OleColor ToRgb(OleColor value);

// Pins a system colour for tests (and for a host that wants its own scheme); cleared by
// clearSystemColorOverrides() and by ResetProcessState().
void setSystemColorOverride(int index, OleColor rgbValue);
void clearSystemColorOverrides();

} // namespace ColorTranslation
