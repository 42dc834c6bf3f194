// Two sets never write the same file: a run delivers nothing to a destination where it
// would write over another set's backup (the others go on), and a set file copied outside
// the program whose copies would be its original's files delivers into a folder of its own.
// On a folder and on the FTP server.
#include "RunTestSupport.h"

#include "PeerProcess.h"
#include "core/VersionFileList.h"
#include "core/VersionRecord.h"

#include <QTemporaryDir>

using namespace RunTest;

namespace {

class TwoSetsOneFile : public ::testing::Test {
protected:
    void SetUp() override {
        setUpProgram();
        source = dir.filePath("src");
        makeTree(source);
        scheduler = std::make_unique<RunScheduler>(main, fastScheduler());
    }
    void TearDown() override {
        scheduler.reset();
        ProgressWindow::releaseAll();
        Clock::reset();
    }

    void runByHand(const QString& name) { RunTest::runByHand(main, *scheduler, name); }

    // Destination `slot`: the folder /backups of the server at `port`.
    static void ftpSlot(BackupSet& set, int slot, quint16 port) {
        set.Destinations[slot].Type = 2;
        set.Destinations[slot].FTPHost = "127.0.0.1";
        set.Destinations[slot].FTPPort = QString::number(port);
        set.Destinations[slot].FTPUser = "tester";
        set.Destinations[slot].FTPPass = "secret";
        set.Destinations[slot].FTPFolder = "/backups";
        set.Destinations[slot].FTPPassive = true;
    }

    static void folderSlot(BackupSet& set, int slot, const QString& folder) {
        QDir().mkpath(folder);
        set.Destinations[slot].Type = 1;
        set.Destinations[slot].LocalFolder = folder;
    }

