/*
 * Finds button pictures in the program's resources, with a style picture as the fallback. It also
 * converts lengths between twips and pixels at a widget's horizontal logical DPI, at 1440 twips to
 * the inch.
 */
#include "mainwindow/ui/MainWindowPictures.h"

#include <QApplication>
#include <QFileInfo>
#include <QWidget>

#include <cmath>

namespace MainWindowPictures {

QIcon picture(const QString& name, QStyle::StandardPixmap fallback) {
    const QString path = QStringLiteral(":/icons/") + name + QStringLiteral(".png");
    if (QFileInfo::exists(path))
        return QIcon(path);
    return QApplication::style()->standardIcon(fallback);
}

namespace {
int dpi(const QWidget* widget) {
    // With no widget, or with a DPI that is not positive, 96 is used, so the divisions below never
    // divide by zero; at 96 DPI, 1440 twips give 96 pixels.
    const int d = widget ? widget->logicalDpiX() : 96;
    return d > 0 ? d : 96;
}
} // namespace

int twipsToPixels(const QWidget* widget, int twips) {
    // Rounds to the nearest pixel: 2500 twips at 96 DPI is 166.67, which becomes 167.
    return static_cast<int>(std::lround(static_cast<double>(twips) * dpi(widget) / 1440.0));
}

int pixelsToTwips(const QWidget* widget, int pixels) {
    return static_cast<int>(std::lround(static_cast<double>(pixels) * 1440.0 / dpi(widget)));
}

} // namespace MainWindowPictures
