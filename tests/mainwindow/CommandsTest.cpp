// The main window's commands: the windows they open, what they do with the answers,
// the view commands, View Log and the hidden toolbar.
#include "MainWindowTestSupport.h"
#include "ScriptedMessageBoxes.h"

#include "core/BackupSet.h"
#include "core/WaitUntil.h"
#include "core/clsLanguages.h"
#include "core/modSettings.h"
#include "mainwindow/MainWindowGlobals.h"
#include "mainwindow/RunScheduling.h"
#include "mainwindow/frmMain.h"
#include "platform/Shell.h"

#include <QUrl>

using namespace MainWindowTest;

namespace {

// Each test gets its own view, window recorder and frmMain. Members are built in the order they
// are declared, so view and windows already exist when main is built. Main is destroyed first and
// windows next, and windows' destructor clears the registry.
class CommandsTest : public ::testing::Test {
protected:
    // AppTitle is overwritten after identity(), so message box titles can be compared with it. The
    // opener records every URL and reports success, so View Log can be checked without a desktop.
    void SetUp() override {
        identity();
        AppTitle = "Brevant Backup 1.0";
        Shell::setOpener([this](const QUrl& url) {
            shellOpened << url;
            return true;
        });
    }

    TestView view;
    // Only the names listed here are registered. Opening any other window is not recorded in
    // opened or args.
    OpenedWindows windows{{"frmWizard", "frmSettings", "frmVersions", "frmPrefs2", "frmExtract", "frmDecrypt",
                           "frmLanguage", "Form8", "frmAbout", "frmWebsite"}};
    frmMain main{view};
    QList<QUrl> shellOpened;
};

// A scheduler that records the run commands and can say a run is active.
class RecordingScheduling : public RunScheduling {
public:
    // The scheduler keeps references, not copies. Once main owns it, a change to the test's active
    // flag alters what runActive reports on its next call, and every forwarded command is appended
    // to the test's list.
    explicit RecordingScheduling(QStringList& calls, bool& active) : calls_(calls), active_(active) {}
    void mnuFileExecute_Click() override { calls_ << "backup"; }
    void mnuBackupAll_Click() override { calls_ << "backup all"; }
    bool runActive() const override { return active_; }

private:
    QStringList& calls_;
    bool& active_;
};

} // namespace

// With no action and no answer set, the wizard answers with an empty QVariant, so the list is not
// rebuilt. Only the second run, where the wizard writes a set and answers true, fills the list.
TEST_F(CommandsTest, NewItemRebuildsTheListOnlyWhenTheWizardWroteASet) {
    main.mnuFileNewItem_Click();
    EXPECT_EQ(windows.opened, QStringList{"frmWizard"});
    EXPECT_TRUE(windows.args["frmWizard"].value("modal").toBool());
    EXPECT_EQ(main.setListRowCount(), 0);

    // The action runs inside the recorder before the answer is returned, so the set file is
    // already on disk when main reacts to the true answer.
    windows.actions["frmWizard"] = [] { writeSet(folderSet("Fresh")); };
    windows.answers["frmWizard"] = true;
    main.mnuFileNewItem_Click();
    EXPECT_FALSE(main.newItem);
    ASSERT_EQ(main.setListRowCount(), 1);
    EXPECT_EQ(main.setListRowText(0), "Fresh");
    EXPECT_EQ(LoadedSet.ItemName, "Fresh");
}

// Middle is written after Alpha and Omega but lands on row 1 between them. Selecting it must
// therefore find its row by name rather than take the last row.
TEST_F(CommandsTest, TheWizardsNewSetIsSelectedWhereverItsRowFalls) {
    writeSet(folderSet("Alpha"));
    writeSet(folderSet("Omega"));
    main.LoadBackupSets(0);
    windows.actions["frmWizard"] = [] { writeSet(folderSet("Middle")); };
    windows.answers["frmWizard"] = true;
    main.mnuFileNewItem_Click();
    ASSERT_EQ(main.setListRowCount(), 3);
    EXPECT_EQ(main.setListRowText(1), "Middle");
    EXPECT_EQ(main.selectedSetName(), "Middle");
    EXPECT_EQ(LoadedSet.ItemName, "Middle");
}

