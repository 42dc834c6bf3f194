// The logic of the restore windows, driven headless: the restore window's start and
// countdown, the replace prompt, the version list, the file selection, the target-folder
// dialog and the two tools.
#include "RestoreTestSupport.h"
#include "ScriptedMessageBoxes.h"
#include "core/BackupSet.h"
#include "core/DefaultMessages.h"
#include "core/VersionRecord.h"
#include "core/WindowRegistry.h"
#include "core/modSettings.h"
#include "restore/FileToolsLogic.h"
#include "restore/RestoreGlobals.h"
#include "restore/RestorePorts.h"
#include "restore/frmRestoreToNewLogic.h"
#include "restore/frmSelectFilesLogic.h"
#include "restore/frmVersionsLogic.h"
#include "restore/frmWarningLogic.h"

#include <functional>
#include <utility>

using namespace RestoreTest;

namespace {

class RestoreWindowLogic : public ::testing::Test {
protected:
    void SetUp() override {
        // The globals reset here are read by the logic under test: LoadedSet.ItemName names the
        // set whose .tvx and .lst files the version list and file selection read, as the "Missing"
        // and "NoList" cases below show by renaming it.
        modLanguages::LoadDefaultMessages();
        LogEnabled = true;
        AppTitle = "Brevant Backup 1.0";
        LoadedSet = BackupSet{};
        LoadedSet.ItemName = "Daily";
        // The tests write Daily.tvx and Daily.lst into this folder, so it has to exist before the
        // first write.
        QDir().mkpath(AppPaths::dataFolder());
        // Openers left by an earlier test capture that test's locals by reference; clearing the
        // registry keeps them from being called.
        WindowRegistry::clear();
    }
    // Cleared again on the way out, because the openers added by record() capture entries of
    // `opened`, which dies with the fixture.
    void TearDown() override { WindowRegistry::clear(); }

    // Registers a window name whose opener records its arguments.
    QList<QVariantMap>& record(const QString& name) {
        // A std::map keeps references to its elements valid as other names are inserted, so the
        // opener can hold `calls` by reference for the whole test.
        auto& calls = opened[name];
        // The opener answers true for every open and appends that open's arguments in call order.
        WindowRegistry::add(name, [&calls](const QVariantMap& args) -> QVariant {
            calls << args;
            return true;
        });
        return calls;
    }

