// Incremental sets that go to two disks in turn, one destination per run, as a user keeps
// them: the disk whose turn it is plugged in, the other one put away.
// - Swapped by the calendar, with and without timestamp folders: after a few runs with both
//   disks plugged in (the last ones with nothing new for either), the disk of the week is
//   the one whose turn it is, over eight runs with quiet runs between. A run with nothing
//   new for its disk moves the turn on as a delivery does; every run succeeds, and each
//   quiet one leaves both disks as they were.
// - A set the previous release ran, timestamp folders, keep 1: its lines and lists as that
//   release wrote them, without the record of where its runs went, and its one listed
//   version on the second disk. The first disk unplugged on its turn is away: nothing is
//   written on the disk below it, and the other disk's only version is not pruned.
// After every run each version the set lists restores through the windows as its run saw
// it (the every-layout fixture's check).
#include "EveryLayoutTable.h"
#include "WrittenBelow.h"

namespace {

class InTurnDisks : public LayoutTable {
protected:
    QStringList linesIn(int d) const {
        QStringList in;
        for (const QString& line : RunTest::versionLines(kSet))
            if (isIn(VersionFileList::locationOfLine(line), places.at(d - 1)))
                in << line;
        return in;
    }

    // Disk d put away (its folder not there) for the next run, and plugged in right after.
    void unplugForTheRun(int d) {
        const QString folder = destinationFolder(d);
        ASSERT_TRUE(QDir().rename(folder, folder + ".unplugged"));
        afterRun = [folder] {
            EXPECT_FALSE(QFileInfo::exists(folder)) << "the destination folder was made anew";
            ASSERT_TRUE(QDir().rename(folder + ".unplugged", folder));
        };
    }

    // The disk, and what a run wrote on each disk and the lines of each before and after.
    struct Gained {
        qint64 bytes[2] = {0, 0};
        QStringList before[2], after[2];
    };
    Gained runOnDisks(size_t run, Outcome outcome, int unplugged) {
        Gained g;
        WrittenBelow::Tree trees[2];
        for (int d = 1; d <= 2; ++d) {
            trees[d - 1] = WrittenBelow::treeOf(destinationFolder(d));
            g.before[d - 1] = linesIn(d);
        }
        afterRun = nullptr;
        if (unplugged)
            unplugForTheRun(unplugged);
        if (HasFatalFailure())
            return g;
        runAndCheck(run, outcome);
        for (int d = 1; d <= 2; ++d) {
            g.bytes[d - 1] = WrittenBelow::bytes(trees[d - 1], WrittenBelow::treeOf(destinationFolder(d)));
            g.after[d - 1] = linesIn(d);
        }
        return g;
    }

    // Nothing written on disk d, and no version of it added (pruning may take one away).
    static void expectNothingOn(const Gained& g, int d) {
        SCOPED_TRACE(testing::Message() << "disk " << d);
        EXPECT_EQ(g.bytes[d - 1], 0);
        for (const QString& line : g.after[d - 1])
            EXPECT_TRUE(g.before[d - 1].contains(line)) << "a version made: " << line.toStdString();
    }

