// Pruning of folder versions: which lines go, which folders are deleted, and that
// nothing outside the set's own destination folders is ever touched.
#include "RunTestSupport.h"

#include "PeerProcess.h"
#include "core/BackupSet.h"
#include "core/Globals.h"
#include "core/SetFileParser.h"
#include "core/VersionFileList.h"
#include "core/modGeneralSetText.h"
#include "engine/versions/VersionPruning.h"

#include "platform/AppPaths.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

class VersionPruningTest : public ::testing::Test {
protected:
    void SetUp() override {
        dest = dir.filePath("dest");
        QDir().mkpath(dest);
        set.ItemName = "Set";
        set.ZIPName = "Set.zip";
        set.Compression = 1;
        set.UseTimeStamp = true;
        set.RotationType = 1;
        set.CurrentDestination = 1;
        set.DestCount = 1;
        set.Destinations[1].Type = 1;
        set.Destinations[1].LocalFolder = dest;
    }

    // A version folder with its archive in it; false when the archive cannot be made.
    static bool archiveIn(const QString& folder) {
        QDir().mkpath(folder);
        QFile f(folder + "/Set.zip");
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write("zip");
        return true;
    }

    // A version folder with its archive, and its line.
    QString version(const QString& folder) {
        archiveIn(folder);
        return "LAN|" + folder + "|" + folder + "/Set.zip|05/03/2024 10:00:00|1|1|0|";
    }

    // The line of a version on this machine's FTP server at `port`, logged in as `login`
    // ("user|password", or "|" for none).
    // Its packing and encryption as the run wrote it.
    static QString ftpVersionLine(const QString& login, const QString& port, const QString& folder,
                                  int packing = 1, int encrypted = 0) {
        return "FTP|" + login + "|127.0.0.1|" + port + "|" + folder + "|" + folder + "/Set.zip" +
               (encrypted ? ".bf" : "") + "|05/03/2024 10:00:00|1|" + QString::number(packing) + "|" +
               QString::number(encrypted) + "|";
    }

    // Prunes lines (newest first) down to keep; answers the lines left in the text.
    QStringList prune(const QStringList& lines, int keep) {
        QString text = "<STATS>\r\n</STATS>\r\n\r\n<VERSIONS>\r\n";
        for (const QString& l : lines)
            text += l + "\r\n";
        text += "\r\n</VERSIONS>\r\n";
        QStringList versions = SplitLines(CutSection(text, "<VERSIONS>", "</VERSIONS>"));
        int quantity = int(lines.size());
        if (!remember)
            VersionPruning::forgetJudged();
        VersionPruning::SyncVersions(versions, keep, quantity, text, set);
        QStringList left = SplitLines(CutSection(text, "<VERSIONS>", "</VERSIONS>"));
        left.removeAll(QString());
        EXPECT_EQ(quantity, left.size());
        return left;
    }

    QTemporaryDir dir;
    QString dest;
    BackupSet set;
    // Each pruning judges afresh: the cases below rewrite lists in place within moments.
    bool remember = false;
};

TEST_F(VersionPruningTest, TheOldestFoldersBeyondTheKeptNumberGo) {
    QStringList lines;
    for (int i = 5; i >= 1; --i) // newest first
        lines << version(dest + QString("/v%1 Set").arg(i));
    set.LastFolder = "v5 Set";
    EXPECT_EQ(prune(lines, 3), lines.mid(0, 3));
    EXPECT_EQ(QDir(dest).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              (QStringList{"v3 Set", "v4 Set", "v5 Set"}));

    // Pruning stops at the folder the set delivered to last.
    set.LastFolder = "v3 Set";
    EXPECT_EQ(prune(lines.mid(0, 3), 1), lines.mid(0, 3));
    EXPECT_TRUE(QFileInfo(dest + "/v3 Set").isDir());
}

