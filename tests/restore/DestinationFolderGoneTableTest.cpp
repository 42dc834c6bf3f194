// Every layout of a set on folders walked through the ends of a destination folder that is
// gone:
// - The user deletes a destination's folder to start afresh. The run fails for it and its
//   words say how to go on; in the set's editor, opened as the main window's Settings
//   opens it, the folder dialog (the destination's Details, or the destination taken out
//   and added again) offers to create the folder. Answered No, as for a disk that is not
//   connected, nothing is made and the run still fails; answered Yes, the runs after it
//   succeed and every version the set lists restores as its run saw it, or names what the
//   deleted folder took with it.
// - A run is killed (kill -9) while it copies into a destination, which leaves a hidden
//   part-written file there. The next run comes while that destination's disk is not
//   connected (the folder gone, its parent there) and sweeps what the dead run recorded;
//   once the disk is back the part-written file is gone, and nothing of the user's is
//   touched: the files in the destinations (one named like the program's part-written
//   files among them) and the sources.
// - Two disks used by turns, the next one unplugged on its turn while it lists no version
//   of the set: nothing is written on the disk below, nothing pruned.
// The killed run is this test program started again as a child, which kills itself the
// moment a part-written file appears in the destination it copies into.
#include "EveryLayoutTable.h"
#include "editors/ui/DestinationPanel.h"
#include "editors/ui/EditorWindows.h"
#include "editors/ui/frmLanAdd.h"
#include "editors/ui/frmSettings.h"
#include "mail/MailHooks.h"

#include <QApplication>
#include <QDirIterator>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTreeWidget>

#include <chrono>
#include <csignal>
#include <thread>
#include <unistd.h>

namespace {

std::vector<Layout> folderLayouts() {
    std::vector<Layout> rows;
    for (const Layout& l : layouts())
        if (!l.ftp)
            rows.push_back(l);
    return rows;
}

const QString kCreateQuestion = " is not there. Create it now?";
// A file of the user's in a destination that carries the form of a part-written file.
const QString kLookAlike = ".notes.0123abcd.part";

// The hidden part-written files below `folder` that hold at least `minSize` bytes (the
// user's look-alike left out).
// The part-written files below `folder` of at least `minSize` bytes; with `first`, the
// search ends at the first one found.
QStringList partWrittenBelow(const QString& folder, qint64 minSize = 0, bool first = false) {
    static const QRegularExpression part(QRegularExpression::anchoredPattern("\\..+\\.[0-9a-f]{8}\\.part"));
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext() && !(first && !found.isEmpty())) {
        it.next();
        if (it.fileName() != kLookAlike && part.match(it.fileName()).hasMatch() &&
            it.fileInfo().size() >= minSize)
            found << it.filePath();
    }
    return found;
}

// Answers the folder dialog's question with `createAnswer` and every other box with its
// default, and keeps what was asked.
struct Boxes {
    Boxes() {
        MsgBox::setHandler([this](const MsgBox::Request& r) {
            asked << r.text;
            return r.text.contains(kCreateQuestion) ? createAnswer : MsgBox::defaultAnswer(r);
        });
    }
    ~Boxes() { MsgBox::setHandler({}); }
    Boxes(const Boxes&) = delete;
    Boxes& operator=(const Boxes&) = delete;
    int createAnswer = MsgBox::vbNo;
    QStringList asked;
};

// Runs `step` on the modal window of type W that the next pass of the event loop finds.
template <class W> void onNextModal(const std::function<void(W*)>& step) {
    QTimer::singleShot(0, [step] {
        auto* window = qobject_cast<W*>(QApplication::activeModalWidget());
        if (!window) {
            ADD_FAILURE() << "not the window looked for";
            if (QWidget* other = QApplication::activeModalWidget())
                other->close();
            return;
        }
        step(window);
    });
}

class DestinationFolderGone : public LayoutTable {
protected:
    void SetUp() override {
        LayoutTable::SetUp();
        EditorWindows::registerAll();
    }
    void TearDown() override {
        LayoutTable::TearDown();
        MailHooks::clear();
    }

    // The destination the next run goes to first.
    int nextDestination() const {
        return everyDestination ? 1 : RunTest::statsValue(kSet, "CurrentDestination").toInt();
    }

