// Two backup disks used in turn, the second one not connected at its first turn: the run
// says it is away and writes nothing on the computer's disk below its mount point, and the
// disk gets its backup once it is plugged in. The disks are small ext4 images mounted where
// the test may mount them; the set is made through the wizard (which notes the disk each
// folder was chosen on) or written as a set of an earlier release (no note).
// - the mount point stays while the disk is out (fstab), or goes (an automounter's, with
//   the first disk mounted beside it);
// - the destination folder inside the disk, or the disk's mount point itself.
// After the second disk's delivery the newest version restores every file through the
// windows, and the computer's disk below the mount point holds nothing.
#include "../engine/RunTestSupport.h"
#include "RestoreThroughWindows.h"
#include "ScriptedMessageBoxes.h"
#include "core/DestinationDisk.h"
#include "core/VersionFileList.h"
#include "core/WindowRegistry.h"
#include "editors/ui/DestinationPanel.h"
#include "editors/ui/EditorPickers.h"
#include "editors/ui/EditorWindows.h"
#include "editors/ui/SourceTreePanel.h"
#include "editors/ui/frmLanAdd.h"
#include "editors/ui/frmWizard.h"
#include "restore/ui/RestoreWindows.h"

#include <QCheckBox>
#include <QDirIterator>
#include <QStackedWidget>
#include <QTimer>

#include <sys/mount.h>

// Named: the unity build puts this file's names beside other tests' own.
namespace disk_away_at_first_turn {

const QString kSet = "Two disks";

// A small ext4 disk at a folder, plugged in (mounted) and out. Where the test may not mount
// one, a folder stands in for it (what it holds moved to and from the mount point).
class Disk {
public:
    Disk(const QString& image, const QString& at) : image_(image), at_(at) {}
    ~Disk() {
        if (mounted_)
            ::umount2(QFile::encodeName(at_).constData(), MNT_DETACH);
    }

