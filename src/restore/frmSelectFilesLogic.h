#pragma once
#include "core/RestoreHandOver.h"

#include <QList>
#include <QString>
#include <QStringList>

// The logic of the file selection "frmSelectFiles": one ticked row for every file of the
// chosen version's list (the version of the hand-over; for an incremental version every
// file of the set as it was then, VersionReader::offeredFiles); OK writes the ticked paths to
// the restore list and starts the restore window ("frmRestoring", through the window
// registry) with the hand-over.
class frmSelectFilesLogic : public RestoreHandOverFields {
public:
    struct Row {
        QString text;
        bool checked = false;
    };

    QList<Row> rows;

    // Hides an open restore window that runs nothing, reads the list of the chosen version
    // and ticks every row. A missing list gives no rows and tells the user.
    void Form_Load();
    // The paths a file list holds, read line by line in the list format of the backup run
    // (BackupFileList); false when the list is missing or cannot be read.
    static bool readIndexFile(const QString& path, QStringList& paths);

    void cmdSelectAll_Click();
    void cmdSelInv_Click();
    // Writes the restore list and starts the restore; false (with a message box) when no
    // file is chosen, a restore or a backup is running or the list cannot be written, and
    // the window stays open.
    bool cmdOK_Click();
};
