// Sets that deliver every run to every destination, where one destination is not what the
// others are:
// - one destination away for three runs (its disk not connected: the folder gone, its
//   parent left; on a server, its folder not there), then back. Each of those runs fails
//   for it as before, and the destination that is there gets only what changed: a few
//   changed bytes never copy the unchanged 1 MB file again. Once back, the destination gets
//   what it missed, again without that file;
// - the large file changed once while one destination is away (its disk not connected, its
//   server folder not there, or its server not running), then runs with nothing changed:
//   the destination that is there gets the change once, and no version of the same state
//   after it that would push its earlier versions out; each of those runs fails for the one
//   away and says so. Once back, it gets the large file;
// - the FTP server first and a folder after it (also with a second server last), where the
//   user empties the server's folder: the next run gives the server every file again,
//   also when nothing changed.
// After every run each version the set lists restores through the windows as its run saw
// it (the every-layout fixture's check), and the newest version of each destination
// restores whole from that destination alone.
#include "EveryLayoutTable.h"
#include "WrittenBelow.h"

namespace {

// The set's one large file, never changed after the first run.
constexpr qint64 kBigFile = 1024 * 1024;
// What a run that takes the small changed file writes into one destination: that file (or
// its archive) and what the run keeps beside it; far below the large file.
constexpr qint64 kChangesOnly = 64 * 1024;

class EveryDestinationTable : public LayoutTable {
protected:
    // The set with its destinations in this order: on the server (true) or a folder.
    // The rows are incremental, to every destination in each run.
    void writeSetTo(const QList<bool>& onServer) {
        BackupSet set = rowSet();
        set.DestCount = int(onServer.size());
        while (places.size() < onServer.size()) {
            places << QString("d%1").arg(places.size() + 1);
            QDir().mkpath(destinationFolder(int(places.size())));
        }
        for (int d = 1; d <= set.DestCount; ++d) {
            DestinationSlot slot = slotFor(places.at(d - 1));
            if (!onServer.at(d - 1)) {
                slot = DestinationSlot{};
                slot.Type = 1;
                slot.LocalFolder = destinationFolder(d);
            }
            set.Destinations[size_t(d)] = slot;
        }
        RunTest::writeSet(set, {folderA, folderB});
    }
};

// ---- one destination away for three runs ----

// The every-destination incremental layouts of the every-layout table (the one archive
// without timestamp folders packs every file each run by design and is not among them),
// and copies into timestamp folders, open on a folder and encrypted on the server. A
// destination that is away keeps its versions whatever the number kept, one included.
std::vector<Layout> awayLayouts() {
    std::vector<Layout> rows;
    for (const Layout& l : layouts())
        if (l.everyDestination && l.incremental)
            rows.push_back(l);
    rows.push_back({Copies, true, true, true, false, false, 2});
    rows.push_back({Copies, true, true, true, true, true, 2});
    return rows;
}

class DestinationAwayEachRun : public EveryDestinationTable {
protected:
    // The bytes each run wrote into destinations 1 and 2, for the messages.
    std::string written(size_t run, qint64 first, qint64 second) const {
        return "run " + std::to_string(run) + " wrote " + std::to_string(first) +
               " bytes into destination 1, " + std::to_string(second) + " into destination 2";
    }

