#pragma once
#include "core/modLanguageControls.h"
#include "editors/DestinationDialogsLogic.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// "Add FTP Destination": one FTP server folder, written into the caller's list. Its
// browse button opens the FTP folder browser on the values typed.
class frmAddFTP : public QDialog, public TranslatableControlList {
    Q_OBJECT
public:
    explicit frmAddFTP(DestinationList* caller, QWidget* parent = nullptr);

    frmAddFTPLogic logic;

    QLabel* lblHost = nullptr;
    QLineEdit* txtFTPHost = nullptr;
    QLabel* lblUsername = nullptr;
    QLineEdit* txtFTPUsername = nullptr;
    QLabel* lblPassword = nullptr;
    QLineEdit* txtFTPPassword = nullptr;
    QLabel* lblFolder = nullptr;
    QLineEdit* txtFTPFolder = nullptr;
    QPushButton* cmdBrowse = nullptr;
    QLabel* lblPort = nullptr;
    QLineEdit* txtFTPPort = nullptr;
    QCheckBox* chkFTPPassive = nullptr;
    QCheckBox* chkNew = nullptr; // hidden
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    void LoadDetails();
    void cmdBrowse_Click();
    void cmdOK_Click();

private:
    void showFields();
};
