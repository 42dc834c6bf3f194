/*
 * Implements pixel-exact drawing on the QImage a PixelSurface refers to. Every pixel write is
 * checked against the image bounds, so callers may pass shapes partly or wholly outside it. Text
 * instead goes through a QPainter with antialiasing off and a clip rectangle. Before drawing,
 * wrapLines breaks the text into lines and measures them without mnemonic ampersands. MeasureText
 * uses the same wrapping, so the measured size matches the drawn text. With fade, BlitPicture
 * reads the surface pixels back, so the background must be drawn before it.
 */
#include "controls/PixelSurface.h"

#include "controls/ColorMath.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

using namespace ColorTranslation;

OleColor PixelSurface::pixel(int x, int y) const {
    // Outside the image the result is 0, black.
    return inside(x, y) ? fromQRgb(image_.pixel(x, y)) : 0;
}

void PixelSurface::PaintPixel(int x, int y, OleColor color) {
    if (inside(x, y))
        image_.setPixel(x, y, toQRgb(color));
}

void PixelSurface::PaintRect(int x, int y, int w, int h, OleColor color, bool frame) {
    if (w <= 0 || h <= 0)
        return;
    const QRgb c = toQRgb(color);
    auto span = [&](int x0, int x1, int row) {
        // span clamps its own rows and columns, so the loop below writes the scan line directly.
        if (row < 0 || row >= image_.height())
            return;
        x0 = std::max(x0, 0);
        x1 = std::min(x1, image_.width());
        auto* line = reinterpret_cast<QRgb*>(image_.scanLine(row));
        for (int i = x0; i < x1; ++i)
            line[i] = c;
    };
    if (!frame) {
        for (int row = y; row < y + h; ++row)
            span(x, x + w, row);
        return;
    }
    span(x, x + w, y);
    // With h = 1 the top and bottom spans hit the same row. The side loop covers only rows y + 1
    // to y + h - 2, so the spans alone paint the corners.
    span(x, x + w, y + h - 1);
    for (int row = y + 1; row < y + h - 1; ++row) {
        PaintPixel(x, row, color);
        PaintPixel(x + w - 1, row, color);
    }
}

void PixelSurface::PaintLine(int x1, int y1, int x2, int y2, OleColor color) {
    // One pixel per step along the longer axis, the end point left out; the other
    // coordinate is the ideal line's, rounded with halves toward the end point.
    const int dx = x2 - x1;
    const int dy = y2 - y1;
    const bool xMajor = std::abs(dx) >= std::abs(dy);
    const int steps = xMajor ? std::abs(dx) : std::abs(dy);
    const int major = xMajor ? dx : dy;
    const int minor = xMajor ? dy : dx;
    const int majorStep = major > 0 ? 1 : -1;
    // When both deltas are 0, steps is 0 and nothing is drawn. Inside the loop |major| is at least
    // 1, so den is never 0.
    for (int k = 0; k < steps; ++k) {
        const long long num = static_cast<long long>(k) * std::abs(minor);
        const long long den = std::abs(major);
        // (2 * num + den) / (2 * den) is floor(num / den + 1/2). Example: (0, 0) to (4, 1) paints
        // (0,0), (1,0), (2,1), (3,1), because k = 2 gives 8 / 8 = 1.
        const int offset = static_cast<int>((2 * num + den) / (2 * den)) * (minor < 0 ? -1 : 1);
        if (xMajor)
            PaintPixel(x1 + k * majorStep, y1 + offset, color);
        else
            PaintPixel(x1 + offset, y1 + k * majorStep, color);
    }
}

void PixelSurface::PaintOval(int x, int y, int w, int h, OleColor outline, OleColor fill) {
    for (int row = y; row < y + h; ++row) {
        for (int col = x; col < x + w; ++col) {
            if (!ButtonGeometry::InEllipse(col, row, x, y, w, h))
                continue;
            // Pixels inside the outer box's ellipse but outside the ellipse inset by 2 on each
            // side get the outline colour.
            const bool inner = ButtonGeometry::InEllipse(col, row, x + 2, y + 2, w - 4, h - 4);
            PaintPixel(col, row, inner ? fill : outline);
        }
    }
}