TEST_F(VersionPruningTest, LinesNamingAnythingButTheSetsOwnVersionsGoWithoutTheirFiles) {
    const QString outside = dir.filePath("precious");
    const QString keepMe = version(outside);
    QFile::link(outside, dest + "/linked");
    const QStringList lines = {
        version(dest + "/newest Set"),
        keepMe,                                                         // beside the destination
        "LAN|" + dest + "|" + dest + "/Set.zip|d|1|1|0|",               // the destination itself
        "LAN|" + dest + "/linked|" + dest + "/linked/Set.zip|d|1|1|0|", // a link out of it
        "LAN|" + dest + "/../precious|x|d|1|1|0|",                      // back out of it
        "LAN|D:\\Backup\\v1 Set|D:\\Backup\\v1 Set\\Set.zip|d|1|1|0|",  // a Windows path
        "LAN|" + QDir::homePath() + "|x|d|1|1|0|",
        "LAN|/|x|d|1|1|0|",
    };
    set.LastFolder = "newest Set";
    EXPECT_EQ(prune(lines, 1), QStringList{lines[0]});
    EXPECT_TRUE(QFileInfo(outside + "/Set.zip").isFile());
    EXPECT_TRUE(QFileInfo(dest + "/linked").isSymLink());
    EXPECT_TRUE(QFileInfo(dest + "/newest Set/Set.zip").isFile());
    EXPECT_TRUE(QFileInfo(QDir::homePath()).isDir());
}

TEST_F(VersionPruningTest, AllDestinationsKeepTheNumberPerDestination) {
    const QString second = dir.filePath("second");
    set.RotationType = 2;
    set.DestCount = 2;
    set.Destinations[2].Type = 1;
    set.Destinations[2].LocalFolder = second;
    QStringList lines;
    for (int i = 3; i >= 1; --i)
        lines << version(dest + QString("/v%1").arg(i)) << version(second + QString("/v%1").arg(i));
    // Six lines over two destinations: 6/2 and 5/2 are above 2, 4/2 is not.
    EXPECT_EQ(prune(lines, 2), lines.mid(0, 4));
    EXPECT_FALSE(QFileInfo::exists(dest + "/v1"));
    EXPECT_FALSE(QFileInfo::exists(second + "/v1"));
    EXPECT_TRUE(QFileInfo(dest + "/v2").isDir());
}

TEST_F(VersionPruningTest, AnEmailDestinationInHandPrunesNothing) {
    set.Destinations[1].Type = 3;
    QStringList lines;
    for (int i = 3; i >= 1; --i)
        lines << version(dest + QString("/v%1").arg(i));
    EXPECT_EQ(prune(lines, 1), lines);
    EXPECT_TRUE(QFileInfo(dest + "/v1").isDir());
}

TEST_F(VersionPruningTest, OldVersionsAreDeletedOnTheFtpServer) {
    AppProductName = "Brevant Backup";
    const QString root = dir.filePath("ftproot");
    QDir().mkpath(root);
    FtpPeer peer(root);
    ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
    set.Destinations[1] = DestinationSlot{};
    set.Destinations[1].Type = 2;
    set.Destinations[1].FTPHost = "127.0.0.1";
    set.Destinations[1].FTPPort = QString::number(peer.port());
    set.Destinations[1].FTPUser = "tester";
    set.Destinations[1].FTPFolder = "/backups";
    const auto ftpLine = [&](const QString& folder, int packing = 1, int encrypted = 0) {
        return ftpVersionLine("tester|secret", QString::number(peer.port()), folder, packing, encrypted);
    };
    const auto serverFile = [&](const QString& path) {
        QDir().mkpath(QFileInfo(root + path).path());
        QFile f(root + path);
        f.open(QIODevice::WriteOnly);
        f.write("x");
    };

    // One archive per version: the archive and its folder go.
    for (const char* v : {"/backups/v1 Set", "/backups/v2 Set", "/backups/v3 Set", "/other/v0 Set"})
        serverFile(QString(v) + "/Set.zip");
    set.LastFolder = "v3 Set";
    const QStringList lines = {ftpLine("/backups/v3 Set"), ftpLine("/backups/v2 Set"),
                               ftpLine("/backups/v1 Set"), ftpLine("/other/v0 Set")};
    EXPECT_EQ(prune(lines, 1), QStringList{lines[0]});
    EXPECT_EQ(QDir(root + "/backups").entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"v3 Set"});
    EXPECT_TRUE(QFileInfo(root + "/other/v0 Set/Set.zip").isFile()); // not one of the set's folders

    // File by file: the set's last list names the files below each version folder.
    set.Compression = 0;
    set.ProtectData = 1;
    QDir().mkpath(AppPaths::dataFolder());
    QFile list(AppPaths::dataFolder() + "/Set.lst");
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write("DIR=/home/ann\r\n[DIR]/a.txt\r\n[DIR]/Sub/b.txt\r\n");
    list.close();
    serverFile("/backups/v4 Set/home/ann/a.txt.bf");
    serverFile("/backups/v4 Set/home/ann/Sub/b.txt.bf");
    serverFile("/backups/v5 Set/home/ann/a.txt.bf");
    set.LastFolder = "v5 Set";
    EXPECT_EQ(prune({ftpLine("/backups/v5 Set", 0, 1), ftpLine("/backups/v4 Set", 0, 1)}, 1),
              QStringList{ftpLine("/backups/v5 Set", 0, 1)});
    EXPECT_FALSE(QFileInfo::exists(root + "/backups/v4 Set"));
    EXPECT_TRUE(QFileInfo(root + "/backups/v5 Set/home/ann/a.txt.bf").isFile());

    // A version with a list of its own is deleted by that list, also the files the set's
    // last list no longer names; its list goes with it.
    serverFile("/backups/v6 Set/home/ann/old.txt.bf");
    serverFile("/backups/v6 Set/home/ann/a.txt.bf");
    const QString own =
        VersionFileList::path("Set", VersionFileList::locationOfLine(ftpLine("/backups/v6 Set/", 0, 1)));
    QFile ownList(own);
    ASSERT_TRUE(ownList.open(QIODevice::WriteOnly));
    ownList.write("DIR=/home/ann\r\n[DIR]/old.txt\r\n[DIR]/a.txt\r\n");
    ownList.close();
    EXPECT_EQ(prune({ftpLine("/backups/v5 Set", 0, 1), ftpLine("/backups/v6 Set", 0, 1)}, 1),
              QStringList{ftpLine("/backups/v5 Set", 0, 1)});
    EXPECT_FALSE(QFileInfo::exists(root + "/backups/v6 Set"));
    EXPECT_FALSE(QFileInfo::exists(own));
    EXPECT_TRUE(QFileInfo(root + "/backups/v5 Set/home/ann/a.txt.bf").isFile());
}

