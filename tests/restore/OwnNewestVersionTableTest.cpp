// Incremental sets whose destinations are each judged against their own newest version (every
// destination in each run, and in turn without timestamp folders), with a 1 MB file among
// small ones, walked over runs where one destination is not what the others are:
// - every destination, the second one failing without being away (a file where its folder
//   was, a full disk, or on the server a password the server no longer takes) for three
//   runs after the large file changed, then working again, then a run with nothing changed;
// - every destination, two folders (or a folder and the FTP server) present by turns after
//   the large file changed: each run one of them is away;
// - every destination, the second one away while the large file changes in a run that also
//   takes small files again so that older versions can go, then back with nothing changed;
// - in turn without timestamp folders: runs with one change and runs with none.
// A destination with nothing new in a run gains no version and less than 64 KB in it; one
// that failed or was away gets what is new for it once it works again, and the others get
// nothing for its sake. After every run each version the set lists restores through the
// windows as its run saw it (the every-layout fixture's check).
#include "EveryLayoutTable.h"
#include "WrittenBelow.h"
#include "engine/versions/VersionSources.h"

#include <QDeadlineTimer>
#include <QDirIterator>

#include <sys/mount.h>
#include <sys/statvfs.h>

namespace {

constexpr qint64 kLargeFile = 1024 * 1024;
// What a destination with nothing new may gain in a run, at most.
constexpr qint64 kNothingNew = 64 * 1024;

class OwnNewestVersion : public LayoutTable {
protected:
    void TearDown() override {
        if (!disk.isEmpty())
            ::umount2(QFile::encodeName(disk).constData(), MNT_DETACH);
        LayoutTable::TearDown();
    }

    // The set of the row, destination 1 a folder, destination 2 a folder or (FTP rows) the
    // server; and the large file.
    void startRow(const QDateTime& first) {
        startTheSet(first);
        BackupSet set = rowSet();
        set.DestCount = 2;
        set.Destinations[1] = DestinationSlot{};
        set.Destinations[1].Type = 1;
        set.Destinations[1].LocalFolder = destinationFolder(1);
        set.Destinations[2] = slotFor(places.at(1));
        RunTest::writeSet(set, {folderA, folderB});
        put(large, RestoreTest::randomBytes(kLargeFile, 9), first.addSecs(-600));
    }

    QStringList linesIn(int d) const {
        QStringList in;
        for (const QString& line : RunTest::versionLines(kSet))
            if (isIn(VersionFileList::locationOfLine(line), places.at(d - 1)))
                in << line;
        return in;
    }

    // One run, with what each destination gained: its bytes and its version lines before
    // and after.
    struct Gained {
        qint64 bytes[2] = {0, 0};
        QStringList before[2], after[2];
        std::string text(size_t run) const {
            return "run " + std::to_string(run) + " wrote " + std::to_string(bytes[0]) +
                   " bytes into destination 1, " + std::to_string(bytes[1]) + " into destination 2";
        }
    };
    // prepare: what a row's event does right before the run (after the bytes are counted).
    Gained measured(size_t run, Outcome outcome, const std::function<void()>& prepare = {}) {
        Gained g;
        WrittenBelow::Tree trees[2];
        for (int d = 1; d <= 2; ++d) {
            trees[d - 1] = WrittenBelow::treeOf(destinationFolder(d));
            g.before[d - 1] = linesIn(d);
        }
        if (prepare)
            prepare();
        if (HasFatalFailure())
            return g;
        runAndCheck(run, outcome);
        for (int d = 1; d <= 2; ++d) {
            g.bytes[d - 1] = WrittenBelow::bytes(trees[d - 1], WrittenBelow::treeOf(destinationFolder(d)));
            g.after[d - 1] = linesIn(d);
        }
        RecordProperty("run" + std::to_string(run), g.text(run));
        return g;
    }

    // Destination d had nothing new in the run: no version, next to no bytes.
    static void expectNothingGained(const Gained& g, int d, size_t run) {
        SCOPED_TRACE(testing::Message() << "destination " << d << " had nothing new");
        EXPECT_LT(g.bytes[d - 1], kNothingNew) << g.text(run);
        EXPECT_EQ(g.after[d - 1].join("\n").toStdString(), g.before[d - 1].join("\n").toStdString());
    }
    // Destination d got the large file and a version of its own.
    static void expectLargeFileGot(const Gained& g, int d, size_t run) {
        SCOPED_TRACE(testing::Message() << "destination " << d << " gets the large file");
        EXPECT_GE(g.bytes[d - 1], kLargeFile) << g.text(run);
        ASSERT_FALSE(g.after[d - 1].isEmpty());
        EXPECT_FALSE(g.before[d - 1].contains(g.after[d - 1].first())) << "no version of its own";
    }

