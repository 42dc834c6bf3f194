// An FTP destination with timestamp folders whose version folder name is already on the
// server when a run comes: what a run that failed left there, or a folder a user made with
// that name. The run's version goes into a folder it made itself (the next free name), a run
// that fails takes away the empty folders it made, pruning deletes the run's own version
// whole and never touches what is not the set's, and every listed row restores as its run
// saw it. A version whose folder holds a file that is not its own leaves the list once its
// own copies are gone, and its folder is named once.
#include "../engine/RunTestSupport.h"
#include "PeerProcess.h"
#include "RestoreTestSupport.h"
#include "RestoreThroughWindows.h"
#include "core/VersionRecord.h"
#include "core/WindowRegistry.h"
#include "engine/versions/DeliveryPaths.h"
#include "platform/Clock.h"
#include "restore/ui/RestoreWindows.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using RunTest::statsValue;

// The name of the version folder of a run of `set` at 14:`minute` (the runs of one minute
// share it).
QString runFolderAt(const QString& set, int minute) {
    return QStringLiteral("-2024_03_05--14_%1- ").arg(minute, 2, 10, QLatin1Char('0')) + set;
}
// A folder of the sources whose making the server refuses in the failing run.
const QString kRefused = QStringLiteral("refused-here");

// Every file and folder below `root`, hidden ones too, one a line.
std::string serverTree(const QString& root) {
    return RunTest::entriesBelow(root).join('\n').toStdString();
}

// The files below `root`, by their path relative to it.
QStringList serverFiles(const QString& root) {
    QStringList all;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        all << QDir(root).relativeFilePath(it.next());
    all.sort();
    return all;
}

// The last part of the folder the version line names.
QString versionFolderLeaf(const QString& line) {
    return VersionRecord::parse(line).folder().section('/', -1);
}

class FtpVersionFolderTaken : public ::testing::Test {
protected:
    void SetUp() override {
        RunTest::setUpProgram();
        WindowRegistry::clear();
        RestoreWindows::registerAll();
        scheduler = std::make_unique<RunScheduler>(main, RunTest::fastScheduler());
    }
    void TearDown() override {
        scheduler.reset();
        ProgressWindow::releaseAll();
        WindowRegistry::clear();
    }
    void runAt(const QString& set, const QTime& time) {
        Clock::setFixed(QDateTime(QDate(2024, 3, 5), time));
        RunTest::runByHand(main, *scheduler, set);
    }
    // Restores row `row` of `rows`: every file of `src` comes back as it is.
    void restoresWhole(const QString& set, int row, int rows, const QString& src, const QString& target) {
        QString shown;
        RestoreTest::restoreThroughWindows(main, set, row, rows, target, &shown);
        EXPECT_EQ(shown, "Done!");
        EXPECT_EQ(RestoreTest::treeOf(target + src), RestoreTest::treeOf(src));
    }

    // The set `set` of two files below <set>/src, its versions in minute folders on the server
    // of <set>/ftproot on `port`, of which it keeps one. Answers the source folder.
    QString makeSet(const QString& set, int compression, const QString& secondFolder, quint16 port) {
        const QString src = dir.filePath(set) + "/src";
        QDir().mkpath(dir.filePath(set) + "/ftproot/backups");
        RunTest::writeFile(src + "/a/one.txt", "one");
        RunTest::writeFile(src + "/" + secondFolder + "/two.txt", "two");
        BackupSet s = RunTest::basicSet(set);
        s.Compression = compression;
        RunTest::toFtp(s, port);
        RunTest::timestampedByMinute(s);
        s.TimeStamp.DeleteBackups = 1;
        s.TimeStamp.KeepVersions = 1;
        RunTest::writeSet(s, {src});
        return src;
    }

    QTemporaryDir dir;
    RunTest::TestMainWindow main;
    std::unique_ptr<RunScheduler> scheduler;
};

