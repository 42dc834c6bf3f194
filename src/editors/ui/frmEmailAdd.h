#pragma once
#include "core/modLanguageControls.h"
#include "editors/DestinationDialogsLogic.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// "Add email destination": one recipient, written into the caller's list; it can send a
// test mail to the address typed.
class frmEmailAdd : public QDialog, public TranslatableControlList {
    Q_OBJECT
public:
    // `fill` false builds and translates the dialog without touching the settings.
    explicit frmEmailAdd(DestinationList* caller, QWidget* parent = nullptr, bool fill = true);

    frmEmailAddLogic logic;

    QLabel* lblEmail = nullptr;
    QLineEdit* txtEmail = nullptr;
    QLabel* lblSub = nullptr;
    QLineEdit* txtSub = nullptr;
    QPlainTextEdit* txtBody = nullptr; // hidden
    QCheckBox* chkNew = nullptr;       // hidden
    QPushButton* cmdSend = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    void LoadDetails();
    void cmdSend_Click();
    void cmdOK_Click();

private:
    void showFields();
};
