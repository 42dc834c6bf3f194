// The due check, the run queue, the dispatcher and the starter with a set clock, and the
// commands Backup and Backup All, over real runs to a folder destination.
#include "RunTestSupport.h"

#include "PeerProcess.h"
#include "ScriptedMessageBoxes.h"
#include "core/VbError.h"
#include "core/WaitUntil.h"
#include "core/modSettings.h"
#include "engine/schedule/DueCheck.h"

#include <QDateTime>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

using namespace RunTest;

namespace {

class RunSchedulerTest : public ::testing::Test {
protected:
    void SetUp() override {
        setUpProgram();
        source = dir.filePath("src");
        makeTree(source);
        dest = dir.filePath("dest");
        Clock::setFixed(now);
    }
    void TearDown() override {
        scheduler.reset();
        ProgressWindow::releaseAll();
    }

    void addSet(const QString& name, const QString& nextRun = {}) {
        BackupSet set = basicSet(name);
        toFolder(set, dest + "/" + name);
        QDir().mkpath(dest + "/" + name);
        writeSet(set, {source});
        main.addRow(name);
        main.rows.last().cells[3] = nextRun;
    }
    void start() { scheduler = std::make_unique<RunScheduler>(main, fastScheduler()); }
    bool delivered(const QString& name) const {
        return QFileInfo::exists(dest + "/" + name + "/" + name + ".zip");
    }

    // Lines of the status log from `first` on, without their date stamps.
    static QStringList logLines(const QString& first = {}) {
        QStringList lines;
        for (const QString& line : statusLog().split("\r\n", Qt::SkipEmptyParts)) {
            const QString text = line.mid(20);
            if (first.isEmpty() || text.contains(first) || !lines.isEmpty())
                lines << text;
        }
        return lines;
    }

