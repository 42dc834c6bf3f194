#pragma once
#include "editors/DestinationTag.h"
#include "mail/MailSend.h"

#include <QString>
#include <QStringList>

// The three destination dialogs without their widgets. Each writes into the destination
// list of the editor that opened it (its caller): a new row when chkNew is set (opened
// from the add menu), otherwise the caller's selected row (opened by "Details").

// Commands of the destination lists that both editors share.
namespace DestinationCommands {

enum class Editor { Wizard, Settings };

// The e-mail guard of the add menu: the SMTP settings "txtEmailTo" and "txtServer" must
// both be set. Otherwise the editor's box is shown, then the preferences window (modally,
// through the window registry); answers false and no dialog opens.
bool EmailGuard(Editor editor);
// Notes, for the set `setName` just saved, the disk each folder of the list was chosen on in
// the folder dialog (DestinationList::noteDisk). A note that could not be written is logged
// (false): the set's runs then judge that folder as one without a note.
bool NoteChosenDisks(const DestinationList& list, const QString& setName);
// A set holds at most 30 destinations: with 30 rows a box says so and the add is refused.
bool RoomForAnother(const DestinationList& list);

} // namespace DestinationCommands

// "Add LAN / Local folder".
class frmLanAddLogic {
public:
    explicit frmLanAddLogic(DestinationList* caller) : caller_(caller) {}

    bool chkNew = true;
    QString txtFolderBackup;
    // The version lines of the set being edited (none for a new set): a folder they name
    // that is not there is offered to be created.
    QStringList versionLines;
    // The name of the set being edited ("" for a new set): a folder that had runs of it and
    // is not there is offered to be created too.
    QString setName;

    // The folder box from the default folder of new destinations ("txtLanFolder").
    void Form_Load();
    // The fields from the caller's selected row.
    void LoadDetails();
    // A folder chosen with the browse button; an empty choice (cancel) changes nothing.
    void BrowseResult(const QString& folder);
    // OK: answers true when the row was written and the dialog closes. A folder of the
    // set's versions that is not there is offered to be created first (No keeps it as it is).
    bool cmdOK_Click();

private:
    DestinationList* caller_;
};

// "Add FTP Destination".
class frmAddFTPLogic {
public:
    explicit frmAddFTPLogic(DestinationList* caller) : caller_(caller) {}

    bool chkNew = true;
    QString txtFTPHost;
    QString txtFTPUsername;
    QString txtFTPPassword; // clear while the dialog is open
    QString txtFTPFolder = QStringLiteral("/");
    QString txtFTPPort = QStringLiteral("21");
    bool chkFTPPassive = true;
    // The version lines and the name of the set being edited (none for a new set): the
    // browser tells a folder the set's runs went to (which no run makes again) from one
    // the first run makes.
    QStringList versionLines;
    QString setName;

    // The fields from the defaults of new FTP destinations.
    void Form_Load();
    void LoadDetails();
    // The browse button's check: the host must be given. On success FtpBrowseRequested is
    // set and the caller shows the browser.
    bool BrowseAllowed();
    // OK: writes the row, then stores each default whose setting is still empty.
    bool cmdOK_Click();
    // The row's stored password cannot be read here: it stays as it is unless one is typed.
    bool passwordUnreadable() const { return !lockedPassword_.isEmpty(); }
    // Whether the set's runs went to the place the boxes name (the run then does not make
    // its folder).
    bool runsWentThere() const;

private:
    DestinationList* caller_;
    QString lockedPassword_;
};

// "Add email destination".
class frmEmailAddLogic {
public:
    explicit frmEmailAddLogic(DestinationList* caller) : caller_(caller) {}

    bool chkNew = true;
    QString txtEmail;
    QString txtSub;
    QString txtBody = QStringLiteral("Body\r\n");

    // The hint the empty address field shows when "txtEmailTo" is not set.
    static QString PlaceholderAddress();

    // The recipient from "txtEmailTo", the subject from the product name.
    void Form_Load();
    void LoadDetails();
    // Every change of the recipient is stored at once as "txtEmailTo", the address of
    // test mails.
    void txtEmail_Change(const QString& text);
    // "Send Test Message": a test mail to the stored recipient, not waited for; nothing
    // while a send runs (the button is off then: modMail::SendActive). Answers the send.
    MailSendHandle cmdSend_Click();
    bool cmdOK_Click();

private:
    DestinationList* caller_;
};
