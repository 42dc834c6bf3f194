// "Keep N" where a set's two destinations differ, walked over many runs on the layouts of
// an incremental set with timestamp folders:
// - runs in turn to a folder (destination 1) and an FTP server (destination 2), with edits
//   in turn: four files never change, one is saved before every run, four others one per
//   run in turn, one every 7th run and a 200 KB file every 17th run;
// - every destination in each run (two folders), destination 2's disk filled by the user's
//   other data before run 1 and with room again before run 5: its runs fail, and it keeps
//   its newest versions while the other destination's runs go on;
// - every destination in each run, two FTP destinations on one host whose folders have the
//   same path: two servers on two ports of it, or two accounts each locked in a home of
//   its own on one server. Each keeps its own newest versions, and each version restores
//   from its own server while the other cannot give it anything;
// - runs in turn or to every destination, destination 2 taken out of the set after a few
//   runs: its newest versions stay listed with what they stand on there, within a bound,
//   and hold none of destination 1's; while its disk is put away they stay listed, and
//   once the user clears its folder none of them is listed;
// - every destination in each run, destination 2 taken out and put back at the same place
//   (two folders; two accounts on one host with the same folder, the number kept lowered
//   while it is out): while out its newest versions stay listed and nothing of it is
//   deleted, and once back its old versions go by the number.
// After every run each version the set lists restores through the windows as its run saw
// it, or names what it lacks and does not end "Done!"; the newest versions the set keeps
// restore whole, and the versions listed stay bounded. In the rows of two kinds in turn
// and of a destination taken out, a version that lacks files says in its row why it is kept.
// The shared fixture brings the every-layout table's own rows and events, unused here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include "EveryLayoutTable.h"
#pragma GCC diagnostic pop
#include "core/modGeneralPaths.h"
#include "engine/versions/VersionReader.h"

#include <sys/mount.h>
#include <sys/statvfs.h>

namespace {

class KeepEachDestination : public LayoutTable {
protected:
    void TearDown() override {
        if (!disk.isEmpty())
            ::umount2(QFile::encodeName(disk).constData(), MNT_DETACH);
        LayoutTable::TearDown();
    }

    // The set of the row, destination 1 a folder when destination 2 is on the server.
    // The rows are incremental, with timestamp folders.
    void writeMixedSet() {
        const Layout& l = layout();
        BackupSet set = rowSet();
        set.DestCount = 2;
        for (int d = 1; d <= 2; ++d)
            set.Destinations[size_t(d)] = slotFor(places.at(d - 1));
        if (l.ftp) {
            set.Destinations[1] = DestinationSlot();
            set.Destinations[1].Type = 1;
            set.Destinations[1].LocalFolder = destinationFolder(1);
        }
        RunTest::writeSet(set, {folderA, folderB});
    }

    // Destination 2 on a small disk of its own (mounted below the destinations' root).
    // False when this system does not let the test mount one.
    bool ownDiskForSecond() {
        disk = destRoot + "/disk2";
        QDir().mkpath(disk);
        if (::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=2m") != 0) {
            disk.clear();
            return false;
        }
        places[1] = "disk2/d2";
        QDir().mkpath(destinationFolder(2));
        return true;
    }

    // The user's other data fills destination 2's disk, or goes again.
    void fillSecondDisk() {
        const QString filler = disk + "/other data.bin";
        QFile file(filler);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'x');
        while (file.write(block) == block.size()) {
        }
        file.close();
        struct statvfs fs {};
        ASSERT_EQ(::statvfs(QFile::encodeName(disk).constData(), &fs), 0);
        ASSERT_EQ(fs.f_bavail, 0u);
    }
    void roomOnSecondDisk() { ASSERT_TRUE(QFile::remove(disk + "/other data.bin")); }

    // The versions the set lists in destination d, or in the folder `place` below the root.
    QStringList linesIn(int d) const { return linesAt(places.at(d - 1)); }
    QStringList linesAt(const QString& place) const {
        QStringList in;
        for (const QString& line : RunTest::versionLines(kSet))
            if (isIn(VersionFileList::locationOfLine(line), place))
                in << line;
        return in;
    }

    QString disk; // the mount point of destination 2's own disk
};

// Folder first, the server second; the packings with keep 1 and 2 and the encryption
// spread over them.
std::vector<Layout> folderAndServerInTurn() {
    return {
        {Copies, true, true, false, false, true, 2},
        {OneArchive, true, true, false, true, true, 2},
        {ArchivePerFile, true, true, false, false, true, 2},
        {Copies, true, true, false, true, true, 1},
    };
}

