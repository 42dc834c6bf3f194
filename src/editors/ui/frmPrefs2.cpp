#include "editors/ui/frmPrefs2.h"

#include "controls/ui/modSkin.h"
#include "core/FolderEntry.h"
#include "core/Globals.h"
#include "core/clsLanguages.h"
#include "core/ui/LanguageBinding.h"
#include "editors/ui/EditorPickers.h"
#include "editors/ui/EditorUi.h"
#include "mail/MailTransport.h"
#include "mail/modMail.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QPointer<frmPrefs2>& openWindow() {
    static QPointer<frmPrefs2> window;
    return window;
}

QLineEdit* textBox(const char* name, QWidget* parent, const QString& tip = {}) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(name));
    if (!tip.isEmpty())
        box->setToolTip(tip);
    return box;
}

QCheckBox* checkBox(const char* name, const QString& text, QWidget* parent) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}
} // namespace

frmPrefs2::frmPrefs2(QWidget* parent, bool fill)
    : QDialog(parent), TranslatableControlList(QStringLiteral("frmPrefs2")) {
    using F = frmPrefs2Logic;
    setObjectName(QStringLiteral("frmPrefs2"));
    setWindowTitle(QStringLiteral("General Preferences"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    // E-mail
    fraEmail = new QGroupBox(QStringLiteral("Email Configuration"), this);
    fraEmail->setObjectName(QStringLiteral("fraEmail"));
    lblServer = EditorUi::Text(QStringLiteral("lblServer"), QStringLiteral("Mail Server:"), fraEmail);
    Combo3 = new QComboBox(fraEmail);
    Combo3->setObjectName(QStringLiteral("Combo3"));
    Combo3->setEditable(true);
    Combo3->setInsertPolicy(QComboBox::NoInsert);
    Combo3->addItems(F::ProviderEntries());
    Combo3->lineEdit()->setPlaceholderText(F::PlaceholderServer());
    lblPort = EditorUi::Text(QStringLiteral("lblPort"), QStringLiteral("Port:"), fraEmail);
    txtPort = textBox("txtPort", fraEmail);
    lblEmailFrom = EditorUi::Text(QStringLiteral("lblEmailFrom"), QStringLiteral("Email From:"), fraEmail);
    txtEmailFrom = textBox("txtEmailFrom", fraEmail);
    lblEmailTo = EditorUi::Text(QStringLiteral("lblEmailTo"), QStringLiteral("Email To:"), fraEmail);
    txtEmailTo = textBox("txtEmailTo", fraEmail);
    txtEmailFrom->setPlaceholderText(F::PlaceholderAddress());
    txtEmailTo->setPlaceholderText(F::PlaceholderAddress());
    lblUsername = EditorUi::Text(QStringLiteral("lblUsername"), QStringLiteral("Username:"), fraEmail);
    txtUsername = textBox("txtUsername", fraEmail);
    lblPassword2 = EditorUi::Text(QStringLiteral("lblPassword2"), QStringLiteral("Password:"), fraEmail);
    txtPassword2 = textBox("txtPassword2", fraEmail);
    txtPassword2->setEchoMode(QLineEdit::Password);
    lblEncoding = EditorUi::Text(QStringLiteral("lblEncoding"), QStringLiteral("Encoding:"), fraEmail);
    Combo2 = new QComboBox(fraEmail);
    Combo2->setObjectName(QStringLiteral("Combo2"));
    Combo2->setEditable(true);
    Combo2->setInsertPolicy(QComboBox::NoInsert);
    Combo2->addItems({QStringLiteral("UUEncode"), QStringLiteral("MIME")});
    chkAuth = checkBox("chkAuth", QStringLiteral("Use Authentication"), fraEmail);
    chkSSL = checkBox("chkSSL", QStringLiteral("Server requires SSL Encryption"), fraEmail);
    cmdSend = new QPushButton(QStringLiteral("Test"), fraEmail);
    cmdSend->setObjectName(QStringLiteral("cmdSend"));
    const QString tips[] = {
        QStringLiteral(
            "TIP: Authentication is optional.  Try sending a test message without authentication first."),
        QStringLiteral(
            "TIP: The TO field is for testing only.  You will specify the TO value for each backup set.  "
            "The value entered here will be the default."),
        QStringLiteral(
            "TIP: If you are having trouble, try a free email provider.  Also, try searching your email "
            "provider's website for their mail servers, or for instructions on setting up Microsoft "
            "Outlook with your mail provider (the servers and ports will be the same)"),
        QStringLiteral(
            "TIP: A mail server is usually named mail.yourprovider.com or smtp.yourprovider.com; the port "
            "is generally 25 or 1025."),
    };
    for (int i = 0; i < 4; ++i) {
        lblTip[static_cast<size_t>(i)] =
            EditorUi::Text(QStringLiteral("lblTip%1").arg(i), tips[i], fraEmail, true);
        QFont small = lblTip[static_cast<size_t>(i)]->font();
        small.setPointSizeF(small.pointSizeF() * 0.9);
        lblTip[static_cast<size_t>(i)]->setFont(small);
    }
    {
        auto* g = new QGridLayout(fraEmail);
        int r = 0;
        g->addWidget(lblServer, r, 0);
        g->addWidget(Combo3, r++, 1);
        g->addWidget(lblPort, r, 0);
        g->addWidget(txtPort, r++, 1);
        g->addWidget(lblEmailFrom, r, 0);
        g->addWidget(txtEmailFrom, r++, 1);
        g->addWidget(lblEmailTo, r, 0);
        g->addWidget(txtEmailTo, r++, 1);
        g->addWidget(lblUsername, r, 0);
        g->addWidget(txtUsername, r++, 1);
        g->addWidget(lblPassword2, r, 0);
        g->addWidget(txtPassword2, r++, 1);
        g->addWidget(lblEncoding, r, 0);
        g->addWidget(Combo2, r++, 1);
        g->addWidget(chkAuth, r++, 0, 1, 2);
        g->addWidget(chkSSL, r++, 0, 1, 2);
        auto* send = new QHBoxLayout;
        send->addStretch(1);
        send->addWidget(cmdSend);
        g->addLayout(send, r++, 0, 1, 2);
        for (QLabel* tip : lblTip)
            g->addWidget(tip, r++, 0, 1, 2);
        g->setRowStretch(r, 1);
        g->setColumnStretch(1, 1);
    }

    // FTP defaults
    fraFTP = new QGroupBox(QStringLiteral("Default FTP Values"), this);
    fraFTP->setObjectName(QStringLiteral("fraFTP"));
    lblFTPHost = EditorUi::Text(QStringLiteral("lblFTPHost"), QStringLiteral("Host:"), fraFTP);
    txtFTPHost = textBox("txtFTPHost", fraFTP, QStringLiteral("Specify the host to connect to"));
    lblFTPPort = EditorUi::Text(QStringLiteral("lblFTPPort"), QStringLiteral("Port:"), fraFTP);
    txtFTPPort = textBox("txtFTPPort", fraFTP, QStringLiteral("Specify the port number (default is 21)"));
    lblFTPUsername = EditorUi::Text(QStringLiteral("lblFTPUsername"), QStringLiteral("Username:"), fraFTP);
    txtFTPUsername = textBox("txtFTPUsername", fraFTP, QStringLiteral("Enter username"));
    lblFTPPassword = EditorUi::Text(QStringLiteral("lblFTPPassword"), QStringLiteral("Password:"), fraFTP);
    txtFTPPassword = textBox("txtFTPPassword", fraFTP, QStringLiteral("Enter password for the user"));
    txtFTPPassword->setEchoMode(QLineEdit::Password);
    lblFTPFolder = EditorUi::Text(QStringLiteral("lblFTPFolder"), QStringLiteral("Folder:"), fraFTP);
    txtFTPFolder = textBox("txtFTPFolder", fraFTP, QStringLiteral("Specify the location"));
    {
        auto* g = new QGridLayout(fraFTP);
        g->addWidget(lblFTPHost, 0, 0);
        g->addWidget(txtFTPHost, 0, 1);
        g->addWidget(lblFTPPort, 1, 0);
        g->addWidget(txtFTPPort, 1, 1);
        g->addWidget(lblFTPUsername, 2, 0);
        g->addWidget(txtFTPUsername, 2, 1);
        g->addWidget(lblFTPPassword, 3, 0);
        g->addWidget(txtFTPPassword, 3, 1);
        g->addWidget(lblFTPFolder, 4, 0);
        g->addWidget(txtFTPFolder, 4, 1);
        g->setColumnStretch(1, 1);
    }

    // Folder default
    fraLan = new QGroupBox(QStringLiteral("Default LAN Backup Folder"), this);
    fraLan->setObjectName(QStringLiteral("fraLan"));
    lblLanFolder = EditorUi::Text(QStringLiteral("lblLanFolder"), QStringLiteral("Folder:"), fraLan);
    txtLanFolder = textBox("txtLanFolder", fraLan);
    cmdBrowse = new QPushButton(QStringLiteral("Browse"), fraLan);
    cmdBrowse->setObjectName(QStringLiteral("cmdBrowse"));
    lblLanFolderRefused = new QLabel(QStringLiteral("Not saved. ") + FolderEntry::wholePathMessage(), fraLan);
    lblLanFolderRefused->setObjectName(QStringLiteral("lblLanFolderRefused"));
    lblLanFolderRefused->setWordWrap(true);
    lblLanFolderRefused->setVisible(false);
    {
        auto* g = new QVBoxLayout(fraLan);
        auto* row = new QHBoxLayout;
        row->addWidget(lblLanFolder);
        row->addWidget(txtLanFolder, 1);
        row->addWidget(cmdBrowse);
        g->addLayout(row);
        g->addWidget(lblLanFolderRefused);
    }

    // Start-up
    fraStartup = new QGroupBox(QStringLiteral("Startup Options"), this);
    fraStartup->setObjectName(QStringLiteral("fraStartup"));
    chkRunAtStart = checkBox("chkRunAtStart", QStringLiteral("Run at startup (recommended)"), fraStartup);
    chkMin = checkBox("chkMin", QStringLiteral("Open minimized to the system Tray"), fraStartup);
    chkSplash = checkBox("chkSplash", QStringLiteral("Don't show the splash screen"), fraStartup);
    {
        auto* g = new QVBoxLayout(fraStartup);
        g->addWidget(chkRunAtStart);
        g->addWidget(chkMin);
        g->addWidget(chkSplash);
    }

    // Miscellaneous
    fraMisc = new QGroupBox(QStringLiteral("Miscellaneous Options"), this);
    fraMisc->setObjectName(QStringLiteral("fraMisc"));
    chkNoShow =
        checkBox("chkNoShow", QStringLiteral("Don't show a reminder when I close the program."), fraMisc);
    chkAlwaysExit =
        checkBox("chkAlwaysExit",
                 QStringLiteral("Always exit completely when I close the program, don't run scheduled "
                                "events after closing."),
                 fraMisc);
    chkLog = checkBox("chkLog", QStringLiteral("Enable Logging"), fraMisc);
    chkLog2 = checkBox("chkLog2", QStringLiteral("Enable FTP Logging"), fraMisc);
    {
        auto* g = new QVBoxLayout(fraMisc);
        g->addWidget(chkNoShow);
        g->addWidget(chkAlwaysExit);
        g->addWidget(chkLog);
        g->addWidget(chkLog2);
    }

    auto* right = new QVBoxLayout;
    right->addWidget(fraFTP);
    right->addWidget(fraLan);
    right->addWidget(fraStartup);
    right->addWidget(fraMisc);
    right->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(fraEmail, 3);
    layout->addLayout(right, 2);
    resize(940, 640);

    using namespace LanguageBinding;
    addControl(frame(QStringLiteral("fraEmail"), fraEmail));
    addControl(skinLabel(QStringLiteral("lblServer"), lblServer));
    addControl(skinLabel(QStringLiteral("lblPort"), lblPort));
    addControl(skinLabel(QStringLiteral("lblEmailFrom"), lblEmailFrom));
    addControl(skinLabel(QStringLiteral("lblEmailTo"), lblEmailTo));
    addControl(skinLabel(QStringLiteral("lblUsername"), lblUsername));
    addControl(skinLabel(QStringLiteral("lblPassword2"), lblPassword2));
    addControl(skinLabel(QStringLiteral("lblEncoding"), lblEncoding));
    addControl(LanguageBinding::checkBox(QStringLiteral("chkAuth"), chkAuth));
    addControl(LanguageBinding::checkBox(QStringLiteral("chkSSL"), chkSSL));
    addControl(commandButton(QStringLiteral("cmdSend"), cmdSend));
    for (int i = 0; i < 4; ++i)
        addControl(skinLabel(QStringLiteral("lblTip"), lblTip[static_cast<size_t>(i)], i));
    addControl(frame(QStringLiteral("fraFTP"), fraFTP));
    addControl(skinLabel(QStringLiteral("lblFTPHost"), lblFTPHost));
    addControl(skinLabel(QStringLiteral("lblFTPPort"), lblFTPPort));
    addControl(skinLabel(QStringLiteral("lblFTPUsername"), lblFTPUsername));
    addControl(skinLabel(QStringLiteral("lblFTPPassword"), lblFTPPassword));
    addControl(skinLabel(QStringLiteral("lblFTPFolder"), lblFTPFolder));
    addControl(frame(QStringLiteral("fraLan"), fraLan));
    addControl(skinLabel(QStringLiteral("lblLanFolder"), lblLanFolder));
    addControl(commandButton(QStringLiteral("cmdBrowse"), cmdBrowse));
    addControl(frame(QStringLiteral("fraStartup"), fraStartup));
    addControl(LanguageBinding::checkBox(QStringLiteral("chkRunAtStart"), chkRunAtStart));
    addControl(LanguageBinding::checkBox(QStringLiteral("chkMin"), chkMin));
    addControl(LanguageBinding::checkBox(QStringLiteral("chkSplash"), chkSplash));
    addControl(frame(QStringLiteral("fraMisc"), fraMisc));
    addControl(LanguageBinding::checkBox(QStringLiteral("chkNoShow"), chkNoShow));
    addControl(LanguageBinding::checkBox(QStringLiteral("chkAlwaysExit"), chkAlwaysExit));
    addControl(LanguageBinding::checkBox(QStringLiteral("chkLog"), chkLog));
    addControl(LanguageBinding::checkBox(QStringLiteral("chkLog2"), chkLog2));

    bindCombo(Combo3, F::Combo3);
    bindText(txtPort, F::txtPort);
    bindText(txtEmailFrom, F::txtEmailFrom);
    bindText(txtEmailTo, F::txtEmailTo);
    bindText(txtUsername, F::txtUsername);
    bindText(txtPassword2, F::txtPassword2);
    bindCombo(Combo2, F::Combo2);
    bindCheck(chkAuth, F::chkAuth);
    bindCheck(chkSSL, F::chkSSL);
    bindText(txtFTPHost, F::txtFTPHost);
    bindText(txtFTPPort, F::txtFTPPort);
    bindText(txtFTPUsername, F::txtFTPUsername);
    bindText(txtFTPPassword, F::txtFTPPassword);
    bindText(txtFTPFolder, F::txtFTPFolder);
    bindText(txtLanFolder, F::txtLanFolder);
    bindCheck(chkRunAtStart, F::chkRunAtStart);
    bindCheck(chkMin, F::chkMin);
    bindCheck(chkSplash, F::chkSplash);
    bindCheck(chkNoShow, F::chkNoShow);
    bindCheck(chkAlwaysExit, F::chkAlwaysExit);
    bindCheck(chkLog, F::chkLog);
    bindCheck(chkLog2, F::chkLog2);
    connect(Combo3, &QComboBox::activated, this, [this](int index) { Combo3_Click(index); });
    connect(cmdBrowse, &QPushButton::clicked, this, [this] { cmdBrowse_Click(); });
    connect(cmdSend, &QPushButton::clicked, this, [this] { cmdSend_Click(); });
    // The test mail's button is off while a mail is being sent.
    cmdSend->setEnabled(!modMail::SendActive());
    connect(MailTransport::instance(), &MailTransport::sendActiveChanged, cmdSend,
            [this](bool active) { cmdSend->setEnabled(!active); });

    // Load
    Languages.ChangeLanguage(*this, CurrentLanguage);
    if (fill)
        logic.Form_Load();
    showValues();
    modSkin::SkinBlock(this);
}

void frmPrefs2::bindText(QLineEdit* box, frmPrefs2Logic::Field field) {
    bound_.append({box, field});
    connect(box, &QLineEdit::textChanged, this, [this, field](const QString& t) {
        logic.setValue(field, t);
        showRefused();
    });
}

void frmPrefs2::bindCheck(QCheckBox* box, frmPrefs2Logic::Field field) {
    bound_.append({box, field});
    connect(box, &QCheckBox::toggled, this, [this, field](bool on) { logic.setChecked(field, on); });
}

void frmPrefs2::bindCombo(QComboBox* box, frmPrefs2Logic::Field field) {
    bound_.append({box, field});
    connect(box, &QComboBox::editTextChanged, this,
            [this, field](const QString& t) { logic.setValue(field, t); });
}

void frmPrefs2::showValues() {
    for (const auto& [widget, field] : bound_) {
        const QSignalBlocker block(widget);
        if (auto* box = qobject_cast<QLineEdit*>(widget))
            box->setText(logic.value(field));
        else if (auto* check = qobject_cast<QCheckBox*>(widget))
            check->setChecked(logic.checked(field));
        else if (auto* combo = qobject_cast<QComboBox*>(widget))
            combo->setEditText(logic.value(field));
    }
    showRefused();
}

void frmPrefs2::showRefused() {
    lblLanFolderRefused->setVisible(logic.refused(frmPrefs2Logic::txtLanFolder));
    // A stored password this computer cannot read: the box is empty, and says so.
    for (const auto& [box, field] : {std::pair{txtPassword2, frmPrefs2Logic::txtPassword2},
                                     {txtFTPPassword, frmPrefs2Logic::txtFTPPassword}})
        box->setPlaceholderText(logic.unreadable(field) ? EditorUi::kUnreadablePassword : QString());
}

void frmPrefs2::Combo3_Click(int index) {
    logic.Combo3_Click(Combo3->itemText(index));
    showValues();
}

void frmPrefs2::cmdBrowse_Click() {
    const QString folder = EditorPickers::BrowseForFolder(this);
    if (!folder.isEmpty()) {
        logic.setValue(frmPrefs2Logic::txtLanFolder, folder);
        showValues();
    }
}

void frmPrefs2::cmdSend_Click() {
    logic.cmdSend_Click();
}

frmPrefs2* frmPrefs2::Instance() {
    return openWindow();
}

void frmPrefs2::ShowPreferences(bool modal, QWidget* parent) {
    QPointer<frmPrefs2>& window = openWindow();
    if (!window) {
        window = new frmPrefs2(parent);
        window->setAttribute(Qt::WA_DeleteOnClose);
    }
    if (modal) {
        window->hide();
        window->setWindowModality(Qt::ApplicationModal);
        window->exec();
        return;
    }
    window->show();
    window->raise();
    window->activateWindow();
}
