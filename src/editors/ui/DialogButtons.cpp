/*
 * Builds the shared foot of the editors' small dialogs: it creates "Ok" and "Cancel", lines them
 * up in a row, stacks a body above that row at a fixed size, registers the two buttons for
 * translation, and makes the hidden "New" flag. Callers create the buttons first, then pass them
 * to `Row` and `RegisterOkCancel`.
 */
#include "editors/ui/DialogButtons.h"

#include "core/modLanguageControls.h"
#include "core/ui/LanguageBinding.h"

#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace DialogButtons {

void MakeOkCancel(QWidget* parent, QPushButton*& ok, QPushButton*& cancel) {
    ok = new QPushButton(QStringLiteral("Ok"), parent);
    ok->setObjectName(QStringLiteral("cmdOK"));
    // As the default button, "Ok" is triggered by Enter.
    ok->setDefault(true);
    cancel = new QPushButton(QStringLiteral("Cancel"), parent);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
}

QHBoxLayout* Row(QPushButton* ok, QPushButton* cancel, QPushButton* leading) {
    auto* buttons = new QHBoxLayout;
    if (leading)
        buttons->addWidget(leading);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    return buttons;
}

void FixedLayout(QDialog* dialog, QLayout* body, QLayout* buttons) {
    auto* layout = new QVBoxLayout(dialog);
    layout->addLayout(body);
    layout->addLayout(buttons);
    // A fixed size constraint holds the dialog at its layout's size hint, so the user cannot
    // resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void RegisterOkCancel(TranslatableControlList& window, QPushButton* ok, QPushButton* cancel) {
    window.addControl(LanguageBinding::commandButton(QStringLiteral("cmdOK"), ok));
    window.addControl(LanguageBinding::commandButton(QStringLiteral("cmdCancel"), cancel));
}

QCheckBox* NewFlag(QWidget* parent) {
    auto* flag = new QCheckBox(QStringLiteral("New"), parent);
    flag->setObjectName(QStringLiteral("chkNew"));
    flag->setChecked(true);
    // The flag starts checked and hidden. A details dialog unchecks it to mark an edit.
    flag->hide();
    return flag;
}

} // namespace DialogButtons
