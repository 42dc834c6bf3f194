// End-to-end restores: versions made the way a backup run stores them, in folders and on
// a real FTP server, restored to their previous location and to a new folder and compared
// byte for byte; the replace prompt answered from a script; failures that must leave the
// user's files alone.
#include "FileSizeLimit.h"
#include "PeerProcess.h"
#include "RestoreTestSupport.h"
#include "core/BackupSet.h"
#include "core/DefaultMessages.h"
#include "core/modGeneralPaths.h"
#include "restore/RestoreGlobals.h"
#include "restore/RestorePorts.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

using namespace RestoreTest;

namespace {

class RestoreRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        modLanguages::LoadDefaultMessages();
        LogEnabled = true;
        FtpLogEnabled = true;
        LoadedSet = BackupSet{};
        LoadedSet.ItemName = "Daily";
        LoadedSet.ZIPName = "Daily Backup.zip"; // stored under Daily_Backup.zip
        LoadedSet.CurrentDestination = 1;
        LoadedSet.Destinations[1].FTPPassive = true;
        QDir().mkpath(AppPaths::dataFolder());
        sources = makeSources(src());
    }

    QString src() const { return dir.path() + "/src"; }
    QString at(const QString& name) const { return dir.path() + "/" + name; }

    // Writes the restore list and runs one restore in a window of its own.
    std::unique_ptr<frmRestoringLogic> run(const RestoreHandOver& h, const QStringList& entries) {
        EXPECT_TRUE(RestorePaths::writeRestoreList(RestorePaths::restoreListPath("Daily"), entries, nullptr));
        auto w = std::make_unique<frmRestoringLogic>(view);
        RestoreHandOver named = h;
        if (named.setName.isEmpty())
            named.setName = "Daily";
        w->setHandOver(named);
        w->RestoreBackup();
        EXPECT_FALSE(w->running());
        return w;
    }

    // What a restore into `folder` must hold: every source under its relative part.
    std::map<QString, QByteArray> expectedIn(const Sources& s) const {
        std::map<QString, QByteArray> out;
        for (const auto& [path, bytes] : s)
            out[RestorePaths::relativePart(path)] = bytes;
        return out;
    }

    QTemporaryDir dir;
    Sources sources;
    RecordingView view;
};

TEST_F(RestoreRunTest, FolderVersionsRestoreToANewFolderInEveryMode) {
    struct Case {
        int mode;
        bool encrypted;
    };
    for (const Case c : {Case{0, false}, Case{1, true}, Case{2, true}, Case{2, false}}) {
        SCOPED_TRACE(QString("mode %1 encrypted %2").arg(c.mode).arg(c.encrypted).toStdString());
        const QString version = at(QString("dest/%1%2/2024-05-01").arg(c.mode).arg(c.encrypted));
        const QString password = c.encrypted ? QString("s3cret pass") : QString();
        if (c.mode == 1) {
            const QString archive = version + "/Daily_Backup.zip";
            ASSERT_TRUE(makeSingleArchive(sources, archive));
            if (c.encrypted) {
                ASSERT_TRUE(encryptInPlace(archive, password));
            }
        } else {
            ASSERT_TRUE(makePerFileVersion(sources, version, c.mode, c.encrypted ? password : QString()));
        }
        const QString target = at(QString("restored-%1%2").arg(c.mode).arg(c.encrypted));
        auto w = run({"1", version, target, QString::number(c.mode), c.encrypted ? "1" : "0", password},
                     paths(sources));
        EXPECT_EQ(view.status, "Done!");
        EXPECT_EQ(treeOf(target), expectedIn(sources));
        EXPECT_TRUE(view.title.contains("(closing in 14 seconds)"));
        EXPECT_TRUE(w->tmrClose.isActive());
        EXPECT_FALSE(logText().contains(password.isEmpty() ? "\x01" : password)); // never logged
        EXPECT_TRUE(QFileInfo(AppPaths::tmpFolder()).isDir());
    }
    EXPECT_TRUE(logText().contains("Final Copy: ")); // per-file archives from a folder
}

TEST_F(RestoreRunTest, PreviousLocationAsksBeforeReplacingAsScripted) {
    const QString version = at("dest/v1");
    ASSERT_TRUE(makeSingleArchive(sources, version + "/Daily_Backup.zip"));
    const QString c = src() + "/c.txt", a = src() + "/docs/a.txt", b = src() + "/docs/sub dir/b.bin",
                  e = src() + "/empty.dat";

    struct Case {
        const char* what;
        QList<int> answers;
        int asked;
        QByteArray c, a, b, e;
        const char* logLine;
        // How the end begins: the files kept at the user's answer are counted.
        const char* head;
    };
    const QByteArray oldC = "changed c", oldA = "changed a", newC = sources[c], newA = sources[a],
                     newB = sources[b];
    const QList<Case> cases = {
        {"yes no yes",
         {6, 7, 6},
         3,
         newC,
         oldA,
         newB,
         "",
         "Skipping File (User): ",
         "Finished: 3 of 4 files were restored; 1 kept as they were (not replaced).\r\n"},
        {"yes to all", {8}, 1, newC, newA, newB, "", "Copying File: ", "Done!"},
        {"no to all",
         {9},
         1,
         oldC,
         oldA,
         newB,
         "",
         "Skipping File (NoToAll): ",
         "Finished: 1 of 4 files were restored; 3 kept as they were (not replaced).\r\n"},
        {"cancel",
         {2},
         1,
         oldC,
         oldA,
         "<missing>",
         "",
         "========Replace File Cancel Button Pressed by User==========",
         "Finished: 0 of 4 files were restored.\r\n"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.what);
        writeFile(c, oldC);
        writeFile(a, oldA);
        writeFile(e, "");
        QFile::remove(b);
        QList<int> answers = tc.answers;
        QList<ReplaceQuery> asked;
        RestorePorts::setReplaceHandler([&](const ReplaceQuery& q) {
            asked << q;
            EXPECT_EQ(ReplaceTargetPath, q.targetPath);
            ReplaceAnswer = answers.isEmpty() ? 7 : answers.takeFirst();
        });
        auto w = run({"1", version, "", "1", "0", ""}, paths(sources));
        EXPECT_EQ(asked.size(), tc.asked);
        EXPECT_EQ(readFile(c), tc.c);
        EXPECT_EQ(readFile(a), tc.a);
        EXPECT_EQ(readFile(b), tc.b);
        EXPECT_EQ(readFile(e), tc.e);
        EXPECT_TRUE(logText().contains(tc.logLine));
        EXPECT_TRUE(view.status.startsWith(tc.head)) << view.status.toStdString();
        // A Cancel at the prompt names every file it left out, the one asked about first.
        if (tc.answers == QList<int>{2}) {
            EXPECT_TRUE(view.status.contains("(the restore was cancelled):\r\n" + c + "\r\n"))
                << view.status.toStdString();
        }
        // Kept at the user's answer: named, and the restore did what was asked.
        if (tc.answers.contains(7) || tc.answers.contains(9)) {
            const qsizetype from = view.status.indexOf("(not replaced), as chosen:\r\n");
            ASSERT_GE(from, 0) << view.status.toStdString();
            const QString kept = view.status.mid(from);
            EXPECT_TRUE(kept.contains("\r\n" + a + "\r\n")) << view.status.toStdString();
            EXPECT_EQ(
                w->heading(),
                "The restore was completed successfully; the files you chose to keep were not replaced.");
        }
        EXPECT_TRUE(w->tmrClose.isActive());
        if (!asked.isEmpty()) {
            EXPECT_EQ(asked.first().targetPath, c);
            EXPECT_EQ(asked.first().existingSize, QString::number(oldC.size()));
            EXPECT_EQ(asked.first().newSize, QString::number(newC.size()));
        }
        // Whatever the answer, no copy waits in the program's folder afterwards.
        EXPECT_TRUE(treeOf(AppPaths::tmpFolder()).empty());
    }
}