    // The set's editor opened as the main window's Settings opens it, `step` on its
    // destination list, then Ok.
    void inEditor(const std::function<void(frmSettings*)>& step) {
        ASSERT_TRUE(SetLoader::LoadBackup(*main, kSet));
        bool done = false;
        onNextModal<frmSettings>([&](frmSettings* editor) {
            step(editor);
            done = true;
            editor->cmdOK->click();
            if (editor->isVisible()) {
                ADD_FAILURE() << "the editor refused Ok";
                editor->cmdCancel->click();
            }
        });
        EXPECT_TRUE(WindowRegistry::open("frmSettings", {{"modal", true}}).toBool());
        ASSERT_TRUE(done);
        ASSERT_TRUE(SetLoader::LoadBackup(*main, kSet));
        packing = LoadedSet.Compression;
        stamped = LoadedSet.UseTimeStamp;
        everyDestination = LoadedSet.RotationType == 2;
    }

    static void select(frmSettings* editor, int row) {
        QTreeWidget* list = editor->destinations->lvDestinations;
        ASSERT_LT(row, list->topLevelItemCount());
        list->setCurrentItem(list->topLevelItem(row));
        list->topLevelItem(row)->setSelected(true);
    }

    // Destination d's Details, Ok in its dialog.
    void confirmDetails(int d) {
        inEditor([&](frmSettings* editor) {
            select(editor, d - 1);
            bool confirmed = false;
            onNextModal<frmLanAdd>([&](frmLanAdd* dialog) {
                EXPECT_EQ(dialog->txtFolderBackup->text(), destinationFolder(d));
                dialog->cmdOK->click();
                confirmed = !dialog->isVisible();
                if (!confirmed)
                    dialog->cmdCancel->click();
            });
            editor->destinations->cmdDestDetails->click();
            EXPECT_TRUE(confirmed);
        });
    }

    // Destination d taken out, and its folder added again as the last one.
    void takeOutAndAddAgain(int d) {
        const QString folder = destinationFolder(d);
        inEditor([&](frmSettings* editor) {
            select(editor, d - 1);
            editor->destinations->cmdRemoveDest->click();
            bool added = false;
            onNextModal<frmLanAdd>([&](frmLanAdd* dialog) {
                dialog->txtFolderBackup->setText(folder);
                dialog->cmdOK->click();
                added = !dialog->isVisible();
                if (!added)
                    dialog->cmdCancel->click();
            });
            editor->destinations->mnuLocalLANFolder->trigger();
            EXPECT_TRUE(added);
        });
        places.append(places.takeAt(d - 1));
        ASSERT_EQ(LoadedSet.DestCount, int(places.size()));
        EXPECT_EQ(LoadedSet.Destinations[size_t(places.size())].LocalFolder, folder);
    }

    // Destination d's folder deleted with everything in it, as a user starting afresh.
    void deleteFolder(int d) {
        const QString folder = destinationFolder(d);
        ASSERT_TRUE(QDir(folder).removeRecursively());
        for (auto it = planted.begin(); it != planted.end();)
            it = it->first.startsWith(folder + "/") ? planted.erase(it) : std::next(it);
    }

    // A run that fails for destination `gone`, whose folder is not there: it says so, makes
    // nothing in its place and keeps every version line of it. Answers the run's status.
    QString runFailingFor(size_t run, int gone) {
        const QString folder = destinationFolder(gone);
        const QStringList linesBefore = RunTest::versionLines(kSet);
        RunTest::SummaryWatch summary;
        RunTest::runByHand(*main, *scheduler, kSet);
        const QString status = RunTest::statsValue(kSet, "Status");
        EXPECT_TRUE(status.startsWith("FAILURE ")) << status.toStdString();
        EXPECT_TRUE(status.contains(folder + ": not found. Connect it again")) << status.toStdString();
        EXPECT_FALSE(summary.text().startsWith("Backup Successful")) << summary.text().toStdString();
        EXPECT_FALSE(QFileInfo::exists(folder)) << "made by the run";
        const QStringList lines = RunTest::versionLines(kSet);
        for (const QString& line : linesBefore)
            if (isIn(VersionFileList::locationOfLine(line), places.at(gone - 1))) {
                EXPECT_TRUE(lines.contains(line)) << "dropped " << line.toStdString();
            }
        noteVersions(run, linesBefore, true);
        for (const auto& [path, bytes] : planted)
            if (!path.startsWith(folder + "/")) {
                EXPECT_EQ(RestoreTest::readFile(path), bytes) << path.toStdString();
            }
        return status;
    }
};

// --- a destination folder deleted on purpose ---

enum class Step { First, Changed, Deleted, TakenOutAndAddedAgain, DetailsConfirmed };

