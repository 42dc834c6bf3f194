/*
 * Builds pictures from images, icons or variants, and turns them back into variants and rendered
 * images. Null or unsupported input gives a None picture, which holds neither image nor icon.
 */
#include "controls/StdPicture.h"

#include <QPainter>
#include <QPixmap>

StdPicture StdPicture::fromImage(const QImage& image) {
    StdPicture p;
    if (image.isNull())
        return p;
    p.kind_ = Bitmap;
    p.image_ = image;
    p.size_ = image.size();
    return p;
}

StdPicture StdPicture::fromIcon(const QIcon& icon, QSize size) {
    StdPicture p;
    if (icon.isNull())
        return p;
    if (size.isEmpty()) {
        const QList<QSize> sizes = icon.availableSizes();
        size = sizes.isEmpty() ? QSize(32, 32) : sizes.first();
    }
    p.kind_ = Icon;
    p.icon_ = icon;
    p.size_ = size;
    return p;
}

StdPicture StdPicture::fromVariant(const QVariant& value) {
    if (value.canConvert<StdPicture>() && value.typeId() == qMetaTypeId<StdPicture>())
        return value.value<StdPicture>();
    switch (value.typeId()) {
    case QMetaType::QImage:
        return fromImage(value.value<QImage>());
    case QMetaType::QPixmap:
        return fromImage(value.value<QPixmap>().toImage());
    case QMetaType::QIcon:
        return fromIcon(value.value<QIcon>());
    default:
        return {};
    }
}

QImage StdPicture::render(int w, int h, QRgb background) const {
    // Negative sizes become 0. The fill comes before the kind test, so a None picture renders as
    // plain background.
    QImage out(qMax(w, 0), qMax(h, 0), QImage::Format_RGB32);
    out.fill(background);
    if (out.isNull() || kind_ == None)
        return out;
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // A bitmap is drawn unscaled at the top left and clipped; an icon is painted into its stored
    // size.
    if (kind_ == Bitmap)
        p.drawImage(0, 0, image_);
    else
        icon_.paint(&p, QRect(0, 0, size_.width(), size_.height()));
    return out;
}

QVariant StdPicture::toVariant() const {
    switch (kind_) {
    case Bitmap:
        // Bitmaps travel as plain QImage, which fromVariant reads back through its QImage case.
        // Icons travel as StdPicture so their size survives.
        return QVariant::fromValue(image_);
    case Icon:
        return QVariant::fromValue(*this);
    default:
        return {};
    }
}

bool StdPicture::operator==(const StdPicture& other) const {
    if (kind_ != other.kind_ || size_ != other.size_)
        return false;
    if (kind_ == Bitmap)
        return image_ == other.image_;
    // Icons match when their cache keys do, which holds for copies of one QIcon.
    if (kind_ == Icon)
        return icon_.cacheKey() == other.icon_.cacheKey();
    return true;
}
