// The main window as the engine's scheduler and version pruning work on it.
#include "MainWindowTestSupport.h"

#include "core/BackupSet.h"
#include "core/modGeneralSetText.h"
#include "engine/RunScheduler.h"
#include "mainwindow/frmMain.h"
#include "platform/Clock.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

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