    // Destination d's folder away (a disk not connected; on the server a folder it does not
    // have) for the next run, and back right after it.
    void awayForTheRun(int d) {
        const QString folder = destinationFolder(d);
        ASSERT_TRUE(QDir().rename(folder, folder + ".unplugged"));
        afterRun = [folder] {
            EXPECT_FALSE(QFileInfo::exists(folder)) << "the destination folder was made anew";
            ASSERT_TRUE(QDir().rename(folder + ".unplugged", folder));
        };
    }

    // Destination 2 on a small disk of its own; false where the test may not mount one.
    bool secondOnOwnDisk() {
        disk = destRoot + "/disk2";
        QDir().mkpath(disk);
        if (::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=3m") != 0) {
            disk.clear();
            return false;
        }
        places[1] = "disk2/d2";
        QDir().mkpath(destinationFolder(2));
        return true;
    }
    void fillTheDisk() {
        QFile file(disk + "/other data.bin");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'x');
        while (file.write(block) == block.size()) {
        }
        file.close();
        struct statvfs fs {};
        ASSERT_EQ(::statvfs(QFile::encodeName(disk).constData(), &fs), 0);
        ASSERT_EQ(fs.f_bavail, 0u);
    }

    QString disk;  // the mount point of destination 2's own disk
    QString large; // the set's large file
};

// ---- every destination, the second one failing without being away ----

enum class Failing { FileInPlace, FullDisk, PasswordRefused };

class OneDestinationFailing : public OwnNewestVersion {
protected:
    // The large file changes before run 1; destination 2 fails in runs 1 to 3 and works
    // again from run 4; nothing changes after run 1.
    void walk(Failing how) {
        ScriptedMessageBoxes boxes;
        if (how == Failing::PasswordRefused && !layout().ftp)
            GTEST_SKIP() << "the rows on the FTP server only";
        if (how != Failing::PasswordRefused && layout().ftp)
            GTEST_SKIP() << "the rows on two folders only";
        if (how == Failing::FullDisk && !secondOnOwnDisk())
            GTEST_SKIP() << "this system does not let the test mount a small disk";
        const QDateTime first = firstRunTime();
        large = folderB + "/large.bin";
        startRow(first);
        if (HasFatalFailure())
            return;
        const quint16 port = peer ? peer->port() : 0;
        const auto serverTakes = [&](const QString& password) {
            peer.reset();
            peer = FtpPeer::onPort(port, destRoot, "tester", password);
            ASSERT_TRUE(peer->started()) << peer->errorText().toStdString();
        };
        QStringList firstOfOne; // destination 1's lines once the change reached it
        for (size_t run = 0; run <= 5; ++run) {
            const bool fails = run >= 1 && run <= 3;
            SCOPED_TRACE(testing::Message() << "run " << run << (run == 1 ? ", the large file changed" : "")
                                            << (fails ? ", destination 2 failing" : ""));
            const QDateTime at = first.addSecs(60 * qint64(run));
            Clock::setFixed(at);
            afterRun = nullptr;
            if (run == 1)
                put(large, RestoreTest::randomBytes(kLargeFile, 10), at.addSecs(-5));
            const auto breakIt = [&] {
                if (!fails)
                    return;
                switch (how) {
                case Failing::FileInPlace: {
                    const QString folder = destinationFolder(2);
                    ASSERT_TRUE(QDir().rename(folder, folder + ".away"));
                    ASSERT_TRUE(RestoreTest::writeFile(folder, "not a folder"));
                    afterRun = [folder] {
                        ASSERT_TRUE(QFile::remove(folder));
                        ASSERT_TRUE(QDir().rename(folder + ".away", folder));
                    };
                    break;
                }
                case Failing::FullDisk:
                    if (run == 1)
                        fillTheDisk();
                    break;
                case Failing::PasswordRefused:
                    // The server takes another password while the set keeps the old one; the
                    // versions are looked at with the one it keeps.
                    serverTakes("changed");
                    afterRun = [&] { serverTakes("secret"); };
                    break;
                }
            };
            if (run == 4 && how == Failing::FullDisk) {
                ASSERT_TRUE(QFile::remove(disk + "/other data.bin"));
            }
            if (HasFatalFailure())
                return;
            const Gained g = measured(run, fails ? Outcome::Fails : Outcome::NothingOrSuccess, breakIt);
            if (HasFatalFailure())
                return;
            if (run == 0)
                continue;
            if (run == 1) {
                expectLargeFileGot(g, 1, run);
                firstOfOne = g.after[0];
            } else {
                expectNothingGained(g, 1, run);
            }
            if (fails) {
                EXPECT_EQ(g.after[1].join("\n").toStdString(), g.before[1].join("\n").toStdString())
                    << "a failing destination's runs make and take nothing";
            } else if (run == 4) {
                expectLargeFileGot(g, 2, run);
                EXPECT_EQ(RunTest::statsValue(kSet, "Status"), "Success");
            } else {
                expectNothingGained(g, 2, run);
                EXPECT_EQ(RunTest::statsValue(kSet, "Status"), "No files have changed since the last backup");
            }
            // Destination 1 keeps the states it had: its version from before the change too.
            EXPECT_EQ(linesIn(1).join("\n").toStdString(), firstOfOne.join("\n").toStdString());
            if (HasFatalFailure())
                return;
        }
    }
};