TEST_F(FtpVersionFolderTaken, TheRunTakesAFolderOfItsOwnAndEveryRowRestores) {
    struct Case {
        const char* name;
        int compression;
        QStringList failing; // the server's options in the run that fails ({} for none)
        bool delivered;      // that run put a file into its version folder before it failed
        bool usersFolder;    // a folder of the user's has the name, with a file in it
    };
    const Case cases[] = {
        {"copies: the run fails making a folder below its version folder",
         0,
         {"--answer", "MKD", kRefused, "550 Permission denied."},
         false,
         false},
        {"copies: a file delivered, then the run fails",
         0,
         {"--answer", "MKD", kRefused, "550 Permission denied."},
         true,
         false},
        {"one archive: its upload is refused",
         1,
         {"--answer", "STOR", ".part", "550 Not allowed."},
         false,
         false},
        {"a folder a user made with the name, a file of the user's in it", 0, {}, false, true},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString set = QString("Taken%1").arg(++round);
        const QString name = runFolderAt(set, 7);
        const QString root = dir.filePath(set);
        const QString ftpRoot = root + "/ftproot";
        const QString backups = ftpRoot + "/backups";
        QDir().mkpath(ftpRoot);
        auto peer = std::make_unique<FtpPeer>(ftpRoot, "tester", "secret", c.failing);
        ASSERT_TRUE(peer->started()) << peer->errorText().toStdString();
        const quint16 port = peer->port();
        const QString src = makeSet(set, c.compression, kRefused, port);

        QString leftover; // the folder the failed run or the user left with something in it
        if (!c.failing.isEmpty()) {
            // Without a file before it, the refused one is the first.
            if (!c.delivered) {
                ASSERT_TRUE(QFile::remove(src + "/a/one.txt"));
            }
            runAt(set, QTime(14, 7, 10));
            EXPECT_TRUE(statsValue(set, "Status").startsWith("FAILURE "))
                << statsValue(set, "Status").toStdString();
            EXPECT_TRUE(RunTest::versionLines(set).isEmpty());
            if (c.delivered) {
                // What it delivered stays and is named; the empty folders it made go.
                const QString rel = DeliveryPaths::relativeParent(src + "/x");
                EXPECT_EQ(serverFiles(backups), QStringList{name + "/" + rel + "/a/one.txt"})
                    << serverTree(backups);
                EXPECT_TRUE(RunTest::statusLog().contains("The files this run delivered stay in "
                                                          "ftp://127.0.0.1/backups/" +
                                                          name + ", which no version lists"));
                leftover = name;
            } else {
                // Nothing delivered: no folder of it is left.
                EXPECT_EQ(serverTree(backups), "");
            }
            RunTest::writeFile(src + "/a/one.txt", "one");
            peer.reset();
            peer = FtpPeer::onPort(port, ftpRoot, "tester", "secret");
            ASSERT_TRUE(peer && peer->started());
        }
        if (c.usersFolder) {
            RunTest::writeFile(backups + "/" + name + "/mine.txt", "the user's");
            leftover = name;
        }
        const QStringList leftFiles = serverFiles(backups);

        // A run of the same minute: its version lies in a folder of its own.
        runAt(set, QTime(14, 7, 40));
        ASSERT_EQ(statsValue(set, "Status"), "Success");
        QStringList lines = RunTest::versionLines(set);
        ASSERT_EQ(lines.size(), 1);
        const QString own = versionFolderLeaf(lines[0]);
        EXPECT_EQ(own, leftover.isEmpty() ? name : name + " (2)");
        QStringList ownFiles = serverFiles(backups);
        ownFiles.removeIf([&](const QString& f) { return !f.startsWith(own + "/"); });
        EXPECT_EQ(ownFiles.size(), c.compression == 1 ? 1 : 2) << serverTree(backups);
        for (const QString& f : leftFiles)
            EXPECT_TRUE(QFileInfo::exists(backups + "/" + f)) << f.toStdString();
        restoresWhole(set, 0, 1, src, root + "/restored1");

        // The next minute's run keeps one version: the earlier one goes whole, and what is
        // not the set's stays as it was.
        RunTest::writeFile(src + "/a/one.txt", "one, changed");
        runAt(set, QTime(14, 8, 10));
        EXPECT_EQ(statsValue(set, "Status"), "Success");
        lines = RunTest::versionLines(set);
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(versionFolderLeaf(lines[0]), runFolderAt(set, 8));
        if (own != leftover) {
            EXPECT_FALSE(QFileInfo::exists(backups + "/" + own)) << serverTree(backups);
        }
        QStringList rest = serverFiles(backups);
        rest.removeIf([&](const QString& f) { return f.startsWith(runFolderAt(set, 8) + "/"); });
        EXPECT_EQ(rest, leftFiles) << serverTree(backups);
        EXPECT_FALSE(RunTest::statusLog().contains("could not be deleted"));
        restoresWhole(set, 0, 1, src, root + "/restored2");
    }
}

// A version whose folder on the server holds a file that is not its own (a user put it
// there): pruning deletes the version's own copies, the server keeps the folder, and the
// version leaves the list all the same; the folder is named once.
TEST_F(FtpVersionFolderTaken, AVersionWhoseFolderHoldsAFileNotItsOwnLeavesTheList) {
    for (const int compression : {0, 1}) {
        SCOPED_TRACE(compression == 0 ? "copies" : "one archive");
        const QString set = QString("Kept%1").arg(compression);
        const QString name = runFolderAt(set, 7);
        const QString root = dir.filePath(set);
        const QString ftpRoot = root + "/ftproot";
        const QString backups = ftpRoot + "/backups";
        QDir().mkpath(ftpRoot);
        FtpPeer peer(ftpRoot, "tester", "secret");
        ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
        const QString src = makeSet(set, compression, "b", peer.port());

        runAt(set, QTime(14, 7));
        ASSERT_EQ(statsValue(set, "Status"), "Success");
        RunTest::writeFile(backups + "/" + name + "/mine.txt", "the user's");

        const QString named = "Old version deleted: 127.0.0.1 /backups/" + name;
        RunTest::writeFile(src + "/a/one.txt", "one, changed");
        RunTest::SummaryWatch summary;
        runAt(set, QTime(14, 8));
        EXPECT_EQ(statsValue(set, "Status"), "Success");
        EXPECT_TRUE(summary.text().contains("1 old version(s) deleted whose folder stays on the FTP server"))
            << summary.text().toStdString();
        QStringList lines = RunTest::versionLines(set);
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(versionFolderLeaf(lines[0]), runFolderAt(set, 8));
        EXPECT_EQ(serverFiles(backups + "/" + name), QStringList{"mine.txt"}) << serverTree(backups);
        EXPECT_EQ(RunTest::statusLog().count(named), 1);
        restoresWhole(set, 0, 1, src, root + "/restored1");

        // Named once: the next run has nothing more to say of it.
        RunTest::writeFile(src + "/b/two.txt", "two, changed");
        runAt(set, QTime(14, 9));
        EXPECT_EQ(statsValue(set, "Status"), "Success");
        EXPECT_EQ(RunTest::statusLog().count(named), 1);
        EXPECT_FALSE(RunTest::statusLog().contains("could not be deleted"));
        EXPECT_EQ(serverFiles(backups + "/" + name), QStringList{"mine.txt"});
        restoresWhole(set, 0, 1, src, root + "/restored2");
    }
}

} // namespace
