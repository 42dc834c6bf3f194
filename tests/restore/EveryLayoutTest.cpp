// Every layout of a set walked through the events that break backups. Each row of the table
// is one layout: packing (copies, one archive, one archive per file), timestamp folders or
// not, full or incremental, one destination per run in turn or every destination in each
// run, encrypted or not, on folders or on an FTP server, one or two versions to keep. Each
// row runs the same script of runs with an event before each: a file changed, added,
// deleted; a source folder away for one run and back; a destination failing once; the
// password changed; the packing changed; the program started afresh; a file and a folder
// deleted, then a run with nothing changed and one with a change; timestamp folders
// switched on and off again (off and on for timestamped rows); every destination in each
// run switched on and off again (off and on for those rows); a destination moved to a new
// empty place, the old one then taken away; a destination added; an entry folder that
// cannot be opened. After every run it checks what every layout must keep:
// - each version the set lists, restored through the windows the main window opens, gives
//   the set as the run that made it saw it, byte for byte, and never another run's copy;
//   a file it cannot give it names, and it does not end "Done!". The newest version, and
//   each timestamped version of the runs the set keeps, gives every file. A version that
//   stands on its own is restored from its own destination alone;
// - a run that left something out or could not store it is no plain success;
// - the user's own files in the destinations, named like the program's, stay as they are.
#include "EveryLayoutTable.h"

namespace {

// The events in the order each row meets them, one run after each. After the packing
// changed every file's copy lies in that run's version; the deeper file changes next, so
// that the file and the folder deleted then are all that version still holds the newest
// copy of, and the run after the deletion finds nothing changed.
const Event kScript[] = {Event::First,
                         Event::Changed,
                         Event::Added,
                         Event::Deleted,
                         Event::FolderAway,
                         Event::FolderBack,
                         Event::DestinationFails,
                         Event::Changed,
                         Event::PasswordChanged,
                         Event::PackingChanged,
                         Event::Restarted,
                         Event::Changed,
                         Event::DeepChanged,
                         Event::FileAndFolderDeleted,
                         Event::Changed,
                         Event::TimestampsSwitched,
                         Event::TimestampsBack,
                         Event::RotationSwitched,
                         Event::RotationBack,
                         Event::DestinationMoved,
                         Event::DestinationAdded,
                         Event::EntryUnopenable,
                         Event::Changed};

class EveryLayout : public LayoutTable {};

TEST_P(EveryLayout, EveryFileStaysRestorableThroughTheEvents) {
    ScriptedMessageBoxes boxes;
    const QDateTime first = firstRunTime();
    startTheSet(first);

    for (size_t run = 0; run < std::size(kScript); ++run) {
        const Event event = kScript[run];
        SCOPED_TRACE(testing::Message() << "run " << run << ", after " << eventName(event));
        const QDateTime at = first.addSecs(60 * qint64(run));
        const QDateTime changed = at.addSecs(-5);
        const QByteArray changedBytes =
            QByteArray("changed before run ") + QByteArray::number(qint64(run)) + "\n";
        Clock::setFixed(at);
        int failing = 0; // the destination that fails in this run
        switch (event) {
        case Event::First:
            break;
        case Event::Changed:
            put(folderA + "/a1.txt", changedBytes, changed);
            break;
        case Event::Added:
            put(folderA + "/new/added.txt", changedBytes, changed);
            break;
        case Event::Deleted:
            ASSERT_TRUE(QFile::remove(folderA + "/a2.bin"));
            now.erase(folderA + "/a2.bin");
            put(folderB + "/b1.bin", RestoreTest::randomBytes(2100, 3), changed);
            break;
        case Event::FolderAway: // an unplugged disk: its files are still the user's
            put(folderA + "/a1.txt", changedBytes, changed);
            ASSERT_TRUE(QDir().rename(folderB, folderB + ".away"));
            break;
        case Event::FolderBack:
            ASSERT_TRUE(QDir().rename(folderB + ".away", folderB));
            put(folderA + "/new/added.txt", changedBytes, changed);
            break;
        case Event::DestinationFails: // its disk is away, a file stands where its folder was
            put(folderB + "/deep/b2.txt", changedBytes, changed);
            failing = everyDestination ? 2 : RunTest::statsValue(kSet, "CurrentDestination").toInt();
            ASSERT_TRUE(failing == 1 || failing == 2);
            ASSERT_TRUE(QDir().rename(destinationFolder(failing), destinationFolder(failing) + ".away"));
            ASSERT_TRUE(RestoreTest::writeFile(destinationFolder(failing), "not a folder"));
            break;
        case Event::PasswordChanged: // or encryption switched on
            put(folderA + "/a1.txt", changedBytes, changed);
            edit([](SettingsForm& f) {
                f.cmbProtection = 1;
                f.txtBFPassword = f.txtBFConfirmation = "key two";
            });
            break;
        case Event::PackingChanged:
            put(folderB + "/b1.bin", RestoreTest::randomBytes(2200, quint32(run)), changed);
            edit([this](SettingsForm& f) { f.optCompressionType = (packing + 1) % 3; });
            break;
        case Event::Restarted:
            restartProgram();
            put(folderA + "/a1.txt", changedBytes, changed);
            break;
        case Event::DeepChanged:
            put(folderB + "/deep/b2.txt", changedBytes, changed);
            break;
        case Event::FileAndFolderDeleted: // by mistake; nothing else changes
            ASSERT_TRUE(QFile::remove(folderB + "/b1.bin"));
            ASSERT_TRUE(QDir(folderA + "/new").removeRecursively());
            now.erase(folderB + "/b1.bin");
            now.erase(folderA + "/new/added.txt");
            break;
        case Event::TimestampsSwitched: // on, or off for a timestamped row
        case Event::TimestampsBack:
            put(event == Event::TimestampsSwitched ? folderB + "/deep/b2.txt" : folderA + "/a1.txt",
                changedBytes, changed);
            edit([](SettingsForm& f) { f.chkTimestamps = !f.chkTimestamps; });
            break;
        case Event::RotationSwitched: // every destination, or one in turn for those rows
        case Event::RotationBack:
            put(event == Event::RotationSwitched ? folderB + "/deep/b2.txt" : folderA + "/a1.txt",
                changedBytes, changed);
            edit([](SettingsForm& f) { f.optRotation = 1 - f.optRotation; });
            break;
        case Event::DestinationMoved: // to a new disk; the old one goes after this run
            put(folderB + "/deep/b2.txt", changedBytes, changed);
            moveFirstDestination("d3");
            break;
        case Event::DestinationAdded:
            put(folderA + "/a1.txt", changedBytes, changed);
            addDestination("d4");
            break;
        case Event::EntryUnopenable: // a stale mount: there, but it cannot be opened
            put(folderA + "/a1.txt", changedBytes, changed);
            DirSearchTesting::setOpenFailure(
                [this](const QString& folder) { return folder == folderB + "/" ? EACCES : 0; });
            break;
        }
        if (HasFatalFailure())
            return;

        const bool entryFails = event == Event::FolderAway || event == Event::EntryUnopenable;
        runAndCheck(run,
                    entryFails                             ? Outcome::EntryFails
                    : event == Event::DestinationFails     ? Outcome::Fails
                    : event == Event::FileAndFolderDeleted ? Outcome::NothingOrSuccess
                                                           : Outcome::Success,
                    failing);
        if (HasFatalFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, EveryLayout, ::testing::ValuesIn(layouts()), rowName);

} // namespace
