// The versions window, opened as the main window's Restore command opens it, tells for the
// selected row why an old version is listed beyond the number of versions to keep, as the
// pruning of the set judged: it holds copies a newer version stands on, or its files could
// not be deleted. The versions kept by the number show nothing (unless a copy they stand on
// is gone), and neither does any row once the set keeps more versions than it lists.
#include "../engine/RunTestSupport.h"
#include "ScriptedMessageBoxes.h"
#include "ShownWindow.h"
#include "core/VersionRecord.h"
#include "core/WindowRegistry.h"
#include "engine/versions/VersionPruning.h"
#include "restore/ui/RestoreWindows.h"
#include "restore/ui/frmVersions.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>

using namespace RunTest;

namespace {

class KeptVersionReason : public ::testing::Test {
protected:
    void SetUp() override {
        setUpProgram();
        VersionPruning::forgetJudged();
        source = dir.filePath("src");
        scheduler = std::make_unique<RunScheduler>(main, fastScheduler());
        at = QDateTime::currentDateTime().addSecs(5);
        WindowRegistry::clear();
        RestoreWindows::registerAll();
    }
    void TearDown() override {
        WindowRegistry::clear();
        scheduler.reset();
        ProgressWindow::releaseAll();
        VersionPruning::forgetJudged();
    }

public:
    void put(const QString& relative, const QByteArray& bytes) {
        const QString path = source + "/" + relative;
        writeFile(path, bytes);
        struct timespec times[2];
        times[0].tv_sec = times[1].tv_sec = at.addSecs(30).toSecsSinceEpoch();
        times[0].tv_nsec = times[1].tv_nsec = 0;
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    }
    // Runs the set a minute after the last run.
    void run(const QString& name) {
        at = at.addSecs(70);
        Clock::setFixed(at);
        runByHand(main, *scheduler, name);
    }
    void setValue(const QString& name, const QString& key, const QString& value) {
        ASSERT_TRUE(SetLoader::LoadBackup(main, name));
        LoadedSetText = modGeneral::ReplaceValue(LoadedSetText, key, value);
        ASSERT_TRUE(modGeneral::SaveProject(name, LoadedSetText));
    }
    // What the window shows below the list for each row selected in turn (0 the newest),
    // opened as the Restore command opens it: the set loaded first.
    QStringList reasonsShown(const QString& name) {
        QStringList shown;
        EXPECT_TRUE(SetLoader::LoadBackup(main, name));
        CancelRequested = false;
        EXPECT_TRUE(WindowRegistry::open("frmVersions", {{"setName", name}}).toBool());
        auto* versions = shownWindow<frmVersions>();
        if (!versions) {
            ADD_FAILURE() << "no versions window";
            return shown;
        }
        for (int row = 0; row < versions->lvArchives->topLevelItemCount(); ++row) {
            versions->lvArchives->setCurrentItem(versions->lvArchives->topLevelItem(row));
            shown << (versions->lblKept->isVisible() ? versions->lblKept->text() : QString());
        }
        versions->cmdCancel->click();
        return shown;
    }

