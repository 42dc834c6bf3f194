#pragma once
#include "core/modLanguageControls.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// "Create new FTP folder...": asks for the name of a folder to create on the server.
class frmFTPNewFolder : public QDialog, public TranslatableControlList {
    Q_OBJECT
public:
    explicit frmFTPNewFolder(QWidget* parent = nullptr);

    // Shows the dialog modally: the name to create, "" when cancelled.
    static QString Ask(QWidget* parent);

    // The name "Create" accepted ("" after "Cancel").
    QString folderName;

    QLabel* lblPrompt = nullptr;
    QLineEdit* txtFolderName = nullptr;
    QPushButton* cmdCreate = nullptr;
    QPushButton* cmdCancel = nullptr;

    void cmdCreate_Click();
    void cmdCancel_Click();
};
