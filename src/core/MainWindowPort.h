#pragma once
#include <QString>
#include <QStringList>

// What the set loader and the end-of-run row refresh need of the main window: its set
// list, its file pane, its commands and a few of its methods. The main window implements
// it; the loader never sees a widget. Rows are counted from 0; cells are addressed by
// the set list's sub-item numbers (1 "Item type", 2 "Last run time", 3 "Next run time",
// 4 "Next location", 5 "Status", 6 "Creation time", 7 "Duration").
class MainWindowPort {
public:
    virtual ~MainWindowPort() = default;

    // The lists the loader fills and runs, the restore and the editors read.
    QStringList globalfiles;    // FILES section split at CR LF (empty first and last entry)
    QStringList globalexcludes; // Exclude split at ";", trimmed; empty when Exclude is empty
    QStringList globalVersions; // VERSIONS section split at CR LF, newest first

    // --- set list ---
    virtual int setListRowCount() const = 0;
    virtual int selectedSetRow() const = 0; // -1 when no row is selected
    virtual QString setListRowText(int row) const = 0;
    // Makes the row the selected one (as a click does, without loading it).
    virtual void selectSetRow(int row) = 0;
    // Selects the first row whose text equals name (with case); nothing when none does.
    virtual void SelectBackupSetByName(const QString& name) = 0;
    // The first row whose text equals name (with case), or -1.
    virtual int findSetRow(const QString& name) const = 0;
    virtual void setSetListCell(int row, int subItem, const QString& text) = 0;
    // Paints the row's text and the given cell red (or back to the normal colour).
    virtual void setSetListRowRed(int row, bool red) = 0;
    virtual void setSetListCellRed(int row, int subItem, bool red) = 0;

    // --- file pane ---
    virtual void clearFilePane() = 0;
    // The filter combo gets its single entry "*.*" / "(All files)" (image 1), selected;
    // the pane's image list keeps only its first image.
    virtual void resetFilePaneFilterAndImages() = 0;
    // Adds one row for the path before the first TAB of strFile (strFile is cut to it).
    // Never fails towards the caller.
    virtual void StickIconOntoListView(QString& strFile) = 0;
    virtual void refreshFilePane() = 0;
    // Makes the file pane and the label above it visible.
    virtual void showFilePane() = 0;
    // Rewrites the selected set's file-pane cache (data/<name>.tvq); never fails.
    virtual void SaveFileListCache() = 0;

    // --- commands ---
    // Toolbar buttons by key: "go", "restore", "delete", "settings".
    virtual void setToolButtonEnabled(const QString& key, bool enabled) = 0;
    virtual bool toolButtonEnabled(const QString& key) const = 0;
    // Copies the toolbar button states to the File menu.
    virtual void SyncButtons() = 0;

    // --- scheduler and pruning ---
    // The set's next start from its SCHEDULER section text ("" when it does not repeat
    // and its start has passed). Never fails.
    virtual QString CalculateDate(QString& schedulerSection) = 0;
    // Deletes the oldest versions beyond iKeep (archives and their lines in prjData) and
    // lowers iQuantity for each line removed. Never fails towards the caller.
    virtual void SyncVersions(QStringList& arrVersions, int& iKeep, int& iQuantity, QString& prjData) = 0;
};
