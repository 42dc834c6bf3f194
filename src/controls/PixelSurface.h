#pragma once
#include "controls/ButtonGeometry.h"
#include "controls/ColorTranslation.h"

#include <QFont>
#include <QImage>
#include <QString>

// Pixel-exact drawing on a control's persistent image: no antialiasing, every primitive
// sets whole pixels, lines leave out their end point and filled rectangles their right and
// bottom edges. Everything outside the image is clipped.
class PixelSurface {
public:
    explicit PixelSurface(QImage& image) : image_(image) {}

    int width() const { return image_.width(); }
    int height() const { return image_.height(); }

    OleColor pixel(int x, int y) const;
    void PaintPixel(int x, int y, OleColor color);
    // Fills (x, y, w, h), or with `frame` draws a one-pixel border just inside it.
    void PaintRect(int x, int y, int w, int h, OleColor color, bool frame);
    // A one-pixel line from the first point up to, not including, the second.
    void PaintLine(int x1, int y1, int x2, int y2, OleColor color);
    // The ellipse inscribed in (x, y, w, h), filled, with a two-pixel outline.
    void PaintOval(int x, int y, int w, int h, OleColor outline, OleColor fill);
    // Two rings of connected lines around a w by h area (one pixel in when `inset`): c1 left
    // and top, c2 right and bottom; then, unless `outerOnly`, c3 and c4 one ring further in.
    void PaintBevel(int w, int h, OleColor c1, OleColor c2, OleColor c3, OleColor c4, bool inset,
                    bool outerOnly);
    // The dotted focus rectangle: every other pixel of the rectangle's border inverted, so
    // that drawing it twice takes it away.
    void InvertFocusRect(const WinRect& r);
    // Copies `source` to (0, 0).
    void Copy(const QImage& source);

    // The caption text step: centred horizontally, broken at word boundaries, transparent
    // background, "&" underlining the next character and "&&" showing one ampersand.
    void DrawText(const QString& text, const WinRect& rect, const QFont& font, OleColor color);
    // The rectangle the text takes when measured in `rect`: left and top stay, right and
    // bottom become those of the wrapped text.
    static WinRect MeasureText(const QString& text, const WinRect& rect, const QFont& font);
    // The drawing font: the caption font with antialiasing off.
    static QFont pixelFont(const QFont& font);

    // Per-pixel transfer of a w by h picture (`source`, already rendered over the mask colour)
    // to (x, y). A source pixel of the mask colour is skipped when `useMask`. With
    // `silhouette` below 0 the pixel is copied (grey, faded or as is); otherwise the surface
    // pixel takes the silhouette colour (with `darkOnly`, only where red + green + blue of
    // the source is at most 384).
    void BlitPicture(int x, int y, int w, int h, const QImage& source, OleColor maskRgb, bool useMask,
                     qint64 silhouette, bool darkOnly, bool grey, bool fade);

private:
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < image_.width() && y < image_.height(); }
    QImage& image_;
};