    const QDateTime now{QDate(2024, 3, 5), QTime(22, 30, 17)};
    QTemporaryDir dir;
    QString source, dest;
    TestMainWindow main;
    std::unique_ptr<RunScheduler> scheduler;
};

TEST(DueCheckTest, ASetIsDueDuringItsWholeStartMinute) {
    const QDateTime now(QDate(2024, 3, 5), QTime(22, 30, 59));
    struct Case {
        const char* cell;
        bool due;
        bool passed; // its minute has gone by
    };
    const Case cases[] = {
        {"05/03/2024 22:30:00", true, false},
        {"5/3/2024 22:30", true, false},
        {"05/03/2024 10:30:00 PM", true, false},
        {"05/03/2024 22:31:00", false, false},
        {"06/03/2024 22:30:00", false, false},
        {"05/03/2024 22:29:59", false, true},
        {"04/03/2024 23:59:00", false, true},
        {"05/03/2024 10:30:00 AM", false, true},
        {"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DueCheck::isDue(c.cell, now), c.due) << c.cell;
        EXPECT_EQ(DueCheck::hasPassed(c.cell, now), c.passed) << c.cell;
    }
    for (const char* bad : {"05/03/2024", "tomorrow evening", "05/03/2024 later"}) {
        EXPECT_THROW(DueCheck::isDue(bad, now), VbError) << bad;
        EXPECT_THROW(DueCheck::hasPassed(bad, now), VbError) << bad;
    }
}

TEST_F(RunSchedulerTest, DueSetsAreQueuedInListOrderAndRunOneAfterTheOther) {
    addSet("First", "05/03/2024 22:30:00");
    addSet("Later", "05/03/2024 22:45:00");
    addSet("Second", "05/03/2024 22:30:00");
    main.visible = false; // waiting in the tray: no window is shown
    start();

    ASSERT_TRUE(waitUntil(
        [&] { return logLines().count("=============SCHEDULE FINISHED===============") == 2; }, 30000));
    EXPECT_TRUE(delivered("First"));
    EXPECT_TRUE(delivered("Second"));
    EXPECT_FALSE(delivered("Later"));
    EXPECT_EQ(main.rows[1].cells[3], "05/03/2024 22:45:00");
    EXPECT_TRUE(scheduler->lstSchedule().isEmpty());

    const QString line45(45, '=');
    QStringList expected = {"=============QUEUING SCHEDULE First================",
                            "=============QUEUING SCHEDULE Second================"};
    for (const QString name : {"First", "Second"})
        expected << line45 << "=====Beginning Scheduled Event===============" << line45
                 << "Schedule Name: " + name << "=============SCHEDULE FINISHED===============";
    QStringList seen;
    for (const QString& line : logLines())
        if (line.startsWith("=====") || line.startsWith("Schedule Name"))
            seen << line;
    seen.removeAll("======================Running Backup======================");
    EXPECT_EQ(seen, expected);
}

// The earlier run's window, still counting down, is closed while the starter of the next
// set lets events through (after it has cleared the cancel of the last run): the close of a
// window whose run has ended cancels nothing, and the next set runs in a window of its own.
TEST_F(RunSchedulerTest, TheEarlierRunsWindowClosingAsTheNextSetStartsCancelsNothing) {
    ProcessingTimings slowClose = ProgressWindow::timings();
    slowClose.closeMs = 600000; // the countdown stays at its start
    ProgressWindow::setTimings(slowClose);
    addSet("First", "05/03/2024 22:30:00");
    addSet("Second", "05/03/2024 22:30:00");
    main.visible = false;
    bool posted = false;
    main.onSelectByName = [&](const QString& name) {
        frmProcessingLogic* earlier = ProgressWindow::loaded();
        if (name != "Second" || posted || !earlier)
            return;
        posted = true;
        QPointer<frmProcessingLogic> w(earlier);
        QTimer::singleShot(0, [w] {
            if (w)
                w->cmdClose_Click();
        });
    };
    start();

    ASSERT_TRUE(waitUntil(
        [&] { return logLines().count("=============SCHEDULE FINISHED===============") == 2; }, 30000));
    EXPECT_TRUE(posted);
    EXPECT_TRUE(delivered("First"));
    EXPECT_TRUE(delivered("Second"));
    EXPECT_EQ(statsValue("Second", "Status"), "Success");
    EXPECT_FALSE(statusLog().contains("BACKUP CANCEL/STOP BUTTON PRESSED"));
    EXPECT_FALSE(statusLog().contains("was not started"));
}

// The load of the progress window lets events through while the main window is hidden; a
// start that would be served in there (here at once) runs the set once all the same.
TEST_F(RunSchedulerTest, TheSetRunsOnceWhateverTheWindowsLoadLetsThrough) {
    ProcessingTimings t = ProgressWindow::timings();
    t.startMs = 0;
    t.closeMs = 600000; // the window stays after the run
    ProgressWindow::setTimings(t);
    addSet("First", "05/03/2024 22:30:00");
    main.visible = false;
    start();
    ASSERT_TRUE(waitUntil(
        [&] { return logLines().count("=============SCHEDULE FINISHED===============") == 1; }, 30000));
    EXPECT_TRUE(delivered("First"));
    EXPECT_EQ(logLines().count("======================Running Backup======================"), 1);
}

// A set whose start is spoilt (another set loaded while the starter let events through)
// is not dropped: the log and its row say why, it stays first in the queue and runs next.
TEST_F(RunSchedulerTest, ASetThatCannotStartSaysWhyAndStaysQueued) {
    addSet("First", "05/03/2024 22:30:00");
    addSet("Second", "05/03/2024 22:30:00");
    main.visible = false;
    int secondStarts = 0;
    QString rowOnRetry;
    main.onSelectByName = [&](const QString& name) {
        // The starter's own load follows its "Schedule Name" line.
        if (name != "Second" || logLines().value(logLines().size() - 1) != "Schedule Name: Second")
            return;
        ++secondStarts;
        if (secondStarts == 1)
            QTimer::singleShot(0, [&] { SetLoader::LoadBackup(main, "First"); });
        else if (secondStarts == 2)
            rowOnRetry = main.rows[1].cells[5];
    };
    start();

    ASSERT_TRUE(waitUntil([&] { return delivered("Second"); }, 30000));
    ASSERT_TRUE(waitUntil(
        [&] { return logLines().count("=============SCHEDULE FINISHED===============") == 3; }, 30000));
    EXPECT_TRUE(delivered("First"));
    EXPECT_EQ(statsValue("Second", "Status"), "Success");
    EXPECT_EQ(statusLog().count("The backup set Second was not started: another backup set was loaded as it "
                                "started.  It stays queued."),
              1);
    EXPECT_EQ(rowOnRetry, "Not started: another backup set was loaded as it started. It stays queued.");
    EXPECT_EQ(logLines().count("Schedule Name: Second"), 2);
    EXPECT_TRUE(scheduler->lstSchedule().isEmpty());
}

TEST_F(RunSchedulerTest, ANextRunTextThatIsNoDateIsSkippedAndTheRowsAfterItAreChecked) {
    addSet("Broken", "someday soon");
    addSet("After", "05/03/2024 22:30:00");
    addSet("Short", "05/03/2024");
    start();
    scheduler->tmrScheduler.stop();
    scheduler->tmrProcessSchedule.stop();
    scheduler->dueCheck(true);
    EXPECT_EQ(scheduler->lstSchedule(), QStringList{"After"});
    EXPECT_EQ(main.rows[1].cells[3], "");
    EXPECT_EQ(main.rows[1].cells[4], "Running...");
    EXPECT_TRUE(scheduler->tmrProcessSchedule.isActive());
    // The rows say why they will not start, and the log says it once.
    EXPECT_EQ(main.rows[0].cells[3], "Invalid start date or time");
    EXPECT_EQ(main.rows[2].cells[3], "Invalid start date or time");
    scheduler->dueCheck(true);
    EXPECT_EQ(scheduler->lstSchedule(), QStringList{"After"});
    const QString log = statusLog();
    EXPECT_EQ(log.count("The backup set Broken is not started: its next run time \"someday soon\" is no "
                        "date and time."),
              1);
    EXPECT_EQ(log.count("The backup set Short is not started"), 1);
}

// With the real timer intervals: the dispatcher starts a run and returns, so the due
// checks go on while it runs. The first set's mail waits for a server that greets late.
TEST_F(RunSchedulerTest, ASetFallingDueDuringAnotherSetsRunIsQueuedAndRunsAfterIt) {
    const QString spool = dir.filePath("spool");
    SmtpPeer peer(spool, "plain", {}, {}, {}, 3000);
    ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
    for (const auto& [key, value] : {std::pair<QString, QString>{"txtEmailFrom", "backup@example.com"},
                                     {"txtServer", "127.0.0.1"},
                                     {"txtPort", QString::number(peer.port())}})
        modSettings::SaveMachineSetting(AppProductName, "Settings", key, value);
    BackupSet mailed = basicSet("Mailed");
    mailed.DestCount = 1;
    mailed.Destinations[1].Type = 3;
    mailed.Destinations[1].EmailID = "owner@example.com";
    writeSet(mailed, {source});
    main.addRow("Mailed");
    main.rows.last().cells[3] = "05/03/2024 22:30:00";
    addSet("Later", "05/03/2024 22:31:00");
    main.visible = false;
    ProgressWindow::setTimings(ProcessingTimings{});
    scheduler = std::make_unique<RunScheduler>(main);

    QStringList queuedDuringARun;
    QObject::connect(scheduler.get(), &RunScheduler::setQueued, [&](const QString& name) {
        const frmProcessingLogic* w = ProgressWindow::loaded();
        if (w && w->running())
            queuedDuringARun << name;
    });
    // Once the first run is under way (it runs inside a timer's handler), the clock
    // reaches the second set's minute.
    bool moved = false;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const frmProcessingLogic* w = ProgressWindow::loaded();
        if (!moved && w && w->running()) {
            moved = true;
            Clock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(22, 31, 5)));
        }
    });
    watch.start();
    ASSERT_TRUE(waitUntil(
        [&] { return logLines().count("=============SCHEDULE FINISHED===============") == 2; }, 60000));
    EXPECT_EQ(queuedDuringARun, QStringList{"Later"});
    EXPECT_EQ(statsValue("Mailed", "Status"), "Success");
    EXPECT_TRUE(QFileInfo::exists(spool + "/1.eml"));
    EXPECT_TRUE(delivered("Later"));
    const QStringList lines = logLines();
    EXPECT_LT(lines.indexOf("=============QUEUING SCHEDULE Later================"),
              lines.indexOf("=============SCHEDULE FINISHED==============="));
    EXPECT_LT(lines.indexOf("=============SCHEDULE FINISHED==============="),
              lines.indexOf("Schedule Name: Later"));
}

