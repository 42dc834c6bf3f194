// Runs of a set through the events that strand backups, each followed by a restore of its
// versions through the versions window as the main window opens it:
// - a source folder away for one run (an unplugged disk), in every packing, with and
//   without timestamp folders, full and incremental: that run fails naming the folder and
//   changes nothing pruning or the next run go by; after every run, the failed one and the
//   one after the folder is back included, every file comes back byte for byte from the
//   newest version alone;
// - a change of password, encryption or packing between two incremental runs: every file
//   still comes back byte for byte from the newest version;
// - a run into the place of a listed version (no timestamp folders) that replaces some of
//   its copies and then leaves no version line (it fails part-way, or the set file cannot
//   be saved): it says so, and a restore of each version gives the bytes of its time or
//   names each file whose copy is gone.
#include "../engine/RunTestSupport.h"
#include "FileSizeLimit.h"
#include "RestoreTestSupport.h"
#include "RestoreThroughWindows.h"
#include "ScriptedMessageBoxes.h"
#include "ShownWindow.h"
#include "core/SecretStore.h"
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

class RestoreAfterRuns : public ::testing::Test {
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

    using Files = std::map<QString, QByteArray>;
    // What a restore of each version of the set gives back through the windows, by its row
    // (0 the newest); restored oldest first, each into a folder of its own.
    std::vector<Files> restoreEveryVersion(const QString& name, const QString& label, bool newestOnly) {
        std::vector<Files> together;
        EXPECT_TRUE(SetLoader::LoadBackup(main, name));
        CancelRequested = false;
        EXPECT_TRUE(WindowRegistry::open("frmVersions", {{"setName", name}}).toBool());
        auto* versions = shownWindow<frmVersions>();
        if (!versions) {
            ADD_FAILURE() << "no versions window";
            return together;
        }
        const int count = versions->lvArchives->topLevelItemCount();
        together.resize(size_t(newestOnly ? std::min(count, 1) : count));
        for (int row = newestOnly ? std::min(count, 1) - 1 : count - 1; row >= 0; --row) {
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
                together[size_t(row)][path] = RestoreTest::readFile(restored + path);
            restoring->cmdClose->click();
        }
        return together;
    }

    // Every version restored (or the newest alone): what they give back together (a newer
    // copy over an older one) and what the newest gives back alone must both be the set's
    // files.
    void expectEveryFileRestores(const QString& name, const QString& label, const Files& now,
                                 bool newestOnly = false) {
        const std::vector<Files> restored = restoreEveryVersion(name, label, newestOnly);
        ASSERT_FALSE(restored.empty());
        EXPECT_EQ(restored.front(), now) << "from the newest version alone";
        Files together;
        for (auto it = restored.rbegin(); it != restored.rend(); ++it)
            for (const auto& [path, bytes] : *it)
                together[path] = bytes;
        EXPECT_EQ(together, now);
    }

    // What pruning and the next run go by, and what the destination holds.
    QStringList judgedBy(const QString& name) {
        QStringList state = RunTest::versionLines(name);
        state << "LastRunTime=" + RunTest::statsValue(name, "LastRunTime");
        const QDir data(AppPaths::dataFolder());
        for (const QString& list : data.entryList({name + ".*"}, QDir::Files, QDir::Name))
            if (!list.endsWith(".tvx") && !list.endsWith(".bak"))
                state << list + ":" + QString::fromLatin1(RestoreTest::readFile(data.filePath(list)).toHex());
        for (const auto& [path, bytes] : RestoreTest::treeOf(dest))
            state << path + ":" + QString::fromLatin1(bytes.toHex());
        return state;
    }

    // Loads the set, changes its values as the set editor does and saves it.
    void changeSet(const QString& name, const std::map<QString, QString>& values) {
        ASSERT_TRUE(SetLoader::LoadBackup(main, name));
        for (const auto& [key, value] : values)
            LoadedSetText = modGeneral::ReplaceValue(LoadedSetText, key, value);
        ASSERT_TRUE(modGeneral::SaveProject(name, LoadedSetText));
    }

    QTemporaryDir dir;
    QString source, dest;
    RunTest::TestMainWindow main;
    std::unique_ptr<RunScheduler> scheduler;
};

