// The set list: rows built from real set files, the selected set loaded with the list,
// clicks and the command states they set, selection by name and deleting a set.
#include "MainWindowTestSupport.h"
#include "ScriptedMessageBoxes.h"

#include "core/BackupSet.h"
#include "core/RunWriteBack.h"
#include "core/VbError.h"
#include "core/clsLanguages.h"
#include "core/frmMainLoadBackup.h"
#include "core/modGeneralSetText.h"
#include "mainwindow/frmMain.h"
#include "platform/Clock.h"

#include <QDateTime>

using namespace MainWindowTest;

namespace {

// Non-breaking space (U+00A0) that the file pane and the saved .tvq list put before each path, as
// TheSelectedSetIsLoadedWithItsFilesAndCommands expects.
const QChar kNbsp(0xA0);

// Reads a stored set file from the fixtures folder that BREVANT_FIXTURES_DIR names; the literal
// joining only compiles while that macro is a string literal.
QByteArray fixture(const QString& name) {
    return readFile(QStringLiteral(BREVANT_FIXTURES_DIR "/sets/") + name);
}

// Members are built before SetUp runs and in declaration order, so view exists before main takes
// it, and identity() and the fixed clock only act on the calls each test makes afterwards, not on
// the main window's construction.
class SetListTest : public ::testing::Test {
protected:
    void SetUp() override {
        identity();
        AppTitle = QStringLiteral("Brevant Backup 1.0");
        // The sixth cell of a freshly written set shows this moment, "14/03/2024 10:00:00", and
        // Alpha's scheduled start stays six days ahead.
        Clock::setFixed(QDateTime(QDate(2024, 3, 14), QTime(10, 0, 0)));
    }

    // Alpha: full backup to a folder, scheduled for a start still ahead.
    void writeAlpha(const QStringList& files = {}) {
        BackupSet s = folderSet("Alpha");
        // With the scheduler on and the start still to come, the third cell shows this start
        // unchanged: "20/03/2024 22:30:00".
        s.Schedule.Scheduler = true;
        s.Schedule.StartDate = "20/03/2024";
        s.Schedule.StartTime = "22:30:00";
        writeSet(s, files);
    }

    // Row text is the set's name without ".tvx"; the tests compare it with names in alphabetical
    // order, which is the order the list builds.
    QStringList rowNames() const {
        QStringList names;
        for (const SetListRow& r : main.setRows())
            names << r.text;
        return names;
    }

    TestView view;
    // Records which of the listed windows get opened; the double-click test expects "frmSettings"
    // here only after a left-button press.
    OpenedWindows windows{{"frmSettings"}};
    frmMain main{view};
};

// Joins cells 1 to 7 and leaves out cell 0; an empty cell shows as two spaces between bars, as in
// "Full Backup |  | 20/03/2024 22:30:00".
QString cells(const SetListRow& row) {
    QStringList c;
    for (int i = 1; i <= 7; ++i)
        c << row.cells[static_cast<size_t>(i)];
    return c.join(" | ");
}

} // namespace

// The sets cover the destination cell: one folder gives "Local/LAN"; Beta's three slots give "All
// (LAN, FTP)", two kinds for three slots, so a kind that recurs is named once; Mail's two email
// slots give "All (Email)".
TEST_F(SetListTest, EachSetFileGivesARowWithItsCells) {
    writeAlpha();

    BackupSet beta = folderSet("Beta");
    beta.BackupType = 1;
    beta.RotationType = 2;
    beta.DestCount = 3;
    beta.Destinations[2].Type = 2;
    beta.Destinations[2].FTPHost = "ftp.example.com";
    beta.Destinations[3].Type = 1;
    beta.Destinations[3].LocalFolder = "/srv/copy";
    writeSet(beta);

    BackupSet mail = folderSet("Mail");
    mail.RotationType = 2;
    mail.DestCount = 2;
    // Clears whatever folderSet put in the first slot before giving it another type.
    mail.Destinations[1] = DestinationSlot{};
    mail.Destinations[1].Type = 3;
    mail.Destinations[1].EmailID = "me@example.com";
    mail.Destinations[2].Type = 3;
    writeSet(mail);

    BackupSet none = folderSet("None");
    none.RotationType = 2;
    // No destinations at all still gives "All ()" and a row that is not red.
    none.DestCount = 0;
    writeSet(none);

    // The stored fixture keeps its own date forms ("3/20/2009 11:00:05 PM") and duration, and the
    // row shows them as stored.
    writeFile(dataPath("Legacy Set.tvx"), fixture("legacy-set.tvx"));

    main.LoadBackupSets(-1);

    ASSERT_EQ(rowNames(), (QStringList{"Alpha", "Beta", "Legacy Set", "Mail", "None"}));
    const auto& rows = main.setRows();
    EXPECT_EQ(cells(rows[0]),
              "Full Backup |  | 20/03/2024 22:30:00 | Local/LAN | Never ran | 14/03/2024 10:00:00 | ");
    EXPECT_EQ(cells(rows[1]),
              "Incremental Backup |  |  | All (LAN, FTP) | Never ran | 14/03/2024 10:00:00 | ");
    EXPECT_EQ(cells(rows[2]),
              "Full Backup | 3/20/2009 11:00:05 PM |  | FTP | Success | 3/14/2009 10:22:31 AM | 0:01:12");
    EXPECT_EQ(rows[3].cells[4], "All (Email)");
    EXPECT_EQ(rows[4].cells[4], "All ()");
    for (const SetListRow& r : rows) {
        EXPECT_FALSE(r.red) << r.text.toStdString();
        for (int i = 1; i <= 7; ++i)
            EXPECT_FALSE(r.cellRed[static_cast<size_t>(i)]);
    }
}

