// "Keep N" bounds an incremental set with timestamp folders: the user edits one of two
// files in turn before each run, as someone who works on a different document each day.
// Each version's set list names the version holding each file's copy; an old version stays
// only while one of the N newest names it, never because a version kept only as a holder
// names it (which would keep every version back to the first run). After every run:
// - the set lists at most keep + 2 versions per destination count (the N newest, the
//   versions holding the other edited file's newest copy, the first run's for the files
//   never edited), and once the edits repeat the destination holds no more files and
//   folders, and no more bytes, than it did then;
// - every version listed restores through the windows as its run saw the set: the N newest
//   whole, an older one kept only as a holder gives its run's bytes for what it still
//   holds and names the rest, never under "Done!".
// The rows: every layout of the every-layout table that is incremental with timestamp
// folders (copies, one archive, one archive per file; folders and FTP; keep 1 and 2).
#include "EveryLayoutTable.h"

namespace {

// Files and folders below a folder, and the bytes of its files.
struct Usage {
    qint64 entries = 0;
    qint64 bytes = 0;
};

Usage usageOf(const QString& folder) {
    Usage usage;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++usage.entries;
        if (it.fileInfo().isFile())
            usage.bytes += it.fileInfo().size();
    }
    return usage;
}

std::vector<Layout> incrementalStampedLayouts() {
    std::vector<Layout> rows;
    for (const Layout& l : layouts())
        if (l.incremental && l.stamped)
            rows.push_back(l);
    return rows;
}

class KeepBound : public LayoutTable {};

TEST_P(KeepBound, EditsInTurnKeepTheVersionsBounded) {
    ScriptedMessageBoxes boxes;
    const QDateTime first = firstRunTime();
    startTheSet(first);
    const QString edited[] = {folderA + "/a1.txt", folderB + "/deep/b2.txt"};
    const qsizetype bound = qsizetype(layout().keep + 2) * (layout().everyDestination ? 2 : 1);
    // Once every edited file was saved twice and the versions kept had their turn.
    const size_t settled = 6;
    Usage atSettled;

    for (size_t run = 0; run <= 12; ++run) {
        SCOPED_TRACE(testing::Message()
                     << "run " << run << ", after " << eventName(run == 0 ? Event::First : Event::Changed));
        const QDateTime at = first.addSecs(60 * qint64(run));
        Clock::setFixed(at);
        if (run > 0)
            put(edited[(run - 1) % 2],
                QByteArray("saved before run ") + QByteArray::number(qint64(run)) + "\n", at.addSecs(-5));
        runAndCheck(run, Outcome::Success);
        if (HasFatalFailure())
            return;

        const QStringList lines = RunTest::versionLines(kSet);
        EXPECT_LE(lines.size(), bound) << lines.join("\n").toStdString();
        const Usage usage = usageOf(destRoot);
        if (run == settled)
            atSettled = usage;
        if (run > settled) {
            EXPECT_LE(usage.entries, atSettled.entries);
            // The edits' text grows by a digit at run 10.
            EXPECT_LE(usage.bytes, atSettled.bytes + 512);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, KeepBound, ::testing::ValuesIn(incrementalStampedLayouts()), rowName);

} // namespace
