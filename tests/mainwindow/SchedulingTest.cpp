// The main window as the engine's scheduler and version pruning work on it.
#include "FileSizeLimit.h"
#include "LocalTimeZone.h"
#include "MainWindowTestSupport.h"

#include "core/BackupSet.h"
#include "core/WaitUntil.h"
#include "core/modGeneralSetText.h"
#include "core/modSettings.h"
#include "engine/run/frmProcessingLogic.h"
#include "engine/schedule/RunScheduler.h"
#include "mainwindow/frmMain.h"
#include "platform/Clock.h"
#include "platform/DateFormat.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <ctime>

using namespace MainWindowTest;

TEST(SchedulingTest, TheDueCheckQueuesASetOfTheMainWindowsListInItsMinute) {
    identity();
    Clock::setFixed(QDateTime(QDate(2024, 3, 14), QTime(10, 15, 40)));
    writeSet(folderSet("Alpha"));
    writeSet(folderSet("Beta"));
    TestView view;
    frmMain main(view);
    main.LoadBackupSets(-1);
    RunScheduler* scheduler = RunScheduler::instance();
    ASSERT_NE(scheduler, nullptr);
    EXPECT_TRUE(scheduler->tmrScheduler.isActive()); // from the window's creation

    main.setSetListCell(1, 3, "14/03/2024 10:15:00");
    scheduler->dueCheck(false);
    scheduler->tmrProcessSchedule.stop(); // this test starts no run
    EXPECT_EQ(scheduler->lstSchedule(), QStringList{"Beta"});
    EXPECT_EQ(main.setListCell(1, 3), "");
    EXPECT_EQ(main.setListCell(1, 4), "Running...");
    EXPECT_EQ(main.setListCell(0, 4), "Local/LAN");
}

TEST(SchedulingTest, LoadingASetThatKeepsFewerVersionsDeletesTheOldest) {
    identity();
    const QString dest = AppPaths::programFolder() + "/dest";
    auto version = [&](const QString& leaf) {
        const QString folder = dest + "/" + leaf;
        writeFile(folder + "/Alpha.zip", "zip");
        return "LAN|" + folder + "|" + folder + "/Alpha.zip|05/03/2024 10:00:00|1|1|0|";
    };
    BackupSet set = folderSet("Alpha", dest);
    set.UseTimeStamp = true;
    set.Compression = 1;
    set.ZIPName = "Alpha.zip";
    set.TimeStamp.DeleteBackups = 1;
    set.TimeStamp.KeepVersions = 1;
    set.LastFolder = "v2";
    writeSet(set);
    QString text = QString::fromUtf8(readFile(dataPath("Alpha.tvx")));
    text.replace("<VERSIONS>\r\n", "<VERSIONS>\r\n" + version("v2") + "\r\n" + version("v1") + "\r\n");
    ASSERT_TRUE(modGeneral::SaveProject("Alpha", text));

    TestView view;
    frmMain main(view);
    main.LoadBackupSets(-1);

    EXPECT_TRUE(QFileInfo(dest + "/v2").isDir());
    EXPECT_FALSE(QFileInfo(dest + "/v1").exists());
    const QString saved = QString::fromUtf8(readFile(dataPath("Alpha.tvx")));
    EXPECT_TRUE(saved.contains(dest + "/v2|"));
    EXPECT_FALSE(saved.contains(dest + "/v1|"));
}

namespace {

// A set run daily at `start` from `firstDay`, of a small folder, to a folder.
void writeDailySet(const QTemporaryDir& dir, const QString& name, const QString& firstDay,
                   const QString& start) {
    const QString source = dir.filePath("source");
    MainWindowTest::writeFile(source + "/notes.txt", "the notes\n");
    QDir().mkpath(dir.filePath("dest"));
    BackupSet set = folderSet(name, dir.filePath("dest"));
    set.Schedule.Scheduler = true;
    set.Schedule.Repeat = true;
    set.Schedule.SAccurancy = 0;
    set.Schedule.StartDate = firstDay;
    set.Schedule.StartTime = start;
    writeSet(set, {source});
}

int runsLogged() {
    return logTexts().count("======================Running Backup======================");
}

} // namespace