// A set whose last run failed is red whenever the list shows it: after the run's write-back
// and when the list is built again; a later success turns it back.
TEST_F(SetListTest, TheRowOfAFailedRunStaysRed) {
    writeAlpha();
    writeSet(folderSet("Beta"));
    const QString failure = "FAILURE Could not read /home/u/src/Main.java: Permission denied";
    QString text = QString::fromUtf8(readFile(dataPath("Beta.tvx")));
    // The failure goes into the file's Status line, so the row is red from the first build; cell 5
    // shows the text, yet no single cell is red.
    text.replace("Status=Never ran", "Status=" + failure);
    writeFile(dataPath("Beta.tvx"), text.toUtf8());
    main.LoadBackupSets(-1);
    ASSERT_EQ(rowNames(), (QStringList{"Alpha", "Beta"}));
    EXPECT_FALSE(main.setRows()[0].red);
    EXPECT_TRUE(main.setRows()[1].red);
    EXPECT_EQ(main.setRows()[1].cells[5], failure);
    for (int i = 1; i <= 7; ++i)
        EXPECT_FALSE(main.setRows()[1].cellRed[static_cast<size_t>(i)]);

    // The write-back after a run of Alpha that failed, and of Beta that succeeded.
    LoadedSet.ItemName = "Alpha";
    // The row updated is the one named by LoadedSet.ItemName, which is why it is set before each
    // call; a FAILURE status turns Alpha red, a success clears Beta.
    modGeneral::RefreshSetListRow(main, "FAILURE (Destination1 LAN = FAILURE)", "0:00:01");
    EXPECT_TRUE(main.setRows()[0].red);
    LoadedSet.ItemName = "Beta";
    modGeneral::RefreshSetListRow(main, "Success", "0:00:01");
    EXPECT_FALSE(main.setRows()[1].red);

    // A success that names a passed-over file called "FAILURE…" is no failure.
    text.replace("Status=" + failure, "Status=Success, but passed over: /home/u/FAILURE.txt: cannot be read");
    // text still holds the failed status written above, so the replace swaps it for a success
    // whose message contains "FAILURE"; a FAILURE inside the text does not colour the row.
    writeFile(dataPath("Beta.tvx"), text.toUtf8());
    main.LoadBackupSets(-1);
    EXPECT_FALSE(main.setRows()[1].red);
}

