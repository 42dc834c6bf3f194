// Whole backup runs through the progress window, started as the Backup command starts
// them: to folder destinations, to a real FTP server and to a real SMTP server, with the
// set file, the status log and the delivered bytes checked afterwards.
#include "FileSizeLimit.h"
#include "RunTestSupport.h"

#include "PeerProcess.h"
#include "ScriptedMessageBoxes.h"
#include "TimerTicks.h"
#include "core/SecretStore.h"
#include "core/VersionFileList.h"
#include "core/VersionList.h"
#include "core/VersionRecord.h"
#include "core/WaitUntil.h"
#include "core/modSettings.h"
#include "crypto/modHEX.h"
#include "engine/ftp/FtpLeftovers.h"
#include "engine/run/DeliveryMarker.h"
#include "engine/versions/VersionHolders.h"
#include "engine/versions/VersionSources.h"
#include "mail/MailHooks.h"
#include "mail/MailTransport.h"
#include "mail/modMail.h"
#include "platform/DateFormat.h"
#include "platform/OwnTemporaries.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace RunTest;

namespace {

class BackupRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        setUpProgram();
        source = dir.filePath("src");
        files = makeTree(source);
        dest = dir.filePath("dest");
        QDir().mkpath(dest);
        scheduler = std::make_unique<RunScheduler>(main, fastScheduler());
    }
    void TearDown() override {
        scheduler.reset();
        ProgressWindow::releaseAll();
    }

    void runByHand(const QString& name) { RunTest::runByHand(main, *scheduler, name); }

    // The files of the source tree as an archive holds them (names below the root).
    QMap<QString, QByteArray> unpack(const QString& container, const QString& password) {
        const QString out = dir.filePath(QString("unpacked%1").arg(++unpacked));
        const QString zip = out + ".zip";
        EXPECT_TRUE(modHEX::DecryptFile(container, zip, password));
        int rc = -1;
        tool("unzip", {"-q", "-o", zip, "-d", out}, &rc);
        EXPECT_EQ(rc, 0);
        return readTree(out + source);
    }

    int row(const QString& name) const { return main.findSetRow(name); }

    QTemporaryDir dir;
    QString source, dest;
    QMap<QString, QByteArray> files;
    TestMainWindow main;
    std::unique_ptr<RunScheduler> scheduler;
    int unpacked = 0;
};

// Sets the last-modified time of a file (the incremental filter compares it).
void setModified(const QString& path, const QDateTime& when) {
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = when.toSecsSinceEpoch();
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

TEST_F(BackupRunTest, OneEncryptedArchiveReachesATimestampFolderAndRestoresByteForByte) {
    Clock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 30)));
    BackupSet set = basicSet("My Docs");
    set.ProtectData = 1;
    set.BFPassword = "pässword 1";
    set.UseTimeStamp = true;
    set.TimeStamp.Accurancy = 3;
    set.TimeStamp.TimeStampFormat = "mmmm dd, yyyy# (hh.mm)";
    toFolder(set, dest);
    writeSet(set, {source});

    runByHand("My Docs");

    const QString stamped = dest + "/March 05, 2024 (14.07) My Docs";
    const QString container = stamped + "/My_Docs.zip.bf";
    ASSERT_TRUE(QFileInfo(container).isFile());
    EXPECT_EQ(unpack(container, "pässword 1"), files);
    // The plain archive never outlives its container, nor the container its delivery: tmp
    // keeps no copy of the backup. The source is untouched.
    EXPECT_EQ(QDir(AppPaths::tmpFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{});
    EXPECT_EQ(readTree(source), files);

    EXPECT_EQ(statsValue("My Docs", "Status"), "Success");
    EXPECT_EQ(statsValue("My Docs", "LastRunTime"), "05/03/2024 14:07:30");
    EXPECT_EQ(statsValue("My Docs", "Duration"), "0:00:00");
    const QStringList versions = versionLines("My Docs");
    ASSERT_EQ(versions.size(), 1);
    const VersionRecord v = VersionRecord::parse(versions[0]);
    EXPECT_TRUE(v.isFolder());
    EXPECT_EQ(v.folder(), stamped);
    EXPECT_EQ(v.archive(), container);
    EXPECT_DOUBLE_EQ(v.sizeKb().toDouble(), double(QFileInfo(container).size()) / 1024.0);
    EXPECT_EQ(v.clearArchivePassword(), "pässword 1");
    EXPECT_EQ(main.rows[row("My Docs")].cells[5], "Success");
    EXPECT_EQ(main.rows[row("My Docs")].cells[2], "05/03/2024 14:07:30");

    const QString log = statusLog();
    for (const char* line :
         {"======================Running Backup======================", "Name: My Docs",
          "Compressing Single Zip", "Encrypting Single Zip", "Getting Timestamp Information",
          "---------Destination: 1", "---------Type: 1", "Performing Local/LAN Backup",
          "Making Timestamp Folder", "Finished - No Rotation", "Backup Complete: Success!",
          "Overall Status: Success"})
        EXPECT_TRUE(log.contains(line)) << line;
    // The window closed itself after the run: nothing was cancelled.
    EXPECT_FALSE(log.contains("=======BACKUP CANCEL/STOP BUTTON PRESSED========="));
    EXPECT_FALSE(log.contains("pässword"));
}

TEST_F(BackupRunTest, PerFileFormsReachTheFolderAndTheSourcesStayAsTheyWere) {
    // What the source folder holds, with each entry's last-modified time.
    const auto snapshot = [&] {
        QStringList entries;
        QDirIterator it(source, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            struct stat st {};
            ::lstat(QFile::encodeName(path).constData(), &st);
            entries << path + QString(" %1.%2").arg(st.st_mtim.tv_sec).arg(st.st_mtim.tv_nsec);
        }
        entries.sort();
        return entries;
    };
    const QStringList before = snapshot();
    struct Case {
        int compression;
        int protect;
        const char* suffix;
    };
    int n = 0;
    for (const Case& c : {Case{0, 1, ".bf"}, Case{2, 0, ".zip"}, Case{2, 1, ".zip.bf"}}) {
        SCOPED_TRACE(c.suffix);
        const QString name = QString("Each%1").arg(++n);
        BackupSet set = basicSet(name);
        set.Compression = c.compression;
        set.ProtectData = c.protect;
        set.BFPassword = "pw";
        toFolder(set, dest + "/" + name);
        QDir().mkpath(set.Destinations[1].LocalFolder);
        writeSet(set, {source});
        runByHand(name);
        EXPECT_EQ(statsValue(name, "Status"), "Success");

        const QString mirror = dest + "/" + name + source;
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            QString delivered = mirror + "/" + it.key() + c.suffix;
            ASSERT_TRUE(QFileInfo(delivered).isFile()) << delivered.toStdString();
            if (c.protect == 1) {
                const QString plain = delivered.chopped(3) + ".plain";
                ASSERT_TRUE(modHEX::DecryptFile(delivered, plain, "pw"));
                delivered = plain;
            }
            EXPECT_EQ(c.compression == 2 ? tool("unzip", {"-p", delivered}) : readFile(delivered), it.value())
                << it.key().toStdString();
        }
        EXPECT_EQ(snapshot(), before) << "the sources and their folder are never changed";
    }
}

// One archive per file takes names up to the longest its archives may have: 251 bytes
// (<name>.zip), 248 when encrypted (<name>.zip.bf).
TEST_F(BackupRunTest, OneArchivePerFileTakesTheLongestNamesItPromises) {
    struct Row {
        int protect;
        int length;
        const char* suffix;
    };
    for (const Row r : {Row{0, 251, ".zip"}, Row{1, 248, ".zip.bf"}}) {
        SCOPED_TRACE(r.suffix);
        const QString name = QString("Long%1").arg(r.protect);
        const QString tree = dir.filePath(name);
        const QString leaf = QString(r.length - 4, QChar('n')) + ".txt";
        writeFile(tree + "/" + leaf, "long name\n");
        BackupSet set = basicSet(name);
        set.Compression = 2;
        set.ProtectData = r.protect;
        set.BFPassword = "pw";
        toFolder(set, dest + "/" + name);
        QDir().mkpath(dest + "/" + name);
        writeSet(set, {tree});
        runByHand(name);
        EXPECT_EQ(statsValue(name, "Status"), "Success");
        QString delivered = dest + "/" + name + tree + "/" + leaf + r.suffix;
        ASSERT_TRUE(QFileInfo(delivered).isFile()) << delivered.toStdString();
        if (r.protect == 1) {
            const QString plain = dir.filePath("plain.zip");
            ASSERT_TRUE(modHEX::DecryptFile(delivered, plain, "pw"));
            delivered = plain;
        }
        EXPECT_EQ(tool("unzip", {"-p", delivered}), "long name\n");
    }
}

TEST_F(BackupRunTest, IncrementalSecondRunCopiesOnlyTheChangedFiles) {
    const QDateTime firstRun = QDateTime::currentDateTime().addSecs(5);
    Clock::setFixed(firstRun);
    BackupSet set = basicSet("Inc");
    set.Compression = 0;
    set.BackupType = 1;
    set.Incremental = true;
    toFolder(set, dest);
    writeSet(set, {source});

    runByHand("Inc");
    EXPECT_EQ(readTree(dest + source), files);
    EXPECT_TRUE(statusLog().contains("This backup has not been run yet."));
    EXPECT_TRUE(QFileInfo::exists(AppPaths::dataFolder() + "/Inc.inc"));
    EXPECT_FALSE(QFileInfo::exists(AppPaths::dataFolder() + "/Inc.inctemp"));

    // Two files change after the first run: only their copies are written again (a copy
    // written anew takes the place of the old one under a new inode).
    const auto inodes = [&] {
        QMap<QString, quint64> all;
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            struct stat st {};
            if (::stat(QFile::encodeName(dest + source + "/" + it.key()).constData(), &st) == 0)
                all[it.key()] = quint64(st.st_ino);
        }
        return all;
    };
    const QMap<QString, quint64> firstCopies = inodes();
    ASSERT_EQ(firstCopies.size(), files.size());
    writeFile(source + "/a.txt", "alpha, changed\n");
    writeFile(source + "/Sub/Deep/c with blank.dat", "changed too");
    setModified(source + "/a.txt", firstRun.addSecs(60));
    setModified(source + "/Sub/Deep/c with blank.dat", firstRun.addSecs(60));
    files["a.txt"] = "alpha, changed\n";
    files["Sub/Deep/c with blank.dat"] = "changed too";
    Clock::setFixed(firstRun.addSecs(120));

    runByHand("Inc");
    EXPECT_EQ(readTree(dest + source), files);
    EXPECT_EQ(statsValue("Inc", "Status"), "Success");
    const QMap<QString, quint64> secondCopies = inodes();
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const bool changed = it.key() == "a.txt" || it.key() == "Sub/Deep/c with blank.dat";
        EXPECT_EQ(secondCopies.value(it.key()) != firstCopies.value(it.key()), changed)
            << it.key().toStdString();
    }

    // The user empties the destination: the copies the lists name are gone, and the next
    // run takes every file again, not only the one that changed.
    QDir(dest).removeRecursively();
    QDir().mkpath(dest);
    writeFile(source + "/a.txt", "alpha, changed again\n");
    setModified(source + "/a.txt", firstRun.addSecs(180));
    files["a.txt"] = "alpha, changed again\n";
    Clock::setFixed(firstRun.addSecs(240));

    runByHand("Inc");
    EXPECT_EQ(readTree(dest + source), files);
    EXPECT_EQ(statsValue("Inc", "Status"), "Success");
}

// A destination folder is made by the first run into it (the folder above it is there and
// holds something: an empty one may be the mount point of a disk that is away).
// Once it holds versions of the set, a run that does not find it (a disk not mounted: the
// folder above is there) fails for it in the words a source that is away gets, makes
// nothing on the disk below and keeps every version line; a new destination beside it is
// still made. With and without timestamp folders, as copies and as one archive.
TEST_F(BackupRunTest, OnlyAFirstRunIntoADestinationMakesItsFolder) {
    const QDateTime start = QDateTime::currentDateTime().addSecs(5);
    struct Row {
        bool stamped;
        int compression;
    };
    int round = 0;
    for (const Row r : {Row{true, 0}, Row{false, 0}, Row{true, 1}, Row{false, 1}}) {
        const bool stamped = r.stamped;
        SCOPED_TRACE((stamped ? "timestamp folders, compression " : "no timestamp folders, compression ") +
                     std::to_string(r.compression));
        const QString name = QString(stamped ? "Stamped" : "Flat") + (r.compression == 1 ? "One" : "");
        const QString disk = dest + "/" + name + "/mnt/disk";
        const QString folder = disk + "/Backups";
        BackupSet set = basicSet(name);
        set.Compression = r.compression;
        set.BackupType = 1;
        set.Incremental = true;
        if (stamped)
            timestampedByMinute(set);
        set.RotationType = 2;
        set.DestCount = 2;
        for (int d = 1; d <= 2; ++d) {
            set.Destinations[d].Type = 1;
            set.Destinations[d].LocalFolder = d == 1 ? folder : dest + "/" + name + "/other/new";
        }
        QDir().mkpath(disk + "/lost+found"); // as a new disk holds
        writeFile(dest + "/" + name + "/other/notes.txt", "the folder's own\n");
        writeSet(set, {source});
        const QDateTime first = start.addSecs(600 * round++);
        Clock::setFixed(first);
        runByHand(name);
        ASSERT_EQ(statsValue(name, "Status"), "Success") << statsValue(name, "Status").toStdString();
        ASSERT_TRUE(QFileInfo(folder).isDir());
        const QStringList lines = versionLines(name);
        ASSERT_EQ(lines.size(), 2);

        // The disk is not mounted; the second destination moves to a new place.
        ASSERT_TRUE(QDir(folder).removeRecursively());
        QString text = setText(name);
        ASSERT_TRUE(text.contains("LocalFolder=" + dest + "/" + name + "/other/new\r\n"));
        text.replace("LocalFolder=" + dest + "/" + name + "/other/new\r\n",
                     "LocalFolder=" + dest + "/" + name + "/other/newer\r\n");
        writeFile(AppPaths::dataFolder() + "/" + name + ".tvx", text.toUtf8());
        Clock::setFixed(first.addSecs(120));
        runByHand(name);
        const QString status = statsValue(name, "Status");
        EXPECT_TRUE(status.startsWith("FAILURE (Destination1 LAN = FAILURE: " + folder +
                                      ": not found. Connect it again, or take it out of the set's "
                                      "destinations in its settings. If you deleted the folder on "
                                      "purpose, create it again, for instance with Details of the "
                                      "destination in the set's settings.) (Destination2 LAN = Success)"))
            << status.toStdString();
        EXPECT_FALSE(QFileInfo::exists(folder)) << "made on the disk below";
        EXPECT_TRUE(QFileInfo(dest + "/" + name + "/other/newer").isDir());
        const QStringList after = versionLines(name);
        for (const QString& line : lines)
            EXPECT_TRUE(after.contains(line) || !line.contains(folder)) << line.toStdString();
    }
}

// An incremental set to every destination whose middle or last destination fails once
// (its disk is away) while the others succeed: the set and the window name each
// destination with its outcome, the one that failed with why, and the last run time moves
// on with the destinations that got their versions: each destination is judged by its own
// newest version, so the runs after it bring the one that failed every file changed since
// its own. After each later run every destination's versions hold the current bytes of
// every file.
TEST_F(BackupRunTest, ADestinationThatFailedOnceReceivesEveryChangeOnItsNextRuns) {
    const QDateTime start = QDateTime::currentDateTime().addSecs(5);
    for (const int failing : {2, 3}) {
        SCOPED_TRACE(failing);
        const QString name = QString("All%1").arg(failing);
        const QString root = dest + "/" + name;
        BackupSet set = basicSet(name);
        set.Compression = 0;
        set.BackupType = 1;
        set.Incremental = true;
        timestampedByMinute(set);
        set.RotationType = 2;
        toFolders(set, root, 3);
        writeSet(set, {source});
        const QString away = root + QString("/d%1").arg(failing);

        // A destination's versions laid over each other, oldest first.
        const auto held = [&](int d) {
            QMap<QString, QByteArray> all;
            const QString below = root + QString("/d%1/").arg(d);
            QStringList lines = versionLines(name);
            std::reverse(lines.begin(), lines.end());
            for (const QString& line : lines) {
                const QString folder = VersionRecord::parse(line).folder();
                if (!folder.startsWith(below))
                    continue;
                const QMap<QString, QByteArray> version = readTree(folder + source);
                for (auto it = version.cbegin(); it != version.cend(); ++it)
                    all[it.key()] = it.value();
            }
            return all;
        };
        // Each case's runs come well after the other's.
        const QDateTime first = start.addSecs(600 * (failing - 2));
        const auto change = [&](const QString& relative, const QByteArray& bytes, const QDateTime& when) {
            files[relative] = bytes;
            writeFile(source + "/" + relative, bytes);
            setModified(source + "/" + relative, when);
        };
        SummaryWatch summary;

        Clock::setFixed(first);
        runByHand(name);
        ASSERT_EQ(statsValue(name, "Status"), "Success");
        const QString firstRunTime = statsValue(name, "LastRunTime");

        change("a.txt", "alpha, changed while a destination was away\n", first.addSecs(60));
        // The destination's disk is away; a file stands where its folder was.
        ASSERT_TRUE(QDir().rename(away, away + ".away"));
        writeFile(away, "not a folder");
        Clock::setFixed(first.addSecs(70));
        runByHand(name);
        QStringList parts;
        for (int d = 1; d <= 3; ++d)
            parts << (d == failing ? QString("(Destination%1 LAN = FAILURE: Could not create folder: %2)")
                                         .arg(d)
                                         .arg(away)
                                   : QString("(Destination%1 LAN = Success)").arg(d));
        const QString outcome = parts.join(' ');
        EXPECT_EQ(statsValue(name, "Status"), "FAILURE " + outcome);
        EXPECT_EQ(main.rows[row(name)].cells[5], "FAILURE " + outcome);
        EXPECT_TRUE(summary.text().startsWith(outcome)) << summary.text().toStdString();
        EXPECT_NE(statsValue(name, "LastRunTime"), firstRunTime);
        EXPECT_EQ(statsValue(name, "LastRunTime"), DateFormat::dateTime(first.addSecs(70)));
        EXPECT_EQ(held(1), files);

        ASSERT_TRUE(QFile::remove(away));
        ASSERT_TRUE(QDir().rename(away + ".away", away));
        for (int run = 3; run <= 4; ++run) {
            SCOPED_TRACE(run);
            const QDateTime at = first.addSecs(70 * (run - 1));
            change(run == 3 ? "Sub/b.bin" : "Sub/Deep/c with blank.dat", bytes(900, 10 * failing + run),
                   at.addSecs(-5));
            Clock::setFixed(at);
            runByHand(name);
            EXPECT_EQ(statsValue(name, "Status"), "Success");
            EXPECT_EQ(statsValue(name, "LastRunTime"), DateFormat::dateTime(at));
            for (int d = 1; d <= 3; ++d)
                EXPECT_EQ(held(d), files) << d;
        }
    }
}