// The replace prompt shows the backed-up copy's own modified time, as its version keeps
// it: a folder copy keeps it, an archive's entry keeps it. A download, or a decrypted
// container, has the time it was written here, which says nothing of the copy: no time is
// shown then (never the restore's own, which would make an older copy look newer).
TEST_F(RestoreRunTest, TheReplacePromptShowsTheCopysOwnTimeOrNone) {
    QTemporaryDir ftpRoot;
    FtpPeer peer(ftpRoot.path(), "tester", "secret", {"--auth-fail-delay", "0"});
    ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
    const QString c = src() + "/c.txt";
    const Sources one = {{c, sources[c]}};
    const QDateTime copyTime(QDate(2020, 1, 2), QTime(3, 4, 6)); // even seconds, as an archive keeps them
    const auto setTime = [&](const QString& path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite) &&
                    f.setFileTime(copyTime, QFileDevice::FileModificationTime))
            << path.toStdString();
    };
    setTime(c);
    const QString own = modGeneral::GetFileDateModified(c);
    struct Case {
        const char* what;
        bool ftp;
        int mode;
        bool encrypted;
        bool timeKnown;
    };
    const Case cases[] = {
        {"a folder's copy", false, 0, false, true},
        {"a folder's archive per file", false, 2, false, true},
        {"a folder's one archive", false, 1, false, true},
        {"a folder's encrypted copy", false, 0, true, false},
        {"a server's copy", true, 0, false, false},
        {"a server's archive per file", true, 2, false, true},
    };
    int n = 0;
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.what);
        const QString folder = QString("v%1").arg(++n);
        const QString version = tc.ftp ? ftpRoot.path() + "/" + folder : at("dest/" + folder);
        const QString password = tc.encrypted ? QString("pw") : QString();
        writeFile(c, sources[c]); // the file as the run took it
        setTime(c);
        if (tc.mode == 1) {
            ASSERT_TRUE(makeSingleArchive(one, version + "/Daily_Backup.zip"));
        } else {
            ASSERT_TRUE(makePerFileVersion(one, version, tc.mode, password));
            if (tc.mode == 0) // delivered as a copy keeping the file's time
                setTime(version + "/" + RestorePaths::relativePart(c) + (tc.encrypted ? ".bf" : ""));
        }
        writeFile(c, "changed c"); // the user's own, changed since
        QList<ReplaceQuery> asked;
        RestorePorts::setReplaceHandler([&](const ReplaceQuery& q) {
            asked << q;
            ReplaceAnswer = 7; // No: the user's file stays
        });
        const QString details = tc.ftp ? FtpDetails::join("127.0.0.1", QString::number(peer.port()), "tester",
                                                          "secret", "/" + folder)
                                       : version;
        run({tc.ftp ? "2" : "1", details, "", QString::number(tc.mode), tc.encrypted ? "1" : "0", password},
            {c});
        ASSERT_EQ(asked.size(), 1) << view.status.toStdString();
        EXPECT_EQ(asked[0].newDate, tc.timeKnown ? own : QString());
        EXPECT_EQ(ReplaceNewDate, asked[0].newDate);
        EXPECT_EQ(readFile(c), "changed c");
    }
}

// A restore into a folder that cannot be made names that folder and why, for each file,
// and places nothing.
TEST_F(RestoreRunTest, AFolderThatCannotBeMadeIsNamedWithItsReason) {
    const QString version = at("dest/v1");
    ASSERT_TRUE(makePerFileVersion(sources, version, 0, QString()));
    ASSERT_TRUE(writeFile(at("taken"), "a file of the user's where a folder would go"));
    const QString tooLong(300, QLatin1Char('n'));
    struct Case {
        const char* what;
        QString target;
        QString said; // after each file's name
    };
    const Case cases[] = {
        {"a file stands where the folder would be", at("taken/restored"),
         " (could not make the folder " + at("taken") + ": a file of that name is there)"},
        {"a name the file system does not take", at(tooLong + "/restored"),
         " (could not make the folder " + at(tooLong) + ": " +
             QString::fromLocal8Bit(std::strerror(ENAMETOOLONG)) + ")"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.what);
        run({"1", version, tc.target, "0", "0", ""}, paths(sources));
        EXPECT_TRUE(view.status.startsWith("Finished: 0 of 4 files were restored"))
            << view.status.toStdString();
        for (const QString& entry : paths(sources))
            EXPECT_TRUE(view.status.contains(tc.target + "/" + RestorePaths::relativePart(entry) + tc.said))
                << view.status.toStdString();
        EXPECT_EQ(readFile(at("taken")), "a file of the user's where a folder would go");
        EXPECT_TRUE(treeOf(AppPaths::tmpFolder()).empty());
    }
}