    // A run while destination 2's disk is not connected (its folder gone, its parent
    // left), or, with `serverStopped`, while its FTP server does not run: the run fails for
    // it and says why and the way on, also when nothing changed, and makes nothing in its
    // place. Every version the set lists then restores.
    void runWithTheSecondAway(size_t run, bool serverStopped = false) {
        const QString folder = destinationFolder(2);
        const quint16 port = peer ? peer->port() : 0;
        if (serverStopped) {
            // The port stays bound by this process (FtpPeer keeps it), so a connection to it
            // is refused as by a stopped server and no other test's server takes it meanwhile.
            peer.reset();
        } else
            ASSERT_TRUE(QDir().rename(folder, folder + ".unplugged"));
        const QStringList linesBefore = RunTest::versionLines(kSet);
        RunTest::SummaryWatch summary;
        RunTest::runByHand(*main, *scheduler, kSet);
        const QString status = RunTest::statsValue(kSet, "Status");
        EXPECT_TRUE(status.startsWith("FAILURE ")) << status.toStdString();
        if (serverStopped) {
            EXPECT_TRUE(status.contains("Could not connect to 127.0.0.1")) << status.toStdString();
        } else {
            EXPECT_TRUE(status.contains(layout().ftp ? "Could not open the FTP folder /" + places.at(1)
                                                     : folder + ": not found. Connect it again"))
                << status.toStdString();
            EXPECT_TRUE(status.contains("out of the set's destinations in its settings"))
                << status.toStdString();
        }
        EXPECT_FALSE(summary.text().startsWith("Backup Successful")) << summary.text().toStdString();
        ASSERT_FALSE(main->rows.empty());
        EXPECT_TRUE(main->rows.front().red) << "the set's row is not marked as failed";
        if (serverStopped) {
            // Started again on its port to look at what every version holds.
            peer = FtpPeer::onPort(port, destRoot, "tester", "secret");
            ASSERT_TRUE(peer->started()) << peer->errorText().toStdString();
        } else {
            ASSERT_FALSE(QFileInfo::exists(folder)) << "the destination folder was made anew";
            // Connected again to look at what every version holds; away again for the next run.
            ASSERT_TRUE(QDir().rename(folder + ".unplugged", folder));
        }
        noteVersions(run, linesBefore, true);
        expectEveryVersionRestores(run);
    }

