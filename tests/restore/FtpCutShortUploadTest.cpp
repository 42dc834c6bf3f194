// An FTP server that keeps the earlier copies moved aside (it refused to delete them in two
// runs): a later run uploads each file whole under a hidden name, then again under its own
// name over the earlier copy. When that second upload is cut short (the connection drops,
// Exit, kill -9), the name never ends up holding a part while the whole copy is deleted: the
// whole copy takes the name, or stays and the name is named; a restore of the version the
// set lists never ends "Done!" on a part, nor on the newer copy that took its name. A run
// killed after it replaced a copy of a listed version leaves that copy named as well.
#include "../engine/RunTestSupport.h"
#include "FtpRestoreFixture.h"
#include "PeerProcess.h"
#include "RestoreTestSupport.h"
#include "RestoreThroughWindows.h"
#include "core/Globals.h"
#include "core/ProcessEnd.h"
#include "core/WaitUntil.h"
#include "core/WindowRegistry.h"
#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "restore/ui/RestoreWindows.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>

namespace {

using RunTest::statsValue;

// The child of the kill -9 row: runs the set it is given until the parent kills it.
// Started only by that row (skipped in an ordinary test run).
TEST(FtpCutShortChild, DISABLED_RunsTheSet) {
    if (!RunTest::setUpAsChild("BREVANT_CUT"))
        GTEST_SKIP() << "started only by the kill -9 row";
    RunTest::TestMainWindow main;
    RunScheduler scheduler(main, RunTest::fastScheduler());
    RunTest::runByHand(main, scheduler, qEnvironmentVariable("BREVANT_CUT_SET"));
    std::fflush(nullptr);
    ::_exit(3); // the server never held the upload
}

// Runs the set in another process of the program and kills it (kill -9) once `until`
// holds; false when the child ended first.
bool runAndKill(const QString& set, const std::function<bool()>& until) {
    QProcessEnvironment env = RunTest::childEnvironment("BREVANT_CUT");
    env.insert("BREVANT_CUT_SET", set);
    return RunTest::runChildAndKill(env, "FtpCutShortChild.*", until);
}

// Whether the archive is whole (unzip tests every entry).
bool wholeArchive(const QString& path) {
    int code = -1;
    RunTest::tool("unzip", {"-tqq", path}, &code);
    return code == 0;
}

class FtpCutShort : public RestoreTest::FtpRestoreFixture {
protected:
    void TearDown() override {
        FtpRestoreFixture::TearDown();
        ProcessEnding = false;
    }
    void runByHand(const QString& name) { RunTest::runByHand(main, *scheduler, name); }
    // The same, for a run that the end of the program cuts off: the window stays until
    // the program ends, and goes here.
    void runUntilExit(const QString& name) {
        if (main.findSetRow(name) < 0)
            main.addRow(name);
        main.selected = main.findSetRow(name);
        ASSERT_TRUE(SetLoader::LoadBackup(main, name));
        RunFinished = false;
        scheduler->mnuFileExecute_Click();
        EXPECT_TRUE(RunFinished);
        ProgressWindow::releaseAll();
    }
};

TEST_F(FtpCutShort, AnUploadCutShortUnderItsNameNeverLeavesAPartAsTheOnlyCopy) {
    enum class Cut { Drop, Exit, Kill };
    struct Case {
        const char* name;
        Cut cut;
        QStringList options;
    };
    const Case cases[] = {
        {"the connection drops", Cut::Drop, {"--drop-plain-upload-after", "1000000"}},
        {"Exit", Cut::Exit, {"--hold-plain-upload-after", "1000000"}},
        {"kill -9", Cut::Kill, {"--hold-plain-upload-after", "1000000"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString set = QStringLiteral("Cut%1").arg(++n);
        QDir(ftpRoot).removeRecursively();
        QDir().mkpath(ftpRoot + "/backups");
        FtpPeer peer(ftpRoot, "tester", "secret",
                     QStringList{"--no-rename-over", "--no-delete-aside"} + c.options);
        ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
        // The server refused to delete the copies moved aside in two runs before.
        ASSERT_TRUE(RestoreTest::writeFile(
            AppPaths::dataFolder() + "/ftpservers.txt",
            QStringLiteral("keeps-aside\t127.0.0.1\t%1\ttester\n").arg(peer.port()).toUtf8()));
        const QString src = dir.filePath(set);
        ASSERT_TRUE(RestoreTest::writeFile(src + "/big.bin", RestoreTest::randomBytes(3000000, 1)));
        BackupSet s = RunTest::basicSet(set);
        s.Compression = 1;
        s.UseTimeStamp = false;
        RunTest::toFtp(s, peer.port());
        RunTest::writeSet(s, {src});
        const QString archive = ftpRoot + "/backups/" + set + ".zip";

        // The first run: the name is free, the upload takes it whole.
        runByHand(set);
        ASSERT_EQ(statsValue(set, "Status"), "Success");
        ASSERT_TRUE(wholeArchive(archive));
        const QByteArray first = RestoreTest::readFile(archive);

        // The next run goes up under the name over it, and is cut short there.
        ASSERT_TRUE(RestoreTest::writeFile(src + "/big.bin", RestoreTest::randomBytes(3000000, 2)));
        QString said;
        if (c.cut == Cut::Kill) {
            ASSERT_TRUE(runAndKill(set, [&] {
                said += peer.output();
                return said.contains("HOLDING");
            }));
        } else {
            QTimer exit;
            exit.setInterval(5);
            QObject::connect(&exit, &QTimer::timeout, [&] {
                said += peer.output();
                if (c.cut == Cut::Exit && said.contains("HOLDING") && !ProcessEnding)
                    BeginProcessEnd();
            });
            exit.start();
            if (c.cut == Cut::Exit)
                runUntilExit(set);
            else
                runByHand(set);
            exit.stop();
            if (c.cut == Cut::Exit) {
                ASSERT_TRUE(said.contains("HOLDING"));
                ProcessEnding = false;
                CancelRequested = false;
            }
        }
        QStringList hidden = QDir(ftpRoot + "/backups").entryList(QDir::Files | QDir::Hidden);
        hidden.removeAll(set + ".zip");
        const QString status = statsValue(set, "Status");
        const bool whole = wholeArchive(archive);
        if (c.cut != Cut::Kill) {
            // The whole copy took the name; nothing hidden is left.
            EXPECT_TRUE(whole) << QFileInfo(archive).size() << " bytes; " << status.toStdString();
            EXPECT_TRUE(hidden.isEmpty()) << hidden.join(", ").toStdString();
            EXPECT_TRUE(status.startsWith("FAILURE ")) << status.toStdString();
        } else {
            // Killed: the name holds a part, and the whole copy is still there.
            EXPECT_FALSE(whole);
            ASSERT_EQ(hidden.size(), 1) << hidden.join(", ").toStdString();
            EXPECT_TRUE(wholeArchive(ftpRoot + "/backups/" + hidden[0]));
        }

        // The restore of the version the set lists never places a part as the file, nor the
        // cut-short run's copy that took its name: it names the file.
        QString shown;
        RestoreTest::restoreThroughWindows(main, set, 0, 1, dir.filePath("restored" + set), &shown);
        EXPECT_NE(shown, "Done!");
        EXPECT_TRUE(shown.contains(src + "/big.bin")) << shown.toStdString();
        EXPECT_FALSE(QFile::exists(dir.filePath("restored" + set) + src + "/big.bin"))
            << (whole ? "the cut-short run's copy" : "a part") << " restored under: " << shown.toStdString();

        if (c.cut == Cut::Kill) {
            // The next run takes it up: the whole copy holds the name, nothing hidden stays,
            // and the restore is whole again.
            runByHand(set);
            // A success; one that overwrote the earlier copy as its upload went says so.
            const QString status = statsValue(set, "Status");
            EXPECT_TRUE(status == "Success" || (status.startsWith("Success, but on the FTP server: ") &&
                                                status.contains("is replaced as the upload goes")))
                << status.toStdString();
            EXPECT_TRUE(wholeArchive(archive));
            EXPECT_NE(RestoreTest::readFile(archive), first);
            QStringList left = QDir(ftpRoot + "/backups").entryList(QDir::Files | QDir::Hidden);
            EXPECT_EQ(left, QStringList{set + ".zip"});
            RestoreTest::restoreThroughWindows(main, set, 0, 1, dir.filePath("again" + set), &shown);
            EXPECT_EQ(shown, "Done!") << shown.toStdString();
        }
        QFile::remove(AppPaths::dataFolder() + "/ftpservers.txt");
    }
}

// A run of an incremental set into a place without timestamp folders on the server is
// killed (kill -9) part-way: it has put its copy of a1 over the one the listed version
// holds, and is putting the new file b1 in place. The restore of that version never gives
// the killed run's a1 under "Done!": it names it. The next run takes them again and the
// set restores whole.
TEST_F(FtpCutShort, ARunKilledPartWayLeavesTheCopiesItReplacedNamed) {
    const QString set = "Killed";
    QDir().mkpath(ftpRoot + "/backups");
    const QString commands = dir.filePath("commands.txt");
    // The server never answers the first rename that puts a copy of b1 in place.
    FtpPeer peer(ftpRoot, "tester", "secret",
                 QStringList{"--stall-first", "RNTO", "b1.bin", "--commands", commands});
    ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
    const QString src = dir.filePath(set);
    const QString a1 = src + "/a1.txt", b0 = src + "/b0.txt", b1 = src + "/b1.bin";
    const auto setModified = [](const QString& path, const QDateTime& when) {
        struct timespec times[2];
        times[0].tv_sec = times[1].tv_sec = when.toSecsSinceEpoch();
        times[0].tv_nsec = times[1].tv_nsec = 0;
        return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
    };
    ASSERT_TRUE(RestoreTest::writeFile(a1, "the first a1\n"));
    ASSERT_TRUE(RestoreTest::writeFile(b0, "b0, never changed\n"));
    for (const QString& f : {a1, b0})
        ASSERT_TRUE(setModified(f, QDateTime::currentDateTime().addSecs(-600)));
    BackupSet s = RunTest::basicSet(set);
    s.Compression = 0;
    s.BackupType = 1;
    s.Incremental = true;
    s.UseTimeStamp = false;
    RunTest::toFtp(s, peer.port());
    RunTest::writeSet(s, {src});
    runByHand(set);
    ASSERT_EQ(statsValue(set, "Status"), "Success");

    // a1 changes and b1 comes: a1's copy takes its name first, and the run is killed at b1's.
    const QDateTime later = QDateTime::currentDateTime().addSecs(60);
    ASSERT_TRUE(RestoreTest::writeFile(a1, "a1 of the killed run\n"));
    ASSERT_TRUE(RestoreTest::writeFile(b1, RestoreTest::randomBytes(3000, 7)));
    for (const QString& f : {a1, b1})
        ASSERT_TRUE(setModified(f, later));
    ASSERT_TRUE(runAndKill(set, [&] {
        QFile file(commands);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray& line : file.readAll().split('\n'))
            if (line.startsWith("RNTO ") && line.trimmed().endsWith("b1.bin"))
                return true;
        return false;
    }));
    ASSERT_EQ(RestoreTest::readFile(ftpRoot + "/backups" + a1), "a1 of the killed run\n")
        << "the killed run had not replaced a1's copy yet";

    QString shown;
    const QString target = dir.filePath("restored-killed");
    RestoreTest::restoreThroughWindows(main, set, 0, 1, target, &shown);
    EXPECT_NE(shown, "Done!");
    // Named for what happened to it: a later run was writing over it, no pruning.
    const qsizetype words = shown.indexOf("a later run was writing over their copies:");
    EXPECT_GE(words, 0) << shown.toStdString();
    EXPECT_GT(shown.indexOf(a1, words), words) << shown.toStdString();
    EXPECT_FALSE(shown.contains("no version up to the chosen one holds them")) << shown.toStdString();
    EXPECT_FALSE(QFile::exists(target + a1)) << "the killed run's a1 restored under: " << shown.toStdString();
    // b0 the killed run may have taken again: its bytes, or named.
    if (QFile::exists(target + b0)) {
        EXPECT_EQ(RestoreTest::readFile(target + b0), "b0, never changed\n") << shown.toStdString();
    } else {
        EXPECT_TRUE(shown.contains(b0)) << shown.toStdString();
    }

    // The next run takes them again and supersedes the mark.
    runByHand(set);
    ASSERT_EQ(statsValue(set, "Status"), "Success");
    const QString again = dir.filePath("restored-again");
    RestoreTest::restoreThroughWindows(main, set, 0, 1, again, &shown);
    EXPECT_EQ(shown, "Done!") << shown.toStdString();
    EXPECT_EQ(RestoreTest::readFile(again + a1), "a1 of the killed run\n");
    EXPECT_EQ(RestoreTest::readFile(again + b0), "b0, never changed\n");
    EXPECT_EQ(RestoreTest::readFile(again + b1), RestoreTest::readFile(b1));
}

} // namespace