    QTemporaryDir dir;
    QString source;
    TestMainWindow main;
    std::unique_ptr<RunScheduler> scheduler;
};

struct Layout {
    const char* name;
    int compression;
    QString password;
};

const Layout kLayouts[] = {
    {"one archive", 1, ""},
    {"one archive, encrypted", 1, "pw-one"},
    {"copies", 0, ""},
    {"one archive per file, encrypted", 2, "pw-two"},
};

// "Docs" and then "Photos", of the same files and with the same archive name, without
// timestamp folders, to one folder and one FTP folder, Photos to a folder of its own as
// well, every destination each run: Photos' run writes nothing over Docs' backup in the
// shared places, fails them with the reason, and delivers to its own folder.
TEST_F(TwoSetsOneFile, ARunDoesNotWriteOverAnotherSetsBackup) {
    for (const Layout& layout : kLayouts) {
        SCOPED_TRACE(layout.name);
        const QString at = dir.filePath(QString("case-%1-%2").arg(layout.compression).arg(layout.password));
        const QString shared = at + "/usb", own = at + "/own", ftpRoot = at + "/ftp";
        QDir().mkpath(ftpRoot + "/backups");
        FtpPeer peer(ftpRoot);
        ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();

        const auto setOf = [&](const QString& name, int count) {
            BackupSet set = basicSet(name);
            set.Compression = layout.compression;
            set.ZIPName = "backup.zip";
            protectWith(set, layout.password);
            set.RotationType = 2;
            set.DestCount = count;
            folderSlot(set, 1, shared);
            ftpSlot(set, 2, peer.port());
            if (count == 3)
                folderSlot(set, 3, own);
            return set;
        };
        const QString docs = QString("Docs %1").arg(layout.compression) + layout.password;
        const QString photos = QString("Photos %1").arg(layout.compression) + layout.password;
        writeSet(setOf(docs, 2), {source});
        Clock::setFixed(QDateTime(QDate(2024, 5, 6), QTime(9, 0, 0)));
        runByHand(docs);
        ASSERT_EQ(statsValue(docs, "Status"), "Success");
        const QMap<QString, QByteArray> folderBefore = readTree(shared);
        const QMap<QString, QByteArray> ftpBefore = readTree(ftpRoot);
        ASSERT_FALSE(folderBefore.isEmpty());

        // Photos' files differ from Docs': a run that wrote over Docs' backup would show.
        writeFile(source + "/a.txt", "photos' own a.txt\n");
        writeSet(setOf(photos, 3), {source});
        Clock::setFixed(QDateTime(QDate(2024, 5, 6), QTime(10, 0, 0)));
        runByHand(photos);

        EXPECT_EQ(readTree(shared), folderBefore) << "Photos wrote over Docs' backup in the folder";
        EXPECT_EQ(readTree(ftpRoot), ftpBefore) << "Photos wrote over Docs' backup on the server";
        const QString status = statsValue(photos, "Status");
        EXPECT_TRUE(status.startsWith("FAILURE")) << status.toStdString();
        EXPECT_TRUE(status.contains("is the backup of the backup set \"" + docs + "\""))
            << status.toStdString();
        // The destination of its own got its version: the only line Photos has.
        const QStringList lines = versionLines(photos);
        ASSERT_EQ(lines.size(), 1) << lines.join("\n").toStdString();
        EXPECT_EQ(VersionFileList::locationOfLine(lines.first()), VersionFileList::folderLocation(own));
        EXPECT_FALSE(readTree(own).isEmpty());
        const QString log = statusLog();
        EXPECT_TRUE(log.contains(shared + "/")) << "the folder's reason names the file";
        EXPECT_TRUE(log.contains(" on 127.0.0.1 is the backup of the backup set \"" + docs + "\""));

        // Docs' next run still writes its own backup there.
        writeFile(source + "/a.txt", "docs, changed\n");
        Clock::setFixed(QDateTime(QDate(2024, 5, 6), QTime(11, 0, 0)));
        runByHand(docs);
        EXPECT_EQ(statsValue(docs, "Status"), "Success");
        writeFile(source + "/a.txt", "alpha\n");
    }
}

// A set of copies (and one of one archive per file) without timestamp folders, to a folder
// and the FTP server; its file copied in the file manager (Copy.tvx) and run as it is after
// an edit: the copy delivers into a folder of its own below each, the log says which, and
// the original's copies there keep the bytes its run saw.
TEST_F(TwoSetsOneFile, ACopiedSetFileOfCopiesDeliversIntoAFolderOfItsOwn) {
    for (const int compression : {0, 2}) {
        SCOPED_TRACE(compression == 0 ? "copies" : "one archive per file");
        const QString at = dir.filePath(QString("copied-%1").arg(compression));
        const QString folder = at + "/usb", ftpRoot = at + "/ftp";
        QDir().mkpath(ftpRoot + "/backups");
        FtpPeer peer(ftpRoot);
        ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
        const QString daily = QString("Daily%1").arg(compression), copy = QString("Copy%1").arg(compression);

        BackupSet set = basicSet(daily);
        set.Compression = compression;
        set.RotationType = 2;
        set.DestCount = 2;
        folderSlot(set, 1, folder);
        ftpSlot(set, 2, peer.port());
        writeFile(source + "/a.txt", "v1\n");
        writeSet(set, {source});
        Clock::setFixed(QDateTime(QDate(2024, 5, 7), QTime(9, 0, 0)));
        runByHand(daily);
        ASSERT_EQ(statsValue(daily, "Status"), "Success");
        ASSERT_EQ(versionLines(daily).size(), 2);
        const QMap<QString, QByteArray> folderBefore = readTree(folder);
        const QMap<QString, QByteArray> ftpBefore = readTree(ftpRoot + "/backups");
        ASSERT_FALSE(folderBefore.isEmpty());

        const QString data = AppPaths::dataFolder();
        ASSERT_TRUE(QFile::copy(data + "/" + daily + ".tvx", data + "/" + copy + ".tvx"));
        writeFile(source + "/a.txt", "v9, the copy's\n");
        Clock::setFixed(QDateTime(QDate(2024, 5, 7), QTime(10, 0, 0)));
        runByHand(copy);
        EXPECT_EQ(statsValue(copy, "Status"), "Success");

        // Daily's copies are as its run wrote them; the copy's lie in folders of its own.
        QMap<QString, QByteArray> folderAfter = readTree(folder);
        QMap<QString, QByteArray> ftpAfter = readTree(ftpRoot + "/backups");
        QMap<QString, QByteArray> copyInFolder, copyOnServer;
        for (const QString& key : folderAfter.keys())
            if (key.startsWith(copy + "/"))
                copyInFolder.insert(key, folderAfter.take(key));
        for (const QString& key : ftpAfter.keys())
            if (key.startsWith(copy + "/"))
                copyOnServer.insert(key, ftpAfter.take(key));
        EXPECT_EQ(folderAfter, folderBefore) << "the copy wrote over Daily's copies in the folder";
        EXPECT_EQ(ftpAfter, ftpBefore) << "the copy wrote over Daily's copies on the server";
        EXPECT_EQ(copyInFolder.size(), folderBefore.size());
        EXPECT_EQ(copyOnServer.size(), ftpBefore.size());
        const ParsedSet copied = ParseSetText(setText(copy));
        EXPECT_EQ(copied.set.Destinations[1].LocalFolder, folder + "/" + copy);
        EXPECT_EQ(copied.set.Destinations[2].FTPFolder, "/backups/" + copy);
        EXPECT_TRUE(statusLog().contains("The backup set " + copy + " shares the folder " + folder +
                                         " with \"" + daily +
                                         "\", whose copies there are named after the same files: it "
                                         "delivers to " +
                                         folder + "/" + copy + " instead"));
        EXPECT_TRUE(statusLog().contains("The backup set " + copy + " shares the folder /backups with \"" +
                                         daily + "\""));
    }
}

} // namespace