TEST_F(RunSchedulerTest, BackupAllQueuesEverySetAfterTheQuestion) {
    addSet("A");
    addSet("B", "06/03/2024 08:00:00");
    start();
    scheduler->tmrScheduler.stop();
    ScriptedMessageBoxes boxes;
    boxes.answers = {MsgBox::vbNo, MsgBox::vbYes};
    scheduler->mnuBackupAll_Click();
    EXPECT_TRUE(scheduler->lstSchedule().isEmpty());
    ASSERT_EQ(boxes.asked.size(), 1);
    EXPECT_EQ(boxes.asked[0].text,
              "Are you sure you want to backup all items now?\r\n\r\nThey will be scheduled to "
              "begin immediately.  Large backups could take a long time to complete");
    EXPECT_EQ(boxes.asked[0].title, "Really start all backups now?");
    EXPECT_EQ(boxes.asked[0].buttons(), MsgBox::vbYesNo);

    main.visible = false;
    scheduler->mnuBackupAll_Click();
    EXPECT_EQ(scheduler->lstSchedule(), (QStringList{"A", "B"}));
    EXPECT_EQ(main.rows[1].cells[3], "");
    EXPECT_EQ(main.rows[1].cells[4], "Running...");
    ASSERT_TRUE(
        waitUntil([&] { return delivered("A") && delivered("B") && !RunScheduler::runActive(); }, 30000));
}