TEST_F(RestoreRunTest, FtpVersionsRestoreFromARealServer) {
    QTemporaryDir ftpRoot;
    FtpPeer peer(ftpRoot.path(), "tester", "secret", {"--auth-fail-delay", "0"});
    ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
    // A backslash is a character of a name: the file is fetched under the name it was
    // stored with.
    const QString backslash = src() + "/docs/back\\slash.txt";
    sources[backslash] = "a name with a backslash\n";
    writeFile(backslash, sources[backslash]);
    struct Case {
        int mode;
        bool encrypted;
    };
    for (const Case c : {Case{1, true}, Case{2, false}, Case{0, true}}) {
        SCOPED_TRACE(QString("mode %1").arg(c.mode).toStdString());
        // A destination folder given relative to the log-in folder is changed into on
        // connecting; the version folder starts with it all the same.
        LoadedSet.Destinations[1].FTPFolder = c.mode == 1 ? QString("/backups") : QString("backups");
        const QString remoteFolder = QString(c.mode == 1 ? "/backups/v%1" : "backups/v%1").arg(c.mode);
        const QString version = ftpRoot.path() + "/backups/v" + QString::number(c.mode);
        const QString password = c.encrypted ? QString("ftp archive pw") : QString();
        if (c.mode == 1) {
            ASSERT_TRUE(makeSingleArchive(sources, version + "/Daily_Backup.zip"));
            ASSERT_TRUE(encryptInPlace(version + "/Daily_Backup.zip", password));
        } else {
            ASSERT_TRUE(makePerFileVersion(sources, version, c.mode, password));
        }
        const QString details =
            FtpDetails::join("127.0.0.1", QString::number(peer.port()), "tester", "secret", remoteFolder);
        const QString target = at(QString("ftp-restored-%1").arg(c.mode));
        auto w = run({"2", details, target, QString::number(c.mode), c.encrypted ? "1" : "0", password},
                     paths(sources));
        EXPECT_EQ(view.status, "Done!");
        EXPECT_EQ(treeOf(target), expectedIn(sources));
    }
    EXPECT_TRUE(logText().contains("Downloading File: /backups/v1/Daily_Backup.zip.bf > "));
    EXPECT_TRUE(logText().contains("Downloading File: /backups/v2/")); // from the log-in folder
    EXPECT_FALSE(logText().contains("secret"));
}

// Every destination in every run: the set's current destination may be a folder. The FTP
// version is still fetched in the passive mode of the FTP destination it came from.
TEST_F(RestoreRunTest, AnFtpVersionTakesThePassiveModeOfItsOwnDestination) {
    QTemporaryDir ftpRoot;
    FtpPeer peer(ftpRoot.path(), "tester", "secret", {"--auth-fail-delay", "0"});
    ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
    LoadedSet.CurrentDestination = 1;
    LoadedSet.Destinations[1] = DestinationSlot{};
    LoadedSet.Destinations[1].Type = 1;
    LoadedSet.Destinations[1].LocalFolder = at("dest");
    LoadedSet.Destinations[2].Type = 2;
    LoadedSet.Destinations[2].FTPHost = "127.0.0.1";
    LoadedSet.Destinations[2].FTPPort = QString::number(peer.port());
    LoadedSet.Destinations[2].FTPUser = "tester";
    LoadedSet.Destinations[2].FTPFolder = "/backups";
    LoadedSet.Destinations[2].FTPPassive = true;
    ASSERT_TRUE(makeSingleArchive(sources, ftpRoot.path() + "/backups/v1/Daily_Backup.zip"));

    const QString details =
        FtpDetails::join("127.0.0.1", QString::number(peer.port()), "tester", "secret", "/backups/v1");
    const QString target = at("ftp-restored");
    auto w = run({"2", details, target, "1", "0", QString()}, paths(sources));
    EXPECT_EQ(view.status, "Done!");
    EXPECT_EQ(treeOf(target), expectedIn(sources));
    EXPECT_TRUE(logText().contains("FTP Send: PASV"));
    EXPECT_FALSE(logText().contains("FTP Send: PORT"));
}