TEST_P(KeepEachDestination, FolderAndServerInTurnKeepWhatTheirVersionsStandOn) {
    ScriptedMessageBoxes boxes;
    wholeOrSaysWhy = true;
    const QDateTime first = firstRunTime();
    startTheSet(first);
    writeMixedSet();
    const QDateTime before = first.addSecs(-600);
    const QString daily = folderA + "/daily.txt";
    const QString docs[] = {folderA + "/doc1.txt", folderA + "/doc2.txt", folderB + "/doc3.txt",
                            folderB + "/deep/doc4.txt"};
    const QString weekly = folderB + "/weekly.txt";
    const QString big = folderA + "/big.bin";
    put(daily, "daily\n", before);
    for (const QString& doc : docs)
        put(doc, "doc\n", before);
    put(weekly, "weekly\n", before);
    put(big, RestoreTest::randomBytes(200 * 1024, 7), before);
    if (HasFatalFailure())
        return;

    for (size_t run = 0; run <= 21; ++run) {
        SCOPED_TRACE(testing::Message()
                     << "run " << run << ", after " << eventName(run == 0 ? Event::First : Event::Changed));
        const QDateTime at = first.addSecs(60 * qint64(run));
        const QDateTime changed = at.addSecs(-5);
        const QByteArray saved = QByteArray("saved before run ") + QByteArray::number(qint64(run)) + "\n";
        Clock::setFixed(at);
        if (run > 0) {
            put(daily, saved, changed);
            put(docs[(run - 1) % 4], saved, changed);
            if (run % 7 == 0)
                put(weekly, saved, changed);
            if (run % 17 == 0)
                put(big, RestoreTest::randomBytes(200 * 1024, quint32(run)), changed);
        }
        runAndCheck(run, Outcome::Success);
        if (HasFatalFailure())
            return;
        // Each destination's newest versions, and what those stand on.
        const QStringList lines = RunTest::versionLines(kSet);
        EXPECT_LE(lines.size(), 2 * (layout().keep + 3)) << lines.join("\n").toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, KeepEachDestination, ::testing::ValuesIn(folderAndServerInTurn()), rowName);

class SecondTakenOut : public KeepEachDestination {};

// A folder and the server in turn, and two folders each run; copies and one archive per file.
std::vector<Layout> secondTakenOut() {
    return {
        {Copies, true, true, false, false, true, 2},
        {ArchivePerFile, true, true, false, true, true, 1},
        {Copies, true, true, true, false, false, 2},
        {ArchivePerFile, true, true, true, true, false, 1},
    };
}

TEST_P(SecondTakenOut, ItsVersionsStayWithinTheNumberAndHoldNoneOfTheFirsts) {
    ScriptedMessageBoxes boxes;
    wholeOrSaysWhy = true;
    const QDateTime first = firstRunTime();
    startTheSet(first);
    writeMixedSet();
    if (HasFatalFailure())
        return;
    const QString edited[] = {folderA + "/a1.txt", folderB + "/deep/b2.txt"};
    const size_t takenOut = 6;
    const QString second = places.at(1);

    for (size_t run = 0; run <= takenOut + 5; ++run) {
        SCOPED_TRACE(testing::Message() << "run " << run << ", after "
                                        << (run == takenOut ? "destination 2 taken out of the set"
                                            : run == 0      ? eventName(Event::First)
                                                            : eventName(Event::Changed)));
        const QDateTime at = first.addSecs(60 * qint64(run));
        Clock::setFixed(at);
        if (run > 0)
            put(edited[(run - 1) % 2],
                QByteArray("saved before run ") + QByteArray::number(qint64(run)) + "\n", at.addSecs(-5));
        if (run == takenOut) {
            editWith([](frmSettingsLogic& editor) {
                editor.destinations.select(1);
                ASSERT_TRUE(editor.destinations.removeSelected());
            });
            ASSERT_EQ(LoadedSet.DestCount, 1);
            // A version restored from its own destination alone takes away only the set's.
            places.removeLast();
        }
        if (HasFatalFailure())
            return;
        runAndCheck(run, Outcome::Success);
        if (HasFatalFailure())
            return;
        if (run < takenOut)
            continue;

        // Destination 2 keeps its newest versions listed, with what they stand on there
        // (bounded: the number kept, as many holders, one more while a version of
        // destination 1 stands on it), and no version of destination 1 stays for theirs: each
        // version of destination 1 kept beyond the number names one of destination 1 as the
        // one standing on it. In turn its versions also stand on destination 1's copies: one
        // leaves the list once those are pruned.
        if (layout().everyDestination) {
            EXPECT_GE(linesAt(second).size(), layout().keep);
        }
        EXPECT_LE(linesAt(second).size(), 2 * layout().keep + 1);
        QStringList madeInFirst;
        for (const QString& line : linesIn(1))
            madeInFirst << VersionRecord::parse(line).made();
        ASSERT_TRUE(SetLoader::LoadBackup(*main, kSet));
        const QStringList lines = RunTest::versionLines(kSet);
        const QList<VersionReader::Row> rows = VersionReader::rowsOf(kSet);
        ASSERT_EQ(rows.size(), lines.size());
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const qsizetype by = rows[i].kept.indexOf("the version of ");
            if (by >= 0 && liesIn(lines[i], 1)) {
                EXPECT_TRUE(madeInFirst.contains(rows[i].kept.mid(by + 15, 19)))
                    << rows[i].kept.toStdString();
            }
        }
    }

    if (layout().ftp)
        return;
    // Destination 2's disk put away (its folder not there, the mount point left): its
    // versions stay listed for when it is back.
    const QString folder = destRoot + "/" + second;
    const QStringList listedOut = linesAt(second);
    ASSERT_TRUE(QDir().rename(folder, folder + ".away"));
    ASSERT_TRUE(SetLoader::LoadBackup(*main, kSet));
    EXPECT_EQ(linesAt(second), listedOut);
    ASSERT_TRUE(QDir().rename(folder + ".away", folder));
    // The user clears destination 2's folder: none of its versions is listed any more.
    for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        ASSERT_TRUE(QDir(entry.filePath()).removeRecursively());
    ASSERT_TRUE(SetLoader::LoadBackup(*main, kSet));
    EXPECT_TRUE(linesAt(second).isEmpty()) << linesAt(second).join("\n").toStdString();
    expectEveryVersionRestores(takenOut + 6);
}