void PixelSurface::PaintBevel(int w, int h, OleColor c1, OleColor c2, OleColor c3, OleColor c4, bool inset,
                              bool outerOnly) {
    const int d = inset ? 1 : 0;
    // x and y are the last column and row of the outer ring.
    const int x = w - 1 - d;
    const int y = h - 1 - d;
    PaintLine(d, y, d, d, c1);
    PaintLine(d, d, x, d, c1);
    PaintLine(x, d, x, y, c2);
    // Because the end point is left out, ending at d - 1 still paints column d. With w = 10, h =
    // 8, not inset, the four lines cover rows 7..1, columns 0..8, rows 0..6 and columns 9..0,
    // closing the ring without gaps or overlaps.
    PaintLine(x, y, d - 1, y, c2);
    if (outerOnly)
        return;
    PaintLine(d + 1, y - 1, d + 1, d + 1, c3);
    PaintLine(d + 1, d + 1, x - 1, d + 1, c3);
    PaintLine(x - 1, d + 1, x - 1, y - 1, c4);
    // Ending at d likewise paints column d + 1 and closes the inner ring.
    PaintLine(x - 1, y - 1, d, y - 1, c4);
}

void PixelSurface::InvertFocusRect(const WinRect& r) {
    if (r.width() <= 0 || r.height() <= 0)
        return;
    auto flip = [&](int px, int py) {
        // Only pixels with even x + y are flipped, so the dots sit at the same places each time.
        // XOR on the low 24 bits undoes itself when drawn twice.
        if (!inside(px, py) || ((px + py) & 1) != 0)
            return;
        image_.setPixel(px, py, image_.pixel(px, py) ^ 0x00FFFFFFu);
    };
    for (int px = r.left; px < r.right; ++px) {
        flip(px, r.top);
        // A one-row rectangle would otherwise flip each pixel twice and cancel out. The same holds
        // for one column below.
        if (r.bottom - 1 != r.top)
            flip(px, r.bottom - 1);
    }
    // The corners were already handled by the top and bottom rows.
    for (int py = r.top + 1; py < r.bottom - 1; ++py) {
        flip(r.left, py);
        if (r.right - 1 != r.left)
            flip(r.right - 1, py);
    }
}

void PixelSurface::Copy(const QImage& source) {
    QPainter p(&image_);
    // Source mode replaces the pixels outright, with no blending against what was there.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, source);
}

QFont PixelSurface::pixelFont(const QFont& font) {
    QFont f = font;
    f.setStyleStrategy(QFont::NoAntialias);
    return f;
}

namespace {

// The text as shown: "&x" shows x (underlined), "&&" one ampersand.
QString visibleText(const QString& raw) {
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw.at(i) == QLatin1Char('&')) {
            // A lone ampersand at the end is dropped.
            if (i + 1 < raw.size())
                out.append(raw.at(++i));
            continue;
        }
        out.append(raw.at(i));
    }
    return out;
}

struct TextLine {
    QString raw;
    int width = 0;
};

// Breaks the text into lines at line breaks and, where a line would be wider than
// `maxWidth`, between words; a word wider than the line stays whole.
QList<TextLine> wrapLines(const QString& text, const QFontMetrics& fm, int maxWidth) {
    QList<TextLine> lines;
    if (text.isEmpty())
        return lines;
    QString plain = text;
    plain.remove(QLatin1Char('\r'));
    for (const QString& paragraph : plain.split(QLatin1Char('\n'))) {
        QString current;
        bool started = false;
        for (const QString& word : paragraph.split(QLatin1Char(' '))) {
            const QString candidate = started ? current + QLatin1Char(' ') + word : word;
            // The first word of a line is always taken, even when it is wider than maxWidth.
            if (!started || fm.horizontalAdvance(visibleText(candidate)) <= maxWidth) {
                current = candidate;
                started = true;
                continue;
            }
            lines.append({current, fm.horizontalAdvance(visibleText(current))});
            current = word;
        }
        // Each paragraph gives at least one line, so "a\n\nb" gives three, the middle one empty
        // with width 0.
        lines.append({current, fm.horizontalAdvance(visibleText(current))});
    }
    return lines;
}

} // namespace