    // Made and plugged in; false where only a folder stands in for it.
    bool make() {
        QFile file(image_);
        real_ = file.open(QIODevice::WriteOnly) && file.resize(8 * 1024 * 1024);
        file.close();
        real_ = real_ && ran("mkfs.ext4", {"-q", "-F", image_}) && plug();
        if (!real_) {
            QFile::remove(image_);
            QDir().mkpath(image_ + "/lost+found"); // what a new disk holds
            EXPECT_TRUE(plug());
        }
        return real_;
    }
    bool plug() {
        if (!real_)
            return QDir().mkpath(QFileInfo(at_).path()) && (!QFileInfo::exists(at_) || QDir().rmdir(at_)) &&
                   QDir().rename(image_, at_);
        QDir().mkpath(at_);
        mounted_ = ran("mount", {"-o", "loop", image_, at_});
        return mounted_;
    }
    // Out, its mount point left empty or taken away.
    void unplug(bool keepMountPoint) {
        if (real_) {
            ::sync();
            ASSERT_EQ(::umount2(QFile::encodeName(at_).constData(), 0), 0) << strerror(errno);
            mounted_ = false;
            if (!keepMountPoint) {
                ASSERT_TRUE(QDir().rmdir(at_));
            }
            return;
        }
        ASSERT_TRUE(QDir().rename(at_, image_));
        if (keepMountPoint) {
            ASSERT_TRUE(QDir().mkdir(at_));
        }
    }

private:
    static bool ran(const QString& program, const QStringList& args) {
        QProcess p;
        p.start(program, args);
        return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    QString image_, at_;
    bool real_ = false;
    bool mounted_ = false;
};

// The names of the files below a folder, sorted.
QStringList filesIn(const QString& folder) {
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QFileInfo(it.next()).fileName();
    found.sort();
    return found;
}

// Every entry below a folder.
QStringList everythingBelow(const QString& folder) {
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

struct Row {
    const char* name;
    bool wizard;          // made through the wizard (it notes the disks), else a set of an earlier release
    bool mountPointStays; // while disk 2 is out
    const char* inside;   // the destination folder below the disk's mount point ("" for the mount point)
    int rotation = 1;     // 1 one destination each run, 2 every destination
    int compression = 0;  // 0 copies, 2 one archive per file (a hand-made set)
};

class DiskAwayAtFirstTurn : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override {
        RunTest::setUpProgram();
        scheduler = std::make_unique<RunScheduler>(main, RunTest::fastScheduler());
        WindowRegistry::clear();
        RestoreWindows::registerAll();
        EditorWindows::registerAll();
        source = dir.filePath("source");
        for (int f = 1; f <= 5; ++f)
            RunTest::writeFile(source + QString("/f%1.txt").arg(f), RunTest::bytes(1000 + f, f));
        mnt = dir.filePath("mnt");
        for (int d = 0; d < 2; ++d)
            disks[d] =
                std::make_unique<Disk>(dir.filePath(QString("disk%1.ext4").arg(d + 1)), mountPoint(d + 1));
    }
    void TearDown() override {
        disks[0].reset();
        disks[1].reset();
        WindowRegistry::clear();
        scheduler.reset();
        ProgressWindow::releaseAll();
    }

    QString mountPoint(int d) const { return mnt + QString("/d%1").arg(d); }
    QString folder(int d) const {
        const QString inside = QString::fromLatin1(GetParam().inside);
        return inside.isEmpty() ? mountPoint(d) : mountPoint(d) + "/" + inside;
    }

    // The set made through the wizard's windows, as a user makes it: incremental, the two
    // folders typed in the folder dialog, one destination each run.
    void makeThroughTheWizard() {
        EditorPickers::setFolderChooser([this](QWidget*) { return source; });
        bool finished = false;
        QTimer::singleShot(0, [&] {
            auto* w = shownWindow<frmWizard>();
            ASSERT_NE(w, nullptr);
            w->txtItemName->setText(kSet);
            w->chkIncremental->setChecked(true);
            w->cmdNext->click();
            w->sources->mnuFolder_Click();
            w->cmdNext->click();
            for (int d = 1; d <= 2; ++d) {
                QTimer::singleShot(0, [this, d] {
                    auto* dialog = qobject_cast<frmLanAdd*>(QApplication::activeModalWidget());
                    ASSERT_NE(dialog, nullptr);
                    dialog->txtFolderBackup->setText(folder(d));
                    dialog->cmdOK->click();
                });
                w->destinations->mnuLocalLANFolder_Click();
            }
            while (w->steps->currentIndex() < 6 && w->isVisible())
                w->cmdNext->click();
            ASSERT_EQ(w->steps->currentIndex(), 6);
            w->cmdNext->click(); // Finish
            finished = true;
        });
        EXPECT_TRUE(WindowRegistry::open("frmWizard", {{"modal", true}}).toBool());
        EditorPickers::setFolderChooser({});
        ASSERT_TRUE(finished);
    }

    // The same set as an earlier release wrote it: no note of the disks.
    void makeByHand() {
        BackupSet set = RunTest::basicSet(kSet);
        set.Compression = GetParam().compression;
        set.BackupType = 1;
        set.RotationType = GetParam().rotation;
        set.DestCount = 2;
        for (int d = 1; d <= 2; ++d) {
            set.Destinations[d].Type = 1;
            set.Destinations[d].LocalFolder = folder(d);
        }
        RunTest::writeSet(set, {source});
    }

    // One run by hand: the destination it went to, and the progress window's summary.
    int run(QString* summary) {
        const int to = RunTest::statsValue(kSet, "CurrentDestination").toInt();
        RunTest::SummaryWatch watch;
        RunTest::runByHand(main, *scheduler, kSet);
        *summary = watch.text();
        return to;
    }

    QTemporaryDir dir;
    QString source, mnt;
    std::unique_ptr<Disk> disks[2];
    RunTest::TestMainWindow main;
    std::unique_ptr<RunScheduler> scheduler;
};

TEST_P(DiskAwayAtFirstTurn, NothingIsWrittenBelowAndTheDiskGetsItsBackupOncePlugged) {
    const Row& row = GetParam();
    ScriptedMessageBoxes boxes;
    const bool firstReal = disks[0]->make();
    const bool real = disks[1]->make() && firstReal;
    // A folder standing in for a disk lies on the same file system as its mount point: only
    // an empty mount point tells that it is out.
    if (!real && (row.wizard || !row.mountPointStays))
        GTEST_SKIP() << "this row needs loop-mounted ext4 images, which this machine refuses";
    if (row.wizard)
        makeThroughTheWizard();
    else
        makeByHand();
    if (HasFatalFailure())
        return;
    EXPECT_EQ(DestinationDisk::noted(kSet, folder(2)).isEmpty(), !row.wizard);
    disks[1]->unplug(row.mountPointStays);
    if (HasFatalFailure())
        return;

    // Disk 2's first turn, the disk out: in turn the run after disk 1's, else the first.
    const bool every = row.rotation == 2;
    QString summary;
    int to = run(&summary);
    if (!every) {
        ASSERT_EQ(to, 1);
        EXPECT_EQ(RunTest::statsValue(kSet, "Status"), "Success") << summary.toStdString();
        to = run(&summary);
        ASSERT_EQ(to, 2);
    }
    EXPECT_EQ(filesIn(folder(1)).size(), 5);
    EXPECT_TRUE(RunTest::statsValue(kSet, "Status").startsWith("FAILURE"));
    EXPECT_TRUE(summary.contains(folder(2) + ": not found. Connect it again")) << summary.toStdString();
    EXPECT_EQ(everythingBelow(mountPoint(2)), QStringList()) << "written on the disk below";
    EXPECT_EQ(QFileInfo::exists(mountPoint(2)), row.mountPointStays);

    // Plugged in again: its next turn gives it its backup, on the disk.
    ASSERT_TRUE(disks[1]->plug());
    for (int tries = 0; tries < 2; ++tries)
        if (run(&summary) == 2 || every)
            break; // else disk 1's turn came first: the turn went on after the failure
    EXPECT_FALSE(RunTest::statsValue(kSet, "Status").startsWith("FAILURE")) << summary.toStdString();
    EXPECT_EQ(filesIn(folder(2)).size(), 5);

    // Its version restores every file, with disk 1 put away.
    const QStringList lines = RunTest::versionLines(kSet);
    qsizetype onDisk2 = 0;
    while (onDisk2 < lines.size() &&
           VersionFileList::locationOfLine(lines.at(onDisk2)) != VersionFileList::folderLocation(folder(2)))
        ++onDisk2;
    ASSERT_LT(onDisk2, lines.size()) << "no version on disk 2: " << lines.join("\n").toStdString();
    disks[0]->unplug(true);
    QString shown;
    const QString target = dir.filePath("restored");
    RestoreTest::restoreThroughWindows(main, kSet, int(onDisk2), -1, target, &shown);
    EXPECT_EQ(shown, "Done!");
    EXPECT_EQ(RunTest::readTree(target + source), RunTest::readTree(source));

    disks[1]->unplug(true);
    if (real) {
        EXPECT_EQ(everythingBelow(mountPoint(2)), QStringList()) << "written on the disk below";
    }
    EXPECT_TRUE(boxes.asked.isEmpty());
}

const Row kRows[] = {
    {"WizardMountPointStays", true, true, "Backups"},
    {"WizardMountPointGoes", true, false, "Backups"},
    {"WizardTheMountPointItself", true, true, ""},
    {"EarlierSetMountPointStays", false, true, "Backups"},
    {"EarlierSetMountPointGoes", false, false, "Backups"},
    {"EarlierSetEveryDestinationArchivePerFile", false, true, "Backups", 2, 2},
};

INSTANTIATE_TEST_SUITE_P(Rows, DiskAwayAtFirstTurn, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             return std::string(info.param.name);
                         });

} // namespace disk_away_at_first_turn
