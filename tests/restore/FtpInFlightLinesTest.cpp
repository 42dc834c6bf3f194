// The journal's lines for uploads under a file's own name on an FTP server ("D": the name
// may hold only a part). A run killed in its new timestamp folder leaves a part that the
// next run removes, with the folder, so that later runs end plain "Success"; a clean-up
// never deletes the name while its whole copy may be under it (a rename whose answer was
// lost), nor both the whole copy and the name (two lines for one hidden copy); a line names
// one file of one place, and the restore refuses no other.
#include "../engine/RunTestSupport.h"
#include "FtpRestoreFixture.h"
#include "PeerProcess.h"
#include "RestoreTestSupport.h"
#include "RestoreThroughWindows.h"
#include "core/Globals.h"
#include "core/ProcessEnd.h"
#include "core/WaitUntil.h"
#include "core/WindowRegistry.h"
#include "engine/ftp/FtpLeftovers.h"
#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "platform/OwnTemporaries.h"
#include "restore/ui/RestoreWindows.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <vector>

// Failures name the files.
static void PrintTo(const QStringList& list, std::ostream* os) {
    *os << '[' << list.join(", ").toStdString() << ']';
}

namespace {

using RunTest::statsValue;

// The child of the tests below, started only by them (skipped in an ordinary test run):
// runs the set it is given until the parent kills it, or writes the journal lines it is
// given and ends at once, as a process that dies with them.
TEST(FtpInFlightChild, DISABLED_RunsTheSetOrLeavesLines) {
    if (!RunTest::setUpAsChild("BREVANT_LINES"))
        GTEST_SKIP() << "started only by the tests of in-flight lines";
    const QString lines = qEnvironmentVariable("BREVANT_LINES_TEXT");
    if (!lines.isEmpty()) {
        QDir().mkpath(OwnTemporaries::journalFolder());
        std::vector<OwnTemporaries::Entry> entries;
        for (const QString& line : lines.split(QChar(0x1e)))
            entries.push_back(OwnTemporaries::record(OwnTemporaries::Kind::Remote, line));
        std::fflush(nullptr);
        ::_exit(0);
    }
    Clock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 30)));
    RunTest::TestMainWindow main;
    RunScheduler scheduler(main, RunTest::fastScheduler());
    RunTest::runByHand(main, scheduler, qEnvironmentVariable("BREVANT_LINES_SET"));
    std::fflush(nullptr);
    ::_exit(3); // the server never held the upload
}

// Runs the set in another process of the program and kills it (kill -9) once `until`
// holds; false when the child ended first.
bool runAndKill(const QString& set, const std::function<bool()>& until) {
    QProcessEnvironment env = RunTest::childEnvironment("BREVANT_LINES");
    env.insert("BREVANT_LINES_SET", set);
    return RunTest::runChildAndKill(env, "FtpInFlightChild.*", until);
}

// Another process of the program writes these journal lines and ends without taking them
// back.
bool leaveLines(const QStringList& lines) {
    QProcess child;
    QProcessEnvironment env = RunTest::childEnvironment("BREVANT_LINES");
    env.insert("BREVANT_LINES_TEXT", lines.join(QChar(0x1e)));
    RunTest::startChild(child, env, "FtpInFlightChild.*");
    return child.waitForFinished(60000) && child.exitCode() == 0;
}

