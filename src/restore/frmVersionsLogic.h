#pragma once
#include "core/RestoreHandOver.h"
#include "engine/versions/VersionReader.h"

#include <QList>
#include <QString>

struct BackupSet;

// The logic of the archive-version list "frmVersions": one row for every folder or FTP
// version of the selected set's version list, as VersionReader reads it; the chosen version is handed on to
// the target-folder dialog ("frmRestoreToNew") or straight to the file selection
// ("frmSelectFiles"), both opened through the window registry.
class frmVersionsLogic {
public:
    using Row = VersionReader::Row;
    enum class Outcome { StayOpen, Close };

    QList<Row> rows;
    int selectedRow = -1; // -1: none
    // The set whose versions are listed (named by Form_Load); the restore works on it.
    QString setName;

    // Filled by GetSelectedArchive.
    QString details;
    QString compression;
    QString encryption;
    // Why pruning kept the version beyond the number of versions to keep ("" when it did not).
    QString kept;

    // Fills the rows from the set file data/<name>.tvx of `setName`, or of the set
    // selected in the main window when it is empty.
    void Form_Load(const QString& setName = {});
    // The rows of a version block, as VersionReader reads them.
    static QList<Row> rowsFromVersionBlock(const QString& block, const BackupSet* set = nullptr);

    // The hand-over of a row of the set `setName`, restored to the previous location
    // (VersionReader::handOverOf).
    static RestoreHandOver handOverOf(const Row& row, const QString& setName);

    // Decodes row `index` (-1: the selected row) into details, compression, encryption
    // and kept; answers 1 for a folder version, 2 for an FTP version. Raises a VbError
    // when there is no such row.
    int GetSelectedArchive(int index);

    Outcome cmdContinue_Click();
    Outcome cmdRestoreToNewLocation_Click();
    Outcome cmdCancel_Click() { return Outcome::Close; }
};
