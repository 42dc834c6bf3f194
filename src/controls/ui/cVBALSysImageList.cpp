/*
 * Serves icons from the shared small and large lists of the icon registry, and draws them plain,
 * blended with a colour for selected and cut looks, or greyed for disabled. A key becomes an index
 * through ItemIndex, and that index is read from the held list that Create picks by IconSizeX. The
 * held list is a pointer to one of two function-local statics, so every image list shares them and
 * none owns one. Create must run before any lookup that reads the held list, because otherwise the
 * pointer stays null and those calls return nothing.
 */
#include "controls/ui/cVBALSysImageList.h"

#include "controls/IconKeys.h"
#include "controls/ui/SystemIconRegistry.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>

#include <climits>

using namespace ColorTranslation;

namespace {

// The picture blended half and half with a colour where it is not transparent.
QImage blended(const QImage& source, QRgb color) {
    // Converting to ARGB32 lets each scan line be read as packed QRgb values, whatever the source
    // format is.
    QImage out = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb s = line[x];
            // Fully transparent pixels stay untouched, so the icon's outline does not pick up a
            // coloured box.
            if (qAlpha(s) == 0)
                continue;
            // Each channel is the average of the two, while alpha is kept: a pixel (200,100,0)
            // blended with (0,0,255) becomes (100,50,127).
            line[x] = qRgba((qRed(s) + qRed(color)) / 2, (qGreen(s) + qGreen(color)) / 2,
                            (qBlue(s) + qBlue(color)) / 2, qAlpha(s));
        }
    }
    return out;
}

QImage greyed(const QImage& source) {
    QPixmap pm = QPixmap::fromImage(source);
    // The style's disabled rendering needs a QApplication; under a bare QGuiApplication the
    // fallback asks QIcon for its Disabled pixmap at the source size.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QStyleOption opt;
        opt.palette = QApplication::palette();
        return app->style()->generatedIconPixmap(QIcon::Disabled, pm, &opt).toImage();
    }
    return QIcon(pm).pixmap(source.size(), QIcon::Disabled).toImage();
}

} // namespace

// ---------------------------------------------------------------- shared lists

QImage SystemImageList::image(int index) const {
    return SystemIconRegistry::instance().image(index, size_);
}

int SystemImageList::count() const {
    return SystemIconRegistry::instance().count();
}

const SystemImageList& SystemImageList::smallIcons() {
    // Built on first use and shared by every caller; the argument is the icon size passed to the
    // registry.
    static const SystemImageList list(16);
    return list;
}

const SystemImageList& SystemImageList::largeIcons() {
    static const SystemImageList list(32);
    return list;
}

// ---------------------------------------------------------------- image list

int cVBALSysImageList::SystemColourDepth() const {
    const QScreen* screen = qGuiApp ? QGuiApplication::primaryScreen() : nullptr;
    return screen ? screen->depth() : 0;
}

bool cVBALSysImageList::Create() {
    // Cleared first, so a failed Create leaves the object with no list rather than the previous
    // one.
    list_ = nullptr;
    if (!qGuiApp)
        return false;
    // Asking for a plain text file's icon makes sure the list can draw.
    SystemIconRegistry::instance().indexOfPath(QStringLiteral(".txt"));
    // For example, IconSizeX 24 takes the small list and 32 takes the large one.
    list_ = sizeX_ < 32 ? &SystemImageList::smallIcons() : &SystemImageList::largeIcons();
    return true;
}

qint64 cVBALSysImageList::ItemIndex(const QVariant& vKey, bool bForceLoadFromDisk) const {
    qint64 index = 0;
    // A numeric key is returned unchecked, so it may be negative or beyond count(); callers test
    // the range themselves.
    if (IconKeys::IsNumericKey(vKey, index))
        return index;
    return SystemIconRegistry::instance().indexOfPath(vKey.toString(), bForceLoadFromDisk);
}

QIcon cVBALSysImageList::ItemCopyOfIcon(const QVariant& vKey) const {
    const qint64 index = ItemIndex(vKey);
    // A negative index or a missing list gives a null icon, and ItemPicture treats that as no
    // picture.
    if (index < 0 || !list_)
        return {};
    const QImage img = list_->image(static_cast<int>(index));
    return img.isNull() ? QIcon() : QIcon(QPixmap::fromImage(img));
}

