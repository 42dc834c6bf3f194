// Every layout of a set walked through what happens to a backup disk: a destination the user
// empties (or a new disk mounted at its path), a destination whose disk is not
// mounted (its parent folder is there, the folder itself is not; on a server, a folder that
// is not there) and then mounted again, and a destination taken out of the set in its
// editor. After every run each version the set
// lists restores through the windows as its run saw it, or names what its destination no
// longer holds and does not end "Done!"; the newest version restores whole.
#include "EveryLayoutTable.h"

namespace {

enum class DiskEvent { First, Changed, Emptied, NotMounted, MountedAgain, DestinationRemoved };

const char* diskEventName(DiskEvent e) {
    switch (e) {
    case DiskEvent::First:
        return eventName(Event::First);
    case DiskEvent::Changed:
        return eventName(Event::Changed);
    case DiskEvent::Emptied:
        return "the destinations emptied by the user";
    case DiskEvent::NotMounted:
        return "a destination not mounted";
    case DiskEvent::MountedAgain:
        return "the destination mounted again";
    case DiskEvent::DestinationRemoved:
        return "the second destination taken out of the set";
    }
    return "";
}

// The destination removed comes when an in-turn set's next run would go to it.
const DiskEvent kScript[] = {DiskEvent::First,   DiskEvent::Changed,           DiskEvent::Emptied,
                             DiskEvent::Changed, DiskEvent::NotMounted,        DiskEvent::MountedAgain,
                             DiskEvent::Changed, DiskEvent::DestinationRemoved};

class DestinationAway : public LayoutTable {
protected:
    // Everything in the set's destination folders deleted, as a user clearing the disk;
    // the folders themselves stay.
    void emptyDestinations() {
        for (int d = 1; d <= int(places.size()); ++d) {
            const QString folder = destinationFolder(d);
            for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                                     QDir::System | QDir::NoDotAndDotDot))
                ASSERT_TRUE(entry.isDir() && !entry.isSymLink() ? QDir(entry.filePath()).removeRecursively()
                                                                : QFile::remove(entry.filePath()));
            for (auto it = planted.begin(); it != planted.end();)
                it = it->first.startsWith(folder + "/") ? planted.erase(it) : std::next(it);
        }
    }

    // A run while destination `gone`'s disk is not mounted: the run fails for it with the
    // words a source that is away gets, makes nothing in its place on the disk below, and
    // every version line of that destination stays, through the run's pruning and the
    // pruning of a load. The disk is mounted again after the run.
    void runNotMounted(size_t run, int gone) {
        const QString folder = destinationFolder(gone);
        const QString unmounted = folder + ".unmounted";
        ASSERT_TRUE(QDir().rename(folder, unmounted));
        const QStringList linesBefore = RunTest::versionLines(kSet);
        RunTest::SummaryWatch summary;
        RunTest::runByHand(*main, *scheduler, kSet);
        const QString status = RunTest::statsValue(kSet, "Status");
        EXPECT_TRUE(status.startsWith("FAILURE ")) << status.toStdString();
        // A server folder that is not there cannot be entered: the run says so, and makes
        // nothing in its place.
        EXPECT_TRUE(status.contains(layout().ftp ? "Could not open the FTP folder /" + places.at(gone - 1)
                                                 : folder + ": not found. Connect it again"))
            << status.toStdString();
        EXPECT_FALSE(summary.text().startsWith("Backup Successful")) << summary.text().toStdString();
        if (QFileInfo::exists(folder)) {
            ADD_FAILURE() << "the destination folder was made anew on the disk below";
            ASSERT_TRUE(QDir().rename(folder, folder + ".below"));
        }
        const auto expectLinesStay = [&](const char* after) {
            const QStringList lines = RunTest::versionLines(kSet);
            for (const QString& line : linesBefore)
                if (isIn(VersionFileList::locationOfLine(line), places.at(gone - 1))) {
                    EXPECT_TRUE(lines.contains(line)) << after << " dropped " << line.toStdString();
                }
        };
        expectLinesStay("the run");
        ASSERT_TRUE(SetLoader::LoadBackup(*main, kSet));
        expectLinesStay("a load");
        ASSERT_TRUE(QDir().rename(unmounted, folder));

        noteVersions(run, linesBefore, true);
        expectEveryVersionRestores(run);
        for (const auto& [path, bytes] : planted)
            EXPECT_EQ(RestoreTest::readFile(path), bytes) << path.toStdString();
    }

    // The second destination taken out in the editor; its folder and versions stay on
    // the disk, and the next run goes to the destination the set still has.
    void removeSecondDestination() {
        editWith([](frmSettingsLogic& editor) {
            editor.destinations.select(1);
            ASSERT_TRUE(editor.destinations.removeSelected());
        });
        ASSERT_EQ(LoadedSet.DestCount, 1);
        EXPECT_EQ(RunTest::statsValue(kSet, "CurrentDestination"), "1");
    }
};

TEST_P(DestinationAway, EveryVersionRestoresOrNamesWhatItsDiskNoLongerHolds) {
    ScriptedMessageBoxes boxes;
    const QDateTime first = firstRunTime();
    startTheSet(first);

    for (size_t run = 0; run < std::size(kScript); ++run) {
        const DiskEvent event = kScript[run];
        SCOPED_TRACE(testing::Message() << "run " << run << ", after " << diskEventName(event));
        const QDateTime at = first.addSecs(60 * qint64(run));
        const QDateTime changed = at.addSecs(-5);
        const QByteArray changedBytes =
            QByteArray("changed before run ") + QByteArray::number(qint64(run)) + "\n";
        Clock::setFixed(at);
        switch (event) {
        case DiskEvent::First:
            break;
        case DiskEvent::Changed:
        case DiskEvent::MountedAgain:
            put(folderA + "/a1.txt", changedBytes, changed);
            break;
        case DiskEvent::Emptied:
            // The versions made so far may have lost their copies; the ones from here on
            // hold what their runs saw. On a server, the folders below its root are emptied.
            put(folderB + "/deep/b2.txt", changedBytes, changed);
            emptyDestinations();
            retiredAfter = run - 1;
            break;
        case DiskEvent::NotMounted: {
            put(folderA + "/a1.txt", changedBytes, changed);
            const int gone = everyDestination ? 2 : RunTest::statsValue(kSet, "CurrentDestination").toInt();
            ASSERT_TRUE(gone == 1 || gone == 2);
            runNotMounted(run, gone);
            if (HasFatalFailure())
                return;
            continue;
        }
        case DiskEvent::DestinationRemoved:
            if (!everyDestination) {
                ASSERT_EQ(RunTest::statsValue(kSet, "CurrentDestination"), "2");
            }
            put(folderB + "/b1.bin", RestoreTest::randomBytes(2300, 4), changed);
            removeSecondDestination();
            break;
        }
        if (HasFatalFailure())
            return;
        runAndCheck(run, Outcome::Success);
        if (HasFatalFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, DestinationAway, ::testing::ValuesIn(layouts()), rowName);

} // namespace
