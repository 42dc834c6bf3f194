// An incremental set that keeps one version, one of whose source folders is away for one
// run (an unplugged disk): that run fails, the pruning after it keeps the version that
// holds the only copies of the folder's files, and after every run, the failed one and
// the one after the folder is back included, every file of the set comes back byte for
// byte through the versions window as the main window opens it.
#include "../engine/RunTestSupport.h"
#include "RestoreTestSupport.h"
#include "ScriptedMessageBoxes.h"
#include "ShownWindow.h"
#include "core/WaitUntil.h"
#include "core/WindowRegistry.h"
#include "restore/ui/RestoreWindows.h"
#include "restore/ui/frmRestoreToNew.h"
#include "restore/ui/frmRestoring.h"
#include "restore/ui/frmSelectFiles.h"
#include "restore/ui/frmVersions.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

void setModified(const QString& path, const QDateTime& when) {
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = when.toSecsSinceEpoch();
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

class FailedIncrementalRun : public ::testing::Test {
protected:
    void SetUp() override {
        RunTest::setUpProgram();
        source = dir.filePath("src");
        dest = dir.filePath("dest");
        scheduler = std::make_unique<RunScheduler>(main, RunTest::fastScheduler());
        WindowRegistry::clear();
        RestoreWindows::registerAll();
    }
    void TearDown() override {
        WindowRegistry::clear();
        scheduler.reset();
        ProgressWindow::releaseAll();
    }

    // Every version of the set restored through the windows, oldest first, each into a
    // folder of its own: what they give back together, a newer copy over an older one.
    std::map<QString, QByteArray> restoreEveryVersion(const QString& name, const QString& label) {
        std::map<QString, QByteArray> together;
        EXPECT_TRUE(SetLoader::LoadBackup(main, name));
        CancelRequested = false;
        EXPECT_TRUE(WindowRegistry::open("frmVersions", {{"setName", name}}).toBool());
        auto* versions = shownWindow<frmVersions>();
        if (!versions) {
            ADD_FAILURE() << "no versions window";
            return together;
        }
        const int count = versions->lvArchives->topLevelItemCount();
        for (int row = count - 1; row >= 0; --row) {
            SCOPED_TRACE(row);
            if (row != count - 1) {
                EXPECT_TRUE(SetLoader::LoadBackup(main, name));
                CancelRequested = false;
                EXPECT_TRUE(WindowRegistry::open("frmVersions", {{"setName", name}}).toBool());
                versions = shownWindow<frmVersions>();
                if (!versions || versions->lvArchives->topLevelItemCount() != count) {
                    ADD_FAILURE() << "the versions changed while they were restored";
                    return together;
                }
            }
            versions->lvArchives->setCurrentItem(versions->lvArchives->topLevelItem(row));
            versions->cmdRestoreToNewLocation->click();
            auto* target = shownWindow<frmRestoreToNew>();
            if (!target) {
                ADD_FAILURE() << "no target window";
                return together;
            }
            const QString restored = dir.filePath(QString("restored-%1-%2").arg(label).arg(row));
            target->txtnewFolder->setText(restored);
            target->cmdOK->click();
            auto* select = shownWindow<frmSelectFiles>();
            if (!select) {
                ADD_FAILURE() << "no file selection";
                return together;
            }
            QStringList offered;
            for (int r = 0; r < select->List1->topLevelItemCount(); ++r)
                offered << select->List1->topLevelItem(r)->text(0);
            select->cmdOK->click();
            auto* restoring = shownWindow<frmRestoring>();
            if (!restoring) {
                ADD_FAILURE() << "no restore window";
                return together;
            }
            EXPECT_TRUE(waitUntil(
                [&] { return restoring->logic.runStarted() && !restoring->logic.running(); }, 60000));
            EXPECT_EQ(restoring->lblStatus->toPlainText(), "Done!");
            for (const QString& path : offered)
                together[path] = RestoreTest::readFile(restored + path);
            restoring->cmdClose->click();
        }
        return together;
    }

    QTemporaryDir dir;
    QString source, dest;
    RunTest::TestMainWindow main;
    std::unique_ptr<RunScheduler> scheduler;
};

TEST_F(FailedIncrementalRun, EveryFileRestoresAfterARunWithoutOneOfItsFolders) {
    ScriptedMessageBoxes boxes;
    struct Case {
        int compression;
        const char* password;
    } cases[] = {{0, ""}, {2, "archive key"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.compression);
        QDir(source).removeRecursively();
        QDir(source + ".away").removeRecursively();
        QDir(dest).removeRecursively();
        QDir().mkpath(dest);
        QDir(AppPaths::dataFolder()).removeRecursively();
        const QString a = source + "/A", b = source + "/B";
        std::map<QString, QByteArray> now = {
            {a + "/a1.txt", "the first file of A\n"},
            {b + "/b1.bin", RestoreTest::randomBytes(4000, 1)},
            {b + "/deep/b2.txt", "only in the first version\n"},
        };
        for (const auto& [path, bytes] : now)
            RestoreTest::writeFile(path, bytes);

        const QString name = QString("Away%1").arg(c.compression);
        BackupSet set = RunTest::basicSet(name);
        set.BackupType = 1;
        set.Incremental = true;
        set.Compression = c.compression;
        RunTest::protectWith(set, QString::fromLatin1(c.password));
        RunTest::keepTimestampedVersions(set, dest, 1);
        RunTest::writeSet(set, {a, b});

        RunTest::SummaryWatch summary;
        const QDateTime first = QDateTime::currentDateTime().addSecs(5);
        // 0: every file; 1: a1.txt changed; 2: B away, the run fails; 3: B back.
        for (int run = 0; run < 4; ++run) {
            SCOPED_TRACE(run);
            const QDateTime at = first.addSecs(70 * run);
            if (run == 1) {
                now[a + "/a1.txt"] = "A's file, changed\n";
                RestoreTest::writeFile(a + "/a1.txt", now[a + "/a1.txt"]);
                setModified(a + "/a1.txt", at.addSecs(-5));
            } else if (run == 2) {
                ASSERT_TRUE(QDir().rename(b, source + ".away"));
            } else if (run == 3) {
                ASSERT_TRUE(QDir().rename(source + ".away", b));
            }
            Clock::setFixed(at);
            RunTest::runByHand(main, *scheduler, name);
            if (run == 2) {
                const QString status = RunTest::statsValue(name, "Status");
                EXPECT_TRUE(status.startsWith("FAILURE Could not copy ") && status.contains(b))
                    << status.toStdString();
            } else {
                EXPECT_TRUE(summary.text().startsWith("Backup Successful")) << summary.text().toStdString();
            }
            // The version holding the only copies of B's files stays beyond the one kept.
            EXPECT_EQ(RunTest::versionLines(name).size(), run == 0 ? 1 : 2);
            EXPECT_EQ(restoreEveryVersion(name, QString("%1-%2").arg(c.compression).arg(run)), now);
        }
    }
}

} // namespace
