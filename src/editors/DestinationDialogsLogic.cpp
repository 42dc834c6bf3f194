#include "editors/DestinationDialogsLogic.h"

#include "core/BackupSet.h"
#include "core/DestinationDisk.h"
#include "core/FolderEntry.h"
#include "core/Globals.h"
#include "core/SetFileIO.h"
#include "core/VbError.h"
#include "core/VersionFileList.h"
#include "core/WindowRegistry.h"
#include "core/clsLanguages.h"
#include "core/modGeneralLog.h"
#include "core/modSettings.h"
#include "editors/EditorGlobals.h"
#include "mail/modMail.h"
#include "platform/MessageBox.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kSettings = QStringLiteral("Settings");

QString setting(const QString& key, const QString& def) {
    try {
        return modSettings::GetMachineSetting(AppProductName, kSettings, key, def);
    } catch (const VbError&) {
        return def;
    }
}

void save(const QString& key, const QString& value) {
    modSettings::SaveMachineSetting(AppProductName, kSettings, key, value);
}

// The caller's selected row split into its tag parts; false when there is none.
bool selectedParts(const DestinationList* caller, QStringList& parts) {
    if (!caller || caller->selected() < 0)
        return false;
    parts = DestinationTag::Split(caller->row(caller->selected()).tag);
    return true;
}

bool acceptable(const QStringList& fields) {
    for (const QString& f : fields) {
        if (!DestinationTag::FieldAcceptable(f)) {
            MsgBox::show(DestinationTag::FieldRefusedText(), MsgBox::vbExclamation | MsgBox::vbOKOnly,
                         AppTitle);
            return false;
        }
    }
    return true;
}

// The values that go into version lines: "|" would split them.
bool fitVersionLines(const QStringList& fields) {
    for (const QString& f : fields) {
        if (!SetFileIO::fitsVersionLine(f)) {
            MsgBox::show(SetFileIO::versionLineRefusedText(), MsgBox::vbExclamation | MsgBox::vbOKOnly,
                         AppTitle);
            return false;
        }
    }
    return true;
}

// Whether the set's runs went to the folder: versions of it are listed there, or the set's
// record says so.
bool hadRunsAt(const QString& folder, const QStringList& versionLines, const QString& setName) {
    return VersionFileList::namesFolder(folder, versionLines) ||
           VersionFileList::hadRunAt(setName, VersionFileList::folderLocation(folder));
}

// A destination folder that had runs of the set (versions of it are listed there, or the
// set's record says so) and that is not there: deleted by the user to start afresh, or on
// a disk that is not connected. A run makes no such folder (it would take the backup onto
// the disk below), so only the user can say which it is. Yes makes the last folder of the
// path; No (the default) leaves everything as it is. False when the folder was to be made
// and could not be.
bool offerToCreate(const QString& folder, const QStringList& versionLines, const QString& setName) {
    const QFileInfo there(folder);
    if (there.exists() || there.isSymLink() || !hadRunsAt(folder, versionLines, setName))
        return true;
    const int answer = MsgBox::show(
        folder + QStringLiteral(" is not there. Create it now?\r\n\r\nThis set has backed up into "
                                "it. Answer No when it lies on a disk that is not connected: connect the "
                                "disk, and the set finds its versions there again."),
        MsgBox::vbYesNo | MsgBox::vbQuestion | MsgBox::vbDefaultButton2, AppTitle);
    if (answer != MsgBox::vbYes)
        return true;
    if (QDir().mkdir(folder) || QFileInfo(folder).isDir())
        return true;
    MsgBox::show(QStringLiteral("Could not create folder: ") + folder,
                 MsgBox::vbExclamation | MsgBox::vbOKOnly, AppTitle);
    return false;
}

void writeRow(DestinationList* caller, bool isNew, const DestinationRow& row) {
    if (!caller)
        return;
    if (isNew)
        caller->append(row);
    else
        caller->replaceSelected(row);
}

} // namespace

namespace DestinationCommands {

bool EmailGuard(Editor editor) {
    if (!setting(QStringLiteral("txtEmailTo"), {}).isEmpty() &&
        !setting(QStringLiteral("txtServer"), {}).isEmpty())
        return true;
    if (editor == Editor::Wizard)
        MsgBox::show(Languages.getMessages(QStringLiteral("MSG_SMTP1")) + QStringLiteral("\r\n") +
                         Languages.getMessages(QStringLiteral("MSG_SMTP2")),
                     MsgBox::vbOKOnly, EditorHost::ApplicationTitle());
    else
        MsgBox::show(
            QStringLiteral("SMTP email settings have not been entered.\r\nPlease enter email details "
                           "before using this type of destination"),
            MsgBox::vbInformation | MsgBox::vbOKOnly, EditorHost::ApplicationTitle());
    WindowRegistry::open(QStringLiteral("frmPrefs2"), {{QStringLiteral("modal"), true}});
    return false;
}

bool NoteChosenDisks(const DestinationList& list, const QString& setName) {
    bool ok = true;
    for (const DestinationRow& row : list.rows()) {
        DestinationSlot slot;
        DestinationList::FillSlot(row, slot);
        const QString disk = slot.Type == 1 ? list.diskOf(slot.LocalFolder) : QString();
        QString why;
        if (!disk.isEmpty() && !DestinationDisk::note(setName, slot.LocalFolder, disk, &why)) {
            modGeneral::LogEvent(QStringLiteral("Could not note the disk of ") + slot.LocalFolder +
                                 QStringLiteral(": ") + why);
            ok = false;
        }
    }
    return ok;
}

bool RoomForAnother(const DestinationList& list) {
    if (list.count() < kMaxDestinations)
        return true;
    MsgBox::show(QStringLiteral("A backup item can have at most %1 destinations.").arg(kMaxDestinations),
                 MsgBox::vbExclamation | MsgBox::vbOKOnly, AppTitle);
    return false;
}

} // namespace DestinationCommands