class FtpInFlightLines : public RestoreTest::FtpRestoreFixture {
protected:
    void runByHand(const QString& name) { RunTest::runByHand(main, *scheduler, name); }
    BackupSet ftpSet(const QString& name, quint16 port) {
        BackupSet s = RunTest::basicSet(name);
        s.Compression = 1;
        RunTest::toFtp(s, port);
        return s;
    }
    // Every file and folder below the destination's folder, hidden ones too.
    QStringList onServer() const {
        QStringList all;
        QDirIterator it(ftpRoot + "/backups", QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            all << QDir(ftpRoot + "/backups").relativeFilePath(it.next());
        all.sort();
        return all;
    }
};

TEST_F(FtpInFlightLines, ARunKilledInItsTimestampFolderLeavesNoPartTheNextRunsKeepNaming) {
    // The server renames nothing: the archive goes up under its own name into the run's new
    // timestamp folder, and the run is killed (kill -9) halfway. The next run, days later,
    // removes the part and the folder it made; it and the run after end plain "Success".
    FtpPeer peer(ftpRoot, "tester", "secret", {"--no-rename", "--hold-plain-upload-after", "1000000"});
    ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
    const QString src = dir.filePath("src");
    ASSERT_TRUE(RestoreTest::writeFile(src + "/big.bin", RestoreTest::randomBytes(3000000, 1)));
    BackupSet s = ftpSet("Stamped", peer.port());
    s.UseTimeStamp = true;
    RunTest::writeSet(s, {src});

    QString said;
    ASSERT_TRUE(runAndKill("Stamped", [&] {
        said += peer.output();
        return said.contains("HOLDING");
    }));
    const QString killed = "-2024_03_05- Stamped";
    const qint64 part = QFileInfo(ftpRoot + "/backups/" + killed + "/Stamped.zip").size();
    ASSERT_GT(part, 0);
    ASSERT_LT(part, 3000000);
    EXPECT_TRUE(RunTest::versionLines("Stamped").isEmpty());

    const QString days[] = {"-2024_03_06- Stamped", "-2024_03_07- Stamped"};
    int day = 6;
    for (const QString& stamp : days) {
        SCOPED_TRACE(stamp.toStdString());
        Clock::setFixed(QDateTime(QDate(2024, 3, day++), QTime(9, 0)));
        runByHand("Stamped");
        EXPECT_EQ(statsValue("Stamped", "Status"), "Success");
        // The part and its folder are gone; each run's archive is whole in its own folder.
        QStringList expected;
        for (const QString& d : days) {
            expected << d << d + "/Stamped.zip";
            if (d == stamp)
                break;
        }
        EXPECT_EQ(onServer(), expected);
    }
    EXPECT_EQ(RunTest::versionLines("Stamped").size(), 2);
    QString shown;
    RestoreTest::restoreThroughWindows(main, "Stamped", 0, 2, dir.filePath("restored"), &shown);
    EXPECT_EQ(shown, "Done!") << shown.toStdString();
    EXPECT_EQ(RestoreTest::readFile(dir.filePath("restored") + src + "/big.bin"),
              RestoreTest::readFile(src + "/big.bin"));
}

TEST_F(FtpInFlightLines, ACleanUpWhoseRenameAnswerWasLostLeavesTheWholeCopyUnderTheName) {
    // An upload under the name broke off over a whole copy uploaded first under a hidden
    // name. The first clean-up deletes the part and renames the whole copy into the name;
    // the server does it and the answer is lost. The next clean-up finds the whole copy
    // under the name and deletes nothing; where the line knows the file's size it is done
    // with, where it does not (a line of an earlier release), the name stays named.
    struct Case {
        const char* name;
        bool sizeKnown;
    };
    const Case cases[] = {{"the line knows the size", true}, {"a line without the size", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(ftpRoot).removeRecursively();
        QDir().mkpath(ftpRoot + "/backups");
        FtpPeer peer(ftpRoot, "tester", "secret", {"--drop-after-rnto", "Set.zip"});
        ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
        const FtpLeftovers::Place place{"127.0.0.1", QString::number(peer.port()), "tester", "/backups"};
        const QString hidden =
            FtpLeftovers::hiddenName("Set.zip", FtpLeftovers::Kind::Upload, "0123456789abcdef");
        const QByteArray whole = RestoreTest::randomBytes(50000, 3);
        ASSERT_TRUE(RestoreTest::writeFile(ftpRoot + "/backups/Set.zip", whole.left(20000)));
        ASSERT_TRUE(RestoreTest::writeFile(ftpRoot + "/backups/" + hidden, whole));
        FtpLeftovers::made(place, FtpLeftovers::Kind::Upload, hidden, "Set.zip");
        FtpLeftovers::inFlight(place, "Set.zip", hidden, {}, c.sizeKnown ? whole.size() : -1);

        FtpLeftovers::beginRun();
        FtpLeftovers::cleanUp(place, "secret", true, 30000);
        ASSERT_EQ(onServer(), QStringList{"Set.zip"}); // renamed, the answer lost
        ASSERT_EQ(RestoreTest::readFile(ftpRoot + "/backups/Set.zip"), whole);
        ASSERT_TRUE(FtpLeftovers::pending(place));

        for (int run = 2; run <= 3; ++run) {
            SCOPED_TRACE(run);
            FtpLeftovers::beginRun();
            FtpLeftovers::cleanUp(place, "secret", true, 30000);
            EXPECT_EQ(onServer(), QStringList{"Set.zip"});
            EXPECT_EQ(RestoreTest::readFile(ftpRoot + "/backups/Set.zip"), whole);
            EXPECT_FALSE(FtpLeftovers::pending(place));
            EXPECT_EQ(FtpLeftovers::mayHoldPart({place.host, place.port, place.user, {}}, "/backups/Set.zip"),
                      !c.sizeKnown);
        }
        FtpLeftovers::nameSettled(place, "Set.zip");
    }
}

TEST_F(FtpInFlightLines, ARunWhoseRenameAnswerWasLostKeepsTheWholeCopyUnderTheName) {
    // A server that keeps the earlier copies moved aside and renames nothing onto a name:
    // the archive goes up whole under a hidden name, then under its own name over the
    // earlier copy, and that upload breaks off. The run's clean-up renames the whole copy
    // into the name; the server does it, and its answer is lost with the connection, or
    // never comes while the program ends. No later clean-up deletes the name, which holds
    // the only whole copy; the next run ends plain "Success" and restores whole.
    struct Case {
        const char* name;
        const char* option;
        bool exit;
    };
    const Case cases[] = {{"the connection drops", "--drop-after-rnto", false},
                          {"the program ends while the answer does not come", "--hold-after-rnto", true}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString set = QStringLiteral("Kept%1").arg(++n);
        const QString commands = dir.filePath(set + ".commands");
        FtpPeer peer(ftpRoot, "tester", "secret",
                     {"--no-rename-over", "--no-delete-aside", "--drop-plain-upload-after", "1000000",
                      c.option, set + ".zip", "--commands", commands});
        ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
        ASSERT_TRUE(RestoreTest::writeFile(
            AppPaths::dataFolder() + "/ftpservers.txt",
            QStringLiteral("keeps-aside\t127.0.0.1\t%1\ttester\n").arg(peer.port()).toUtf8()));
        const QString src = dir.filePath(set);
        ASSERT_TRUE(RestoreTest::writeFile(src + "/big.bin", RestoreTest::randomBytes(3000000, n)));
        BackupSet s = ftpSet(set, peer.port());
        s.UseTimeStamp = false;
        RunTest::writeSet(s, {src});
        const QString archive = ftpRoot + "/backups/" + set + ".zip";
        ASSERT_TRUE(RestoreTest::writeFile(archive, "an earlier copy"));

        if (c.exit) {
            QString said;
            QTimer exit;
            exit.setInterval(5);
            QObject::connect(&exit, &QTimer::timeout, [&] {
                said += peer.output();
                if (said.contains("HOLDING") && !ProcessEnding)
                    BeginProcessEnd();
            });
            exit.start();
            if (main.findSetRow(set) < 0)
                main.addRow(set);
            main.selected = main.findSetRow(set);
            ASSERT_TRUE(SetLoader::LoadBackup(main, set));
            RunFinished = false;
            scheduler->mnuFileExecute_Click();
            EXPECT_TRUE(RunFinished);
            ProgressWindow::releaseAll();
            exit.stop();
            ASSERT_TRUE(said.contains("HOLDING"));
            ProcessEnding = false;
            CancelRequested = false;
        } else {
            runByHand(set);
            EXPECT_TRUE(statsValue(set, "Status").startsWith("FAILURE "))
                << statsValue(set, "Status").toStdString();
        }
        // The whole copy holds the name.
        int code = -1;
        RunTest::tool("unzip", {"-tqq", archive}, &code);
        EXPECT_EQ(code, 0) << QFileInfo(archive).size() << " bytes";
        EXPECT_GT(QFileInfo(archive).size(), 3000000);
        EXPECT_EQ(QDir(ftpRoot + "/backups").entryList({"*" + set + "*"}, QDir::Files | QDir::Hidden),
                  QStringList{set + ".zip"});

        // The next run never deletes it before its own copy is whole.
        const qsizetype before = RestoreTest::readFile(commands).size();
        runByHand(set);
        // A success; one that overwrote the earlier copy as its upload went says so.
        const QString status = statsValue(set, "Status");
        EXPECT_TRUE(status == "Success" || (status.startsWith("Success, but on the FTP server: ") &&
                                            status.contains("is replaced as the upload goes")))
            << status.toStdString();
        const QString heard = QString::fromUtf8(RestoreTest::readFile(commands).mid(before));
        EXPECT_FALSE(heard.contains("DELE " + set + ".zip\n")) << heard.toStdString();
        EXPECT_EQ(QDir(ftpRoot + "/backups").entryList({"*" + set + "*"}, QDir::Files | QDir::Hidden),
                  QStringList{set + ".zip"});
        QString shown;
        RestoreTest::restoreThroughWindows(main, set, 0, -1, dir.filePath("restored" + set), &shown);
        EXPECT_EQ(shown, "Done!") << shown.toStdString();
        EXPECT_EQ(RestoreTest::readFile(dir.filePath("restored" + set) + src + "/big.bin"),
                  RestoreTest::readFile(src + "/big.bin"));
        QFile::remove(AppPaths::dataFolder() + "/ftpservers.txt");
    }
}

TEST_F(FtpInFlightLines, TwoLinesForOneHiddenCopyNeverCostTheWholeCopyAndTheName) {
    // A process died between the two writes of a line written anew (or wrote its lines as an
    // earlier release did): the next clean-up puts the whole copy under the name, and
    // deletes nothing else.
    FtpPeer peer(ftpRoot, "tester", "secret");
    ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
    const QString port = QString::number(peer.port());
    const FtpLeftovers::Place place{"127.0.0.1", port, "tester", "/backups"};
    const QString hidden =
        FtpLeftovers::hiddenName("Set.zip", FtpLeftovers::Kind::Upload, "0123456789abcdef");
    const auto line = [&](const char* kind, bool withTries) {
        QStringList f{"ftp", "127.0.0.1", port, "tester", "/backups", kind, hidden, "Set.zip"};
        if (withTries)
            f << "0"
              << "";
        return f.join('\n');
    };
    struct Case {
        const char* name;
        QStringList lines;
    };
    const Case cases[] = {
        {"an upload, then standing for the name", {line("U", true), line("D", true)}},
        {"standing for the name, then an upload again", {line("D", true), line("U", true)}},
        {"standing for the name, as an earlier release wrote it", {line("D", false)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray whole = RestoreTest::randomBytes(40000, 4);
        ASSERT_TRUE(RestoreTest::writeFile(ftpRoot + "/backups/Set.zip", "a part of an upload"));
        ASSERT_TRUE(RestoreTest::writeFile(ftpRoot + "/backups/" + hidden, whole));
        ASSERT_TRUE(leaveLines(c.lines));
        ASSERT_TRUE(FtpLeftovers::pending(place));
        FtpLeftovers::beginRun();
        FtpLeftovers::cleanUp(place, "secret", true, 30000);
        EXPECT_EQ(onServer(), QStringList{"Set.zip"});
        EXPECT_EQ(RestoreTest::readFile(ftpRoot + "/backups/Set.zip"), whole);
        EXPECT_FALSE(FtpLeftovers::pending(place));
        EXPECT_FALSE(FtpLeftovers::mayHoldPart({place.host, place.port, place.user, {}}, "/backups/Set.zip"));
        QFile::remove(ftpRoot + "/backups/Set.zip");
        QFile::remove(ftpRoot + "/backups/" + hidden);
    }
}

TEST_F(FtpInFlightLines, ALineNamesOneFileOfOnePlace) {
    // Lines for files that may hold a part; each query is a path as a version records it.
    const FtpLeftovers::Place atLogIn{"127.0.0.1", "2121", "tester", ""};
    const FtpLeftovers::Place atBackups{"127.0.0.1", "2121", "tester", "/backups"};
    FtpLeftovers::inFlight(atLogIn, "home/u/docs/f.txt", {});
    FtpLeftovers::inFlight(atBackups, "-2024_03_05- Set/a.txt", {});
    struct Case {
        const char* name;
        FtpLeftovers::Place server;
        QString remote;
        bool named;
    };
    const FtpLeftovers::Place otherUser{"127.0.0.1", "2121", "other", ""};
    const FtpLeftovers::Place otherPort{"127.0.0.1", "21", "tester", ""};
    const FtpLeftovers::Place sameServer{"127.0.0.1", "2121", "tester", ""};
    const Case cases[] = {
        {"the file itself", sameServer, "home/u/docs/f.txt", true},
        {"the file, written with a dot folder", sameServer, "./home/u/docs/f.txt", true},
        {"another set's file of the same path", sameServer, "Other/home/u/docs/f.txt", false},
        {"a file of the same name elsewhere", sameServer, "f.txt", false},
        {"another file beside it", sameServer, "home/u/docs/g.txt", false},
        {"the same path for another user", otherUser, "home/u/docs/f.txt", false},
        {"the same path on another port", otherPort, "home/u/docs/f.txt", false},
        {"the file from the root, the log-in folder not known", sameServer, "/srv/ftp/home/u/docs/f.txt",
         true},
        {"the file in its timestamp folder", sameServer, "/backups/-2024_03_05- Set/a.txt", true},
        {"the same file of another version", sameServer, "/backups/-2024_03_06- Set/a.txt", false},
        {"the same path below another folder", sameServer, "/old/backups/-2024_03_05- Set/a.txt", false},
        {"the file below the log-in folder, given so then", sameServer, "backups/-2024_03_05- Set/a.txt",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FtpLeftovers::mayHoldPart(c.server, c.remote), c.named);
    }
    FtpLeftovers::nameSettled(atLogIn, "home/u/docs/f.txt");
    FtpLeftovers::nameSettled(atBackups, "-2024_03_05- Set/a.txt");
}

TEST_F(FtpInFlightLines, TheRestoreRefusesOnlyTheFileALineNames) {
    // A destination below the log-in folder: the version records its folder from there. A
    // line for the same path below another folder of the server leaves the restore whole;
    // a line for the version's own file makes it name that file.
    FtpPeer peer(ftpRoot, "tester", "secret");
    ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
    const QString src = dir.filePath("src");
    ASSERT_TRUE(RestoreTest::writeFile(src + "/a.txt", "alpha"));
    BackupSet s = ftpSet("Plain", peer.port());
    s.UseTimeStamp = false;
    s.Destinations[1].FTPFolder = "backups";
    RunTest::writeSet(s, {src});
    runByHand("Plain");
    ASSERT_EQ(statsValue("Plain", "Status"), "Success");
    const QString port = QString::number(peer.port());
    struct Case {
        const char* name;
        FtpLeftovers::Place place;
        QString file;
        bool refused;
    };
    const Case cases[] = {
        {"a line below another folder", {"127.0.0.1", port, "tester", "old"}, "backups/Plain.zip", false},
        {"a line for the version's file", {"127.0.0.1", port, "tester", "backups"}, "Plain.zip", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FtpLeftovers::inFlight(c.place, c.file, {});
        QString shown;
        RestoreTest::restoreThroughWindows(main, "Plain", 0, 1, dir.filePath(QString("restored%1").arg(++n)),
                                           &shown);
        if (c.refused) {
            EXPECT_NE(shown, "Done!");
            EXPECT_TRUE(shown.contains("only a part")) << shown.toStdString();
        } else {
            EXPECT_EQ(shown, "Done!") << shown.toStdString();
        }
        FtpLeftovers::nameSettled(c.place, c.file);
    }
}

} // namespace