INSTANTIATE_TEST_SUITE_P(Rows, SecondTakenOut, ::testing::ValuesIn(secondTakenOut()), rowName);

// Every destination in each run, two folders: destination 2 taken out after a few runs and
// put back at the same place later. While it is out its newest versions stay listed (each
// restores from it alone), within a bound; once it is back they are its versions again,
// and its old ones are pruned by the number like the others': no folder of the set's stays
// on it unlisted for good.
class TakenOutAndPutBack : public KeepEachDestination {
protected:
    // The version folders of the set's runs in destination d (the user's folder of another
    // year left out).
    QStringList versionFoldersIn(int d) const {
        QStringList found;
        for (const QString& name : QDir(destinationFolder(d)).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (!name.contains("2001"))
                found << name;
        return found;
    }
};

std::vector<Layout> everyDestinationTakenOut() {
    return {
        {Copies, true, true, true, false, false, 2},
        {OneArchive, true, true, true, true, false, 2},
        {ArchivePerFile, true, false, true, false, false, 1},
    };
}

TEST_P(TakenOutAndPutBack, ItsNewestVersionsStayListedAndItsOldOnesArePrunedOnceItIsBack) {
    ScriptedMessageBoxes boxes;
    wholeOrSaysWhy = true;
    const QDateTime first = firstRunTime();
    startTheSet(first);
    writeMixedSet();
    if (HasFatalFailure())
        return;
    const QString edited[] = {folderA + "/a1.txt", folderB + "/deep/b2.txt"};
    const size_t takenOut = 4, putBack = 7, last = 11;
    const QString second = places.at(1);
    const qsizetype keep = layout().keep;

    for (size_t run = 0; run <= last; ++run) {
        SCOPED_TRACE(testing::Message() << "run " << run << ", after "
                                        << (run == takenOut  ? "destination 2 taken out of the set"
                                            : run == putBack ? "destination 2 put back"
                                            : run == 0       ? eventName(Event::First)
                                                             : eventName(Event::Changed)));
        const QDateTime at = first.addSecs(60 * qint64(run));
        Clock::setFixed(at);
        if (run > 0)
            put(edited[(run - 1) % 2],
                QByteArray("saved before run ") + QByteArray::number(qint64(run)) + "\n", at.addSecs(-5));
        if (run == takenOut) {
            editWith([](frmSettingsLogic& editor) {
                editor.destinations.select(1);
                ASSERT_TRUE(editor.destinations.removeSelected());
            });
            ASSERT_EQ(LoadedSet.DestCount, 1);
            places.removeLast();
        }
        if (run == putBack) {
            addDestination(second);
            ASSERT_EQ(LoadedSet.DestCount, 2);
        }
        if (HasFatalFailure())
            return;
        runAndCheck(run, Outcome::Success);
        if (HasFatalFailure())
            return;

        const QStringList listed = linesAt(second);
        if (run >= takenOut && run < putBack) {
            // Out: its newest versions stay listed, with what they stand on there.
            EXPECT_GE(listed.size(), keep) << listed.join("\n").toStdString();
            EXPECT_LE(listed.size(), 2 * keep + 1) << listed.join("\n").toStdString();
        }
        if (run >= putBack) {
            // Back: its newest version is this run's, and its old ones go by the number.
            ASSERT_FALSE(listed.isEmpty());
            EXPECT_EQ(made[keyOf(listed.first())].run, run);
            EXPECT_LE(listed.size(), 2 * keep + 1) << listed.join("\n").toStdString();
        }
    }
    // No folder of the set's runs stays on destination 2 unlisted.
    EXPECT_EQ(versionFoldersIn(2).size(), linesAt(second).size())
        << versionFoldersIn(2).join("\n").toStdString() << "\nlisted:\n"
        << linesAt(second).join("\n").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Rows, TakenOutAndPutBack, ::testing::ValuesIn(everyDestinationTakenOut()), rowName);

class SecondDiskFull : public KeepEachDestination {};

// Every destination in each run, two folders; the packings, keep 1 and 2 and the encryption
// spread over them.
std::vector<Layout> everyDestinationOnFolders() {
    return {
        {Copies, true, true, true, false, false, 1},
        {OneArchive, true, true, true, true, false, 2},
        {ArchivePerFile, true, true, true, false, false, 2},
        {Copies, true, true, true, true, false, 2},
    };
}

TEST_P(SecondDiskFull, TheFullDestinationKeepsItsNewestVersions) {
    ScriptedMessageBoxes boxes;
    if (!ownDiskForSecond())
        GTEST_SKIP() << "this system does not let the test mount a small disk";
    const QDateTime first = firstRunTime();
    startTheSet(first);
    writeMixedSet();
    if (HasFatalFailure())
        return;
    const QString edited[] = {folderA + "/a1.txt", folderB + "/deep/b2.txt"};
    QStringList keptOnSecond; // destination 2's versions while its disk is full

    for (size_t run = 0; run <= 8; ++run) {
        const bool full = run >= 1 && run <= 4;
        SCOPED_TRACE(testing::Message() << "run " << run << ", after "
                                        << (run == 1   ? "destination 2's disk filled"
                                            : run == 5 ? "room again on destination 2's disk"
                                            : run == 0 ? eventName(Event::First)
                                                       : eventName(Event::Changed)));
        const QDateTime at = first.addSecs(60 * qint64(run));
        Clock::setFixed(at);
        if (run > 0)
            put(edited[(run - 1) % 2],
                QByteArray("saved before run ") + QByteArray::number(qint64(run)) + "\n", at.addSecs(-5));
        if (run == 1)
            fillSecondDisk();
        if (run == 5)
            roomOnSecondDisk();
        if (HasFatalFailure())
            return;
        runAndCheck(run, full ? Outcome::Fails : Outcome::Success);
        if (HasFatalFailure())
            return;

        ASSERT_FALSE(linesIn(1).isEmpty());
        EXPECT_EQ(made[keyOf(linesIn(1).first())].run, run) << "the run's own version in destination 1";
        const QStringList second = linesIn(2);
        if (run == 0)
            keptOnSecond = second;
        if (full) {
            // Its runs make nothing, and take nothing it had.
            EXPECT_EQ(second.join("\n").toStdString(), keptOnSecond.join("\n").toStdString());
        } else {
            ASSERT_FALSE(second.isEmpty());
            EXPECT_EQ(made[keyOf(second.first())].run, run) << "the run's own version in destination 2";
        }
        for (int d = 1; d <= 2; ++d)
            EXPECT_LE(linesIn(d).size(), layout().keep + 2) << "destination " << d;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, SecondDiskFull, ::testing::ValuesIn(everyDestinationOnFolders()), rowName);

// Two FTP destinations on 127.0.0.1, both with the folder /backups: destination 1 in the
// home of the account "tester", destination 2 in another home, on a second server or under
// a second account of the same server.
class OneHostSameFolder : public KeepEachDestination {
protected:
    void SetUp() override {
        places = {"one/backups", "two/backups"};
        KeepEachDestination::SetUp();
    }

    // The servers, and the set with its two destinations on them (after startTheSet).
    // byPort: a second server on another port; else a second account on the same server.
    void startServers(bool byPort) {
        const QString home[] = {destRoot + "/one", destRoot + "/two"};
        const QStringList secondAccount = {"--user", "keeper", "other secret", home[1]};
        servers.push_back(
            std::make_unique<FtpPeer>(home[0], "tester", "secret", byPort ? QStringList() : secondAccount));
        if (byPort)
            servers.push_back(std::make_unique<FtpPeer>(home[1]));
        for (const auto& server : servers)
            ASSERT_TRUE(server->started()) << server->errorText().toStdString();
        BackupSet set = rowSet();
        set.DestCount = 2;
        for (int d = 1; d <= 2; ++d) {
            DestinationSlot& slot = set.Destinations[size_t(d)];
            slot = DestinationSlot();
            slot.Type = 2;
            slot.FTPHost = "127.0.0.1";
            slot.FTPPort = QString::number(servers.at(byPort ? size_t(d - 1) : 0)->port());
            slot.FTPUser = d == 1 || byPort ? "tester" : "keeper";
            slot.FTPPass = d == 1 || byPort ? "secret" : "other secret";
            slot.FTPFolder = "/backups";
            slot.FTPPassive = true;
            logIns << slot.FTPUser + "@" + slot.FTPPort;
        }
        RunTest::writeSet(set, {folderA, folderB});
    }
    bool byPort = false;

    bool liesIn(const QString& line, int d) const override {
        const VersionRecord v = VersionRecord::parse(line);
        return v.ftpUser() + "@" + v.ftpPort() == logIns.at(d - 1);
    }
    QStringList linesOn(int d) const {
        QStringList on;
        for (const QString& line : RunTest::versionLines(kSet))
            if (liesIn(line, d))
                on << line;
        return on;
    }

    // A file changed before each run; after each, every version restores from its own
    // server alone, and each destination keeps the versions of its newest runs.
    void runTheScript() {
        const QDateTime first = firstRunTime();
        startTheSet(first);
        startServers(byPort);
        if (HasFatalFailure())
            return;
        const QString edited[] = {folderA + "/a1.txt", folderB + "/deep/b2.txt"};
        for (size_t run = 0; run <= 5; ++run) {
            SCOPED_TRACE(testing::Message() << "run " << run << ", after "
                                            << eventName(run == 0 ? Event::First : Event::Changed));
            const QDateTime at = first.addSecs(60 * qint64(run));
            Clock::setFixed(at);
            if (run > 0)
                put(edited[(run - 1) % 2],
                    QByteArray("saved before run ") + QByteArray::number(qint64(run)) + "\n", at.addSecs(-5));
            if (HasFatalFailure())
                return;
            runAndCheck(run, Outcome::Success);
            if (HasFatalFailure())
                return;
            for (int d = 1; d <= 2; ++d) {
                SCOPED_TRACE(testing::Message() << "destination " << d);
                const QStringList on = linesOn(d);
                std::vector<size_t> runs;
                for (const QString& line : on)
                    runs.push_back(made[keyOf(line)].run);
                for (size_t kept = run + 1 > size_t(layout().keep) ? run + 1 - size_t(layout().keep) : 0;
                     kept <= run; ++kept)
                    EXPECT_NE(std::find(runs.begin(), runs.end(), kept), runs.end())
                        << "the version of run " << kept << " is gone: " << on.join("\n").toStdString();
                EXPECT_LE(on.size(), layout().keep + 2);
            }
        }
    }

    std::vector<std::unique_ptr<FtpPeer>> servers;
    QStringList logIns; // each destination's account and port
};

// Incremental with timestamp folders, keep 2: copies, and one encrypted archive.
std::vector<Layout> everyDestinationOnOneHost() {
    return {
        {Copies, true, true, true, false, true, 2},
        {OneArchive, true, true, true, true, true, 2},
    };
}

TEST_P(OneHostSameFolder, TwoServersOnTwoPortsKeepTheirOwnVersions) {
    ScriptedMessageBoxes boxes;
    byPort = true;
    runTheScript();
}

TEST_P(OneHostSameFolder, TwoAccountsOnOneServerKeepTheirOwnVersions) {
    ScriptedMessageBoxes boxes;
    runTheScript();
}

INSTANTIATE_TEST_SUITE_P(Rows, OneHostSameFolder, ::testing::ValuesIn(everyDestinationOnOneHost()), rowName);

// The second account taken out of the set and the number kept lowered to 1: the set
// deletes nothing on that account, whose folder has the same path on the same host as the
// first's; its newest version stays listed. Put back, it finds its versions again and its
// old ones go by the number. Full and incremental.
class AccountTakenOut : public OneHostSameFolder {};

std::vector<Layout> everyDestinationOnOneHostTakenOut() {
    return {
        {Copies, true, false, true, false, true, 2},
        {Copies, true, true, true, false, true, 2},
        {OneArchive, true, true, true, true, true, 2},
    };
}

TEST_P(AccountTakenOut, NothingOfItIsDeletedAndPutBackItFindsItsVersions) {
    ScriptedMessageBoxes boxes;
    const QDateTime first = firstRunTime();
    startTheSet(first);
    startServers(false);
    if (HasFatalFailure())
        return;
    const QString home = destRoot + "/two/backups";
    // The version folders on the second account (the user's folder of another year left out).
    const auto onAccount = [&] {
        QStringList found;
        for (const QString& name : QDir(home).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (!name.contains("2001"))
                found << name;
        return found;
    };
    const QString edited[] = {folderA + "/a1.txt", folderB + "/deep/b2.txt"};
    const size_t takenOut = 3, putBack = 5, last = 8;
    DestinationSlot secondSlot;
    QStringList keptOnAccount;
    QStringList listedAtPutBack;

    for (size_t run = 0; run <= last; ++run) {
        SCOPED_TRACE(testing::Message() << "run " << run << ", after "
                                        << (run == takenOut  ? "the second account taken out, keep 1"
                                            : run == putBack ? "the second account put back"
                                            : run == 0       ? eventName(Event::First)
                                                             : eventName(Event::Changed)));
        const QDateTime at = first.addSecs(60 * qint64(run));
        Clock::setFixed(at);
        if (run > 0)
            put(edited[(run - 1) % 2],
                QByteArray("saved before run ") + QByteArray::number(qint64(run)) + "\n", at.addSecs(-5));
        if (run == takenOut) {
            ASSERT_TRUE(SetLoader::LoadBackup(*main, kSet));
            secondSlot = LoadedSet.Destinations[2];
            keptOnAccount = onAccount();
            ASSERT_GE(keptOnAccount.size(), 2);
            editWith([](frmSettingsLogic& editor) {
                editor.destinations.select(1);
                ASSERT_TRUE(editor.destinations.removeSelected());
                editor.form.timestamps.lblTSDeleteParam0 = "1";
            });
            ASSERT_EQ(LoadedSet.DestCount, 1);
            ASSERT_EQ(LoadedSet.TimeStamp.KeepVersions, 1);
            // The load after the edit prunes with the lower number: nothing on that account.
            EXPECT_EQ(onAccount(), keptOnAccount);
        }
        if (run == putBack) {
            listedAtPutBack = linesOn(2);
            editWith([&](frmSettingsLogic& editor) {
                editor.destinations.append(*DestinationList::RowFromSlot(secondSlot));
            });
            ASSERT_EQ(LoadedSet.DestCount, 2);
        }
        if (HasFatalFailure())
            return;
        runAndCheck(run, Outcome::Success);
        if (HasFatalFailure())
            return;
        if (run >= takenOut && run < putBack) {
            // Nothing deleted on the account taken out; its newest version listed.
            EXPECT_EQ(onAccount(), keptOnAccount);
            EXPECT_GE(linesOn(2).size(), 1);
        }
        if (run >= putBack) {
            const QStringList on = linesOn(2);
            ASSERT_FALSE(on.isEmpty());
            EXPECT_EQ(made[keyOf(on.first())].run, run);
        }
    }
    // Back, its old versions went by the number like the others'.
    ASSERT_FALSE(listedAtPutBack.isEmpty());
    const QStringList stays = linesOn(2);
    EXPECT_LE(stays.size(), 2 * LoadedSet.TimeStamp.KeepVersions + 1) << stays.join("\n").toStdString();
    for (const QString& line : listedAtPutBack)
        if (!stays.contains(line)) {
            EXPECT_FALSE(onAccount().contains(modGeneral::Basename(VersionRecord::parse(line).folder())))
                << "not pruned: " << line.toStdString();
        }
}

INSTANTIATE_TEST_SUITE_P(Rows, AccountTakenOut, ::testing::ValuesIn(everyDestinationOnOneHostTakenOut()),
                         rowName);

} // namespace
