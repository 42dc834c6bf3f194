// What an FTP destination of a run meets on its way to the server, on the test server:
// servers that take the connection and never greet are waited for side by side while the
// status names them, each destination logs in at its own port, and a server that allows
// no active mode is told apart from a broken upload.
#include "RunTestSupport.h"

#include "PeerProcess.h"
#include "core/VersionRecord.h"
#include "engine/run/frmProcessingLogic.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

using namespace RunTest;

namespace {

class FtpDestinationWaysTest : public ::testing::Test {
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
    }

    void runByHand(const QString& name) { RunTest::runByHand(main, *scheduler, name); }

    // Slot `slot` of the set: the folder /backups of the server at `port` ("" and "0" as
    // a set may hold them).
    static void ftpSlot(BackupSet& set, int slot, const QString& port) {
        set.Destinations[slot].Type = 2;
        set.Destinations[slot].FTPHost = "127.0.0.1";
        set.Destinations[slot].FTPPort = port;
        set.Destinations[slot].FTPUser = "tester";
        set.Destinations[slot].FTPPass = "secret";
        set.Destinations[slot].FTPFolder = "/backups";
        set.Destinations[slot].FTPPassive = true;
    }

    QTemporaryDir dir;
    QString source;
    TestMainWindow main;
    std::unique_ptr<RunScheduler> scheduler;
};

// Two servers that take the connection and never greet, and a folder, every destination,
// incremental: before the run judges what to take, it asks both servers side by side, so
// the wait is one server's tries (4 of 30 s and the pauses of 1, 2 and 4 s: 127 s), not
// the sum of them: the status names both servers at their second try and again both at
// their last, which one after the other never shows. The servers are away for the run and
// the folder gets its delivery.
TEST_F(FtpDestinationWaysTest, TwoSilentServersAreWaitedForSideBySideAndTheStatusNamesThem) {
    const QString silent = dir.filePath("silent");
    const QString rootA = dir.filePath("a"), rootB = dir.filePath("b"), folder = dir.filePath("folder");
    for (const QString& d : {rootA + "/backups", rootB + "/backups", folder})
        QDir().mkpath(d);
    FtpPeer a(rootA, "tester", "secret", {"--silent-while", silent});
    FtpPeer b(rootB, "tester", "secret", {"--silent-while", silent});
    ASSERT_TRUE(a.started()) << a.errorText().toStdString();
    ASSERT_TRUE(b.started()) << b.errorText().toStdString();

    Clock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 30)));
    BackupSet set = basicSet("Quiet");
    set.Compression = 0;
    set.UseTimeStamp = true;
    set.BackupType = 1;
    set.Incremental = true;
    set.RotationType = 2;
    set.DestCount = 3;
    ftpSlot(set, 1, QString::number(a.port()));
    ftpSlot(set, 2, QString::number(b.port()));
    set.Destinations[3].Type = 1;
    set.Destinations[3].LocalFolder = folder;
    writeSet(set, {source});
    runByHand("Quiet");
    ASSERT_EQ(statsValue("Quiet", "Status"), "Success");
    ASSERT_EQ(versionLines("Quiet").size(), 3);

    Clock::setFixed(QDateTime(QDate(2024, 3, 6), QTime(14, 7, 30)));
    writeFile(source + "/a.txt", "changed since the first run\n");
    writeFile(silent, "no greeting");
    const QString delivered = folder + "/-2024_03_06- Quiet";
    // Only a guard against a hang: far beyond the sum of the two waits (254 s).
    constexpr qint64 kHangMs = 540000;
    const auto waiting = [](quint16 port, int attempt) {
        return QString("Waiting for 127.0.0.1:%1 to answer, try %2 of 4\u2026").arg(port).arg(attempt);
    };
    QElapsedTimer run;
    qint64 namedAt = -1, lastNamedAt = -1, folderAt = -1;
    bool gaveUp = false;
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // The folder is looked for also once the run has ended: its delivery is quick.
        if (run.isValid() && folderAt < 0 && QFileInfo(delivered).isDir())
            folderAt = run.elapsed();
        frmProcessingLogic* w = ProgressWindow::loaded();
        if (!w || !w->running())
            return;
        if (!run.isValid())
            run.start();
        const QString status = w->statusText();
        const auto bothAt = [&](int attempt) {
            return status.contains(waiting(a.port(), attempt)) && status.contains(waiting(b.port(), attempt));
        };
        if (namedAt < 0 && bothAt(2))
            namedAt = run.elapsed();
        if (lastNamedAt < 0 && bothAt(4))
            lastNamedAt = run.elapsed();
        if (folderAt < 0 && !gaveUp && run.elapsed() > kHangMs) {
            gaveUp = true; // hung: the run is ended, the test fails below
            w->cmdClose_Click();
        }
    });
    watch.start();
    runByHand("Quiet");
    watch.stop();

    RecordProperty("folderDeliveryStartedMs", int(folderAt));
    EXPECT_GE(namedAt, 0) << "the status never named both servers at their second try";
    EXPECT_GE(lastNamedAt, 0) << "the status never named both servers at their last try";
    ASSERT_GE(folderAt, 0) << "the folder's delivery never started";
    EXPECT_GT(folderAt, lastNamedAt) << "the folder's delivery began before the servers were given up";
    EXPECT_EQ(readFile(delivered + source + "/a.txt"), "changed since the first run\n");
    // Both servers were away for the run: it says so, and only the folder has a new version.
    const QString status = statsValue("Quiet", "Status");
    EXPECT_TRUE(status.startsWith("FAILURE ")) << status.toStdString();
    const QStringList lines = versionLines("Quiet");
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(VersionRecord::parse(lines.first()).folder(), delivered);
    EXPECT_FALSE(QFileInfo::exists(rootA + "/backups/-2024_03_06- Quiet"));
    EXPECT_FALSE(QFileInfo::exists(rootB + "/backups/-2024_03_06- Quiet"));

    // A Cancel while the servers are waited for ends the run at once (no server reaches its
    // next try), and it changes nothing.
    Clock::setFixed(QDateTime(QDate(2024, 3, 7), QTime(14, 7, 30)));
    writeFile(source + "/a.txt", "changed again\n");
    const QStringList before = versionLines("Quiet");
    const QString firstTry = QString("Waiting for 127.0.0.1:%1 to answer, try 1 of 4\u2026").arg(a.port());
    bool cancelled = false, triedAgain = false;
    QElapsedTimer sinceCancel;
    QTimer cancel;
    cancel.setInterval(20);
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        frmProcessingLogic* w = ProgressWindow::loaded();
        if (!w || !w->running())
            return;
        const QString status = w->statusText();
        if (cancelled) {
            triedAgain =
                triedAgain || status.contains(waiting(a.port(), 2)) || status.contains(waiting(b.port(), 2));
            return;
        }
        if (status.contains(firstTry)) {
            cancelled = true;
            sinceCancel.start();
            w->cmdClose_Click();
        }
    });
    cancel.start();
    runByHand("Quiet");
    cancel.stop();
    ASSERT_TRUE(cancelled) << "the status never named the wait";
    EXPECT_FALSE(triedAgain) << "a server was tried again after the Cancel";
    // Ended by the Cancel, not by the end of the try it came in: a try lasts 30 s.
    EXPECT_LT(sinceCancel.elapsed(), 30000);
    EXPECT_TRUE(statusLog().contains("=============BACKUP WAS CANCELLED (By error or user)============="));
    EXPECT_EQ(versionLines("Quiet"), before);
    EXPECT_FALSE(QFileInfo::exists(folder + "/-2024_03_07- Quiet"));
}

