#include "editors/ui/frmLanAdd.h"

#include "controls/ui/modSkin.h"
#include "core/Globals.h"
#include "core/clsLanguages.h"
#include "core/ui/LanguageBinding.h"
#include "editors/ui/DialogButtons.h"
#include "editors/ui/EditorPickers.h"
#include "editors/ui/EditorUi.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

frmLanAdd::frmLanAdd(DestinationList* caller, QWidget* parent)
    : QDialog(parent), TranslatableControlList(QStringLiteral("frmLanAdd")), logic(caller) {
    setObjectName(QStringLiteral("frmLanAdd"));
    setWindowTitle(QStringLiteral("Add LAN / Local folder"));
    EditorUi::NoCloseBox(this);

    lblInfo = EditorUi::Text(QStringLiteral("lblInfo"),
                             QStringLiteral("Select a folder on the local machine or LAN to backup"), this);
    lblFolder = EditorUi::Text(QStringLiteral("lblFolder"), QStringLiteral("&Folder:"), this);
    txtFolderBackup = new QLineEdit(this);
    txtFolderBackup->setObjectName(QStringLiteral("txtFolderBackup"));
    txtFolderBackup->setToolTip(QStringLiteral("Specify the location"));
    txtFolderBackup->setMinimumWidth(320);
    lblFolder->setBuddy(txtFolderBackup);
    tbSearchFolder = new QToolButton(this);
    tbSearchFolder->setObjectName(QStringLiteral("tbSearchFolder"));
    tbSearchFolder->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    tbSearchFolder->setToolTip(QStringLiteral("Browse for folder on local/LAN"));
    chkNew = DialogButtons::NewFlag(this);
    DialogButtons::MakeOkCancel(this, cmdOK, cmdCancel);

    auto* grid = new QGridLayout;
    grid->addWidget(lblInfo, 0, 0, 1, 3);
    grid->addWidget(lblFolder, 1, 0);
    grid->addWidget(txtFolderBackup, 1, 1);
    grid->addWidget(tbSearchFolder, 1, 2);
    DialogButtons::FixedLayout(this, grid, DialogButtons::Row(cmdOK, cmdCancel));

    addControl(LanguageBinding::skinLabel(QStringLiteral("lblInfo"), lblInfo));
    addControl(LanguageBinding::skinLabel(QStringLiteral("lblFolder"), lblFolder));
    addControl(LanguageBinding::untranslated(QStringLiteral("TextBox"), QStringLiteral("txtFolderBackup")));
    addControl(LanguageBinding::untranslated(QStringLiteral("Toolbar"), QStringLiteral("tbSearchFolder")));
    DialogButtons::RegisterOkCancel(*this, cmdOK, cmdCancel);

    connect(txtFolderBackup, &QLineEdit::textChanged, this,
            [this](const QString& t) { logic.txtFolderBackup = t; });
    connect(chkNew, &QCheckBox::toggled, this, [this](bool on) { logic.chkNew = on; });
    connect(tbSearchFolder, &QToolButton::clicked, this, [this] { tbSearchFolder_Click(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Load
    Languages.ChangeLanguage(*this, CurrentLanguage);
    logic.Form_Load();
    showFields();
    modSkin::SkinBlock(this);
}

void frmLanAdd::showFields() {
    txtFolderBackup->setText(logic.txtFolderBackup);
}

void frmLanAdd::LoadDetails() {
    logic.LoadDetails();
    showFields();
}

void frmLanAdd::tbSearchFolder_Click() {
    logic.BrowseResult(EditorPickers::BrowseForFolder(this));
    showFields();
}

void frmLanAdd::cmdOK_Click() {
    if (logic.cmdOK_Click())
        accept();
}