const char* stepName(Step s) {
    switch (s) {
    case Step::First:
        return eventName(Event::First);
    case Step::Changed:
        return eventName(Event::Changed);
    case Step::Deleted:
        return "the next destination's folder deleted, its Details answered No";
    case Step::TakenOutAndAddedAgain:
        return "the destination taken out and added again, its folder created";
    case Step::DetailsConfirmed:
        return "the destination's Details confirmed, its folder created";
    }
    return "";
}

const Step kDeletedScript[] = {
    Step::First,   Step::Changed, Step::Deleted,          Step::TakenOutAndAddedAgain,
    Step::Changed, Step::Deleted, Step::DetailsConfirmed, Step::Changed};

class DestinationDeletedOnPurpose : public DestinationFolderGone {};

TEST_P(DestinationDeletedOnPurpose, TheWayOnTheRunNamesWorks) {
    Boxes boxes;
    const QDateTime first = firstRunTime();
    startTheSet(first);
    int gone = 0; // the destination whose folder was deleted

    for (size_t run = 0; run < std::size(kDeletedScript); ++run) {
        const Step step = kDeletedScript[run];
        SCOPED_TRACE(testing::Message() << "run " << run << ", after " << stepName(step));
        const QDateTime at = first.addSecs(60 * qint64(run));
        Clock::setFixed(at);
        if (run > 0)
            put(folderA + "/a1.txt",
                QByteArray("changed before run ") + QByteArray::number(qint64(run)) + "\n", at.addSecs(-5));
        switch (step) {
        case Step::First:
        case Step::Changed:
            break;
        case Step::Deleted: {
            gone = nextDestination();
            ASSERT_TRUE(gone == 1 || gone == 2);
            deleteFolder(gone);
            // What the deleted folder held may be missing from the versions made so far.
            retiredAfter = run - 1;
            // Confirmed as it is, with No to the question: a disk not connected looks the
            // same, so nothing is made.
            boxes.createAnswer = MsgBox::vbNo;
            boxes.asked.clear();
            confirmDetails(gone);
            if (HasFatalFailure())
                return;
            EXPECT_EQ(boxes.asked.filter(destinationFolder(gone) + kCreateQuestion).size(), 1)
                << boxes.asked.join("\n").toStdString();
            EXPECT_FALSE(QFileInfo::exists(destinationFolder(gone)));
            const QString status = runFailingFor(run, gone);
            EXPECT_TRUE(status.contains("If you deleted the folder on purpose, create it again"))
                << status.toStdString();
            if (HasFatalFailure())
                return;
            continue;
        }
        case Step::TakenOutAndAddedAgain:
            boxes.createAnswer = MsgBox::vbYes;
            takeOutAndAddAgain(gone);
            gone = int(places.size());
            EXPECT_TRUE(QFileInfo(destinationFolder(gone)).isDir()) << "not created";
            break;
        case Step::DetailsConfirmed:
            boxes.createAnswer = MsgBox::vbYes;
            confirmDetails(gone);
            EXPECT_TRUE(QFileInfo(destinationFolder(gone)).isDir()) << "not created";
            break;
        }
        if (HasFatalFailure())
            return;
        runAndCheck(run, Outcome::Success);
        if (HasFatalFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, DestinationDeletedOnPurpose, ::testing::ValuesIn(folderLayouts()), rowName);

// --- a disk unplugged on its turn ---

// Two backup disks used by turns with timestamp folders, keep 1: pruning keeps the newest
// version of the kind, which lies on the other disk, so the disk whose turn comes next
// often lists none. Unplugged on its turn (its folder gone, the mount point left), the run
// fails for it with the way on, writes nothing on the disk below and prunes nothing;
// plugged in again, the runs go on and every version restores as its run saw it. The same
// once a disk was taken out of the set and put back.
enum class Turn { First, Changed, Unplugged, PluggedIn, TakenOutAndPutBack };

const char* turnName(Turn t) {
    switch (t) {
    case Turn::First:
        return eventName(Event::First);
    case Turn::Changed:
        return eventName(Event::Changed);
    case Turn::Unplugged:
        return "the next disk unplugged";
    case Turn::PluggedIn:
        return "the disk plugged in again";
    case Turn::TakenOutAndPutBack:
        return "the first disk taken out of the set and put back";
    }
    return "";
}

const Turn kTurnScript[] = {Turn::First,     Turn::Changed,   Turn::Unplugged, Turn::PluggedIn,
                            Turn::Changed,   Turn::Unplugged, Turn::PluggedIn, Turn::TakenOutAndPutBack,
                            Turn::Changed,   Turn::Unplugged, Turn::PluggedIn, Turn::Unplugged,
                            Turn::PluggedIn, Turn::Changed};

class DiskUnpluggedOnItsTurn : public DestinationFolderGone {};

// Full runs, each packing, and one incremental row.
std::vector<Layout> twoDisksInTurn() {
    return {
        {Copies, true, false, false, false, false, 1},
        {OneArchive, true, false, false, true, false, 1},
        {ArchivePerFile, true, false, false, false, false, 1},
        {Copies, true, true, false, true, false, 1},
    };
}

TEST_P(DiskUnpluggedOnItsTurn, NothingIsWrittenOnTheDiskBelowAndNothingPruned) {
    Boxes boxes;
    const QDateTime first = firstRunTime();
    startTheSet(first);
    int unplugged = 0;
    int listedNone = 0; // turns of a disk that listed no version when it was unplugged

    for (size_t run = 0; run < std::size(kTurnScript); ++run) {
        const Turn step = kTurnScript[run];
        SCOPED_TRACE(testing::Message() << "run " << run << ", after " << turnName(step));
        const QDateTime at = first.addSecs(60 * qint64(run));
        Clock::setFixed(at);
        if (run > 0)
            put(folderA + "/a1.txt",
                QByteArray("changed before run ") + QByteArray::number(qint64(run)) + "\n", at.addSecs(-5));
        switch (step) {
        case Turn::First:
        case Turn::Changed:
            break;
        case Turn::Unplugged: {
            unplugged = nextDestination();
            ASSERT_TRUE(unplugged == 1 || unplugged == 2);
            const QString folder = destinationFolder(unplugged);
            bool listed = false;
            for (const QString& line : RunTest::versionLines(kSet))
                listed = listed || liesIn(line, unplugged);
            listedNone += listed ? 0 : 1;
            ASSERT_TRUE(QDir().rename(folder, folder + ".unplugged"));
            const QStringList before = RunTest::versionLines(kSet);
            runFailingFor(run, unplugged);
            if (HasFatalFailure())
                return;
            // Its pruning deleted nothing: every version of the other disk is there.
            ASSERT_TRUE(SetLoader::LoadBackup(*main, kSet));
            EXPECT_EQ(RunTest::versionLines(kSet), before);
            for (const QString& line : before) {
                const VersionRecord v = VersionRecord::parse(line);
                if (!liesIn(line, unplugged)) {
                    EXPECT_TRUE(QFileInfo(v.folder()).isDir()) << line.toStdString();
                }
            }
            continue;
        }
        case Turn::PluggedIn: {
            const QString folder = destinationFolder(unplugged);
            ASSERT_TRUE(QDir().rename(folder + ".unplugged", folder));
            break;
        }
        case Turn::TakenOutAndPutBack:
            takeOutAndAddAgain(1);
            break;
        }
        if (HasFatalFailure())
            return;
        runAndCheck(run, Outcome::Success);
        if (HasFatalFailure())
            return;
    }
    // The full rows walk the case of a disk that lists no version on its turn.
    if (!layout().incremental) {
        EXPECT_GT(listedNone, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, DiskUnpluggedOnItsTurn, ::testing::ValuesIn(twoDisksInTurn()), rowName);

// --- a run killed while it copies into a destination ---

// The killed run: the set run by hand as the parent left it, at the parent's time, killed
// by itself while it writes the large file's part-written copy into the destination (the
// small files' copies come and go too fast to be caught reliably).
// Started only by the table below (it is skipped in an ordinary test run).
TEST(KilledCopyChild, DISABLED_RunUntilACopyIsUnderWay) {
    if (!RunTest::setUpAsChild("BREVANT_KILLED"))
        GTEST_SKIP() << "started only by the killed-copy table";
    Clock::setFixed(QDateTime::fromSecsSinceEpoch(qEnvironmentVariable("BREVANT_KILLED_AT").toLongLong()));
    const QString watched = qEnvironmentVariable("BREVANT_KILLED_WATCH");
    std::thread([watched] {
        for (;;) {
            // Killed the moment a copy is seen under way, before the scan goes on: a slow
            // scan of the rest of the tree could let the copy end first.
            if (!partWrittenBelow(watched, qint64(1) << 20, true).isEmpty())
                ::kill(::getpid(), SIGKILL);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }).detach();
    RunTest::TestMainWindow main;
    RunScheduler scheduler(main, RunTest::fastScheduler());
    RunTest::runByHand(main, scheduler, kSet);
    std::fflush(nullptr);
    ::_exit(3); // no copy was caught under way
}

class KilledCopyWaitsForItsDisk : public DestinationFolderGone {};

TEST_P(KilledCopyWaitsForItsDisk, ThePartWrittenFileGoesOnceTheDiskIsBack) {
    Boxes boxes;
    const QDateTime first = firstRunTime();
    startTheSet(first);
    const auto changeBefore = [&](size_t run) {
        const QDateTime at = first.addSecs(60 * qint64(run));
        Clock::setFixed(at);
        put(folderA + "/a1.txt", QByteArray("changed before run ") + QByteArray::number(qint64(run)) + "\n",
            at.addSecs(-5));
    };

    {
        SCOPED_TRACE("run 0, the first run");
        Clock::setFixed(first);
        runAndCheck(0, Outcome::Success);
    }
    {
        SCOPED_TRACE("run 1, after a file changed");
        changeBefore(1);
        runAndCheck(1, Outcome::Success);
    }
    if (HasFatalFailure())
        return;

    // Run 2, killed while it copies into its destination: a large file keeps the copy
    // under way long enough to be caught. The file is the killed run's alone.
    changeBefore(2);
    const int target = nextDestination();
    ASSERT_TRUE(target == 1 || target == 2);
    const QString folder = destinationFolder(target);
    const QString lookAlike = folder + "/" + kLookAlike;
    planted[lookAlike] = "the user's own, named like a part-written file\n";
    ASSERT_TRUE(RestoreTest::writeFile(lookAlike, planted[lookAlike]));
    const QString big = folderA + "/big.bin";
    ASSERT_TRUE(RestoreTest::writeFile(big, RunTest::bytes(qint64(32) << 20, 9)));
    const QStringList linesBeforeKill = RunTest::versionLines(kSet);
    {
        QProcessEnvironment env = RunTest::childEnvironment("BREVANT_KILLED");
        env.insert("BREVANT_KILLED_AT", QString::number(Clock::now().toSecsSinceEpoch()));
        env.insert("BREVANT_KILLED_WATCH", folder);
        QProcess child;
        RunTest::startChild(child, env, "KilledCopyChild.*");
        ASSERT_TRUE(child.waitForFinished(180000));
        // A copy the kernel makes in a few large pieces may end between two looks of the
        // child's watch on a slow (sanitizer) build: that row has nothing to sweep.
        if (child.exitStatus() != QProcess::CrashExit)
            GTEST_SKIP() << "no copy was caught under way";
    }
    const QStringList left = partWrittenBelow(folder);
    // On a loaded machine the child may be caught just as its copy took its name: this row
    // then has nothing to sweep (the other rows and the normal build do).
    if (left.isEmpty())
        GTEST_SKIP() << "the killed run left no part-written file: caught after its copy ended";
    ASSERT_TRUE(QFile::remove(big));
    // Copies a run without timestamp folders wrote over before it was killed.
    noteVersions(2, linesBeforeKill, true);

    // Run 3: the destination's disk is not connected. The run sweeps what the dead run
    // recorded, and fails for that destination.
    {
        SCOPED_TRACE("run 3, the killed run's destination not connected");
        changeBefore(3);
        const QString unmounted = folder + ".unmounted";
        ASSERT_TRUE(QDir().rename(folder, unmounted));
        runFailingFor(3, target);
        for (const QString& f : left)
            EXPECT_TRUE(QFileInfo::exists(unmounted + f.mid(folder.size()))) << f.toStdString();
        ASSERT_TRUE(QDir().rename(unmounted, folder));
    }
    if (HasFatalFailure())
        return;

    // The disk is back: the next sweep takes the part-written file, and the runs go on.
    for (size_t run = 4; run <= 5; ++run) {
        SCOPED_TRACE(testing::Message() << "run " << run << ", the destination back");
        changeBefore(run);
        runAndCheck(run, Outcome::Success);
        if (HasFatalFailure())
            return;
        for (const QString& f : left)
            EXPECT_FALSE(QFileInfo::exists(f)) << "left for good: " << f.toStdString();
        EXPECT_EQ(partWrittenBelow(destRoot), QStringList());
        for (const auto& [path, bytes] : now)
            EXPECT_EQ(RestoreTest::readFile(path), bytes) << path.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, KilledCopyWaitsForItsDisk, ::testing::ValuesIn(folderLayouts()), rowName);

} // namespace