// A second FTP destination whose port is empty (a set edited by hand) or "0" logs in at 21,
// as its version line records it, never at the port of the destination before it.
TEST_F(FtpDestinationWaysTest, EachFtpDestinationLogsInAtItsOwnPort) {
    const QString root = dir.filePath("ftproot");
    QDir().mkpath(root + "/backups");
    FtpPeer peer(root);
    ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
    int n = 0;
    for (const QString& port : {QString(), QString("0")}) {
        SCOPED_TRACE(port.toStdString());
        const QString name = QString("Ports%1").arg(++n);
        BackupSet set = basicSet(name);
        set.RotationType = 2;
        set.DestCount = 2;
        ftpSlot(set, 1, QString::number(peer.port()));
        ftpSlot(set, 2, port); // 127.0.0.1:21, where no server listens
        set.Destinations[2].FTPFolder = "/second";
        QDir().mkpath(root + "/second");
        writeSet(set, {source});
        runByHand(name);

        EXPECT_TRUE(QFileInfo(root + "/backups/" + name + ".zip").isFile());
        EXPECT_TRUE(QDir(root + "/second").isEmpty())
            << QDir(root + "/second").entryList().join(", ").toStdString();
        const QString status = statsValue(name, "Status");
        EXPECT_TRUE(status.startsWith("FAILURE ")) << status.toStdString();
        const QStringList lines = versionLines(name);
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(VersionRecord::parse(lines.first()).ftpPort(), QString::number(peer.port()));
    }
}