TEST_F(BackupRunTest, RotationDeliversTheDestinationsInTurn) {
    struct Case {
        int rotation;
        int current;
        QStringList delivered; // destination folders that receive the archive
        int currentAfter;
    };
    const Case cases[] = {
        {1, 2, {"d2"}, 3},
        {1, 3, {"d3"}, 1},
        {2, 3, {"d1", "d2", "d3"}, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        const QString name = QString("Rot%1").arg(++n);
        BackupSet set = basicSet(name);
        set.RotationType = c.rotation;
        set.CurrentDestination = c.current;
        set.DestCount = 3;
        for (int d = 1; d <= 3; ++d) {
            set.Destinations[d].Type = 1;
            set.Destinations[d].LocalFolder = dest + "/" + name + QString("/d%1").arg(d);
            QDir().mkpath(set.Destinations[d].LocalFolder);
        }
        writeSet(set, {source});
        // The writer starts every set at destination 1; the set file says where it is.
        QString text = setText(name);
        text.replace("CurrentDestination=1", QString("CurrentDestination=%1").arg(c.current));
        writeFile(AppPaths::dataFolder() + "/" + name + ".tvx", text.toUtf8());

        runByHand(name);
        for (int d = 1; d <= 3; ++d) {
            const QString folder = QString("d%1").arg(d);
            EXPECT_EQ(QFileInfo::exists(dest + "/" + name + "/" + folder + "/" + name + ".zip"),
                      c.delivered.contains(folder))
                << folder.toStdString();
        }
        EXPECT_EQ(statsValue(name, "CurrentDestination"), QString::number(c.currentAfter));
        EXPECT_EQ(LoadedSet.CurrentDestination, c.currentAfter);
        EXPECT_EQ(versionLines(name).size(), c.delivered.size());
    }
    const QString log = statusLog();
    EXPECT_TRUE(log.contains("Rotating to Next Backup"));
    EXPECT_TRUE(log.contains("Moving to next backup"));
}

TEST_F(BackupRunTest, TimestampFoldersBeyondTheKeptNumberArePruned) {
    BackupSet set = basicSet("Kept");
    keepTimestampedVersions(set, dest, 2);
    writeSet(set, {source});

    QStringList folders;
    for (int minute = 0; minute < 4; ++minute) {
        Clock::setFixed(QDateTime(QDate(2024, 6, 1), QTime(9, minute, 0)));
        runByHand("Kept");
        folders << QString("-2024_06_01--09_%1- Kept").arg(minute, 2, 10, QChar('0'));
    }
    // Each run's reload pruned what went beyond two versions.
    EXPECT_EQ(QDir(dest).entryList(QDir::Dirs | QDir::NoDotAndDotDot), (QStringList{folders[2], folders[3]}));
    const QStringList versions = versionLines("Kept");
    ASSERT_EQ(versions.size(), 2);
    EXPECT_EQ(VersionRecord::parse(versions[0]).folder(), dest + "/" + folders[3]);
    EXPECT_EQ(VersionRecord::parse(versions[1]).folder(), dest + "/" + folders[2]);
    EXPECT_EQ(LoadedSet.LastFolder, folders[3]);
    // Each run's one archive went once it was delivered: tmp keeps no copy of the backup.
    EXPECT_EQ(QDir(AppPaths::tmpFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{});
}

// Names that the set file comes to hold (passed-over files, a failure naming a file, the
// destination folder in every version line) may hold the text of section tags and keys:
// the set reads as it was written, and pruning keeps exactly the number it should.
TEST_F(BackupRunTest, NamesHoldingSectionTagsChangeNothingOfTheSet) {
    // Not UTF-8, so passed over and named in the status: "<VERSIONS>\xFF.txt", and in a
    // folder "<" the file "STATS>\xFF.txt", whose path holds "</STATS>".
    const QByteArray root = QFile::encodeName(source);
    ASSERT_EQ(::mkdir((root + "/<").constData(), 0700), 0);
    const QByteArray oddNames[] = {root + "/<VERSIONS>\xFF.txt", root + "/</STATS>\xFF.txt"};
    for (const QByteArray& name : oddNames)
        ::close(::open(name.constData(), O_CREAT | O_WRONLY, 0600));
    const auto removeOddNames = qScopeGuard([&] { // which the temporary folder cannot name
        for (const QByteArray& name : oddNames)
            ::unlink(name.constData());
    });
    writeFile(source + "/<VERSIONS>", "a name that is UTF-8"); // backed up
    const QString tagged = dest + "/<VERSIONS>";
    QDir().mkpath(tagged);

    BackupSet set = basicSet("Tags");
    set.Compression = 0;
    keepTimestampedVersions(set, tagged, 2);
    writeSet(set, {source});
    const QString folder = "-2024_06_01--09_%1- Tags";
    QStringList folders;
    for (int minute = 0; minute < 4; ++minute) {
        Clock::setFixed(QDateTime(QDate(2024, 6, 1), QTime(9, minute, 0)));
        runByHand("Tags");
        folders << folder.arg(minute, 2, 10, QChar('0'));
        const QString status = statsValue("Tags", "Status");
        EXPECT_TRUE(status.startsWith("Success, but passed over: ")) << status.toStdString();
        EXPECT_TRUE(status.contains(source + "/<VERSIONS>\\xFF.txt: the name is not valid UTF-8"))
            << status.toStdString();
        EXPECT_TRUE(status.contains(source + "/</STATS>\\xFF.txt")) << status.toStdString();
    }

    // A fifth run fails on the copy of "<VERSIONS>": it has grown beyond the room the disk
    // has left.
    folders << folder.arg(4, 2, 10, QChar('0'));
    constexpr rlim_t kRoom = 64 * 1024;
    writeFile(source + "/<VERSIONS>", bytes(4 * kRoom, 4));
    Clock::setFixed(QDateTime(QDate(2024, 6, 1), QTime(9, 4, 0)));
    {
        FileSizeLimit limit(kRoom);
        runByHand("Tags");
    }
    const QString failed = statsValue("Tags", "Status");
    EXPECT_TRUE(failed.startsWith("FAILURE Could not copy " + source + "/<VERSIONS>"))
        << failed.toStdString();

    // Two versions kept, the failed run's folder left for the user; the set reads as written.
    EXPECT_EQ(QDir(tagged).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              (QStringList{folders[2], folders[3], folders[4]}));
    const QStringList versions = versionLines("Tags");
    ASSERT_EQ(versions.size(), 2);
    EXPECT_EQ(VersionRecord::parse(versions[0]).folder(), tagged + "/" + folders[3]);
    EXPECT_EQ(VersionRecord::parse(versions[1]).folder(), tagged + "/" + folders[2]);
    EXPECT_EQ(statsValue("Tags", "LastRunTime"), "01/06/2024 09:03:00");
    const ParsedSet parsed = ParseSetText(setText("Tags"));
    BackupSet expected = set;
    expected.Ran = true;
    expected.LastFolder = folders[3];
    EXPECT_EQ(parsed.set, expected);
    EXPECT_EQ(parsed.files, (QStringList{"", source, ""}));
    EXPECT_EQ(parsed.versionCount(), 2);
}

// A set of the Windows program (its encryption password in the clear), run where the set
// cannot record the version it delivered: secret.key exists but cannot be used, so no
// version line can hold the password; or the set file's VERSIONS section lost its closing
// tag. That run records nothing, so it is no success: it fails with the reason and says
// where the delivered archive stays. A set text that lost its whole VERSIONS section gets
// it back, and the version is recorded and restorable.
TEST_F(BackupRunTest, ARunThatCannotRecordItsVersionFails) {
    struct Case {
        const char* name;
        QString edit[2];  // replaced in the set text: what, by what ("" for none)
        bool unusableKey; // secret.key holds no key
        QString failure;  // how the stored status begins; "" for a recorded version
    };
    const Case cases[] = {
        {"Key",
         {},
         true,
         "FAILURE Could not record this backup in the backup set Key (The password key file cannot be "
         "used: "},
        {"Damaged",
         {"\r\n</VERSIONS>\r\n", "\r\n"},
         false,
         "FAILURE Could not record this backup in the backup set Damaged (Invalid procedure call or "
         "argument: "
         "the VERSIONS section of the backup set is damaged)"},
        {"Lost", {"<VERSIONS>\r\n</VERSIONS>\r\n", ""}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BackupSet set = basicSet(c.name);
        set.ProtectData = 1;
        const QString folder = dest + "/" + c.name;
        toFolder(set, folder);
        QDir().mkpath(folder);
        writeSet(set, {source});
        QString text = setText(c.name);
        ASSERT_TRUE(text.contains("\r\nBFPassword=\r\n"));
        text.replace("\r\nBFPassword=\r\n", "\r\nBFPassword=archive key\r\n");
        if (!c.edit[0].isEmpty()) {
            ASSERT_TRUE(text.contains(c.edit[0]));
            text.replace(c.edit[0], c.edit[1]);
        }
        writeFile(AppPaths::dataFolder() + "/" + c.name + ".tvx", text.toLatin1());
        QFile::remove(SecretStore::keyFilePath());
        if (c.unusableKey)
            writeFile(SecretStore::keyFilePath(), "not a key");

        SummaryWatch summary;
        runByHand(c.name);

        const QString archive = folder + "/" + c.name + ".zip.bf";
        ASSERT_TRUE(QFileInfo(archive).isFile());
        EXPECT_EQ(unpack(archive, "archive key"), files);
        const QString status = statsValue(c.name, "Status");
        EXPECT_EQ(main.rows[row(c.name)].cells[5], status);
        const QString log = statusLog();
        if (c.failure.isEmpty()) {
            EXPECT_EQ(status, "Success");
            EXPECT_FALSE(main.rows[row(c.name)].red);
            EXPECT_NE(statsValue(c.name, "LastRunTime"), "");
            // The section is back where a new set has it, and the restore finds the
            // version in it: the archive and the password to open it.
            const QStringList versions = versionLines(c.name);
            ASSERT_EQ(versions.size(), 1);
            EXPECT_TRUE(setText(c.name).contains("</FILES>\r\n\r\n<VERSIONS>\r\n" + versions[0] +
                                                 "\r\n</VERSIONS>\r\n"));
            EXPECT_TRUE(modGeneral::ReadVersionsSection(AppPaths::dataFolder() + "/" + c.name + ".tvx")
                            .contains(versions[0]));
            const VersionRecord v = VersionRecord::parse(versions[0]);
            EXPECT_EQ(v.archive(), archive);
            EXPECT_EQ(unpack(v.archive(), v.clearArchivePassword()), files);
            EXPECT_TRUE(summary.text().startsWith("Backup Successful")) << summary.text().toStdString();
            continue;
        }
        EXPECT_TRUE(status.startsWith(c.failure)) << status.toStdString();
        EXPECT_TRUE(versionLines(c.name).isEmpty());
        EXPECT_EQ(statsValue(c.name, "LastRunTime"), "");
        EXPECT_EQ(generalValue(c.name, "BFPassword"), "archive key");
        EXPECT_TRUE(main.rows[row(c.name)].red);
        EXPECT_TRUE(log.contains("Backup Complete: " + status));
        EXPECT_TRUE(summary.text().startsWith(status.mid(8))) << summary.text().toStdString();
        EXPECT_TRUE(summary.text().contains("The files this run delivered stay in " + folder +
                                            ", which no version lists"))
            << summary.text().toStdString();
    }
    const QString log = statusLog();
    EXPECT_EQ(log.count("Backup Complete: Success!"), 1);
    EXPECT_EQ(log.count("Overall Status: FAILURE"), 2);
}

// The disk fills up before an incremental run can save its set file: the changed file
// was delivered, but no version lists it. The set's row says so and keeps the last run
// time the set file holds, so the next run takes the change again, and a listed version
// holds it.
TEST_F(BackupRunTest, ARunWhoseSetCannotBeSavedLeavesItsChangesToTheNextRun) {
    BackupSet set = basicSet("Full");
    set.Compression = 0;
    set.BackupType = 1;
    set.Incremental = true;
    timestampedByMinute(set);
    toFolder(set, dest);
    // A long list of patterns makes the set file larger than the room the disk has left.
    constexpr rlim_t kRoom = 16 * 1024;
    QStringList skipped;
    for (int i = 0; i < 2000; ++i)
        skipped << QString("*.skip%1").arg(i);
    set.Exclude = skipped.join(';');
    writeSet(set, {source});
    ASSERT_GT(QFileInfo(AppPaths::dataFolder() + "/Full.tvx").size(), qint64(kRoom));

    const QDateTime first = QDateTime::currentDateTime().addSecs(5);
    Clock::setFixed(first);
    runByHand("Full");
    ASSERT_EQ(statsValue("Full", "Status"), "Success");
    const QString firstRunTime = statsValue("Full", "LastRunTime");
    ASSERT_EQ(main.rows[row("Full")].cells[2], firstRunTime);

    writeFile(source + "/a.txt", "alpha, changed\n");
    setModified(source + "/a.txt", first.addSecs(60));
    Clock::setFixed(first.addSecs(120));
    SummaryWatch summary;
    {
        FileSizeLimit limit(kRoom);
        runByHand("Full");
    }
    const QString failure = "Could not save the backup set Full (";
    EXPECT_TRUE(summary.text().startsWith(failure)) << summary.text().toStdString();
    EXPECT_TRUE(main.rows[row("Full")].cells[5].startsWith("FAILURE " + failure))
        << main.rows[row("Full")].cells[5].toStdString();
    EXPECT_TRUE(main.rows[row("Full")].red);
    EXPECT_EQ(main.rows[row("Full")].cells[2], firstRunTime);
    EXPECT_EQ(statsValue("Full", "LastRunTime"), firstRunTime);
    EXPECT_EQ(versionLines("Full").size(), 1);

    Clock::setFixed(first.addSecs(240));
    runByHand("Full");
    EXPECT_EQ(statsValue("Full", "Status"), "Success");
    EXPECT_FALSE(statusLog().contains("No files have changed since the last backup"));
    const QStringList versions = versionLines("Full");
    ASSERT_EQ(versions.size(), 2);
    QMap<QString, QByteArray> changed;
    changed["a.txt"] = "alpha, changed\n";
    EXPECT_EQ(readTree(VersionRecord::parse(versions[0]).folder() + source), changed);
}

// A listed file goes away and a run fails on it; once it is back unchanged, the next
// incremental run finds nothing changed: the set's status says that run's result, not the
// failure before it, and what the next run compares with stays.
TEST_F(BackupRunTest, ARunThatFindsNothingChangedReplacesTheEarlierFailureInTheStatus) {
    BackupSet set = basicSet("Notes");
    set.Compression = 0;
    set.BackupType = 1;
    set.Incremental = true;
    timestampedByMinute(set);
    toFolder(set, dest);
    const QString notes = source + "/a.txt";
    writeSet(set, {notes, source + "/Sub"});
    // Well ahead of the real clock: moving the file away and back is older than any run.
    const QDateTime first = QDateTime::currentDateTime().addSecs(600);
    Clock::setFixed(first);
    runByHand("Notes");
    ASSERT_EQ(statsValue("Notes", "Status"), "Success");
    const QString lastRun = statsValue("Notes", "LastRunTime");

    ASSERT_TRUE(QFile::rename(notes, notes + ".away"));
    Clock::setFixed(first.addSecs(120));
    runByHand("Notes");
    const QString away =
        "FAILURE " + notes + ": not found. Connect it again, or take it out of the set in its settings.";
    ASSERT_EQ(statsValue("Notes", "Status"), away);
    EXPECT_EQ(main.rows[row("Notes")].cells[5], away);

    ASSERT_TRUE(QFile::rename(notes + ".away", notes));
    Clock::setFixed(first.addSecs(240));
    runByHand("Notes");
    ASSERT_TRUE(statusLog().contains("No files have changed since the last backup.  Aborting."));
    EXPECT_EQ(statsValue("Notes", "Status"), "No files have changed since the last backup");
    EXPECT_EQ(main.rows[row("Notes")].cells[5], "No files have changed since the last backup");
    EXPECT_FALSE(main.rows[row("Notes")].red);
    EXPECT_EQ(statsValue("Notes", "LastRunTime"), lastRun);
    EXPECT_EQ(versionLines("Notes").size(), 1);
}

TEST_F(BackupRunTest, CancelDuringTheCopiesEndsTheRunAsCancelled) {
    for (int i = 0; i < 300; ++i)
        writeFile(source + QString("/many/f%1.txt").arg(i), bytes(2000, i));
    BackupSet set = basicSet("Stop");
    set.Compression = 0;
    toFolder(set, dest);
    writeSet(set, {source});

    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        frmProcessingLogic* w = ProgressWindow::loaded();
        if (w && w->running() && w->statusText().startsWith("[Moving files to the backup location] ")) {
            watch.stop();
            w->cmdClose_Click();
        }
    });
    watch.start();
    runByHand("Stop");

    EXPECT_FALSE(watch.isActive()) << "the run ended before it was cancelled";
    EXPECT_EQ(statsValue("Stop", "Status"), "FAILURE (Destination1 LAN = CANCELLED)");
    EXPECT_TRUE(versionLines("Stop").isEmpty());
    EXPECT_TRUE(main.rows[row("Stop")].red);
    EXPECT_EQ(main.rows[row("Stop")].cells[5], "FAILURE (Destination1 LAN = CANCELLED)");
    const QString log = statusLog();
    EXPECT_TRUE(log.contains("=============BACKUP WAS CANCELLED (By error or user)============="));
    EXPECT_TRUE(log.contains("FAILURE REASON: (Destination1 LAN = CANCELLED)"));
    EXPECT_FALSE(log.contains("Overall Status"));
    // Fewer files than the set holds were copied, none of them part-written.
    const auto copied = readTree(dest + source);
    EXPECT_LT(copied.size(), 300);
    for (auto it = copied.cbegin(); it != copied.cend(); ++it) {
        EXPECT_FALSE(it.key().section('/', -1).startsWith('.')) << it.key().toStdString();
        EXPECT_EQ(it.value(), readFile(source + "/" + it.key())) << it.key().toStdString();
    }
}

TEST_F(BackupRunTest, CopyFailuresAmongManyFilesAreReportedInTheListsOrder) {
    // The copies run side by side; the run still names its first failure in the order it
    // logged the files, and every other file arrives whole.
    for (int i = 0; i < 200; ++i)
        writeFile(source + QString("/many/f%1.txt").arg(i, 3, 10, QLatin1Char('0')), bytes(3000 + i, i));
    const QStringList failing = {"many/f050.txt", "many/f150.txt"};
    for (const QString& f : failing)
        QDir().mkpath(dest + source + "/" + f); // a folder stands where the copy goes
    BackupSet set = basicSet("Order");
    set.Compression = 0;
    toFolder(set, dest);
    writeSet(set, {source});
    SummaryWatch summary;
    runByHand("Order");
    // What was delivered stays, and the end of the run says where, as no version lists it.
    EXPECT_TRUE(
        summary.text().contains("The files this run delivered stay in " + dest + ", which no version lists"))
        << summary.text().toStdString();

    const QString log = statusLog();
    qsizetype firstAt = -1;
    QString first;
    for (const QString& f : failing) {
        const qsizetype at = log.indexOf("Backing Up: " + source + "/" + f + " > ");
        ASSERT_GE(at, 0) << f.toStdString();
        if (firstAt < 0 || at < firstAt) {
            firstAt = at;
            first = f;
        }
    }
    const QString status = statsValue("Order", "Status");
    EXPECT_TRUE(status.startsWith("FAILURE Could not copy " + source + "/" + first + ": "))
        << status.toStdString();
    EXPECT_TRUE(versionLines("Order").isEmpty());
    const auto copied = readTree(dest + source);
    EXPECT_EQ(copied.size(), files.size() + 200 - failing.size());
    for (auto it = copied.cbegin(); it != copied.cend(); ++it) {
        EXPECT_FALSE(it.key().section('/', -1).startsWith('.')) << it.key().toStdString();
        EXPECT_EQ(it.value(), readFile(source + "/" + it.key())) << it.key().toStdString();
    }
}

TEST_F(BackupRunTest, FolderDestinationsThatCannotBeWrittenFail) {
    // A Windows path from an old set names no folder here; a copy that cannot be made
    // fails its destination, with no version recorded.
    struct Case {
        QString folder;
        QString status;
    };
    const QString notAFolder = dir.filePath("file");
    writeFile(notAFolder, "a file where the folder should be");
    const Case cases[] = {
        {"D:\\Backup", "FAILURE Could not create folder: D:\\Backup"},
        {notAFolder, "FAILURE Could not copy " + AppPaths::tmpFolder() + "/Bad2.zip: "},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString name = QString("Bad%1").arg(++n);
        BackupSet set = basicSet(name);
        toFolder(set, c.folder);
        writeSet(set, {source});
        runByHand(name);
        EXPECT_TRUE(statsValue(name, "Status").startsWith(c.status))
            << statsValue(name, "Status").toStdString();
        EXPECT_TRUE(versionLines(name).isEmpty());
        EXPECT_EQ(statsValue(name, "LastRunTime"), "");
    }
    EXPECT_TRUE(statusLog().contains("Overall Status: FAILURE"));
    EXPECT_EQ(readFile(notAFolder), "a file where the folder should be");
}

// A set file edited by hand down to no destination: the run fails and says why, and
// packs nothing that could stay behind in the program's work folder.
TEST_F(BackupRunTest, ASetWithoutADestinationFailsAndLeavesNothing) {
    for (const int protect : {0, 1}) {
        const QString name = QString("Nowhere%1").arg(protect);
        BackupSet set = basicSet(name);
        set.ProtectData = protect;
        set.BFPassword = "secret";
        set.DestCount = 0;
        writeSet(set, {source});
        runByHand(name);
        const QString reason = "No destination: the backup set has no destination to back up to";
        EXPECT_EQ(statsValue(name, "Status"), "FAILURE " + reason);
        EXPECT_EQ(main.rows[row(name)].cells[5], "FAILURE " + reason);
        EXPECT_TRUE(versionLines(name).isEmpty());
        EXPECT_TRUE(statusLog().contains("FAILURE REASON: " + reason));
        EXPECT_EQ(
            QDir(AppPaths::tmpFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{});
    }
    EXPECT_FALSE(statusLog().contains("Overall Status: Success"));
    EXPECT_FALSE(statusLog().contains("Compressing Single Zip"));

    // A second slot of no known type after a folder that was delivered fails on its own.
    BackupSet set = basicSet("Unknown");
    set.RotationType = 2;
    set.DestCount = 2;
    set.Destinations[1].Type = 1;
    set.Destinations[1].LocalFolder = dest;
    set.Destinations[2].Type = 7;
    writeSet(set, {source});
    runByHand("Unknown");
    EXPECT_EQ(statsValue("Unknown", "Status"),
              "FAILURE (Destination1 LAN = Success) (Destination2 = FAILURE: not "
              "a folder, FTP or e-mail destination)");
    EXPECT_TRUE(statusLog().contains("Overall Status: FAILURE"));
}

TEST_F(BackupRunTest, ADiskFullWhilePackingShowsTheSystemsReason) {
    // The set file and the lists still fit; no archive of the 70,000-byte file does.
    const QString fileTooLarge = QString::fromLocal8Bit(std::strerror(EFBIG));
    struct Case {
        int compression;
        QString status; // how the stored status begins
        QString cause;  // what it goes on to say
    };
    const Case cases[] = {
        {1, "FAILURE An error occurred while zipping the files, please try again (", fileTooLarge},
        {2, "FAILURE Could not copy ", "Could not pack " + source + "/Sub/b.bin: "},
    };
    for (const Case& c : cases) {
        const QString name = QString("Full%1").arg(c.compression);
        SCOPED_TRACE(name.toStdString());
        BackupSet set = basicSet(name);
        set.Compression = c.compression;
        toFolder(set, dest + "/" + name);
        QDir().mkpath(dest + "/" + name);
        writeSet(set, {source});
        {
            FileSizeLimit limit(32 * 1024);
            runByHand(name);
        }
        const QString status = statsValue(name, "Status");
        EXPECT_TRUE(status.startsWith(c.status)) << status.toStdString();
        EXPECT_TRUE(status.contains(c.cause)) << status.toStdString();
        EXPECT_TRUE(status.contains(fileTooLarge)) << status.toStdString();
        EXPECT_TRUE(versionLines(name).isEmpty());
    }
}

// An archive that cannot be encrypted (its container cannot be written; one too large for
// the container gives the same message) is named once, as the user knows it: never the
// hidden name its plain form had while it was there.
TEST_F(BackupRunTest, AnArchiveThatCannotBeEncryptedIsNamedOnce) {
    BackupSet set = basicSet("Enc");
    set.ProtectData = 1;
    set.BFPassword = "pw";
    toFolder(set, dest);
    writeSet(set, {source});
    ASSERT_TRUE(QDir().mkpath(AppPaths::tmpFolder() + "/Enc.zip.bf/in the way"));
    runByHand("Enc");
    const QString status = statsValue("Enc", "Status");
    EXPECT_TRUE(status.startsWith("FAILURE Could not encrypt the archive Enc.zip: ")) << status.toStdString();
    EXPECT_EQ(status.count("Could not encrypt"), 1) << status.toStdString();
    EXPECT_FALSE(status.contains(".plain")) << status.toStdString();
    EXPECT_FALSE(statusLog().contains(".plain")) << statusLog().toStdString();
    EXPECT_TRUE(versionLines("Enc").isEmpty());
}

// The archives and containers made one per file in the run's work folder are read once
// and removed: none of them is flushed to disk (the copies delivered are, with their
// destination).
TEST_F(BackupRunTest, TheFormsMadeOnePerFileAreNotFlushed) {
    const QString backing = dir.filePath("share");
    const QString mounted = dir.filePath("work");
    const QString flushed = dir.filePath("flushed.log");
    QDir().mkpath(backing);
    QDir().mkpath(mounted);
    SlowFolderPeer disk(backing, mounted, 1'000'000'000, flushed);
    if (!disk.started())
        GTEST_SKIP() << "no folder can be mounted here: " << disk.errorText().toStdString();
    const QString temp = mounted + "/temp";
    QDir().mkpath(temp);
    const QByteArray tmpBefore = qgetenv("TMPDIR");
    qputenv("TMPDIR", temp.toUtf8());
    const auto restoreTmp = qScopeGuard([&] { qputenv("TMPDIR", tmpBefore); });
    struct Row {
        int compression;
        int protect;
    };
    for (const Row r : {Row{2, 0}, Row{2, 1}, Row{0, 1}}) {
        const QString name = QString("Forms%1%2").arg(r.compression).arg(r.protect);
        SCOPED_TRACE(name.toStdString());
        QFile::remove(flushed);
        BackupSet set = basicSet(name);
        set.Compression = r.compression;
        set.ProtectData = r.protect;
        set.BFPassword = "pw";
        toFolder(set, dest + "/" + name);
        QDir().mkpath(dest + "/" + name);
        writeSet(set, {source});
        runByHand(name);
        EXPECT_EQ(statsValue(name, "Status"), "Success");
        EXPECT_TRUE(readFile(flushed).isEmpty())
            << "flushed in the work folder: " << readFile(flushed).toStdString();
    }
}

TEST_F(BackupRunTest, PackedFilesWaitingForASlowDestinationStayWithinTheirBound) {
    // Encrypted archives of files that do not shrink, delivered to a folder that takes
    // 4 MB a second: packing runs ahead of the copies, and the forms waiting for them may
    // hold no more than three times the work space of the largest (at least 8 MiB).
    const QString backing = dir.filePath("share");
    const QString mounted = dir.filePath("slow");
    QDir().mkpath(backing);
    QDir().mkpath(mounted);
    SlowFolderPeer slow(backing, mounted, 4'000'000);
    if (!slow.started())
        GTEST_SKIP() << "no folder can be mounted here: " << slow.errorText().toStdString();

    constexpr qint64 kFile = qint64(2) << 20;
    constexpr int kFiles = 10;
    for (int i = 0; i < kFiles; ++i)
        writeFile(source + QString("/big/f%1.bin").arg(i, 2, 10, QLatin1Char('0')), bytes(kFile, 100 + i));
    const QString temp = dir.filePath("temp");
    QDir().mkpath(temp);
    const QByteArray tmpBefore = qgetenv("TMPDIR");
    qputenv("TMPDIR", temp.toUtf8());
    const auto restoreTmp = qScopeGuard([&] { qputenv("TMPDIR", tmpBefore); });

    BackupSet set = basicSet("Slow");
    set.Compression = 2;
    set.ProtectData = 1;
    set.BFPassword = "pw";
    toFolder(set, mounted);
    writeSet(set, {source});

    // What the work folders in the temporary folder hold, looked at every few milliseconds.
    qint64 peak = 0;
    QTimer watch;
    watch.setInterval(2);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        qint64 held = 0;
        QDirIterator it(temp, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            held += it.fileInfo().size();
        }
        peak = std::max(peak, held);
    });
    watch.start();
    runByHand("Slow");
    watch.stop();

    EXPECT_EQ(statsValue("Slow", "Status"), "Success");
    // A form's work space: its .zip (the file, the headers and a name) and its .bf side by
    // side while it is encrypted.
    const qint64 zipped = kFile + kFile / 1024 + (qint64(16) << 10);
    const qint64 workSpace = 2 * zipped + 24;
    const qint64 bound = std::max<qint64>(3 * workSpace, qint64(8) << 20);
    EXPECT_GT(peak, 0);
    EXPECT_LE(peak, bound) << "the work folder held " << peak << " bytes";
    for (int i = 0; i < kFiles; ++i) {
        const QString name = QString("/big/f%1.bin").arg(i, 2, 10, QLatin1Char('0'));
        const QString delivered = backing + source + name + ".zip.bf";
        ASSERT_TRUE(QFileInfo(delivered).isFile()) << delivered.toStdString();
        if (i == kFiles - 1) {
            ASSERT_TRUE(modHEX::DecryptFile(delivered, dir.filePath("last.zip"), "pw"));
            EXPECT_EQ(tool("unzip", {"-p", dir.filePath("last.zip")}), readFile(source + name));
        }
    }
}

class FtpRunTest : public BackupRunTest {
protected:
    void SetUp() override {
        BackupRunTest::SetUp();
        ftpRoot = dir.filePath("ftproot");
        QDir().mkpath(ftpRoot + "/backups");
    }
    BackupSet ftpSet(const QString& name, quint16 port, const QString& password = "secret") {
        BackupSet set = basicSet(name);
        toFtp(set, port, "/backups", password);
        return set;
    }
    // The set `name`, as `shape` makes it, run once (on 5 March 2024) on a server whose
    // password is "secret", which then stops; its port, where a test starts another.
    quint16 firstRunThenServerStops(const QString& name, const std::function<void(BackupSet&)>& shape) {
        FtpPeer first(ftpRoot, "tester", "secret", {"--auth-fail-delay", "0.05"});
        EXPECT_TRUE(first.started()) << first.errorText().toStdString();
        BackupSet set = ftpSet(name, first.port());
        shape(set);
        writeSet(set, {source});
        Clock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 30)));
        runByHand(name);
        EXPECT_EQ(statsValue(name, "Status"), "Success");
        return first.port();
    }
    QString ftpRoot;
};

