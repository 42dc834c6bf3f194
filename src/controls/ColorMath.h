#pragma once
#include "controls/ColorTranslation.h"

// The colour arithmetic the controls shade their palettes with. Colours are RGB values
// (ColorTranslation.h).
namespace ColorMath {

// Moves each channel by n (halved, toward zero, when `softBevel`), clamping at 255 when n is
// positive and at 0 when it is negative. In gradient mode blue moves by b * n / 192 instead.
OleColor OffsetColor(OleColor color, int n, bool gradientMode, bool softBevel);

// Each channel x becomes a + (255 - a) * x / 255 (truncated, at most 255).
OleColor LightenColor(OleColor color, int amount);

// Rounds to the nearest integer, halves to the even neighbour.
int roundHalfEven(double value);

// Grey level of a pixel: 0.3 * red rounded, plus 0.59 * green plus 0.11 * blue, the sum
// rounded again; both roundings take halves to the even neighbour and are done exactly.
int greyLevel(OleColor color);

// A faded picture pixel over a surface pixel: each channel (2 * picture + surface) / 3.
OleColor fade(OleColor picture, OleColor surface);

// The amount of row i (1 to height) of a rows gradient over `span`: -(span / height) * i
// with the quotient in single precision and the product rounded, halves to even.
int rowGradientAmount(int span, int height, int row);

} // namespace ColorMath
