#include "editors/ui/frmEmailAdd.h"

#include "controls/ui/modSkin.h"
#include "core/Globals.h"
#include "core/clsLanguages.h"
#include "core/ui/LanguageBinding.h"
#include "editors/ui/DialogButtons.h"
#include "editors/ui/EditorUi.h"
#include "mail/MailTransport.h"
#include "mail/modMail.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

frmEmailAdd::frmEmailAdd(DestinationList* caller, QWidget* parent, bool fill)
    : QDialog(parent), TranslatableControlList(QStringLiteral("frmEmailAdd")), logic(caller) {
    setObjectName(QStringLiteral("frmEmailAdd"));
    setWindowTitle(QStringLiteral("Add email destination"));
    EditorUi::NoCloseBox(this);

    lblEmail = EditorUi::Text(QStringLiteral("lblEmail"), QStringLiteral("Email To:"), this);
    txtEmail = new QLineEdit(this);
    txtEmail->setObjectName(QStringLiteral("txtEmail"));
    txtEmail->setMinimumWidth(300);
    txtEmail->setPlaceholderText(frmEmailAddLogic::PlaceholderAddress());
    lblSub = EditorUi::Text(QStringLiteral("lblSub"), QStringLiteral("Subject:"), this);
    txtSub = new QLineEdit(this);
    txtSub->setObjectName(QStringLiteral("txtSub"));
    txtBody = new QPlainTextEdit(this);
    txtBody->setObjectName(QStringLiteral("txtBody"));
    txtBody->hide();
    chkNew = DialogButtons::NewFlag(this);
    cmdSend = new QPushButton(QStringLiteral("Send Test Message"), this);
    cmdSend->setObjectName(QStringLiteral("cmdSend"));
    DialogButtons::MakeOkCancel(this, cmdOK, cmdCancel);

    auto* grid = new QGridLayout;
    grid->addWidget(lblEmail, 0, 0);
    grid->addWidget(txtEmail, 0, 1);
    grid->addWidget(lblSub, 1, 0);
    grid->addWidget(txtSub, 1, 1);
    DialogButtons::FixedLayout(this, grid, DialogButtons::Row(cmdOK, cmdCancel, cmdSend));

    addControl(LanguageBinding::skinLabel(QStringLiteral("lblEmail"), lblEmail));
    addControl(LanguageBinding::skinLabel(QStringLiteral("lblSub"), lblSub));
    addControl(LanguageBinding::commandButton(QStringLiteral("cmdSend"), cmdSend));
    DialogButtons::RegisterOkCancel(*this, cmdOK, cmdCancel);

    connect(txtEmail, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (t != logic.txtEmail)
            logic.txtEmail_Change(t);
    });
    connect(txtSub, &QLineEdit::textChanged, this, [this](const QString& t) { logic.txtSub = t; });
    connect(chkNew, &QCheckBox::toggled, this, [this](bool on) { logic.chkNew = on; });
    connect(cmdSend, &QPushButton::clicked, this, [this] { cmdSend_Click(); });
    // The test mail's button is off while a mail is being sent.
    cmdSend->setEnabled(!modMail::SendActive());
    connect(MailTransport::instance(), &MailTransport::sendActiveChanged, cmdSend,
            [this](bool active) { cmdSend->setEnabled(!active); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    Languages.ChangeLanguage(*this, CurrentLanguage);
    if (fill)
        logic.Form_Load();
    showFields();
    modSkin::SkinBlock(this);
}

void frmEmailAdd::showFields() {
    txtEmail->setText(logic.txtEmail);
    txtSub->setText(logic.txtSub);
    txtBody->setPlainText(logic.txtBody);
}

void frmEmailAdd::LoadDetails() {
    logic.LoadDetails();
    showFields();
}

void frmEmailAdd::cmdSend_Click() {
    logic.cmdSend_Click();
}

void frmEmailAdd::cmdOK_Click() {
    if (logic.cmdOK_Click())
        accept();
}
