// A version restores what it holds: real backup runs make two versions, a file is deleted
// between them, and the older version offers and restores it, also through the windows
// the main window's Restore opens. Lists of versions made before versions kept their own
// fall back to the set's latest list.
#include "../engine/RunTestSupport.h"
#include "PeerProcess.h"
#include "RestoreTestSupport.h"
#include "RestoreThroughWindows.h"
#include "ScriptedMessageBoxes.h"
#include "ShownWindow.h"
#include "TimerTicks.h"
#include "core/SecretStore.h"
#include "core/VersionFileList.h"
#include "core/VersionRecord.h"
#include "core/WaitUntil.h"
#include "core/WindowRegistry.h"
#include "editors/frmSettingsLogic.h"
#include "restore/RestoreGlobals.h"
#include "restore/frmSelectFilesLogic.h"
#include "restore/frmVersionsLogic.h"
#include "restore/ui/RestoreWindows.h"
#include "restore/ui/frmRestoreToNew.h"
#include "restore/ui/frmRestoring.h"
#include "restore/ui/frmSelectFiles.h"
#include "restore/ui/frmVersions.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTreeWidget>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

class VersionRestore : public ::testing::Test {
protected:
    void SetUp() override {
        RunTest::setUpProgram();
        source = dir.filePath("src");
        dest = dir.filePath("dest");
        QDir().mkpath(dest);
        RestoreTest::writeFile(source + "/other/a.txt", "only in the first version\n");
        RestoreTest::writeFile(source + "/b.txt", "in both\n");
        scheduler = std::make_unique<RunScheduler>(main, RunTest::fastScheduler());
    }
    void TearDown() override {
        scheduler.reset();
        ProgressWindow::releaseAll();
    }

    void runByHand(const QString& name) { RunTest::runByHand(main, *scheduler, name); }

    // For the next case of a table: no sources, an empty destination, no set files.
    void startAfresh() {
        QDir(source).removeRecursively();
        QDir(dest).removeRecursively();
        QDir().mkpath(dest);
        QDir(AppPaths::dataFolder()).removeRecursively();
    }

    // The set's two versions, the older one made while other/a.txt (and `alsoDeleted`)
    // was still there.
    void makeTwoVersions(int compression, const QStringList& alsoDeleted = {}, const QString& password = {}) {
        BackupSet set = RunTest::basicSet("Kept");
        set.Compression = compression;
        RunTest::protectWith(set, password);
        RunTest::timestampedByMinute(set);
        RunTest::toFolder(set, dest);
        RunTest::writeSet(set, {source});
        Clock::setFixed(QDateTime(QDate(2024, 8, 1), QTime(9, 0, 0)));
        runByHand("Kept");
        QFile::remove(source + "/other/a.txt");
        for (const QString& path : alsoDeleted)
            QFile::remove(path);
        Clock::setFixed(QDateTime(QDate(2024, 8, 1), QTime(9, 1, 0)));
        runByHand("Kept");
        ASSERT_EQ(RunTest::statsValue("Kept", "Status"), "Success");
    }

    // The paths the file selection offers for one version of the list.
    QStringList offered(const frmVersionsLogic::Row& row) {
        frmSelectFilesLogic s;
        s.setHandOver({"1", row.tag, {}, "0", "0", {}, "Kept"});
        s.Form_Load();
        QStringList out;
        for (const auto& r : s.rows)
            out << r.text;
        return out;
    }

    QTemporaryDir dir;
    QString source, dest;
    RunTest::TestMainWindow main;
    std::unique_ptr<RunScheduler> scheduler;
    RestoreTest::RecordingView view;
};

TEST_F(VersionRestore, AFileDeletedAfterAVersionIsOfferedAndRestoredFromIt) {
    for (int compression : {0, 1}) {
        SCOPED_TRACE(compression);
        QDir(dest).removeRecursively();
        QDir().mkpath(dest);
        QDir(AppPaths::dataFolder()).removeRecursively();
        RestoreTest::writeFile(source + "/other/a.txt", "only in the first version\n");
        makeTwoVersions(compression);

        frmVersionsLogic versions;
        versions.Form_Load("Kept");
        ASSERT_EQ(versions.rows.size(), 2);
        const QString a = source + "/other/a.txt";
        EXPECT_FALSE(offered(versions.rows[0]).contains(a));
        ASSERT_TRUE(offered(versions.rows[1]).contains(a));
        EXPECT_TRUE(offered(versions.rows[1]).contains(source + "/b.txt"));

        const QString target = dir.filePath(QString("restored%1").arg(compression));
        const RestoreHandOver h{"1",   versions.rows[1].tag, target, QString::number(compression), "0", {},
                                "Kept"};
        ASSERT_TRUE(RestorePaths::writeRestoreList(RestorePaths::restoreListPath("Kept"), {a}, nullptr));
        CancelRequested = false; // the progress window's close leaves it set
        frmRestoringLogic w(view);
        w.setHandOver(h);
        w.RestoreBackup();
        EXPECT_FALSE(w.running());
        EXPECT_EQ(view.status, "Done!");
        EXPECT_EQ(RestoreTest::readFile(target + a), "only in the first version\n");
    }
}

TEST_F(VersionRestore, AVersionWithoutItsOwnListOffersTheLatestList) {
    makeTwoVersions(0);
    const QStringList lines = RunTest::versionLines("Kept");
    ASSERT_EQ(lines.size(), 2);
    // As a version made before the lists were kept.
    const QString older = VersionRecord::parse(lines[1]).folder();
    ASSERT_TRUE(QFile::remove(VersionFileList::path("Kept", VersionFileList::folderLocation(older))));
    EXPECT_EQ(RestorePaths::versionListPath("Kept", {"1", older, {}, "0", "0", {}}),
              RestorePaths::indexFilePath("Kept"));
    frmVersionsLogic versions;
    versions.Form_Load("Kept");
    ASSERT_EQ(versions.rows.size(), 2);
    EXPECT_FALSE(offered(versions.rows[1]).contains(source + "/other/a.txt"));
    EXPECT_TRUE(offered(versions.rows[1]).contains(source + "/b.txt"));
}

