#pragma once
#include <QString>
#include <QVariant>
#include <Qt>

class QDialog;
class QLineEdit;
class QWidget;
#include "controls/ui/SkinLabel.h"

// Small pieces the editor windows share.
namespace EditorUi {

// A box that selects its whole text when it gets the focus.
void SelectAllOnFocus(QLineEdit* box);
// A dialog without a close box, minimise or maximise button: it ends through its buttons.
void NoCloseBox(QDialog* dialog);
// A label of the window's texts (plain text, word-wrapped when `wrap`).
SkinLabel* Text(const QString& name, const QString& text, QWidget* parent, bool wrap = false);
// The parent window named in a window registry's argument map ("parent"), or nullptr.
QWidget* ParentFrom(const QVariant& parent);

// What an empty password box shows when the stored password cannot be read here.
inline const QString kUnreadablePassword =
    QStringLiteral("The stored password cannot be read on this computer: enter it again");

} // namespace EditorUi