// An old version on the server is deleted as its run wrote it, also after the set's
// packing or encryption changed: one archive, open or encrypted, and copies file by file.
// A version whose destination folder is not there now (a disk not connected, a folder of
// the server moved away) is not taken as deleted: its line stays until it can be.
TEST_F(VersionPruningTest, AVersionIsDeletedAsItsRunWroteItAndOneWhoseDestinationIsAwayStays) {
    AppProductName = "Brevant Backup";
    const QString root = dir.filePath("ftproot");
    QDir().mkpath(root);
    FtpPeer peer(root);
    ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
    const auto serverFile = [&](const QString& path) {
        QDir().mkpath(QFileInfo(root + path).path());
        QFile f(root + path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    };
    QDir().mkpath(AppPaths::dataFolder());
    const QString port = QString::number(peer.port());
    const auto ftpLine = [&](const QString& folder, int packing, int encrypted) {
        return ftpVersionLine("tester|secret", port, folder, packing, encrypted);
    };
    set.Compression = 2; // one archive per file, encrypted: neither old version's form
    set.ProtectData = 1;
    set.ZIPName = "Set.zip";
    set.DestCount = 3;
    set.Destinations[1] = DestinationSlot{};
    set.Destinations[1].Type = 2;
    set.Destinations[1].FTPHost = "127.0.0.1";
    set.Destinations[1].FTPPort = port;
    set.Destinations[1].FTPUser = "tester";
    set.Destinations[1].FTPFolder = "/backups";
    set.Destinations[2] = set.Destinations[1];
    set.Destinations[2].FTPFolder = "/moved";
    set.Destinations[3].Type = 1;
    set.Destinations[3].LocalFolder = dir.filePath("unplugged");
    set.RotationType = 1;
    set.CurrentDestination = 1;
    set.LastFolder = "v4 Set";

    serverFile("/backups/v4 Set/home/ann/a.txt.zip.bf");
    serverFile("/backups/v3 Set/Set.zip");        // one archive, open
    serverFile("/backups/v2 Set/Set.zip.bf");     // one archive, encrypted
    serverFile("/backups/v1 Set/home/ann/a.txt"); // copies, open
    // The list an earlier release kept for v1, under its host and folder alone: still found
    // for its line, and gone with it.
    const QString own = VersionFileList::path("Set", "FTP|127.0.0.1|/backups/v1 Set");
    {
        QFile list(own);
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write("DIR=/home/ann\r\n[DIR]/a.txt\r\n");
    }
    const QStringList lines = {ftpLine("/backups/v4 Set", 2, 1),
                               ftpLine("/backups/v3 Set", 1, 0),
                               ftpLine("/moved/v0 Set", 1, 0),
                               ftpLine("/backups/v2 Set", 1, 1),
                               "LAN|" + dir.filePath("unplugged/v0 Set") + "|" +
                                   dir.filePath("unplugged/v0 Set") + "/Set.zip|05/03/2024 10:00:00|1|1|0|",
                               ftpLine("/backups/v1 Set", 0, 0)};
    // In rotation each kind keeps the number on its own: the folder's one version stays.
    EXPECT_EQ(prune(lines, 1), (QStringList{lines[0], lines[2], lines[4]}));
    EXPECT_EQ(QDir(root + "/backups").entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"v4 Set"});
    EXPECT_FALSE(QFileInfo::exists(own));
    // Each kind keeps its own number: with none kept, the folder's version is judged.
    set.CurrentDestination = 3;
    EXPECT_EQ(prune({lines[0], lines[4]}, 1), (QStringList{lines[0], lines[4]}));
    EXPECT_EQ(VersionPruning::lastReport().keptNotDeleted, 0);
    EXPECT_EQ(prune({lines[0], lines[4]}, 0), (QStringList{lines[0], lines[4]}));
    EXPECT_EQ(VersionPruning::lastReport().keptNotDeleted, 1);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("unplugged")));

    // Back on the server, the moved folder's version goes.
    serverFile("/moved/v0 Set/Set.zip");
    set.CurrentDestination = 1;
    EXPECT_EQ(prune({lines[0], lines[2]}, 1), QStringList{lines[0]});
    EXPECT_FALSE(QFileInfo::exists(root + "/moved/v0 Set"));
}

