/*
 * Lists a backup set's archive versions and hands the chosen one on to the next restore window.
 * Form_Load resets the rows, the selection and the set name, then fills the rows from
 * VersionReader. The two click handlers check the selection, refuse a row whose password cannot be
 * read, and call GetSelectedArchive to fill details, compression, encryption and kept. They then
 * open "frmSelectFiles" or "frmRestoreToNew" through the window registry with those values. Any
 * failure keeps this window open and shows the select message.
 */
#include "restore/frmVersionsLogic.h"

#include "core/Globals.h"
#include "core/RestoreHandOver.h"
#include "core/VbError.h"
#include "core/WindowRegistry.h"
#include "core/clsLanguages.h"
#include "core/modErrHandler.h"
#include "core/modGeneralLog.h"
#include "platform/MessageBox.h"
#include "restore/RestorePorts.h"

namespace {

// A version whose password cannot be read: the user is told why and what to do.
bool refuseUnreadable(const frmVersionsLogic::Row& row) {
    // An empty reason means the password is readable, so the row passes.
    if (row.unreadable.isEmpty())
        return false;
    // The reason is logged, then shown; true tells the caller to keep the window open.
    modGeneral::LogEvent(QStringLiteral("Restore refused: ") + row.unreadable);
    MsgBox::show(row.unreadable, MsgBox::vbExclamation | MsgBox::vbOKOnly, AppTitle);
    return true;
}

void showSelectMessage() {
    MsgBox::show(Languages.getMessages(QStringLiteral("MSG_RESTORE")), MsgBox::vbOKOnly, AppTitle);
}

} // namespace

QList<frmVersionsLogic::Row> frmVersionsLogic::rowsFromVersionBlock(const QString& block,
                                                                    const BackupSet* set) {
    return VersionReader::rowsFromVersionBlock(block, set);
}

void frmVersionsLogic::Form_Load(const QString& setName) {
    // Everything is cleared before the try, so an exception or an empty name leaves an empty list,
    // no selection and no set name rather than the previous set's.
    rows.clear();
    selectedRow = -1;
    this->setName.clear();
    try {
        // An explicit name wins; if it is empty, the main window's selection is used, and if that
        // is empty too nothing is loaded.
        const QString name = setName.isEmpty() ? RestorePorts::selectedSetName() : setName;
        if (name.isEmpty())
            return;
        this->setName = name;
        rows = VersionReader::rowsOf(name);
    } catch (...) {
        modErrHandler::ErrorInCaught(QStringLiteral("frmVersions.Form_Load"));
    }
}

RestoreHandOver frmVersionsLogic::handOverOf(const Row& row, const QString& setName) {
    return VersionReader::handOverOf(row, setName);
}

int frmVersionsLogic::GetSelectedArchive(int index) {
    // An index of -1 means the selected row. With 3 rows, index 3 or a selection of -1 throws
    // VbError 91.
    const int i = index < 0 ? selectedRow : index;
    if (i < 0 || i >= rows.size())
        throw VbError(91, QStringLiteral("Object variable or With block variable not set"),
                      QStringLiteral("frmVersions.GetSelectedArchive"));
    const Row& row = rows[i];
    details = row.tag;
    compression = VersionReader::compressionCode(row.compression);
    encryption = VersionReader::encryptionCode(row.encryption);
    kept = row.kept;
    // A type of "FTP" answers 2; any other type answers 1.
    return row.type == QLatin1String("FTP") ? 2 : 1;
}

frmVersionsLogic::Outcome frmVersionsLogic::cmdContinue_Click() {
    // With no rows, Continue simply closes the window.
    if (rows.isEmpty())
        return Outcome::Close;
    if (selectedRow < 0 || selectedRow >= rows.size()) {
        showSelectMessage();
        return Outcome::StayOpen;
    }
    if (refuseUnreadable(rows[selectedRow]))
        return Outcome::StayOpen;
    // The selection is already range-checked, so the catch mainly receives the VbError 5 thrown
    // when the registry returns an invalid value; it logs the error and shows the select message.
    try {
        const int type = GetSelectedArchive(-1);
        RestoreHandOver h;
        h.type = QString::number(type);
        h.details = details;
        h.zip = compression;
        h.enc = encryption;
        h.bfPass = rows[selectedRow].password;
        h.setName = setName;
        h.archivePath = rows[selectedRow].archive;
        h.made = rows[selectedRow].created;
        if (!WindowRegistry::open(QStringLiteral("frmSelectFiles"), h.toArgs()).isValid())
            throw VbError(5, QStringLiteral("The file selection could not be opened"));
    } catch (...) {
        modErrHandler::ErrorInCaught(QStringLiteral("frmVersions.cmdContinue_Click"));
        showSelectMessage();
        return Outcome::StayOpen;
    }
    return Outcome::Close;
}

frmVersionsLogic::Outcome frmVersionsLogic::cmdRestoreToNewLocation_Click() {
    // Unlike Continue, an empty list keeps this window open.
    if (rows.isEmpty())
        return Outcome::StayOpen;
    // The unreadable check runs only for a valid selection. With no selection, GetSelectedArchive
    // throws, and the catch shows only the select message, without ErrorInCaught.
    if (selectedRow >= 0 && selectedRow < rows.size() && refuseUnreadable(rows[selectedRow]))
        return Outcome::StayOpen;
    try {
        const int type = GetSelectedArchive(-1);
        // These are the same values Continue puts in its hand-over, passed as a plain map under
        // the dialog's own keys.
        QVariantMap args{{QStringLiteral("txtType"), QString::number(type)},
                         {QStringLiteral("txtDetails"), details},
                         {QStringLiteral("txtZip"), compression},
                         {QStringLiteral("txtEnc"), encryption},
                         {QStringLiteral("txtBFPass"), rows[selectedRow].password},
                         {QStringLiteral("setName"), setName},
                         {QStringLiteral("archivePath"), rows[selectedRow].archive},
                         {QStringLiteral("made"), rows[selectedRow].created}};
        if (!WindowRegistry::open(QStringLiteral("frmRestoreToNew"), args).isValid())
            throw VbError(5, QStringLiteral("The target-folder dialog could not be opened"));
    } catch (...) {
        showSelectMessage();
        return Outcome::StayOpen;
    }
    return Outcome::Close;
}
