// An old version on the FTP server whose files cannot be deleted (the server refuses to delete
// one of its copies, so its folder cannot be removed either) stays listed with the reason.
// Loads of the set (a row click, Restore, Refresh) do not delete its files again one by one:
// it is tried again once a run, at the run's end, and the reason stays shown meanwhile.
#include "PeerProcess.h"
#include "RunTestSupport.h"
#include "core/VersionRecord.h"
#include "engine/versions/DeliveryPaths.h"
#include "engine/versions/VersionPruning.h"
#include "engine/versions/VersionReader.h"

using namespace RunTest;

namespace {

class NotDeletedVersion : public ::testing::Test {
protected:
    void SetUp() override {
        setUpProgram();
        VersionPruning::forgetJudged();
        scheduler = std::make_unique<RunScheduler>(main, fastScheduler());
    }
    void TearDown() override {
        scheduler.reset();
        ProgressWindow::releaseAll();
        VersionPruning::forgetJudged();
    }
    QTemporaryDir dir;
    TestMainWindow main;
    std::unique_ptr<RunScheduler> scheduler;
};

TEST_F(NotDeletedVersion, IsTriedAgainOnceARunAndKeepsItsReason) {
    const QString root = dir.filePath("ftp");
    QDir().mkpath(root + "/backups");
    // The server refuses to delete the copy of f0.txt.
    auto peer = std::make_unique<FtpPeer>(
        root, "tester", "secret", QStringList{"--answer", "DELE", "f0.txt", "550 Permission denied."});
    ASSERT_TRUE(peer->started()) << peer->errorText().toStdString();
    const quint16 port = peer->port();
    const QString source = dir.filePath("src");
    for (int i = 0; i < 5; ++i)
        writeFile(source + QString("/f%1.txt").arg(i), QByteArray("file ") + QByteArray::number(i));
    BackupSet set = basicSet("Kept");
    set.Compression = 0;
    toFtp(set, port);
    timestampedByMinute(set);
    set.TimeStamp.DeleteBackups = 1;
    set.TimeStamp.KeepVersions = 1;
    writeSet(set, {source});

    QDateTime at = QDateTime::currentDateTime();
    const auto run = [&] {
        at = at.addSecs(70);
        Clock::setFixed(at);
        runByHand(main, *scheduler, "Kept");
        // A version its pruning could not delete makes it no plain success.
        const QString status = statsValue("Kept", "Status");
        ASSERT_TRUE(status == "Success" || status.startsWith("Success, but ")) << status.toStdString();
    };
    const QString unpruned =
        "Success, but 1 old version(s) beyond the number to keep were not deleted, such as ";
    run();
    ASSERT_EQ(versionLines("Kept").size(), 1);
    const QString first = versionLines("Kept").at(0);
    const QString folder = root + VersionRecord::parse(first).folder();
    const QString kept = folder + "/" + DeliveryPaths::relativeParent(source + "/f0.txt") + "/f0.txt";
    ASSERT_TRUE(QFileInfo(kept).isFile());
    // Only the first version holds a copy of f0.txt.
    ASSERT_TRUE(QFile::remove(source + "/f0.txt"));
    const QString notDeleted =
        "Old version could not be deleted: 127.0.0.1 " + VersionRecord::parse(first).folder();
    const auto tries = [] { return statusLog().count("Old version could not be deleted"); };
    // What the versions window shows for the oldest row.
    const auto reasonOfFirst = [] {
        const auto rows = VersionReader::rowsOf("Kept");
        return rows.isEmpty() ? QString() : rows.last().kept;
    };

    run(); // its end prunes the first version: its other files go, f0.txt and its folder stay
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(statusLog().contains(notDeleted)) << statusLog().toStdString();
    EXPECT_TRUE(statsValue("Kept", "Status").startsWith(unpruned))
        << statsValue("Kept", "Status").toStdString();
    EXPECT_EQ(tries(), 1);
    ASSERT_EQ(versionLines("Kept").size(), 2);
    EXPECT_EQ(versionLines("Kept").at(1), first);
    EXPECT_TRUE(QFileInfo(kept).isFile());

    for (int load = 1; load <= 3; ++load) {
        SCOPED_TRACE(testing::Message() << "load " << load);
        ASSERT_TRUE(SetLoader::LoadBackup(main, "Kept"));
        EXPECT_EQ(tries(), 1) << "a load deleted again";
        EXPECT_EQ(VersionPruning::lastReport().keptNotDeleted, 1);
        EXPECT_TRUE(reasonOfFirst().contains("its files could not be deleted (its folder on the server "
                                             "could not be removed)"))
            << reasonOfFirst().toStdString();
    }

    // The next run tries it once more (its own start loads the set too), and the loads after
    // it do not; once the server lets the copy go, the run after that deletes it.
    run();
    if (HasFatalFailure())
        return;
    EXPECT_EQ(tries(), 2);
    ASSERT_TRUE(SetLoader::LoadBackup(main, "Kept"));
    EXPECT_EQ(tries(), 2);
    EXPECT_TRUE(versionLines("Kept").contains(first));
    peer.reset();
    peer = FtpPeer::onPort(port, root, "tester", "secret");
    ASSERT_TRUE(peer && peer->started());
    run();
    if (HasFatalFailure())
        return;
    EXPECT_FALSE(versionLines("Kept").contains(first));
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(statsValue("Kept", "Status"), "Success");
}

} // namespace
