#pragma once
#include <QIcon>
#include <QImage>
#include <QMetaType>
#include <QSize>
#include <QVariant>

// A picture as the controls hold it: none, a bitmap or an icon. A bitmap is drawn as it is;
// an icon is drawn at the picture's size onto a background of the caller's choice.
class StdPicture {
public:
    enum Kind { None, Bitmap, Icon };

    StdPicture() = default;
    static StdPicture fromImage(const QImage& image);
    // An icon shown at `size` pixels (its first available size when `size` is empty).
    static StdPicture fromIcon(const QIcon& icon, QSize size = {});
    // A picture kept in a property bag: a QImage, QPixmap, QIcon or StdPicture value.
    static StdPicture fromVariant(const QVariant& value);

    Kind kind() const { return kind_; }
    bool isNone() const { return kind_ == None; }
    QSize size() const { return size_; }
    const QImage& image() const { return image_; }
    const QIcon& icon() const { return icon_; }

    // The picture drawn into a w by h image filled with `background` first (transparent
    // parts of an icon or bitmap carry that colour). Format_RGB32.
    QImage render(int w, int h, QRgb background) const;

    QVariant toVariant() const;

    bool operator==(const StdPicture& other) const;

private:
    Kind kind_ = None;
    QSize size_;
    QImage image_;
    QIcon icon_;
};

Q_DECLARE_METATYPE(StdPicture)
