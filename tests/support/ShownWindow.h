#pragma once
#include <QApplication>
#include <QWidget>

// The shown top-level window of class T (as a user sees it on the screen), or null.
template <class T> T* shownWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible())
            return t;
    return nullptr;
}
