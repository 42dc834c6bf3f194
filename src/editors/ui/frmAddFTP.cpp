#include "editors/ui/frmAddFTP.h"

#include "controls/ui/modSkin.h"
#include "core/Globals.h"
#include "core/clsLanguages.h"
#include "core/ui/LanguageBinding.h"
#include "editors/ui/DialogButtons.h"
#include "editors/ui/EditorUi.h"
#include "editors/ui/frmFTPBrowse.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

frmAddFTP::frmAddFTP(DestinationList* caller, QWidget* parent)
    : QDialog(parent), TranslatableControlList(QStringLiteral("frmAddFTP")), logic(caller) {
    setObjectName(QStringLiteral("frmAddFTP"));
    setWindowTitle(QStringLiteral("Add FTP Destination"));
    EditorUi::NoCloseBox(this);

    const auto box = [this](const char* name, const QString& tip) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(name));
        edit->setToolTip(tip);
        return edit;
    };
    lblHost = EditorUi::Text(QStringLiteral("lblHost"), QStringLiteral("&Host:"), this);
    txtFTPHost = box("txtFTPHost", QStringLiteral("Specify the host to connect to"));
    txtFTPHost->setMinimumWidth(260);
    lblUsername = EditorUi::Text(QStringLiteral("lblUsername"), QStringLiteral("&Username:"), this);
    txtFTPUsername = box("txtFTPUsername", QStringLiteral("Enter username"));
    lblPassword = EditorUi::Text(QStringLiteral("lblPassword"), QStringLiteral("&Password:"), this);
    txtFTPPassword = box("txtFTPPassword", QStringLiteral("Enter password for the user"));
    txtFTPPassword->setEchoMode(QLineEdit::Password);
    lblFolder = EditorUi::Text(QStringLiteral("lblFolder"), QStringLiteral("&Folder:"), this);
    txtFTPFolder = box("txtFTPFolder", QStringLiteral("Specify the location"));
    cmdBrowse = new QPushButton(QStringLiteral("..."), this);
    cmdBrowse->setObjectName(QStringLiteral("cmdBrowse"));
    cmdBrowse->setMaximumWidth(40);
    lblPort = EditorUi::Text(QStringLiteral("lblPort"), QStringLiteral("Por&t:"), this);
    txtFTPPort = box("txtFTPPort", QStringLiteral("Specify the port number (default is 21)"));
    txtFTPPort->setMaximumWidth(80);
    chkFTPPassive = new QCheckBox(QStringLiteral("Passive Mode"), this);
    chkFTPPassive->setObjectName(QStringLiteral("chkFTPPassive"));
    chkNew = DialogButtons::NewFlag(this);
    DialogButtons::MakeOkCancel(this, cmdOK, cmdCancel);
    lblHost->setBuddy(txtFTPHost);
    lblUsername->setBuddy(txtFTPUsername);
    lblPassword->setBuddy(txtFTPPassword);
    lblFolder->setBuddy(txtFTPFolder);
    lblPort->setBuddy(txtFTPPort);

    auto* grid = new QGridLayout;
    grid->addWidget(lblHost, 0, 0);
    grid->addWidget(txtFTPHost, 0, 1, 1, 2);
    grid->addWidget(lblUsername, 1, 0);
    grid->addWidget(txtFTPUsername, 1, 1, 1, 2);
    grid->addWidget(lblPassword, 2, 0);
    grid->addWidget(txtFTPPassword, 2, 1, 1, 2);
    grid->addWidget(lblFolder, 3, 0);
    grid->addWidget(txtFTPFolder, 3, 1);
    grid->addWidget(cmdBrowse, 3, 2);
    grid->addWidget(lblPort, 4, 0);
    grid->addWidget(txtFTPPort, 4, 1, Qt::AlignLeft);
    grid->addWidget(chkFTPPassive, 5, 1, 1, 2);
    DialogButtons::FixedLayout(this, grid, DialogButtons::Row(cmdOK, cmdCancel));

    addControl(LanguageBinding::skinLabel(QStringLiteral("lblHost"), lblHost));
    addControl(LanguageBinding::skinLabel(QStringLiteral("lblUsername"), lblUsername));
    addControl(LanguageBinding::skinLabel(QStringLiteral("lblPassword"), lblPassword));
    addControl(LanguageBinding::skinLabel(QStringLiteral("lblFolder"), lblFolder));
    addControl(LanguageBinding::commandButton(QStringLiteral("cmdBrowse"), cmdBrowse));
    addControl(LanguageBinding::skinLabel(QStringLiteral("lblPort"), lblPort));
    addControl(LanguageBinding::checkBox(QStringLiteral("chkFTPPassive"), chkFTPPassive));
    DialogButtons::RegisterOkCancel(*this, cmdOK, cmdCancel);

    connect(txtFTPHost, &QLineEdit::textChanged, this, [this](const QString& t) { logic.txtFTPHost = t; });
    connect(txtFTPUsername, &QLineEdit::textChanged, this,
            [this](const QString& t) { logic.txtFTPUsername = t; });
    connect(txtFTPPassword, &QLineEdit::textChanged, this,
            [this](const QString& t) { logic.txtFTPPassword = t; });
    connect(txtFTPFolder, &QLineEdit::textChanged, this,
            [this](const QString& t) { logic.txtFTPFolder = t; });
    connect(txtFTPPort, &QLineEdit::textChanged, this, [this](const QString& t) { logic.txtFTPPort = t; });
    connect(chkFTPPassive, &QCheckBox::toggled, this, [this](bool on) { logic.chkFTPPassive = on; });
    connect(chkNew, &QCheckBox::toggled, this, [this](bool on) { logic.chkNew = on; });
    connect(cmdBrowse, &QPushButton::clicked, this, [this] { cmdBrowse_Click(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    Languages.ChangeLanguage(*this, CurrentLanguage);
    logic.Form_Load();
    showFields();
    modSkin::SkinBlock(this);
}

void frmAddFTP::showFields() {
    txtFTPHost->setText(logic.txtFTPHost);
    txtFTPUsername->setText(logic.txtFTPUsername);
    txtFTPPassword->setText(logic.txtFTPPassword);
    // A stored password this computer cannot read: the box is empty, and says so.
    txtFTPPassword->setPlaceholderText(logic.passwordUnreadable() ? EditorUi::kUnreadablePassword
                                                                  : QString());
    txtFTPFolder->setText(logic.txtFTPFolder);
    txtFTPPort->setText(logic.txtFTPPort);
    chkFTPPassive->setChecked(logic.chkFTPPassive);
    // What the dialog comes filled with (the defaults for a new destination, or the row's
    // values) is selected: what is typed into a box replaces it instead of joining it.
    for (QLineEdit* edit : {txtFTPHost, txtFTPUsername, txtFTPPassword, txtFTPFolder, txtFTPPort})
        edit->selectAll();
}

void frmAddFTP::LoadDetails() {
    logic.LoadDetails();
    showFields();
}

void frmAddFTP::cmdBrowse_Click() {
    if (!logic.BrowseAllowed())
        return;
    frmFTPBrowseLogic::Connection c;
    c.host = logic.txtFTPHost;
    c.port = logic.txtFTPPort;
    c.user = logic.txtFTPUsername;
    c.password = logic.txtFTPPassword;
    c.folder = logic.txtFTPFolder;
    c.passive = logic.chkFTPPassive;
    c.runsWentThere = logic.runsWentThere();
    if (const auto folder = frmFTPBrowse::Browse(c, this))
        txtFTPFolder->setText(*folder);
    txtFTPFolder->setFocus();
}

void frmAddFTP::cmdOK_Click() {
    if (logic.cmdOK_Click())
        accept();
}