TEST_F(RestoreRunTest, FailuresAreReportedAndLeaveTheUsersFilesAlone) {
    // A wrong archive password and a truncated archive, restoring to the previous
    // location over files the user changed since.
    const QString good = at("dest/enc");
    ASSERT_TRUE(makeSingleArchive(sources, good + "/Daily_Backup.zip"));
    ASSERT_TRUE(encryptInPlace(good + "/Daily_Backup.zip", "right"));
    const QString truncated = at("dest/cut");
    ASSERT_TRUE(makeSingleArchive(sources, truncated + "/Daily_Backup.zip"));
    const QByteArray whole = readFile(truncated + "/Daily_Backup.zip");
    ASSERT_TRUE(writeFile(truncated + "/Daily_Backup.zip", whole.left(whole.size() - 200)));

    struct Case {
        const char* what;
        RestoreHandOver handOver;
        const char* reason;
    };
    const QList<Case> cases = {
        {"wrong password",
         {"1", good, "", "1", "1", "wrong"},
         "Wrong password, or the container is damaged (incorrect size descriptor in Blowfish decryption)"},
        {"truncated", {"1", truncated, "", "1", "0", ""}, "Could not read the archive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& [path, bytes] : sources)
            writeFile(path, "edited since");
        bool asked = false;
        RestorePorts::setReplaceHandler([&](const ReplaceQuery&) {
            asked = true;
            ReplaceAnswer = 8;
        });
        run(c.handOver, paths(sources));
        EXPECT_FALSE(asked);
        EXPECT_TRUE(view.status.contains("The following files could not be restored:"))
            << view.status.toStdString();
        EXPECT_TRUE(view.status.contains(c.reason)) << view.status.toStdString();
        for (const auto& [path, bytes] : sources)
            EXPECT_EQ(readFile(path), "edited since");
    }

    // An archive name that is no plain file name is refused: it would be fetched into,
    // unpacked in and deleted from a folder outside the work folder.
    const QString precious = AppPaths::inProgramFolder("precious.zip");
    ASSERT_TRUE(writeFile(precious, "a file of the program folder"));
    ASSERT_TRUE(makeSingleArchive(sources, good + "/precious.zip"));
    ASSERT_TRUE(QDir().mkpath(good + "/sub"));
    LoadedSet.ZIPName = "../precious.zip";
    run({"1", good + "/sub", "", "1", "0", ""}, paths(sources));
    LoadedSet.ZIPName = "Daily Backup.zip";
    EXPECT_TRUE(view.status.contains("the archive name cannot be used as a file name"))
        << view.status.toStdString();
    EXPECT_EQ(readFile(precious), "a file of the program folder");
    EXPECT_TRUE(QFileInfo(good + "/precious.zip").isFile());
    for (const auto& [path, bytes] : sources)
        EXPECT_EQ(readFile(path), "edited since");

    // Missing stored files, paths of the Windows program and paths with ".." are listed
    // as not found; nothing is written for them.
    const QString copies = at("dest/copies");
    ASSERT_TRUE(makePerFileVersion(sources, copies, 0, QString()));
    QFile::remove(RestorePaths::withSlash(copies) + RestorePaths::relativePart(src() + "/c.txt"));
    const QStringList entries = {src() + "/c.txt", "C:\\Docs\\a.txt", src() + "/../escape.txt",
                                 src() + "/docs/a.txt"};
    run({"1", copies, at("new"), "0", "0", ""}, entries);
    const QString expected = "Finished: 1 of 4 files were restored.\r\n"
                             "The following files could not be restored (file not found error):\r\n" +
                             RestorePaths::withSlash(copies) + RestorePaths::relativePart(src() + "/c.txt") +
                             "\r\nC:\\Docs\\a.txt\r\n" + src() + "/../escape.txt\r\n";
    EXPECT_EQ(view.status, expected);
    EXPECT_EQ(treeOf(at("new")),
              (std::map<QString, QByteArray>{
                  {RestorePaths::relativePart(src() + "/docs/a.txt"), sources[src() + "/docs/a.txt"]}}));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/escape.txt"));

    // A version's one archive that is not there: each chosen file it held is named.
    const QString gone = at("dest/gone");
    ASSERT_TRUE(QDir().mkpath(gone));
    run({"1", gone, at("new2"), "1", "0", ""}, {src() + "/docs/a.txt", src() + "/c.txt"});
    const QString archive = RestorePaths::withSlash(gone) + "Daily_Backup.zip";
    EXPECT_EQ(view.status, "Finished: 0 of 2 files were restored.\r\n"
                           "The following files could not be restored (file not found error):\r\n" +
                               src() + "/docs/a.txt (in " + archive + ")\r\n" + src() + "/c.txt (in " +
                               archive + ")\r\n");
}

// A download that fails is tried again, up to ten times. A log-in the server refuses is
// not: the version's password goes on to the set's destination on the same server and user
// (the account's password changed since), each password once, and a refusal of them all
// is said as such.
TEST_F(RestoreRunTest, AFailingFtpDownloadIsTriedElevenTimesARefusedPasswordOnce) {
    struct Case {
        const char* what;
        QStringList options;
        QString versionPassword;
        QString setPassword; // of the set's FTP destination on that server; none when empty
        int downloads;       // attempts logged
        int logIns;          // user names the server heard
        QString said;        // in the restore's end; "" when the file was restored
    };
    const Case cases[] = {
        // The refusal names the server and user, and the way on.
        {"the log-in refused",
         {},
         "wrong",
         "",
         0,
         1,
         " (log-in refused by 127.0.0.1:<port> for the user tester: if the account's password has changed, "
         "enter the new one in the set's FTP destination)"},
        {"the account's password changed since", {}, "old", "secret", 1, 2, ""},
        {"the download cut short each time",
         {"--short-retr", "100"},
         "secret",
         "",
         11,
         11,
         " (download failed, tried 10 times: "},
    };
    const QString entry = src() + "/c.txt";
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir ftpRoot;
        const QString commands = dir.path() + "/ftp-commands.txt"; // what the server heard
        QFile::remove(commands);
        FtpPeer peer(ftpRoot.path(), "tester", "secret",
                     c.options + QStringList{"--auth-fail-delay", "0", "--commands", commands});
        ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
        ASSERT_TRUE(makePerFileVersion(sources, ftpRoot.path() + "/v", 0, QString()));
        LoadedSet.DestCount = c.setPassword.isEmpty() ? 0 : 1;
        LoadedSet.Destinations[1].Type = 2;
        LoadedSet.Destinations[1].FTPHost = "127.0.0.1";
        LoadedSet.Destinations[1].FTPPort = QString::number(peer.port());
        LoadedSet.Destinations[1].FTPUser = "tester";
        LoadedSet.Destinations[1].FTPPass = c.setPassword;
        QFile::remove(AppPaths::inProgramFolder("status.log"));
        const QString target = at(QString("out%1").arg(++n));
        const QString details =
            FtpDetails::join("127.0.0.1", QString::number(peer.port()), "tester", c.versionPassword, "/v");
        run({"2", details, target, "0", "0", ""}, {entry});

        EXPECT_EQ(logText().count("Downloading File: "), c.downloads);
        EXPECT_EQ(QString::fromUtf8(readFile(commands)).count("USER tester"), c.logIns);
        if (c.said.isEmpty()) {
            EXPECT_EQ(view.status, "Done!");
            EXPECT_EQ(readFile(target + "/" + RestorePaths::relativePart(entry)), sources[entry]);
            continue;
        }
        // Listed with its reason, not as a missing file.
        EXPECT_TRUE(view.status.contains("The following files could not be restored:\r\n/v/" +
                                         RestorePaths::relativePart(entry) +
                                         QString(c.said).replace("<port>", QString::number(peer.port()))))
            << view.status.toStdString();
        EXPECT_FALSE(view.status.contains("file not found")) << view.status.toStdString();
        EXPECT_FALSE(QFileInfo::exists(target));
    }
}

