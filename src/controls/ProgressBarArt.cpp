#include "controls/ProgressBarArt.h"

#include "controls/ColorMath.h"

#include <algorithm>
#include <cmath>

namespace {

QImage filled(int w, int h, QRgb color) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(color);
    return img;
}

QRgb mix(QRgb a, QRgb b, double t) {
    auto ch = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
    return qRgb(ch(qRed(a), qRed(b)), ch(qGreen(a), qGreen(b)), ch(qBlue(a), qBlue(b)));
}

// A segment: darkest in its middle rows, lighter toward the top and bottom edges; metallic
// looks get a bright band near the top. `lighten` lifts the whole segment toward white.
QImage segment(QRgb base, bool metallic, double lighten) {
    const QRgb white = qRgb(255, 255, 255);
    // How far each row lies from the solid colour toward white.
    static constexpr double kPlain[10] = {0.62, 0.45, 0.30, 0.15, 0.0, 0.0, 0.12, 0.26, 0.40, 0.55};
    static constexpr double kMetal[10] = {0.50, 0.78, 0.55, 0.25, 0.0, 0.0, 0.10, 0.22, 0.36, 0.48};
    QImage img(ProgressBarArt::kSegmentWidth, ProgressBarArt::kSegmentHeight, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        const double t = (metallic ? kMetal : kPlain)[y];
        QRgb row = mix(base, white, t);
        row = mix(row, white, lighten);
        for (int x = 0; x < img.width(); ++x) {
            // The outer columns a touch lighter, so neighbouring blocks read as separate.
            const bool edge = x == 0 || x == img.width() - 1;
            img.setPixel(x, y, edge ? mix(row, white, 0.18) : row);
        }
    }
    return img;
}

// The frame: a dark outline, a grey and a light ring, white inside. The nine pieces take
// rows 0-2 for the top edge and rows 10-12 for the bottom one, while the centre piece reaches
// down to row 10: so row 10 is white, and the bottom edge is the grey ring and the outline.
QImage frameArt() {
    const QRgb outline = qRgb(104, 104, 104);
    const QRgb corner = qRgb(170, 170, 170);
    const QRgb ring1 = qRgb(190, 190, 190);
    const QRgb ring2 = qRgb(232, 232, 232);
    const QRgb inside = qRgb(255, 255, 255);
    const int w = ProgressBarArt::kFrameWidth;
    const int h = ProgressBarArt::kFrameHeight;
    QImage img = filled(w, h, inside);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int fromEdgeX = std::min(x, w - 1 - x);
            const int fromTop = y;
            const int fromBottom = (h - 1 - y) + 1; // one ring fewer at the bottom
            const int d = std::min({fromEdgeX, fromTop, fromBottom});
            QRgb c = inside;
            if (d == 0 || y == h - 1)
                c = outline;
            else if (d == 1)
                c = ring1;
            else if (d == 2 && y < h - 3)
                c = ring2;
            img.setPixel(x, y, c);
        }
    }
    // Rounded outer corners.
    for (const auto& [x, y] :
         {std::pair{0, 0}, std::pair{w - 1, 0}, std::pair{0, h - 1}, std::pair{w - 1, h - 1}})
        img.setPixel(x, y, inside);
    for (const auto& [x, y] :
         {std::pair{1, 0}, std::pair{0, 1}, std::pair{w - 2, 0}, std::pair{w - 1, 1}, std::pair{1, h - 1},
          std::pair{0, h - 2}, std::pair{w - 2, h - 1}, std::pair{w - 1, h - 2}})
        img.setPixel(x, y, corner);
    return img;
}

} // namespace

ProgressBarArt ProgressBarArt::standard() {
    ProgressBarArt art;
    art.frame = frameArt();
    art.blank = filled(kSegmentWidth, kSegmentHeight, qRgb(255, 255, 255));
    struct Look {
        QRgb color;
        bool metallic;
    };
    static const Look kLookColors[kLooks] = {
        {qRgb(36, 168, 36), false},  // green
        {qRgb(40, 90, 210), false},  // blue
        {qRgb(30, 50, 120), true},   // metallic dark blue
        {qRgb(196, 150, 30), true},  // metallic gold
        {qRgb(40, 130, 60), true},   // metallic green
        {qRgb(110, 110, 120), true}, // metallic grey
        {qRgb(236, 170, 20), true},  // metallic yellow-orange
        {qRgb(220, 80, 30), true},   // metallic red-orange
    };
    for (int i = 0; i < kLooks; ++i) {
        art.looks[i][2] = segment(kLookColors[i].color, kLookColors[i].metallic, 0.0);
        art.looks[i][1] = segment(kLookColors[i].color, kLookColors[i].metallic, 0.35);
        art.looks[i][0] = segment(kLookColors[i].color, kLookColors[i].metallic, 0.62);
    }
    return art;
}