// Settings only re-reads the set when the dialog answers true. Without an answer, the edit made in
// memory survives.
TEST_F(CommandsTest, SettingsReloadsTheEditedSetOnlyAfterAnApply) {
    writeSet(folderSet("Alpha"));
    writeSet(folderSet("Beta"));
    main.LoadBackupSets(1);
    // This change exists only in memory; the file still holds "*.*". A reload from the file is
    // therefore visible as Include returning to "*.*".
    LoadedSet.Include = "changed in memory";

    main.mnuProjectSettings_Click(); // closed without Apply
    EXPECT_EQ(LoadedSet.Include, "changed in memory");

    // Apply saved the set: the list shows it as saved, with the edited set still chosen.
    windows.actions["frmSettings"] = [] {
        // The saved set differs from the one on disk only in BackupType 1. Column 1 showing
        // "Incremental Backup" proves the row was redrawn from the re-read file.
        BackupSet saved = folderSet("Beta");
        saved.BackupType = 1;
        writeSet(saved);
    };
    windows.answers["frmSettings"] = true;
    main.mnuProjectSettings_Click();
    EXPECT_EQ(LoadedSet.ItemName, "Beta");
    EXPECT_EQ(LoadedSet.Include, "*.*");
    EXPECT_EQ(main.selectedSetRow(), 1);
    EXPECT_EQ(main.CurrentSetRow(), 1);
    EXPECT_EQ(main.setListCell(1, 1), "Incremental Backup");
    EXPECT_FALSE(main.Modified);
    EXPECT_EQ(windows.opened, (QStringList{"frmSettings", "frmSettings"}));
}

// Each click must record a new opening (two frmVersions in all) and must clear the CancelRequested
// flag set just before it.
TEST_F(CommandsTest, RestoreOpensAFreshDialogForTheSelectedSetAndClearsCancel) {
    writeSet(folderSet("Alpha"));
    main.LoadBackupSets(-1);
    for (int i = 0; i < 2; ++i) {
        CancelRequested = true;
        main.cmdRestore_Click();
        EXPECT_FALSE(CancelRequested);
    }
    EXPECT_EQ(windows.opened, (QStringList{"frmVersions", "frmVersions"}));
    EXPECT_EQ(windows.args["frmVersions"].value("setName").toString(), "Alpha");
}

TEST_F(CommandsTest, WhileARunIsActiveRunsRestoreAndTheEditorAreRefusedWithTheirReasonAndTheListKeepsItsSet) {
    writeSet(folderSet("Alpha"));
    writeSet(folderSet("Beta"));
    QStringList calls;
    bool active = false;
    // main takes ownership of the scheduler. calls and active stay in the test and are read
    // through the scheduler's references.
    main.setRunScheduling(std::make_unique<RecordingScheduling>(calls, active));
    main.LoadBackupSets(1);
    ASSERT_EQ(LoadedSet.ItemName, "Beta");

    main.mnuFileExecute_Click();
    main.mnuBackupAll_Click();
    EXPECT_EQ(calls, (QStringList{"backup", "backup all"}));

    // Restore, Settings and Refresh say why they do nothing; the list keeps the set quietly.
    ScriptedMessageBoxes boxes;
    // From here on, runActive is true. Four commands are given but only three boxes are expected:
    // the row click on Alpha gives no message and leaves Beta loaded.
    active = true;
    main.cmdRestore_Click();
    main.mnuProjectSettings_Click();
    main.lstBackupSet_ItemClick(0);
    main.mnuViewRefresh_Click();
    EXPECT_TRUE(windows.opened.isEmpty());
    EXPECT_EQ(LoadedSet.ItemName, "Beta");
    ASSERT_EQ(boxes.asked.size(), 3);
    EXPECT_EQ(boxes.asked[0].text, "A backup is running. Start the restore once it has ended.");
    EXPECT_EQ(boxes.asked[1].text, "A backup is running. Open the settings once it has ended.");
    EXPECT_EQ(boxes.asked[1].title, AppTitle);
    EXPECT_EQ(boxes.asked[2].text, "A backup is running. Refresh the list once it has ended.");

    // A restore that runs counts the same.
    active = false;
    // The restore check alone makes busy() true while the scheduler reports no run, and the
    // message then names a restore instead of a backup.
    main.setRestoreRunningCheck([] { return true; });
    EXPECT_TRUE(main.busy());
    main.mnuProjectSettings_Click();
    ASSERT_EQ(boxes.asked.size(), 4);
    EXPECT_EQ(boxes.asked[3].text, "A restore is running. Open the settings once it has ended.");
    EXPECT_TRUE(windows.opened.isEmpty());
    // An empty function removes the check. busy() turns false, and Restore opens frmVersions
    // without adding a fourth box.
    main.setRestoreRunningCheck({});
    EXPECT_FALSE(main.busy());
    main.cmdRestore_Click();
    EXPECT_EQ(windows.opened, QStringList{"frmVersions"});
    EXPECT_EQ(boxes.asked.size(), 4);
}