// A 530 to a password the server took before in the same restore is its limit of clients,
// not a wrong password: the file is tried again. A server that refuses or drops every
// log-in of a file's tries is given up for the files after it, not tried again for each.
TEST_F(RestoreRunTest, ABusyServerIsTriedAgainAndOneThatLetsNoLogInThroughIsGivenUpOnce) {
    const QString busy = "530 Sorry, the maximum number of clients (1) from your host are already connected.";
    const QString givenUp = " (could not log in to 127.0.0.1 in 11 tries: ";
    struct Case {
        const char* what;
        QStringList replies; // to the passwords the server hears, in turn
        int logIns;          // passwords the server heard
        int restored;        // of the four files, the others said as givenUp
    };
    const Case cases[] = {
        {"its limit of clients reached once after a good log-in", {"ok", busy}, 5, 4},
        {"its limit of clients reached for good after a good log-in", {"ok", "always " + busy}, 12, 1},
        {"421 at every log-in", {"always 421 Too many connections."}, 11, 0},
        {"the connection dropped at every log-in", {"always drop"}, 11, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir ftpRoot;
        const QString commands = dir.path() + "/ftp-commands.txt"; // what the server heard
        const QString replies = dir.path() + "/pass-replies.txt";
        QFile::remove(commands);
        ASSERT_TRUE(writeFile(replies, c.replies.join("\n").toUtf8() + "\n"));
        FtpPeer peer(ftpRoot.path(), "tester", "secret",
                     {"--auth-fail-delay", "0", "--commands", commands, "--pass-replies", replies});
        ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
        ASSERT_TRUE(makePerFileVersion(sources, ftpRoot.path() + "/v", 0, QString()));
        const QString target = at(QString("busy%1").arg(++n));
        const QString details =
            FtpDetails::join("127.0.0.1", QString::number(peer.port()), "tester", "secret", "/v");
        run({"2", details, target, "0", "0", ""}, paths(sources));

        EXPECT_EQ(QString::fromUtf8(readFile(commands)).count("PASS ****"), c.logIns);
        EXPECT_EQ(treeOf(target).size(), size_t(c.restored));
        if (c.restored == 4) {
            EXPECT_EQ(view.status, "Done!");
            continue;
        }
        EXPECT_TRUE(view.status.startsWith(QString("Finished: %1 of 4 files were restored.").arg(c.restored)))
            << view.status.toStdString();
        EXPECT_EQ(view.status.count(givenUp), 4 - c.restored) << view.status.toStdString();
        EXPECT_FALSE(view.status.contains("file not found")) << view.status.toStdString();
    }
}

// A server busy for a moment (at its limit of clients it answers 421 or drops the
// connection at each log-in for a few seconds) is waited for: the tries of a file are
// spaced, and every file is restored.
TEST_F(RestoreRunTest, AServerBusyForAMomentIsWaitedFor) {
    struct Case {
        const char* what;
        QString reply; // to every password for two seconds
    };
    const Case cases[] = {
        {"421 at every log-in", "always 421 Too many connections."},
        {"the connection dropped at every log-in", "always drop"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir ftpRoot;
        const QString replies = dir.path() + "/pass-replies.txt";
        ASSERT_TRUE(writeFile(replies, c.reply.toUtf8() + "\n"));
        FtpPeer peer(ftpRoot.path(), "tester", "secret",
                     {"--auth-fail-delay", "0", "--pass-replies", replies});
        ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
        ASSERT_TRUE(makePerFileVersion(sources, ftpRoot.path() + "/v", 0, QString()));
        const QString target = at(QString("moment%1").arg(++n));
        const QString details =
            FtpDetails::join("127.0.0.1", QString::number(peer.port()), "tester", "secret", "/v");
        QTimer free;
        free.setSingleShot(true);
        QObject::connect(&free, &QTimer::timeout, [&] { writeFile(replies, ""); });
        free.start(2000);
        run({"2", details, target, "0", "0", ""}, paths(sources));

        EXPECT_EQ(view.status, "Done!");
        EXPECT_EQ(treeOf(target).size(), sources.size());
    }
}

// The version of an FTP destination that the set no longer has (taken out, or moved to
// another server) is fetched in passive mode: the slot that now stands in its place (a
// folder's, whose passive flag is off, or another server's) says nothing about its server.
TEST_F(RestoreRunTest, AVersionWhoseDestinationIsGoneIsFetchedInPassiveMode) {
    struct Case {
        const char* what;
        int slotType; // of the set's current slot
        QString port; // of that slot, when an FTP one
    };
    const Case cases[] = {
        {"a folder in its place", 1, ""},
        {"moved to another server", 2, "1"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir ftpRoot;
        const QString commands = dir.path() + "/ftp-commands.txt"; // what the server heard
        QFile::remove(commands);
        // The server refuses active mode.
        FtpPeer peer(ftpRoot.path(), "tester", "secret", {"--auth-fail-delay", "0", "--commands", commands});
        ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
        ASSERT_TRUE(makePerFileVersion(sources, ftpRoot.path() + "/v", 0, QString()));
        LoadedSet.DestCount = 1;
        LoadedSet.CurrentDestination = 1;
        DestinationSlot& slot = LoadedSet.Destinations[1];
        slot = DestinationSlot{};
        slot.Type = c.slotType;
        slot.LocalFolder = at("elsewhere");
        slot.FTPHost = "127.0.0.1";
        slot.FTPPort = c.port;
        slot.FTPUser = "tester";
        slot.FTPPassive = false;
        const QString target = at(QString("passive%1").arg(++n));
        const QString details =
            FtpDetails::join("127.0.0.1", QString::number(peer.port()), "tester", "secret", "/v");
        run({"2", details, target, "0", "0", ""}, paths(sources));

        EXPECT_EQ(view.status, "Done!");
        EXPECT_EQ(treeOf(target).size(), sources.size());
        const QString heard = QString::fromUtf8(readFile(commands));
        EXPECT_TRUE(heard.contains("\nPASV") || heard.contains("\nEPSV")) << heard.toStdString();
        EXPECT_FALSE(heard.contains("\nPORT ") || heard.contains("\nEPRT ")) << heard.toStdString();
    }
}

// A server that cuts a download short and still reports it complete: the file is not
// restored (the user's own copy stays as it was), and the whole ones are. A server that
// states no size (no SIZE, no byte count with RETR) has it learnt from a listing of the
// file's folder, in either data connection mode.
TEST_F(RestoreRunTest, AnFtpDownloadCutShortIsNotRestored) {
    struct Server {
        const char* what;
        QStringList options;
        bool passive;
    };
    const QStringList cut = {"--auth-fail-delay", "0", "--short-retr", "100000"};
    for (const Server& server :
         {Server{"size stated", cut, true}, Server{"no size, passive", cut + QStringList{"--no-size"}, true},
          Server{"no size, active", cut + QStringList{"--no-size", "--active-ok"}, false}}) {
        SCOPED_TRACE(server.what);
        QTemporaryDir ftpRoot;
        const QString commands = dir.path() + "/ftp-commands.txt"; // what the server heard
        QFile::remove(commands);
        FtpPeer peer(ftpRoot.path(), "tester", "secret",
                     server.options + QStringList{"--commands", commands});
        ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
        ASSERT_TRUE(makePerFileVersion(sources, ftpRoot.path() + "/v", 0, QString()));
        LoadedSet.Destinations[1].FTPPassive = server.passive;
        const QString details =
            FtpDetails::join("127.0.0.1", QString::number(peer.port()), "tester", "secret", "/v");
        const QString b = src() + "/docs/sub dir/b.bin"; // 300 KiB, of which 100000 bytes come
        const QString c = src() + "/c.txt";              // whole
        writeFile(b, "the user's current file");
        QFile::remove(c);
        RestorePorts::setReplaceHandler([](const ReplaceQuery&) { ReplaceAnswer = 6; }); // Yes
        QFile::remove(AppPaths::inProgramFolder("status.log"));
        run({"2", details, "", "0", "0", ""}, {b, c});

        EXPECT_EQ(readFile(b), QByteArray("the user's current file"));
        EXPECT_EQ(readFile(c), sources[c]);
        // Listed with its real reason: the download came short.
        EXPECT_TRUE(view.status.contains("The following files could not be restored:\r\n/v/" +
                                         RestorePaths::relativePart(b) + " (download failed"))
            << view.status.toStdString();
        EXPECT_TRUE(view.status.contains("Incomplete download")) << view.status.toStdString();
        EXPECT_FALSE(view.status.contains("file not found")) << view.status.toStdString();
        EXPECT_TRUE(treeOf(AppPaths::tmpFolder()).empty());
        // The folder of the cut file was listed for its size where the server stated none.
        const QString heard = QString::fromUtf8(readFile(commands));
        const QString folder = "/v/" + QFileInfo(RestorePaths::relativePart(b)).path();
        EXPECT_EQ(heard.contains("\nLIST " + folder + "\n"), server.options.contains("--no-size"))
            << heard.toStdString();
    }
}

TEST_F(RestoreRunTest, AnFtpRestoreWithoutSpaceSaysWhyAndKeepsTheUsersFile) {
    QTemporaryDir ftpRoot;
    FtpPeer peer(ftpRoot.path(), "tester", "secret", {"--auth-fail-delay", "0"});
    ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
    ASSERT_TRUE(makePerFileVersion(sources, ftpRoot.path() + "/v", 0, QString()));
    const QString details =
        FtpDetails::join("127.0.0.1", QString::number(peer.port()), "tester", "secret", "/v");
    const QString b = src() + "/docs/sub dir/b.bin"; // 300 KiB: more than the disk has left
    writeFile(b, "the user's current file");
    RestorePorts::setReplaceHandler([](const ReplaceQuery&) { ReplaceAnswer = 6; }); // Yes
    {
        FileSizeLimit limit(64 * 1024);
        run({"2", details, "", "0", "0", ""}, {b});
    }
    EXPECT_EQ(readFile(b), QByteArray("the user's current file"));
    // Not a missing file, and not worth ten more tries: the system's reason is shown.
    EXPECT_EQ(logText().count("Downloading File: "), 1);
    const QString fileTooLarge = QString::fromLocal8Bit(std::strerror(EFBIG));
    EXPECT_TRUE(view.status.contains("The following files could not be restored:\r\n/v/" +
                                     RestorePaths::relativePart(b) + " ("))
        << view.status.toStdString();
    EXPECT_TRUE(view.status.contains(fileTooLarge)) << view.status.toStdString();
    EXPECT_FALSE(view.status.contains("(file not found error)")) << view.status.toStdString();
}

TEST_F(RestoreRunTest, ACancelMidwayLeavesOnlyWholeFiles) {
    // Per-file encrypted archives: each file is copied, decrypted, unpacked and placed.
    const QString version = at("dest/cancelled");
    ASSERT_TRUE(makePerFileVersion(sources, version, 2, "pw"));
    class CancellingView : public RecordingView {
    public:
        frmRestoringLogic* window = nullptr;
        int restoring = 0;
        void showStatus(const QString& text) override {
            RecordingView::showStatus(text);
            // Twice per file: the Cancel comes as the second file begins.
            if (text.startsWith("[Restoring Files]") && ++restoring == 3)
                window->cmdClose_Click();
        }
    } cancelling;
    const QString target = at("partly");
    ASSERT_TRUE(
        RestorePaths::writeRestoreList(RestorePaths::restoreListPath("Daily"), paths(sources), nullptr));
    frmRestoringLogic w(cancelling);
    cancelling.window = &w;
    w.setHandOver({"1", version, target, "2", "1", "pw", "Daily"});
    w.RestoreBackup();

    // The window stays until the run has stopped, and then says what it restored and
    // counts down to its close.
    EXPECT_FALSE(cancelling.closed);
    EXPECT_TRUE(cancelling.status.startsWith("Restore cancelled: 1 of 4 files were restored.\r\n"))
        << cancelling.status.toStdString();
    EXPECT_EQ(w.heading(), "The restore was cancelled.");
    EXPECT_EQ(cancelling.closeCaption, "Close (14)");
    EXPECT_TRUE(w.tmrClose.isActive());
    const QString first = paths(sources).first();
    EXPECT_EQ(treeOf(target),
              (std::map<QString, QByteArray>{{RestorePaths::relativePart(first), sources[first]}}));
    // Nothing of the restore waits in the program's folder: no part-written file, no
    // decrypted or unpacked copy.
    EXPECT_TRUE(treeOf(AppPaths::tmpFolder()).empty());
}

TEST_F(RestoreRunTest, OneFileOfAnEncryptedTwoFileArchiveLeavesNoTraceOfTheOther) {
    // Two files, one chosen: the other must never be written outside its container,
    // neither while the restore runs nor afterwards, whether the restore ends or is
    // cancelled at the replace prompt.
    QTemporaryDir temp; // the user's temporary folder, watched like the program's
    struct RestoreTemp {
        QByteArray old = qgetenv("TMPDIR");
        ~RestoreTemp() {
            if (old.isNull())
                qunsetenv("TMPDIR");
            else
                qputenv("TMPDIR", old);
        }
    } restoreTemp;
    qputenv("TMPDIR", temp.path().toUtf8());
    const QByteArray secret = "the other file: " + randomBytes(4096, 99).toHex();
    Sources two;
    two[src() + "/mine.txt"] = "the chosen file\n";
    two[src() + "/private/other-secret.txt"] = secret;
    for (const auto& [path, bytes] : two)
        writeFile(path, bytes);
    const QString version = at("dest/two");
    ASSERT_TRUE(makeSingleArchive(two, version + "/Daily_Backup.zip"));
    ASSERT_TRUE(encryptInPlace(version + "/Daily_Backup.zip", "pw two"));
    const QString chosen = src() + "/mine.txt";

    // Every file of the program folder, the temporary folder and the test's folder that
    // names the other file or holds its bytes (its source excepted).
    const auto traces = [&] {
        QStringList found;
        for (const QString& root : {AppPaths::programFolder(), temp.path(), dir.path()}) {
            for (const auto& [path, bytes] : treeOf(root)) {
                const QString full = root + "/" + path;
                if (full == src() + "/private/other-secret.txt")
                    continue;
                if (path.contains("other-secret") || bytes.contains(secret.left(64)))
                    found << full;
            }
        }
        return found;
    };
    QStringList seenWhileRunning;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (const QString& f : traces())
            if (!seenWhileRunning.contains(f))
                seenWhileRunning << f;
    });
    watch.start(0);

    struct Case {
        const char* what;
        int answer; // to the replace prompt: 6 Yes, 2 Cancel
    };
    for (const Case tc : {Case{"restored", 6}, Case{"cancelled at the prompt", 2}}) {
        SCOPED_TRACE(tc.what);
        const QString target = at(QString("restored-%1").arg(tc.answer));
        writeFile(target + "/" + RestorePaths::relativePart(chosen), "an older copy");
        RestorePorts::setReplaceHandler([&](const ReplaceQuery&) { ReplaceAnswer = tc.answer; });
        run({"1", version, target, "1", "1", "pw two"}, {chosen});
        EXPECT_EQ(treeOf(target).size(), 1u);
        if (tc.answer == 6) {
            EXPECT_EQ(view.status, "Done!");
            EXPECT_EQ(readFile(target + "/" + RestorePaths::relativePart(chosen)), two[chosen]);
        }
        EXPECT_EQ(traces(), QStringList());
        EXPECT_TRUE(treeOf(AppPaths::tmpFolder()).empty());
    }
    watch.stop();
    EXPECT_EQ(seenWhileRunning, QStringList());
    EXPECT_FALSE(logText().contains("other-secret"));
}

TEST_F(RestoreRunTest, AChoiceLongerThanTheLayersNameListIsUnpackedInParts) {
    // 1040 files in the single archive, 1030 chosen: more than one list of names can hold,
    // and still fewer than all, so the 10 others must stay in the archive.
    Sources many;
    for (int i = 0; i < 1040; ++i)
        many[src() + QString("/many/f%1.txt").arg(i, 4, 10, QLatin1Char('0'))] = QByteArray::number(i * 7);
    for (const auto& [path, bytes] : many)
        ASSERT_TRUE(writeFile(path, bytes));
    const QString version = at("dest/many");
    ASSERT_TRUE(makeSingleArchive(many, version + "/Daily_Backup.zip"));
    Sources chosen;
    for (const auto& [path, bytes] : many)
        if (chosen.size() < 1030)
            chosen[path] = bytes;
    const QString target = at("restored-many");
    run({"1", version, target, "1", "0", ""}, paths(chosen));
    EXPECT_EQ(view.status, "Done!");
    EXPECT_EQ(treeOf(target), expectedIn(chosen));
    EXPECT_TRUE(treeOf(AppPaths::tmpFolder()).empty());
}

TEST_F(RestoreRunTest, APendingCancelEndsTheRunWithoutSummaryOrCountdown) {
    CancelRequested = true;
    run({"1", at("dest"), "", "0", "0", ""}, paths(sources));
    EXPECT_TRUE(view.status.isEmpty());
    EXPECT_TRUE(view.title.isEmpty());
    EXPECT_FALSE(logText().contains("Performing Restore"));
}

// A server that never answers the log-in: each connection is given up by the watchdog, the
// run ends with its summary listing what could not be fetched, and no cancel stays pending.
TEST_F(RestoreRunTest, AnFtpServerThatNeverAnswersEndsWithTheSummary) {
    QTemporaryDir ftpRoot;
    FtpPeer peer(ftpRoot.path(), "tester", "secret", {"--stall", "USER"});
    ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
    const QString details =
        FtpDetails::join("127.0.0.1", QString::number(peer.port()), "tester", "secret", "/v");
    const QStringList entries{src() + "/c.txt", src() + "/docs/a.txt"};
    ASSERT_TRUE(RestorePaths::writeRestoreList(RestorePaths::restoreListPath("Daily"), entries, nullptr));
    for (const char* mode : {"0", "1"}) {
        SCOPED_TRACE(mode);
        RecordingView seen;
        frmRestoringLogic w(seen);
        w.timFTP.setInterval(5); // the watchdog's ticks, shortened
        w.setHandOver({"2", details, at("out"), mode, "0", "", "Daily"});
        w.RestoreBackup();
        EXPECT_TRUE(seen.status.startsWith("Finished: 0 of 2 files were restored.\r\n"))
            << seen.status.toStdString();
        EXPECT_TRUE(seen.status.contains("could not connect to 127.0.0.1")) << seen.status.toStdString();
        if (QString(mode) == "0") {
            for (const QString& entry : entries)
                EXPECT_TRUE(seen.status.contains("/v/" + RestorePaths::relativePart(entry)));
        }
        EXPECT_EQ(seen.closeCaption, "Close (14)"); // the countdown runs
        EXPECT_FALSE(CancelRequested);
        EXPECT_FALSE(QFileInfo::exists(at("out")));
    }
}

// A cancel reaches the copy of a large stored file: the copy stops between two of its
// pieces, well before its end, and the file is neither placed nor left in the work folder.
// The cancel comes once the copy is seen under way; what the copy holds after it grows by a
// piece or so, where a copy that missed the cancel would go on to the gigabyte.
TEST_F(RestoreRunTest, ACancelStopsTheCopyOfALargeFilePartWay) {
    const QString version = at("dest/large");
    const QString source = src() + "/large.bin";
    const QString stored = version + "/" + RestorePaths::relativePart(source);
    ASSERT_TRUE(writeFile(stored, QByteArray()));
    constexpr qint64 kSize = qint64(1) << 30;
    {
        QFile f(stored);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(kSize)); // sparse: a gigabyte to copy
    }
    // The largest file in the program's work folder: the copy being made.
    const auto copied = [] {
        qint64 largest = 0;
        QDirIterator it(AppPaths::tmpFolder(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            largest = std::max(largest, it.nextFileInfo().size());
        return largest;
    };
    RecordingView viewing;
    frmRestoringLogic w(viewing);
    qint64 copiedAtCancel = -1, copiedLast = 0;
    QElapsedTimer sinceCancel;
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        copiedLast = std::max(copiedLast, copied());
        if (copiedAtCancel < 0 && copiedLast >= (1 << 20)) { // no other file there is as large
            copiedAtCancel = copiedLast;
            sinceCancel.start();
            w.cmdClose_Click();
        }
    });
    watch.start();
    const QString target = at("large-out");
    ASSERT_TRUE(RestorePaths::writeRestoreList(RestorePaths::restoreListPath("Daily"), {source}, nullptr));
    w.setHandOver({"1", version, target, "0", "0", "", "Daily"});
    w.RestoreBackup();
    watch.stop();

    ASSERT_GE(copiedAtCancel, 0) << "the restore ended before the cancel";
    EXPECT_LT(copiedLast - copiedAtCancel, kSize / 4) << "from " << copiedAtCancel << " on to " << copiedLast;
    EXPECT_LT(sinceCancel.elapsed(), 30000); // a stop that never comes
    EXPECT_FALSE(viewing.status.startsWith("Done!"));
    EXPECT_FALSE(QFileInfo::exists(target + "/" + RestorePaths::relativePart(source)));
    EXPECT_TRUE(treeOf(AppPaths::tmpFolder()).empty());
    EXPECT_FALSE(logText().contains("Restore failed"));
}