// The restore as a user clicks it: Restore in the main window opens the version list,
// the older version goes to a new location, the file selection offers what that version
// held (names holding the list format's tags among them) and Enter starts the restore,
// which brings back every file byte for byte.
TEST_F(VersionRestore, TheOlderVersionIsRestoredThroughTheWindows) {
    WindowRegistry::clear();
    RestoreWindows::registerAll();
    ScriptedMessageBoxes boxes;
    const QStringList tagged = {source + "/docs/[DIR] notes.txt", source + "/redir=old/report.txt",
                                source + "/[dir]/DIR=x.txt"};
    struct Case {
        int compression;
        const char* password;
    } cases[] = {{0, ""}, {1, "archive key"}, {2, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.compression);
        QDir(dest).removeRecursively();
        QDir().mkpath(dest);
        QDir(AppPaths::dataFolder()).removeRecursively();
        RestoreTest::writeFile(source + "/other/a.txt", "only in the first version\n");
        std::map<QString, QByteArray> older = {{source + "/other/a.txt", "only in the first version\n"},
                                               {source + "/b.txt", "in both\n"}};
        for (int i = 0; i < tagged.size(); ++i) {
            older[tagged[i]] = RestoreTest::randomBytes(3000 + 1000 * i, quint32(i + 1));
            RestoreTest::writeFile(tagged[i], older[tagged[i]]);
        }
        makeTwoVersions(c.compression, {tagged[0]}, QString::fromLatin1(c.password));

        // Restore in the main window: the selected set loaded, no cancel pending.
        ASSERT_TRUE(SetLoader::LoadBackup(main, "Kept"));
        CancelRequested = false;
        ASSERT_TRUE(WindowRegistry::open("frmVersions", {{"setName", "Kept"}}).toBool());
        auto* versions = shownWindow<frmVersions>();
        ASSERT_NE(versions, nullptr);
        ASSERT_EQ(versions->lvArchives->topLevelItemCount(), 2);
        // Every column is in view, and the window can be made larger.
        QApplication::processEvents();
        const QHeaderView* header = versions->lvArchives->header();
        EXPECT_LE(header->sectionViewportPosition(4) + header->sectionSize(4),
                  versions->lvArchives->viewport()->width());
        EXPECT_LT(versions->minimumWidth(), versions->maximumWidth());
        QTreeWidgetItem* olderRow = nullptr;
        for (int r = 0; r < versions->lvArchives->topLevelItemCount(); ++r)
            if (versions->lvArchives->topLevelItem(r)->text(1).contains("09:00:"))
                olderRow = versions->lvArchives->topLevelItem(r);
        ASSERT_NE(olderRow, nullptr);
        versions->lvArchives->setCurrentItem(olderRow);
        versions->cmdRestoreToNewLocation->click();

        auto* target = shownWindow<frmRestoreToNew>();
        ASSERT_NE(target, nullptr);
        // A folder that is no whole path is refused with a word, and the dialog stays.
        for (const QString typed : {"restored-rel", " /srv/x"}) {
            const qsizetype asked = boxes.asked.size();
            target->txtnewFolder->setText(typed);
            target->cmdOK->click();
            ASSERT_EQ(boxes.asked.size(), asked + 1) << typed.toStdString();
            EXPECT_TRUE(boxes.asked.last().text.contains("whole path"));
            EXPECT_TRUE(target->isVisible());
            EXPECT_EQ(shownWindow<frmSelectFiles>(), nullptr);
        }
        const QString restored = dir.filePath(QString("restored%1").arg(c.compression));
        target->txtnewFolder->setText(restored);
        target->cmdOK->click();

        auto* select = shownWindow<frmSelectFiles>();
        ASSERT_NE(select, nullptr);
        QStringList offered;
        for (int r = 0; r < select->List1->topLevelItemCount(); ++r) {
            EXPECT_EQ(select->List1->topLevelItem(r)->checkState(0), Qt::Checked);
            offered << select->List1->topLevelItem(r)->text(0);
        }
        offered.sort();
        QStringList expected;
        for (const auto& [path, bytes] : older)
            expected << path;
        expected.sort();
        EXPECT_EQ(offered, expected);

        // Enter starts the restore, which counts as running from that moment on.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(select->List1, &enter);
        EXPECT_TRUE(RestoreState::running());
        auto* restoring = shownWindow<frmRestoring>();
        ASSERT_NE(restoring, nullptr);
        ASSERT_TRUE(
            waitUntil([&] { return restoring->logic.runStarted() && !restoring->logic.running(); }, 20000));
        EXPECT_FALSE(RestoreState::running());
        EXPECT_EQ(restoring->lblStatus->toPlainText(), "Done!");
        for (const auto& [path, bytes] : older)
            EXPECT_EQ(RestoreTest::readFile(restored + path), bytes) << path.toStdString();
        restoring->cmdClose->click();
    }
    WindowRegistry::clear();
}