// A set file copied under another name outside the program is a set of its own that never
// ran: its row shows no run of its original, from the list's first build on, after its load
// and after the list is built again from its saved file; the original's row is its own.
TEST_F(SetListTest, ACopiedSetsRowShowsItsOwnRunsNotItsOriginals) {
    writeSet(folderSet("Beta"));
    QString text = QString::fromUtf8(readFile(dataPath("Beta.tvx")));
    text.replace("LastRunTime=\r\n", "LastRunTime=13/03/2024 22:00:05\r\n");
    text.replace("Ran=0", "Ran=-1");
    text.replace("Status=Never ran", "Status=Success");
    writeFile(dataPath("Beta.tvx"), text.toUtf8());
    // The copy's bytes match Beta's, last run time and success included, yet its row must show no
    // last run and "Never ran".
    writeFile(dataPath("Copy of Beta.tvx"), text.toUtf8());
    main.LoadBackupSets(-1);
    ASSERT_EQ(rowNames(), (QStringList{"Beta", "Copy of Beta"}));
    // Checked at three points: the first build, after selecting and loading the copy, and after
    // rebuilding from the files.
    const auto expectRows = [&] {
        EXPECT_EQ(main.setRows()[0].cells[2], "13/03/2024 22:00:05");
        EXPECT_EQ(main.setRows()[0].cells[5], "Success");
        EXPECT_EQ(main.setRows()[1].cells[2], "");
        EXPECT_EQ(main.setRows()[1].cells[5], "Never ran");
    };
    expectRows();
    main.SelectBackupSetByName("Copy of Beta");
    ASSERT_TRUE(SetLoader::LoadBackup(main, "Copy of Beta"));
    expectRows();
    // After the select and load, the copy's own file holds Status "Never ran", so the later
    // rebuild reads no run from it.
    EXPECT_EQ(modGeneral::ExtractItem(QString::fromUtf8(readFile(dataPath("Copy of Beta.tvx"))), "Status"),
              "Never ran");
    main.LoadBackupSets(-1);
    expectRows();
}

TEST_F(SetListTest, DamagedSetFilesAreListedAsInvalidAndTheOthersStillLoad) {
    // No STATS section, but the scheduler on: its next start is shown all the same.
    writeFile(dataPath("Broken.tvx"),
              "<GENERAL>\r\nScheduler=-1\r\n</GENERAL>\r\n<SCHEDULER>\r\n"
              "StartDate=20/03/2024\r\nStartTime=08:00:00\r\nRepeat=0\r\n</SCHEDULER>\r\n");
    // A STATS section whose current destination is no number.
    writeFile(dataPath("Garbled.tvx"), "<STATS>\r\nStatus=Success\r\nCurrentDestination=two\r\n</STATS>\r\n");
    writeAlpha();
    writeSet(folderSet("Zed"));
    // A valid set whose name starts with a dot, and a file without the .tvx ending, are left out
    // of the list.
    writeFile(dataPath(".hidden.tvx"), fixture("new-set.tvx"));
    writeFile(dataPath("notes.txt"), "not a set");

    main.LoadBackupSets(-1);

    ASSERT_EQ(rowNames(), (QStringList{"Alpha", "Broken", "Garbled", "Zed"}));
    const SetListRow& broken = main.setRows()[1];
    // With no STATS section the type is "Unknown" and the destination cell reads "Invalid file" in
    // red, while the next start still comes from the SCHEDULER section.
    EXPECT_EQ(cells(broken), "Unknown |  | 20/03/2024 08:00:00 | Invalid file |  |  | ");
    EXPECT_TRUE(broken.red);
    EXPECT_TRUE(broken.cellRed[4]);
    const SetListRow& garbled = main.setRows()[2];
    EXPECT_TRUE(garbled.red);
    EXPECT_EQ(garbled.cells[4], "Invalid file");
    // The first set loaded all the same.
    EXPECT_EQ(LoadedSet.ItemName, "Alpha");
    EXPECT_EQ(main.CurrentSetRow(), 0);
}

TEST_F(SetListTest, TheSelectedSetIsLoadedWithItsFilesAndCommands) {
    const QString file = AppPaths::programFolder() + "/report.txt";
    writeFile(file, "x");
    // One existing file and one folder that does not exist; both are listed and saved.
    writeAlpha({file, "/no/such/folder"});
    writeFile(dataPath("Legacy Set.tvx"), fixture("legacy-set.tvx"));

    main.LoadBackupSets(-1);

    EXPECT_EQ(main.selectedSetRow(), 0);
    EXPECT_EQ(main.CurrentSetRow(), 0);
    EXPECT_EQ(LoadedSet.ItemName, "Alpha");
    ASSERT_EQ(main.filePane().rows().size(), 2);
    EXPECT_EQ(main.filePane().rows()[0].text, kNbsp + file);
    EXPECT_EQ(main.filePane().rows()[1].text, kNbsp + QString("/no/such/folder"));
    EXPECT_TRUE(main.filePaneVisible());
    // The .tvq written on load holds one line per path, five empty fields after it, CRLF endings
    // and a closing empty line.
    EXPECT_EQ(readFile(dataPath("Alpha.tvq")),
              (kNbsp + file + "|||||\r\n" + kNbsp + "/no/such/folder|||||\r\n\r\n").toUtf8());
    // The loaded set's commands, in the buttons and the menus alike; it never ran.
    for (const char* c : {"go", "delete", "settings", "cmdBackup", "cmdDelete", "cmdSettings",
                          "mnuFileExecute", "mnuBackupAll", "mnuFileDelete", "mnuProjectSettings"})
        EXPECT_TRUE(main.isEnabled(c)) << c;
    // Alpha never ran, so its Restore commands are off; Legacy Set has run, and loading it turns
    // them on.
    for (const char* c : {"restore", "cmdRestore", "mnuFileRestore"})
        EXPECT_FALSE(main.isEnabled(c)) << c;

    main.LoadBackupSets(1);
    EXPECT_EQ(LoadedSet.ItemName, "Legacy Set");
    EXPECT_EQ(main.CurrentSetRow(), 1);
    EXPECT_TRUE(main.isEnabled("mnuFileRestore"));

    // Only rows 0 and 1 exist, so index 2 throws VbError.
    EXPECT_THROW(main.LoadBackupSets(2), VbError);
}

