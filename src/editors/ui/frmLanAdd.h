#pragma once
#include "core/modLanguageControls.h"
#include "editors/DestinationDialogsLogic.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// "Add LAN / Local folder": one folder destination, written into the caller's list.
class frmLanAdd : public QDialog, public TranslatableControlList {
    Q_OBJECT
public:
    // The caller's destination list receives the row (SetCaller).
    explicit frmLanAdd(DestinationList* caller, QWidget* parent = nullptr);

    frmLanAddLogic logic;

    QLabel* lblInfo = nullptr;
    QLabel* lblFolder = nullptr;
    QLineEdit* txtFolderBackup = nullptr;
    QToolButton* tbSearchFolder = nullptr;
    QCheckBox* chkNew = nullptr; // hidden
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    // Details: the fields from the caller's selected row; OK then rewrites that row.
    void LoadDetails();

    void tbSearchFolder_Click();
    void cmdOK_Click();

private:
    void showFields();
};