// Timestamp folders keep 2 (copies; one encrypted archive) and copies without them; on the
// server, copies in timestamp folders and encrypted archives per file without them.
std::vector<Layout> failingRows() {
    return {
        {Copies, true, true, true, false, false, 2},        {OneArchive, true, true, true, true, false, 2},
        {Copies, false, true, true, false, false, 2},       {Copies, true, true, true, false, true, 2},
        {ArchivePerFile, false, true, true, true, true, 1},
    };
}

TEST_P(OneDestinationFailing, AFileWhereItsFolderWasCostsTheOtherNothing) {
    walk(Failing::FileInPlace);
}

TEST_P(OneDestinationFailing, AFullDiskCostsTheOtherNothing) {
    walk(Failing::FullDisk);
}

TEST_P(OneDestinationFailing, ARefusedPasswordCostsTheFolderNothing) {
    walk(Failing::PasswordRefused);
}

INSTANTIATE_TEST_SUITE_P(Rows, OneDestinationFailing, ::testing::ValuesIn(failingRows()), rowName);

// ---- every destination, the second one never had a version ----

class SecondNeverWorked : public OwnNewestVersion {};

// Copies and encrypted archives per file, with and without timestamp folders; the last row
// with the server second.
std::vector<Layout> neverWorkedRows() {
    return {
        {Copies, true, true, true, false, false, 2},
        {ArchivePerFile, true, true, true, true, false, 2},
        {Copies, false, true, true, false, false, 1},
        {ArchivePerFile, false, true, true, true, true, 1},
    };
}

