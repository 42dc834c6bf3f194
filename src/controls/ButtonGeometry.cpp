/*
 * Computes the push button's shapes: the focus rectangle inset for each look, and the window
 * region, which is the full rectangle with corner pixels removed for some looks or a row-by-row
 * ellipse for Oval.
 */
#include "controls/ButtonGeometry.h"

#include "controls/ButtonEnums.h"

namespace ButtonGeometry {

WinRect FocusRect(int buttonType, int w, int h) {
    const WinRect client{0, 0, w, h};
    // Relies on FlatRaised to Oval being consecutive; a 20 by 10 client gives {3, 3, 17, 7}.
    if (buttonType >= FlatRaised && buttonType <= Oval)
        return client.inset(3);
    if (buttonType == GradientBands)
        return client.inset(5).moved(1, 1);
    return client.inset(4);
}

bool InEllipse(int x, int y, int left, int top, int w, int h) {
    if (w <= 0 || h <= 0)
        return false;
    const double rx = w / 2.0;
    const double ry = h / 2.0;
    // Samples the pixel centre (+0.5) and scales so the ellipse becomes the unit circle; for w = h
    // = 4, pixel (0, 0) gives 0.5625 + 0.5625 = 1.125 (outside), pixel (1, 0) gives 0.0625 +
    // 0.5625 = 0.625 (inside).
    const double dx = (x - left + 0.5 - rx) / rx;
    const double dy = (y - top + 0.5 - ry) / ry;
    return dx * dx + dy * dy <= 1.0;
}

QRegion EllipseRegion(int w, int h) {
    QRegion region;
    // Each row adds one span from its first to its last inside pixel; an ellipse row has no gaps
    // between them.
    for (int y = 0; y < h; ++y) {
        int first = -1;
        int last = -1;
        for (int x = 0; x < w; ++x) {
            if (InEllipse(x, y, 0, 0, w, h)) {
                if (first < 0)
                    first = x;
                last = x;
            }
        }
        if (first >= 0)
            region += QRect(first, y, last - first + 1, 1);
    }
    return region;
}

QRegion BuildRegion(int buttonType, int w, int h) {
    QRegion region(0, 0, w, h);
    auto cut = [&](int x, int y) { region -= QRegion(x, y, 1, 1); };
    switch (buttonType) {
    case FramedBevel:
    case GradientBands:
        cut(0, 0);
        cut(w - 1, 0);
        cut(0, h - 1);
        cut(w - 1, h - 1);
        break;
    case ShadedFlat:
        cut(w - 1, 0);
        cut(0, h - 1);
        break;
    case RoundedGradient:
    case FramedLight:
        cut(0, 0);
        cut(1, 0);
        cut(0, 1);
        cut(w - 2, 0);
        cut(w - 1, 0);
        cut(w - 1, 1);
        cut(0, h - 1);
        cut(1, h - 1);
        cut(0, h - 2);
        cut(w - 2, h - 1);
        cut(w - 1, h - 1);
        cut(w - 1, h - 2);
        break;
    case Oval:
        return EllipseRegion(w, h);
    default:
        break;
    }
    return region;
}

} // namespace ButtonGeometry