void setModified(const QString& path, const QDateTime& when) {
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = when.toSecsSinceEpoch();
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

QStringList pathsOf(const std::map<QString, QByteArray>& files) {
    QStringList paths;
    for (const auto& [path, bytes] : files)
        paths << path;
    paths.sort();
    return paths;
}

// An incremental set run three times, one file changed before each later run: every
// version offers every file of the set as it was at its run, and one restore of it brings
// that whole set back byte for byte, each file from the version that holds its copy of
// that time (the newest version gives the set as it is now). The first version, the only
// copy of the files that never changed, stays beyond the two versions kept.
TEST_F(VersionRestore, AnIncrementalSetComesBackWholeFromOneRestoreOfAnyVersion) {
    WindowRegistry::clear();
    RestoreWindows::registerAll();
    const QString ftpRoot = dir.filePath("ftp");
    QDir().mkpath(ftpRoot);
    FtpPeer peer(ftpRoot);
    ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
    struct Case {
        int compression;
        const char* password;
        bool ftp;
    } cases[] = {
        {1, "archive key", false}, {0, "", false}, {2, "archive key", false}, {1, "archive key", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.compression << (c.ftp ? " FTP" : ""));
        QDir(ftpRoot + "/backups").removeRecursively();
        QDir().mkpath(ftpRoot + "/backups");
        startAfresh();
        std::map<QString, QByteArray> now;
        for (int i = 0; i < 10; ++i) {
            const QString path = source + QString(i < 5 ? "/f%1.bin" : "/sub/f%1.bin").arg(i);
            now[path] = RestoreTest::randomBytes(500 + 300 * i, quint32(10 + i));
            RestoreTest::writeFile(path, now[path]);
        }
        BackupSet set = RunTest::basicSet("Steps");
        set.BackupType = 1;
        set.Compression = c.compression;
        RunTest::protectWith(set, QString::fromLatin1(c.password));
        RunTest::keepTimestampedVersions(set, dest, 2);
        if (c.ftp) {
            set.Destinations[1].Type = 2;
            set.Destinations[1].FTPHost = "127.0.0.1";
            set.Destinations[1].FTPPort = QString::number(peer.port());
            set.Destinations[1].FTPUser = "tester";
            set.Destinations[1].FTPPass = "secret";
            set.Destinations[1].FTPFolder = "/backups";
            set.Destinations[1].FTPPassive = true;
        }
        RunTest::writeSet(set, {source});

        // The set as each run found it, oldest first.
        std::vector<std::map<QString, QByteArray>> asAt;
        const QDateTime first = QDateTime::currentDateTime().addSecs(5);
        RunTest::SummaryWatch summary;
        for (int run = 0; run < 3; ++run) {
            const QDateTime at = first.addSecs(70 * run);
            if (run > 0) {
                const QString changed = source + QString("/sub/f%1.bin").arg(4 + run);
                now[changed] = RestoreTest::randomBytes(900, quint32(100 * run + c.compression));
                RestoreTest::writeFile(changed, now[changed]);
                setModified(changed, at.addSecs(-5));
            }
            asAt.push_back(now);
            Clock::setFixed(at);
            runByHand("Steps");
            ASSERT_EQ(RunTest::statsValue("Steps", "Status").toStdString(), "Success");
        }
        ASSERT_EQ(RunTest::versionLines("Steps").size(), 3);
        EXPECT_TRUE(summary.text().contains("1 old version(s) kept beyond the number to keep: they hold the "
                                            "copy of files that one of the versions kept stands on."))
            << summary.text().toStdString();

        // The newest version, then the middle one.
        for (int row : {0, 1}) {
            SCOPED_TRACE(row);
            const std::map<QString, QByteArray>& then = asAt[size_t(2 - row)];
            const QString restored =
                dir.filePath(QString("restored%1%2-%3").arg(c.compression).arg(c.ftp ? "f" : "").arg(row));
            QString shown;
            const QStringList offered =
                RestoreTest::restoreThroughWindows(main, "Steps", row, 3, restored, &shown);
            EXPECT_EQ(offered, pathsOf(then));
            EXPECT_EQ(shown, "Done!");
            std::map<QString, QByteArray> back;
            for (const auto& [path, bytes] : then)
                back[path] = RestoreTest::readFile(restored + path);
            EXPECT_EQ(back, then);
            EXPECT_EQ(RestoreTest::treeOf(restored).size(), then.size());
        }
    }
    WindowRegistry::clear();
}

// Keep 2 means that the two newest versions restore whole: a version that one of them
// stands on stays beyond the number kept, and the second newest comes back whole.
TEST_F(VersionRestore, AVersionThatAKeptVersionStandsOnIsNotPruned) {
    std::map<QString, QByteArray> now;
    QDir(source).removeRecursively();
    for (int i = 0; i < 4; ++i) {
        const QString path = source + QString("/f%1.bin").arg(i);
        now[path] = RestoreTest::randomBytes(400 + 100 * i, quint32(i + 1));
        RestoreTest::writeFile(path, now[path]);
    }
    BackupSet set = RunTest::basicSet("Pruned");
    set.BackupType = 1;
    RunTest::keepTimestampedVersions(set, dest, 2);
    RunTest::writeSet(set, {source});
    // f1 changes before runs 2 and 4, f2 before run 3: run 3's version stands on run 2's
    // for f1, so run 2's version stays.
    const QString f1 = source + "/f1.bin", f2 = source + "/f2.bin";
    const QString changes[] = {{}, f1, f2, f1};
    std::map<QString, QByteArray> atThird;
    const QDateTime first = QDateTime::currentDateTime().addSecs(5);
    for (int run = 0; run < 4; ++run) {
        const QDateTime at = first.addSecs(70 * run);
        if (!changes[run].isEmpty()) {
            now[changes[run]] = RestoreTest::randomBytes(700, quint32(50 + run));
            RestoreTest::writeFile(changes[run], now[changes[run]]);
            setModified(changes[run], at.addSecs(-5));
        }
        if (run == 2)
            atThird = now;
        Clock::setFixed(at);
        runByHand("Pruned");
        ASSERT_EQ(RunTest::statsValue("Pruned", "Status"), "Success");
    }
    frmVersionsLogic versions;
    versions.Form_Load("Pruned");
    ASSERT_EQ(versions.rows.size(), 4);
    const RestoreHandOver third = frmVersionsLogic::handOverOf(versions.rows[1], "Pruned");
    const QString target = dir.filePath("third");
    ASSERT_TRUE(
        RestorePaths::writeRestoreList(RestorePaths::restoreListPath("Pruned"), pathsOf(atThird), nullptr));
    CancelRequested = false;
    frmRestoringLogic w(view);
    RestoreHandOver h = third;
    h.newFolder = target;
    w.setHandOver(h);
    w.RestoreBackup();
    EXPECT_EQ(view.status, "Done!");
    for (const QString& path : {source + "/f0.bin", f1, f2, source + "/f3.bin"})
        EXPECT_EQ(RestoreTest::readFile(target + path), atThird[path]) << path.toStdString();
}

// An incremental set delivered to two folders in every run: each folder's newest version
// brings the whole set back from that folder alone, after the other is lost.
TEST_F(VersionRestore, EachDestinationOfAnAllDestinationsSetRestoresTheWholeSetOnItsOwn) {
    std::map<QString, QByteArray> now;
    for (int i = 0; i < 3; ++i) {
        const QString path = source + QString("/g%1.txt").arg(i);
        now[path] = RestoreTest::randomBytes(200 + 100 * i, quint32(70 + i));
        RestoreTest::writeFile(path, now[path]);
    }
    const QString second = dir.filePath("dest2");
    QDir().mkpath(second);
    BackupSet set = RunTest::basicSet("Both");
    set.BackupType = 1;
    RunTest::timestampedByMinute(set);
    set.RotationType = 2;
    set.DestCount = 2;
    set.Destinations[1].Type = 1;
    set.Destinations[1].LocalFolder = dest;
    set.Destinations[2].Type = 1;
    set.Destinations[2].LocalFolder = second;
    RunTest::writeSet(set, {source});
    const QDateTime first = QDateTime::currentDateTime().addSecs(5);
    for (int run = 0; run < 2; ++run) {
        const QDateTime at = first.addSecs(70 * run);
        if (run == 1) {
            now[source + "/g1.txt"] = "changed\n";
            RestoreTest::writeFile(source + "/g1.txt", now[source + "/g1.txt"]);
            setModified(source + "/g1.txt", at.addSecs(-5));
        }
        Clock::setFixed(at);
        runByHand("Both");
        ASSERT_EQ(RunTest::statsValue("Both", "Status"), "Success");
    }
    for (const QString& kept : {dest, second}) {
        SCOPED_TRACE(kept.toStdString());
        const QString lost = kept == dest ? second : dest;
        ASSERT_TRUE(QDir().rename(lost, lost + ".lost"));
        frmVersionsLogic versions;
        versions.Form_Load("Both");
        ASSERT_EQ(versions.rows.size(), 4);
        int newest = -1;
        for (int r = 0; r < versions.rows.size() && newest < 0; ++r)
            if (versions.rows[r].tag.startsWith(kept + "/"))
                newest = r;
        ASSERT_GE(newest, 0);
        RestoreHandOver h = frmVersionsLogic::handOverOf(versions.rows[newest], "Both");
        h.newFolder = dir.filePath("from-" + QFileInfo(kept).fileName());
        ASSERT_TRUE(
            RestorePaths::writeRestoreList(RestorePaths::restoreListPath("Both"), pathsOf(now), nullptr));
        CancelRequested = false;
        frmRestoringLogic w(view);
        w.setHandOver(h);
        w.RestoreBackup();
        EXPECT_EQ(view.status, "Done!");
        for (const auto& [path, bytes] : now)
            EXPECT_EQ(RestoreTest::readFile(h.newFolder + path), bytes) << path.toStdString();
        ASSERT_TRUE(QDir().rename(lost + ".lost", lost));
    }
}

// Without timestamp folders every run of an incremental set writes into the same place:
// after each of two runs (one file changed between them) the one version offers every file
// of the set and one restore brings each back as it is now, in every packing mode.
TEST_F(VersionRestore, AnIncrementalSetWithoutTimestampFoldersKeepsEveryFileRestorable) {
    WindowRegistry::clear();
    RestoreWindows::registerAll();
    struct Case {
        int compression;
        const char* password;
    } cases[] = {{0, ""}, {1, ""}, {1, "archive key"}, {2, ""}, {2, "archive key"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.compression << " " << c.password);
        startAfresh();
        std::map<QString, QByteArray> now;
        for (int i = 0; i < 4; ++i) {
            const QString path = source + QString(i < 2 ? "/f%1.txt" : "/sub/f%1.txt").arg(i);
            now[path] = RestoreTest::randomBytes(300 + 200 * i, quint32(20 + i));
            RestoreTest::writeFile(path, now[path]);
        }
        BackupSet set = RunTest::basicSet("Flat");
        set.BackupType = 1;
        set.Compression = c.compression;
        RunTest::protectWith(set, QString::fromLatin1(c.password));
        set.UseTimeStamp = false;
        RunTest::toFolder(set, dest);
        RunTest::writeSet(set, {source});

        const QDateTime first = QDateTime::currentDateTime().addSecs(5);
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run);
            const QDateTime at = first.addSecs(70 * run);
            if (run == 1) {
                const QString changed = source + "/sub/f3.txt";
                now[changed] = "changed before the second run\n";
                RestoreTest::writeFile(changed, now[changed]);
                setModified(changed, at.addSecs(-5));
            }
            Clock::setFixed(at);
            runByHand("Flat");
            ASSERT_EQ(RunTest::statsValue("Flat", "Status"), "Success");
            const QString restored = dir.filePath(
                QString("restored%1%2-%3").arg(c.compression).arg(*c.password ? "e" : "").arg(run));
            QString shown;
            EXPECT_EQ(RestoreTest::restoreThroughWindows(main, "Flat", 0, 1, restored, &shown), pathsOf(now));
            EXPECT_EQ(shown, "Done!");
            for (const auto& [path, bytes] : now)
                EXPECT_EQ(RestoreTest::readFile(restored + path), bytes) << path.toStdString();
            // What the folder holds, as pruning and the restore of earlier versions read it.
            QStringList held;
            ASSERT_TRUE(frmSelectFilesLogic::readIndexFile(
                VersionFileList::path("Flat", VersionFileList::folderLocation(dest)), held));
            held.sort();
            EXPECT_EQ(held, pathsOf(now));
        }
    }
    WindowRegistry::clear();
}