// A version whose files stay on the server keeps its line, so that the next pruning tries
// again: a server that lets an anonymous log-in read but not delete, one that cannot be
// reached, and the program ending while a deletion waits for the server. The last run's
// own line stays whatever its fields hold, also with keep 0.
TEST_F(VersionPruningTest, AVersionWhoseFilesStayOnTheServerKeepsItsLine) {
    AppProductName = "Brevant Backup";
    const QString root = dir.filePath("ftproot");
    struct Case {
        const char* name;
        int rotation;
        int keep;
        bool anonymous;
        bool down;
        bool exitDuringDelete;
    } cases[] = {
        {"anonymous log-in, all destinations, keep 0", 2, 0, true, false, false},
        {"server down", 1, 1, false, true, false},
        {"program ends while the server is asked to delete", 1, 1, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(root).removeRecursively();
        QDir().mkpath(root);
        QStringList extra;
        if (c.anonymous)
            extra << "--anonymous";
        if (c.exitDuringDelete)
            extra << "--stall"
                  << "DELE";
        FtpPeer peer(root, "tester", "secret", extra);
        ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
        const QString port = c.down ? QString("1") : QString::number(peer.port());
        set.RotationType = c.rotation;
        set.Destinations[1] = DestinationSlot{};
        set.Destinations[1].Type = 2;
        set.Destinations[1].FTPHost = "127.0.0.1";
        set.Destinations[1].FTPPort = port;
        set.Destinations[1].FTPFolder = "/backups";
        if (!c.anonymous) {
            set.Destinations[1].FTPUser = "tester";
            set.Destinations[1].FTPPass = "secret";
        }
        set.LastFolder = "v3 Set";
        QStringList lines;
        for (int v = 3; v >= 1; --v) {
            const QString folder = QString("/backups/v%1 Set").arg(v);
            ASSERT_TRUE(archiveIn(root + folder));
            lines << ftpVersionLine(c.anonymous ? "|" : "tester|secret", port, folder);
        }
        QTimer exit;
        exit.setSingleShot(true);
        QObject::connect(&exit, &QTimer::timeout, [] { BeginProcessEnd(); });
        if (c.exitDuringDelete)
            exit.start(300);

        EXPECT_EQ(prune(lines, c.keep), lines);
        for (int v = 1; v <= 3; ++v)
            EXPECT_TRUE(QFileInfo(root + QString("/backups/v%1 Set/Set.zip").arg(v)).isFile()) << v;
        const VersionPruning::Report& report = VersionPruning::lastReport();
        EXPECT_EQ(report.stopped, c.exitDuringDelete);
        EXPECT_EQ(report.keptNotDeleted, c.exitDuringDelete ? 0 : 2);
        EXPECT_EQ(report.summary().isEmpty(), false);
        ProcessEnding = false;
        CancelRequested = false;
    }
}

// An incremental version holds only what its run took: an old version stays beyond the
// number kept while it holds the newest copy of a file of the set as its last successful
// run knew it (its incremental index; the latest list for a set without one). A list
// kept by an earlier release names every file of the set, so it only "may hold" them:
// the versions before it stay too. Without the set's current list nothing can be shown
// unneeded. A full set prunes by the number alone.
TEST_F(VersionPruningTest, AnIncrementalSetKeepsTheVersionsHoldingTheNewestCopies) {
    QDir().mkpath(AppPaths::dataFolder());
    const auto writeList = [](const QString& path, const QStringList& files) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (const QString& file : files)
            f.write(("DIR=/home/ann\r\n[DIR]/" + file + "\r\n").toUtf8());
    };
    struct Case {
        const char* name;
        int backupType;
        QStringList current; // the set's list ("-": none)
        bool olderList;      // v2's list was kept by an earlier release and names everything
        QList<int> left;     // the versions left, newest first
        int keptHolding;
        QStringList index = {"-"}; // the set's incremental index ("-": none)
        int keptUnknown = 0;       // kept because the lists that would tell cannot be read
    } cases[] = {
        {"c's only copy is in v1, a's newest in v2", 1, {"a", "b", "c"}, false, {4, 2, 1}, 2},
        {"c no longer in the set", 1, {"a", "b"}, false, {4, 2}, 1},
        {"v2's list names everything", 1, {"a", "b"}, true, {4, 2, 1}, 2},
        {"no current list", 1, {"-"}, false, {4, 3, 2, 1}, 0, {"-"}, 3},
        {"full set", 0, {"a", "b", "c"}, false, {4}, 0},
        // A run that failed (c's folder was away) left a list without c; the index of the
        // last successful run still names it.
        {"a failed run's list lacks c", 1, {"a", "b"}, false, {4, 2, 1}, 2, {"a", "b", "c"}},
        {"c no longer in the set as the last success knew it",
         1,
         {"a", "b", "c"},
         false,
         {4, 2},
         1,
         {"a", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(dest).removeRecursively();
        for (const QString& list : VersionFileList::allOf("Set"))
            QFile::remove(list);
        set.BackupType = c.backupType;
        set.Compression = 0;
        set.LastFolder = "v4";
        // v1 took every file, v2 a, v3 b, v4 b again.
        const QList<QStringList> took = {{"a", "b", "c"}, {"a"}, {"b"}, {"b"}};
        QStringList lines;
        for (int v = 4; v >= 1; --v) {
            const QString folder = dest + QString("/v%1").arg(v);
            lines << version(folder);
            const QString location = VersionFileList::folderLocation(folder);
            if (v == 2 && c.olderList)
                writeList(VersionFileList::olderPath("Set", location), {"a", "b", "c"});
            else
                writeList(VersionFileList::path("Set", location), took[v - 1]);
        }
        QFile::remove(AppPaths::dataFolder() + "/Set.lst");
        if (c.current != QStringList{"-"})
            writeList(AppPaths::dataFolder() + "/Set.lst", c.current);
        QFile::remove(AppPaths::dataFolder() + "/Set.inc");
        if (c.index != QStringList{"-"})
            writeList(AppPaths::dataFolder() + "/Set.inc", c.index);

        QStringList expected, folders;
        for (int v : c.left) {
            expected << lines[4 - v];
            folders.prepend(QString("v%1").arg(v));
        }
        EXPECT_EQ(prune(lines, 1), expected);
        EXPECT_EQ(VersionPruning::lastReport().keptHolding, c.keptHolding);
        EXPECT_EQ(VersionPruning::lastReport().keptUnknown, c.keptUnknown);
        EXPECT_EQ(QDir(dest).entryList(QDir::Dirs | QDir::NoDotAndDotDot), folders);
    }

    QFile::remove(AppPaths::dataFolder() + "/Set.inc");
    // All destinations every run: each destination keeps the newest copy of every file,
    // whatever the other holds.
    const QString second = dir.filePath("second");
    set.BackupType = 1;
    set.RotationType = 2;
    set.DestCount = 2;
    set.Destinations[2].Type = 1;
    set.Destinations[2].LocalFolder = second;
    set.LastFolder = "r3";
    writeList(AppPaths::dataFolder() + "/Set.lst", {"a", "b", "c"});
    const QList<QStringList> took = {{"a", "b", "c"}, {"a"}, {"a"}};
    QStringList lines;
    for (int r = 3; r >= 1; --r) {
        for (const QString& d : {second, dest}) { // the second destination's line is the newer
            const QString folder = d + QString("/r%1").arg(r);
            lines << version(folder);
            writeList(VersionFileList::path("Set", VersionFileList::folderLocation(folder)), took[r - 1]);
        }
    }
    EXPECT_EQ(prune(lines, 1), (QStringList{lines[0], lines[1], lines[4], lines[5]}));
    EXPECT_FALSE(QFileInfo::exists(dest + "/r2"));
    EXPECT_FALSE(QFileInfo::exists(second + "/r2"));
    EXPECT_TRUE(QFileInfo(dest + "/r1").isDir());
    EXPECT_TRUE(QFileInfo(second + "/r1").isDir());
}

// Old FTP version lines whose stored password this computer cannot read (the set came
// from another computer, the password was typed again in the editor since): the set's FTP
// destination on the same server and user stands in for it; without one the line stays,
// the log says why, and pruning goes on with the next line.
// The oldest version's stored password cannot be read here, or the server refuses it (the
// account's password was changed since): the destination's password on the same server
// and user is tried; without one that the server takes the version stays, and says why. A
// refused password stands for no other: the versions after it are deleted.
TEST_F(VersionPruningTest, AnFtpVersionWhosePasswordCannotBeReadOrIsRefusedTakesTheDestinationsOrStays) {
    AppProductName = "Brevant Backup";
    LogEnabled = true;
    const QString root = dir.filePath("ftproot");
    QDir().mkpath(root);
    FtpPeer peer(root, "tester", "secret", {"--auth-fail-delay", "0"});
    ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
    const QString port = QString::number(peer.port());
    // Protected under a key that is not this computer's.
    const QString unreadable = "enc1:" + QByteArray(40, 'k').toBase64();
    set.Destinations[1] = DestinationSlot{};
    set.Destinations[1].Type = 2;
    set.Destinations[1].FTPHost = "127.0.0.1";
    set.Destinations[1].FTPPort = port;
    set.Destinations[1].FTPFolder = "/backups";
    set.Destinations[1].FTPUser = "tester";
    set.LastFolder = "v3 Set";
    struct Case {
        const char* name;
        QString oldestLogIn; // "user|password" of the oldest line
        QString destinationPassword;
        bool oldestDeleted;
        QString why; // the log's reason when it stays
        // A version of another log-in lies at no place of the set's: the set deletes none of
        // its files, and its line leaves the list.
        bool otherPlace = false;
    } cases[] = {
        {"the destination's password stands in", "tester|" + unreadable, "secret", true, ""},
        {"no destination of that user", "someone|" + unreadable, "secret", false,
         "(not inside the folder of one of the set's FTP destinations)", true},
        {"the stored password refused, the destination's taken", "tester|old", "secret", true, ""},
        // The refusal names the server and user, and the way on.
        {"the stored password and the destination's refused", "tester|old", "other", false,
         "(log-in refused by 127.0.0.1:" + port +
             " for the user tester: if the account's password has changed, enter the new one in the set's "
             "FTP "
             "destination)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(AppPaths::inProgramFolder("status.log"));
        set.Destinations[1].FTPPass = c.destinationPassword;
        QStringList lines;
        for (int v = 3; v >= 1; --v) {
            const QString folder = QString("/backups/v%1 Set").arg(v);
            ASSERT_TRUE(archiveIn(root + folder));
            lines << ftpVersionLine(v == 1 ? c.oldestLogIn : QString("tester|secret"), port, folder);
        }
        const QStringList left = prune(lines, 1);
        EXPECT_FALSE(QFileInfo::exists(root + "/backups/v2 Set"));
        EXPECT_TRUE(QFileInfo(root + "/backups/v3 Set/Set.zip").isFile());
        EXPECT_EQ(QFileInfo::exists(root + "/backups/v1 Set"), !c.oldestDeleted);
        if (c.oldestDeleted) {
            EXPECT_EQ(left, QStringList{lines[0]});
        } else if (c.otherPlace) {
            EXPECT_EQ(left, QStringList{lines[0]});
            EXPECT_EQ(VersionPruning::lastReport().keptNotDeleted, 0);
            EXPECT_TRUE(RunTest::statusLog().contains(
                "Old version left in place: 127.0.0.1 /backups/v1 Set " + c.why))
                << RunTest::statusLog().toStdString();
        } else {
            EXPECT_EQ(left, (QStringList{lines[0], lines[2]}));
            EXPECT_EQ(VersionPruning::lastReport().keptNotDeleted, 1);
            EXPECT_TRUE(RunTest::statusLog().contains(
                "Old version could not be deleted: 127.0.0.1 /backups/v1 Set " + c.why))
                << RunTest::statusLog().toStdString();
        }
        QDir(root + "/backups").removeRecursively();
    }
}

TEST_F(VersionPruningTest, TheLastRunsVersionsStayWhateverIsKept) {
    // Keep 0: the newest line stays even when the set's last folder names no line (the run
    // has moved on to another destination since); so do the other lines of the last run.
    const QString second = dir.filePath("second");
    set.DestCount = 2;
    set.Destinations[2].Type = 1;
    set.Destinations[2].LocalFolder = second;
    set.CurrentDestination = 1;
    const QStringList lines = {version(second + "/v2 Set"), version(dest + "/v1 Set")};
    set.LastFolder.clear();
    EXPECT_EQ(prune(lines, 0), QStringList{lines[0]});
    EXPECT_TRUE(QFileInfo(second + "/v2 Set/Set.zip").isFile());
    EXPECT_FALSE(QFileInfo::exists(dest + "/v1 Set"));

    set.RotationType = 2;
    set.LastFolder = "v3 Set";
    const QStringList run = {version(second + "/v3 Set"), version(dest + "/v3 Set"),
                             version(dest + "/v2 Set")};
    EXPECT_EQ(prune(run, 0), run.mid(0, 2));
    EXPECT_TRUE(QFileInfo(dest + "/v3 Set/Set.zip").isFile());
    EXPECT_FALSE(QFileInfo::exists(dest + "/v2 Set"));
}

} // namespace

namespace {

// A load that finds the lines, the settings and the set's lists as the last pruning left
// them judges nothing again: a row click reads no list on the window's thread. A list
// written anew, or a line more, is judged again.
TEST_F(VersionPruningTest, ALoadWithNothingChangedSinceTheLastPruningReadsNoList) {
    remember = true;
    QDir().mkpath(AppPaths::dataFolder());
    const QString current = AppPaths::dataFolder() + "/Set.lst";
    const auto writeList = [](const QString& path, const QStringList& files) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        for (const QString& file : files)
            f.write(("DIR=/home/ann\r\n[DIR]/" + file + "\r\n").toUtf8());
    };
    set.BackupType = 1;
    set.Compression = 0;
    set.LastFolder = "v3";
    // v1 took every file, v2 and v3 a: v1 holds the newest copy of b and c.
    const QList<QStringList> took = {{"a", "b", "c"}, {"a"}, {"a"}};
    QStringList lines;
    for (int v = 3; v >= 1; --v) {
        const QString folder = dest + QString("/v%1").arg(v);
        lines << version(folder);
        writeList(VersionFileList::path("Set", VersionFileList::folderLocation(folder)), took[v - 1]);
    }
    writeList(current, {"a", "b", "c"});
    VersionPruning::forgetJudged();
    EXPECT_EQ(prune(lines, 1), (QStringList{lines[0], lines[2]}));
    EXPECT_EQ(VersionPruning::lastReport().keptHolding, 1);
    const QStringList left = {lines[0], lines[2]};

    // The set's list says otherwise now (c left the set, x came), yet its file looks as it did.
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(current).constData(), &before), 0);
    writeList(current, {"a", "x", "y"});
    struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(current).constData(), times, 0), 0);
    EXPECT_EQ(prune(left, 1), left);
    EXPECT_EQ(VersionPruning::lastReport().keptHolding, 1) << "the report of the pruning that judged";
    EXPECT_TRUE(QFileInfo(dest + "/v1").isDir());

    // Written anew, as a run writes it: judged again, v1 holds nothing the set has.
    QFile::remove(current);
    writeList(current, {"a", "x"});
    EXPECT_EQ(prune(left, 1), QStringList{lines[0]});
    EXPECT_FALSE(QFileInfo::exists(dest + "/v1"));
    EXPECT_EQ(VersionPruning::lastReport().keptHolding, 0);
}

} // namespace