TEST_F(FtpRunTest, EncryptedArchiveAndSingleFilesReachTheServer) {
    FtpPeer peer(ftpRoot);
    ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
    Clock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 30)));

    BackupSet set = ftpSet("Up", peer.port());
    set.ProtectData = 1;
    set.BFPassword = "key";
    set.UseTimeStamp = true;
    writeSet(set, {source});
    runByHand("Up");

    const QString container = ftpRoot + "/backups/-2024_03_05- Up/Up.zip.bf";
    ASSERT_TRUE(QFileInfo(container).isFile()) << statsValue("Up", "Status").toStdString();
    EXPECT_EQ(unpack(container, "key"), files);
    // The file went up under a name of its own and took its real name once complete.
    EXPECT_EQ(QDir(ftpRoot + "/backups/-2024_03_05- Up").entryList(QDir::Files), QStringList{"Up.zip.bf"});
    EXPECT_EQ(statsValue("Up", "Status"), "Success");
    const QStringList versions = versionLines("Up");
    ASSERT_EQ(versions.size(), 1);
    const VersionRecord v = VersionRecord::parse(versions[0]);
    EXPECT_TRUE(v.isFtp());
    EXPECT_EQ(v.ftpUser(), "tester");
    EXPECT_EQ(v.clearFtpPassword(), "secret");
    EXPECT_EQ(v.ftpHost(), "127.0.0.1");
    EXPECT_EQ(v.folder(), "/backups/-2024_03_05- Up");
    EXPECT_EQ(v.archive(), "/backups/-2024_03_05- Up/Up.zip.bf");
    const QString log = statusLog();
    for (const char* line : {"Performing FTP Backup", "Upload File: Connect", "FTP Passive Mode: True",
                             "FTP: Uploading ", "Upload File: Disconnect", "Overall Status: Success"})
        EXPECT_TRUE(log.contains(line)) << line;
    EXPECT_FALSE(log.contains("PASS secret"));

    // The same set file by file: each file in its folder below the timestamp folder.
    BackupSet copies = ftpSet("Files", peer.port());
    copies.Compression = 0;
    copies.UseTimeStamp = true;
    writeSet(copies, {source});
    runByHand("Files");
    EXPECT_EQ(readTree(ftpRoot + "/backups/-2024_03_05- Files" + source), files);
    EXPECT_EQ(statsValue("Files", "Status"), "Success");
    EXPECT_EQ(generalValue("Files", "LastFolder"), "-2024_03_05- Files");
}