// Destination 2 fails every run (a file where its folder should be, or a password the server
// does not take), so every file is new for it; destination 1 gets only what is new for it:
// the whole set first, then the one file that changed, then nothing. Its versions name, for
// the files they did not get, the copies they stand on: each restores whole on its own.
TEST_P(SecondNeverWorked, TheOtherGetsOnlyWhatIsNewForIt) {
    ScriptedMessageBoxes boxes;
    const QDateTime first = firstRunTime();
    large = folderB + "/large.bin";
    startRow(first);
    if (HasFatalFailure())
        return;
    if (layout().ftp) {
        const quint16 port = peer->port();
        peer.reset();
        peer = FtpPeer::onPort(port, destRoot, "tester", "another password");
        ASSERT_TRUE(peer->started()) << peer->errorText().toStdString();
    } else {
        const QString folder = destinationFolder(2);
        ASSERT_TRUE(QDir(folder).removeRecursively());
        ASSERT_TRUE(RestoreTest::writeFile(folder, "not a folder"));
    }
    const QString edited = folderA + "/a1.txt";
    // Counted from 1: no look-alikes are planted where destination 2's folder should be.
    for (size_t run = 1; run <= 3; ++run) {
        SCOPED_TRACE(testing::Message() << "run " << run);
        const QDateTime at = first.addSecs(60 * qint64(run));
        Clock::setFixed(at);
        if (run == 2)
            put(edited, "saved before run 2\n", at.addSecs(-5));
        if (HasFatalFailure())
            return;
        const Gained g = measured(run, Outcome::Fails);
        if (HasFatalFailure())
            return;
        EXPECT_TRUE(linesIn(2).isEmpty()) << linesIn(2).join("\n").toStdString();
        switch (run) {
        case 1:
            expectLargeFileGot(g, 1, run);
            break;
        case 2: {
            // The edited file alone, in a version of its own.
            EXPECT_GT(g.bytes[0], 0) << g.text(run);
            EXPECT_LT(g.bytes[0], kNothingNew) << g.text(run);
            ASSERT_FALSE(g.after[0].isEmpty());
            EXPECT_FALSE(g.before[0].contains(g.after[0].first())) << "no version of its own";
            const QString newest = VersionFileList::locationOfLine(g.after[0].first());
            VersionSources::List list;
            ASSERT_TRUE(VersionSources::read(VersionFileList::setListPath(kSet, newest), list, newest));
            QStringList got;
            for (const QString& file : list.files)
                if (list.holderOf(file).run == list.run)
                    got << file;
            EXPECT_EQ(got, QStringList{edited});
            break;
        }
        default:
            expectNothingGained(g, 1, run);
            break;
        }
        if (HasFatalFailure())
            return;
        expectNewestOfEachDestinationWhole(run, false);
        if (HasFatalFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, SecondNeverWorked, ::testing::ValuesIn(neverWorkedRows()), rowName);

// ---- every destination, present by turns ----

class PresentByTurns : public OwnNewestVersion {};

// Two folders, or a folder and the server; timestamp folders keep 2 or none.
std::vector<Layout> byTurnsRows() {
    return {
        {Copies, true, true, true, false, false, 2},
        {ArchivePerFile, false, true, true, true, false, 1},
        {Copies, true, true, true, false, true, 2},
        {OneArchive, true, true, true, true, true, 2},
    };
}

TEST_P(PresentByTurns, EachGetsTheChangeOnceAndKeepsItsStates) {
    ScriptedMessageBoxes boxes;
    const QDateTime first = firstRunTime();
    large = folderB + "/large.bin";
    startRow(first);
    if (HasFatalFailure())
        return;
    QStringList kept[2]; // each destination's lines once the change reached it
    for (size_t run = 0; run <= 6; ++run) {
        // Destination 1 is there in odd runs, destination 2 in even ones (both in run 0).
        const int there = run == 0 ? 0 : run % 2 ? 1 : 2;
        SCOPED_TRACE(testing::Message() << "run " << run << (run == 1 ? ", the large file changed" : "")
                                        << ", destination " << (there ? there : 0) << " there");
        const QDateTime at = first.addSecs(60 * qint64(run));
        Clock::setFixed(at);
        afterRun = nullptr;
        if (run == 1)
            put(large, RestoreTest::randomBytes(kLargeFile, 10), at.addSecs(-5));
        const Gained g = measured(run, there ? Outcome::Fails : Outcome::Success, [&] {
            if (there)
                awayForTheRun(3 - there);
        });
        if (HasFatalFailure())
            return;
        if (!there)
            continue;
        const int away = 3 - there;
        EXPECT_EQ(g.bytes[away - 1], 0) << g.text(run);
        EXPECT_EQ(g.after[away - 1].join("\n").toStdString(), g.before[away - 1].join("\n").toStdString());
        if (run <= 2) {
            expectLargeFileGot(g, there, run);
            kept[there - 1] = g.after[there - 1];
        } else {
            expectNothingGained(g, there, run);
            EXPECT_TRUE(
                RunTest::statsValue(kSet, "Status").contains("No files have changed since the last backup"))
                << RunTest::statsValue(kSet, "Status").toStdString();
            EXPECT_EQ(linesIn(there).join("\n").toStdString(), kept[there - 1].join("\n").toStdString());
        }
        if (HasFatalFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, PresentByTurns, ::testing::ValuesIn(byTurnsRows()), rowName);

// ---- every destination, the second one back after an away run that took files again ----

class BackAfterAway : public OwnNewestVersion {};

// Two folders, timestamp folders keep 2: copies, and encrypted archives per file.
std::vector<Layout> backRows() {
    return {
        {Copies, true, true, true, false, false, 2},
        {ArchivePerFile, true, true, true, true, false, 2},
    };
}

TEST_P(BackAfterAway, ItGetsWhatItMissedAndTheOtherNothing) {
    ScriptedMessageBoxes boxes;
    const QDateTime first = firstRunTime();
    large = folderB + "/large.bin";
    startRow(first);
    // Ten files in all: six more small ones.
    for (int i = 1; i <= 6; ++i)
        put(folderA + QString("/small%1.bin").arg(i), RestoreTest::randomBytes(4000, quint32(20 + i)),
            first.addSecs(-600));
    if (HasFatalFailure())
        return;
    constexpr qint64 kSmallOnes = 6 * 4000;
    QStringList firstOfOne;
    for (size_t run = 0; run <= 4; ++run) {
        SCOPED_TRACE(testing::Message() << "run " << run);
        const QDateTime at = first.addSecs(60 * qint64(run));
        Clock::setFixed(at);
        afterRun = nullptr;
        // The large file changes before runs 1 and 2; destination 2 is away in run 2, whose
        // version in destination 1 also takes the small files again: otherwise only the
        // version of run 0, beyond the two kept, would hold them.
        if (run == 1 || run == 2)
            put(large, RestoreTest::randomBytes(kLargeFile, quint32(10 + run)), at.addSecs(-5));
        const Gained g = measured(run,
                                  run == 2   ? Outcome::Fails
                                  : run == 4 ? Outcome::NothingOrSuccess
                                             : Outcome::Success,
                                  [&] {
                                      if (run == 2)
                                          awayForTheRun(2);
                                  });
        if (HasFatalFailure())
            return;
        if (run == 2) {
            expectLargeFileGot(g, 1, run);
            EXPECT_GT(g.bytes[0], kLargeFile + kSmallOnes)
                << "the small files were not taken again: " << g.text(run);
            EXPECT_EQ(g.bytes[1], 0) << g.text(run);
            firstOfOne = g.after[0];
        } else if (run == 3) {
            // Back: the large file it missed; destination 1 gets nothing for its sake.
            expectLargeFileGot(g, 2, run);
            expectNothingGained(g, 1, run);
            EXPECT_EQ(RunTest::statsValue(kSet, "Status"), "Success");
            EXPECT_EQ(linesIn(1).join("\n").toStdString(), firstOfOne.join("\n").toStdString());
        } else if (run == 4) {
            expectNothingGained(g, 1, run);
            expectNothingGained(g, 2, run);
            EXPECT_EQ(RunTest::statsValue(kSet, "Status"), "No files have changed since the last backup");
        }
        if (HasFatalFailure())
            return;
        expectNewestOfEachDestinationWhole(run);
        if (HasFatalFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, BackAfterAway, ::testing::ValuesIn(backRows()), rowName);

// ---- in turn without timestamp folders ----

class InTurnFlatQuiet : public OwnNewestVersion {};

// Copies and encrypted archives per file on two folders, the one archive, and copies with
// the server second.
std::vector<Layout> inTurnFlatRows() {
    return {
        {Copies, false, true, false, false, false, 1},
        {ArchivePerFile, false, true, false, true, false, 1},
        {OneArchive, false, true, false, false, false, 1},
        {Copies, false, true, false, false, true, 1},
    };
}

TEST_P(InTurnFlatQuiet, ARunTakesOnlyWhatIsNewForItsDestination) {
    ScriptedMessageBoxes boxes;
    const QDateTime first = firstRunTime();
    large = folderB + "/large.bin";
    startRow(first);
    if (HasFatalFailure())
        return;
    // A small file changes before runs 2 and 6; the runs after each change bring it to the
    // other destination, and those after that find nothing new.
    enum Step { First, Change, Missed, Quiet };
    const Step script[] = {First, First, Change, Missed, Quiet, Quiet, Change, Missed, Quiet};
    for (size_t run = 0; run < std::size(script); ++run) {
        const Step step = script[run];
        const int to = RunTest::statsValue(kSet, "CurrentDestination").toInt();
        SCOPED_TRACE(testing::Message() << "run " << run << " to destination " << to);
        ASSERT_TRUE(to == 1 || to == 2);
        const QDateTime at = first.addSecs(60 * qint64(run));
        Clock::setFixed(at);
        if (step == Change)
            put(run == 2 ? folderA + "/a1.txt" : folderB + "/deep/b2.txt",
                QByteArray("saved before run ") + QByteArray::number(qint64(run)) + "\n", at.addSecs(-5));
        const Gained g = measured(run, step == Quiet ? Outcome::NothingOrSuccess : Outcome::Success);
        if (HasFatalFailure())
            return;
        const int other = 3 - to;
        expectNothingGained(g, other, run);
        switch (step) {
        case First:
            expectLargeFileGot(g, to, run);
            break;
        case Change:
        case Missed:
            EXPECT_GT(g.bytes[to - 1], 0) << g.text(run);
            // The one archive holds the whole set: it is written whole whenever a file is new.
            if (packing != OneArchive) {
                EXPECT_LT(g.bytes[to - 1], kNothingNew) << g.text(run);
            }
            EXPECT_EQ(RunTest::statsValue(kSet, "Status"), "Success");
            break;
        case Quiet:
            expectNothingGained(g, to, run);
            EXPECT_EQ(RunTest::statsValue(kSet, "Status"), "No files have changed since the last backup");
            // It judged its destination up to date: the turn moves on, as after a delivery.
            EXPECT_EQ(RunTest::statsValue(kSet, "CurrentDestination"), QString::number(other));
            break;
        }
        if (HasFatalFailure())
            return;
        expectNewestOfEachDestinationWhole(run, false);
        if (HasFatalFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, InTurnFlatQuiet, ::testing::ValuesIn(inTurnFlatRows()), rowName);

// ---- a disk the set's runs went to, unplugged while no line names a version on it ----

class UnpluggedWithoutLines : public OwnNewestVersion {};

// Two folders in turn with timestamp folders, keep 1, so that the disk whose turn is next
// lists no version; then every destination.
std::vector<Layout> unpluggedRows() {
    return {
        {Copies, true, true, false, false, false, 1},
        {ArchivePerFile, true, true, false, true, false, 1},
    };
}

TEST_P(UnpluggedWithoutLines, ItIsAwayAndCostsTheOtherNothing) {
    ScriptedMessageBoxes boxes;
    const QDateTime first = firstRunTime();
    large = folderB + "/large.bin";
    startRow(first);
    if (HasFatalFailure())
        return;
    const QStringList files = {folderA + "/a1.txt", folderA + "/a2.bin", folderB + "/b1.bin",
                               folderB + "/deep/b2.txt", large};
    for (size_t run = 0; run <= 3; ++run) {
        SCOPED_TRACE(testing::Message() << "run " << run);
        const QDateTime at = first.addSecs(60 * qint64(run));
        Clock::setFixed(at);
        afterRun = nullptr;
        if (run == 1)
            put(files.first(), "saved before run 1\n", at.addSecs(-5));
        if (run == 2) {
            // Every file changes: the version of run 2 on destination 1 stands on nothing
            // older, and keeping one leaves destination 2 without a listed version.
            for (const QString& file : files)
                put(file, RestoreTest::randomBytes(file == large ? kLargeFile : 1000, quint32(30 + run)),
                    at.addSecs(-5));
        }
        if (run == 3) {
            edit([](SettingsForm& f) { f.optRotation = 1 - f.optRotation; });
            ASSERT_TRUE(everyDestination);
            ASSERT_TRUE(linesIn(2).isEmpty()) << linesIn(2).join("\n").toStdString();
            put(files.first(), "saved before run 3\n", at.addSecs(-5));
        }
        const Gained g = measured(run, run == 3 ? Outcome::Fails : Outcome::Success, [&] {
            if (run == 3)
                awayForTheRun(2);
        });
        if (HasFatalFailure())
            return;
        if (run == 3) {
            // Destination 2 had runs of the set: it is away, not a first run that takes every
            // file, and destination 1 gets only the file that changed.
            EXPECT_GT(g.bytes[0], 0) << g.text(run);
            EXPECT_LT(g.bytes[0], kNothingNew) << g.text(run);
            EXPECT_EQ(g.bytes[1], 0) << g.text(run);
            EXPECT_TRUE(linesIn(2).isEmpty());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, UnpluggedWithoutLines, ::testing::ValuesIn(unpluggedRows()), rowName);

} // namespace