// A set's list of the layout earlier releases kept (an "@" + location line before each run
// of files of one version, each followed by its own folder line) still restores the set as
// it was, and the next run builds its own list on it: after it, one restore of the newest
// version brings the whole set back byte for byte.
TEST_F(VersionRestore, ASetListOfTheEarlierLayoutStillRestoresTheSet) {
    WindowRegistry::clear();
    RestoreWindows::registerAll();
    QDir(source).removeRecursively();
    std::map<QString, QByteArray> now;
    const auto path = [&](int i) { return source + QString("/f%1.bin").arg(i); };
    for (int i = 0; i < 4; ++i) {
        now[path(i)] = RestoreTest::randomBytes(300 + 100 * i, quint32(40 + i));
        RestoreTest::writeFile(path(i), now[path(i)]);
    }
    BackupSet set = RunTest::basicSet("Layout");
    set.BackupType = 1;
    set.Compression = 0;
    RunTest::timestampedByMinute(set);
    RunTest::toFolder(set, dest);
    RunTest::writeSet(set, {source});
    // f1 changes before run 2, f2 before run 3, f3 before run 4.
    const QDateTime first = QDateTime::currentDateTime().addSecs(5);
    const auto run = [&](int n) {
        const QDateTime at = first.addSecs(70 * n);
        if (n > 0) {
            now[path(n)] = RestoreTest::randomBytes(600, quint32(90 + n));
            RestoreTest::writeFile(path(n), now[path(n)]);
            setModified(path(n), at.addSecs(-5));
        }
        Clock::setFixed(at);
        runByHand("Layout");
        ASSERT_EQ(RunTest::statsValue("Layout", "Status"), "Success");
    };
    for (int n = 0; n < 3; ++n)
        run(n);
    QStringList at; // the versions' locations, oldest first
    for (const QString& line : RunTest::versionLines("Layout"))
        at.prepend(VersionFileList::locationOfLine(line));
    ASSERT_EQ(at.size(), 3);
    {
        // Versions of an earlier release keep no set list of their own.
        VersionFileList::dropSetList("Layout", at[0]);
        VersionFileList::dropSetList("Layout", at[1]);
        QFile list(VersionFileList::setListPath("Layout", at[2]));
        ASSERT_TRUE(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QString text = "@" + at[0] + "\r\nDIR=" + source + "\r\n[DIR]/f0.bin\r\n" + "@" + at[1] +
                             "\r\nDIR=" + source + "\r\n[DIR]/f1.bin\r\n" + "@" + at[2] +
                             "\r\nDIR=" + source + "\r\n[DIR]/f2.bin\r\n" + "@" + at[0] +
                             "\r\nDIR=" + source + "\r\n[DIR]/f3.bin\r\n";
        ASSERT_TRUE(list.write(text.toUtf8()) > 0);
    }
    for (int runs = 3; runs <= 4; ++runs) {
        SCOPED_TRACE(runs);
        if (runs == 4)
            run(3);
        const QString restored = dir.filePath(QString("layout%1").arg(runs));
        QString shown;
        EXPECT_EQ(RestoreTest::restoreThroughWindows(main, "Layout", 0, runs, restored, &shown),
                  pathsOf(now));
        EXPECT_EQ(shown, "Done!");
        for (const auto& [file, bytes] : now)
            EXPECT_EQ(RestoreTest::readFile(restored + file), bytes) << file.toStdString();
    }
    WindowRegistry::clear();
}

// Lists earlier releases kept for versions on a server name the place by its host and
// folder alone, in their file names and in the holders they name. They are still found
// for their lines: every version restores the set as its run saw it, and the next run
// stands on them and takes only what changed.
TEST_F(VersionRestore, ListsThatNameTheServerByItsHostAloneStillRestoreTheSet) {
    WindowRegistry::clear();
    RestoreWindows::registerAll();
    const QString ftpRoot = dir.filePath("ftp");
    QDir().mkpath(ftpRoot + "/backups");
    FtpPeer peer(ftpRoot);
    ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
    QDir(source).removeRecursively();
    std::map<QString, QByteArray> now;
    const auto path = [&](int i) { return source + QString("/f%1.bin").arg(i); };
    for (int i = 0; i < 4; ++i) {
        now[path(i)] = RestoreTest::randomBytes(300 + 100 * i, quint32(60 + i));
        RestoreTest::writeFile(path(i), now[path(i)]);
    }
    BackupSet set = RunTest::basicSet("Spelled");
    set.BackupType = 1;
    set.Compression = 0;
    RunTest::timestampedByMinute(set);
    RunTest::toFtp(set, peer.port());
    RunTest::writeSet(set, {source});
    std::vector<std::map<QString, QByteArray>> asAt; // the set as each run saw it
    const QDateTime first = QDateTime::currentDateTime().addSecs(5);
    const auto run = [&](int n) {
        const QDateTime at = first.addSecs(70 * n);
        if (n > 0) {
            now[path(n)] = RestoreTest::randomBytes(600, quint32(110 + n));
            RestoreTest::writeFile(path(n), now[path(n)]);
            setModified(path(n), at.addSecs(-5));
        }
        asAt.push_back(now);
        Clock::setFixed(at);
        runByHand("Spelled");
        ASSERT_EQ(RunTest::statsValue("Spelled", "Status"), "Success");
    };
    for (int n = 0; n < 3; ++n)
        run(n);
    if (HasFatalFailure())
        return;
    // The lists as an earlier release kept them.
    for (const QString& line : RunTest::versionLines("Spelled")) {
        const QString at = VersionFileList::locationOfLine(line);
        const QString older = "FTP|127.0.0.1|" + at.section('|', 2);
        ASSERT_NE(at, older);
        for (const auto& listOf : {&VersionFileList::path, &VersionFileList::setListPath}) {
            QFile list(listOf("Spelled", at));
            if (!list.exists())
                continue;
            ASSERT_TRUE(list.open(QIODevice::ReadOnly));
            const QByteArray text = list.readAll().replace(("FTP|" + at.section('|', 1, 1) + "|").toUtf8(),
                                                           QByteArray("FTP|127.0.0.1|"));
            list.close();
            ASSERT_TRUE(list.remove());
            ASSERT_TRUE(RestoreTest::writeFile(listOf("Spelled", older), text));
        }
    }
    const auto restoresWhole = [&](int row, int rows, const std::map<QString, QByteArray>& then) {
        SCOPED_TRACE(testing::Message() << "row " << row << " of " << rows);
        const QString restored = dir.filePath(QString("spelled%1-%2").arg(rows).arg(row));
        QString shown;
        EXPECT_EQ(RestoreTest::restoreThroughWindows(main, "Spelled", row, rows, restored, &shown),
                  pathsOf(then));
        EXPECT_EQ(shown, "Done!");
        for (const auto& [file, bytes] : then)
            EXPECT_EQ(RestoreTest::readFile(restored + file), bytes) << file.toStdString();
    };
    for (int row = 0; row < 3; ++row)
        restoresWhole(row, 3, asAt[size_t(2 - row)]);

    run(3);
    if (HasFatalFailure())
        return;
    const QString newest = ftpRoot + VersionRecord::parse(RunTest::versionLines("Spelled").first()).folder();
    EXPECT_EQ(RestoreTest::treeOf(newest).size(), 1u) << "the run takes only the file that changed";
    restoresWhole(0, 4, asAt[3]);
    restoresWhole(3, 4, asAt[0]);
    WindowRegistry::clear();
}

// One destination per run over d1 and d2, without timestamp folders: each folder keeps
// one version, and each run takes only what changed. Before run 2 (to d2) f1 and f2
// change, before run 3 (to d1) f2 again, before run 4 (to d2) f1 and f3. A restore of one
// version gives the set as it was at that run, byte for byte, or names a file whose copy
// of that time it cannot reach; it never gives another run's copy. The one archive holds
// every file of the set, so each folder's version comes back whole on its own.
TEST_F(VersionRestore, RotationWithoutTimestampFoldersNeverGivesAnotherRunsCopy) {
    WindowRegistry::clear();
    RestoreWindows::registerAll();
    struct Case {
        int compression;
        const char* password;
        // Not restored: none. Each version stands only on copies at its own destination,
        // so d2's version restores with d1 away, and d1's version does not lose the copies
        // run 4 wrote anew at d2.
        QStringList d2Missing, d1Missing;
    } cases[] = {{0, "", {}, {}}, {1, "", {}, {}}, {1, "archive key", {}, {}}, {2, "archive key", {}, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.compression << " " << c.password);
        startAfresh();
        const auto path = [&](const QString& name) { return source + "/" + name + ".bin"; };
        std::map<QString, QByteArray> now;
        for (int i = 0; i < 4; ++i) {
            now[path(QString("f%1").arg(i))] = RestoreTest::randomBytes(300 + 100 * i, quint32(30 + i));
            RestoreTest::writeFile(path(QString("f%1").arg(i)), now[path(QString("f%1").arg(i))]);
        }
        BackupSet set = RunTest::basicSet("Turns");
        set.BackupType = 1;
        set.Compression = c.compression;
        RunTest::protectWith(set, QString::fromLatin1(c.password));
        set.UseTimeStamp = false;
        RunTest::toFolders(set, dest, 2);
        RunTest::writeSet(set, {source});

        const QStringList changes[] = {{}, {"f1", "f2"}, {"f2"}, {"f1", "f3"}};
        std::map<QString, QByteArray> asAt[4];
        const QDateTime first = QDateTime::currentDateTime().addSecs(5);
        for (int run = 0; run < 4; ++run) {
            const QDateTime at = first.addSecs(70 * run);
            for (const QString& name : changes[run]) {
                now[path(name)] =
                    RestoreTest::randomBytes(500, quint32(100 * run + name.back().digitValue()));
                RestoreTest::writeFile(path(name), now[path(name)]);
                setModified(path(name), at.addSecs(-5));
            }
            asAt[run] = now;
            Clock::setFixed(at);
            runByHand("Turns");
            ASSERT_EQ(RunTest::statsValue("Turns", "Status"), "Success");
        }
        ASSERT_EQ(RunTest::versionLines("Turns").size(), 2);

        struct Restore {
            const char* folder; // the version's folder
            int row;            // its row, newest first
            const char* away;   // a folder that is not there meanwhile ("" none)
            const std::map<QString, QByteArray>& then;
            const QStringList& missing;
        } restores[] = {{"d2", 0, "d1", asAt[3], c.d2Missing}, {"d1", 1, "", asAt[2], c.d1Missing}};
        for (const Restore& r : restores) {
            SCOPED_TRACE(r.folder);
            const QString away = *r.away ? dest + "/" + r.away : QString();
            if (!away.isEmpty()) {
                ASSERT_TRUE(QDir().rename(away, away + ".away"));
            }
            const QString restored = dir.filePath(
                QString("turns%1%2-%3").arg(c.compression).arg(*c.password ? "e" : "").arg(r.folder));
            QString shown;
            EXPECT_EQ(RestoreTest::restoreThroughWindows(main, "Turns", r.row, 2, restored, &shown),
                      pathsOf(r.then));
            const QString head =
                r.missing.isEmpty()
                    ? QString("Done!")
                    : QString("Finished: %1 of 4 files were restored.").arg(4 - r.missing.size());
            EXPECT_TRUE(shown.startsWith(head)) << shown.toStdString();
            for (const auto& [file, bytes] : r.then) {
                const bool named = r.missing.contains(QFileInfo(file).completeBaseName());
                if (named) {
                    EXPECT_FALSE(QFileInfo::exists(restored + file)) << file.toStdString();
                    EXPECT_TRUE(shown.contains(file)) << file.toStdString();
                } else {
                    EXPECT_EQ(RestoreTest::readFile(restored + file), bytes) << file.toStdString();
                }
            }
            if (!away.isEmpty()) {
                ASSERT_TRUE(QDir().rename(away + ".away", away));
            }
        }
    }
    WindowRegistry::clear();
}

// Set A's older one-archive version is chosen, A's archive has been renamed since, and set
// B is loaded in the main window before the version goes on and before Ok: the restore
// reads A's version list, writes A's restore list and fetches the archive its version line
// names, and every file of A comes back byte for byte. The window then names A.
TEST_F(VersionRestore, TheChosenSetIsRestoredWhateverSetIsLoadedMeanwhile) {
    WindowRegistry::clear();
    RestoreWindows::registerAll();
    const std::map<QString, QByteArray> older = {{source + "/other/a.txt", "only in the first version\n"},
                                                 {source + "/b.txt", "in both\n"}};
    makeTwoVersions(1);
    // The archive renamed in the set editor after both versions were made.
    const QString setFile = AppPaths::dataFolder() + "/Kept.tvx";
    QByteArray text = RestoreTest::readFile(setFile);
    ASSERT_TRUE(text.contains("ZIPName=Kept.zip"));
    text.replace("ZIPName=Kept.zip", "ZIPName=Renamed.zip");
    ASSERT_TRUE(RestoreTest::writeFile(setFile, text));
    // Set B, with a source and an archive of its own.
    const QString otherSource = dir.filePath("other-src");
    RestoreTest::writeFile(otherSource + "/b.txt", "set B's file\n");
    BackupSet other = RunTest::basicSet("Other");
    other.DestCount = 1;
    other.Destinations[1].Type = 1;
    other.Destinations[1].LocalFolder = dir.filePath("other-dest");
    RunTest::writeSet(other, {otherSource});
    main.addRow("Other");

    main.selected = main.findSetRow("Kept");
    ASSERT_TRUE(SetLoader::LoadBackup(main, "Kept"));
    CancelRequested = false;
    ASSERT_TRUE(WindowRegistry::open("frmVersions", {{"setName", "Kept"}}).toBool());
    auto* versions = shownWindow<frmVersions>();
    ASSERT_NE(versions, nullptr);
    ASSERT_EQ(versions->lvArchives->topLevelItemCount(), 2);
    // A click on B's row in the main window.
    ASSERT_TRUE(SetLoader::LoadBackup(main, "Other"));
    ASSERT_EQ(LoadedSet.ItemName, "Other");
    versions->lvArchives->setCurrentItem(versions->lvArchives->topLevelItem(1)); // 09:00
    versions->cmdRestoreToNewLocation->click();
    auto* target = shownWindow<frmRestoreToNew>();
    ASSERT_NE(target, nullptr);
    const QString restored = dir.filePath("restored");
    target->txtnewFolder->setText(restored);
    target->cmdOK->click();
    auto* select = shownWindow<frmSelectFiles>();
    ASSERT_NE(select, nullptr);
    QStringList offered;
    for (int r = 0; r < select->List1->topLevelItemCount(); ++r)
        offered << select->List1->topLevelItem(r)->text(0);
    offered.sort();
    EXPECT_EQ(offered, (QStringList{source + "/b.txt", source + "/other/a.txt"}));

    select->cmdOK->click();
    auto* restoring = shownWindow<frmRestoring>();
    ASSERT_NE(restoring, nullptr);
    ASSERT_TRUE(
        waitUntil([&] { return restoring->logic.runStarted() && !restoring->logic.running(); }, 20000));
    EXPECT_EQ(restoring->lblStatus->toPlainText(), "Done!");
    for (const auto& [path, bytes] : older)
        EXPECT_EQ(RestoreTest::readFile(restored + path), bytes) << path.toStdString();
    EXPECT_TRUE(QFileInfo::exists(RestorePaths::restoreListPath("Kept")));
    EXPECT_FALSE(QFileInfo::exists(RestorePaths::restoreListPath("Other")));
    EXPECT_EQ(RestoreTest::treeOf(restored).size(), older.size());
    EXPECT_EQ(restoring->windowTitle(), "Kept (closing in 14 seconds)");
    EXPECT_EQ(restoring->lblLabel->text(), "The restore was completed successfully.");
    restoring->cmdClose->click();
    WindowRegistry::clear();
}

// A version with a file gone from its folder: the restore window ends by saying so, with
// the failure in view from the top of its box, the set's name in its title and Pause off;
// closing it after the end logs no cancel.
TEST_F(VersionRestore, TheRestoreWindowShowsAFailureInViewAndClosesWithoutAStopLine) {
    WindowRegistry::clear();
    RestoreWindows::registerAll();
    // More missing files than the box holds lines before the end.
    QStringList gone;
    for (int i = 0; i < 12; ++i) {
        gone << source + QString("/many/f%1.txt").arg(i, 2, 10, QChar('0'));
        RestoreTest::writeFile(gone.last(), "x");
    }
    makeTwoVersions(0);
    frmVersionsLogic list;
    list.Form_Load("Kept");
    ASSERT_EQ(list.rows.size(), 2);
    const QString older = list.rows[1].tag;
    for (const QString& path : gone)
        ASSERT_TRUE(QFile::remove(RestorePaths::withSlash(older) + RestorePaths::relativePart(path)));
    ASSERT_TRUE(SetLoader::LoadBackup(main, "Kept"));
    CancelRequested = false;
    const RestoreHandOver h{"1", older, dir.filePath("out"), "0", "0", {}, "Kept"};
    ASSERT_TRUE(WindowRegistry::open("frmSelectFiles", h.toArgs()).toBool());
    auto* select = shownWindow<frmSelectFiles>();
    ASSERT_NE(select, nullptr);
    select->cmdOK->click();
    auto* restoring = shownWindow<frmRestoring>();
    ASSERT_NE(restoring, nullptr);
    ASSERT_TRUE(
        waitUntil([&] { return restoring->logic.runStarted() && !restoring->logic.running(); }, 20000));
    waitUntil([&] { return restoring->lblStatus->toPlainText().startsWith("Finished: "); }, 30000);

    const QString shown = restoring->lblStatus->toPlainText();
    EXPECT_TRUE(shown.startsWith("Finished: 2 of 14 files were restored.")) << shown.toStdString();
    const QString header = "The following files could not be restored (file not found error):";
    EXPECT_TRUE(shown.contains(header + "\n" + RestorePaths::withSlash(older))) << shown.toStdString();
    EXPECT_EQ(restoring->windowTitle(), "Kept (closing in 14 seconds)");
    EXPECT_EQ(restoring->lblLabel->text(), "The restore could not be completed successfully.");
    EXPECT_FALSE(restoring->cmdPause->isEnabled());
    // The box shows the outcome from its first line: the reason and the first missing
    // file stand in view without scrolling.
    EXPECT_EQ(restoring->lblStatus->verticalScrollBar()->value(), 0);
    QTextCursor atReason(restoring->lblStatus->document());
    atReason.setPosition(int(shown.indexOf(header + "\n")) + int(header.size()) + 1);
    atReason.movePosition(QTextCursor::EndOfLine);
    const QRect reason = restoring->lblStatus->cursorRect(atReason);
    EXPECT_GE(reason.top(), 0);
    EXPECT_LE(reason.bottom(), restoring->lblStatus->viewport()->height());
    restoring->cmdClose->click();
    EXPECT_FALSE(RestoreTest::logText().contains("RESTORE CANCEL/STOP BUTTON PRESSED"));
    WindowRegistry::clear();
}

// A restore asked for and cancelled before its start tick no longer counts as running.
TEST_F(VersionRestore, ARestoreCancelledBeforeItsStartNoLongerCountsAsRunning) {
    makeTwoVersions(0);
    WindowRegistry::clear();
    RestoreWindows::registerAll();
    ASSERT_TRUE(SetLoader::LoadBackup(main, "Kept"));
    CancelRequested = false;
    frmVersionsLogic versions;
    versions.Form_Load("Kept");
    ASSERT_EQ(versions.rows.size(), 2);
    const RestoreHandOver latest{"1", versions.rows[0].tag, dir.filePath("cancelled"), "0", "0", {}, "Kept"};
    ASSERT_TRUE(WindowRegistry::open("frmSelectFiles", latest.toArgs()).toBool());
    auto* select = shownWindow<frmSelectFiles>();
    ASSERT_NE(select, nullptr);
    select->cmdOK->click();
    EXPECT_TRUE(RestoreState::running());
    auto* restoring = shownWindow<frmRestoring>();
    ASSERT_NE(restoring, nullptr);
    restoring->cmdClose->click();
    EXPECT_FALSE(RestoreState::running());
    passTicks(frmRestoringLogic::startDelayMs(), 3); // past the start tick
    EXPECT_FALSE(RestoreState::running());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("cancelled")));
    WindowRegistry::clear();
}

} // namespace