TEST_F(RunSchedulerTest, ACancelBeforeTheRunBeganLetsTheQueueGoOn) {
    ProcessingTimings t = ProgressWindow::timings();
    t.startMs = 400;
    ProgressWindow::setTimings(t);
    addSet("Stopped", "05/03/2024 22:30:00");
    addSet("Next", "05/03/2024 22:30:00");
    main.visible = false;
    start();
    // The first window is closed as soon as it is there, before its run starts.
    bool closed = false;
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        frmProcessingLogic* w = ProgressWindow::loaded();
        if (!closed && w && w->runPending() && !w->running()) {
            closed = true;
            w->cmdClose_Click();
        }
    });
    watch.start();
    ASSERT_TRUE(waitUntil(
        [&] { return logLines().count("=============SCHEDULE FINISHED===============") == 2; }, 30000));
    EXPECT_TRUE(closed);
    EXPECT_FALSE(delivered("Stopped"));
    EXPECT_TRUE(delivered("Next"));
    EXPECT_EQ(statusLog().count("Schedule Name: "), 2);
    EXPECT_EQ(statusLog().count("======================Running Backup======================"), 1);
}

TEST_F(RunSchedulerTest, ManualRunUsesTheRowsLastRunTimeAndIsRefusedWhileBusy) {
    addSet("Hand");
    main.rows[0].cells[2] = "";
    start();
    main.selected = 0;
    ASSERT_TRUE(SetLoader::LoadBackup(main, "Hand"));

    main.restoring = true; // a restore holds the loaded set
    scheduler->mnuFileExecute_Click();
    EXPECT_EQ(ProgressWindow::loaded(), nullptr);
    EXPECT_FALSE(delivered("Hand"));

    main.restoring = false;
    // Pressing Backup again while the run is going does nothing.
    int refusedWhileRunning = 0;
    QTimer again;
    again.setInterval(2);
    QObject::connect(&again, &QTimer::timeout, [&] {
        frmProcessingLogic* w = ProgressWindow::loaded();
        if (w && w->running()) {
            again.stop();
            scheduler->mnuFileExecute_Click();
            ++refusedWhileRunning;
        }
    });
    again.start();
    scheduler->mnuFileExecute_Click();
    EXPECT_EQ(LastRunTimeText, "01/01/1900 00:00:00 AM");
    EXPECT_EQ(SelectedSetIndex, 0);
    EXPECT_TRUE(delivered("Hand"));
    EXPECT_EQ(refusedWhileRunning, 1);
    EXPECT_EQ(statusLog().count("======================Running Backup======================"), 1);
    EXPECT_EQ(main.rows[0].cells[2], "05/03/2024 22:30:17");
}

TEST_F(RunSchedulerTest, AScheduledRunWithTheMainWindowShownWaitsForItsWindow) {
    addSet("Shown", "05/03/2024 22:30:00");
    start();
    bool sawModal = false, closed = false, closedBeforeTheEnd = false;
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (frmProcessingLogic* w = ProgressWindow::loaded(); w && w->isModal() && w->isVisible()) {
            if (!sawModal)
                QObject::connect(w, &frmProcessingLogic::unloaded, &watch, [&] {
                    closed = true;
                    closedBeforeTheEnd =
                        !logLines().contains("=============SCHEDULE FINISHED===============");
                });
            sawModal = true;
        }
    });
    watch.start();
    ASSERT_TRUE(waitUntil(
        [&] { return logLines().contains("=============SCHEDULE FINISHED==============="); }, 30000));
    EXPECT_TRUE(sawModal);
    EXPECT_TRUE(delivered("Shown"));
    // The window had closed before the dispatcher logged the end: the countdown ran out.
    // Closing after the run cancels nothing, so no stop line is logged.
    EXPECT_TRUE(closed);
    EXPECT_TRUE(closedBeforeTheEnd);
    EXPECT_FALSE(
        logLines("Schedule Name: Shown").contains("=======BACKUP CANCEL/STOP BUTTON PRESSED========="));
    // The starter's rebuilds left the started set loaded and its row selected.
    EXPECT_EQ(LoadedSet.ItemName, "Shown");
    EXPECT_EQ(main.rebuilds, (QStringList{"0", "0"}));
}

TEST_F(RunSchedulerTest, AQueuedSetWhoseFileIsGoneDoesNotRun) {
    addSet("Gone", "05/03/2024 22:30:00");
    addSet("Here", "05/03/2024 22:30:00");
    QFile::remove(AppPaths::dataFolder() + "/Gone.tvx");
    main.visible = false;
    start();
    ASSERT_TRUE(waitUntil(
        [&] { return logLines().count("=============SCHEDULE FINISHED===============") == 2; }, 30000));
    EXPECT_TRUE(delivered("Here"));
    EXPECT_TRUE(
        statusLog().contains("The backup set Gone could not be loaded.  Its scheduled backup did not run."));
    EXPECT_EQ(statusLog().count("======================Running Backup======================"), 1);
}

} // namespace
