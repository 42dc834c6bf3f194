// An FTP server that refuses some names: names that begin with "." (the hidden names an
// upload first goes up under) and names that hold a backslash. An upload cut short there
// never costs the earlier copy, and a file whose own name is refused is named as the
// user's file and is not offered from that run's version.
#include "../engine/RunTestSupport.h"
#include "FtpRestoreFixture.h"
#include "PeerProcess.h"
#include "RestoreTestSupport.h"
#include "RestoreThroughWindows.h"
#include "core/Globals.h"
#include "core/WindowRegistry.h"
#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "restore/ui/RestoreWindows.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using RunTest::statsValue;

class FtpRefusedNames : public RestoreTest::FtpRestoreFixture {
protected:
    void runByHand(const QString& name) {
        if (main.findSetRow(name) < 0)
            main.addRow(name);
        RunTest::runByHand(main, *scheduler, name);
    }
    BackupSet ftpSet(const QString& name, quint16 port) {
        BackupSet s = RunTest::basicSet(name);
        RunTest::toFtp(s, port);
        return s;
    }
};

TEST_F(FtpRefusedNames, AnUploadCutShortOnAServerRefusingDotNamesLeavesTheEarlierCopyWhole) {
    // The first upload that brings a megabyte loses its connection: the second run's. The
    // upload went up under a temporary name the server takes, so the earlier version's
    // archive stays whole under its name and restores whole; the log says what the server
    // refused. The next run delivers, and nothing of the program's is left beside it.
    FtpPeer peer(ftpRoot, "tester", "secret", {"--no-dot-names", "--drop-upload-after", "1000000"});
    ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
    const QString src = dir.filePath("dots");
    const QByteArray first = RestoreTest::randomBytes(200000, 1);
    ASSERT_TRUE(RestoreTest::writeFile(src + "/big.bin", first));
    BackupSet s = ftpSet("Dots", peer.port());
    s.Compression = 1;
    s.UseTimeStamp = false;
    RunTest::writeSet(s, {src});
    const QString archive = ftpRoot + "/backups/Dots.zip";

    runByHand("Dots");
    ASSERT_EQ(statsValue("Dots", "Status"), "Success");
    const QByteArray delivered = RestoreTest::readFile(archive);
    ASSERT_FALSE(delivered.isEmpty());
    QString log = RunTest::statusLog();
    EXPECT_TRUE(log.contains("The FTP server refuses the name .Dots.zip.")) << log.toStdString();
    EXPECT_FALSE(log.contains("allows no rename")) << log.toStdString();
    EXPECT_EQ(QDir(ftpRoot + "/backups").entryList(QDir::Files | QDir::Hidden), QStringList{"Dots.zip"});

    ASSERT_TRUE(RestoreTest::writeFile(src + "/big.bin", RestoreTest::randomBytes(3000000, 2)));
    runByHand("Dots");
    const QString status = statsValue("Dots", "Status");
    EXPECT_TRUE(status.startsWith("FAILURE ")) << status.toStdString();
    EXPECT_EQ(RestoreTest::readFile(archive), delivered);
    EXPECT_EQ(QDir(ftpRoot + "/backups").entryList(QDir::Files | QDir::Hidden), QStringList{"Dots.zip"});

    QString shown;
    RestoreTest::restoreThroughWindows(main, "Dots", 0, 1, dir.filePath("restored"), &shown);
    EXPECT_EQ(shown, "Done!") << shown.toStdString();
    EXPECT_EQ(RestoreTest::readFile(dir.filePath("restored") + src + "/big.bin"), first);

    runByHand("Dots");
    EXPECT_EQ(statsValue("Dots", "Status"), "Success");
    EXPECT_NE(RestoreTest::readFile(archive), delivered);
    EXPECT_EQ(QDir(ftpRoot + "/backups").entryList(QDir::Files | QDir::Hidden), QStringList{"Dots.zip"});
}

