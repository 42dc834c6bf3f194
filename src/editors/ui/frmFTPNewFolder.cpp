#include "editors/ui/frmFTPNewFolder.h"

#include "controls/ui/modSkin.h"
#include "core/Globals.h"
#include "core/clsLanguages.h"
#include "core/ui/LanguageBinding.h"
#include "editors/frmFTPBrowseLogic.h"
#include "editors/ui/EditorUi.h"
#include "platform/MessageBox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

frmFTPNewFolder::frmFTPNewFolder(QWidget* parent)
    : QDialog(parent), TranslatableControlList(QStringLiteral("frmFTPNewFolder")) {
    setObjectName(QStringLiteral("frmFTPNewFolder"));
    setWindowTitle(QStringLiteral("Create new FTP folder..."));
    EditorUi::NoCloseBox(this);

    lblPrompt = new QLabel(QStringLiteral("Please enter folder name:"), this);
    lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
    txtFolderName = new QLineEdit(this);
    txtFolderName->setObjectName(QStringLiteral("txtFolderName"));
    txtFolderName->setMaxLength(250);
    txtFolderName->setMinimumWidth(280);
    EditorUi::SelectAllOnFocus(txtFolderName);
    cmdCreate = new QPushButton(QStringLiteral("Create"), this);
    cmdCreate->setObjectName(QStringLiteral("cmdCreate"));
    cmdCreate->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdCreate);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblPrompt);
    layout->addWidget(txtFolderName);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    addControl(LanguageBinding::label(QStringLiteral("lblPrompt"), lblPrompt));
    addControl(LanguageBinding::commandButton(QStringLiteral("cmdCreate"), cmdCreate));
    addControl(LanguageBinding::commandButton(QStringLiteral("cmdCancel"), cmdCancel));

    connect(txtFolderName, &QLineEdit::editingFinished, this,
            [this] { txtFolderName->setText(txtFolderName->text().trimmed()); });
    connect(cmdCreate, &QPushButton::clicked, this, [this] { cmdCreate_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });

    Languages.ChangeLanguage(*this, CurrentLanguage);
    modSkin::SkinBlock(this);
}

QString frmFTPNewFolder::Ask(QWidget* parent) {
    frmFTPNewFolder dialog(parent);
    dialog.exec();
    return dialog.folderName;
}

void frmFTPNewFolder::cmdCreate_Click() {
    const QString name = txtFolderName->text().trimmed();
    txtFolderName->setText(name);
    if (!name.isEmpty() && frmFTPBrowseLogic::ValidateFolderName(name)) {
        folderName = name;
        accept();
        return;
    }
    MsgBox::show(Languages.getMessages(QStringLiteral("MSG_INVALID_FOLDER_NAME")), MsgBox::vbExclamation,
                 AppTitle);
}

void frmFTPNewFolder::cmdCancel_Click() {
    folderName.clear();
    reject();
}
