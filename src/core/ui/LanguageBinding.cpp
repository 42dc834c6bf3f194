/*
 * Builds TranslatableControl descriptions whose text and setText closures read and write widget
 * captions. Each closure holds a QPointer, so once the widget is deleted, reads give nothing and
 * writes report false. Single-caption controls answer only part 0. Tab strips and list views
 * number their parts from 1, with count giving how many parts exist and following the widget live.
 * untranslated sets only kind, name and index.
 */
#include "core/ui/LanguageBinding.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>

namespace {

// A control with one caption, read and written through `get` and `set` on the live widget.
template <class W, class Get, class Set>
TranslatableControl caption(const QString& kind, const QString& name, int index, W* widget, Get get,
                            Set set) {
    // The watched pointer is copied into both closures and checked on every call, because the
    // control can outlive its widget.
    QPointer<W> w(widget);
    TranslatableControl c;
    c.kind = kind;
    c.name = name;
    c.index = index;
    // Part 0 is the only part; any other part reads as nothing and cannot be written.
    c.text = [w, get](int part) -> std::optional<QString> {
        if (!w || part != 0)
            return std::nullopt;
        return get(w.data());
    };
    c.setText = [w, set](int part, const QString& text) {
        if (!w || part != 0)
            return false;
        set(w.data(), text);
        return true;
    };
    return c;
}

TranslatableControl labelOfKind(const QString& kind, const QString& name, QLabel* widget, int index) {
    // Plain-text format makes a translation that contains markup characters show literally instead
    // of as rich text.
    if (widget)
        widget->setTextFormat(Qt::PlainText);
    return caption(
        kind, name, index, widget, [](QLabel* l) { return l->text(); },
        [](QLabel* l, const QString& t) { l->setText(t); });
}

TranslatableControl buttonOfKind(const QString& kind, const QString& name, QAbstractButton* widget,
                                 int index) {
    return caption(
        kind, name, index, widget, [](QAbstractButton* b) { return b->text(); },
        [](QAbstractButton* b, const QString& t) { b->setText(t); });
}

// The tab captions of a tab widget or tab bar, numbered from 1.
template <class W> TranslatableControl tabCaptions(const QString& name, W* widget) {
    QPointer<W> w(widget);
    TranslatableControl c;
    c.kind = QStringLiteral("TabStrip");
    c.name = name;
    // The count is read from the widget on each call, so tabs added later are included; a deleted
    // widget counts 0.
    c.count = [w] { return w ? w->count() : 0; };
    c.text = [w](int n) -> std::optional<QString> {
        // Part n is Qt tab index n-1. With 3 tabs, parts 1 to 3 are valid, while 0 and 4 give
        // nothing.
        if (!w || n < 1 || n > w->count())
            return std::nullopt;
        return w->tabText(n - 1);
    };
    c.setText = [w](int n, const QString& t) {
        if (!w || n < 1 || n > w->count())
            return false;
        w->setTabText(n - 1, t);
        return true;
    };
    return c;
}

} // namespace

namespace LanguageBinding {

TranslatableControl label(const QString& name, QLabel* widget, int index) {
    return labelOfKind(QStringLiteral("Label"), name, widget, index);
}

TranslatableControl skinLabel(const QString& name, QLabel* widget, int index) {
    return labelOfKind(QStringLiteral("SkinLabel"), name, widget, index);
}

TranslatableControl commandButton(const QString& name, QAbstractButton* widget, int index) {
    return buttonOfKind(QStringLiteral("CommandButton"), name, widget, index);
}

TranslatableControl frame(const QString& name, QGroupBox* widget, int index) {
    return caption(
        QStringLiteral("Frame"), name, index, widget, [](QGroupBox* g) { return g->title(); },
        [](QGroupBox* g, const QString& t) { g->setTitle(t); });
}

TranslatableControl checkBox(const QString& name, QAbstractButton* widget, int index) {
    return buttonOfKind(QStringLiteral("CheckBox"), name, widget, index);
}

TranslatableControl optionButton(const QString& name, QAbstractButton* widget, int index) {
    return buttonOfKind(QStringLiteral("OptionButton"), name, widget, index);
}

TranslatableControl menu(const QString& name, QAction* action, int index) {
    // For a QAction the caption is its text, the entry shown in the menu bar or parent menu.
    return caption(
        QStringLiteral("Menu"), name, index, action, [](QAction* a) { return a->text(); },
        [](QAction* a, const QString& t) { a->setText(t); });
}

TranslatableControl menu(const QString& name, QMenu* widget, int index) {
    // For a QMenu the caption is its title, not the text of its menuAction.
    return caption(
        QStringLiteral("Menu"), name, index, widget, [](QMenu* m) { return m->title(); },
        [](QMenu* m, const QString& t) { m->setTitle(t); });
}

TranslatableControl tabStrip(const QString& name, QTabWidget* widget) {
    return tabCaptions(name, widget);
}

TranslatableControl tabStrip(const QString& name, QTabBar* widget) {
    return tabCaptions(name, widget);
}

TranslatableControl listView(const QString& name, QAbstractItemView* widget) {
    QPointer<QAbstractItemView> w(widget);
    TranslatableControl c;
    c.kind = QStringLiteral("ListView");
    c.name = name;
    // Columns come from the view's current model at call time; with no model there are no parts.
    c.count = [w] { return w && w->model() ? w->model()->columnCount() : 0; };
    c.text = [w](int n) -> std::optional<QString> {
        if (!w || !w->model() || n < 1 || n > w->model()->columnCount())
            return std::nullopt;
        return w->model()->headerData(n - 1, Qt::Horizontal, Qt::DisplayRole).toString();
    };
    c.setText = [w](int n, const QString& t) {
        if (!w || !w->model() || n < 1 || n > w->model()->columnCount())
            return false;
        // The write reports whatever setHeaderData returns, so a model that refuses header data
        // makes it fail.
        return w->model()->setHeaderData(n - 1, Qt::Horizontal, t, Qt::DisplayRole);
    };
    return c;
}

// Kind, name and index are kept so the control still takes its place in the window's list, but it
// has no accessors.
TranslatableControl untranslated(const QString& kind, const QString& name, int index) {
    TranslatableControl c;
    c.kind = kind;
    c.name = name;
    c.index = index;
    return c;
}

} // namespace LanguageBinding
