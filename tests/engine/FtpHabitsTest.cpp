// What the runs learn of an FTP server's refusals, over several runs against the test
// server with its refusals switched between runs: a habit is learnt from more than one
// answer, belongs to its destination's folder, is tried again now and then and goes once
// the server no longer refuses, and no server gains one more kept copy per file and run.
#include "RunTestSupport.h"

#include "PeerProcess.h"
#include "engine/ftp/FtpServerHabits.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace RunTest;

namespace {

class FtpHabitsTest : public ::testing::Test {
protected:
    void SetUp() override {
        setUpProgram();
        ftpRoot = dir.filePath("ftproot");
        QDir().mkpath(ftpRoot + "/backups");
        refusals = dir.filePath("refusals.txt");
        commands = dir.filePath("commands.txt");
        scheduler = std::make_unique<RunScheduler>(main, fastScheduler());
    }
    void TearDown() override {
        scheduler.reset();
        ProgressWindow::releaseAll();
    }

    void runByHand(const QString& name) { RunTest::runByHand(main, *scheduler, name); }

    BackupSet ftpSet(const QString& name, quint16 port, const QString& folder = "/backups") {
        BackupSet set = basicSet(name);
        toFtp(set, port, folder);
        return set;
    }

    void refuse(const QString& options) { writeFile(refusals, options.toUtf8()); }
    QString habits() const { return QString::fromUtf8(readFile(AppPaths::dataFolder() + "/ftpservers.txt")); }
    // How many files the last run sent (the commands file is emptied before each run).
    int stores() const {
        static const QRegularExpression stor("^STOR ", QRegularExpression::MultilineOption);
        return QString::fromUtf8(readFile(commands)).count(stor);
    }
    // What the folder holds besides the named files.
    static QStringList othersIn(const QString& folder, const QStringList& names) {
        QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        for (const QString& n : names)
            left.removeAll(n);
        return left;
    }