StdPicture cVBALSysImageList::ItemPicture(const QVariant& vKey) const {
    const QIcon icon = ItemCopyOfIcon(vKey);
    if (icon.isNull())
        return {};
    return StdPicture::fromIcon(icon, QSize(list_->iconSize(), list_->iconSize()));
}

void cVBALSysImageList::DrawImage(const QVariant& vKey, QPainter* hdc, int xPixels, int yPixels,
                                  bool bSelected, bool bCut, bool bDisabled, OleColor oCutDitherColour,
                                  const SystemImageList* hExternalIml) const {
    if (!hdc)
        return;
    const qint64 index = ItemIndex(vKey);
    // image() takes an int, so an index that would not fit is skipped instead of being cast.
    if (index < 0 || index > INT_MAX)
        return;
    const SystemImageList* list = hExternalIml ? hExternalIml : list_;
    if (!list)
        return;
    if (bCut) {
        qint64 fg = TranslateColor(oCutDitherColour);
        // A dither colour that does not translate falls back to the system window colour.
        if (fg < 0)
            fg = ToRgb(systemColorRef(COLOR_WINDOW));
        const QImage img = list->image(static_cast<int>(index));
        if (!img.isNull())
            hdc->drawImage(xPixels, yPixels, blended(img, toQRgb(static_cast<OleColor>(fg))));
        return;
    }
    if (bDisabled) {
        // This branch reads the held list even when hExternalIml is given, and scales the icon to
        // IconSizeX by IconSizeY.
        if (!list_)
            return;
        const QImage img = list_->image(static_cast<int>(index));
        if (!img.isNull())
            hdc->drawImage(QRect(xPixels, yPixels, sizeX_, sizeY_), greyed(img));
        return;
    }
    const QImage img = list->image(static_cast<int>(index));
    if (img.isNull())
        return;
    if (bSelected)
        hdc->drawImage(xPixels, yPixels, blended(img, toQRgb(ToRgb(systemColorRef(COLOR_HIGHLIGHT)))));
    else
        hdc->drawImage(xPixels, yPixels, img);
}

StdPicture cVBALSysImageList::ImagePictureStrip(const QVariantList& vKeys, OleColor oBackColor,
                                                bool bForceLoadFromDisk) const {
    if (!list_ || vKeys.isEmpty() || sizeX_ <= 0 || sizeY_ <= 0)
        return {};
    // The width is computed in 64 bits so that a long key list cannot overflow an int: 3 keys at
    // 16 pixels give 48.
    const qint64 width = qint64(vKeys.size()) * sizeX_;
    if (width > INT_MAX)
        return {};
    QImage strip(static_cast<int>(width), sizeY_, QImage::Format_RGB32);
    if (strip.isNull())
        return {};
    const qint64 back = TranslateColor(oBackColor);
    // A back colour that does not translate fills the strip with 0.
    strip.fill(toQRgb(back < 0 ? 0 : static_cast<OleColor>(back)));
    QPainter p(&strip);
    for (int i = 0; i < vKeys.size(); ++i) {
        const qint64 index = ItemIndex(vKeys.at(i), bForceLoadFromDisk);
        // Keys with no usable index leave their slot showing the background, so the later icons
        // keep their positions.
        if (index < 0 || index > INT_MAX)
            continue;
        const QImage img = list_->image(static_cast<int>(index));
        if (!img.isNull())
            p.drawImage(i * sizeX_, 0, img);
    }
    // The painter is ended before the image is converted, so every drawn icon is in the picture.
    p.end();
    return BitmapToPicture(strip);
}

StdPicture cVBALSysImageList::IconToPicture(const QIcon& hIcon) {
    return StdPicture::fromIcon(hIcon);
}

StdPicture cVBALSysImageList::BitmapToPicture(const QImage& hBmp) {
    return StdPicture::fromImage(hBmp);
}

qint64 cVBALSysImageList::TranslateColor(OleColor clr, int hPal) {
    (void)hPal;
    OleColor out = 0;
    return translate(clr, out) ? qint64(out) : -1;
}