// --- folder ---

void frmLanAddLogic::Form_Load() {
    // A default that is no whole path (kept by an older version) would only be refused.
    txtFolderBackup = setting(QStringLiteral("txtLanFolder"), {});
    if (!FolderEntry::isWholePath(txtFolderBackup))
        txtFolderBackup.clear();
}

void frmLanAddLogic::LoadDetails() {
    QStringList parts;
    if (selectedParts(caller_, parts))
        txtFolderBackup = DestinationTag::Part(parts, 0);
}

void frmLanAddLogic::BrowseResult(const QString& folder) {
    if (!folder.isEmpty())
        txtFolderBackup = folder;
}

bool frmLanAddLogic::cmdOK_Click() {
    if (txtFolderBackup.trimmed().isEmpty()) {
        MsgBox::show(Languages.getMessages(QStringLiteral("MSG_DIRECTORY")),
                     MsgBox::vbCritical | MsgBox::vbInformation, EditorHost::ApplicationTitle());
        return false;
    }
    if (!acceptable({txtFolderBackup}) || !fitVersionLines({txtFolderBackup}))
        return false;
    // The folder is stored as typed, so it is checked as typed: a relative folder (a
    // leading blank makes one) would depend on where the program happens to run from.
    if (!FolderEntry::isWholePath(txtFolderBackup)) {
        MsgBox::show(FolderEntry::wholePathMessage(), MsgBox::vbExclamation | MsgBox::vbOKOnly, AppTitle);
        return false;
    }
    if (!offerToCreate(QDir::cleanPath(txtFolderBackup), versionLines, setName))
        return false;
    // The disk is there while the user chooses its folder: the set notes which one it is.
    // A folder the set's runs went to (or whose disk it noted) that is not there lies on a
    // disk that is away: what the set knows of it stays as it is.
    const QString folder = QDir::cleanPath(txtFolderBackup);
    const bool known =
        hadRunsAt(folder, versionLines, setName) || !DestinationDisk::noted(setName, folder).isEmpty();
    if (caller_)
        caller_->noteDisk(folder, QFileInfo(folder).isDir() || !known ? DestinationDisk::chosenDisk(folder)
                                                                      : QString());
    writeRow(caller_, chkNew,
             DestinationRow{DestinationTag::kLanWord, txtFolderBackup,
                            DestinationTag::LanDestination(txtFolderBackup)});
    return true;
}

// --- FTP ---

void frmAddFTPLogic::Form_Load() {
    txtFTPFolder = setting(QStringLiteral("txtFTPFolder"), QStringLiteral("/"));
    txtFTPUsername = setting(QStringLiteral("txtFTPUsername"), {});
    try {
        txtFTPPassword =
            modSettings::GetMachinePassword(AppProductName, kSettings, QStringLiteral("txtFTPPassword"));
    } catch (const VbError&) {
        txtFTPPassword.clear();
    }
    txtFTPPort = setting(QStringLiteral("txtFTPPort"), QStringLiteral("21"));
    txtFTPHost = setting(QStringLiteral("txtFTPHost"), {});
    if (txtFTPPort.isEmpty())
        txtFTPPort = QStringLiteral("21");
    const QString passive = setting(QStringLiteral("txtFTPPassive"), {});
    if (passive == QLatin1String("1"))
        chkFTPPassive = true;
    else if (passive == QLatin1String("0"))
        chkFTPPassive = false;
}

void frmAddFTPLogic::LoadDetails() {
    QStringList parts;
    if (!selectedParts(caller_, parts))
        return;
    using DestinationTag::Part;
    txtFTPHost = Part(parts, 0);
    txtFTPPort = Part(parts, 1);
    txtFTPUsername = Part(parts, 2);
    txtFTPPassword = DestinationTag::ClearPassword(Part(parts, 3));
    lockedPassword_ = DestinationTag::LockedPassword(Part(parts, 3));
    txtFTPFolder = Part(parts, 4);
    if (const auto passive = DestinationTag::PassiveFlag(Part(parts, 5)))
        chkFTPPassive = *passive;
}

bool frmAddFTPLogic::BrowseAllowed() {
    if (txtFTPHost.isEmpty()) {
        MsgBox::show(Languages.getMessages(QStringLiteral("MSG_FTP_DATA_NOT_COMPLETED")),
                     MsgBox::vbExclamation, AppTitle);
        return false;
    }
    FtpBrowseRequested = true;
    return true;
}

