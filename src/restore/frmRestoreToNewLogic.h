#pragma once
#include <QString>

// The logic of the target-folder dialog "frmRestoreToNew": asks for the folder that
// receives the restored files and hands the version on to the file selection
// ("frmSelectFiles", through the window registry) with that folder as the target.
class frmRestoreToNewLogic {
public:
    // Hidden hand-over fields, filled by the version list.
    QString txtType;
    QString txtDetails;
    QString txtZip;
    QString txtEnc;
    QString txtBFPass;
    // The set, the version's archive path and when it was made (see RestoreHandOver).
    QString setName;
    QString archivePath;
    QString made;
    // The folder box.
    QString txtnewFolder;

    void Form_Load() { txtnewFolder.clear(); }
    // A folder chosen in the folder dialog replaces the box's text; a cancelled dialog
    // (an empty choice) leaves it.
    void folderChosen(const QString& folder);
    // False (the dialog stays open) when the box is empty, or, with a message, when it
    // holds no whole path (beginning with "/"); otherwise opens the file selection with
    // the hand-over and answers true (the dialog closes).
    bool cmdOK_Click();
    void cmdCancel_Click() { cancelled_ = true; }
    // After OK, an open restore window keeps in step with the main window again.
    void Form_Unload();

    bool cancelled() const { return cancelled_; }

    static QString browseTitle() { return QStringLiteral("Select a folder to restore selected archive:"); }

private:
    bool cancelled_ = false;
};