TEST_F(FtpRefusedNames, AFileWhoseNameTheServerRefusesIsNamedAndNotOfferedFromThatVersion) {
    // Per-file archives and encrypted copies: the status names the user's file (not the
    // form the run made of it in its own folder), and the version of that run does not
    // hold it, so a restore of it offers the rest and ends whole.
    struct Case {
        const char* layout;
        int compression;
        bool encrypted;
    };
    const Case cases[] = {{"per-file archives", 2, false}, {"encrypted copies", 0, true}};
    FtpPeer peer(ftpRoot, "tester", "secret", {"--no-dot-names"});
    ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
    const QString src = dir.filePath("refused");
    ASSERT_TRUE(RestoreTest::writeFile(src + "/a.txt", "alpha"));
    ASSERT_TRUE(RestoreTest::writeFile(src + "/back\\slash.txt", "a name with a backslash"));
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        const QString name = QString("Refused%1").arg(++n);
        BackupSet s = ftpSet(name, peer.port());
        s.Compression = c.compression;
        s.UseTimeStamp = true;
        if (c.encrypted) {
            s.ProtectData = 1;
            s.BFPassword = "key";
        }
        RunTest::writeSet(s, {src});
        runByHand(name);
        const QString status = statsValue(name, "Status");
        EXPECT_TRUE(status.startsWith("Success, but")) << status.toStdString();
        EXPECT_TRUE(status.contains("Not backed up: " + src + "/back\\slash.txt (")) << status.toStdString();
        EXPECT_FALSE(status.contains("brevant-run-")) << status.toStdString();

        QString shown;
        const QString target = dir.filePath("restored" + name);
        const QStringList offered = RestoreTest::restoreThroughWindows(main, name, 0, 1, target, &shown);
        EXPECT_FALSE(offered.join("|").contains("slash")) << offered.join("|").toStdString();
        EXPECT_TRUE(offered.join("|").contains("a.txt")) << offered.join("|").toStdString();
        EXPECT_EQ(shown, "Done!") << shown.toStdString();
        EXPECT_EQ(RestoreTest::readFile(target + src + "/a.txt"), "alpha");
        EXPECT_FALSE(QFileInfo::exists(target + src + "/back\\slash.txt"));
    }
}

TEST_F(FtpRefusedNames, AnIncrementalRunTakesAFileTheServerRefusedAgain) {
    // The refused file was not backed up: the next incremental run takes it again (and
    // names it again), while the file the server took stays passed over as unchanged.
    FtpPeer peer(ftpRoot, "tester", "secret", {"--no-dot-names"});
    ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
    const QString src = dir.filePath("again");
    ASSERT_TRUE(RestoreTest::writeFile(src + "/a.txt", "alpha"));
    ASSERT_TRUE(RestoreTest::writeFile(src + "/back\\slash.txt", "a name with a backslash"));
    // The runs' clock an hour ahead: the files are older than either run.
    Clock::setFixed(QDateTime::currentDateTime().addSecs(3600));
    BackupSet s = ftpSet("Again", peer.port());
    s.Compression = 2;
    s.BackupType = 1;
    s.UseTimeStamp = false;
    RunTest::writeSet(s, {src});
    runByHand("Again");
    ASSERT_TRUE(statsValue("Again", "Status").contains("Not backed up: " + src + "/back\\slash.txt"));
    QFile::remove(AppPaths::inProgramFolder("status.log"));
    runByHand("Again");
    const QString log = RunTest::statusLog();
    EXPECT_TRUE(log.contains("Adding Incremental Backup File: " + src + "/back\\slash.txt"))
        << log.toStdString();
    EXPECT_TRUE(log.contains("Skipping Incremental Backup File: " + src + "/a.txt")) << log.toStdString();
    EXPECT_TRUE(statsValue("Again", "Status").contains("Not backed up: " + src + "/back\\slash.txt"));
}

} // namespace