TEST_F(FtpRunTest, AnEarlierCopyOnTheServerStaysWholeUntilTheNewOneHoldsItsName) {
    // Servers that rename over a file, that rename nothing onto an existing name, that
    // rename nothing at all (no right, no command), one that breaks the session once the
    // earlier copy is aside, one that drops the session at the delete of the copy moved
    // aside (no answer is no refusal: the copy is deleted all the same), and one that
    // renames nothing and overwrites nothing. Only a server that renames nothing has the
    // earlier copy replaced as the upload goes, and the run says so; a refusal is named
    // in the server's own words. An earlier copy lies where every run writes: without
    // timestamp folders (a timestamp folder is always one its run made).
    struct Case {
        const char* server;
        QStringList options;
        bool succeeds;
        bool replacedAsItGoes;
        const char* failureSays = nullptr; // what the failure's status says, when not the put-back
    };
    const Case cases[] = {
        {"renames over a file", {}, true, false},
        {"renames nothing onto an existing name", {"--no-rename-over"}, true, false},
        {"gives the user no right to rename", {"--no-rename"}, true, true},
        {"has no rename command", {"--rnfr-502"}, true, true},
        {"hides dot-files from a plain listing and overwrites nothing",
         {"--no-rename-over", "--no-overwrite", "--hide-dot-files"},
         true,
         false},
        {"breaks the session once the earlier copy is aside",
         {"--no-rename-over", "--drop-after-aside"},
         false,
         false},
        {"drops the session at the delete of the copy moved aside",
         {"--no-rename-over", "--drop-first", "DELE", ".prev"},
         true,
         false},
        {"renames nothing and overwrites nothing",
         {"--no-rename", "--no-overwrite"},
         false,
         true,
         "550 Cannot overwrite an existing file."},
    };
    Clock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 30)));
    const QString folder = ftpRoot + "/backups";
    const QString copy = folder + "/Again.zip.bf";
    const QString archive = AppPaths::tmpFolder() + "/Again.zip.bf";
    const QByteArray earlier = "the earlier copy";
    const QRegularExpression deleteByName("FTP Send: DELE Again\\.zip\\.bf\\r?$",
                                          QRegularExpression::MultilineOption);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server);
        FtpPeer peer(ftpRoot, "tester", "secret", c.options);
        ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
        BackupSet set = ftpSet("Again", peer.port());
        set.ProtectData = 1;
        set.BFPassword = "key";
        set.UseTimeStamp = false;
        writeSet(set, {source});
        QDir(folder).removeRecursively();
        writeFile(copy, earlier);
        writeFile(copy + ".part", "a file of the user's, named as a part-written one");
        QFile::remove(AppPaths::inProgramFolder("status.log"));

        // Looked at all through the run: the earlier copy is whole on the server, under its
        // name or aside, until the new one holds the name.
        QStringList lapses;
        QByteArray packed; // the container as the run made it, before it goes from tmp
        QTimer watch;
        watch.setInterval(1);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (const QByteArray made = readFile(archive); !made.isEmpty())
                packed = made;
            if (readFile(copy) == earlier)
                return;
            for (const QString& f : QDir(folder).entryList(QDir::Files | QDir::Hidden))
                if (readFile(folder + "/" + f) == earlier)
                    return;
            // Read again: the copy may have been moved back under its name meanwhile.
            const QByteArray named = readFile(copy);
            if (named == earlier || (!named.isEmpty() && named == packed) || c.replacedAsItGoes)
                return;
            lapses << QString("%1 bytes under the name").arg(named.size());
        });
        watch.start();
        SummaryWatch summary;
        runByHand("Again");
        watch.stop();

        EXPECT_TRUE(lapses.isEmpty()) << lapses.join(", ").toStdString();
        EXPECT_FALSE(QFileInfo::exists(archive)) << "tmp keeps a copy of the backup";
        // Nothing hidden of the run is left: only the copy and the user's own file.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                  (QStringList{"Again.zip.bf", "Again.zip.bf.part"}));
        EXPECT_EQ(readFile(copy + ".part"), "a file of the user's, named as a part-written one");
        const QString log = statusLog();
        EXPECT_FALSE(deleteByName.match(log).hasMatch());
        const QString replaced =
            "The FTP server allows no rename, so the earlier copy of Again.zip.bf is replaced as the "
            "upload goes";
        EXPECT_EQ(log.contains(replaced), c.replacedAsItGoes);
        // A refused upload replaced nothing: the end of the run does not say it did.
        EXPECT_EQ(summary.text().contains(replaced), c.replacedAsItGoes && c.succeeds)
            << summary.text().toStdString();
        EXPECT_FALSE(log.contains("refuses to delete"));
        if (c.succeeds) {
            // Where the earlier copy was replaced as the upload went, the set's status says so.
            const QString status = statsValue("Again", "Status");
            if (c.replacedAsItGoes) {
                EXPECT_TRUE(status.startsWith("Success, but on the FTP server: ")) << status.toStdString();
                EXPECT_TRUE(status.contains(replaced)) << status.toStdString();
            } else {
                EXPECT_EQ(status, "Success");
            }
            EXPECT_EQ(readFile(copy), packed);
            EXPECT_EQ(unpack(copy, "key"), files);
        } else {
            const QString status = statsValue("Again", "Status");
            EXPECT_TRUE(status.startsWith("FAILURE ")) << status.toStdString();
            EXPECT_EQ(readFile(copy), earlier);
            if (c.failureSays)
                EXPECT_TRUE(status.contains(c.failureSays)) << status.toStdString();
            else
                EXPECT_TRUE(log.contains("Put the earlier copy of Again.zip.bf back under its name"));
        }
    }
}

TEST_F(FtpRunTest, TheEarlierCopyOfAHiddenFileIsNeverDeleted) {
    // Servers that rename nothing onto an existing name and overwrite nothing, leaving
    // hidden files out of a plain listing or out of every listing: the missing name in a
    // listing is no proof that it is free. A server that keeps what is moved aside, run
    // after run: the earlier copies are not collected, and the run that leaves one names
    // it in the set's status. An account that may write each name only once (no delete,
    // no overwrite, no rename onto a name): each file takes the way aside, and each run
    // names the copies it leaves.
    struct Case {
        const char* server;
        QStringList options;
        int keptFirstRun; // earlier copies the server keeps after the first run
        int keptLater;    // ... and after each later one
        int runs;
    };
    const Case cases[] = {
        {"hides dot-files from a plain listing",
         {"--no-rename-over", "--no-overwrite", "--hide-dot-files"},
         0,
         0,
         1},
        {"hides dot-files from every listing",
         {"--no-rename-over", "--no-overwrite", "--hide-dot-files-always"},
         0,
         0,
         1},
        {"refuses to delete the copies moved aside", {"--no-rename-over", "--no-delete-aside"}, 1, 0, 3},
        {"lets each name be written once",
         {"--no-rename-over", "--no-overwrite", "--no-delete-aside"},
         2,
         2,
         3},
        {"lets each name be written once and deletes nothing",
         {"--no-rename-over", "--no-overwrite", "--no-delete-aside", "--no-delete-part"},
         2,
         2,
         3},
    };
    const QString hidden = dir.filePath("hidden");
    const QMap<QString, QByteArray> fresh = {{".config.ini", "the new settings"},
                                             {".profile", "the new profile"}};
    for (auto it = fresh.begin(); it != fresh.end(); ++it)
        writeFile(hidden + "/" + it.key(), it.value());
    const QString folder = ftpRoot + "/backups" + hidden;
    const QString kept = " is kept on the FTP server as ";
    const QString stop = "The FTP server refuses to delete the earlier copies moved aside";
    const QString piles = "The FTP server neither replaces nor deletes these files: every run keeps one more "
                          "whole earlier copy of each file it backs up again there";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server);
        FtpPeer peer(ftpRoot, "tester", "secret", c.options);
        ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
        BackupSet set = ftpSet("Dots", peer.port());
        set.Compression = 0;
        writeSet(set, {hidden});
        QDir(folder).removeRecursively();
        for (auto it = fresh.begin(); it != fresh.end(); ++it)
            writeFile(folder + "/" + it.key(), "the earlier copy of " + it.key().toUtf8());
        for (int run = 1; run <= c.runs; ++run) {
            SCOPED_TRACE(run);
            QFile::remove(AppPaths::inProgramFolder("status.log"));

            // Looked at all through the run: each earlier copy is whole on the server, under
            // its name or aside, until the new one holds the name (where the run does not say
            // that it is replaced as the upload goes).
            QStringList lapses;
            QTimer watch;
            watch.setInterval(1);
            QObject::connect(&watch, &QTimer::timeout, [&] {
                if (c.keptFirstRun > 0)
                    return;
                for (auto it = fresh.begin(); it != fresh.end(); ++it) {
                    const QByteArray earlier = "the earlier copy of " + it.key().toUtf8();
                    const auto named = [&] {
                        const QByteArray bytes = readFile(folder + "/" + it.key());
                        return bytes == earlier || bytes == it.value();
                    };
                    if (named())
                        continue;
                    // Listed after the name was read: a copy moved aside meanwhile is in it.
                    bool aside = false;
                    for (const QString& f : QDir(folder).entryList(QDir::Files | QDir::Hidden))
                        aside = aside || readFile(folder + "/" + f) == earlier;
                    // Read again: the copy may have been moved back under its name meanwhile.
                    if (!aside && !named())
                        lapses << it.key();
                }
            });
            watch.start();
            SummaryWatch summary;
            runByHand("Dots");
            watch.stop();

            EXPECT_TRUE(lapses.isEmpty()) << lapses.join(", ").toStdString();
            for (auto it = fresh.begin(); it != fresh.end(); ++it)
                EXPECT_EQ(readFile(folder + "/" + it.key()), it.value()) << it.key().toStdString();
            const QString log = statusLog();
            EXPECT_FALSE(log.contains(QRegularExpression("DELE \\.(config\\.ini|profile)\\r?$",
                                                         QRegularExpression::MultilineOption)));
            QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
            left.removeAll(".config.ini");
            left.removeAll(".profile");
            const int keptNow = run == 1 ? c.keptFirstRun : c.keptLater;
            const QString status = statsValue("Dots", "Status");
            if (c.keptFirstRun == 0) {
                EXPECT_TRUE(left.isEmpty()) << left.join(", ").toStdString();
                EXPECT_EQ(status, "Success");
                continue;
            }
            // The copies kept aside do not pile up beyond what the server leaves no way
            // around, and the set's status names those this run left.
            ASSERT_EQ(left.size(), c.keptFirstRun + (run - 1) * c.keptLater) << left.join(", ").toStdString();
            for (const QString& f : left)
                EXPECT_TRUE(f.endsWith(".prev")) << f.toStdString();
            if (keptNow == 0) {
                EXPECT_EQ(status, "Success");
            } else {
                EXPECT_TRUE(status.startsWith("Success, but on the FTP server: ")) << status.toStdString();
                EXPECT_EQ(status.count(kept), keptNow) << status.toStdString();
            }
            // Where copies pile up run after run, each run's status says so plainly.
            EXPECT_EQ(status.contains(piles), c.keptLater > 0) << status.toStdString();
            // The first run finds out what the server keeps and says so once; the later
            // runs know it.
            EXPECT_EQ(log.count(stop), run == 1 ? 1 : 0);
            if (run == 1) {
                EXPECT_TRUE(summary.text().contains(stop)) << summary.text().toStdString();
                EXPECT_TRUE(summary.text().contains(kept)) << summary.text().toStdString();
            }
            if (c.keptLater == 0) {
                // The files whose earlier copy would be kept go up under their own names.
                EXPECT_TRUE(
                    summary.text().contains("The FTP server keeps the earlier copies moved aside, so the "
                                            "earlier copy of"))
                    << summary.text().toStdString();
            }
        }
    }
}

TEST_F(FtpRunTest, ARefusalToDeleteThatPassesDoesNotChangeHowTheServerIsTreated) {
    // The server refuses the delete of one earlier copy moved aside once ("450 Not
    // allowed."), and deletes from then on: the next run deletes the copy that was kept, and
    // from then on each file goes up once, under its hidden name, and nothing hidden stays.
    const QString commands = dir.filePath("commands.txt");
    FtpPeer peer(ftpRoot, "tester", "secret",
                 {"--no-rename-over", "--refuse-delete-once", "--commands", commands});
    ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
    const QString src = dir.filePath("passing");
    const auto change = [&](int run) {
        writeFile(src + "/a.txt", "alpha " + QByteArray::number(run));
        writeFile(src + "/b.txt", "beta " + QByteArray::number(run));
    };
    change(1);
    BackupSet set = ftpSet("Passing", peer.port());
    set.Compression = 0;
    writeSet(set, {src});
    const QString folder = ftpRoot + "/backups" + src;
    runByHand("Passing"); // the names are free: nothing is moved aside
    ASSERT_EQ(statsValue("Passing", "Status"), "Success");
    const QRegularExpression stor("^STOR ", QRegularExpression::MultilineOption);
    for (int run = 2; run <= 4; ++run) {
        SCOPED_TRACE(run);
        change(run);
        QFile::remove(commands);
        runByHand("Passing");
        EXPECT_EQ(readFile(folder + "/a.txt"), "alpha " + QByteArray::number(run));
        EXPECT_EQ(readFile(folder + "/b.txt"), "beta " + QByteArray::number(run));
        const QString status = statsValue("Passing", "Status");
        QStringList hidden = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        hidden.removeAll("a.txt");
        hidden.removeAll("b.txt");
        if (run == 2) {
            // The refusal: the copy it kept is named.
            EXPECT_TRUE(status.contains("is kept on the FTP server as")) << status.toStdString();
            continue;
        }
        EXPECT_EQ(status, "Success");
        EXPECT_TRUE(hidden.isEmpty()) << hidden.join(", ").toStdString();
        const QString sent = QString::fromUtf8(readFile(commands));
        EXPECT_EQ(sent.count(stor), 2) << sent.toStdString();
    }
    EXPECT_FALSE(QFileInfo(AppPaths::dataFolder() + "/ftpservers.txt").size() > 0)
        << readFile(AppPaths::dataFolder() + "/ftpservers.txt").toStdString();
}

TEST_F(FtpRunTest, AServerThatRefusesSomeNamesGetsTheRestOfTheSet) {
    // The server refuses names that begin with "." (the hidden upload names) and names that
    // hold a backslash: the files go up under their own names, the one whose name it refuses
    // is passed over and named, and the rest of the set is delivered. Copies and per-file
    // archives alike. BREVANT_REFUSING_FTP="<port>:<root folder>" runs it against a server
    // started by hand instead (user tester, password secret, a folder "backups" it may write).
    const QString outside = qEnvironmentVariable("BREVANT_REFUSING_FTP");
    std::unique_ptr<FtpPeer> own;
    quint16 port = 0;
    if (outside.isEmpty()) {
        own = std::make_unique<FtpPeer>(ftpRoot, "tester", "secret", QStringList{"--no-dot-names"});
        ASSERT_TRUE(own->started()) << own->errorText().toStdString();
        port = own->port();
    } else {
        port = quint16(outside.section(':', 0, 0).toUInt());
        ftpRoot = outside.section(':', 1);
    }
    const QString src = dir.filePath("refused");
    writeFile(src + "/a.txt", "alpha");
    writeFile(src + "/back\\slash.txt", "a name with a backslash");
    writeFile(src + "/c.txt", "gamma");
    for (const int compression : {0, 2}) {
        SCOPED_TRACE(compression);
        const QString name = QString("Refused%1").arg(compression);
        BackupSet set = ftpSet(name, port);
        set.Compression = compression;
        writeSet(set, {src});
        QDir(ftpRoot + "/backups" + src).removeRecursively();
        // An earlier copy of one of them, which the new one replaces.
        const QString suffix = compression == 2 ? ".zip" : "";
        if (outside.isEmpty()) // a server started by hand may not write over what is not its own
            writeFile(ftpRoot + "/backups" + src + "/c.txt" + suffix, "the earlier copy");
        runByHand(name);
        const QString folder = ftpRoot + "/backups" + src;
        for (const char* f : {"a.txt", "c.txt"})
            EXPECT_TRUE(QFileInfo(folder + "/" + f + suffix).size() > 0) << f;
        if (compression == 0) {
            EXPECT_EQ(readFile(folder + "/a.txt"), "alpha");
            EXPECT_EQ(readFile(folder + "/c.txt"), "gamma");
        }
        EXPECT_FALSE(QFileInfo::exists(folder + "/back\\slash.txt" + suffix));
        const QString status = statsValue(name, "Status");
        EXPECT_TRUE(status.contains("back\\slash.txt")) << status.toStdString();
        EXPECT_TRUE(status.contains("refuses the name")) << status.toStdString();
        EXPECT_FALSE(status.startsWith("FAILURE")) << status.toStdString();
        EXPECT_EQ(status.count("Not backed up"), 1) << status.toStdString();
    }
}

TEST_F(FtpRunTest, WithSeveralDestinationsTheStoredStatusKeepsWhatEachLeft) {
    // The first of two FTP destinations keeps an earlier copy moved aside, the second
    // delivers plainly: the stored status names what the first left. With the first failing
    // outright the same: the failure and the notes.
    FtpPeer keeping(ftpRoot, "tester", "secret", {"--no-rename-over", "--no-delete-aside"});
    ASSERT_TRUE(keeping.started()) << keeping.errorText().toStdString();
    const QString second = dir.filePath("ftproot2");
    QDir().mkpath(second + "/backups");
    FtpPeer plain(second, "tester", "secret");
    ASSERT_TRUE(plain.started()) << plain.errorText().toStdString();
    const QString src = dir.filePath("two");
    writeFile(src + "/a.txt", "alpha");
    BackupSet set = ftpSet("Two", keeping.port());
    set.Compression = 0;
    set.DestCount = 2;
    set.RotationType = 2;
    set.Destinations[2] = set.Destinations[1];
    set.Destinations[2].FTPPort = QString::number(plain.port());
    writeSet(set, {src});
    writeFile(ftpRoot + "/backups" + src + "/a.txt", "the earlier copy");
    runByHand("Two");
    EXPECT_EQ(readFile(second + "/backups" + src + "/a.txt"), "alpha");
    const QString status = statsValue("Two", "Status");
    EXPECT_TRUE(status.startsWith("Success, but on the FTP server: ")) << status.toStdString();
    EXPECT_TRUE(status.contains("is kept on the FTP server as")) << status.toStdString();
}