// A daily start that goes by while the machine sleeps (or in the hour the clocks skip when
// summer time begins) is not made up for; the next start is shown once the program looks
// again, and the set runs then. Woken in the very minute of a later start, it runs at once.
TEST(SchedulingTest, AStartThatWentByWithoutACheckIsFollowedByTheNextOne) {
    struct Case {
        const char* name;
        QByteArray zone;
        const char* start;
        std::pair<QDate, QTime> before; // the list is built: the first start is still to come
        const char* shown;              // ... and shows it
        qint64 asleepMs;                // the machine sleeps this long
        const char* awake;              // the next start shown on waking
        bool runsOnWaking;
        std::pair<QDate, QTime> next; // a moment in the minute of the start shown
    };
    const Case cases[] = {
        {"an ordinary night", "Europe/Berlin", "10:00:00", std::pair{QDate(2024, 3, 14), QTime(9, 59, 30)},
         "14/03/2024 10:00:00", 2 * 60 * 1000, "15/03/2024 10:00:00", false,
         std::pair{QDate(2024, 3, 15), QTime(10, 0, 10)}},
        {"summer time skips the start", "Europe/Berlin", "02:30:00",
         std::pair{QDate(2025, 3, 30), QTime(1, 59, 0)}, "30/03/2025 02:30:00", 2 * 60 * 1000,
         "31/03/2025 02:30:00", false, std::pair{QDate(2025, 3, 31), QTime(2, 30, 5)}},
        {"woken in the minute of the next start", "", "10:00:00",
         std::pair{QDate(2024, 3, 14), QTime(9, 59, 30)}, "14/03/2024 10:00:00", 24 * 3600 * 1000 + 40000, "",
         true, std::pair{QDate(2024, 3, 16), QTime(10, 0, 1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetProcessState();
        identity();
        LogEnabled = true;
        QDir(AppPaths::programFolder()).removeRecursively();
        LocalTimeZone zone(c.zone);
        QTemporaryDir dir;
        writeDailySet(dir, "Daily", "01/03/2024", c.start);
        // Local times are read in the zone the case sets.
        Clock::setFixed(QDateTime(c.before.first, c.before.second));
        TestView view;
        frmMain main(view);
        main.LoadBackupSets(-1);
        RunScheduler* scheduler = RunScheduler::instance();
        ASSERT_NE(scheduler, nullptr);
        scheduler->tmrScheduler.stop(); // the checks come when the test says
        scheduler->dueCheck(true);
        EXPECT_EQ(main.setListCell(0, 3), c.shown);

        Clock::advance(c.asleepMs);
        scheduler->dueCheck(true);
        if (c.runsOnWaking) {
            EXPECT_EQ(scheduler->lstSchedule(), QStringList{"Daily"});
        } else {
            EXPECT_TRUE(scheduler->lstSchedule().isEmpty());
            EXPECT_EQ(main.setListCell(0, 3), c.awake);
            Clock::setFixed(QDateTime(c.next.first, c.next.second));
            scheduler->dueCheck(true);
            EXPECT_EQ(scheduler->lstSchedule(), QStringList{"Daily"});
        }
        ASSERT_TRUE(waitUntil(
            [&] { return logTexts().contains("=============SCHEDULE FINISHED==============="); }, 30000));
        EXPECT_EQ(runsLogged(), 1);
        EXPECT_TRUE(logTexts().contains("Overall Status: Success")) << logTexts().join("\n").toStdString();
        // The following start is the next day's.
        EXPECT_EQ(main.setListCell(0, 3),
                  DateFormat::shortDate(Clock::now().date().addDays(1)) + " " + c.start);
        Clock::reset();
    }
}

// Started hidden in the very minute a set is due, the program runs it: the list built at
// the start still shows that minute's start, and the first check queues it.
TEST(SchedulingTest, ASetDueInTheMinuteOfAHiddenStartRuns) {
    identity();
    LogEnabled = true;
    modSettings::SaveUserSetting(AppProductName, "Settings", "Language", "English");
    modSettings::SaveUserSetting(AppProductName, "Settings", "showHelp", "0");
    QTemporaryDir dir;
    writeDailySet(dir, "Morning", "01/03/2024", "10:00:00");
    Clock::setFixed(QDateTime(QDate(2024, 3, 14), QTime(10, 0, 20)));
    OpenedWindows windows{{"frmLanguage", "Form8"}};
    TestView view;
    frmMain main(view, {"/silent"});
    main.Form_Load();
    EXPECT_FALSE(view.visible);
    EXPECT_EQ(main.setListCell(0, 3), "14/03/2024 10:00:00");
    ASSERT_TRUE(waitUntil(
        [&] { return logTexts().contains("=============SCHEDULE FINISHED==============="); }, 30000));
    EXPECT_TRUE(logTexts().contains("=============QUEUING SCHEDULE Morning================"));
    EXPECT_TRUE(logTexts().contains("Overall Status: Success"));
    // Once it ran, the list shows the next day's start, also when built again in that minute.
    main.LoadBackupSets(-1);
    EXPECT_EQ(main.setListCell(0, 3), "15/03/2024 10:00:00");
    Clock::reset();
}

// A scheduled run with the main window shown whose set file cannot take its outcome (the
// disk is full): the row says so, also after the starter and View > Refresh have built the
// list again from the files, which still hold the outcome before it; once a save of the
// set succeeds, the row reads the file again.
TEST(SchedulingTest, AnOutcomeTheSetFileCouldNotTakeStaysInItsRowUntilASaveSucceeds) {
    identity();
    ProcessingTimings fast;
    fast.startMs = 10;
    fast.dueCheckMs = 40;
    fast.followMs = 40;
    fast.closeMs = 5;
    ProgressWindow::setTimings(fast);
    QTemporaryDir dir;
    const QString source = dir.filePath("src");
    writeFile(source + "/a.txt", "alpha\n");
    const QString dest = dir.filePath("dest");
    QDir().mkpath(dest);
    BackupSet set = folderSet("Full", dest);
    // A long list of patterns makes the set file larger than the room the disk has left.
    constexpr rlim_t kRoom = 16 * 1024;
    QStringList skipped;
    for (int i = 0; i < 2000; ++i)
        skipped << QString("*.skip%1").arg(i);
    set.Exclude = skipped.join(';');
    writeSet(set, {source});
    ASSERT_GT(QFileInfo(dataPath("Full.tvx")).size(), qint64(kRoom));
    Clock::setFixed(QDateTime(QDate(2024, 3, 14), QTime(10, 15, 40)));
    TestView view;
    view.visible = true;
    frmMain main(view);
    main.LoadBackupSets(-1);
    const QString before = main.setListCell(0, 5);
    RunScheduler* scheduler = RunScheduler::instance();
    ASSERT_NE(scheduler, nullptr);
    bool finished = false;
    QObject::connect(scheduler, &RunScheduler::scheduledRunFinished, [&] { finished = true; });
    main.setSetListCell(0, 3, "14/03/2024 10:15:00");
    {
        FileSizeLimit limit(kRoom);
        ASSERT_TRUE(waitUntil([&] { return finished; }, 60000));
    }
    const QString failure = "FAILURE Could not save the backup set Full (";
    EXPECT_TRUE(main.setListCell(0, 5).startsWith(failure)) << main.setListCell(0, 5).toStdString();
    EXPECT_TRUE(main.setRows()[0].red);
    main.mnuViewRefresh_Click();
    EXPECT_TRUE(main.setListCell(0, 5).startsWith(failure)) << main.setListCell(0, 5).toStdString();
    EXPECT_TRUE(main.setRows()[0].red);

    QString text = LoadedSetText;
    ASSERT_TRUE(modGeneral::SaveProject("Full", text));
    main.mnuViewRefresh_Click();
    EXPECT_EQ(main.setListCell(0, 5), before);
    EXPECT_FALSE(main.setRows()[0].red);
    Clock::reset();
}