// Tools item 2 is View Log. The first click answers No, the second Yes, and the third finds
// status.log already written by the logging that Yes turned on, so it opens the file without
// asking.
TEST_F(CommandsTest, ViewLogOpensTheLogOrOffersToTurnLoggingOn) {
    ScriptedMessageBoxes boxes;
    // The question's title must be the bare product name, not the AppTitle set in SetUp.
    Languages.setMessage("MSG_LOGGING", "Log file does not exist.  Would you like to turn logging on now?");
    boxes.answers = {MsgBox::vbNo, MsgBox::vbYes};

    main.mnuToolsItem_Click(2);
    ASSERT_EQ(boxes.asked.size(), 1);
    EXPECT_EQ(boxes.asked[0].style, MsgBox::vbYesNo);
    EXPECT_EQ(boxes.asked[0].title, "Brevant Backup");
    EXPECT_FALSE(LogEnabled);

    main.mnuToolsItem_Click(2);
    EXPECT_TRUE(LogEnabled);
    EXPECT_EQ(modSettings::GetMachineSetting(AppProductName, "Settings", "chkLog", {}), "1");
    // logTexts drops the first 20 characters of each line (the date and time), leaving only
    // "Started Logging".
    EXPECT_EQ(logTexts(), QStringList{"Started Logging"});
    EXPECT_TRUE(shellOpened.isEmpty());

    main.mnuToolsItem_Click(2);
    EXPECT_EQ(boxes.asked.size(), 2);
    ASSERT_EQ(shellOpened.size(), 1);
    EXPECT_EQ(shellOpened[0].toLocalFile(), AppPaths::inProgramFolder("status.log"));
}

TEST_F(CommandsTest, ViewLogSaysSoWhenTheDesktopCannotOpenTheLog) {
    ScriptedMessageBoxes boxes;
    // The log is written first so the missing-log question is skipped. The only box is the failure
    // notice: OK only, with an exclamation icon, and naming the path.
    writeFile(AppPaths::inProgramFolder("status.log"), "a line\r\n");
    Shell::setOpener([](const QUrl&) { return false; });
    main.mnuToolsItem_Click(2);
    ASSERT_EQ(boxes.asked.size(), 1);
    EXPECT_TRUE(boxes.asked[0].text.contains(AppPaths::inProgramFolder("status.log")));
    EXPECT_EQ(boxes.asked[0].buttons(), MsgBox::vbOKOnly);
    EXPECT_EQ(boxes.asked[0].icon(), MsgBox::vbExclamation);
}

// Tools 0 and 1 open frmExtract and frmDecrypt, and Tools 3 opens nothing. The website command
// sets WebsiteMode to "Website" before frmWebsite opens.
TEST_F(CommandsTest, EachMenuCommandOpensItsWindow) {
    main.mnuToolsItem_Click(0);
    main.mnuToolsItem_Click(1);
    main.mnuToolsItem_Click(3); // nothing
    main.mnu_Pref_Click();
    main.mnuLanguagesItem_Click(0);
    main.mnuHelpItem_Click(0);
    main.mnuAboutItem_Click(0);
    main.cmdWebsite_Click();
    EXPECT_EQ(windows.opened, (QStringList{"frmExtract", "frmDecrypt", "frmPrefs2", "frmLanguage", "Form8",
                                           "frmAbout", "frmWebsite"}));
    EXPECT_FALSE(windows.args["frmLanguage"].value("modal").toBool());
    EXPECT_FALSE(windows.args["frmAbout"].value("modal").toBool());
    EXPECT_TRUE(windows.args["Form8"].value("fromMenu").toBool()); // the user asked: a failure is told
    EXPECT_EQ(WebsiteMode, "Website");
}

// At the start the toolbar's mark is set while the bar is hidden. Each click inverts the mark and
// the bar separately, so the mark stays the opposite of the bar.
TEST_F(CommandsTest, ViewCommandsInvertTheirMarksAndTheBarsIndependently) {
    EXPECT_TRUE(main.isChecked("mnuViewToolbar"));
    EXPECT_FALSE(main.toolbarVisible());
    EXPECT_TRUE(main.statusBarVisible());
    main.mnuViewToolbar_Click();
    main.mnuViewStatusBar_Click();
    EXPECT_FALSE(main.isChecked("mnuViewToolbar"));
    EXPECT_TRUE(main.toolbarVisible());
    EXPECT_FALSE(main.isChecked("mnuViewStatusBar"));
    EXPECT_FALSE(main.statusBarVisible());
}