    QString turn() const { return RunTest::statsValue(kSet, "CurrentDestination"); }
};

// ---- two disks swapped by the calendar ----

class SwappedByTheCalendar : public InTurnDisks {};

std::vector<Layout> calendarRows() {
    return {
        {Copies, true, true, false, false, false, 2},
        {Copies, false, true, false, false, false, 1},
        {OneArchive, false, true, false, true, false, 1},
        {ArchivePerFile, true, true, false, true, false, 2},
    };
}

TEST_P(SwappedByTheCalendar, EveryRunGoesToTheDiskOfTheWeek) {
    ScriptedMessageBoxes boxes;
    const QDateTime first = firstRunTime();
    startTheSet(first);
    if (HasFatalFailure())
        return;
    // Runs 0 to 4 with both disks plugged in: the first runs into each, a file changed
    // before run 1, then nothing new for either disk by run 3. From run 5 on the disk of the
    // week alternates, the other one put away; a file changes before runs 5, 8 and 11.
    constexpr size_t kBothPlugged = 5;
    constexpr size_t kRuns = kBothPlugged + 8;
    for (size_t run = 0; run < kRuns; ++run) {
        const int disk = int(run % 2) + 1;
        SCOPED_TRACE(testing::Message() << "run " << run << " to disk " << disk);
        const QDateTime at = first.addSecs(60 * qint64(run));
        Clock::setFixed(at);
        EXPECT_EQ(turn(), QString::number(disk)) << "the set asks for the other disk";
        const bool change = run == 1 || (run >= kBothPlugged && run % 3 == 2);
        if (change)
            put(run % 2 ? folderB + "/deep/b2.txt" : folderA + "/a1.txt",
                QByteArray("saved before run ") + QByteArray::number(qint64(run)) + "\n", at.addSecs(-5));
        const Gained g = runOnDisks(run, Outcome::NothingOrSuccess, run < kBothPlugged ? 0 : 3 - disk);
        if (HasFatalFailure() || HasFailure())
            return;
        if (run > 0) // the first run's check leaves files of the user's own in both
            expectNothingOn(g, 3 - disk);
        const bool quiet =
            RunTest::statsValue(kSet, "Status") == "No files have changed since the last backup";
        if (run == 3 || run == 4) {
            EXPECT_TRUE(quiet) << "both disks hold the set as it is";
        }
        if (quiet) {
            EXPECT_FALSE(change) << "a change was not taken";
            expectNothingOn(g, disk);
        }
        // Whatever the run found for its disk, the next one goes to the other disk.
        EXPECT_EQ(turn(), QString::number(3 - disk));
        if (HasFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, SwappedByTheCalendar, ::testing::ValuesIn(calendarRows()), rowName);

// ---- a set of the previous release, without the record of where its runs went ----

class RanByThePreviousRelease : public InTurnDisks {
protected:
    // The record of where the set's runs went, which the previous release did not keep,
    // taken away: the lines and the lists stay as they are.
    void forgetWhereTheRunsWent() {
        for (int d = 1; d <= 2; ++d) {
            const QByteArray place = VersionFileList::folderLocation(destinationFolder(d)).toUtf8() + '\n';
            for (const QString& file : VersionFileList::allOf(kSet)) {
                if (RestoreTest::readFile(file) == place) {
                    ASSERT_TRUE(QFile::remove(file));
                }
            }
            ASSERT_FALSE(
                VersionFileList::hadRunAt(kSet, VersionFileList::folderLocation(destinationFolder(d))));
        }
    }
};

std::vector<Layout> previousReleaseRows() {
    return {
        {Copies, true, true, false, false, false, 1},
        {ArchivePerFile, true, true, false, true, false, 1},
    };
}

TEST_P(RanByThePreviousRelease, TheDiskUnpluggedOnItsTurnIsAway) {
    ScriptedMessageBoxes boxes;
    const QDateTime first = firstRunTime();
    startTheSet(first);
    if (HasFatalFailure())
        return;
    const QStringList files = {folderA + "/a1.txt", folderA + "/a2.bin", folderB + "/b1.bin",
                               folderB + "/deep/b2.txt"};
    // Runs 0 and 1 as the previous release made them: every file changes before run 1, so
    // that keeping one version leaves disk 1 without a listed one.
    for (size_t run = 0; run <= 1; ++run) {
        SCOPED_TRACE(testing::Message() << "run " << run);
        const QDateTime at = first.addSecs(60 * qint64(run));
        Clock::setFixed(at);
        if (run == 1)
            for (const QString& file : files)
                put(file, RestoreTest::randomBytes(1000, quint32(40 + run)), at.addSecs(-5));
        runOnDisks(run, Outcome::Success, 0);
        if (HasFatalFailure())
            return;
    }
    ASSERT_TRUE(linesIn(1).isEmpty()) << linesIn(1).join("\n").toStdString();
    ASSERT_EQ(linesIn(2).size(), 1);
    forgetWhereTheRunsWent();
    if (HasFatalFailure())
        return;

    // This release starts; a file changes and disk 1, whose turn it is, is not plugged in.
    restartProgram();
    const QDateTime at = first.addSecs(120);
    Clock::setFixed(at);
    ASSERT_EQ(turn(), "1");
    put(files.first(), "saved before run 2\n", at.addSecs(-5));
    const QStringList disk2 = QDir(destinationFolder(2)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    const Gained g = runOnDisks(2, Outcome::Fails, 1);
    if (HasFatalFailure())
        return;
    const QString status = RunTest::statsValue(kSet, "Status");
    EXPECT_TRUE(status.contains(destinationFolder(1) + ": not found")) << status.toStdString();
    expectNothingOn(g, 1);
    expectNothingOn(g, 2);
    EXPECT_EQ(g.after[1], g.before[1]) << "the other disk's only version is no longer listed";
    EXPECT_EQ(QDir(destinationFolder(2)).entryList(QDir::Dirs | QDir::NoDotAndDotDot), disk2)
        << "the other disk's only version was pruned";
}

INSTANTIATE_TEST_SUITE_P(Rows, RanByThePreviousRelease, ::testing::ValuesIn(previousReleaseRows()), rowName);

} // namespace