bool frmAddFTPLogic::runsWentThere() const {
    DestinationSlot d;
    d.Type = 2;
    d.FTPHost = txtFTPHost;
    d.FTPPort = txtFTPPort;
    d.FTPUser = txtFTPUsername;
    d.FTPFolder = txtFTPFolder;
    const QString at = VersionFileList::destinationLocation(d);
    return !at.isEmpty() &&
           (VersionFileList::hadRunAt(setName, at) || VersionFileList::namesPlace(at, versionLines));
}

bool frmAddFTPLogic::cmdOK_Click() {
    // Port 0 is no port a server listens on: refused as an empty one is.
    bool isNumber = false;
    const bool portZero = txtFTPPort.trimmed().toInt(&isNumber) == 0 && isNumber;
    if (txtFTPPort.isEmpty() || portZero || txtFTPHost.isEmpty()) {
        MsgBox::show(Languages.getMessages(QStringLiteral("MSG_FTP_DATA_NOT_COMPLETED")),
                     MsgBox::vbExclamation, AppTitle);
        return false;
    }
    if (!acceptable({txtFTPHost, txtFTPPort, txtFTPUsername, txtFTPPassword, txtFTPFolder}) ||
        !fitVersionLines({txtFTPHost, txtFTPPort, txtFTPUsername, txtFTPFolder}))
        return false;
    const QString passive = chkFTPPassive ? QStringLiteral("1") : QStringLiteral("0");
    QString tag;
    try {
        tag = txtFTPPassword.isEmpty() && !lockedPassword_.isEmpty()
                  ? DestinationTag::FtpDestinationStored(txtFTPHost, txtFTPPort, txtFTPUsername,
                                                         lockedPassword_, txtFTPFolder, passive)
                  : DestinationTag::FtpDestination(txtFTPHost, txtFTPPort, txtFTPUsername, txtFTPPassword,
                                                   txtFTPFolder, passive);
    } catch (const VbError& e) {
        MsgBox::show(QStringLiteral("The password could not be stored safely: ") + e.description(),
                     MsgBox::vbCritical | MsgBox::vbOKOnly, AppTitle);
        return false;
    }
    writeRow(caller_, chkNew, DestinationRow{DestinationTag::kFtpWord, txtFTPHost, tag});

    // The first FTP destination's values become the defaults of the next ones.
    const auto firstUse = [](const QString& key, const QString& value) {
        if (setting(key, {}).isEmpty())
            save(key, value);
    };
    firstUse(QStringLiteral("txtFTPFolder"), txtFTPFolder);
    firstUse(QStringLiteral("txtFTPUsername"), txtFTPUsername);
    firstUse(QStringLiteral("txtFTPPort"), txtFTPPort);
    if (setting(QStringLiteral("txtFTPPassword"), {}).isEmpty())
        modSettings::SaveMachinePassword(AppProductName, kSettings, QStringLiteral("txtFTPPassword"),
                                         txtFTPPassword);
    firstUse(QStringLiteral("txtFTPHost"), txtFTPHost);
    firstUse(QStringLiteral("txtFTPPassive"), passive);
    return true;
}

// --- e-mail ---

QString frmEmailAddLogic::PlaceholderAddress() {
    return QStringLiteral("you@example.com");
}

void frmEmailAddLogic::Form_Load() {
    const QString to = setting(QStringLiteral("txtEmailTo"), QString()); // the example is only a hint
    if (to != txtEmail)
        txtEmail_Change(to);
    txtSub = AppProductName + QStringLiteral(" - Backup Files");
}

void frmEmailAddLogic::LoadDetails() {
    QStringList parts;
    if (!selectedParts(caller_, parts))
        return;
    const QString to = DestinationTag::Part(parts, 0);
    if (to != txtEmail)
        txtEmail_Change(to);
    txtSub = DestinationTag::Part(parts, 1);
    txtBody = DestinationTag::Part(parts, 2);
}

void frmEmailAddLogic::txtEmail_Change(const QString& text) {
    txtEmail = text;
    save(QStringLiteral("txtEmailTo"), text);
}

MailSendHandle frmEmailAddLogic::cmdSend_Click() {
    // The button is off while a send runs; a click that comes through all the same
    // starts nothing.
    if (modMail::SendActive())
        return nullptr;
    return modMail::StartMailSend(true);
}

bool frmEmailAddLogic::cmdOK_Click() {
    if (txtEmail.trimmed().isEmpty()) {
        MsgBox::show(Languages.getMessages(QStringLiteral("MSG_EMAIL_DATA_NOT_COMPLETED")),
                     MsgBox::vbExclamation, AppTitle);
        return false;
    }
    // The body is the dialog's own text; set files keep it on one line.
    if (!acceptable({txtEmail, txtSub}) || txtBody.contains(DestinationTag::kSeparator))
        return false;
    writeRow(caller_, chkNew,
             DestinationRow{DestinationTag::kEmailWord, txtEmail,
                            DestinationTag::EmailDestination(txtEmail, txtSub, txtBody)});
    return true;
}