// A set file whose stored passwords this computer cannot read (its key file is not here):
// the set loads with its versions; an unencrypted version restores, an encrypted one is
// refused with the reason and what to do, and restores once the password was entered
// again in the set editor.
TEST_F(VersionRestore, ASetWithoutItsPasswordKeyRestoresWhatNeedsNoPassword) {
    WindowRegistry::clear();
    RestoreWindows::registerAll();
    ScriptedMessageBoxes boxes;
    makeTwoVersions(1, {}, "archive key");
    // The older version stays encrypted, the newer one is made without encryption.
    QString text = RunTest::setText("Kept");
    text.replace("ProtectData=1", "ProtectData=0");
    RestoreTest::writeFile(AppPaths::dataFolder() + "/Kept.tvx", text.toUtf8());
    Clock::setFixed(QDateTime(QDate(2024, 8, 1), QTime(9, 2, 0)));
    runByHand("Kept");
    ASSERT_EQ(RunTest::statsValue("Kept", "Status"), "Success");
    ASSERT_TRUE(QFile::remove(SecretStore::keyFilePath()));

    ASSERT_TRUE(SetLoader::LoadBackup(main, "Kept"));
    EXPECT_FALSE(LoadedSet.InvalidFile);
    EXPECT_TRUE(LoadedSet.BFPassword.isEmpty());
    EXPECT_TRUE(LoadedSet.BFPasswordLocked.startsWith("enc1:"));
    CancelRequested = false;
    ASSERT_TRUE(WindowRegistry::open("frmVersions", {{"setName", "Kept"}}).toBool());
    auto* versions = shownWindow<frmVersions>();
    ASSERT_NE(versions, nullptr);
    ASSERT_EQ(versions->lvArchives->topLevelItemCount(), 3);
    const auto rowAt = [&](const char* minute) {
        for (int r = 0; r < versions->lvArchives->topLevelItemCount(); ++r)
            if (versions->lvArchives->topLevelItem(r)->text(1).contains(minute))
                return versions->lvArchives->topLevelItem(r);
        return static_cast<QTreeWidgetItem*>(nullptr);
    };

    versions->lvArchives->setCurrentItem(rowAt("09:00:"));
    versions->cmdContinue->click();
    ASSERT_FALSE(boxes.asked.isEmpty());
    EXPECT_EQ(boxes.asked.last().text,
              "The stored archive password of this version cannot be read on this computer: its key file (" +
                  SecretStore::keyFilePath() +
                  ") is missing or is another one. Enter the password again in "
                  "the set editor.");
    EXPECT_TRUE(versions->isVisible());
    EXPECT_EQ(shownWindow<frmSelectFiles>(), nullptr);

    versions->lvArchives->setCurrentItem(rowAt("09:02:"));
    versions->cmdRestoreToNewLocation->click();
    auto* target = shownWindow<frmRestoreToNew>();
    ASSERT_NE(target, nullptr);
    const QString restored = dir.filePath("restored");
    target->txtnewFolder->setText(restored);
    target->cmdOK->click();
    auto* select = shownWindow<frmSelectFiles>();
    ASSERT_NE(select, nullptr);
    select->cmdOK->click();
    auto* restoring = shownWindow<frmRestoring>();
    ASSERT_NE(restoring, nullptr);
    ASSERT_TRUE(
        waitUntil([&] { return restoring->logic.runStarted() && !restoring->logic.running(); }, 20000));
    EXPECT_EQ(restoring->lblStatus->toPlainText(), "Done!");
    EXPECT_EQ(RestoreTest::readFile(restored + source + "/b.txt"), QByteArray("in both\n"));
    restoring->cmdClose->click();
    WindowRegistry::clear();

    // The password entered again in the set editor stands in for the version's own.
    ASSERT_TRUE(SetLoader::LoadBackup(main, "Kept"));
    frmSettingsLogic editor;
    editor.FillFromLoadedSet();
    editor.form.cmbProtection = 1;
    editor.form.txtBFPassword = editor.form.txtBFConfirmation = "archive key";
    ASSERT_TRUE(editor.Apply());
    frmVersionsLogic list;
    list.Form_Load("Kept");
    ASSERT_EQ(list.rows.size(), 3);
    for (const auto& row : list.rows) {
        EXPECT_TRUE(row.unreadable.isEmpty()) << row.created.toStdString();
        if (row.encryption == "Blowfish") {
            EXPECT_EQ(row.password, "archive key");
        }
    }
}
