// What a run killed (kill -9) while it delivered copies, or one archive per file, into a new
// timestamp folder on an FTP server left there: the next run of the set names the version
// folder that holds what the killed run delivered, removes the empty folders that run made
// (the version folder too when nothing is left in it) and touches no folder of the user's.
// The set delivers to a folder and to the server, every destination in each run.
#include "RunTestSupport.h"

#include "PeerProcess.h"
#include "engine/versions/DeliveryPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

const QString kSet = QStringLiteral("Killed Folders");
const QString kKilled = QStringLiteral("-2024_03_05- Killed Folders");
const QString kNext = QStringLiteral("-2024_03_06- Killed Folders");
const QString kLater = QStringLiteral("-2024_03_07- Killed Folders");
// The folder whose making the server never answers: the run is killed there.
const QString kStall = QStringLiteral("stall-here");

// The child of the test below, started only by it: runs the set until the parent kills it.
TEST(FtpKilledFoldersChild, DISABLED_RunsTheSet) {
    if (!RunTest::setUpAsChild("BREVANT_KILLED_FOLDERS"))
        GTEST_SKIP() << "started only by the test of a killed run's folders";
    Clock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 30)));
    RunTest::TestMainWindow main;
    RunScheduler scheduler(main, RunTest::fastScheduler());
    RunTest::runByHand(main, scheduler, kSet);
    std::fflush(nullptr);
    ::_exit(3); // never stalled
}

class FtpKilledRunFolders : public ::testing::Test {
protected:
    void SetUp() override {
        RunTest::setUpProgram();
        ftpRoot = dir.filePath("ftproot");
        backups = ftpRoot + "/backups";
        QDir().mkpath(backups);
        scheduler = std::make_unique<RunScheduler>(main, RunTest::fastScheduler());
    }
    void TearDown() override {
        scheduler.reset();
        ProgressWindow::releaseAll();
    }

    // Paths one a line: failures name them.
    static std::string listed(const QStringList& paths) { return paths.join('\n').toStdString(); }
    // Every file and folder below `root`, hidden ones too.
    static QStringList below(const QString& root) { return RunTest::entriesBelow(root); }

    QTemporaryDir dir;
    QString ftpRoot;
    QString backups;
    RunTest::TestMainWindow main;
    std::unique_ptr<RunScheduler> scheduler;
};