    // Made afresh for each test and removed with everything in it when the fixture is destroyed.
    QTemporaryDir dir;
    // Window name to the arguments of each open, in the order the opens came.
    std::map<QString, QList<QVariantMap>> opened;
};

// --- restore window ---

TEST_F(RestoreWindowLogic, RestoreWindowClosesWithoutTheStartFlagAndCountsDownAfterARun) {
    RecordingView view;
    {
        frmRestoringLogic w(view);
        // Form_Load takes the start flag (set to -1 here) and leaves 0; with no run begun, the
        // first start tick closes the window.
        RestoreStartRequested = -1;
        w.Form_Load();
        EXPECT_EQ(RestoreStartRequested, 0);
        EXPECT_TRUE(w.Timer1.isActive());
        w.Timer1_Timer();
        EXPECT_TRUE(view.closed);
        EXPECT_FALSE(w.runStarted());
    }

    // The run (of an empty list) starts the countdown; its title names the set, and its
    // end closes the window without a word of a cancel.
    RecordingView counting;
    frmRestoringLogic w(counting);
    w.Form_Load();
    // An empty restore list for "Daily" gives the run nothing to copy, so it ends at once and goes
    // straight to its countdown.
    ASSERT_TRUE(RestorePaths::writeRestoreList(RestorePaths::restoreListPath("Daily"), {}, nullptr));
    // Hand-over fields in order: type 1, version folder, no target, compression 0, encryption 0,
    // no password, set "Daily".
    w.setHandOver({"1", dir.path() + "/v", "", "0", "0", "", "Daily"});
    EXPECT_TRUE(w.pauseEnabled());
    // Started here by hand, as the start tick does it: that tick is stopped first (left to
    // run, it would close the window in the middle of a run that lasts a quarter second).
    w.Timer1.stop();
    // Runs synchronously, so the heading and the pause state can be checked on the next line.
    w.RestoreBackup();
    EXPECT_EQ(w.heading(), "The restore was completed successfully.");
    EXPECT_FALSE(w.pauseEnabled());
    QStringList titles{counting.title}, captions{counting.closeCaption};
    // The title read before any tick already shows 14, so titles[i] shows 14 - i seconds: index 12
    // is 2, and index 13, after the thirteenth tick, is 1 with the singular "second".
    for (int i = 0; i < 13; ++i) {
        w.tmrClose_Timer();
        titles << counting.title;
        captions << counting.closeCaption;
    }
    EXPECT_EQ(titles.first(), "Daily (closing in 14 seconds)");
    EXPECT_EQ(captions.first(), "Close (14)");
    EXPECT_EQ(titles[12], "Daily (closing in 2 seconds)");
    EXPECT_EQ(titles.last(), "Daily (closing in 1 second)");
    EXPECT_EQ(captions.last(), "Close (1)");
    EXPECT_FALSE(counting.closed);
    // The fourteenth tick closes the window and sets CancelRequested, but no cancel-button line is
    // written to the log.
    w.tmrClose_Timer();
    EXPECT_TRUE(counting.closed);
    EXPECT_TRUE(CancelRequested);
    EXPECT_FALSE(logText().contains("RESTORE CANCEL/STOP BUTTON PRESSED"));

    // A later window finds the cancel and closes at once.
    RecordingView later;
    frmRestoringLogic again(later);
    // CancelRequested is still set from the countdown above, so this load closes the window
    // without starting the start tick.
    again.Form_Load();
    EXPECT_TRUE(later.closed);
    EXPECT_FALSE(again.Timer1.isActive());
}

TEST_F(RestoreWindowLogic, RestoreWindowFollowsTheMainWindow) {
    // Records what the restore logic asks of the main window through the port.
    struct Main : RestoreMainWindowPort {
        bool minimized = false;
        int restored = 0, hidden = 0;
        QString selectedSetName() const override { return "Daily"; }
        bool mainWindowMinimized() const override { return minimized; }
        void restoreMainWindowLastState() override { ++restored; }
        void minimizeAndHideMainWindow() override {
            ++hidden;
            minimized = true;
        }
    } main;
    // The port is a global; it is reset to nullptr at the end because `main` is a local of this
    // test.
    RestorePorts::setMainWindow(&main);
    RecordingView view;
    frmRestoringLogic w(view);
    w.Form_Load();
    // Timer3 runs from load; it keeps this window in step with the main window.
    EXPECT_TRUE(w.Timer3.isActive());
    // Minimizing hides and minimizes the main window once and minimizes this window too.
    w.cmdMin_Click();
    EXPECT_EQ(main.hidden, 1);
    EXPECT_TRUE(view.minimized);
    main.minimized = false;
    w.Timer3_Timer(); // the main window is back: so is this window
    EXPECT_FALSE(view.minimized);
    main.minimized = true;
    // With the main window minimized again and this window not, a tick brings the main window back
    // to its last state.
    w.Timer3_Timer();
    EXPECT_EQ(main.restored, 1);
    // Stops the follow timer, as the replace prompt and the target-folder dialog do below.
    w.turnOffOnTopTimer();
    EXPECT_FALSE(w.Timer3.isActive());
    RestorePorts::setMainWindow(nullptr);
}

// --- replace prompt ---

TEST_F(RestoreWindowLogic, ReplacePromptShowsBothFilesAndAnswersNoAfterThirtySeconds) {
    // The prompt reads these globals on Form_Load, so they are set before any prompt is made.
    ReplaceTargetPath = "/home/u/a.txt";
    ReplaceExistingSize = "2048";
    ReplaceExistingDate = "01/02/2024 10:00:00";
    ReplaceNewSize = "1024";
    ReplaceNewDate = "03/04/2024 11:00:00";
    RecordingView view;
    frmRestoringLogic restoring(view);
    restoring.Form_Load();
    frmWarningLogic w;
    w.Form_Load();
    EXPECT_FALSE(restoring.Timer3.isActive()); // the restore window no longer comes to the front
    EXPECT_EQ(w.lblFile, "/home/u/a.txt");
    // The two size labels differ: only the existing file's ends with a period; the first caption
    // has two spaces on each side of 30.
    EXPECT_EQ(w.lblSize1, "Size: 2048 bytes.");
    EXPECT_EQ(w.lblSize2, "Size: 1024 bytes");
    EXPECT_EQ(w.lblDate1, "Modified: 01/02/2024 10:00:00");
    EXPECT_EQ(w.lblDate2, "Modified: 03/04/2024 11:00:00");
    EXPECT_EQ(w.caption, "File exists... (closing in  30  seconds)");
    {
        // A copy whose own time is not known shows none.
        ReplaceNewDate.clear();
        frmWarningLogic unknown;
        unknown.Form_Load();
        EXPECT_EQ(unknown.lblDate2, "");
        unknown.withdraw();
    }
    // Twenty-eight ticks take the caption from 30 to 2; the twenty-ninth shows 1, and
    // ReplaceAnswer is still 0 because nothing has been answered yet.
    for (int i = 0; i < 28; ++i)
        w.tmr30_Timer();
    EXPECT_EQ(w.caption, "File exists... (closing in 2 seconds)");
    EXPECT_EQ(w.cmdNoCaption, "&No (2)");
    w.tmr30_Timer();
    EXPECT_EQ(w.caption, "File exists... (closing in 1 second)");
    EXPECT_EQ(ReplaceAnswer, 0);
    // The thirtieth tick answers No: code 7, logged once, just as a press of No.
    w.tmr30_Timer();
    EXPECT_TRUE(w.answered());
    EXPECT_EQ(ReplaceAnswer, 7);
    EXPECT_EQ(logText().count("REPLACE? No Clicked"), 1);

    frmWarningLogic held;
    held.Form_Load();
    for (int i = 0; i < 10; ++i)
        held.tmr30_Timer();
    // A click on the prompt after ten ticks stops tmr30 and drops the countdown from the caption
    // and the No button, so no automatic No comes.
    held.Form_Click();
    EXPECT_EQ(held.caption, "File exists...");
    EXPECT_EQ(held.cmdNoCaption, "&No");
    EXPECT_FALSE(held.tmr30.isActive());
}

TEST_F(RestoreWindowLogic, ReplacePromptButtonsAnswerAndLogOnce) {
    struct Case {
        void (frmWarningLogic::*click)();
        int answer;
        const char* line;
    };
    // Each button with the answer code it must leave in ReplaceAnswer and the one log line it must
    // write.
    for (const Case& c : {Case{&frmWarningLogic::cmdYes_Click, 6, "REPLACE? Yes Clicked"},
                          Case{&frmWarningLogic::cmdYesAll_Click, 8, "REPLACE? YES TO ALL Clicked"},
                          Case{&frmWarningLogic::cmdNo_Click, 7, "REPLACE? No Clicked"},
                          Case{&frmWarningLogic::Command1_Click, 9, "REPLACE? NO TO ALL Clicked"},
                          Case{&frmWarningLogic::cmdCancel_Click, 2, "REPLACE? CANCEL Clicked"}}) {
        SCOPED_TRACE(c.line);
        // The log is removed for each case so that the count of "REPLACE?" lines covers only this
        // case.
        QFile::remove(AppPaths::inProgramFolder("status.log"));
        ReplaceAnswer = 0;
        frmWarningLogic w;
        bool closed = false;
        QObject::connect(&w, &frmWarningLogic::closeRequested, [&] { closed = true; });
        w.Form_Load();
        (w.*c.click)();
        (w.*c.click)(); // a second press changes nothing
        // Each button asks to close, and even after a second press there is just one answer and
        // one log line.
        EXPECT_TRUE(closed);
        EXPECT_EQ(ReplaceAnswer, c.answer);
        EXPECT_EQ(logText().count("REPLACE?"), 1);
        EXPECT_TRUE(logText().contains(c.line));
    }
}

// --- version list ---

TEST_F(RestoreWindowLogic, VersionListShowsFolderAndFtpVersionsAndHandsThemOn) {
    // The FTP password is stored scrambled in the record; the row tag below carries it back in
    // plain text ("ftp pw").
    const QString scrambled = modSettings::ScrambleText("ftp pw");
    const QString protectedLine =
        VersionRecord::ftpLine("bob", "pw2", "ftp.example.com", "2121", "/b/2", "Z",
                               QDateTime(QDate(2024, 5, 2), QTime(9, 0)), 2048, 1, 1, "archive pw 2");
    // Seven lines give four rows: the blank, whitespace-only and EML lines are skipped.
    // Compression 2 reads "Zip Multi", 0 "None", 1 "Zip Single"; encryption 1 reads "Blowfish".
    const QString block =
        "<VERSIONS>\r\n"
        "LAN|/backups/one|/backups/one/Z.zip|01/05/2024 10:00:00|12|2|1|pw one\r\n"
        "\r\n   \r\n"
        "EML|x|y\r\n"
        "FTP|alice|" +
        scrambled + "|ftp.host|021|/remote/v|/remote/v/Z.zip|03/05/2024 11:00:00|5|0|0|\r\n" + protectedLine +
        "\r\n"
        "LAN|/backups/two|p|04/05/2024 12:00:00|1|1|0|\r\n"
        "\r\n</VERSIONS>";
    // The versions block follows a stats block in the set's .tvx file.
    ASSERT_TRUE(writeFile(AppPaths::dataFolder() + "/Daily.tvx",
                          ("<STATS>\r\n</STATS>\r\n\r\n" + block + "\r\n").toUtf8()));

    frmVersionsLogic v;
    v.Form_Load();
    ASSERT_EQ(v.rows.size(), 4);
    EXPECT_EQ(v.rows[0].type, "LAN/Local Folder");
    EXPECT_EQ(v.rows[0].created, "01/05/2024 10:00:00");
    EXPECT_EQ(v.rows[0].compression, "Zip Multi");
    EXPECT_EQ(v.rows[0].encryption, "Blowfish");
    EXPECT_EQ(v.rows[0].password, "pw one");
    EXPECT_EQ(v.rows[1].type, "FTP");
    // An FTP row names its place whole: the log-in, host, port (not the standard one) and folder.
    EXPECT_EQ(v.rows[1].details, "alice@ftp.host /remote/v");
    // Port "021" becomes 21 in the tag and is left out of the details, while the port 2121 is
    // shown after the host.
    EXPECT_EQ(v.rows[2].details, "bob@ftp.example.com:2121 /b/2");
    EXPECT_EQ(v.rows[1].tag, "ftp.host~!~21~!~alice~!~ftp pw~!~/remote/v~!~1");
    EXPECT_EQ(v.rows[1].compression, "None");
    EXPECT_EQ(v.rows[2].tag, "ftp.example.com~!~2121~!~bob~!~pw2~!~/b/2~!~1");
    EXPECT_EQ(v.rows[2].password, "archive pw 2");
    EXPECT_EQ(v.rows[3].compression, "Zip Single");

    // Records each message box asked rather than showing it; with no row chosen, both buttons ask
    // for a selection and the list stays open.
    ScriptedMessageBoxes boxes;
    auto& selectFiles = record("frmSelectFiles");
    auto& toNew = record("frmRestoreToNew");
    EXPECT_EQ(v.cmdContinue_Click(), frmVersionsLogic::Outcome::StayOpen); // nothing selected
    EXPECT_EQ(v.cmdRestoreToNewLocation_Click(), frmVersionsLogic::Outcome::StayOpen);
    ASSERT_EQ(boxes.asked.size(), 2);
    EXPECT_EQ(boxes.asked[0].text, "Please select a version to restore");
    EXPECT_EQ(boxes.asked[0].title, AppTitle);

    v.selectedRow = 2;
    EXPECT_EQ(v.cmdContinue_Click(), frmVersionsLogic::Outcome::Close);
    ASSERT_EQ(selectFiles.size(), 1);
    // Continue hands the row on: type 2, the tag as details, no target yet, compression 1,
    // encryption 1, the archive password, the set and the archive path.
    EXPECT_EQ(RestoreHandOver::fromArgs(selectFiles[0]),
              (RestoreHandOver{"2", v.rows[2].tag, "", "1", "1", "archive pw 2", "Daily", "/b/2/Z.bf",
                               v.rows[2].created}));

    v.selectedRow = 0;
    // Restore to New Location passes the same facts under the target-folder dialog's own field
    // names.
    EXPECT_EQ(v.cmdRestoreToNewLocation_Click(), frmVersionsLogic::Outcome::Close);
    ASSERT_EQ(toNew.size(), 1);
    EXPECT_EQ(toNew[0].value("txtType"), "1");
    EXPECT_EQ(toNew[0].value("txtDetails"), "/backups/one");
    EXPECT_EQ(toNew[0].value("txtZip"), "2");
    EXPECT_EQ(toNew[0].value("txtEnc"), "1");
    EXPECT_EQ(toNew[0].value("txtBFPass"), "pw one");
    EXPECT_EQ(toNew[0].value("made"), "01/05/2024 10:00:00"); // which version of its place it is

    // For a set with no .tvx file the list is empty: Continue then closes, while Restore to New
    // Location stays open.
    frmVersionsLogic empty;
    LoadedSet.ItemName = "Missing";
    empty.Form_Load();
    EXPECT_TRUE(empty.rows.isEmpty());
    EXPECT_EQ(empty.cmdContinue_Click(), frmVersionsLogic::Outcome::Close);
    EXPECT_EQ(empty.cmdRestoreToNewLocation_Click(), frmVersionsLogic::Outcome::StayOpen);
}

// --- file selection and target folder ---

TEST_F(RestoreWindowLogic, FileSelectionReadsTheIndexFileAndStartsTheRestore) {
    // The tags count only at the start of a line; names may hold them anywhere else.
    ASSERT_TRUE(writeFile(AppPaths::dataFolder() + "/Daily.lst",
                          "DIR=C:\\Docs\r\n[DIR]\\a.txt\r\nD:\\b.txt\r\n\r\n \r\ndir=C:\\X\r\n"
                          "[dir]\\c.txt\r\n  \r\nDIR=/home/u\r\n[DIR]/docs/[DIR] notes.txt\r\n"
                          "/home/u/redir=old/report.txt\r\n[DIR]/[dir]/DIR=x.txt\r\n"));
    frmSelectFilesLogic tags;
    tags.setName = "Daily";
    tags.Form_Load();
    QStringList offered;
    for (const auto& row : tags.rows)
        offered << row.text;
    // Traced: "DIR=C:\Docs" sets the folder and "[DIR]\a.txt" becomes "C:\Docs\a.txt"; in
    // "[DIR]/[dir]/DIR=x.txt" only the leading tag is replaced, giving "/home/u/[dir]/DIR=x.txt".
    EXPECT_EQ(offered, (QStringList{"C:\\Docs\\a.txt", "D:\\b.txt", "dir=C:\\X", "C:\\Docs\\c.txt", "  ",
                                    "/home/u/docs/[DIR] notes.txt", "/home/u/redir=old/report.txt",
                                    "/home/u/[dir]/DIR=x.txt"}));

    ASSERT_TRUE(writeFile(AppPaths::dataFolder() + "/Daily.lst",
                          "DIR=/home/u\r\n[DIR]/a.txt\r\n/b.txt\r\n/c.txt\r\n"));
    auto& restoring = record("frmRestoring");
    int flagAtSecondOpen = 0;
    // Replaces the recorder with one that also notes the start flag at the second open, while
    // still filling the same list.
    WindowRegistry::add("frmRestoring", [&](const QVariantMap& args) -> QVariant {
        restoring << args;
        if (restoring.size() == 2)
            flagAtSecondOpen = RestoreStartRequested;
        return true;
    });
    frmSelectFilesLogic s;
    s.setName = "Daily";
    s.Form_Load();
    ASSERT_EQ(s.rows.size(), 3);
    EXPECT_EQ(s.rows[0].text, "/home/u/a.txt");
    EXPECT_TRUE(s.rows[0].checked && s.rows[1].checked && s.rows[2].checked);
    // Inverting turns all three ticks off; ticking row 1 alone leaves only "/b.txt" to restore.
    s.cmdSelInv_Click();
    s.rows[1].checked = true;
    const RestoreHandOver h{"1", "/backups/v", "/restored", "0", "1", "pw", "Daily"};
    s.setHandOver(h);
    ASSERT_TRUE(s.cmdOK_Click());
    // The restore list holds the ticked names, one per CRLF-ended line.
    EXPECT_EQ(readFile(RestorePaths::restoreListPath("Daily")), "/b.txt\r\n");
    // Ok opens the restore window twice: first with no arguments, then with the hand-over and
    // turnOnTimer, with the start flag at -1 at that second open.
    ASSERT_EQ(restoring.size(), 2);
    EXPECT_TRUE(restoring[0].isEmpty());
    EXPECT_EQ(RestoreHandOver::fromArgs(restoring[1]), h);
    EXPECT_TRUE(restoring[1].value("turnOnTimer").toBool());
    EXPECT_EQ(flagAtSecondOpen, -1);

    // With nothing chosen Ok says so and starts nothing; the selection stays open.
    ScriptedMessageBoxes boxes;
    // Nothing is ticked now, so Ok shows its box and opens nothing.
    s.rows[1].checked = false;
    EXPECT_FALSE(s.cmdOK_Click());
    ASSERT_EQ(boxes.asked.size(), 1);
    EXPECT_EQ(boxes.asked[0].text, "No file is chosen. Tick the files to restore, then press Ok.");
    EXPECT_EQ(restoring.size(), 2);

    // A version whose file list cannot be read offers nothing, and its Ok starts nothing.
    LoadedSet.ItemName = "NoList";
    frmSelectFilesLogic missing;
    missing.setHandOver({"1", "/backups/v", "", "1", "1", "pw", "NoList"});
    // Loading a set with no .lst file already shows one box; Ok then shows a third, and the open
    // count stays at two.
    missing.Form_Load();
    EXPECT_TRUE(missing.rows.isEmpty());
    ASSERT_EQ(boxes.asked.size(), 2);
    EXPECT_FALSE(missing.cmdOK_Click());
    ASSERT_EQ(boxes.asked.size(), 3);
    EXPECT_TRUE(boxes.asked[2].text.startsWith("There is no file to restore"))
        << boxes.asked[2].text.toStdString();
    EXPECT_EQ(restoring.size(), 2);
}

// While a restore runs, the file selection leaves that restore's window (with its Pause and
// Cancel) in view, and its Ok says why it starts nothing and keeps the selection open.
// Once the countdown of that restore has left its cancel request set, Ok starts the next
// restore with no cancel pending. Pause does nothing after the run's end.
TEST_F(RestoreWindowLogic, FileSelectionDuringAndAfterARestore) {
    const Sources sources = makeSources(dir.path() + "/src");
    const QString version = dir.path() + "/dest/v1";
    // Compression mode 0 without a password stores each source as a plain copy under the version
    // folder.
    ASSERT_TRUE(makePerFileVersion(sources, version, 0, QString()));
    ASSERT_TRUE(
        RestorePaths::writeRestoreList(RestorePaths::restoreListPath("Daily"), paths(sources), nullptr));
    // Only one name is offered to the selection, so its Ok has exactly one ticked file to try.
    ASSERT_TRUE(writeFile(AppPaths::dataFolder() + "/Daily.lst", "/b.txt\r\n"));
    int opens = 0;
    bool cancelPendingAtOpen = true;
    // Counts opens and notes whether a cancel was pending at each one.
    WindowRegistry::add("frmRestoring", [&](const QVariantMap&) -> QVariant {
        ++opens;
        cancelPendingAtOpen = CancelRequested;
        return true;
    });
    ScriptedMessageBoxes boxes;

    class SelectingView : public RecordingView {
    public:
        // Runs once, at the first status that starts with "[Restoring Files]"; std::exchange
        // empties it before the call, so a status shown from inside cannot run it again.
        std::function<void()> during;
        void showStatus(const QString& text) override {
            RecordingView::showStatus(text);
            if (during && text.startsWith("[Restoring Files]"))
                std::exchange(during, nullptr)();
        }
    } view;
    frmRestoringLogic w(view);
    w.setHandOver({"1", version, dir.path() + "/out", "0", "0", "", "Daily"});
    bool okStarted = true;
    view.during = [&] {
        frmSelectFilesLogic selection;
        selection.setName = "Daily";
        selection.Form_Load();
        // Pressed in the middle of the run: it must return false, show one box, open nothing and
        // leave the restore window shown.
        okStarted = selection.cmdOK_Click();
    };
    w.RestoreBackup();
    EXPECT_FALSE(view.hidden);
    EXPECT_FALSE(okStarted);
    EXPECT_EQ(boxes.asked.size(), 1);
    EXPECT_EQ(opens, 0);
    EXPECT_TRUE(view.status.startsWith("Done!")) << view.status.toStdString();
    // All four sources come out, the empty file included.
    EXPECT_EQ(treeOf(dir.path() + "/out").size(), sources.size());

    // After the run's end Pause shows no box.
    w.cmdPause_Click();
    EXPECT_EQ(boxes.asked.size(), 1);

    // Fourteen ticks count down and the fifteenth closes, leaving CancelRequested set.
    for (int i = 0; i < 15; ++i)
        w.tmrClose_Timer();
    EXPECT_TRUE(view.closed);
    ASSERT_TRUE(CancelRequested);
    frmSelectFilesLogic next;
    next.setName = "Daily";
    next.Form_Load();
    // Ok clears the pending cancel before it opens, and it opens twice, as in the test above.
    ASSERT_TRUE(next.cmdOK_Click());
    EXPECT_EQ(opens, 2);
    EXPECT_FALSE(cancelPendingAtOpen);
    EXPECT_FALSE(CancelRequested);
}

TEST_F(RestoreWindowLogic, TargetFolderDialogHandsTheTypedFolderOn) {
    auto& selectFiles = record("frmSelectFiles");
    frmRestoreToNewLogic d;
    d.txtType = "2";
    d.txtDetails = "h~!~21~!~u~!~p~!~/f~!~1";
    d.txtZip = "1";
    d.txtEnc = "0";
    d.txtBFPass = "x";
    d.setName = "Daily";
    d.archivePath = "/f/Daily.zip";
    d.Form_Load();
    // With no folder typed or picked, Ok refuses and opens nothing.
    EXPECT_FALSE(d.cmdOK_Click());
    EXPECT_TRUE(selectFiles.isEmpty());
    d.folderChosen("/first");
    d.folderChosen("/second");
    // The latest non-empty pick fills the box; an empty one leaves it as it was.
    d.folderChosen(""); // a cancelled dialog keeps the box
    EXPECT_EQ(d.txtnewFolder, "/second");
    d.txtnewFolder = "/typed/Restored/";
    // The typed folder goes on as it stands, trailing slash included.
    EXPECT_TRUE(d.cmdOK_Click());
    ASSERT_EQ(selectFiles.size(), 1);
    EXPECT_EQ(RestoreHandOver::fromArgs(selectFiles[0]),
              (RestoreHandOver{"2", "h~!~21~!~u~!~p~!~/f~!~1", "/typed/Restored/", "1", "0", "x", "Daily",
                               "/f/Daily.zip"}));

    RecordingView view;
    frmRestoringLogic restoring(view);
    restoring.Form_Load();
    // Stopped here, as the version list does it, to see which unload of the dialog starts it
    // again.
    restoring.turnOffOnTopTimer();
    frmRestoreToNewLogic cancelled;
    cancelled.cmdCancel_Click();
    cancelled.Form_Unload();
    // An unload after Cancel leaves the follow timer off; only the unload of the dialog whose Ok
    // went through turns it back on.
    EXPECT_FALSE(restoring.Timer3.isActive());
    d.Form_Unload();
    EXPECT_TRUE(restoring.Timer3.isActive());
}

// --- the two tools ---

TEST_F(RestoreWindowLogic, ExtractorFillsItsFolderAndExtracts) {
    frmExtractLogic x;
    // Picking an archive fills the target folder with the path less ".zip" in any case; as the
    // second pair shows, ".zip" is dropped inside a folder name too.
    for (const auto& [picked, folder] :
         std::map<QString, QString>{{"/d/a/b.ZIP", "/d/a/b"}, {"/d/x.zip.old/y.zip", "/d/x.old/y"}}) {
        x.Command1_Click(picked);
        EXPECT_EQ(x.Text1, picked);
        EXPECT_EQ(x.Text2, folder);
    }
    x.Command1_Click(""); // cancelled: the boxes stay
    EXPECT_EQ(x.Text1, "/d/x.zip.old/y.zip");

    for (const char* folder : {"bare", "relative/folder"}) {
        // A folder that is not absolute makes Extract do nothing, leaving the status empty.
        x.Text2 = folder;
        x.Command2_Click();
        EXPECT_TRUE(x.lblStatus.isEmpty());
    }
    x.Text2 = dir.path() + "/out";
    x.Command2_Click();
    // The folder is absolute now, but the picked archive does not exist.
    EXPECT_EQ(x.lblStatus, "Status: Zip file does not exists");

    const Sources s = makeSources(dir.path() + "/src");
    ZipWriter::Options o;
    // With rootDirectory the names are relative to src, so b.bin lands at docs/sub dir/b.bin under
    // the target.
    o.rootDirectory = dir.path() + "/src";
    ZipWriter w(dir.path() + "/daily.zip", o);
    for (const auto& [path, bytes] : s)
        w.addFile(path);
    ASSERT_EQ(w.write(), ZipWriter::Ok);
    x.Command1_Click(dir.path() + "/daily.zip");
    x.Text2 = dir.path() + "/new/out";
    // The two-level target folder does not exist yet; Extract makes it.
    x.Command2_Click();
    EXPECT_EQ(x.lblStatus, "Status: Finished Extracting daily.zip");
    EXPECT_EQ(treeOf(dir.path() + "/new/out").size(), s.size());
    EXPECT_EQ(readFile(dir.path() + "/new/out/docs/sub dir/b.bin"),
              s.at(dir.path() + "/src/docs/sub dir/b.bin"));

    // An archive another tool wrote as a stream (data descriptors) comes out the same.
    ASSERT_TRUE(makeStreamedZip(dir.path() + "/src", dir.path() + "/streamed.zip"));
    // Picking sets the target to dir/streamed, which is where the check below looks.
    x.Command1_Click(dir.path() + "/streamed.zip");
    x.Command2_Click();
    EXPECT_EQ(x.lblStatus, "Status: Finished Extracting streamed.zip");
    std::map<QString, QByteArray> expected;
    for (const auto& [path, bytes] : s)
        expected[QDir(dir.path() + "/src").relativeFilePath(path)] = bytes;
    EXPECT_EQ(treeOf(dir.path() + "/streamed"), expected);

    const QByteArray whole = readFile(dir.path() + "/daily.zip");
    // A third of a valid archive must make extraction fail with a status rather than a crash.
    writeFile(dir.path() + "/cut.zip", whole.left(whole.size() / 3));
    x.Text1 = dir.path() + "/cut.zip";
    x.Command2_Click();
    EXPECT_TRUE(x.lblStatus.startsWith("Status: Extracting failed: ")) << x.lblStatus.toStdString();
}

TEST_F(RestoreWindowLogic, DecryptorWritesTheFileBesideTheContainer) {
    frmDecryptLogic d;
    // The output file is the container's name less ".bf", beside it.
    d.Text1 = dir.path() + "/f.zip.bf";
    d.Command2_Click();
    EXPECT_EQ(d.lblStatus, "Status: Zip file does not exist");

    const QByteArray data = randomBytes(70000, 5);
    ASSERT_TRUE(writeFile(dir.path() + "/plain", data));
    ASSERT_TRUE(modHEX::EncryptFile(dir.path() + "/plain", dir.path() + "/f.zip.bf", "key one"));
    ASSERT_TRUE(writeFile(dir.path() + "/f.zip", "older file"));

    d.Text3 = "wrong";
    d.Command2_Click();
    // A wrong password fails without echoing the password and leaves the existing f.zip untouched.
    EXPECT_TRUE(d.lblStatus.startsWith("Status: Decrypting failed: ")) << d.lblStatus.toStdString();
    EXPECT_FALSE(d.lblStatus.contains("wrong"));
    EXPECT_EQ(readFile(dir.path() + "/f.zip"), "older file");

    d.Text3 = "key one";
    d.Command2_Click();
    // The right password replaces the older f.zip with the decrypted bytes.
    EXPECT_EQ(d.lblStatus, "Status: Finished Decrypting f.zip.bf into " + dir.path() + "/f.zip");
    EXPECT_EQ(readFile(dir.path() + "/f.zip"), data);
}

} // namespace