// Cancel, or the program's Exit, while the one archive of an FTP version downloads stops
// the restore as a cancel, as on the per-file road: nothing restored, said so, and the
// download not tried again.
TEST_F(RestoreRunTest, ACancelOrExitDuringTheDownloadOfAnFtpArchiveIsACancel) {
    QTemporaryDir ftpRoot;
    // About five seconds for the archive: the stop comes well within it.
    FtpPeer peer(ftpRoot.path(), "tester", "secret", {"--auth-fail-delay", "0", "--throttle", "65536"});
    ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
    ASSERT_TRUE(makeSingleArchive(sources, ftpRoot.path() + "/v/Daily_Backup.zip"));
    class StoppingView : public RecordingView {
    public:
        frmRestoringLogic* window = nullptr;
        bool exitProgram = false;
        bool stopped = false;
        void showStatus(const QString& text) override {
            RecordingView::showStatus(text);
            if (!text.startsWith("FTP: Downloading ") || stopped)
                return;
            stopped = true;
            // From the event loop, as a click comes, once the transfer has begun.
            QTimer::singleShot(300, [this] {
                if (!exitProgram) {
                    window->cmdClose_Click();
                    return;
                }
                BeginProcessEnd(); // what Exit does to the restore window
                window->dismiss();
            });
        }
    };
    for (const bool exitProgram : {false, true}) {
        SCOPED_TRACE(exitProgram ? "Exit" : "Cancel");
        QFile::remove(AppPaths::inProgramFolder("status.log"));
        ClearCancelRequested(); // as a new restore starts: the last one's Cancel is over
        StoppingView stopping;
        stopping.exitProgram = exitProgram;
        const QString target = at("out");
        ASSERT_TRUE(
            RestorePaths::writeRestoreList(RestorePaths::restoreListPath("Daily"), paths(sources), nullptr));
        frmRestoringLogic w(stopping);
        stopping.window = &w;
        w.setHandOver({"2",
                       FtpDetails::join("127.0.0.1", QString::number(peer.port()), "tester", "secret", "/v"),
                       target, "1", "0", "", "Daily"});
        w.RestoreBackup();

        ASSERT_TRUE(stopping.stopped);
        const QString head = "Restore cancelled: 0 of 4 files were restored.";
        EXPECT_TRUE(stopping.status.startsWith(head + "\r\n")) << stopping.status.toStdString();
        EXPECT_TRUE(
            stopping.status.contains("(the restore was cancelled):\r\n" + paths(sources).join("\r\n")))
            << stopping.status.toStdString();
        EXPECT_EQ(w.heading(), "The restore was cancelled.");
        // Cancel keeps the window to show this; Exit has closed it.
        EXPECT_EQ(stopping.closed, exitProgram);
        const QString log = logText();
        EXPECT_EQ(log.count("Downloading File: "), 1);
        EXPECT_TRUE(log.contains(head));
        EXPECT_TRUE(log.contains("================Restore Cancelled=============="));
        EXPECT_FALSE(log.contains("Download Failed"));
        EXPECT_FALSE(log.contains("Restore Complete"));
        EXPECT_FALSE(QFileInfo::exists(target));
        EXPECT_TRUE(treeOf(AppPaths::tmpFolder()).empty());
    }
}
} // namespace
