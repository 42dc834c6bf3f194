/*
 * Checks the folder in the box, then builds a RestoreHandOver from the hidden fields with that
 * folder as its target and opens the file selection with it. On unload after anything but Cancel,
 * the open restore window's on-top timer is started again.
 */
#include "restore/frmRestoreToNewLogic.h"

#include "core/FolderEntry.h"
#include "core/Globals.h"
#include "core/RestoreHandOver.h"
#include "core/WindowRegistry.h"
#include "platform/MessageBox.h"
#include "restore/frmRestoringLogic.h"

void frmRestoreToNewLogic::folderChosen(const QString& folder) {
    if (!folder.isEmpty())
        txtnewFolder = folder;
}

bool frmRestoreToNewLogic::cmdOK_Click() {
    if (txtnewFolder.isEmpty())
        return false;
    // A path that is not whole is refused with a message, and the dialog stays open for another
    // try.
    if (!FolderEntry::isWholePath(txtnewFolder)) {
        MsgBox::show(FolderEntry::wholePathMessage(), MsgBox::vbExclamation | MsgBox::vbOKOnly, AppTitle);
        return false;
    }
    RestoreHandOver h;
    h.type = txtType;
    h.details = txtDetails;
    // The folder typed here replaces any target, so the selection restores into it.
    h.newFolder = txtnewFolder;
    h.zip = txtZip;
    h.enc = txtEnc;
    h.bfPass = txtBFPass;
    h.setName = setName;
    h.archivePath = archivePath;
    h.made = made;
    WindowRegistry::open(QStringLiteral("frmSelectFiles"), h.toArgs());
    return true;
}

void frmRestoreToNewLogic::Form_Unload() {
    if (cancelled_)
        return;
    if (frmRestoringLogic* restoring = frmRestoringLogic::current())
        restoring->turnOnOnTopTimer();
}