    void walkAChangeWhileAway(bool serverStopped);
};

TEST_P(DestinationAwayEachRun, TheDestinationThereGetsOnlyTheChangesAndTheOneBackWhatItMissed) {
    ScriptedMessageBoxes boxes;
    const QDateTime first = firstRunTime();
    startTheSet(first);
    put(folderB + "/big.bin", RestoreTest::randomBytes(kBigFile, 9), first.addSecs(-600));
    const QString small = folderA + "/a1.txt";
    const size_t awayFrom = 2, backAt = 5, last = 6;

    for (size_t run = 0; run <= last; ++run) {
        const bool away = run >= awayFrom && run < backAt;
        SCOPED_TRACE(testing::Message()
                     << "run " << run << ", after " << eventName(run == 0 ? Event::First : Event::Changed)
                     << (away            ? ", destination 2 away"
                         : run == backAt ? ", destination 2 back"
                                         : ""));
        const QDateTime at = first.addSecs(60 * qint64(run));
        Clock::setFixed(at);
        if (run > 0)
            put(small, QByteArray("v") + QByteArray::number(qint64(run)) + "\n", at.addSecs(-5));
        const WrittenBelow::Tree before1 = WrittenBelow::treeOf(destinationFolder(1)),
                                 before2 = WrittenBelow::treeOf(destinationFolder(2));
        if (!away)
            runAndCheck(run, Outcome::Success);
        else
            runWithTheSecondAway(run);
        if (HasFatalFailure())
            return;
        const qint64 into1 = WrittenBelow::bytes(before1, WrittenBelow::treeOf(destinationFolder(1)));
        const qint64 into2 = WrittenBelow::bytes(before2, WrittenBelow::treeOf(destinationFolder(2)));
        RecordProperty("run" + std::to_string(run), written(run, into1, into2));
        if (run == 0) {
            EXPECT_GT(into1, kBigFile) << written(run, into1, into2);
            EXPECT_GT(into2, kBigFile) << written(run, into1, into2);
            continue;
        }
        EXPECT_GT(into1, 0) << written(run, into1, into2);
        EXPECT_LT(into1, kChangesOnly) << written(run, into1, into2);
        EXPECT_LT(into2, kChangesOnly) << written(run, into1, into2);
        if (away) {
            EXPECT_EQ(into2, 0) << written(run, into1, into2);
        } else {
            EXPECT_GT(into2, 0) << written(run, into1, into2);
            expectNewestOfEachDestinationWhole(run);
        }
        if (HasFatalFailure())
            return;
    }
}

// The large file changed once while destination 2 is away, then runs with nothing
// changed. The destination that is there gets the change once and then no version of the
// same state, so that no run pushes its versions from before the change out; each of
// those runs fails for the one away. Once back, it gets the large file it missed.
void DestinationAwayEachRun::walkAChangeWhileAway(bool serverStopped) {
    ScriptedMessageBoxes boxes;
    const QDateTime first = firstRunTime();
    startTheSet(first);
    if (serverStopped)
        writeSetTo({false, true});
    const QString big = folderB + "/big.bin";
    put(big, RestoreTest::randomBytes(kBigFile, 9), first.addSecs(-600));
    const size_t changedAt = 1, backAt = 4, last = 5;
    QStringList linesAfterTheChange;

    for (size_t run = 0; run <= last; ++run) {
        const bool away = run >= changedAt && run < backAt;
        SCOPED_TRACE(testing::Message()
                     << "run " << run << (run == changedAt ? ", the large file changed" : ", nothing changed")
                     << (away            ? ", destination 2 away"
                         : run == backAt ? ", destination 2 back"
                                         : ""));
        const QDateTime at = first.addSecs(60 * qint64(run));
        Clock::setFixed(at);
        if (run == changedAt)
            put(big, RestoreTest::randomBytes(kBigFile, 10), at.addSecs(-5));
        const WrittenBelow::Tree before1 = WrittenBelow::treeOf(destinationFolder(1)),
                                 before2 = WrittenBelow::treeOf(destinationFolder(2));
        if (!away)
            runAndCheck(run, run == 0 || run == backAt ? Outcome::Success : Outcome::NothingOrSuccess);
        else
            runWithTheSecondAway(run, serverStopped);
        if (HasFatalFailure())
            return;
        const qint64 into1 = WrittenBelow::bytes(before1, WrittenBelow::treeOf(destinationFolder(1)));
        const qint64 into2 = WrittenBelow::bytes(before2, WrittenBelow::treeOf(destinationFolder(2)));
        RecordProperty("run" + std::to_string(run), written(run, into1, into2));
        const QStringList lines = RunTest::versionLines(kSet);
        if (run == 0)
            continue;
        if (run == changedAt) {
            EXPECT_GE(into1, kBigFile) << written(run, into1, into2);
            EXPECT_LT(into1, kBigFile + kChangesOnly) << written(run, into1, into2);
            EXPECT_EQ(into2, 0) << written(run, into1, into2);
            linesAfterTheChange = lines;
        } else if (away) {
            EXPECT_EQ(into1, 0) << written(run, into1, into2);
            EXPECT_EQ(into2, 0) << written(run, into1, into2);
            EXPECT_EQ(lines, linesAfterTheChange) << "a run with nothing changed made or pruned versions";
        } else if (run == backAt) {
            EXPECT_GE(into2, kBigFile) << written(run, into1, into2);
            expectNewestOfEachDestinationWhole(run);
        } else {
            EXPECT_EQ(into1, 0) << written(run, into1, into2);
            EXPECT_EQ(into2, 0) << written(run, into1, into2);
            EXPECT_EQ(RunTest::statsValue(kSet, "Status"), "No files have changed since the last backup");
        }
        // Destination 1's version from before the change stays while the set keeps two.
        if (layout().stamped && layout().keep >= 2 && run < backAt) {
            bool kept = false;
            for (const QString& line : lines) {
                const auto m = made.find(keyOf(line));
                kept = kept || (m != made.end() && m->second.run == 0 &&
                                isIn(VersionFileList::locationOfLine(line), places.at(0)));
            }
            EXPECT_TRUE(kept) << "destination 1's version from before the change is gone";
        }
        if (HasFatalFailure())
            return;
    }
}

TEST_P(DestinationAwayEachRun, AChangeWhileAwayReachesTheOthersOnceAndTheirEarlierVersionsStay) {
    walkAChangeWhileAway(false);
}

// The same with a folder first and the FTP server second, the server not running.
TEST_P(DestinationAwayEachRun, AChangeWhileTheServerIsStoppedReachesTheFolderOnce) {
    if (!layout().ftp)
        GTEST_SKIP() << "the rows on the FTP server only";
    walkAChangeWhileAway(true);
}

INSTANTIATE_TEST_SUITE_P(Layouts, DestinationAwayEachRun, ::testing::ValuesIn(awayLayouts()), rowName);

// ---- the FTP server first, its folder emptied by the user ----

// The server's folder holds the set's copies (in timestamp folders or not) or its one
// archive; open or encrypted.
const Layout kServerFirst[] = {
    {Copies, true, true, true, false, true, 2},
    {OneArchive, true, true, true, true, true, 2},
    {Copies, false, true, true, true, true, 2},
    {ArchivePerFile, false, true, true, false, true, 1},
};
const Layout kServerFirstOfThree[] = {
    {Copies, true, true, true, true, true, 2},
    {Copies, false, true, true, false, true, 1},
};

class ServerEmptied : public EveryDestinationTable {
protected:
    // Everything in the first destination's folder on the server deleted by the user; the
    // folder itself stays.
    void emptyTheServerFolder() {
        const QString folder = destinationFolder(1);
        for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                                 QDir::System | QDir::NoDotAndDotDot))
            ASSERT_TRUE(entry.isDir() && !entry.isSymLink() ? QDir(entry.filePath()).removeRecursively()
                                                            : QFile::remove(entry.filePath()));
        for (auto it = planted.begin(); it != planted.end();)
            it = it->first.startsWith(folder + "/") ? planted.erase(it) : std::next(it);
    }

    void walk(const QList<bool>& onServer) {
        ScriptedMessageBoxes boxes;
        const QDateTime first = firstRunTime();
        startTheSet(first);
        writeSetTo(onServer);
        enum Step { First, Changed, EmptiedAndChanged, EmptiedOnly };
        const Step script[] = {First, Changed, EmptiedAndChanged, Changed, EmptiedOnly, Changed};
        for (size_t run = 0; run < std::size(script); ++run) {
            const Step step = script[run];
            SCOPED_TRACE(testing::Message()
                         << "run " << run
                         << (step == EmptiedAndChanged ? ", the server's folder emptied and a file saved"
                             : step == EmptiedOnly     ? ", the server's folder emptied, nothing changed"
                                                       : ""));
            const QDateTime at = first.addSecs(60 * qint64(run));
            Clock::setFixed(at);
            if (step == Changed || step == EmptiedAndChanged)
                put(run % 2 ? folderA + "/a1.txt" : folderB + "/deep/b2.txt",
                    QByteArray("saved before run ") + QByteArray::number(qint64(run)) + "\n", at.addSecs(-5));
            if (step == EmptiedAndChanged || step == EmptiedOnly) {
                emptyTheServerFolder();
                retiredAfter = run - 1; // the versions made so far lost their copies there
            }
            runAndCheck(run, Outcome::Success);
            if (HasFatalFailure())
                return;
            EXPECT_EQ(RunTest::statsValue(kSet, "Status"), "Success");
            expectNewestOfEachDestinationWhole(run);
            if (HasFatalFailure())
                return;
        }
    }
};

class ServerFirst : public ServerEmptied {};
class ServerFirstOfThree : public ServerEmptied {};

TEST_P(ServerFirst, AnEmptiedServerFolderGetsEveryFileAgain) {
    walk({true, false});
}

TEST_P(ServerFirstOfThree, AnEmptiedServerFolderGetsEveryFileAgain) {
    walk({true, false, true});
}

INSTANTIATE_TEST_SUITE_P(Layouts, ServerFirst, ::testing::ValuesIn(kServerFirst), rowName);
INSTANTIATE_TEST_SUITE_P(Layouts, ServerFirstOfThree, ::testing::ValuesIn(kServerFirstOfThree), rowName);

} // namespace