TEST_F(SetListTest, AnEmptyDataFolderGivesAnEmptyListAndHidesThePane) {
    writeAlpha({"/etc"});
    main.LoadBackupSets(-1);
    ASSERT_TRUE(main.filePaneVisible());
    // With its only set file gone, the rebuild has no rows, no selection and hides the pane.
    QFile::remove(dataPath("Alpha.tvx"));
    main.LoadBackupSets(-1);
    EXPECT_EQ(main.setListRowCount(), 0);
    EXPECT_EQ(main.selectedSetRow(), -1);
    EXPECT_FALSE(main.filePaneVisible());
    EXPECT_TRUE(main.filePane().rows().isEmpty());
}

TEST_F(SetListTest, ClicksLoadTheSetAndTheMouseReleaseSetsEveryCommand) {
    writeAlpha();
    writeFile(dataPath("Empty.tvx"), "");
    writeFile(dataPath("Legacy Set.tvx"), fixture("legacy-set.tvx"));
    main.LoadBackupSets(-1);
    ASSERT_EQ(rowNames(), (QStringList{"Alpha", "Empty", "Legacy Set"}));

    const QStringList all = {"go",
                             "restore",
                             "delete",
                             "settings",
                             "cmdBackup",
                             "cmdRestore",
                             "cmdDelete",
                             "cmdSettings",
                             "mnuFileExecute",
                             "mnuBackupAll",
                             "mnuFileRestore",
                             "mnuFileDelete",
                             "mnuFileSettings"};
    auto enabled = [&] {
        QStringList on;
        for (const QString& c : all)
            if (main.isEnabled(c))
                on << c;
        return on;
    };

    // True is the left button, as the double-click test shows; the click loads the set and the
    // release sets the command states.
    main.lstBackupSet_MouseDown(true);
    main.lstBackupSet_ItemClick(2);
    main.lstBackupSet_MouseUp(2);
    EXPECT_EQ(LoadedSet.ItemName, "Legacy Set");
    EXPECT_EQ(main.CurrentSetRow(), 2);
    EXPECT_EQ(enabled(), all); // it has run, so Restore too

    main.lstBackupSet_ItemClick(0);
    main.lstBackupSet_MouseUp(0);
    // Alpha never ran, so the three Restore commands go off.
    EXPECT_EQ(enabled().size(), all.size() - 3);
    EXPECT_FALSE(main.isEnabled("mnuFileRestore"));

    // A set file without text: only Delete.
    SelectedSetIndex = 0;
    // Empty.tvx has no text, so the load marks the set invalid and only the three Delete commands
    // stay on.
    main.lstBackupSet_ItemClick(1);
    main.lstBackupSet_MouseUp(1);
    EXPECT_TRUE(LoadedSet.InvalidFile);
    EXPECT_EQ(enabled(), (QStringList{"delete", "cmdDelete", "mnuFileDelete"}));

    // Released over empty space: no row, no command.
    main.lstBackupSet_MouseUp(-1);
    EXPECT_EQ(main.selectedSetRow(), -1);
    EXPECT_TRUE(enabled().isEmpty());
    EXPECT_FALSE(main.isEnabled("mnuProjectSettings"));
}