    QTemporaryDir dir;
    QString source;
    QDateTime at;
    TestMainWindow main;
    std::unique_ptr<RunScheduler> scheduler;
};

TEST_F(KeptVersionReason, TheSelectedRowSaysWhyItsVersionIsKeptBeyondTheNumber) {
    ScriptedMessageBoxes boxes;
    struct Case {
        const char* name;
        bool incremental;
        int keep;
        // Between the second run and the restore.
        std::function<void(KeptVersionReason&, const QString& set, const QString& dest)> after;
        // For the older of the two versions ("" for none); %1 stands for the newer one's time.
        QString older;
    };
    const QString beyond = "Kept beyond the number of versions to keep: ";
    const std::vector<Case> cases = {
        {"HolderOfTheNewestsCopies", true, 1, nullptr,
         beyond + "it holds the copy of 4 files that the version of %1 stands on, such as "},
        {"FilesCouldNotBeDeleted", false, 2,
         [](KeptVersionReason& t, const QString& set, const QString& dest) {
             // The disk of the versions is not connected when the set keeps one version.
             ASSERT_TRUE(QDir().rename(dest, dest + "-away"));
             t.setValue(set, "KeepVersions", "1");
         },
         beyond + "its files could not be deleted (the folder it lies in is not there now); it stays in "
                  "the list of versions and is tried again after the set's next run."},
        {"KeepRaisedSinceThePruning", true, 1,
         [](KeptVersionReason& t, const QString& set, const QString&) {
             t.setValue(set, "KeepVersions", "5");
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = c.name;
        const QString dest = dir.filePath(name);
        QDir(source).removeRecursively();
        BackupSet set = basicSet(name);
        set.BackupType = c.incremental ? 1 : 0;
        set.Incremental = c.incremental;
        set.Compression = 0;
        keepTimestampedVersions(set, dest, c.keep);
        QDir().mkpath(dest);
        for (int i = 0; i < 4; ++i)
            put(QString("f%1.txt").arg(i), QByteArray("file ") + QByteArray::number(i) + "\n");
        put("dir/g.txt", "in a folder\n");
        writeSet(set, {source});
        run(name);
        put("f0.txt", "changed\n");
        run(name);
        if (c.after)
            c.after(*this, name, dest);
        if (HasFatalFailure())
            return;

        const QStringList lines = versionLines(name);
        ASSERT_EQ(lines.size(), 2) << lines.join("\n").toStdString();
        const QStringList shown = reasonsShown(name);
        ASSERT_EQ(shown.size(), 2);
        EXPECT_EQ(shown.at(0).toStdString(), "") << "the newest version";
        const QString older =
            c.older.contains("%1") ? c.older.arg(VersionRecord::parse(lines.at(0)).made()) : c.older;
        EXPECT_EQ(shown.at(1).left(older.size()).toStdString(), older.toStdString());
        EXPECT_EQ(shown.at(1).isEmpty(), older.isEmpty());
    }
}

// Two versions kept by the number stand on the first run's copies of the same files: the
// reason counts each file once. Once the user deletes that version's folder it holds nothing:
// the next load judges it afresh, and no row says it holds a copy; the two that stood on it
// say that they no longer restore whole.
TEST_F(KeptVersionReason, TheReasonCountsEachFileOnceAndGoesWithTheCopies) {
    ScriptedMessageBoxes boxes;
    const QString name = "Twice";
    const QString dest = dir.filePath(name);
    BackupSet set = basicSet(name);
    set.BackupType = 1;
    set.Incremental = true;
    set.Compression = 0;
    keepTimestampedVersions(set, dest, 2);
    QDir().mkpath(dest);
    // The files the later runs leave as they are hold most of the set's bytes: no run takes
    // them again.
    put("f0.txt", "file 0\n");
    for (int i = 1; i <= 3; ++i)
        put(QString("f%1.bin").arg(i), bytes(20000, i));
    put("dir/g.txt", "in a folder\n");
    writeSet(set, {source});
    run(name);
    for (const char* text : {"changed\n", "changed again\n"}) {
        put("f0.txt", text);
        run(name);
    }
    if (HasFatalFailure())
        return;
    const QStringList lines = versionLines(name);
    ASSERT_EQ(lines.size(), 3) << lines.join("\n").toStdString();
    QStringList shown = reasonsShown(name);
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown.at(0).toStdString(), "");
    EXPECT_EQ(shown.at(1).toStdString(), "");
    const QString older = "Kept beyond the number of versions to keep: it holds the copy of 4 files that the "
                          "version of " +
                          VersionRecord::parse(lines.at(0)).made() + " stands on, such as ";
    EXPECT_EQ(shown.at(2).left(older.size()).toStdString(), older.toStdString());

    ASSERT_TRUE(QDir(VersionRecord::parse(lines.at(2)).folder()).removeRecursively());
    shown = reasonsShown(name);
    EXPECT_EQ(versionLines(name), lines.mid(0, 2));
    ASSERT_EQ(shown.size(), 2);
    for (const QString& row : shown)
        EXPECT_TRUE(
            row.startsWith("It no longer restores whole: a copy it stands on is no longer listed, such as "))
            << row.toStdString();
}

// A version kept beyond the number as the holder of a copy the newest version stands on may
// itself stand on a version that went (a holder of a holder is not kept): its row says both
// why it is kept and that it no longer restores whole.
TEST_F(KeptVersionReason, AKeptHolderThatNoLongerRestoresWholeSaysBoth) {
    ScriptedMessageBoxes boxes;
    const QString name = "Holder";
    const QString dest = dir.filePath(name);
    BackupSet set = basicSet(name);
    set.BackupType = 1;
    set.Incremental = true;
    set.Compression = 0;
    set.RotationType = 2;
    keepTimestampedVersions(set, dest, 1);
    QDir().mkpath(dest);
    // The large file holds most of the set's bytes: no run takes it again to free a version.
    put("large.bin", bytes(40000, 1));
    for (int i = 1; i <= 3; ++i)
        put(QString("f%1.txt").arg(i), QByteArray("file ") + QByteArray::number(i) + "\n");
    writeSet(set, {source});
    run(name);
    put("large.bin", bytes(40000, 2));
    run(name); // stands on the first version for the small files
    for (int i = 1; i <= 3; ++i)
        put(QString("f%1.txt").arg(i), QByteArray("changed ") + QByteArray::number(i) + "\n");
    run(name); // stands on the second for the large file: the first goes
    if (HasFatalFailure())
        return;
    const QStringList lines = versionLines(name);
    ASSERT_EQ(lines.size(), 2) << lines.join("\n").toStdString();
    const QStringList shown = reasonsShown(name);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown.at(0).toStdString(), "");
    const QString kept = "Kept beyond the number of versions to keep: it holds the copy of 1 file that the "
                         "version of " +
                         VersionRecord::parse(lines.at(0)).made() + " stands on, such as ";
    EXPECT_EQ(shown.at(1).left(kept.size()).toStdString(), kept.toStdString());
    EXPECT_TRUE(shown.at(1).contains(
        ". It no longer restores whole: a copy it stands on is no longer listed, such as " + source + "/f"))
        << shown.at(1).toStdString();
}

// Files that only versions beyond the number kept hold go again only with a run that takes
// something new: a run that finds nothing new says nothing of taking them, and the next run
// with a change takes them, after which those versions go.
TEST_F(KeptVersionReason, FilesTakenAgainToFreeOldVersionsGoOnlyWithARunThatTakesSomething) {
    ScriptedMessageBoxes boxes;
    const QString name = "Freeing";
    const QString dest = dir.filePath(name);
    BackupSet set = basicSet(name);
    set.BackupType = 1;
    set.Incremental = true;
    set.Compression = 0;
    set.RotationType = 2;
    keepTimestampedVersions(set, dest, 1);
    QDir().mkpath(dest);
    put("large.bin", bytes(40000, 1));
    for (int i = 1; i <= 3; ++i)
        put(QString("f%1.txt").arg(i), QByteArray("file ") + QByteArray::number(i) + "\n");
    writeSet(set, {source});
    run(name);
    put("large.bin", bytes(40000, 2));
    run(name); // the first version stays beyond the number as the small files' holder
    ASSERT_EQ(versionLines(name).size(), 2);
    const QString retake = "Only versions beyond the number to keep hold the copy of 3 files; taken again, "
                           "those versions can be deleted.  Backing up those files again.";

    QFile::remove(AppPaths::inProgramFolder("status.log"));
    run(name);
    EXPECT_EQ(statsValue(name, "Status"), "No files have changed since the last backup");
    EXPECT_TRUE(statusLog().contains("No files have changed since the last backup.  Aborting."));
    EXPECT_FALSE(statusLog().contains("Backing up those files again.")) << statusLog().toStdString();
    EXPECT_EQ(versionLines(name).size(), 2);

    QFile::remove(AppPaths::inProgramFolder("status.log"));
    put("large.bin", bytes(40000, 3));
    run(name);
    EXPECT_EQ(statsValue(name, "Status"), "Success");
    EXPECT_TRUE(statusLog().contains(retake)) << statusLog().toStdString();
    EXPECT_EQ(versionLines(name).size(), 1) << versionLines(name).join("\n").toStdString();
}

} // namespace