TEST_F(FtpRunTest, AServerKeepingEveryHiddenCopyKeepsAtMostOnePerFile) {
    // A server that refuses the rename onto a name and the delete of every hidden file:
    // over five runs of two files at most one kept copy per file, each named for what it
    // is, and each name holds the file's newest copy.
    FtpPeer peer(ftpRoot, "tester", "secret", {"--no-rename-over", "--no-delete-aside", "--no-delete-part"});
    ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
    const QString src = dir.filePath("keeping");
    BackupSet set = ftpSet("Keeping", peer.port());
    set.Compression = 0;
    const QString folder = ftpRoot + "/backups" + src;
    writeFile(folder + "/a.txt", "the earlier a");
    writeFile(folder + "/b.txt", "the earlier b");
    for (int run = 1; run <= 5; ++run) {
        SCOPED_TRACE(run);
        writeFile(src + "/a.txt", "alpha " + QByteArray::number(run));
        writeFile(src + "/b.txt", "beta " + QByteArray::number(run));
        if (run == 1)
            writeSet(set, {src});
        SummaryWatch summary;
        runByHand("Keeping");
        EXPECT_EQ(readFile(folder + "/a.txt"), "alpha " + QByteArray::number(run));
        EXPECT_EQ(readFile(folder + "/b.txt"), "beta " + QByteArray::number(run));
        QMap<QString, int> kept;
        for (const QString& f : QDir(folder).entryList(QDir::Files | QDir::Hidden))
            if (f.startsWith('.'))
                ++kept[f.startsWith(".a.txt.") ? "a" : "b"];
        EXPECT_LE(kept.value("a"), 1);
        EXPECT_LE(kept.value("b"), 1);
        const QString status = statsValue("Keeping", "Status");
        EXPECT_FALSE(status.contains("broken upload")) << status.toStdString();
        EXPECT_FALSE(summary.text().contains("broken upload")) << summary.text().toStdString();
    }
}

TEST_F(FtpRunTest, ALeftoverIsGivenUpAfterFiveRunsAndThatRunSaysSo) {
    // A hidden upload a run that did not end left, which the server will not delete: every
    // run tries once, however many destinations of the run reach that server, and the fifth
    // gives it up and says so in its status, once.
    FtpPeer peer(ftpRoot, "tester", "secret", {"--no-delete-part"});
    ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
    const QString src = dir.filePath("given");
    writeFile(src + "/a.txt", "alpha");
    BackupSet set = ftpSet("Given", peer.port());
    set.Compression = 0;
    set.DestCount = 2;
    set.RotationType = 2;
    set.Destinations[2] = set.Destinations[1];
    set.Destinations[2].FTPFolder = "/backups/second";
    QDir().mkpath(ftpRoot + "/backups/second");
    writeSet(set, {src});
    const QString leftover = "old/.a.txt.0123456789abcdef.part";
    writeFile(ftpRoot + "/backups/" + leftover, "a part of an upload that did not end");
    FtpLeftovers::made(FtpLeftovers::Place{"127.0.0.1", QString::number(peer.port()), "tester", "/backups"},
                       FtpLeftovers::Kind::Upload, leftover, "old/a.txt");
    for (int run = 1; run <= 6; ++run) {
        SCOPED_TRACE(run);
        runByHand("Given");
        const QString status = statsValue("Given", "Status");
        EXPECT_TRUE(status.startsWith("Success")) << status.toStdString();
        EXPECT_EQ(status.contains("Given up after 5 runs"), run == 5) << status.toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(ftpRoot + "/backups/" + leftover));
}

// The child of the test below: runs the set it is given in the parent's program folder
// until the parent kills it. Started only by that test (skipped in an ordinary test run).
TEST(FtpKilledRunChild, DISABLED_RunsTheSet) {
    if (!setUpAsChild("BREVANT_KILLED"))
        GTEST_SKIP() << "started only by the test of a killed run";
    Clock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 30)));
    TestMainWindow main;
    RunScheduler scheduler(main, fastScheduler());
    RunTest::runByHand(main, scheduler, qEnvironmentVariable("BREVANT_KILLED_SET"));
    std::fflush(nullptr);
    ::_exit(3); // the server never held the rename
}

// Runs a set in another process of the program (the child above) and kills it (kill -9)
// once `until` holds; false when the child ended first.
bool runAndKill(const QString& set, const std::function<bool()>& until) {
    QProcessEnvironment env = childEnvironment("BREVANT_KILLED");
    env.insert("BREVANT_KILLED_SET", set);
    return RunTest::runChildAndKill(env, "FtpKilledRunChild.*", until);
}

// What the journals of ended processes list of remote temporaries, read from a copy of
// them (the next run takes the journals themselves up).
QStringList deadRemoteLines() {
    QTemporaryDir copy;
    const QString journals = OwnTemporaries::journalFolder();
    for (const QString& j : QDir(journals).entryList({"*.journal"}, QDir::Files))
        if (journals + "/" + j != OwnTemporaries::currentJournal())
            QFile::copy(journals + "/" + j, copy.filePath(j));
    QStringList lines;
    for (const OwnTemporaries::Adopted& a : OwnTemporaries::adoptRemote(copy.path()))
        lines << a.text;
    return lines;
}

TEST_F(FtpRunTest, ARunKilledWhileTheEarlierCopyIsAsideIsTakenUpByTheNextRun) {
    // File by file: the server renames nothing onto an existing name and holds the rename
    // of the new copy into the name once the earlier copy is aside. The files before it
    // have gone up whole; the run is killed (kill -9) right there, with no file under the
    // name, and its journal lists only that file's two hidden files. The next run, in
    // another process, puts the earlier copy back and removes the hidden upload (where the
    // server keeps it, the run says so), and delivers into the same place. A name so long
    // that its hidden names are cut short is taken up the same way. The user's files beside
    // them stay, even ones named exactly as the program names its own. An earlier copy lies
    // where every run writes: without timestamp folders (a timestamp folder is always one
    // its run made).
    struct Case {
        const char* server;
        const char* set;
        QStringList options;
        bool removesUploads;
        QString leaf; // the file caught in the middle: last in name order, with an earlier copy
    };
    const Case cases[] = {
        {"deletes what it is asked to", "Killed", {}, true, "z.txt"},
        {"keeps the hidden uploads", "Kept", {"--no-delete-part"}, false, "z.txt"},
        {"deletes what it is asked to, a name of 240 bytes", "Long", {}, true, QString(236, 'z') + ".txt"},
    };
    Clock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 30)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server);
        ASSERT_EQ(QFile::encodeName(c.leaf).size() == 240, c.leaf.size() > 200);
        FtpPeer peer(ftpRoot, "tester", "secret",
                     QStringList{"--no-rename-over", "--hold-rename-in"} + c.options);
        ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
        const QString set = c.set;
        const QString src = dir.filePath(set);
        const QMap<QString, QByteArray> sources = {
            {"a.txt", "alpha"}, {"b.bin", bytes(50000, 5)}, {"c.txt", "gamma"}, {c.leaf, bytes(20000, 6)}};
        for (auto it = sources.begin(); it != sources.end(); ++it)
            writeFile(src + "/" + it.key(), it.value());
        BackupSet s = ftpSet(set, peer.port());
        s.Compression = 0;
        s.UseTimeStamp = false;
        writeSet(s, {src});
        const QString folder = ftpRoot + "/backups" + src;
        const QString inStamp = src.mid(1) + "/"; // the same from the destination's folder
        const QString copy = folder + "/" + c.leaf;
        const QByteArray earlier = "the earlier copy";
        writeFile(copy, earlier);
        const QString token = "0123456789abcdef";
        const QStringList users = {c.leaf + ".part", "." + c.leaf + ".prev",
                                   FtpLeftovers::hiddenName(c.leaf, FtpLeftovers::Kind::Aside, token),
                                   FtpLeftovers::hiddenName(c.leaf, FtpLeftovers::Kind::Upload, token)};
        for (const QString& f : users)
            writeFile(folder + "/" + f, "the user's own " + f.toUtf8());

        QString said;
        ASSERT_TRUE(runAndKill(set, [&] {
            said += peer.output();
            return said.contains("HOLDING");
        }));
        // Killed between the move aside and the rename in: no file under the name, the
        // files before it whole.
        ASSERT_FALSE(QFileInfo::exists(copy));
        for (const char* done : {"a.txt", "b.bin", "c.txt"})
            EXPECT_EQ(readFile(folder + "/" + done), sources[done]) << done;
        QStringList hidden = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        for (const QString& f : users + QStringList{"a.txt", "b.bin", "c.txt"})
            hidden.removeAll(f);
        ASSERT_EQ(hidden.size(), 2) << hidden.join(", ").toStdString();
        // The dead run's journal lists those two and nothing of the files it finished.
        const QStringList lines = deadRemoteLines();
        EXPECT_EQ(lines.size(), 2) << lines.join(" | ").toStdString();
        for (const QString& h : hidden)
            EXPECT_EQ(lines.filter(inStamp + h).size(), 1) << h.toStdString();

        QFile::remove(AppPaths::inProgramFolder("status.log"));
        runByHand(set);
        // What the server kept of the killed run is named where the user looks.
        EXPECT_EQ(statsValue(set, "Status"),
                  c.removesUploads
                      ? QString("Success")
                      : QString("Success, but on the FTP server: Hidden files an earlier run left on the "
                                "FTP server could not be removed; a later run tries again (the log "
                                "names them)"));
        ASSERT_EQ(versionLines(set).size(), 1);
        EXPECT_EQ(VersionRecord::parse(versionLines(set)[0]).folder(), "/backups");
        // The earlier copy went back under its name, and the new one replaced it.
        for (auto it = sources.begin(); it != sources.end(); ++it)
            EXPECT_EQ(readFile(folder + "/" + it.key()), it.value());
        QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        for (auto it = sources.begin(); it != sources.end(); ++it)
            left.removeAll(it.key());
        QStringList expected = users;
        if (!c.removesUploads)
            expected << hidden.filter(".part"); // the server keeps it: no version lists it
        expected.sort();
        left.sort();
        EXPECT_EQ(left, expected);
        for (const QString& f : users)
            EXPECT_EQ(readFile(folder + "/" + f), "the user's own " + f.toUtf8());
        const QString log = statusLog();
        EXPECT_TRUE(log.contains("Put the earlier copy of " + inStamp + c.leaf + " back under its name"))
            << log.toStdString();
        const QString part = inStamp + hidden.filter(".part").value(0);
        EXPECT_EQ(log.contains("FTP: Removed the hidden upload " + part), c.removesUploads);
        EXPECT_EQ(log.contains("FTP: Left for a later run: " + part), !c.removesUploads);
        EXPECT_FALSE(log.contains("FTP: Not taken up"));
        // The earlier copy went back before the run uploaded anything.
        EXPECT_LT(log.indexOf("Put the earlier copy of"), log.indexOf("FTP: Uploading "));
    }
}

TEST_F(FtpRunTest, TheFoldersOfAKilledRunGoWithItsHiddenUploadWhenNothingElseIsInThem) {
    // Killed in the middle of its only upload, into a timestamp folder it made: the next
    // run (of another set, to the same server) removes the hidden upload and the folders
    // that run made for it, but not one that holds a file of the user's meanwhile.
    FtpPeer peer(ftpRoot, "tester", "secret", {"--throttle", "262144"});
    ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
    Clock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 30)));
    const QString src = dir.filePath("Made");
    writeFile(src + "/big.bin", bytes(4 << 20, 7));
    BackupSet made = ftpSet("Made", peer.port());
    made.Compression = 0;
    made.UseTimeStamp = true;
    writeSet(made, {src});
    const QString stamp = ftpRoot + "/backups/-2024_03_05- Made";
    const QString below = stamp + src;
    ASSERT_TRUE(runAndKill("Made", [&] {
        const QStringList parts = QDir(below).entryList({"*.part"}, QDir::Files | QDir::Hidden);
        return !parts.isEmpty() && QFileInfo(below + "/" + parts[0]).size() > 0;
    }));
    ASSERT_EQ(QDir(below).entryList(QDir::Files | QDir::Hidden).size(), 1);
    writeFile(stamp + "/notes.txt", "the user's");

    Clock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(15, 0, 0)));
    writeSet(ftpSet("Other", peer.port()), {source});
    QFile::remove(AppPaths::inProgramFolder("status.log"));
    runByHand("Other");
    EXPECT_EQ(statsValue("Other", "Status"), "Success");
    const QString log = statusLog();
    EXPECT_TRUE(log.contains("FTP: Removed the hidden upload -2024_03_05- Made" + src + "/.big.bin."))
        << log.toStdString();
    // Every folder below the timestamp folder is gone; it stays with the user's file.
    EXPECT_EQ(QDir(stamp).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"notes.txt"});
    EXPECT_EQ(readFile(stamp + "/notes.txt"), "the user's");
    EXPECT_TRUE(log.contains("FTP: Removed the empty folder -2024_03_05- Made" + src + ","));
    EXPECT_FALSE(log.contains("FTP: Removed the empty folder -2024_03_05- Made,"));
}

TEST_F(FtpRunTest, AHiddenUploadTheServerCannotSettleIsGivenUpAfterSomeRuns) {
    // A server without MDTM that shows no hidden file in any listing and refuses to delete
    // them: the broken upload of the first run can be neither removed nor shown gone. The
    // runs after it try it a bounded number of times, then give it up, saying so once.
    // The user's file of the same form is never touched.
    const QString commands = dir.filePath("commands.txt");
    FtpPeer peer(ftpRoot, "tester", "secret",
                 {"--no-mdtm", "--hide-dot-files-always", "--no-delete-part", "--drop-upload-after", "4000",
                  "--commands", commands});
    ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
    Clock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 30)));
    writeSet(ftpSet("Stuck", peer.port()), {source});
    const QString users = ".Stuck.zip.0123456789abcdef.part";
    writeFile(ftpRoot + "/backups/" + users, "the user's");

    runByHand("Stuck");
    ASSERT_TRUE(statsValue("Stuck", "Status").startsWith("FAILURE "));
    QStringList parts =
        QDir(ftpRoot + "/backups").entryList({".Stuck.zip.*.part"}, QDir::Files | QDir::Hidden);
    parts.removeAll(users);
    ASSERT_EQ(parts.size(), 1);
    const QString part = parts[0];
    const auto deletes = [&] { return QString::fromUtf8(readFile(commands)).count("DELE " + part + "\n"); };
    ASSERT_EQ(deletes(), 1); // the run's own clean-up

    const int bound = FtpLeftovers::kRunsBeforeGivingUp;
    for (int run = 1; run <= bound + 2; ++run) {
        SCOPED_TRACE(run);
        runByHand("Stuck");
        EXPECT_EQ(deletes(), 1 + std::min(run, bound));
    }
    const QString log = statusLog();
    EXPECT_EQ(log.count("FTP: Left for a later run: " + part), bound - 1);
    EXPECT_EQ(log.count("FTP: Given up after "), 1);
    EXPECT_TRUE(log.contains(part + ": it may stay on the server"));
    EXPECT_TRUE(QFileInfo::exists(ftpRoot + "/backups/" + part)); // the server keeps it
    EXPECT_EQ(readFile(ftpRoot + "/backups/" + users), "the user's");
    EXPECT_FALSE(QString::fromUtf8(readFile(commands)).contains("DELE " + users));
}

TEST_F(FtpRunTest, ABrokenUploadInATimestampFolderIsLookedForInThatFolder) {
    // The server refuses to delete the broken upload and its MDTM knows no hidden file; a
    // listing of the upload's own folder shows it is there, so it stays on the list for the
    // next run, which finds it again.
    FtpPeer peer(ftpRoot, "tester", "secret",
                 {"--mdtm-blind-to-dot-files", "--no-delete-part", "--drop-upload-after", "4000"});
    ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
    Clock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 30)));
    BackupSet set = ftpSet("Sub", peer.port());
    set.UseTimeStamp = true;
    writeSet(set, {source});
    runByHand("Sub");
    ASSERT_TRUE(statsValue("Sub", "Status").startsWith("FAILURE "));
    const QString stamp = "-2024_03_05- Sub";
    const QStringList parts =
        QDir(ftpRoot + "/backups/" + stamp).entryList({"*.part"}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(parts.size(), 1);
    const QString part = stamp + "/" + parts[0];

    QFile::remove(AppPaths::inProgramFolder("status.log"));
    runByHand("Sub");
    EXPECT_TRUE(statusLog().contains("FTP: Left for a later run: " + part)) << statusLog().toStdString();
    EXPECT_TRUE(QFileInfo::exists(ftpRoot + "/backups/" + part));
}