TEST_F(RestoreAfterRuns, ASourceFolderAwayFailsTheRunInEveryLayout) {
    ScriptedMessageBoxes boxes;
    struct Case {
        int compression;
        bool timestamps;
        bool incremental;
    };
    std::vector<Case> cases;
    for (int compression : {0, 1, 2})
        for (bool timestamps : {true, false})
            for (bool incremental : {true, false})
                cases.push_back({compression, timestamps, incremental});
    for (const Case& c : cases) {
        const QString label = QString("%1-%2-%3").arg(c.compression).arg(c.timestamps).arg(c.incremental);
        SCOPED_TRACE(label.toStdString());
        QDir(source).removeRecursively();
        QDir(source + ".away").removeRecursively();
        QDir(dest).removeRecursively();
        QDir().mkpath(dest);
        QDir(AppPaths::dataFolder()).removeRecursively();
        const QString a = source + "/A", b = source + "/B";
        Files now = {
            {a + "/a1.txt", "the first file of A\n"},
            {b + "/b1.bin", RestoreTest::randomBytes(4000, 1)},
            {b + "/deep/b2.txt", "only in the first version\n"},
        };
        for (const auto& [path, bytes] : now)
            RestoreTest::writeFile(path, bytes);

        const QString name = "Away" + QString(label).remove('-');
        BackupSet set = RunTest::basicSet(name);
        set.BackupType = c.incremental ? 1 : 0;
        set.Incremental = c.incremental;
        set.Compression = c.compression;
        RunTest::protectWith(set, c.compression == 0 ? QString() : QString("archive key"));
        if (c.timestamps)
            RunTest::keepTimestampedVersions(set, dest, 1);
        else
            RunTest::toFolder(set, dest);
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
            const QStringList before = judgedBy(name);
            Clock::setFixed(at);
            RunTest::runByHand(main, *scheduler, name);
            if (run == 2) {
                const QString away =
                    "FAILURE " + b +
                    ": not found. Connect it again, or take it out of the set in its settings.";
                EXPECT_EQ(RunTest::statsValue(name, "Status"), away);
                EXPECT_TRUE(summary.text().startsWith(away)) << summary.text().toStdString();
                EXPECT_EQ(judgedBy(name), before) << "the failed run changed what later runs go by";
            } else {
                EXPECT_TRUE(summary.text().startsWith("Backup Successful")) << summary.text().toStdString();
            }
            // The version holding the only copies of B's files stays beyond the one kept.
            EXPECT_EQ(RunTest::versionLines(name).size(), c.timestamps && c.incremental && run > 0 ? 2 : 1);
            expectEveryFileRestores(name, label + QString("-%1").arg(run), now);
        }
    }
}

