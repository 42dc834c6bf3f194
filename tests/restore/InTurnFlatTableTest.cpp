// Incremental sets without timestamp folders that go to their two destinations in turn: each
// run writes its files anew in the same places, so a version never stands on the copies of
// the other destination, which that destination's next run writes over. Each row is copies
// or one archive per file, open or encrypted, on two folders or on a folder and an FTP
// server; a file changes before every run, in turn a file of A and one of B. After every
// run each version the set lists restores through the windows as its run saw it (the
// every-layout fixture's check), and the newest version of each destination restores whole
// from that destination alone, as its run saw it.
#include "EveryLayoutTable.h"

namespace {

// On the FTP rows the first destination is a folder, the second the server.
const Layout kInTurnFlat[] = {
    {Copies, false, true, false, false, false, 1},
    {ArchivePerFile, false, true, false, true, false, 1},
    {Copies, false, true, false, false, true, 1},
    {ArchivePerFile, false, true, false, true, true, 1},
};

class InTurnFlat : public LayoutTable {
protected:
    void writeFolderAndServer() {
        BackupSet set = rowSet();
        set.DestCount = 2;
        set.Destinations[1] = DestinationSlot{};
        set.Destinations[1].Type = 1;
        set.Destinations[1].LocalFolder = destinationFolder(1);
        set.Destinations[2] = slotFor(places.at(1));
        RunTest::writeSet(set, {folderA, folderB});
    }
};

TEST_P(InTurnFlat, EachDestinationsNewestVersionRestoresFromItsOwnCopies) {
    ScriptedMessageBoxes boxes;
    const QDateTime first = firstRunTime();
    startTheSet(first);
    if (layout().ftp)
        writeFolderAndServer();
    constexpr size_t kRuns = 6;
    for (size_t run = 0; run < kRuns; ++run) {
        SCOPED_TRACE(testing::Message() << "run " << run << " to destination " << (run % 2 + 1));
        const QDateTime at = first.addSecs(60 * qint64(run));
        Clock::setFixed(at);
        ASSERT_EQ(RunTest::statsValue(kSet, "CurrentDestination"), QString::number(run % 2 + 1));
        if (run > 0)
            put(run % 2 ? folderA + "/a1.txt" : folderB + "/deep/b2.txt",
                QByteArray("saved before run ") + QByteArray::number(qint64(run)) + "\n", at.addSecs(-5));
        runAndCheck(run, Outcome::Success);
        if (HasFatalFailure())
            return;
        expectNewestOfEachDestinationWhole(run, false);
        if (HasFatalFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, InTurnFlat, ::testing::ValuesIn(kInTurnFlat), rowName);

} // namespace
