/*
 * Keeps one process-wide table that gives each icon key a lasting index in order of first request,
 * with indexes_ as the reverse lookup. Icons are resolved only when first asked for and are cached
 * in icons_. Rendered pictures are cached in images_ per index and size. clear reseeds the
 * plain-file and folder keys, so those always hold indexes 0 and 1.
 */
#include "controls/ui/SystemIconRegistry.h"

#include "controls/IconKeys.h"
#include "core/Globals.h"

#include <QApplication>
#include <QFileIconProvider>
#include <QMimeDatabase>
#include <QPainter>
#include <QStyle>

namespace {

void resetRegistry() {
    SystemIconRegistry::instance().clear();
}

// Hands resetRegistry to RegisterProcessStateReset during static initialisation, so a
// process-state reset empties the shared registry.
struct RegisterReset {
    RegisterReset() { RegisterProcessStateReset(&resetRegistry); }
} registerReset;

QIcon styleIcon(QStyle::StandardPixmap which) {
    // Style icons need a QApplication. Under a bare QCoreApplication a null icon is returned, and
    // callers end with it.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return {};
    return QApplication::style()->standardIcon(which);
}

QIcon themeIconForMime(const QMimeType& type) {
    if (!type.isValid())
        return {};
    // The type's own icon name is tried before its generic one.
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    return icon;
}

} // namespace

SystemIconRegistry& SystemIconRegistry::instance() {
    static SystemIconRegistry registry;
    return registry;
}

SystemIconRegistry::SystemIconRegistry() {
    clear();
}

void SystemIconRegistry::clear() {
    keys_.clear();
    indexes_.clear();
    icons_.clear();
    images_.clear();
    indexOfKey(IconKeys::plainFile());
    indexOfKey(IconKeys::folder());
}

int SystemIconRegistry::indexOfKey(const QString& key) {
    // A known key keeps its index, so a repeated request never grows the list.
    const auto it = indexes_.constFind(key);
    if (it != indexes_.cend())
        return it.value();
    const int index = static_cast<int>(keys_.size());
    keys_.append(key);
    indexes_.insert(key, index);
    return index;
}

int SystemIconRegistry::indexOfPath(const QString& path, bool fromDisk) {
    return indexOfKey(fromDisk ? IconKeys::FromDisk(path) : IconKeys::ByName(path));
}

QString SystemIconRegistry::keyAt(int index) const {
    return index >= 0 && index < keys_.size() ? keys_.at(index) : QString();
}

void SystemIconRegistry::setIcon(const QString& key, const QIcon& icon) {
    const int index = indexOfKey(key);
    icons_.insert(index, icon);
    // Cached pictures of this index are dropped, found by the index held in the upper bits of
    // their key.
    for (auto it = images_.begin(); it != images_.end();) {
        if ((it.key() >> 16) == index)
            it = images_.erase(it);
        else
            ++it;
    }
}

QIcon SystemIconRegistry::resolve(const QString& key) const {
    static const QMimeDatabase db;
    const QFileIconProvider provider;
    // Folder keys try the home icon (for folder-home only), then the theme folder, the provider
    // and the style, stopping at the first non-null icon.
    if (key == IconKeys::folder() || key == QLatin1String("folder-home")) {
        QIcon icon =
            key == QLatin1String("folder-home") ? QIcon::fromTheme(QStringLiteral("user-home")) : QIcon();
        if (icon.isNull())
            icon = QIcon::fromTheme(QStringLiteral("folder"));
        if (icon.isNull())
            icon = provider.icon(QAbstractFileIconProvider::Folder);
        return icon.isNull() ? styleIcon(QStyle::SP_DirIcon) : icon;
    }
    if (key == QLatin1String("drive")) {
        QIcon icon = QIcon::fromTheme(QStringLiteral("drive-harddisk"));
        if (icon.isNull())
            icon = provider.icon(QAbstractFileIconProvider::Drive);
        return icon.isNull() ? styleIcon(QStyle::SP_DriveHDIcon) : icon;
    }
    QMimeType type;
    // "ext:png" becomes the name "x.png" so the database matches by extension alone. Any other key
    // leaves the type invalid and goes to the generic fallbacks.
    if (key.startsWith(QLatin1String("ext:")))
        type = db.mimeTypeForFile(QStringLiteral("x.") + key.mid(4), QMimeDatabase::MatchExtension);
    else if (key.startsWith(QLatin1String("mime:")))
        type = db.mimeTypeForName(key.mid(5));
    QIcon icon = themeIconForMime(type);
    if (icon.isNull())
        icon = QIcon::fromTheme(QStringLiteral("text-x-generic"));
    if (icon.isNull())
        icon = provider.icon(QAbstractFileIconProvider::File);
    return icon.isNull() ? styleIcon(QStyle::SP_FileIcon) : icon;
}

QIcon SystemIconRegistry::icon(int index) {
    if (index < 0 || index >= keys_.size())
        return {};
    auto it = icons_.find(index);
    // The resolved icon is cached even when null, so resolve runs once per index until setIcon or
    // clear.
    if (it == icons_.end())
        it = icons_.insert(index, resolve(keys_.at(index)));
    return it.value();
}

QImage SystemIconRegistry::image(int index, int size) {
    if (index < 0 || index >= keys_.size() || size <= 0)
        return {};
    // Index 3 at size 16 gives 3 << 16 | 16 = 196624.
    const qint64 cacheKey = (qint64(index) << 16) | size;
    const auto cached = images_.constFind(cacheKey);
    if (cached != images_.cend())
        return cached.value();
    // A null icon still gives a transparent size by size picture, and that picture is cached too.
    QImage out(size, size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    const QIcon ic = icon(index);
    if (!ic.isNull()) {
        QPainter p(&out);
        ic.paint(&p, QRect(0, 0, size, size));
    }
    images_.insert(cacheKey, out);
    return out;
}
