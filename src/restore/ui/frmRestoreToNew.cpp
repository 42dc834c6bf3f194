/*
 * Builds the "Restore to new location" dialog: a folder box with a browse button and OK and Cancel
 * buttons, registered for translation, with every action forwarded to frmRestoreToNewLogic.
 * Form_Load runs at construction. Form_Unload runs once, when the dialog finishes or else in the
 * destructor, with unloaded_ preventing a second call. Only the buttons and the program close the
 * window; a close from the window manager is refused.
 */
#include "restore/ui/frmRestoreToNew.h"

#include "core/Globals.h"
#include "core/clsLanguages.h"
#include "core/ui/LanguageBinding.h"
#include "core/ui/modBrowseFolder.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

// The flags leave out the close-button hint, so the title bar has no close box.
frmRestoreToNew::frmRestoreToNew(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      TranslatableControlList(QStringLiteral("frmRestoreToNew")) {
    setObjectName(QStringLiteral("frmRestoreToNew"));
    setWindowTitle(QStringLiteral("Restore to new location"));

    lblInfo9 = new QLabel(QStringLiteral("Select a folder to restore the selected backup"), this);
    // Both labels share the object name lblInfo; their bindings tell them apart by the indexes 9
    // and 11.
    lblInfo9->setObjectName(QStringLiteral("lblInfo"));
    lblInfo11 = new QLabel(QStringLiteral("&Folder:"), this);
    lblInfo11->setObjectName(QStringLiteral("lblInfo"));
    txtnewFolder = new QLineEdit(this);
    txtnewFolder->setObjectName(QStringLiteral("txtnewFolder"));
    txtnewFolder->setToolTip(QStringLiteral("Specify the location"));
    txtnewFolder->setMinimumWidth(340);
    // The "&F" mnemonic of the label moves the focus to the folder box.
    lblInfo11->setBuddy(txtnewFolder);
    tbSearchFolder = new QToolButton(this);
    tbSearchFolder->setObjectName(QStringLiteral("tbSearchFolder"));
    tbSearchFolder->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    tbSearchFolder->setToolTip(QStringLiteral("Browse for folder on local/LAN"));
    cmdOK = new QPushButton(QStringLiteral("Ok"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));

    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(lblInfo11);
    folderRow->addWidget(txtnewFolder, 1);
    folderRow->addWidget(tbSearchFolder);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblInfo9);
    layout->addLayout(folderRow);
    layout->addStretch();
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize); // a fixed border

    addControl(LanguageBinding::label(QStringLiteral("lblInfo"), lblInfo9, 9));
    addControl(LanguageBinding::label(QStringLiteral("lblInfo"), lblInfo11, 11));
    addControl(LanguageBinding::untranslated(QStringLiteral("TextBox"), QStringLiteral("txtnewFolder")));
    addControl(LanguageBinding::untranslated(QStringLiteral("Toolbar"), QStringLiteral("tbSearchFolder")));
    addControl(LanguageBinding::commandButton(QStringLiteral("cmdOK"), cmdOK));
    addControl(LanguageBinding::commandButton(QStringLiteral("cmdCancel"), cmdCancel));

    // textChanged, unlike textEdited, also fires on the setText in tbSearchFolder_ButtonClick, so
    // the logic sees browsed folders too.
    connect(txtnewFolder, &QLineEdit::textChanged, this,
            [this](const QString& text) { logic.txtnewFolder = text; });
    connect(tbSearchFolder, &QToolButton::clicked, this, &frmRestoreToNew::tbSearchFolder_ButtonClick);
    connect(cmdOK, &QPushButton::clicked, this, [this] {
        // When cmdOK_Click answers false, the dialog stays open.
        if (logic.cmdOK_Click())
            accept();
    });
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        logic.cmdCancel_Click();
        // Cancel also accepts, so the dialog's result code does not tell OK from Cancel; the logic
        // has already been told which button was clicked.
        accept();
    });
    // finished fires on accept and reject alike; the flag makes sure Form_Unload runs once even if
    // the destructor follows.
    connect(this, &QDialog::finished, this, [this] {
        if (!unloaded_) {
            unloaded_ = true;
            logic.Form_Unload();
        }
    });

    // The logic is loaded before the box is cleared and the language applied.
    logic.Form_Load();
    txtnewFolder->clear();
    Languages.ChangeLanguage(*this, CurrentLanguage);
}

frmRestoreToNew::~frmRestoreToNew() {
    if (!unloaded_) {
        unloaded_ = true;
        logic.Form_Unload();
    }
}

void frmRestoreToNew::tbSearchFolder_ButtonClick() {
    QString folder = txtnewFolder->text();
    const QString before = folder;
    // The box's current text is the folder the browser starts in, and it receives the chosen one.
    modBrowseFolder::BrowseForFolder(modBrowseFolder::CSIDL_DESKTOP, modBrowseFolder::BIF_NEWDIALOGSTYLE,
                                     folder, nullptr, frmRestoreToNewLogic::browseTitle());
    // Only a changed folder reaches the logic; a cancelled or unchanged browse leaves the logic
    // alone.
    if (folder != before)
        logic.folderChosen(folder);
    // The box is reset from the logic, so it shows whatever folder the logic kept.
    txtnewFolder->setText(logic.txtnewFolder);
}

void frmRestoreToNew::closeEvent(QCloseEvent* event) {
    // No close box: the window's own buttons close it, and the program at its end.
    if (event->spontaneous())
        event->ignore();
    else
        event->accept();
}