TEST_F(RestoreAfterRuns, EveryFileRestoresAfterAChangeOfPasswordEncryptionOrPacking) {
    ScriptedMessageBoxes boxes;
    struct Settings {
        int compression;
        const char* password; // "" leaves the files open
    };
    struct Case {
        bool timestamps;
        Settings before, after;
    } cases[] = {
        {false, {0, "key one"}, {0, "key two"}}, // a new password
        {false, {2, "key one"}, {2, "key two"}},
        {false, {1, "key one"}, {1, "key two"}},
        {false, {0, ""}, {0, "key one"}}, // encryption on
        {false, {2, "key one"}, {2, ""}}, // encryption off
        {false, {0, ""}, {2, ""}},        // copies to per-file archives
        {false, {2, "key one"}, {0, "key one"}},
        {false, {1, ""}, {0, ""}},
        {true, {0, "key one"}, {0, "key two"}}, // each version keeps its own settings
        {true, {2, ""}, {0, "key one"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString label = QString("change%1").arg(n++);
        SCOPED_TRACE(label.toStdString());
        QDir(source).removeRecursively();
        QDir(dest).removeRecursively();
        QDir().mkpath(dest);
        QDir(AppPaths::dataFolder()).removeRecursively();
        const QString a = source + "/A";
        Files now = {
            {a + "/f0.bin", RestoreTest::randomBytes(3000, 2)},
            {a + "/sub/f1.txt", "the second file\n"},
        };
        for (const auto& [path, bytes] : now)
            RestoreTest::writeFile(path, bytes);

        const QString name = "Changed" + label;
        BackupSet set = RunTest::basicSet(name);
        set.BackupType = 1;
        set.Incremental = true;
        set.Compression = c.before.compression;
        RunTest::protectWith(set, QString::fromLatin1(c.before.password));
        if (c.timestamps)
            RunTest::keepTimestampedVersions(set, dest, 1);
        else
            RunTest::toFolder(set, dest);
        RunTest::writeSet(set, {a});

        RunTest::SummaryWatch summary;
        const QDateTime first = QDateTime::currentDateTime().addSecs(5);
        // 0: every file; 1: f1 changed and the settings with it; 2: f0 changed.
        for (int run = 0; run < 3; ++run) {
            SCOPED_TRACE(run);
            const QDateTime at = first.addSecs(70 * run);
            if (run > 0) {
                const QString changed = run == 1 ? a + "/sub/f1.txt" : a + "/f0.bin";
                now[changed] += QByteArray("changed before run ") + QByteArray::number(run);
                RestoreTest::writeFile(changed, now[changed]);
                setModified(changed, at.addSecs(-5));
            }
            if (run == 1) {
                const QString password = QString::fromLatin1(c.after.password);
                std::map<QString, QString> values = {{"Compression", QString::number(c.after.compression)},
                                                     {"ProtectData", password.isEmpty() ? "0" : "1"}};
                if (!password.isEmpty())
                    values["BFPassword"] = SecretStore::protect(password);
                changeSet(name, values);
            }
            Clock::setFixed(at);
            RunTest::runByHand(main, *scheduler, name);
            EXPECT_TRUE(summary.text().startsWith("Backup Successful")) << summary.text().toStdString();
            // An older version whose earlier parts were pruned since cannot come back whole.
            expectEveryFileRestores(name, label + QString("-%1").arg(run), now, true);
        }
    }
}

// Without timestamp folders, a run after encryption was switched on writes under other
// names and leaves the earlier version's files beside its own: both versions stay listed,
// and a restore of the earlier one, after a file was deleted since, gives the set as its
// run saw it, in every packing, full and incremental.
TEST_F(RestoreAfterRuns, AVersionLeftBesideANewerOneInItsPlaceRestoresAsItsRunSawIt) {
    ScriptedMessageBoxes boxes;
    const struct Case {
        int compression;
        bool incremental;
    } cases[] = {{1, false}, {1, true}, {0, true}, {2, false}, {2, true}};
    int n = 0;
    for (const Case& c : cases) {
        const QString label = QString("beside%1").arg(n++);
        SCOPED_TRACE(label.toStdString());
        QDir(source).removeRecursively();
        // Each case is a set of its own: it backs up into a folder of its own, as two sets never
        // write the same file.
        dest = dir.filePath(QString("dest-") + label);
        QDir(dest).removeRecursively();
        QDir().mkpath(dest);
        const QString a = source + "/A";
        Files now = {
            {a + "/f0.bin", RestoreTest::randomBytes(3000, 4)},
            {a + "/f1.txt", "the second file\n"},
            {a + "/sub/f2.txt", "the file deleted later\n"},
        };
        for (const auto& [path, bytes] : now)
            RestoreTest::writeFile(path, bytes);
        const QString name = "Beside" + label;
        BackupSet set = RunTest::basicSet(name);
        set.BackupType = c.incremental ? 1 : 0;
        set.Incremental = c.incremental;
        set.Compression = c.compression;
        RunTest::toFolder(set, dest);
        RunTest::writeSet(set, {a});

        const QDateTime first = QDateTime::currentDateTime().addSecs(5);
        Clock::setFixed(first);
        RunTest::runByHand(main, *scheduler, name);
        const Files before = now;
        now[a + "/f0.bin"] = "changed\n";
        RestoreTest::writeFile(a + "/f0.bin", now[a + "/f0.bin"]);
        setModified(a + "/f0.bin", first.addSecs(60));
        ASSERT_TRUE(QFile::remove(a + "/sub/f2.txt"));
        now.erase(a + "/sub/f2.txt");
        changeSet(name, {{"ProtectData", "1"}, {"BFPassword", SecretStore::protect("key one")}});
        Clock::setFixed(first.addSecs(70));
        RunTest::runByHand(main, *scheduler, name);
        ASSERT_EQ(RunTest::versionLines(name).size(), 2);

        const std::vector<Files> restored = restoreEveryVersion(name, label, false);
        ASSERT_EQ(restored.size(), 2u);
        EXPECT_EQ(restored[0], now);
        EXPECT_EQ(restored[1], before);
    }
}

// A run that ends while the user chooses a version (the version list or the file selection
// open) replaces that version's line in a place without timestamp folders, and the place
// then holds the new run's copies. The restore says that the version chosen is no longer
// listed and gives nothing of the other run; chosen again, the version listed now restores.
TEST_F(RestoreAfterRuns, AVersionReplacedWhileItIsChosenIsNotRestoredFromTheRunThatReplacedIt) {
    ScriptedMessageBoxes boxes;
    enum class While { Listed, Selecting };
    struct Case {
        const char* name;
        While moment;
        bool incremental;
    };
    for (const Case& c :
         {Case{"WhileListed", While::Listed, false}, Case{"WhileSelecting", While::Selecting, true}}) {
        SCOPED_TRACE(c.name);
        QDir(source).removeRecursively();
        // Each case is a set of its own: it backs up into a folder of its own, as two sets never
        // write the same file.
        dest = dir.filePath(QString("dest-") + c.name);
        QDir(dest).removeRecursively();
        const QString f = source + "/f.txt";
        RestoreTest::writeFile(f, "the first\n");
        BackupSet set = RunTest::basicSet(c.name);
        set.Compression = 0;
        set.BackupType = c.incremental ? 1 : 0;
        set.Incremental = c.incremental;
        RunTest::toFolders(set, dest, 1);
        RunTest::writeSet(set, {source});
        const QDateTime first = QDateTime::currentDateTime().addSecs(5);
        Clock::setFixed(first);
        RunTest::runByHand(main, *scheduler, c.name);
        ASSERT_EQ(RunTest::statsValue(c.name, "Status"), "Success");
        const auto anotherRun = [&] {
            RestoreTest::writeFile(f, "the second\n");
            setModified(f, first.addSecs(60));
            Clock::setFixed(first.addSecs(120));
            RunTest::runByHand(main, *scheduler, c.name);
            ASSERT_EQ(RunTest::statsValue(c.name, "Status"), "Success");
            ASSERT_EQ(RunTest::versionLines(c.name).size(), 1) << "one version in the place";
        };

        ASSERT_TRUE(SetLoader::LoadBackup(main, c.name));
        CancelRequested = false;
        WindowRegistry::open("frmVersions", {{"setName", c.name}});
        auto* versions = shownWindow<frmVersions>();
        ASSERT_TRUE(versions && versions->lvArchives->topLevelItemCount() == 1);
        versions->lvArchives->setCurrentItem(versions->lvArchives->topLevelItem(0));
        if (c.moment == While::Listed)
            anotherRun();
        if (HasFatalFailure())
            return;
        versions->cmdRestoreToNewLocation->click();
        auto* folder = shownWindow<frmRestoreToNew>();
        ASSERT_TRUE(folder);
        const QString target = dir.filePath(QString("restored-") + c.name);
        folder->txtnewFolder->setText(target);
        folder->cmdOK->click();
        auto* select = shownWindow<frmSelectFiles>();
        ASSERT_TRUE(select);
        if (c.moment == While::Selecting)
            anotherRun();
        if (HasFatalFailure())
            return;
        select->cmdOK->click();
        auto* restoring = shownWindow<frmRestoring>();
        ASSERT_TRUE(restoring);
        ASSERT_TRUE(
            waitUntil([&] { return restoring->logic.runStarted() && !restoring->logic.running(); }, 60000));
        const QString shown = restoring->lblStatus->toPlainText();
        restoring->cmdClose->click();
        EXPECT_NE(shown, "Done!");
        EXPECT_TRUE(shown.contains("the version chosen is no longer listed")) << shown.toStdString();
        EXPECT_TRUE(shown.contains(f)) << shown.toStdString();
        EXPECT_FALSE(QFile::exists(target + f)) << RestoreTest::readFile(target + f).toStdString();

        QString again;
        const QString againTarget = dir.filePath(QString("again-") + c.name);
        RestoreTest::restoreThroughWindows(main, c.name, 0, 1, againTarget, &again);
        EXPECT_EQ(again, "Done!");
        EXPECT_EQ(RestoreTest::readFile(againTarget + f), "the second\n");
    }
}

} // namespace

TEST_F(RestoreAfterRuns, ARunThatReplacesCopiesOfAListedVersionAndLeavesNoVersionSaysWhichAreGone) {
    ScriptedMessageBoxes boxes;
    constexpr rlim_t kRoom = 64 * 1024;
    const QString f1 = source + "/f1.txt", f2 = source + "/f2.txt", f3 = source + "/f3.txt";
    struct Case {
        const char* name;
        int destinations; // one per run, in turn
        bool saveFails;   // else the copy of f3 fails
    };
    for (const Case& c : {Case{"PartWay", 1, false}, Case{"Unsaved", 2, true}}) {
        SCOPED_TRACE(c.name);
        QDir(source).removeRecursively();
        // Each case is a set of its own: it backs up into a folder of its own, as two sets never
        // write the same file.
        dest = dir.filePath(QString("dest-") + c.name);
        QDir(dest).removeRecursively();
        Files now = {{f1, "one\n"}, {f2, "two\n"}, {f3, "three\n"}};
        for (const auto& [path, bytes] : now)
            RestoreTest::writeFile(path, bytes);
        BackupSet set = RunTest::basicSet(c.name);
        set.BackupType = 1;
        set.Incremental = true;
        set.Compression = 0;
        RunTest::protectWith(set, "copy key");
        RunTest::toFolders(set, dest, c.destinations);
        if (c.saveFails) {
            // A set file larger than the room the disk has left.
            QStringList skipped;
            for (int i = 0; i < 8000; ++i)
                skipped << QString("*.skip%1").arg(i);
            set.Exclude = skipped.join(';');
        }
        RunTest::writeSet(set, {source});
        const QDateTime first = QDateTime::currentDateTime().addSecs(5);
        Clock::setFixed(first);
        RunTest::runByHand(main, *scheduler, c.name);
        ASSERT_EQ(RunTest::statsValue(c.name, "Status"), "Success");
        const Files atFirst = now;
        if (c.destinations == 2) {
            // The second destination's version: f2 changed.
            now[f2] = "two, changed\n";
            RestoreTest::writeFile(f2, now[f2]);
            setModified(f2, first.addSecs(60));
            Clock::setFixed(first.addSecs(120));
            RunTest::runByHand(main, *scheduler, c.name);
            ASSERT_EQ(RunTest::statsValue(c.name, "Status"), "Success");
        }
        const Files atLastVersion = now;
        const qsizetype versions = RunTest::versionLines(c.name).size();

        // f1 and f3 change; the run into the first destination replaces f1's copy there and
        // then fails (f3 is too large for the disk), or delivers both and cannot save the set.
        now[f1] = "one, changed\n";
        now[f3] = c.saveFails ? QByteArray("three, changed\n") : RunTest::bytes(4 * kRoom, 3);
        for (const QString& f : {f1, f3}) {
            RestoreTest::writeFile(f, now[f]);
            setModified(f, first.addSecs(180));
        }
        Clock::setFixed(first.addSecs(240));
        RunTest::SummaryWatch summary;
        {
            FileSizeLimit limit(kRoom);
            RunTest::runByHand(main, *scheduler, c.name);
        }
        EXPECT_TRUE(
            summary.text().startsWith(c.saveFails ? "Could not save the backup set" : "Could not copy"))
            << summary.text().toStdString();
        EXPECT_FALSE(summary.text().contains("which no version lists")) << summary.text().toStdString();
        EXPECT_TRUE(summary.text().contains("The files this run delivered replaced their earlier copies in " +
                                            dest + "/d1"))
            << summary.text().toStdString();
        EXPECT_TRUE(summary.text().contains("a restore of that version names those files as not available"))
            << summary.text().toStdString();
        ASSERT_EQ(RunTest::versionLines(c.name).size(), versions);
        EXPECT_EQ(RestoreTest::readFile(dest + "/d1" + f3 + ".bf").isEmpty(), false);

        // Each version gives the bytes of its time, or names the files whose copies are gone:
        // the run replaced f1, and f3 too when the copy of it did not fail. In turn it took
        // f2 as well: a version never stands on the other destination's copies, which that
        // destination's next run writes over.
        const QStringList gone = c.saveFails
                                     ? (c.destinations == 2 ? QStringList{f1, f2, f3} : QStringList{f1, f3})
                                     : QStringList{f1};
        const std::vector<Files> times =
            c.destinations == 2 ? std::vector<Files>{atLastVersion, atFirst} : std::vector<Files>{atFirst};
        for (int row = 0; row < int(times.size()); ++row) {
            SCOPED_TRACE(row);
            const QString target = dir.filePath(QString("restored-%1-%2").arg(c.name).arg(row));
            QString shown;
            const QStringList offered =
                RestoreTest::restoreThroughWindows(main, c.name, row, int(times.size()), target, &shown);
            EXPECT_EQ(offered, QStringList({f1, f2, f3}));
            // The second destination's version was its first there: it holds every file
            // itself and stays whole. The version in the first destination names what the
            // run replaced there.
            const bool inFirst = row == int(times.size()) - 1;
            if (inFirst) {
                EXPECT_NE(shown, "Done!");
                EXPECT_TRUE(shown.contains("not available")) << shown.toStdString();
            } else {
                EXPECT_EQ(shown, "Done!");
            }
            for (const QString& f : {f1, f2, f3}) {
                if (inFirst && gone.contains(f)) {
                    EXPECT_FALSE(QFile::exists(target + f))
                        << f.toStdString() << " came back from another time";
                    EXPECT_TRUE(shown.contains(f)) << shown.toStdString();
                } else {
                    EXPECT_EQ(RestoreTest::readFile(target + f), times[size_t(row)].at(f)) << f.toStdString();
                }
            }
        }
    }
}