// A destination in active mode on a server that refuses PORT and EPRT: no STOR goes out,
// so the run claims no upload left behind, and it points to passive mode.
TEST_F(FtpDestinationWaysTest, ARefusedActiveModeSuggestsPassiveModeAndClaimsNoUpload) {
    const QString root = dir.filePath("ftproot");
    const QString commands = dir.filePath("commands.txt");
    QDir().mkpath(root + "/backups");
    FtpPeer peer(root, "tester", "secret", {"--commands", commands});
    ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
    for (const int compression : {1, 0}) {
        SCOPED_TRACE(compression);
        const QString name = QString("Active%1").arg(compression);
        BackupSet set = basicSet(name);
        set.Compression = compression;
        set.DestCount = 1;
        ftpSlot(set, 1, QString::number(peer.port()));
        set.Destinations[1].FTPPassive = false;
        writeSet(set, {source});
        const qsizetype heardBefore = readFile(commands).size();
        runByHand(name);

        const QString heard = QString::fromUtf8(readFile(commands).mid(heardBefore));
        EXPECT_TRUE(heard.contains("PORT ") || heard.contains("EPRT ")) << heard.toStdString();
        EXPECT_FALSE(heard.contains("STOR ")) << heard.toStdString();
        const QString status = statsValue(name, "Status");
        EXPECT_TRUE(status.startsWith("FAILURE ")) << status.toStdString();
        EXPECT_TRUE(status.contains("502 Active mode is not allowed here.")) << status.toStdString();
        EXPECT_TRUE(status.contains("tick Passive Mode in the set's FTP destination"))
            << status.toStdString();
        EXPECT_FALSE(status.contains("may be left")) << status.toStdString();
        EXPECT_FALSE(statusLog().contains("may be left on the FTP server"));
        EXPECT_TRUE(versionLines(name).isEmpty());
        EXPECT_TRUE(QDir(root + "/backups").entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
}

// Folder, FTP, folder, every destination, a full set (no look at the servers before the
// delivery), the second one failing on its own: a server that takes the connection and
// never greets (the watchdog's own 4 tries of 30 s), or a port that is no port number. The
// third destination gets its delivery, the summary names all three, and the run is no
// cancelled one.
TEST_F(FtpDestinationWaysTest, AnFtpDestinationThatCannotBeReachedFailsAloneAndTheNextIsDelivered) {
    const QString silent = dir.filePath("silent");
    writeFile(silent, "no greeting");
    const QString root = dir.filePath("ftproot");
    QDir().mkpath(root + "/backups");
    FtpPeer peer(root, "tester", "secret", {"--silent-while", silent});
    ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
    struct Case {
        const char* what;
        QString port;
        int watchMs; // the watchdog's tick
        QString said;
    };
    const Case cases[] = {
        {"a silent server", QString::number(peer.port()), 1000,
         "(Destination2 FTP = FAILURE: 127.0.0.1 did not answer in 4 tries of 30 s)"},
        {"port 70000", "70000", 10,
         "(Destination2 FTP = FAILURE: The port \"70000\" of the FTP destination 127.0.0.1 is no port number "
         "(1 to 65535): enter the server's port in the set's FTP destination.)"},
        {"port 21abc", "21abc", 10, "The port \"21abc\" of the FTP destination 127.0.0.1 is no port number"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProcessingTimings t = ProgressWindow::timings();
        t.ftpWatchMs = c.watchMs;
        ProgressWindow::setTimings(t);
        const QString name = QString("Beyond%1").arg(++n);
        const QString first = dir.filePath(name + "/d1"), third = dir.filePath(name + "/d3");
        QDir().mkpath(first);
        QDir().mkpath(third);
        BackupSet set = basicSet(name);
        set.Compression = 0;
        set.RotationType = 2;
        set.DestCount = 3;
        set.Destinations[1].Type = 1;
        set.Destinations[1].LocalFolder = first;
        ftpSlot(set, 2, c.port);
        set.Destinations[3].Type = 1;
        set.Destinations[3].LocalFolder = third;
        writeSet(set, {source});
        const QString logBefore = statusLog();
        runByHand(name);

        EXPECT_EQ(readTree(third + source), readTree(source));
        EXPECT_EQ(readTree(first + source), readTree(source));
        const QString status = statsValue(name, "Status");
        EXPECT_TRUE(status.startsWith("FAILURE ")) << status.toStdString();
        for (const QString& part :
             {QString("(Destination1 LAN = Success)"), c.said, QString("(Destination3 LAN = Success)")})
            EXPECT_TRUE(status.contains(part)) << status.toStdString();
        EXPECT_FALSE(statusLog().mid(logBefore.size()).contains("BACKUP WAS CANCELLED"));
        EXPECT_EQ(versionLines(name).size(), 2);
    }
}

} // namespace