TEST_F(FtpRunTest, AServerThatRenamesNothingStillTakesEveryFile) {
    // File by file without timestamp folders: the first refusal sends every file up under
    // its own name. The first run replaces nothing; the second replaces each earlier copy
    // and says so.
    FtpPeer peer(ftpRoot, "tester", "secret", {"--no-rename"});
    ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
    Clock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 30)));
    BackupSet set = ftpSet("Plain", peer.port());
    set.Compression = 0;
    writeSet(set, {source});
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        QFile::remove(AppPaths::inProgramFolder("status.log"));
        SummaryWatch summary;
        runByHand("Plain");
        // The second run overwrites the earlier copies as it uploads them, and says so.
        const QString status = statsValue("Plain", "Status");
        if (run == 1)
            EXPECT_EQ(status, "Success");
        else
            EXPECT_TRUE(status.startsWith("Success, but on the FTP server: ") &&
                        status.contains("is replaced as the upload goes"))
                << status.toStdString();
        EXPECT_EQ(readTree(ftpRoot + "/backups" + source), files);
        QStringList hidden;
        QDirIterator it(ftpRoot, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            if (const QString f = it.next(); QFileInfo(f).fileName().startsWith('.'))
                hidden << f;
        EXPECT_TRUE(hidden.isEmpty()) << hidden.join(", ").toStdString();
        const QString log = statusLog();
        EXPECT_EQ(log.count("The FTP server allows no rename ("), 1);
        EXPECT_EQ(log.count(" is replaced as the upload goes"), run == 1 ? 0 : qsizetype(files.size()));
        EXPECT_EQ(summary.text().contains("Sub/b.bin is replaced as the upload goes"), run == 2)
            << summary.text().toStdString();
    }
}

TEST_F(FtpRunTest, ACancelDuringTheUploadLeavesTheEarlierCopy) {
    FtpPeer peer(ftpRoot);
    ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
    Clock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 30)));
    writeFile(source + "/large.bin", bytes(24 << 20, 9)); // random: packs to about its size
    BackupSet set = ftpSet("Stop", peer.port());
    set.UseTimeStamp = true;
    writeSet(set, {source});
    const QString copy = ftpRoot + "/backups/-2024_03_05- Stop/Stop.zip";
    writeFile(copy, "the earlier copy");

    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        frmProcessingLogic* w = ProgressWindow::loaded();
        // The upload step's own text, or the progress that soon takes its place.
        const QString text = w ? w->statusText() : QString();
        if (w && w->running() &&
            (text.startsWith("FTP: Uploading ") || text.endsWith("% Uploaded.") ||
             text.endsWith(" Bytes Uploaded"))) {
            watch.stop();
            w->cmdClose_Click();
        }
    });
    watch.start();
    runByHand("Stop");

    EXPECT_FALSE(watch.isActive()) << "the run ended before it was cancelled";
    EXPECT_TRUE(statsValue("Stop", "Status").startsWith("FAILURE "))
        << statsValue("Stop", "Status").toStdString();
    EXPECT_EQ(statsValue("Stop", "LastRunTime"), "");
    EXPECT_TRUE(versionLines("Stop").isEmpty());
    EXPECT_EQ(readFile(copy), "the earlier copy");
    EXPECT_TRUE(statusLog().contains("=============BACKUP WAS CANCELLED (By error or user)============="));
    // What the cancelled upload wrote went with it.
    EXPECT_EQ(QDir(ftpRoot + "/backups/-2024_03_05- Stop").entryList(QDir::Files | QDir::Hidden),
              QStringList{"Stop.zip"});

    // The next run replaces the earlier copy and leaves nothing else.
    runByHand("Stop");
    EXPECT_EQ(statsValue("Stop", "Status"), "Success");
    EXPECT_EQ(QDir(ftpRoot + "/backups/-2024_03_05- Stop").entryList(QDir::Files | QDir::Hidden),
              QStringList{"Stop.zip"});
}

// Before an incremental run decides what to take again, it asks the server whether the
// copies its versions stand on are still there. A Cancel while the server keeps that
// listing unanswered is taken at once, not after the step's own time limit (half a
// minute), and the run changes nothing: no upload, the earlier version as it was.
TEST_F(FtpRunTest, ACancelWhileTheServerIsAskedWhatItStillHoldsIsTakenAtOnce) {
    const QString commands = dir.filePath("commands.txt");
    const QString stall = dir.filePath("stall-list");
    FtpPeer peer(ftpRoot, "tester", "secret", {"--commands", commands, "--stall-while", "LIST", stall});
    ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
    Clock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 30)));
    BackupSet set = ftpSet("Asked", peer.port());
    set.Compression = 0;
    set.UseTimeStamp = true;
    set.BackupType = 1;
    set.Incremental = true;
    writeSet(set, {source});
    runByHand("Asked");
    ASSERT_EQ(statsValue("Asked", "Status"), "Success");
    const QStringList before = versionLines("Asked");
    ASSERT_EQ(before.size(), 1);

    Clock::setFixed(QDateTime(QDate(2024, 3, 6), QTime(14, 7, 30)));
    writeFile(source + "/a.txt", "changed since the first run\n");
    writeFile(stall, "the server keeps LIST unanswered");
    const qsizetype heardBefore = readFile(commands).size();
    QElapsedTimer cancelled;
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        frmProcessingLogic* w = ProgressWindow::loaded();
        if (w && w->running() && readFile(commands).mid(heardBefore).contains("LIST")) {
            watch.stop();
            cancelled.start();
            w->cmdClose_Click();
        }
    });
    watch.start();
    runByHand("Asked");

    EXPECT_FALSE(watch.isActive()) << "the run never asked the server";
    ASSERT_TRUE(cancelled.isValid());
    // Far below the half minute the listing may take: only a Cancel that waited for it
    // comes near.
    EXPECT_LT(cancelled.elapsed(), 20000);
    EXPECT_TRUE(statsValue("Asked", "Status").startsWith("FAILURE "))
        << statsValue("Asked", "Status").toStdString();
    EXPECT_TRUE(statusLog().contains("=============BACKUP WAS CANCELLED (By error or user)============="));
    EXPECT_EQ(versionLines("Asked"), before);
    EXPECT_FALSE(readFile(commands).mid(heardBefore).contains("STOR"));

    // With the server answering again, the next run delivers the change.
    QFile::remove(stall);
    runByHand("Asked");
    EXPECT_EQ(statsValue("Asked", "Status"), "Success");
    EXPECT_EQ(versionLines("Asked").size(), 2);
}

// The first log-in of an incremental run asks the server what it still holds. A server busy
// for a moment then (at its limit of clients it answers 421, drops or refuses the
// connection) is asked again after a pause, and the run delivers to it; one that lets no
// log-in through in the delivery's number of tries is not reached, and the status says what
// it answered.
TEST_F(FtpRunTest, AServerBusyWhenTheRunBeginsIsAskedAgainAndTheStatusSaysWhatItAnswered) {
    const QString busy = "421 Too many connections.";
    struct Case {
        const char* what;
        QStringList replies; // to the passwords the second run's server hears, in turn
        int busyForMs;       // the replies are taken back then (0: never)
        QString status;      // of the second run ("Success", or how it starts)
    };
    const Case cases[] = {
        {"421 once", {busy}, 0, "Success"},
        {"the connection dropped once", {"drop"}, 0, "Success"},
        {"421 for two seconds", {"always " + busy}, 2000, "Success"},
        {"421 for good",
         {"always " + busy},
         0,
         "FAILURE Could not connect to 127.0.0.1 in 4 tries when the run began: 421 Too many connections. "},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QString("Busy%1").arg(++n);
        const QString replies = dir.filePath("pass-replies.txt");
        QFile::remove(replies);
        const QString root = ftpRoot + "/" + name;
        QDir().mkpath(root + "/backups");
        FtpPeer peer(root, "tester", "secret", {"--pass-replies", replies});
        ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
        Clock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 30)));
        BackupSet set = ftpSet(name, peer.port());
        set.Compression = 0;
        set.UseTimeStamp = true;
        set.BackupType = 1;
        set.Incremental = true;
        writeSet(set, {source});
        runByHand(name);
        ASSERT_EQ(statsValue(name, "Status"), "Success");

        Clock::setFixed(QDateTime(QDate(2024, 3, 6), QTime(14, 7, 30)));
        writeFile(source + "/a.txt", "changed since the first run\n");
        writeFile(replies, c.replies.join("\n").toUtf8() + "\n");
        QTimer free;
        free.setSingleShot(true);
        QObject::connect(&free, &QTimer::timeout, [&] { writeFile(replies, ""); });
        if (c.busyForMs > 0)
            free.start(c.busyForMs);
        const qsizetype logBefore = statusLog().size();
        runByHand(name);

        const QString status = statsValue(name, "Status");
        EXPECT_TRUE(status.startsWith(c.status)) << status.toStdString();
        EXPECT_FALSE(status.contains("did not answer")) << status.toStdString();
        const bool delivered = c.status == "Success";
        EXPECT_EQ(versionLines(name).size(), delivered ? 2 : 1);
        QStringList changed; // the changed file's copies the second run made
        for (QDirIterator it(root + "/backups/-2024_03_06- " + name, QDir::Files,
                             QDirIterator::Subdirectories);
             it.hasNext();) {
            const QString f = it.next();
            if (readFile(f) == "changed since the first run\n")
                changed << f;
        }
        EXPECT_EQ(changed.size(), delivered ? 1 : 0) << changed.join(", ").toStdString();
        const QString log = statusLog().mid(logBefore);
        EXPECT_EQ(log.contains("Copies on 127.0.0.1: "), delivered) << log.toStdString();
    }
}

// A first run into an FTP destination makes its folder and those above it the server does
// not have, whatever the packing, a folder from the root or below the log-in folder. Once the
// set has had runs there, a folder gone from the server is a destination away: the run
// fails with the way on and makes nothing.
TEST_F(FtpRunTest, AFirstRunMakesItsServerFolderAndOneThatHadRunsStaysAway) {
    struct Case {
        const char* what;
        int compression;
        bool timestamped;
        QString folder; // as the destination names it
        QString made;   // the same below the server's root
    };
    const Case cases[] = {
        {"one archive with timestamp folders", 1, true, "/backups/pc1", "/backups/pc1"},
        {"copies without timestamp folders", 0, false, "/backups/pc1", "/backups/pc1"},
        {"one archive per file, two levels below the log-in folder's backups", 2, false, "backups/site/pc1",
         "/backups/site/pc1"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QString("New%1").arg(++n);
        const QString root = ftpRoot + "/" + name;
        QDir().mkpath(root + "/backups");
        FtpPeer peer(root);
        ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
        Clock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 30)));
        BackupSet set = ftpSet(name, peer.port());
        set.Compression = c.compression;
        set.UseTimeStamp = c.timestamped;
        set.Destinations[1].FTPFolder = c.folder;
        writeSet(set, {source});
        runByHand(name);

        ASSERT_EQ(statsValue(name, "Status"), "Success");
        const QString place = root + c.made + (c.timestamped ? "/-2024_03_05- " + name : QString());
        if (c.compression == 0) {
            EXPECT_EQ(readTree(place + source), files);
        } else {
            // The one archive, or one for each file.
            EXPECT_EQ(readTree(place).size(), c.compression == 1 ? 1 : files.size());
        }
        EXPECT_EQ(versionLines(name).size(), 1);

        // The folder is taken away on the server: the next run finds the destination away.
        ASSERT_TRUE(QDir(root + c.made).removeRecursively());
        Clock::setFixed(QDateTime(QDate(2024, 3, 6), QTime(14, 7, 30)));
        runByHand(name);
        const QString status = statsValue(name, "Status");
        EXPECT_TRUE(status.startsWith("FAILURE Could not open the FTP folder " + c.folder + ": 550 "))
            << status.toStdString();
        EXPECT_TRUE(
            status.contains("If the folder was moved or deleted on the server, create it again there"))
            << status.toStdString();
        EXPECT_FALSE(QFileInfo::exists(root + c.made));
        EXPECT_EQ(versionLines(name).size(), 1);
    }
}

// In turn, incremental, copies without timestamp folders, two destinations on one server
// whose folders differ: each first run into one makes its folder, while the other holds the
// versions; the look at the server when the run begins takes a new destination's missing
// folder for no destination away, and a folder that had runs and is gone for one.
TEST_F(FtpRunTest, InTurnEachNewServerFolderIsMadeByItsFirstRunOnly) {
    FtpPeer peer(ftpRoot);
    ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
    BackupSet set = ftpSet("Turns", peer.port());
    set.Compression = 0;
    set.BackupType = 1;
    set.Incremental = true;
    set.DestCount = 2;
    set.Destinations[2] = set.Destinations[1];
    set.Destinations[1].FTPFolder = "/backups/pc1";
    set.Destinations[2].FTPFolder = "backups/pc2/deep";
    writeSet(set, {source});
    const QString first = ftpRoot + "/backups/pc1", second = ftpRoot + "/backups/pc2/deep";

    runByHand("Turns");
    ASSERT_EQ(statsValue("Turns", "Status"), "Success");
    EXPECT_EQ(readTree(first + source), files);
    EXPECT_FALSE(QFileInfo::exists(ftpRoot + "/backups/pc2"));

    writeFile(source + "/a.txt", "changed before the second run\n");
    files["a.txt"] = "changed before the second run\n";
    runByHand("Turns");
    ASSERT_EQ(statsValue("Turns", "Status"), "Success");
    EXPECT_EQ(readTree(second + source), files);
    EXPECT_EQ(versionLines("Turns").size(), 2);

    // The first destination's folder is taken away on the server: its turn fails, and
    // nothing is made in its place.
    ASSERT_TRUE(QDir(first).removeRecursively());
    writeFile(source + "/a.txt", "changed before the third run\n");
    runByHand("Turns");
    const QString status = statsValue("Turns", "Status");
    EXPECT_TRUE(status.startsWith("FAILURE Could not open the FTP folder /backups/pc1"))
        << status.toStdString();
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_EQ(versionLines("Turns").size(), 2);
}

// A server busy for a moment at a log-in of the delivery (at its limit of clients it
// answers 421 or drops the connection) is asked again after a pause, and the status says
// what it answered: at the first log-in of a full set and at the third of copies, which log
// in for each file. A refused password is sent once in the run; a server busy at every
// try fails the destination with its answer.
TEST_F(FtpRunTest, ABusyAnswerAtALogInOfTheDeliveryIsAskedAgain) {
    const QString busy = "421 Too many connections.";
    struct Case {
        const char* what;
        int compression;
        QStringList replies; // to the PASS commands in turn
        QString password;
        QString status; // how the run's status starts
        int busyTries;  // the log-ins the server did not let through
    };
    const Case cases[] = {
        {"421 at the first log-in, one archive", 1, {busy}, "secret", "Success", 1},
        {"a dropped connection at the first log-in, copies", 0, {"drop"}, "secret", "Success", 1},
        {"421 at the third log-in, copies", 0, {"ok", "ok", busy}, "secret", "Success", 1},
        {"a refused password, copies", 0, {}, "wrong", "FAILURE Log-in refused by 127.0.0.1:", 0},
        {"421 at every try",
         1,
         {"always " + busy},
         "secret",
         "FAILURE Could not connect to 127.0.0.1 in 4 tries: 421 Too many connections.",
         4},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QString("Busy%1").arg(++n);
        const QString replies = dir.filePath("pass-replies.txt");
        const QString commands = dir.filePath("commands.txt");
        QFile::remove(commands);
        writeFile(replies, c.replies.isEmpty() ? QByteArray() : c.replies.join("\n").toUtf8() + "\n");
        const QString root = ftpRoot + "/" + name;
        QDir().mkpath(root + "/backups");
        FtpPeer peer(root, "tester", "secret",
                     {"--pass-replies", replies, "--commands", commands, "--auth-fail-delay", "0.05"});
        ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
        BackupSet set = ftpSet(name, peer.port(), c.password);
        set.Compression = c.compression;
        writeSet(set, {source});
        // What the progress window's status box showed while the run went on.
        QStringList shown;
        QTimer watch;
        watch.setInterval(5);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            const frmProcessingLogic* w = ProgressWindow::loaded();
            if (w && w->statusText().contains("Trying again") && !shown.contains(w->statusText()))
                shown << w->statusText();
        });
        watch.start();
        runByHand(name);
        watch.stop();

        const QString status = statsValue(name, "Status");
        EXPECT_TRUE(status.startsWith(c.status)) << status.toStdString();
        const bool delivered = c.status == "Success";
        EXPECT_EQ(versionLines(name).size(), delivered ? 1 : 0);
        if (delivered && c.compression == 0) {
            EXPECT_EQ(readTree(root + "/backups" + source), files);
        }
        // One log-in for the archive, one for each copy; a refused password once.
        const int logIns = !delivered ? 0 : c.compression == 1 ? 1 : int(files.size());
        EXPECT_EQ(QString::fromUtf8(readFile(commands)).count("PASS "),
                  c.password == "secret" ? logIns + c.busyTries : 1);
        // The first pause says what the server answered.
        const QString said = c.replies.value(0) == "drop" ? "FTP: 127.0.0.1: "
                                                          : "FTP: 127.0.0.1 answered: " + busy +
                                                                " Trying again in 1 s (try 2 of 4)...";
        EXPECT_EQ(!shown.isEmpty() && shown.first().startsWith(said), c.busyTries > 0)
            << shown.join(" | ").toStdString();
        EXPECT_EQ(shown.size(), std::min(c.busyTries, 3)) << shown.join(" | ").toStdString();
    }
}

