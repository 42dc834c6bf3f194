#pragma once
#include <QRect>
#include <QRegion>

// A rectangle given by its edges; right and bottom lie just outside it.
struct WinRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    WinRect moved(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
    WinRect inset(int d) const { return {left + d, top + d, right - d, bottom - d}; }
    QRect toQRect() const { return QRect(left, top, right - left, bottom - top); }
    bool operator==(const WinRect&) const = default;
};

namespace ButtonGeometry {

// The focus rectangle of a w by h button of that look.
WinRect FocusRect(int buttonType, int w, int h);

// Whether pixel (x, y) lies in the ellipse inscribed in (left, top, w, h).
bool InEllipse(int x, int y, int left, int top, int w, int h);

// The ellipse inscribed in (0, 0, w, h), pixel by pixel as InEllipse says.
QRegion EllipseRegion(int w, int h);

// The window region of a w by h button of that look.
QRegion BuildRegion(int buttonType, int w, int h);

} // namespace ButtonGeometry
