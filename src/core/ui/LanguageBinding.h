#pragma once
#include "core/modLanguageControls.h"

#include <QString>

class QAbstractButton;
class QAbstractItemView;
class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QTabBar;
class QTabWidget;

// Binds widgets to the translator: each function describes one control under the kind name
// the language file's keys use, with accessors that show translations as plain text. A
// window adds the results to its TranslatableControlList in a fixed order. The widgets are
// watched, so a control that is gone is passed over.
namespace LanguageBinding {

TranslatableControl label(const QString& name, QLabel* widget, int index = -1);     // "Label"
TranslatableControl skinLabel(const QString& name, QLabel* widget, int index = -1); // "SkinLabel"
TranslatableControl commandButton(const QString& name, QAbstractButton* widget, int index = -1);
TranslatableControl frame(const QString& name, QGroupBox* widget, int index = -1); // "Frame"
TranslatableControl checkBox(const QString& name, QAbstractButton* widget, int index = -1);
TranslatableControl optionButton(const QString& name, QAbstractButton* widget, int index);
// A menu: its entry in the menu bar or parent menu (for a QMenu, its title).
TranslatableControl menu(const QString& name, QAction* action, int index = -1);
TranslatableControl menu(const QString& name, QMenu* widget, int index = -1);
TranslatableControl tabStrip(const QString& name, QTabWidget* widget);
TranslatableControl tabStrip(const QString& name, QTabBar* widget);
// A list with column headers: the horizontal header texts of the view's model.
TranslatableControl listView(const QString& name, QAbstractItemView* widget);
// A control of a kind that is not translated (text box, combo box, tree, ...).
TranslatableControl untranslated(const QString& kind, const QString& name, int index = -1);

} // namespace LanguageBinding
