/*
 * Declares the dialog that asks for the folder a restore to a new location writes to. It holds its
 * logic object by value and exposes its widgets as public pointers, which stay null until they are
 * set.
 */
#pragma once
#include "core/modLanguageControls.h"
#include "restore/frmRestoreToNewLogic.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// The target-folder dialog of a restore to a new location (logic in
// frmRestoreToNewLogic).
class frmRestoreToNew : public QDialog, public TranslatableControlList {
    Q_OBJECT
public:
    explicit frmRestoreToNew(QWidget* parent = nullptr);
    ~frmRestoreToNew() override;

    frmRestoreToNewLogic logic;

    QLabel* lblInfo9 = nullptr;
    QLabel* lblInfo11 = nullptr;
    QLineEdit* txtnewFolder = nullptr;
    QToolButton* tbSearchFolder = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    void tbSearchFolder_ButtonClick();

protected:
    // An empty reject() means Escape does nothing, so only the dialog's own buttons end it.
    void reject() override {}
    void closeEvent(QCloseEvent* event) override;

private:
    bool unloaded_ = false;
};