// Copies to an FTP server: the source of the upload in hand is deleted during the pause
// before a log-in that the server answered busy. It is passed over and named as the packing
// names a file that went, the other files reach the server, and the version, which does not
// list it, is recorded.
TEST_F(FtpRunTest, ACopyWhoseSourceGoesDuringTheLogInPauseIsPassedOver) {
    const QString replies = dir.filePath("pass-replies.txt");
    writeFile(replies, "ok\n421 Too many connections.\n");
    const QString root = ftpRoot + "/Goes";
    QDir().mkpath(root + "/backups");
    FtpPeer peer(root, "tester", "secret", {"--pass-replies", replies});
    ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
    BackupSet set = ftpSet("Goes", peer.port());
    set.Compression = 0;
    set.BackupType = 1; // its version keeps the set's list as its run saw it
    writeSet(set, {source});
    QString gone;
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const frmProcessingLogic* w = ProgressWindow::loaded();
        if (gone.isEmpty() && w && w->statusText().contains("Trying again")) {
            gone = w->ftpSourceFile;
            QFile::remove(gone);
        }
    });
    watch.start();
    runByHand("Goes");
    watch.stop();

    ASSERT_FALSE(gone.isEmpty()) << "the run never paused before a log-in";
    EXPECT_EQ(statsValue("Goes", "Status"), "Success, but passed over: " + gone + ": not found");
    EXPECT_EQ(versionLines("Goes").size(), 1);
    QMap<QString, QByteArray> left = files;
    left.remove(QDir(source).relativeFilePath(gone));
    EXPECT_EQ(left.size(), files.size() - 1);
    EXPECT_EQ(readTree(root + "/backups" + source), left);
    VersionSources::List list;
    EXPECT_TRUE(VersionSources::read(
        VersionFileList::setListPath(
            "Goes",
            VersionFileList::ftpLocation("127.0.0.1", QString::number(peer.port()), "tester", "/backups")),
        list));
    EXPECT_FALSE(list.files.isEmpty());
    EXPECT_FALSE(list.files.contains(gone)) << list.files.join(", ").toStdString();
}

// A Cancel during the pause before the delivery's next log-in ends the run there: no
// further log-in, no version.
TEST_F(FtpRunTest, ACancelDuringThePauseBeforeTheNextLogInEndsTheRun) {
    const QString replies = dir.filePath("pass-replies.txt");
    const QString commands = dir.filePath("commands.txt");
    writeFile(replies, "always 421 Too many connections.\n");
    FtpPeer peer(ftpRoot, "tester", "secret", {"--pass-replies", replies, "--commands", commands});
    ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
    writeSet(ftpSet("Paused", peer.port()), {source});
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        frmProcessingLogic* w = ProgressWindow::loaded();
        if (w && w->running() && w->statusText().contains("Trying again")) {
            watch.stop();
            w->cmdClose_Click();
        }
    });
    watch.start();
    runByHand("Paused");

    EXPECT_FALSE(watch.isActive()) << "the run never paused";
    EXPECT_TRUE(statusLog().contains("=============BACKUP WAS CANCELLED (By error or user)============="));
    EXPECT_EQ(QString::fromUtf8(readFile(commands)).count("PASS "), 1);
    EXPECT_TRUE(versionLines("Paused").isEmpty());
    // Cancelled, as a Cancel during an upload says, not a server that was not reached.
    const QString status = statsValue("Paused", "Status");
    EXPECT_TRUE(status.contains("CANCELLED")) << status.toStdString();
    EXPECT_FALSE(status.contains("Could not connect")) << status.toStdString();
}

TEST_F(FtpRunTest, AUsersPartFileBesideItsNamesakeIsDeliveredWhole) {
    // A browser's partial download beside the file, sent file by file without timestamps,
    // twice: the second run goes up over the copies of the first.
    FtpPeer peer(ftpRoot);
    ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
    files["movie.iso"] = bytes(300000, 3);
    files["movie.iso.part"] = bytes(120000, 4);
    for (const QString& name : {QString("movie.iso"), QString("movie.iso.part")})
        writeFile(source + "/" + name, files[name]);
    BackupSet set = ftpSet("Both", peer.port());
    set.Compression = 0;
    writeSet(set, {source});
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        QFile::remove(AppPaths::inProgramFolder("status.log"));
        runByHand("Both");
        EXPECT_EQ(statsValue("Both", "Status"), "Success");
        EXPECT_EQ(readTree(ftpRoot + "/backups" + source), files);
        EXPECT_FALSE(statusLog().contains("DELE movie.iso"));
    }
}

TEST_F(FtpRunTest, AnUploadWhoseConnectionBreaksLeavesNoPartOnTheServer) {
    // The server drops both connections in the middle of the upload; what it wrote of
    // the file is deleted over a session of its own, and the run fails.
    struct Case {
        const char* what;
        int compression;
        bool filesBefore; // files went up whole before the one that breaks
    };
    for (const Case c : {Case{"one archive", 1, false}, Case{"a file of its own", 0, true}}) {
        SCOPED_TRACE(c.what);
        FtpPeer peer(ftpRoot, "tester", "secret", {"--drop-upload-after", "4000"});
        ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
        BackupSet set = ftpSet(QString("Broken%1").arg(c.compression), peer.port());
        set.Compression = c.compression;
        set.UseTimeStamp = true;
        writeSet(set, {source});
        SummaryWatch summary;
        runByHand(set.ItemName);
        // The files that went up whole before the break stay, and the end of the run says
        // where; a broken archive leaves nothing to tell of.
        const QString kept = "The files this run delivered stay in ftp://127.0.0.1/backups/";
        EXPECT_EQ(summary.text().contains(kept), c.filesBefore) << summary.text().toStdString();

        EXPECT_TRUE(statsValue(set.ItemName, "Status").startsWith("FAILURE "))
            << statsValue(set.ItemName, "Status").toStdString();
        EXPECT_TRUE(versionLines(set.ItemName).isEmpty());
        EXPECT_TRUE(statusLog().contains("FTP: Removing the broken upload "));
        QStringList parts;
        QDirIterator it(ftpRoot, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            if (f.endsWith(".part"))
                parts << f;
        }
        EXPECT_TRUE(parts.isEmpty()) << parts.join(", ").toStdString();
    }
}

TEST_F(FtpRunTest, ARefusedLogInLeavesNoVersionAndAFailedStatus) {
    FtpPeer peer(ftpRoot, "tester", "secret", {"--auth-fail-delay", "0.05"});
    ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
    writeSet(ftpSet("Refused", peer.port(), "wrong"), {source});
    runByHand("Refused");

    const QString status = statsValue("Refused", "Status");
    // The server and user it refused, the server's own words (not the general text of its
    // code), and the way on.
    EXPECT_TRUE(status.startsWith("FAILURE Log-in refused by 127.0.0.1:" + QString::number(peer.port()) +
                                  " for the user tester: 530 "))
        << status.toStdString();
    EXPECT_TRUE(status.endsWith(". If the account's password has changed, enter the new one in the set's FTP "
                                "destination."))
        << status.toStdString();
    EXPECT_FALSE(status.contains("..")) << status.toStdString();
    EXPECT_TRUE(versionLines("Refused").isEmpty());
    EXPECT_EQ(statsValue("Refused", "LastRunTime"), "");
    EXPECT_TRUE(readTree(ftpRoot + "/backups").isEmpty());
    EXPECT_TRUE(statusLog().contains("Overall Status: FAILURE"));
    EXPECT_TRUE(main.rows[row("Refused")].cells[5].startsWith("FAILURE Log-in refused by 127.0.0.1:"));
}

// A step the server fails says why in plain words: a folder it does not have with the way
// on after the server's own sentence (one full stop between them), a connection it closes
// as such (no number of the client's own for it), a new folder it will not make by its
// answer to the making.
TEST_F(FtpRunTest, AFailedStepSaysWhyInPlainWords) {
    const QString dropping = dir.filePath("dropping");
    writeFile(dropping, "while this file is there");
    struct Case {
        const char* what;
        QStringList options;
        QString folder;
        bool hadRuns; // the set has had runs there
        QStringList said;
    };
    const Case cases[] = {
        {"a folder the set had runs in that the server does not have",
         {},
         "/missing",
         true,
         {"FAILURE Could not open the FTP folder /missing: 550 ",
          ". If the folder was moved or deleted on the server, create it again there"}},
        {"a server that closes the connection at the folder",
         {"--drop-while", "CWD", "backups", dropping},
         "/backups",
         true,
         {"the server closed the connection after CWD"}},
        {"a new folder the server will not make",
         {"--no-dot-names"},
         "/backups/.pc1",
         false,
         {"FAILURE Could not make the FTP folder /backups/.pc1: 553 Prohibited file name"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FtpPeer peer(ftpRoot, "tester", "secret", c.options);
        ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
        const QString name = QString("Plain%1").arg(++n);
        BackupSet set = ftpSet(name, peer.port());
        set.Destinations[1].FTPFolder = c.folder;
        writeSet(set, {source});
        // A set that has had runs there does not make a folder gone.
        QString why;
        if (c.hadRuns) {
            ASSERT_TRUE(VersionFileList::noteRunAt(
                name, VersionHolders::destinationLocation(set.Destinations[1]), &why))
                << why.toStdString();
        }
        runByHand(name);
        const QString status = statsValue(name, "Status");
        for (const QString& part : c.said)
            EXPECT_TRUE(status.contains(part)) << status.toStdString();
        EXPECT_FALSE(status.contains("..")) << status.toStdString();
        EXPECT_FALSE(status.contains("16421")) << status.toStdString();
        EXPECT_TRUE(versionLines(name).isEmpty());
    }
}

TEST_F(FtpRunTest, ASilentServerIsGivenUpAfterFourAttempts) {
    FtpPeer peer(ftpRoot, "tester", "secret", {"--stall", "USER"});
    ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
    writeSet(ftpSet("Silent", peer.port()), {source});
    runByHand("Silent");

    // The watchdog's ticks here are 10 ms: its 30 make a try of well under a second.
    EXPECT_EQ(statsValue("Silent", "Status"), "FAILURE 127.0.0.1 did not answer in 4 tries of 1 s");
    EXPECT_TRUE(versionLines("Silent").isEmpty());
    const QString log = statusLog();
    EXPECT_EQ(log.count("Upload File: Connect"), 1);
    EXPECT_FALSE(log.contains("BACKUP WAS CANCELLED"));
}

// A mark of a run that did not end, on a server whose password was changed since: the
// mark's clean-up and the delivery share what the server answered, so the refused password
// goes to the server once, and the failure says what the server answered.
TEST_F(FtpRunTest, AKilledRunsMarkOnAServerThatRefusesThePasswordSendsItOnce) {
    const QString commands = dir.filePath("commands.txt");
    FtpPeer peer(ftpRoot, "tester", "secret", {"--commands", commands, "--auth-fail-delay", "0.05"});
    ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
    BackupSet set = ftpSet("Marked", peer.port(), "wrong");
    set.UseTimeStamp = true;
    writeSet(set, {source});
    {
        DeliveryMarker marker;
        QString why;
        ASSERT_TRUE(marker.begin("Marked",
                                 DeliveryMarker::FtpFolder{"127.0.0.1",
                                                           QString::number(peer.port()),
                                                           "tester",
                                                           "/backups",
                                                           "-2024_03_05- Marked",
                                                           {"-2024_03_05- Marked"}},
                                 &why))
            << why.toStdString();
        // The same mark as a run whose process ended leaves it: held by none.
        const QDir data(AppPaths::dataFolder());
        const QStringList marks = data.entryList({"Marked.*.delivering"}, QDir::Files | QDir::Hidden);
        ASSERT_EQ(marks.size(), 1);
        ASSERT_TRUE(
            QFile::copy(data.filePath(marks.first()), data.filePath("Marked.00000000000000aa.delivering")));
    }
    runByHand("Marked");

    EXPECT_EQ(QString::fromUtf8(readFile(commands)).count("PASS "), 1);
    const QString status = statsValue("Marked", "Status");
    EXPECT_TRUE(status.startsWith("FAILURE Log-in refused by 127.0.0.1:" + QString::number(peer.port()) +
                                  " for the user tester: 530 "))
        << status.toStdString();
    EXPECT_TRUE(versionLines("Marked").isEmpty());
}

// A refused password says what the server answered, and goes to the server once: at the
// one archive's log-in, where the server takes its time over a wrong password (3 s here,
// beyond the watchdog's ticks of 10 ms: a try cut there would send it again), and where the
// look at the server when the run began met the refusal first (the account's password was
// changed on the server after a run).
TEST_F(FtpRunTest, ARefusedPasswordIsNamedWithWhatTheServerAnswered) {
    const QString refused = "FAILURE Log-in refused by 127.0.0.1:%1 for the user tester: 530 ";
    const QString advice =
        ". If the account's password has changed, enter the new one in the set's FTP destination.";
    {
        SCOPED_TRACE("one archive, full");
        const QString commands = dir.filePath("full-commands.txt");
        FtpPeer peer(ftpRoot, "tester", "secret", {"--commands", commands});
        ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
        writeSet(ftpSet("Full", peer.port(), "wrong"), {source});
        runByHand("Full");
        const QString status = statsValue("Full", "Status");
        EXPECT_TRUE(status.startsWith(refused.arg(peer.port()))) << status.toStdString();
        EXPECT_TRUE(status.endsWith(advice)) << status.toStdString();
        EXPECT_EQ(QString::fromUtf8(readFile(commands)).count("PASS "), 1);
        EXPECT_TRUE(versionLines("Full").isEmpty());
    }
    {
        SCOPED_TRACE("incremental to every destination: the server is asked first");
        const quint16 port = firstRunThenServerStops("Asked", [](BackupSet& set) {
            set.BackupType = 1;
            set.Incremental = true;
            set.RotationType = 2;
            set.UseTimeStamp = true;
        });
        ASSERT_FALSE(HasFailure());
        const QString commands = dir.filePath("asked-commands.txt");
        const auto changed = FtpPeer::onPort(port, ftpRoot, "tester", "changed",
                                             {"--commands", commands, "--auth-fail-delay", "0.05"});
        ASSERT_TRUE(changed->started()) << changed->errorText().toStdString();
        Clock::setFixed(QDateTime(QDate(2024, 3, 6), QTime(14, 7, 30)));
        writeFile(source + "/a.txt", "changed since the first run\n");
        runByHand("Asked");
        const QString status = statsValue("Asked", "Status");
        EXPECT_TRUE(status.startsWith(refused.arg(port))) << status.toStdString();
        EXPECT_TRUE(status.endsWith(advice)) << status.toStdString();
        EXPECT_FALSE(status.contains("earlier in this run")) << status.toStdString();
        EXPECT_EQ(QString::fromUtf8(readFile(commands)).count("PASS "), 1);
        EXPECT_EQ(versionLines("Asked").size(), 1);
    }
}

// The account's password changed on the server and put right in the set: the run sends the
// new one alone, the pruning of a version whose line stored the old one too (the old
// password is never sent once the server took the new one in the run).
TEST_F(FtpRunTest, APasswordPutRightIsTheOneTheRunSends) {
    const auto shape = [](BackupSet& set) {
        set.UseTimeStamp = true;
        set.TimeStamp.DeleteBackups = 1;
        set.TimeStamp.KeepVersions = 1;
    };
    const quint16 port = firstRunThenServerStops("Righted", shape);
    ASSERT_FALSE(HasFailure());
    BackupSet set = ftpSet("Righted", port);
    shape(set);
    // The new password in the set, its version lines kept.
    const QString versions = CutSection(setText("Righted"), "<VERSIONS>", "</VERSIONS>");
    set.Destinations[1].FTPPass = "renewed";
    writeSet(set, {source});
    QString text = setText("Righted");
    const qsizetype from = text.indexOf("<VERSIONS>") + QString("<VERSIONS>").size();
    text = text.left(from) + versions + text.mid(text.indexOf("</VERSIONS>"));
    ASSERT_TRUE(modGeneral::SaveProject("Righted", text));
    ASSERT_EQ(versionLines("Righted").size(), 1);

    const QString commands = dir.filePath("commands.txt");
    const auto renewed = FtpPeer::onPort(port, ftpRoot, "tester", "renewed",
                                         {"--commands", commands, "--auth-fail-delay", "0.05"});
    ASSERT_TRUE(renewed->started()) << renewed->errorText().toStdString();
    Clock::setFixed(QDateTime(QDate(2024, 3, 6), QTime(14, 7, 30)));
    runByHand("Righted");

    EXPECT_EQ(statsValue("Righted", "Status"), "Success");
    EXPECT_EQ(versionLines("Righted").size(), 1);
    EXPECT_FALSE(QFileInfo::exists(ftpRoot + "/backups/-2024_03_05- Righted"));
    // The delivery's log-in and the pruning's, each with the new password.
    EXPECT_EQ(QString::fromUtf8(readFile(commands)).count("PASS "), 2);
}

// Pruning's log-in at a server busy for a moment is asked again, as the delivery's is: the
// version beyond the number to keep goes. A server busy at every try leaves it, and the run
// does not say a plain "Success".
TEST_F(FtpRunTest, PruningsLogInIsAskedAgainWhenTheServerIsBusy) {
    const QString busy = "421 Too many connections.";
    struct Case {
        const char* what;
        QStringList replies; // to the PASS commands of the second run in turn
        int lines;
        QString status;
    };
    const Case cases[] = {
        {"busy once", {"ok", busy}, 1, "Success"},
        {"busy at every try",
         {"ok", "always " + busy},
         2,
         "Success, but 1 old version(s) beyond the number to keep were not deleted, such as "},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QString("Pruned%1").arg(++n);
        const QString replies = dir.filePath(name + "-replies.txt");
        writeFile(replies, QByteArray());
        const QString root = ftpRoot + "/" + name;
        QDir().mkpath(root + "/backups");
        FtpPeer peer(root, "tester", "secret", {"--pass-replies", replies});
        ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
        BackupSet set = ftpSet(name, peer.port());
        set.UseTimeStamp = true;
        set.TimeStamp.DeleteBackups = 1;
        set.TimeStamp.KeepVersions = 1;
        writeSet(set, {source});
        Clock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 30)));
        runByHand(name);
        ASSERT_EQ(statsValue(name, "Status"), "Success");
        const QString first = root + "/backups/-2024_03_05- " + name;
        ASSERT_TRUE(QFileInfo(first).isDir());

        Clock::setFixed(QDateTime(QDate(2024, 3, 6), QTime(14, 7, 30)));
        writeFile(replies, c.replies.join("\n").toUtf8() + "\n");
        runByHand(name);

        const QString status = statsValue(name, "Status");
        EXPECT_TRUE(status.startsWith(c.status)) << status.toStdString();
        EXPECT_EQ(status == "Success", c.lines == 1) << status.toStdString();
        EXPECT_EQ(versionLines(name).size(), c.lines);
        EXPECT_EQ(QFileInfo(first).isDir(), c.lines == 2);
        EXPECT_TRUE(QFileInfo(root + "/backups/-2024_03_06- " + name).isDir());
    }
}

