#pragma once

class QCheckBox;
class QDialog;
class QHBoxLayout;
class QLayout;
class QPushButton;
class QWidget;
class TranslatableControlList;

// The foot of the editors' small dialogs: "Ok" and "Cancel" at the right, the layout that
// keeps the dialog at its fixed size, and the destination dialogs' hidden "New" flag.
namespace DialogButtons {

// Makes "Ok" (the default button) and "Cancel" on `parent`, in that order.
void MakeOkCancel(QWidget* parent, QPushButton*& ok, QPushButton*& cancel);
// The row of buttons: `leading` (when given) at the left, "Ok" and "Cancel" at the right.
QHBoxLayout* Row(QPushButton* ok, QPushButton* cancel, QPushButton* leading = nullptr);
// Lays `body` out above `buttons` and keeps the dialog at the size they need.
void FixedLayout(QDialog* dialog, QLayout* body, QLayout* buttons);
// Registers "Ok" and "Cancel" as the window's last translatable controls.
void RegisterOkCancel(TranslatableControlList& window, QPushButton* ok, QPushButton* cancel);
// The hidden "New" check box of a destination dialog (checked: a new destination).
QCheckBox* NewFlag(QWidget* parent);

} // namespace DialogButtons
