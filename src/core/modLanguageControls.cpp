#include "core/modLanguageControls.h"

namespace {
// The live windows in order of construction (user-interface thread only).
QList<TranslatableWindow*>& liveWindows() {
    static QList<TranslatableWindow*> windows;
    return windows;
}
} // namespace

TranslatableWindow::TranslatableWindow() {
    liveWindows().append(this);
}

TranslatableWindow::TranslatableWindow(const TranslatableWindow&) {
    liveWindows().append(this);
}

TranslatableWindow::~TranslatableWindow() {
    liveWindows().removeOne(this);
}

namespace modLanguages {

QList<TranslatableWindow*> LoadedWindows() {
    return liveWindows();
}

QList<ControlTextKey> ControlTextKeys(const QString& formName, const TranslatableControl& control) {
    const QString base = formName + QLatin1Char('_') + control.name;
    const QString& kind = control.kind;
    if (kind == QLatin1String("Label") || kind == QLatin1String("CommandButton") ||
        kind == QLatin1String("SkinLabel") || kind == QLatin1String("Frame") ||
        kind == QLatin1String("CheckBox"))
        return {{base, 0}};
    if (kind == QLatin1String("OptionButton")) {
        if (control.index < 0)
            return {};
        return {{base + QString::number(control.index), 0}};
    }
    if (kind == QLatin1String("Menu"))
        return {{base + QString::number(control.index < 0 ? 0 : control.index), 0}};

    const bool tabs = kind == QLatin1String("TabStrip");
    if (!tabs && kind != QLatin1String("ListView"))
        return {};
    if (!control.count)
        return {};
    const int n = control.count();
    QList<ControlTextKey> keys;
    const QString suffix = tabs ? QStringLiteral("_TABS") : QStringLiteral("_COL");
    for (int i = 1; i <= n; ++i)
        keys.append({base + suffix + QString::number(i), i});
    return keys;
}

} // namespace modLanguages
