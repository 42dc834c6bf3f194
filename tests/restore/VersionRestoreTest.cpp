// A version restores what it holds: real backup runs make two versions, a file is deleted
// between them, and the older version offers and restores it. Lists of versions made
// before versions kept their own fall back to the set's latest list.
#include "../engine/RunTestSupport.h"
#include "RestoreTestSupport.h"
#include "core/VersionFileList.h"
#include "core/VersionRecord.h"
#include "restore/RestoreGlobals.h"
#include "restore/frmSelectFilesLogic.h"
#include "restore/frmVersionsLogic.h"

namespace {

class VersionRestore : public ::testing::Test {
protected:
    void SetUp() override {
        RunTest::setUpProgram();
        source = dir.filePath("src");
        dest = dir.filePath("dest");
        QDir().mkpath(dest);
        RestoreTest::writeFile(source + "/other/a.txt", "only in the first version\n");
        RestoreTest::writeFile(source + "/b.txt", "in both\n");
        scheduler = std::make_unique<RunScheduler>(main, RunTest::fastScheduler());
    }
    void TearDown() override {
        scheduler.reset();
        ProgressWindow::releaseAll();
    }

    void runByHand(const QString& name) { RunTest::runByHand(main, *scheduler, name); }

    // The set's two versions, the older one made while other/a.txt was still there.
    void makeTwoVersions(int compression) {
        BackupSet set = RunTest::basicSet("Kept");
        set.Compression = compression;
        set.UseTimeStamp = true;
        set.TimeStamp.Accurancy = 3;
        set.TimeStamp.TimeStampFormat = "-yyyy_mm_dd-#-hh_mm-";
        set.DestCount = 1;
        set.Destinations[1].Type = 1;
        set.Destinations[1].LocalFolder = dest;
        RunTest::writeSet(set, {source});
        Clock::setFixed(QDateTime(QDate(2024, 8, 1), QTime(9, 0, 0)));
        runByHand("Kept");
        QFile::remove(source + "/other/a.txt");
        Clock::setFixed(QDateTime(QDate(2024, 8, 1), QTime(9, 1, 0)));
        runByHand("Kept");
        ASSERT_EQ(RunTest::statsValue("Kept", "Status"), "Success");
    }

    // The paths the file selection offers for one version of the list.
    QStringList offered(const frmVersionsLogic::Row& row) {
        frmSelectFilesLogic s;
        s.setHandOver({"1", row.tag, {}, "0", "0", {}});
        s.Form_Load();
        QStringList out;
        for (const auto& r : s.rows)
            out << r.text;
        return out;
    }

    QTemporaryDir dir;
    QString source, dest;
    RunTest::TestMainWindow main;
    std::unique_ptr<RunScheduler> scheduler;
    RestoreTest::RecordingView view;
};

TEST_F(VersionRestore, AFileDeletedAfterAVersionIsOfferedAndRestoredFromIt) {
    for (int compression : {0, 1}) {
        SCOPED_TRACE(compression);
        QDir(dest).removeRecursively();
        QDir().mkpath(dest);
        QDir(AppPaths::dataFolder()).removeRecursively();
        RestoreTest::writeFile(source + "/other/a.txt", "only in the first version\n");
        makeTwoVersions(compression);

        frmVersionsLogic versions;
        versions.Form_Load("Kept");
        ASSERT_EQ(versions.rows.size(), 2);
        const QString a = source + "/other/a.txt";
        EXPECT_FALSE(offered(versions.rows[0]).contains(a));
        ASSERT_TRUE(offered(versions.rows[1]).contains(a));
        EXPECT_TRUE(offered(versions.rows[1]).contains(source + "/b.txt"));

        const QString target = dir.filePath(QString("restored%1").arg(compression));
        const RestoreHandOver h{"1", versions.rows[1].tag, target, QString::number(compression), "0", {}};
        ASSERT_TRUE(RestorePaths::writeRestoreList(RestorePaths::restoreListPath("Kept"), {a}, nullptr));
        CancelRequested = false; // the progress window's close leaves it set
        frmRestoringLogic w(view);
        w.setHandOver(h);
        w.RestoreBackup();
        EXPECT_FALSE(w.running());
        EXPECT_EQ(view.status, "Done!");
        EXPECT_EQ(RestoreTest::readFile(target + a), "only in the first version\n");
    }
}

TEST_F(VersionRestore, AVersionWithoutItsOwnListOffersTheLatestList) {
    makeTwoVersions(0);
    const QStringList lines = RunTest::versionLines("Kept");
    ASSERT_EQ(lines.size(), 2);
    // As a version made before the lists were kept.
    const QString older = VersionRecord::parse(lines[1]).folder();
    ASSERT_TRUE(QFile::remove(VersionFileList::path("Kept", VersionFileList::folderLocation(older))));
    EXPECT_EQ(RestorePaths::versionListPath("Kept", {"1", older, {}, "0", "0", {}}),
              RestorePaths::indexFilePath("Kept"));
    frmVersionsLogic versions;
    versions.Form_Load("Kept");
    ASSERT_EQ(versions.rows.size(), 2);
    EXPECT_FALSE(offered(versions.rows[1]).contains(source + "/other/a.txt"));
    EXPECT_TRUE(offered(versions.rows[1]).contains(source + "/b.txt"));
}

} // namespace