TEST_F(CommandsTest, TheHiddenToolbarDispatchesByButtonNumber) {
    ScriptedMessageBoxes boxes;
    // The two answers are used up by the two presses of button 14 below: No, then Yes.
    boxes.answers = {MsgBox::vbNo, MsgBox::vbYes};
    // None of these button numbers opens a window.
    for (int number : {2, 6, 9, 11, 12, 13, 15})
        main.tlbTools_ButtonClick(number);
    EXPECT_TRUE(windows.opened.isEmpty());

    main.tlbTools_ButtonClick(4);
    main.tlbTools_ButtonClick(10);
    EXPECT_EQ(windows.opened, (QStringList{"frmVersions", "frmAbout"}));
    EXPECT_TRUE(windows.args["frmVersions"].value("showExisting").toBool());
    EXPECT_TRUE(windows.args["frmAbout"].value("modal").toBool());

    main.tlbTools_ButtonClick(14);
    // After No, endProcess has not been called. After Yes it is called once, and unloadWindows is
    // never told any names.
    EXPECT_EQ(view.processEnds, 0);
    EXPECT_EQ(boxes.asked[0].style, MsgBox::vbYesNo | MsgBox::vbCritical);
    main.tlbTools_ButtonClick(14);
    EXPECT_EQ(view.processEnds, 1);
    EXPECT_TRUE(view.unloaded.isEmpty()); // without the exit sequence
}

// With an empty list, commands that need no set still open their windows. The new-set button opens
// frmWizard like the menu command does.
TEST_F(CommandsTest, WithoutSetsTheOtherCommandsStillWork) {
    EXPECT_EQ(main.setListRowCount(), 0);
    main.cmdNewItem_Click();
    main.mnu_Pref_Click();
    main.mnuAboutItem_Click(0);
    main.mnuFileDelete_Click(); // nothing selected: nothing happens
    EXPECT_EQ(windows.opened, (QStringList{"frmWizard", "frmPrefs2", "frmAbout"}));
}

// A row chosen during a restore: the restore keeps its set, and at its end the chosen
// row's set is loaded, so Backup, Settings and Restore act on the set the list shows as
// selected, also when they come before the end is noticed.
TEST_F(CommandsTest, TheSetCommandsActOnTheSelectedRowAfterARestore) {
    writeSet(folderSet("Alpha"));
    writeSet(folderSet("Beta"));
    main.LoadBackupSets(-1);
    ASSERT_EQ(LoadedSet.ItemName, "Alpha");
    QStringList runSets;
    // Records LoadedSet's name at the moment Backup reaches the scheduler, i.e. the set a run
    // would act on.
    class LoadedSetScheduling : public RunScheduling {
    public:
        explicit LoadedSetScheduling(QStringList& sets) : sets_(sets) {}
        void mnuFileExecute_Click() override { sets_ << LoadedSet.ItemName; }
        void mnuBackupAll_Click() override {}
        bool runActive() const override { return false; }

    private:
        QStringList& sets_;
    };
    main.setRunScheduling(std::make_unique<LoadedSetScheduling>(runSets));

    bool restoring = true;
    // The lambda reads restoring by reference, so flipping the local variable starts or ends the
    // restore as main sees it.
    main.setRestoreRunningCheck([&] { return restoring; });
    main.lstBackupSet_ItemClick(main.findSetRow("Beta"));
    EXPECT_EQ(LoadedSet.ItemName, "Alpha"); // the restore keeps its set

    // The restore ends; Backup comes at once.
    restoring = false;
    // Backup comes straight after the restore ends. The pending Beta must be loaded before the
    // scheduler is called, so runSets records "Beta" rather than "Alpha".
    main.mnuFileExecute_Click();
    EXPECT_EQ(runSets, QStringList{"Beta"});
    EXPECT_EQ(LoadedSet.ItemName, "Beta");
    EXPECT_EQ(main.CurrentSetRow(), main.findSetRow("Beta"));

    // A row chosen during another restore is loaded once it has ended, with no command.
    restoring = true;
    main.lstBackupSet_ItemClick(main.findSetRow("Alpha"));
    EXPECT_EQ(LoadedSet.ItemName, "Beta");
    restoring = false;
    // waitUntil polls the condition up to its limit of 30000. No command is issued, so main has to
    // load Alpha on its own.
    ASSERT_TRUE(waitUntil([] { return LoadedSet.ItemName == "Alpha"; }, 30000));
}
