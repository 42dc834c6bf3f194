// A run killed the moment it has saved a version line to the set file: the version that line
// names restores as its run saw it, every file, "Done!", with the program started afresh,
// and the runs go on as ever. A version's line stands only with its lists, whether the
// version has a place of its own (a timestamp folder) or takes the place of the one its
// destination held.
#include "EveryLayoutTable.h"
#include "engine/run/VersionLineTesting.h"

#include <QProcess>

#include <csignal>
#include <unistd.h>

namespace {

// The killed run: the set run by hand as the parent left it, at the parent's time, killed by
// itself right after it saved the version line of destination BREVANT_BETWEEN_SLOT (0: the
// first line it saves). Started only by the table below (skipped in an ordinary test run).
TEST(KilledBetweenLineAndListsChild, DISABLED_RunUntilALineIsSaved) {
    if (!RunTest::setUpAsChild("BREVANT_BETWEEN"))
        GTEST_SKIP() << "started only by the killed-between table";
    Clock::setFixed(QDateTime::fromSecsSinceEpoch(qEnvironmentVariable("BREVANT_BETWEEN_AT").toLongLong()));
    const int slot = qEnvironmentVariableIntValue("BREVANT_BETWEEN_SLOT");
    VersionLineTesting::setLineSaved([slot](int saved) {
        if (slot == 0 || saved == slot)
            ::kill(::getpid(), SIGKILL);
    });
    RunTest::TestMainWindow main;
    RunScheduler scheduler(main, RunTest::fastScheduler());
    RunTest::runByHand(main, scheduler, kSet);
    std::fflush(nullptr);
    ::_exit(3); // no line was saved
}

// The layouts of the soak that found it (copies, incremental: timestamp folders to every
// destination, and no timestamp folders in turn, on folders and on the server), and the
// other packings, where the place's lists are replaced whole.
std::vector<Layout> killedLayouts() {
    return {
        {Copies, true, true, true, false, false, 1},
        {Copies, false, true, false, false, false, 1},
        {Copies, false, true, false, false, true, 1},
        {OneArchive, false, false, true, true, false, 1},
        {ArchivePerFile, false, true, true, false, false, 1},
        {ArchivePerFile, true, true, false, true, true, 2},
    };
}

// The rows are this table's own; the every-layout table's script is not walked here.
[[maybe_unused]] const auto everyLayout = &layouts;
[[maybe_unused]] const auto everyEvent = &eventName;

class KilledBetweenLineAndLists : public LayoutTable {};

TEST_P(KilledBetweenLineAndLists, TheVersionOfTheSavedLineRestoresWhole) {
    ScriptedMessageBoxes boxes;
    const QDateTime first = firstRunTime();
    startTheSet(first);
    const auto at = [&](size_t run) {
        Clock::setFixed(first.addSecs(60 * qint64(run)));
        return Clock::now().addSecs(-5);
    };
    {
        SCOPED_TRACE("run 0, the first run");
        at(0);
        runAndCheck(0, Outcome::Success);
    }
    {
        SCOPED_TRACE("run 1, after a file changed");
        put(folderA + "/a1.txt", "changed before run 1\n", at(1));
        runAndCheck(1, Outcome::Success);
    }
    if (HasFatalFailure())
        return;

    // Run 2: a file changed and one added; the run is killed right after saving its last
    // version line (without timestamp folders it writes into the place of destination 1's
    // version, made by run 0).
    const QDateTime changed = at(2);
    put(folderA + "/a2.bin", RestoreTest::randomBytes(3100, 7), changed);
    put(folderA + "/new7.txt", "added before run 2\n", changed);
    const QStringList linesBefore = RunTest::versionLines(kSet);
    {
        QProcessEnvironment env = RunTest::childEnvironment("BREVANT_BETWEEN");
        env.insert("BREVANT_BETWEEN_AT", QString::number(Clock::now().toSecsSinceEpoch()));
        env.insert("BREVANT_BETWEEN_SLOT", QString::number(everyDestination ? 2 : 0));
        QProcess child;
        RunTest::startChild(child, env, "KilledBetweenLineAndListsChild.*");
        ASSERT_TRUE(waitUntil([&] { return child.state() == QProcess::NotRunning; }, 180000));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << "the run ended without saving its line";
    }
    ASSERT_NE(RunTest::versionLines(kSet), linesBefore);
    noteVersions(2, linesBefore, false);
    {
        SCOPED_TRACE("the program started afresh after the killed run");
        restartProgram();
        expectEveryVersionRestores(2);
    }
    if (HasFatalFailure())
        return;
    {
        SCOPED_TRACE("run 3, after a file changed");
        put(folderA + "/a1.txt", "changed before run 3\n", at(3));
        runAndCheck(3, Outcome::Success);
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, KilledBetweenLineAndLists, ::testing::ValuesIn(killedLayouts()), rowName);

} // namespace
