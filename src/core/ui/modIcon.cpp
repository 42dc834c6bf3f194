/*
 * Loads a named icon from the program's resources and sets it on a window, and optionally also on
 * the application and on the window's topmost parent.
 */
#include "core/ui/modIcon.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QWidget>

namespace modIcon {

void SetFormIcon(QWidget* window, const QString& resourceName, bool ownerFlag) {
    if (!window)
        return;
    QIcon icon;
    // The first extension found wins, tried in the order .png, .ico, .svg; when none is found the
    // icon stays empty.
    for (const char* ext : {".png", ".ico", ".svg"}) {
        const QString path = QStringLiteral(":/icons/") + resourceName + QLatin1String(ext);
        if (QFileInfo::exists(path)) {
            icon = QIcon(path);
            break;
        }
    }
    if (ownerFlag) {
        QApplication::setWindowIcon(icon);
        QWidget* owner = window;
        while (owner->parentWidget())
            owner = owner->parentWidget();
        owner->setWindowIcon(icon);
    }
    window->setWindowIcon(icon);
}

} // namespace modIcon