void PixelSurface::DrawText(const QString& text, const WinRect& rect, const QFont& font, OleColor color) {
    if (text.isEmpty() || rect.width() <= 0 || rect.height() <= 0)
        return;
    const QFont f = pixelFont(font);
    const QFontMetrics fm(f);
    QPainter p(&image_);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    p.setFont(f);
    p.setPen(toQColor(color));
    p.setClipRect(rect.toQRect());
    int y = rect.top;
    for (const TextLine& line : wrapLines(text, fm, rect.width())) {
        const int x = rect.left + (rect.width() - line.width) / 2;
        // The box reaches fm.maxWidth beyond the measured width so the box itself does not cut the
        // last glyph. The clip rectangle still bounds the output.
        p.drawText(QRect(x, y, line.width + fm.maxWidth(), fm.height()),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextShowMnemonic, line.raw);
        // Lines keep advancing past the bottom of the rectangle, and the clip hides them.
        y += fm.height();
    }
}

WinRect PixelSurface::MeasureText(const QString& text, const WinRect& rect, const QFont& font) {
    const QFontMetrics fm(pixelFont(font));
    const QList<TextLine> lines = wrapLines(text, fm, rect.width());
    int width = 0;
    for (const TextLine& line : lines)
        width = std::max(width, line.width);
    // Empty text gives a zero-size rectangle at rect's left and top.
    return {rect.left, rect.top, rect.left + width, rect.top + static_cast<int>(lines.size()) * fm.height()};
}

void PixelSurface::BlitPicture(int x, int y, int w, int h, const QImage& source, OleColor maskRgb,
                               bool useMask, qint64 silhouette, bool darkOnly, bool grey, bool fade) {
    if (w <= 0 || h <= 0)
        return;
    const QRgb mask = toQRgb(maskRgb);
    for (int sy = 0; sy < h; ++sy) {
        for (int sx = 0; sx < w; ++sx) {
            const int tx = x + sx;
            const int ty = y + sy;
            if (!inside(tx, ty))
                continue;
            // Pixels beyond the source picture count as mask colour (a smaller hover picture).
            const QRgb s = (sx < source.width() && sy < source.height())
                               ? (source.pixel(sx, sy) | 0xFF000000u)
                               : (mask | 0xFF000000u);
            // The comparison is on RGB only, since the source alpha was forced opaque above.
            if (useMask && (s & 0xFFFFFFu) == (mask & 0xFFFFFFu))
                continue;
            const OleColor sc = fromQRgb(s);
            OleColor result;
            if (silhouette < 0) {
                if (grey) {
                    const int g = ColorMath::greyLevel(sc);
                    result = rgb(g, g, g);
                } else if (fade) {
                    // The current surface pixel is read here, so what lies beneath must already be
                    // drawn.
                    result = ColorMath::fade(sc, pixel(tx, ty));
                } else {
                    result = sc;
                }
            } else if (darkOnly) {
                // Example: (200, 100, 90) sums to 390, above 384, so that pixel is left untouched.
                if (red(sc) + green(sc) + blue(sc) > 384)
                    continue;
                result = static_cast<OleColor>(silhouette);
            } else {
                // Any silhouette of 0 or more is used as the colour itself. toQRgb reads only its
                // low 24 bits.
                result = static_cast<OleColor>(silhouette);
            }
            image_.setPixel(tx, ty, toQRgb(result));
        }
    }
}
