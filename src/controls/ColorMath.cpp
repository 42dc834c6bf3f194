/*
 * Integer colour arithmetic on packed RGB values: channel offsets with clamping, lightening toward
 * white, grey levels, fading and the per-row amount of a gradient. Channels are unpacked with red,
 * green and blue and packed again with rgb or by hand. The rounding helpers keep the results exact
 * where halves must go to the even neighbour.
 */
#include "controls/ColorMath.h"

#include <algorithm>
#include <cmath>

namespace ColorMath {

using namespace ColorTranslation;

OleColor OffsetColor(OleColor c, int n, bool gradientMode, bool softBevel) {
    if (softBevel)
        n /= 2; // C++ division truncates toward zero
    int r = red(c);
    int g = green(c);
    int b = blue(c);
    // Gradient example: b = 96, n = 40 gives 96 + 3840 / 192 = 116.
    b = gradientMode ? b + (b * n) / 192 : b + n;
    g += n;
    r += n;
    if (n > 0) {
        r = std::min(r, 255);
        g = std::min(g, 255);
        b = std::min(b, 255);
    } else if (n < 0) {
        r = std::max(r, 0);
        g = std::max(g, 0);
        b = std::max(b, 0);
    }
    // The channels are already clamped to 0..255, so packing by hand leaves the top byte 0.
    return static_cast<OleColor>(r + 256 * g + 65536 * b);
}

OleColor LightenColor(OleColor c, int a) {
    // With a = 128, x = 0 gives 128 and x = 255 gives 255.
    auto ch = [a](int x) { return std::min(255, a + ((255 - a) * x) / 255); };
    return rgb(ch(red(c)), ch(green(c)), ch(blue(c)));
}

int roundHalfEven(double value) {
    const double fl = std::floor(value);
    const double diff = value - fl;
    if (diff > 0.5)
        return static_cast<int>(fl) + 1;
    if (diff < 0.5)
        return static_cast<int>(fl);
    const int f = static_cast<int>(fl);
    // The exact half goes to the even floor or its successor: 2.5 gives 2, 3.5 gives 4.
    return (f % 2 == 0) ? f : f + 1;
}

namespace {
// Rounds num / den (den > 0, num >= 0) to the nearest integer, halves to even, exactly.
int roundRatioHalfEven(long long num, long long den) {
    const long long q = num / den;
    const long long rem2 = 2 * (num % den);
    // Twice the remainder against the divisor finds the half without floating point: 250 / 100
    // gives q = 2, rem2 = 100, so 2 stays.
    if (rem2 > den || (rem2 == den && q % 2 != 0))
        return static_cast<int>(q + 1);
    return static_cast<int>(q);
}
} // namespace

int greyLevel(OleColor c) {
    // Red is rounded on its own first and then scaled back by 100; red = 5 gives 1.5, which
    // becomes 2.
    const long long redPart = roundRatioHalfEven(30LL * red(c), 100);
    return roundRatioHalfEven(100LL * redPart + 59LL * green(c) + 11LL * blue(c), 100);
}

OleColor fade(OleColor s, OleColor t) {
    return rgb((2 * red(s) + red(t)) / 3, (2 * green(s) + green(t)) / 3, (2 * blue(s) + blue(t)) / 3);
}

int rowGradientAmount(int span, int height, int row) {
    const float step = static_cast<float>(span) / static_cast<float>(height);
    const float product = step * static_cast<float>(row);
    // Under the default rounding mode nearbyint takes halves to even: span 10, height 4, row 1
    // gives 2.5, then 2, then -2.
    return -static_cast<int>(std::nearbyint(product));
}

} // namespace ColorMath