TEST_F(FtpKilledRunFolders, TheNextRunNamesWhatStaysAndRemovesTheEmptyFoldersTheKilledRunMade) {
    struct Case {
        const char* name;
        int compression;   // 0 copies, 2 one archive per file
        QStringList files; // below the source folder; the last lies in the folder that stalls
        bool delivered;    // whether a file reached the server before the kill
    };
    const QString stalled = "b/" + kStall + "/two.txt";
    const Case cases[] = {
        {"copies: a file delivered, then killed while making a folder", 0, {"a/one.txt", stalled}, true},
        {"copies: killed while making the folders of its first file", 0, {stalled}, false},
        {"one archive per file: a file delivered, then killed", 2, {"a/one.txt", stalled}, true},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString root = dir.filePath(QString("round%1").arg(++round));
        const QString src = root + "/src";
        for (const QString& f : c.files)
            RunTest::writeFile(src + "/" + f, "the bytes of " + f.toUtf8());
        QDir(backups).removeRecursively();
        QDir().mkpath(backups);
        const QString commands = root + "/commands.txt";
        FtpPeer peer(ftpRoot, "tester", "secret", {"--stall-first", "MKD", kStall, "--commands", commands});
        ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();

        BackupSet s = RunTest::basicSet(kSet);
        s.Compression = c.compression;
        s.UseTimeStamp = true;
        s.RotationType = 2; // every destination
        RunTest::toFtp(s, peer.port());
        s.DestCount = 2;
        s.Destinations[2] = s.Destinations[1];
        s.Destinations[1] = DestinationSlot{};
        s.Destinations[1].Type = 1;
        s.Destinations[1].LocalFolder = root + "/dest";
        QDir().mkpath(root + "/dest");
        QFile::remove(AppPaths::dataFolder() + "/" + kSet + ".tvx");
        RunTest::writeSet(s, {src});

        QProcessEnvironment env = RunTest::childEnvironment("BREVANT_KILLED_FOLDERS");
        ASSERT_TRUE(RunTest::runChildAndKill(env, "FtpKilledFoldersChild.*", [&] {
            return RunTest::readFile(commands).contains("MKD " + kStall.toUtf8());
        }));

        // The killed run's folders: the source folder's path below the version folder, and
        // below it the folder of each file it came to.
        const QString rel = DeliveryPaths::relativeParent(src + "/x");
        ASSERT_FALSE(rel.isEmpty());
        const QString killed = kKilled + "/" + rel;
        const QStringList killedState = below(backups);
        QStringList delivered; // below the source folder's path
        for (const QString& f : killedState)
            if (f.startsWith(killed + "/a/"))
                delivered << f;
        EXPECT_EQ(delivered.size(), c.delivered ? 1 : 0) << listed(killedState);
        QStringList expected;
        for (QString f = killed; f != "."; f = QFileInfo(f).path())
            expected << f;
        expected << killed + "/b";
        if (c.delivered)
            expected << killed + "/a" << delivered;
        expected.sort();
        ASSERT_EQ(listed(killedState), listed(expected));
        // The folder destination has its version; no version lists the server's folder.
        ASSERT_EQ(RunTest::versionLines(kSet).size(), 1);

        // Folders of the user's own, one in the killed run's version folder where it stays.
        QDir().mkpath(backups + "/mine");
        if (c.delivered)
            QDir().mkpath(backups + "/" + kKilled + "/mine");

        const QString note = "A run that did not end (its program was stopped) left what it delivered in "
                             "ftp://127.0.0.1/backups/" +
                             kKilled + ", which no version lists";
        const qsizetype notedBefore = RunTest::statusLog().count(note);
        Clock::setFixed(QDateTime(QDate(2024, 3, 6), QTime(9, 0)));
        RunTest::runByHand(main, *scheduler, kSet);
        EXPECT_EQ(RunTest::statsValue(kSet, "Status"), "Success");
        EXPECT_EQ(RunTest::statusLog().count(note), notedBefore + (c.delivered ? 1 : 0));

        // What the killed run delivered stays with the folders above it; the empty folder it
        // made went, and with nothing delivered its whole version folder.
        QStringList left = below(backups);
        left.removeIf([](const QString& f) { return f.startsWith(kNext); });
        expected = QStringList{"mine"};
        if (c.delivered) {
            expected += killedState;
            expected.removeAll(killed + "/b");
            expected << kKilled + "/mine";
        }
        expected.sort();
        EXPECT_EQ(listed(left), listed(expected));
        EXPECT_FALSE(below(backups + "/" + kNext + "/" + rel + "/b/" + kStall).isEmpty())
            << listed(below(backups));

        // Named once: a later run finds nothing more to say, and no mark is left.
        Clock::setFixed(QDateTime(QDate(2024, 3, 7), QTime(9, 0)));
        RunTest::writeFile(src + "/" + c.files.last(), "changed");
        RunTest::runByHand(main, *scheduler, kSet);
        EXPECT_EQ(RunTest::statsValue(kSet, "Status"), "Success");
        EXPECT_EQ(RunTest::statusLog().count(note), notedBefore + (c.delivered ? 1 : 0));
        left = below(backups);
        left.removeIf([](const QString& f) { return f.startsWith(kNext) || f.startsWith(kLater); });
        EXPECT_EQ(listed(left), listed(expected));
        EXPECT_EQ(QDir(AppPaths::dataFolder()).entryList({"*.delivering"}, QDir::Files | QDir::Hidden),
                  QStringList());
    }
}

} // namespace
