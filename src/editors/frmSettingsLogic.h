#pragma once
#include "core/BackupSet.h"
#include "editors/DestinationTag.h"
#include "editors/ScheduleForm.h"
#include "editors/SourceFileList.h"
#include "editors/TimeStampFormats.h"
#include "platform/DateFormat.h"

#include <QString>
#include <QStringList>

// The values of the set editor's pages.
struct SettingsForm {
    // "Backup Files" (the tree is the editor's SourceFileList)
    QString txtIncludeMasks = QStringLiteral("*.*");
    QString txtExcludeMasks;
    bool chkToFolders = false; // hidden "Include Subfolders"
    // "Backup Locations" (the list is the editor's DestinationList)
    int optRotation = 0;
    // "Timestamps"
    bool chkTimestamps = false;
    TimeStampLabels timestamps;
    int optBackupType = 0; // hidden: 0 full, 1 incremental
    // "ZIP and Encryption"
    int optCompressionType = 0;
    QString txtZIPName;
    int cmbProtection = 0;
    QString txtBFPassword; // clear
    QString txtBFConfirmation;
    // The stored form of a password this computer cannot read: kept as it is while both
    // boxes stay empty.
    QString lockedBFPassword;
    // "Scheduling"
    ScheduleForm schedule;
};

// The backup-set editor without its widgets: the fill from the loaded set, the page checks
// and the apply that stores the pages into the set's file.
class frmSettingsLogic {
public:
    SettingsForm form;
    SourceFileList sources;
    DestinationList destinations;

    // The page on view: 2 "Backup Files" to 6 "Scheduling".
    int lblStep = 2;

    // The set the editor was opened for.
    QString itemName() const { return itemName_; }

    // Fills the pages from a loaded set and its file-list lines (the text between <FILES>
    // and </FILES> split at CR LF). Remembers the set's name: the apply writes that set,
    // whatever set is loaded by then.
    // `dates`: the order of the set file's dates (SetFileDates::order).
    void Fill(const BackupSet& set, const QStringList& globalfiles,
              DateFormat::DateOrder dates = DateFormat::DateOrder::DayFirst);
    // Fills from LoadedSet and LoadedSetText.
    void FillFromLoadedSet();

    // Whether the page lblStep may be left; shows the page's message otherwise.
    bool ValidateStep();

    // The match state of the two password boxes: 0 both empty (no colour change), 1 equal
    // (green), 2 different (red).
    int ValidatePassword() const;

    // "Ok": checks the page on view and stores every page into the set's file (a .bak
    // copy of the old file kept). Refused while a run or restore is under way. Answers
    // whether the set was saved; a failure is shown and the window stays open.
    bool Apply();

    // The set text with the pages stored into it: the sections before the file list keep
    // their other keys, the file list, the version list and the destination blocks are
    // rebuilt. `globalfiles` and `globalVersions` are the text's own file and version
    // lines. Raises when a password cannot be put into its protected form.
    QString BuildAppliedText(const QString& setText, const QStringList& globalfiles,
                             const QStringList& globalVersions) const;

    // The file and version lines of a set text, as the loader gives them to the main
    // window (split at CR LF, empty entries included).
    static QStringList FileLines(const QString& setText);
    static QStringList VersionLines(const QString& setText);

private:
    QString itemName_;
};
