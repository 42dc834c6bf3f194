// Files whose names take 250 bytes in UTF-8 are backed up and restored like any other:
// sent file by file, encrypted, to a folder and to a real FTP server, restored from both,
// and decrypted by the decryptor. Every writer's hidden part-written name has to fit in a
// name of 255 bytes on the way.
#include "../engine/RunTestSupport.h"
#include "PeerProcess.h"
#include "RestoreTestSupport.h"
#include "core/VersionRecord.h"
#include "restore/FileToolsLogic.h"
#include "restore/RestoreGlobals.h"
#include "restore/RestorePorts.h"

namespace {

const QString kPassword = QStringLiteral("long names");

TEST(LongNames, AreDeliveredRestoredAndDecrypted) {
    RunTest::setUpProgram();
    Clock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 30)));
    QTemporaryDir dir;
    const QString source = dir.filePath("src");
    const QString dest = dir.filePath("dest");
    const QString ftpRoot = dir.filePath("ftproot");
    QDir().mkpath(dest);
    QDir().mkpath(ftpRoot + "/backups");
    // 125 accented letters; 83 CJK characters and a letter; 62 characters beyond the
    // 16-bit range and two letters.
    const QStringList names = {QString(125, QChar(0x00e9)), QString(83, QChar(0x6587)) + "x",
                               QString::fromUcs4(std::u32string(62, U'\U0001F600').c_str()) + "ab"};
    RestoreTest::Sources sources;
    int seed = 0;
    for (const QString& name : names) {
        ASSERT_EQ(QFile::encodeName(name).size(), 250);
        ++seed;
        sources[source + "/sub/" + name] = RestoreTest::randomBytes(40000 + seed, quint32(seed));
    }
    for (const auto& [path, bytes] : sources)
        ASSERT_TRUE(RestoreTest::writeFile(path, bytes));

    FtpPeer peer(ftpRoot, "tester", "secret", {"--auth-fail-delay", "0"});
    ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
    BackupSet set = RunTest::basicSet("Long");
    set.Compression = 0;
    set.ProtectData = 1;
    set.BFPassword = kPassword;
    set.UseTimeStamp = true;
    set.RotationType = 2;
    set.DestCount = 2;
    set.Destinations[1].Type = 1;
    set.Destinations[1].LocalFolder = dest;
    set.Destinations[2].Type = 2;
    set.Destinations[2].FTPHost = "127.0.0.1";
    set.Destinations[2].FTPPort = QString::number(peer.port());
    set.Destinations[2].FTPUser = "tester";
    set.Destinations[2].FTPPass = "secret";
    set.Destinations[2].FTPFolder = "/backups";
    set.Destinations[2].FTPPassive = true;
    RunTest::writeSet(set, {source});
    RunTest::TestMainWindow main;
    auto scheduler = std::make_unique<RunScheduler>(main, RunTest::fastScheduler());
    RunTest::runByHand(main, *scheduler, "Long");
    ASSERT_EQ(RunTest::statsValue("Long", "Status"), "Success") << RunTest::statusLog().toStdString();

    // Delivered: each container in both places (the restores below open them).
    const QString stamp = "/-2024_03_05- Long";
    for (const auto& [path, bytes] : sources) {
        const QString relative = RestorePaths::relativePart(path) + ".bf";
        EXPECT_TRUE(QFileInfo(dest + stamp + "/" + relative).isFile());
        EXPECT_TRUE(QFileInfo(ftpRoot + "/backups" + stamp + "/" + relative).isFile());
    }

    // Restored: from the folder, and fetched afresh from the server.
    std::map<QString, QByteArray> expected;
    for (const auto& [path, bytes] : sources)
        expected[RestorePaths::relativePart(path)] = bytes;
    const QStringList versions = RunTest::versionLines("Long");
    ASSERT_EQ(versions.size(), 2);
    RestorePorts::setReplaceHandler([](const ReplaceQuery&) { ReplaceAnswer = 6; });
    for (const QString& line : versions) {
        const VersionRecord v = VersionRecord::parse(line);
        SCOPED_TRACE(v.folder().toStdString());
        const QString target = dir.filePath(v.isFtp() ? "restored-ftp" : "restored-folder");
        const QString version = v.isFtp() ? FtpDetails::join("127.0.0.1", QString::number(peer.port()),
                                                             "tester", "secret", v.folder())
                                          : v.folder();
        ASSERT_TRUE(RestorePaths::writeRestoreList(RestorePaths::restoreListPath("Long"),
                                                   RestoreTest::paths(sources), nullptr));
        CancelRequested = false; // the progress window's close leaves it set
        RestoreTest::RecordingView view;
        frmRestoringLogic w(view);
        w.setHandOver({v.isFtp() ? "2" : "1", version, target, "0", "1", kPassword, "Long"});
        w.RestoreBackup();
        EXPECT_EQ(view.status, "Done!");
        EXPECT_EQ(RestoreTest::treeOf(target), expected);
    }

    // Decrypted by the decryptor, beside a copy of the container.
    const QString container = RestorePaths::relativePart(sources.begin()->first) + ".bf";
    const QString copy = dir.filePath("decrypt/") + QFileInfo(container).fileName();
    QDir().mkpath(dir.filePath("decrypt"));
    ASSERT_TRUE(QFile::copy(dest + stamp + "/" + container, copy));
    frmDecryptLogic decryptor;
    decryptor.Text1 = copy;
    decryptor.Text3 = kPassword;
    decryptor.Command2_Click();
    EXPECT_TRUE(decryptor.lblStatus.startsWith("Status: Finished Decrypting "))
        << decryptor.lblStatus.toStdString();
    EXPECT_EQ(RestoreTest::readFile(copy.chopped(3)), sources.begin()->second);

    scheduler.reset();
    ProgressWindow::releaseAll();
}

} // namespace
