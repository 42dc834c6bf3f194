#pragma once
#include "core/BackupSet.h"
#include "editors/DestinationTag.h"
#include "editors/ScheduleForm.h"
#include "editors/SourceFileList.h"
#include "editors/TimeStampFormats.h"

#include <QString>

// The values of the new-set wizard's controls.
struct WizardForm {
    // Step 1
    QString txtItemName = QStringLiteral("New Item");
    bool chkIncremental = false;
    // Step 2 (the source tree is the wizard's SourceFileList)
    QString txtIncludeMasks = QStringLiteral("*.*");
    QString txtExcludeMasks;
    bool chkToFolders = true; // hidden "Include Subfolders"
    // Step 3 (the destination list is the wizard's DestinationList)
    int optRotation = 0; // 0 rotate, 1 all destinations every time
    // Step 4
    bool chkTimestamps = false;
    TimeStampLabels timestamps;
    // Step 5
    int optCompressionType = 0; // 0 none, 1 one ZIP archive, 2 one archive per file
    QString txtZIPName;
    int cmbProtection = 0; // 0 no protection, 1 Blowfish
    QString txtBFPassword;
    QString txtBFConfirmation;
    // Step 6
    ScheduleForm schedule;
};

// The seven-step new-set wizard without its widgets: the step on view, its check, what
// each "Next" stores into the new set, the summary and the finish.
class frmWizardLogic {
public:
    explicit frmWizardLogic(BackupSet& newSet = NewSet);

    WizardForm form;
    SourceFileList sources;
    DestinationList destinations;

    int step() const { return step_; }
    QString title() const { return title_; }
    QString nextCaption() const { return nextCaption_; }
    bool backEnabled() const { return backEnabled_; }
    QString txtReport() const { return report_; }
    // The new set's file has been written ("Finish" succeeded).
    bool written() const { return written_; }

    // The window's load: the default name, today's date and the next whole hour.
    void Form_Load();

    enum class NextResult { Stayed, Moved, Finished };
    // "Next" / "Finish".
    NextResult cmdNext_Click();
    // "Back" (nothing stored).
    void cmdBack_Click();

    // Whether the step on view may be left; shows the step's message otherwise.
    bool ValidateStep();

    // The name the wizard proposes: "New Item", or "New Item n" after the highest
    // numbered "New Item" set in the data folder.
    static QString DefaultItemName();
    // Whether a set name is acceptable: none of < > \ / : * ? | " and no control
    // character, at most 200 bytes of UTF-8, a name the data folder can hold, not beginning
    // with "." (its set file would be hidden, and the set list never shows it), and no set
    // of that name (in any case) exists.
    static bool ValidateFileName(const QString& strText);
    // What the wizard says of a set name beginning with ".".
    static QString HiddenNameText();
    // Why a name another set's file still carries (a file renamed outside the program) is refused.
    static QString RenamedSetText(const QString& set, const QString& name);
    // The title of a step, as the window takes it when the step is entered.
    static QString StepTitle(int step);
    // The text the archive-name box keeps when it loses the focus: trimmed, and ".zip"
    // appended when it holds ".zip" nowhere (any case) and is not empty.
    static QString CompleteZipName(const QString& text);
    // A typed blank becomes "_".
    static QString ZipNameTyped(const QString& text);

    // The summary that step 7 shows, from what the new set holds.
    QString Summary() const;

private:
    void storeStep(int step);
    // The new set as it would be with the steps' boxes as they are now.
    BackupSet withArchivePage() const;

    BackupSet& set_;
    int step_ = 1;
    QString title_;
    QString nextCaption_ = QStringLiteral("Next");
    bool backEnabled_ = false;
    QString report_ = QStringLiteral("Properties of the New Item:\r\n");
    bool written_ = false;
};