TEST_F(SetListTest, AFailedLoadOfAClickedRowFallsBackToTheLastStartedRow) {
    writeAlpha();
    writeSet(folderSet("Beta"));
    main.LoadBackupSets(-1);
    // The file goes after the list was built, so the click on row 1 fails to load and the current
    // row falls back to SelectedSetIndex, here 0; row 1's first cell then reads "Invalid file".
    QFile::remove(dataPath("Beta.tvx"));
    SelectedSetIndex = 0;
    main.lstBackupSet_ItemClick(1);
    EXPECT_EQ(main.CurrentSetRow(), 0);
    EXPECT_TRUE(LoadedSet.InvalidFile);
    EXPECT_EQ(main.setRows()[1].cells[1], "Invalid file");
}

TEST_F(SetListTest, DoubleClickWithTheLeftButtonOpensTheSetEditor) {
    writeAlpha();
    main.LoadBackupSets(-1);
    // A double-click after a press with false opens nothing; only after a left press does the set
    // editor open.
    main.lstBackupSet_MouseDown(false);
    main.lstBackupSet_DblClick();
    EXPECT_TRUE(windows.opened.isEmpty());
    main.lstBackupSet_MouseDown(true);
    main.lstBackupSet_DblClick();
    EXPECT_EQ(windows.opened, QStringList{"frmSettings"});
}

TEST_F(SetListTest, SelectionByNameMatchesWithCaseAndOtherwiseChangesNothing) {
    writeAlpha();
    writeSet(folderSet("Beta"));
    main.LoadBackupSets(-1);
    // "beta" does not match "Beta", so selection and current row stay at 0.
    main.SelectBackupSetByName("beta");
    EXPECT_EQ(main.selectedSetRow(), 0);
    EXPECT_EQ(main.CurrentSetRow(), 0);
    main.SelectBackupSetByName("Beta");
    EXPECT_EQ(main.selectedSetRow(), 1);
    EXPECT_EQ(main.CurrentSetRow(), 1);
}

TEST_F(SetListTest, DeleteAsksWithTheSetsNameAndRemovesItsFilesWithItsBackupCopy) {
    // Only the lowercase placeholder takes the set's name; "<FILENAME>" stays as written.
    Languages.setMessage("MSG_CONFIRM_DELETION", "Delete <filename>? <FILENAME> stays.");
    writeAlpha();
    writeSet(folderSet("Beta"));
    for (const char* extra : {"Alpha.tvx.bak", "Alpha.lst", "Alpha.inc", "Alpha.inctemp", "AlphaRESTORE.lst",
                              "Alpha.tvx.bak.old", "alpha.tvx.bak", "Beta.tvx.bak"})
        writeFile(dataPath(extra), "x");
    main.LoadBackupSets(-1); // writes Alpha.tvq

    ScriptedMessageBoxes boxes;
    // The first answer is No, so nothing is deleted; the second click gets Yes.
    boxes.answers = {MsgBox::vbNo, MsgBox::vbYes};
    main.mnuFileDelete_Click();
    ASSERT_EQ(boxes.asked.size(), 1);
    EXPECT_EQ(boxes.asked[0].text, "Delete Alpha? <FILENAME> stays.");
    EXPECT_EQ(boxes.asked[0].style, MsgBox::vbYesNo | MsgBox::vbExclamation | MsgBox::vbDefaultButton2);
    EXPECT_EQ(boxes.asked[0].title, "Brevant Backup 1.0");
    EXPECT_TRUE(QFile::exists(dataPath("Alpha.tvx")));

    main.mnuFileDelete_Click();
    for (const char* gone : {"Alpha.tvx", "Alpha.tvx.bak", "Alpha.tvq", "Alpha.lst", "Alpha.inc"})
        EXPECT_FALSE(QFile::exists(dataPath(gone))) << gone;
    // Only the set's own copy goes: other names that begin or read alike stay.
    for (const char* kept : {"Alpha.inctemp", "AlphaRESTORE.lst", "Alpha.tvx.bak.old", "alpha.tvx.bak",
                             "Beta.tvx.bak", "Beta.tvx"})
        EXPECT_TRUE(QFile::exists(dataPath(kept))) << kept;
    // After the deletion the list is rebuilt and its first set, Beta, is loaded.
    EXPECT_EQ(rowNames(), QStringList{"Beta"});
    EXPECT_EQ(LoadedSet.ItemName, "Beta");

    // Nothing selected: no question.
    main.lstBackupSet_MouseUp(-1);
    // With no row selected no question is asked, so the count stays at the two asked before.
    main.mnuFileDelete_Click();
    EXPECT_EQ(boxes.asked.size(), 2);
}