// A set file whose stored passwords this computer cannot read (its key file is not here):
// a run that needs one fails with the reason and what to do, the destinations that need
// none are served, and the set file keeps the passwords as they were stored.
TEST_F(BackupRunTest, PasswordsThatCannotBeReadFailWhatNeedsThemAndStayInTheFile) {
    const auto line = [](const QString& text, const QString& key) {
        const qsizetype at = text.indexOf("\r\n" + key + "=");
        return at < 0 ? QString() : text.mid(at + 2, text.indexOf("\r\n", at + 2) - at - 2);
    };
    const QString reasonEnd = ") is missing or is another one. Enter the password again in the set editor.";
    BackupSet set = basicSet("Moved");
    set.BFPassword = "archive key";
    set.RotationType = 2;
    set.DestCount = 2;
    set.Destinations[1].Type = 2;
    set.Destinations[1].FTPHost = "127.0.0.1";
    set.Destinations[1].FTPPort = "1"; // never reached
    set.Destinations[1].FTPUser = "tester";
    set.Destinations[1].FTPPass = "secret";
    set.Destinations[1].FTPFolder = "/backups";
    set.Destinations[2].Type = 1;
    set.Destinations[2].LocalFolder = dest;
    struct Case {
        int protect;
        QString status;
        bool delivered;
    };
    for (const Case& c :
         {Case{1, "FAILURE The stored encryption password cannot be read on this computer: its key file (",
               false},
          Case{0, "", true}}) {
        SCOPED_TRACE(c.protect);
        set.ProtectData = c.protect;
        writeSet(set, {source});
        const QString before = setText("Moved");
        ASSERT_TRUE(QFile::remove(SecretStore::keyFilePath()));

        runByHand("Moved");
        const QString after = setText("Moved");
        EXPECT_TRUE(statsValue("Moved", "Status").startsWith(c.status))
            << statsValue("Moved", "Status").toStdString();
        EXPECT_EQ(QFileInfo::exists(dest + "/Moved.zip"), c.delivered);
        EXPECT_EQ(versionLines("Moved").size(), c.delivered ? 1 : 0);
        EXPECT_EQ(line(after, "BFPassword"), line(before, "BFPassword"));
        EXPECT_EQ(line(after, "FTPPass"), line(before, "FTPPass"));
        EXPECT_TRUE(line(after, "FTPPass").startsWith("FTPPass=enc1:"));
        const QString log = statusLog();
        if (c.protect == 0) { // the FTP destination failed on its own, the folder was served
            EXPECT_TRUE(
                log.contains("The stored FTP password of destination 1 cannot be read on this computer"));
            EXPECT_TRUE(log.contains("Overall Status: FAILURE"));
        }
        EXPECT_TRUE(log.contains(reasonEnd));
        EXPECT_FALSE(log.contains("Upload File: Connect"));
        QFile::remove(AppPaths::inProgramFolder("status.log"));
        QFile::remove(dest + "/Moved.zip");
    }
}

TEST_F(BackupRunTest, EncryptedArchiveGoesOutByMail) {
    const QString spool = dir.filePath("spool");
    SmtpPeer peer(spool);
    ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
    const auto save = [](const QString& key, const QString& value) {
        modSettings::SaveMachineSetting(AppProductName, "Settings", key, value);
    };
    save("txtEmailFrom", "backup@example.com");
    save("txtServer", "127.0.0.1");
    save("txtPort", QString::number(peer.port()));
    QStringList statuses;
    MailHooks::setStatusBar([&](const QString& t) { statuses << t; });

    BackupSet set = basicSet("Mailed");
    set.ProtectData = 1;
    set.BFPassword = "mail key";
    set.DestCount = 1;
    set.Destinations[1].Type = 3;
    set.Destinations[1].EmailID = "owner@example.com";
    writeSet(set, {source});
    runByHand("Mailed");

    EXPECT_EQ(statsValue("Mailed", "Status"), "Success");
    EXPECT_TRUE(versionLines("Mailed").isEmpty()); // mails leave no version to restore from
    const QString out = dir.filePath("decoded");
    QProcess p;
    p.start("/usr/bin/python3", {PeerProcess::peersDir() + "/smtp_decode.py", "mime", spool + "/1.eml", out});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString listing = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(listing.startsWith("1 Mailed.zip.bf ")) << listing.toStdString();
    EXPECT_EQ(unpack(out + "/1.bin", "mail key"), files);
    EXPECT_TRUE(readFile(spool + "/1.eml").contains("owner@example.com"));
    EXPECT_TRUE(statusLog().contains("Sending Mail"));
}

// A test mail (the Test button) still waiting for its server's greeting when the run
// reaches its e-mail destination: the run's mail goes out after it, each reports its own
// end, and the per-file forms are removed only once the run's own mail has ended.
TEST_F(BackupRunTest, ATestMailUnderWayWhenTheRunMailsLeavesTheRunsMailItsOwn) {
    const QString spool = dir.filePath("spool");
    SmtpPeer peer(spool, "plain", {}, {}, {}, 1500);
    ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
    const auto save = [](const QString& key, const QString& value) {
        modSettings::SaveMachineSetting(AppProductName, "Settings", key, value);
    };
    save("txtEmailFrom", "backup@example.com");
    save("txtEmailTo", "tester@example.com");
    save("txtServer", "127.0.0.1");
    save("txtPort", QString::number(peer.port()));

    BackupSet set = basicSet("PerFile");
    set.Compression = 0; // one attachment per file
    set.DestCount = 1;
    set.Destinations[1].Type = 3;
    set.Destinations[1].EmailID = "owner@example.com";
    writeSet(set, {source});
    const MailSendHandle test = modMail::StartMailSend(true);
    ASSERT_TRUE(modMail::SendActive());
    runByHand("PerFile");

    EXPECT_TRUE(test->MailDone);
    EXPECT_TRUE(test->MailSucceeded);
    EXPECT_EQ(statsValue("PerFile", "Status"), "Success");
    ASSERT_EQ(QDir(spool).entryList({"*.eml"}).size(), 2);
    const QByteArray first = readFile(spool + "/1.eml"), second = readFile(spool + "/2.eml");
    EXPECT_TRUE(first.contains("A test attachment (attachment.txt)"));
    EXPECT_TRUE(first.contains("X-Envelope-To: tester@example.com"));
    EXPECT_TRUE(second.contains("Your backup files are attached."));
    EXPECT_TRUE(second.contains("X-Envelope-To: owner@example.com"));
    EXPECT_TRUE(second.contains("filename=\"a.txt\""));
    EXPECT_FALSE(second.contains("attachment.txt"));
}

// Cancel while the run's mail waits for its server: the send ends with the run. A server
// that greets late never gets the message, one that never answers cannot time the send out
// inside the next run, and the next run mails on its own and succeeds.
TEST_F(BackupRunTest, ACancelledMailEndsWithItsRunAndNothingOfItReachesTheNext) {
    MailTransport::instance()->setMailTimerInterval(300); // 9 s for each step of the session
    const auto save = [](const QString& key, const QString& value) {
        modSettings::SaveMachineSetting(AppProductName, "Settings", key, value);
    };
    save("txtEmailFrom", "backup@example.com");
    save("txtServer", "127.0.0.1");
    const QString nextSpool = dir.filePath("next-spool");
    SmtpPeer next(nextSpool);
    ASSERT_TRUE(next.started()) << next.errorText().toStdString();

    struct Case {
        const char* what;
        QString mode;
        int greetingDelayMs;
    };
    int round = 0;
    for (const Case& c : {Case{"silent server", "silent", 0}, Case{"late greeting", "plain", 3000}}) {
        SCOPED_TRACE(c.what);
        ++round;
        const QString firstSpool = dir.filePath(QString("first-spool%1").arg(round));
        SmtpPeer first(firstSpool, c.mode, {}, {}, {}, c.greetingDelayMs);
        ASSERT_TRUE(first.started()) << first.errorText().toStdString();

        save("txtPort", QString::number(first.port()));
        const QString cancelled = QString("Cancelled%1").arg(round);
        BackupSet set = basicSet(cancelled);
        set.DestCount = 1;
        set.Destinations[1].Type = 3;
        set.Destinations[1].EmailID = "first@example.com";
        writeSet(set, {source});
        QTimer watch;
        watch.setInterval(1);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            frmProcessingLogic* w = ProgressWindow::loaded();
            if (w && w->running() && modMail::SendActive()) {
                watch.stop();
                w->cmdClose_Click();
            }
        });
        watch.start();
        runByHand(cancelled);
        EXPECT_FALSE(watch.isActive()) << "the run ended before it was cancelled";
        EXPECT_FALSE(modMail::SendActive()) << "the cancelled run's mail goes on";
        EXPECT_EQ(statsValue(cancelled, "Status"), "FAILURE (Destination1 EMAIL = CANCELLED)");
        EXPECT_TRUE(statusLog().contains("Mail send cancelled"));

        save("txtPort", QString::number(next.port()));
        const QString after = QString("After%1").arg(round);
        set = basicSet(after);
        set.DestCount = 1;
        set.Destinations[1].Type = 3;
        set.Destinations[1].EmailID = "second@example.com";
        writeSet(set, {source});
        runByHand(after);
        EXPECT_EQ(statsValue(after, "Status"), "Success");
        const QStringList mails = QDir(nextSpool).entryList({"*.eml"});
        ASSERT_EQ(mails.size(), round);
        const QByteArray mail = readFile(nextSpool + QString("/%1.eml").arg(round));
        EXPECT_TRUE(mail.contains("X-Envelope-To: second@example.com"));
        EXPECT_FALSE(mail.contains("first@example.com"));

        // Past the late greeting (a connection made now is greeted after the cancelled one
        // was), or past ticks of the mail's own timer for the silent server: the first
        // server never got the cancelled message, and that send ended nothing and failed
        // nothing since.
        if (c.greetingDelayMs > 0)
            ASSERT_TRUE(first.greetsANewConnection());
        else
            ASSERT_TRUE(passTicks(300, 4));
        EXPECT_TRUE(QDir(firstSpool).entryList({"*.eml"}).isEmpty());
        EXPECT_FALSE(statusLog().contains("timed out"));
        EXPECT_FALSE(FailureReason.contains("timed out")) << FailureReason.toStdString();
    }
}

// A mail server that takes the connection and never greets, or one that refuses the mail:
// the e-mail destination fails with the server's reason, kept in the set's status, and the
// run goes on to the folder after it; with one destination per run the turn moves on.
TEST_F(BackupRunTest, AMailServerThatFailsTheMailFailsOnlyItsDestination) {
    MailTransport::instance()->setMailTimerInterval(50); // each step of the session gets 1.5 s
    const auto interval = qScopeGuard([] { MailTransport::instance()->setMailTimerInterval(1000); });
    const auto save = [](const QString& key, const QString& value) {
        modSettings::SaveMachineSetting(AppProductName, "Settings", key, value);
    };
    save("txtEmailFrom", "backup@example.com");
    save("txtServer", "127.0.0.1");
    struct Case {
        const char* what;
        QString mode;
        QString to;
        int rotation;
        QString reason;
    };
    const QString silent = "Could not connect to 127.0.0.1 - timed out (no greeting from the server)";
    const QString refused =
        "The mail server 127.0.0.1 refused: 550 5.1.1 <reject@example.com>: Recipient address rejected";
    const Case cases[] = {
        {"silent server, every destination", "silent", "owner@example.com", 2, silent},
        {"silent server, in turn", "silent", "owner@example.com", 1, silent},
        {"refusing server, every destination", "plain", "reject@example.com", 2, refused},
        {"refusing server, in turn", "plain", "reject@example.com", 1, refused},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmtpPeer peer(dir.filePath(QString("spool%1").arg(++n)), c.mode);
        ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
        save("txtPort", QString::number(peer.port()));
        const QString name = QString("MailFirst%1").arg(n);
        const QString folder = dest + "/" + name;
        QDir().mkpath(folder);
        BackupSet set = basicSet(name);
        set.RotationType = c.rotation;
        set.DestCount = 2;
        set.Destinations[1].Type = 3;
        set.Destinations[1].EmailID = c.to;
        set.Destinations[2].Type = 1;
        set.Destinations[2].LocalFolder = folder;
        writeSet(set, {source});

        runByHand(name);
        EXPECT_FALSE(CancelRequested);
        EXPECT_FALSE(statusLog().contains("BACKUP WAS CANCELLED"));
        if (c.rotation == 2) {
            EXPECT_EQ(statsValue(name, "Status"), "FAILURE (Destination1 EMAIL = FAILURE: " + c.reason +
                                                      ") (Destination2 LAN = Success)");
            EXPECT_TRUE(QFileInfo::exists(folder + "/" + name + ".zip"));
            EXPECT_EQ(versionLines(name).size(), 1);
            continue;
        }
        // In turn: this run was the mail's; the next one is the folder's.
        EXPECT_EQ(statsValue(name, "Status"), "FAILURE " + c.reason);
        EXPECT_FALSE(QFileInfo::exists(folder + "/" + name + ".zip"));
        EXPECT_EQ(statsValue(name, "CurrentDestination"), "2");
        runByHand(name);
        EXPECT_TRUE(QFileInfo::exists(folder + "/" + name + ".zip"));
        EXPECT_EQ(statsValue(name, "Status"), "Success");
        EXPECT_EQ(statsValue(name, "CurrentDestination"), "1");
    }
}

TEST_F(BackupRunTest, IncompleteMailSettingsFailTheMailAndTheRunGoesOn) {
    ScriptedMessageBoxes boxes;
    BackupSet set = basicSet("Both");
    set.RotationType = 2;
    set.DestCount = 3;
    set.Destinations[1].Type = 1;
    set.Destinations[1].LocalFolder = dest + "/one";
    set.Destinations[2].Type = 3;
    set.Destinations[2].EmailID = "owner@example.com";
    set.Destinations[3].Type = 1;
    set.Destinations[3].LocalFolder = dest + "/three";
    QDir().mkpath(dest + "/one");
    QDir().mkpath(dest + "/three");
    writeSet(set, {source});
    SummaryWatch summary;
    runByHand("Both");

    EXPECT_TRUE(QFileInfo::exists(dest + "/three/Both.zip"));
    // The last destination succeeded, but the set and the window say which one failed.
    const QString outcome =
        "(Destination1 LAN = Success) (Destination2 EMAIL = FAILURE) (Destination3 LAN = Success)";
    EXPECT_EQ(statsValue("Both", "Status"), "FAILURE " + outcome);
    EXPECT_EQ(main.rows[row("Both")].cells[5], "FAILURE " + outcome);
    EXPECT_TRUE(summary.text().startsWith(outcome)) << summary.text().toStdString();
    const QString log = statusLog();
    EXPECT_TRUE(
        log.contains("Backup Complete: FAILURE (Destination1 LAN = Success) (Destination2 EMAIL = FAILURE)"));
    EXPECT_TRUE(log.contains("Overall Status: FAILURE"));
    EXPECT_EQ(versionLines("Both").size(), 2);
    ASSERT_EQ(boxes.asked.size(), 1);
    EXPECT_EQ(boxes.asked[0].text, "You must fill out email server preferences before sending mail.");
}

// An incremental set to a folder and an e-mail address whose mail fails: the e-mail keeps no
// versions of its own and gets what changed since the last run time, so the last run time
// stays where it was; the folder, judged by its own newest version, gets nothing for the
// mail's sake on the run after it.
TEST_F(BackupRunTest, AFailedMailHoldsTheLastRunTimeAndCostsTheFolderNothing) {
    ScriptedMessageBoxes boxes;
    BackupSet set = basicSet("FolderMail");
    set.BackupType = 1;
    set.Incremental = true;
    timestampedByMinute(set);
    set.RotationType = 2;
    set.DestCount = 2;
    set.Destinations[1].Type = 1;
    set.Destinations[1].LocalFolder = dest + "/folder";
    set.Destinations[2].Type = 3;
    set.Destinations[2].EmailID = "owner@example.com";
    QDir().mkpath(dest + "/folder");
    writeSet(set, {source});
    const QDateTime first = QDateTime::currentDateTime().addSecs(5);
    Clock::setFixed(first);
    runByHand("FolderMail");
    const QString lastRun = statsValue("FolderMail", "LastRunTime");
    ASSERT_EQ(versionLines("FolderMail").size(), 1);
    EXPECT_TRUE(statsValue("FolderMail", "Status").contains("(Destination2 EMAIL = FAILURE)"));

    Clock::setFixed(first.addSecs(120));
    runByHand("FolderMail");
    EXPECT_TRUE(statsValue("FolderMail", "Status").contains("(Destination2 EMAIL = FAILURE)"))
        << statsValue("FolderMail", "Status").toStdString();
    EXPECT_EQ(statsValue("FolderMail", "LastRunTime"), lastRun);
    EXPECT_EQ(versionLines("FolderMail").size(), 1) << versionLines("FolderMail").join("\n").toStdString();
}

} // namespace
