// A file that another process writes to all through the runs (a log): each run reads it
// again a few times, then backs it up as its last read got it and says so; every version
// the set lists restores it, and the next run takes it again.
#include "../engine/RunTestSupport.h"
#include "FtpRestoreFixture.h"
#include "PeerProcess.h"
#include "RestoreTestSupport.h"
#include "RestoreThroughWindows.h"
#include "core/Globals.h"
#include "core/WaitUntil.h"
#include "core/WindowRegistry.h"
#include "platform/Clock.h"
#include "restore/ui/RestoreWindows.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

using RunTest::statsValue;

class ChangingFile : public RestoreTest::FtpRestoreFixture {
protected:
    void runByHand(const QString& name) {
        if (main.findSetRow(name) < 0)
            main.addRow(name);
        RunTest::runByHand(main, *scheduler, name);
    }
};

// A process that appends a numbered line of about a kilobyte to `path` every half
// millisecond or so, until it is ended.
class LogWriter {
public:
    explicit LogWriter(const QString& path) {
        const QString script = "import os, sys, time\n"
                               "fd = os.open(sys.argv[1], os.O_WRONLY | os.O_APPEND)\n"
                               "print('writing', flush=True)\n"
                               "n = 0\n"
                               "while True:\n"
                               "    os.write(fd, b'%08d ' % n + b'x' * 1000 + b'\\n')\n"
                               "    n += 1\n"
                               "    time.sleep(0.0005)\n";
        process_.start("/usr/bin/python3", {"-c", script, path});
        started_ = process_.waitForStarted(30000) && process_.waitForReadyRead(30000);
    }
    ~LogWriter() { stop(); }
    bool started() const { return started_; }
    void stop() {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.kill();
        process_.waitForFinished(30000);
    }

private:
    QProcess process_;
    bool started_ = false;
};

// One archive without timestamp folders, an archive per file in timestamp folders, copies
// to a folder and to an FTP server: three incremental runs while the log is written to.
// Each run names it as stored as read when it changed through its reads, the runs after the
// first take it again, and every listed version restores it as a stretch of the log from
// its start.
TEST_F(ChangingFile, AFileWrittenToAllThroughTheRunsIsInEveryVersion) {
    struct Layout {
        const char* what;
        int compression;
        bool timestamped;
        bool ftp;
    };
    const Layout layouts[] = {
        {"one archive, no timestamp folders", 1, false, false},
        {"an archive per file, timestamp folders, keep 2", 2, true, false},
        {"copies to a folder", 0, false, false},
        {"copies to an FTP server", 0, false, true},
    };
    const QString stored = ": changed while it was read: stored as read; the next run takes it again";
    int n = 0;
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.what);
        const QString name = QString("Log%1").arg(++n);
        const QString source = dir.filePath(name + "/src");
        const QString log = source + "/app.log", kept = source + "/kept.txt";
        const QByteArray firstBytes = RestoreTest::randomBytes(qint64(16) << 20, quint32(n));
        ASSERT_TRUE(RestoreTest::writeFile(log, firstBytes));
        ASSERT_TRUE(RestoreTest::writeFile(kept, "kept\n"));
        const QString serverRoot = dir.filePath(name + "/ftproot");
        QDir().mkpath(serverRoot + "/backups");
        std::unique_ptr<FtpPeer> peer;
        BackupSet set = RunTest::basicSet(name);
        set.BackupType = 1;
        set.Compression = l.compression;
        if (l.ftp) {
            peer = std::make_unique<FtpPeer>(serverRoot);
            ASSERT_TRUE(peer->started()) << peer->errorText().toStdString();
            RunTest::toFtp(set, peer->port());
        } else if (l.timestamped) {
            RunTest::keepTimestampedVersions(set, dir.filePath(name + "/dest"), 2);
        } else {
            RunTest::toFolder(set, dir.filePath(name + "/dest"));
        }
        set.UseTimeStamp = l.timestamped;
        QDir().mkpath(dir.filePath(name + "/dest"));
        RunTest::writeSet(set, {source});

        LogWriter writer(log);
        ASSERT_TRUE(writer.started());
        for (int run = 0; run < 3; ++run) {
            SCOPED_TRACE(run);
            const qsizetype from = RunTest::statusLog().size();
            RunTest::SummaryWatch summary;
            runByHand(name);
            // The writer writes all the time, but a machine whose every core is busy can leave it
            // waiting through a whole read: the run then stored the log as it was and has nothing
            // to name. Whichever it was, the status, the summary and the log say the same.
            const QString status = statsValue(name, "Status");
            const bool named = status != "Success";
            if (named) {
                EXPECT_EQ(status, "Success, but " + log + stored);
            }
            EXPECT_EQ(
                summary.text().contains("Changed while they were read, stored as read (the next run takes "
                                        "them again):\r\n" +
                                        log + stored),
                named)
                << summary.text().toStdString();
            const QString said = RunTest::statusLog().mid(from);
            EXPECT_EQ(said.contains("Stored as read " + log + stored), named) << said.toStdString();
            if (run > 0) {
                EXPECT_TRUE(said.contains("Adding Incremental Backup File: " + log)) << said.toStdString();
                // (With keep 2 the third run takes it again so that the first version can go.)
                if (!l.timestamped || run == 1) {
                    EXPECT_TRUE(said.contains("Skipping Incremental Backup File: " + kept))
                        << said.toStdString();
                }
            }
        }
        writer.stop();

        const QByteArray now = RestoreTest::readFile(log);
        const int rows = int(RunTest::versionLines(name).size());
        if (l.timestamped)
            EXPECT_GE(rows, 2);
        else
            EXPECT_EQ(rows, 1);
        for (int row = 0; row < rows; ++row) {
            SCOPED_TRACE(row);
            const QString target = dir.filePath(QString("%1-restored%2").arg(name).arg(row));
            QString shown;
            EXPECT_EQ(RestoreTest::restoreThroughWindows(main, name, row, rows, target, &shown),
                      (QStringList{log, kept}));
            EXPECT_EQ(shown, "Done!");
            const QByteArray restored = RestoreTest::readFile(target + log);
            EXPECT_GE(restored.size(), firstBytes.size());
            EXPECT_TRUE(now.startsWith(restored)) << "the restored log is not the log as it was read";
            EXPECT_EQ(RestoreTest::readFile(target + kept), "kept\n");
        }
    }
}

} // namespace