    QTemporaryDir dir;
    QString ftpRoot, refusals, commands;
    TestMainWindow main;
    std::unique_ptr<RunScheduler> scheduler;
};

TEST_F(FtpHabitsTest, AServerThatRenamesNothingIsLearntAndNoCopyPilesUp) {
    // A server that renames nothing but deletes (a rename command denied), and an account
    // that may only upload (no rename, no delete): once learnt, each file goes up once, and
    // over six runs at most one copy is kept, named plainly in the status of the run that
    // left it; each run that overwrites an earlier copy says so in its status. Copies and
    // one archive alike.
    struct Case {
        const char* server;
        QStringList options;
        int learntBy;   // the run after which each file goes up once
        int keptAtMost; // hidden copies on the server at any time
    };
    const Case cases[] = {
        {"renames nothing", {"--no-rename"}, 2, 0},
        {"takes uploads only", {"--no-rename", "--no-delete-part"}, 1, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        for (const int compression : {0, 1}) {
            SCOPED_TRACE(c.server);
            SCOPED_TRACE(compression);
            FtpPeer peer(ftpRoot, "tester", "secret", c.options + QStringList{"--commands", commands});
            ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
            const QString name = QString("Only%1").arg(++n);
            const QString src = dir.filePath(name);
            const QString remote = "/backups/" + name;
            QDir().mkpath(ftpRoot + remote);
            const QString folder = ftpRoot + remote + (compression == 0 ? src : QString());
            const QStringList names =
                compression == 0 ? QStringList{"a.txt", "b.txt"} : QStringList{name + ".zip"};
            BackupSet set = ftpSet(name, peer.port(), remote);
            set.Compression = compression;
            set.UseTimeStamp = false;
            for (int run = 1; run <= 6; ++run) {
                SCOPED_TRACE(run);
                writeFile(src + "/a.txt", "alpha " + QByteArray::number(run));
                writeFile(src + "/b.txt", "beta " + QByteArray::number(run));
                if (run == 1)
                    writeSet(set, {src});
                QFile::remove(commands);
                SummaryWatch summary;
                runByHand(name);
                const QString status = statsValue(name, "Status");
                EXPECT_TRUE(status.startsWith("Success")) << status.toStdString();
                if (compression == 0) {
                    EXPECT_EQ(readFile(folder + "/a.txt"), "alpha " + QByteArray::number(run));
                    EXPECT_EQ(readFile(folder + "/b.txt"), "beta " + QByteArray::number(run));
                } else {
                    EXPECT_GT(QFileInfo(folder + "/" + names[0]).size(), 0);
                }
                // Nothing lands beside the destination's folder (a probe of a kept copy
                // leaves the session where it found it).
                EXPECT_FALSE(QFileInfo::exists(ftpRoot + "/tmp"));
                const QStringList kept = othersIn(folder, names);
                EXPECT_LE(kept.size(), c.keptAtMost) << kept.join(", ").toStdString();
                EXPECT_FALSE(status.contains("broken upload")) << status.toStdString();
                if (run == 1 && c.keptAtMost > 0) {
                    // Named for what it is where the user looks.
                    EXPECT_TRUE(status.contains("is kept on the FTP server as")) << status.toStdString();
                    EXPECT_TRUE(summary.text().contains("refuses to delete it"))
                        << summary.text().toStdString();
                }
                if (run > c.learntBy) {
                    EXPECT_EQ(stores(), names.size()) << readFile(commands).toStdString();
                }
                // Each earlier copy overwritten as its upload went is named where the user
                // looks: in the run's stored status, not in the log alone.
                for (const QString& file : names)
                    EXPECT_EQ(status.contains(file + " is replaced as the upload goes"), run > 1)
                        << file.toStdString() << ": " << status.toStdString();
            }
        }
    }
}

TEST_F(FtpHabitsTest, AHabitIsTriedAgainAndGoesOnceTheServerNoLongerRefuses) {
    // The server refuses until a habit is learnt, and then no longer: within the runs
    // before the habit is tried again it goes, the copy the server kept goes with it, and
    // the files take the hidden way again.
    struct Case {
        const char* server;
        QString refusing;
        QString later;
        const char* habit;
    };
    const Case cases[] = {
        {"keeps what is moved aside", "--no-rename-over --no-delete-aside", "--no-rename-over",
         "keeps-aside"},
        {"keeps the hidden uploads too", "--no-rename-over --no-delete-aside --no-delete-part",
         "--no-rename-over", "keeps-hidden"},
        {"takes uploads only", "--no-rename --no-delete-part", "", "renames-nothing"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server);
        QFile::remove(AppPaths::dataFolder() + "/ftpservers.txt");
        FtpPeer peer(ftpRoot, "tester", "secret", {"--refusals", refusals});
        ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
        refuse(c.refusing);
        const QString name = QString("Again%1").arg(++n);
        const QString src = dir.filePath(name);
        const QString folder = ftpRoot + "/backups" + src;
        writeFile(folder + "/a.txt", "the earlier a");
        writeFile(folder + "/b.txt", "the earlier b");
        BackupSet set = ftpSet(name, peer.port());
        set.Compression = 0;
        int run = 0;
        const auto runOnce = [&] {
            ++run;
            writeFile(src + "/a.txt", "alpha " + QByteArray::number(run));
            writeFile(src + "/b.txt", "beta " + QByteArray::number(run));
            if (run == 1)
                writeSet(set, {src});
            QFile::remove(AppPaths::inProgramFolder("status.log"));
            runByHand(name);
            EXPECT_EQ(readFile(folder + "/a.txt"), "alpha " + QByteArray::number(run)) << run;
            EXPECT_EQ(readFile(folder + "/b.txt"), "beta " + QByteArray::number(run)) << run;
        };
        while (run < 3 && !habits().contains(c.habit))
            runOnce();
        ASSERT_TRUE(habits().contains(c.habit)) << habits().toStdString();
        refuse(c.later);
        const int learnt = run;
        while (run < learnt + FtpServerHabits::kRunsBeforeRetry && habits().contains(c.habit))
            runOnce();
        EXPECT_FALSE(habits().contains(c.habit)) << run << ": " << habits().toStdString();
        runOnce();
        const QString log = statusLog();
        EXPECT_FALSE(log.contains("is replaced as the upload goes")) << log.toStdString();
        EXPECT_FALSE(log.contains("keeps the earlier copies")) << log.toStdString();
        EXPECT_EQ(statsValue(name, "Status"), "Success");
        const QStringList kept = othersIn(folder, {"a.txt", "b.txt"});
        EXPECT_TRUE(kept.isEmpty()) << kept.join(", ").toStdString();
    }
}

TEST_F(FtpHabitsTest, ARetryDeletesOnlyAKeptCopyOfItsOwnAndTakesTheOrdinaryWayWhenItIsGone) {
    // The habit is due to be tried again with the copy its line names, on a server that now
    // deletes: a copy whose folder is gone (pruned) lets the run go the ordinary way at once;
    // a line edited by hand or damaged that names anything but a hidden file of the program's
    // in the destination's folder deletes nothing, and the run goes the ordinary way too.
    struct Case {
        const char* what;
        QString kept;     // as the line names it, relative to /backups
        QString userFile; // a file of the user's it reaches on the server ("" for none)
    };
    const Case cases[] = {
        {"its folder is gone", "pruned/.a.txt.0123456789abcdef.prev", ""},
        {"a file of the user's", "keep.txt", "/backups/keep.txt"},
        {"a hidden name of the other kind", ".keep.txt.0123456789abcdef.part",
         "/backups/.keep.txt.0123456789abcdef.part"},
        {"outside the folder", "../outside/.a.txt.0123456789abcdef.prev",
         "/outside/.a.txt.0123456789abcdef.prev"},
        {"from the root", "/outside/.b.txt.0123456789abcdef.prev", "/outside/.b.txt.0123456789abcdef.prev"},
    };
    refuse("");
    FtpPeer peer(ftpRoot, "tester", "secret", {"--refusals", refusals});
    ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QString("Kept%1").arg(++n);
        const QString src = dir.filePath(name);
        const QString folder = ftpRoot + "/backups" + src;
        writeFile(folder + "/a.txt", "the earlier a");
        if (!c.userFile.isEmpty())
            writeFile(ftpRoot + c.userFile, "the user's own");
        // Relied on four times: the next run tries it again.
        writeFile(AppPaths::dataFolder() + "/ftpservers.txt",
                  QString("keeps-aside\t127.0.0.1\t%1\ttester\t/backups\t4\t%2\n")
                      .arg(peer.port())
                      .arg(c.kept)
                      .toUtf8());
        writeFile(src + "/a.txt", "alpha");
        BackupSet set = ftpSet(name, peer.port());
        set.Compression = 0;
        writeSet(set, {src});
        QFile::remove(AppPaths::inProgramFolder("status.log"));
        runByHand(name);
        const QString log = statusLog();
        EXPECT_EQ(statsValue(name, "Status"), "Success");
        EXPECT_EQ(readFile(folder + "/a.txt"), "alpha");
        if (!c.userFile.isEmpty()) {
            EXPECT_EQ(readFile(ftpRoot + c.userFile), "the user's own");
        }
        EXPECT_FALSE(log.contains("still refuses")) << log.toStdString();
        EXPECT_FALSE(log.contains("is replaced as the upload goes")) << log.toStdString();
        // The habit stays, for a later run to try the ordinary way again, without the copy.
        EXPECT_TRUE(habits().contains("keeps-aside")) << habits().toStdString();
        EXPECT_FALSE(habits().contains(c.kept)) << habits().toStdString();
        EXPECT_TRUE(othersIn(folder, {"a.txt"}).isEmpty());
    }
}

TEST_F(FtpHabitsTest, AHabitBelongsToItsFolderAndAnEarlierReleasesLineToTheAccount) {
    // Learnt in one folder of an account, a habit is not another folder's. A line as
    // earlier releases wrote it (by host, port and user) still stands for every folder.
    FtpPeer peer(ftpRoot, "tester", "secret", {"--refusals", refusals});
    ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
    QDir().mkpath(ftpRoot + "/backups/one");
    QDir().mkpath(ftpRoot + "/backups/two");
    const QString src = dir.filePath("per-folder");
    writeFile(src + "/a.txt", "alpha");
    writeFile(src + "/b.txt", "beta");
    BackupSet one = ftpSet("One", peer.port(), "/backups/one");
    one.Compression = 0;
    writeSet(one, {src});
    BackupSet two = ftpSet("Two", peer.port(), "/backups/two");
    two.Compression = 0;
    writeSet(two, {src});
    const QString oneFolder = ftpRoot + "/backups/one" + src;
    const QString twoFolder = ftpRoot + "/backups/two" + src;
    writeFile(oneFolder + "/a.txt", "the earlier a");
    writeFile(twoFolder + "/a.txt", "the earlier a");

    refuse("--no-rename-over --no-delete-aside");
    runByHand("One");
    runByHand("One");
    ASSERT_TRUE(habits().contains("keeps-aside")) << habits().toStdString();
    refuse("--no-rename-over");
    QFile::remove(AppPaths::inProgramFolder("status.log"));
    runByHand("Two");
    QString log = statusLog();
    EXPECT_FALSE(log.contains("keeps the earlier copies")) << log.toStdString();
    EXPECT_FALSE(log.contains("is replaced as the upload goes")) << log.toStdString();
    EXPECT_EQ(statsValue("Two", "Status"), "Success");
    EXPECT_EQ(readFile(twoFolder + "/a.txt"), "alpha");
    EXPECT_TRUE(othersIn(twoFolder, {"a.txt", "b.txt"}).isEmpty());

    // An earlier release's line for the account: the other folder keeps to it too.
    writeFile(AppPaths::dataFolder() + "/ftpservers.txt",
              QString("keeps-aside\t127.0.0.1\t%1\ttester\n").arg(peer.port()).toUtf8());
    refuse("--no-rename-over --no-delete-aside");
    writeFile(src + "/a.txt", "alpha 2");
    QFile::remove(AppPaths::inProgramFolder("status.log"));
    runByHand("Two");
    log = statusLog();
    EXPECT_TRUE(log.contains("The FTP server keeps the earlier copies moved aside, so the earlier copy of"))
        << log.toStdString();
    EXPECT_EQ(readFile(twoFolder + "/a.txt"), "alpha 2");
    EXPECT_TRUE(othersIn(twoFolder, {"a.txt", "b.txt"}).isEmpty());
}

} // namespace
