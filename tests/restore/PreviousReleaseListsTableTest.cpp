// Lists the previous release kept for the versions of a set on FTP servers named the place
// by its host and folder alone, in their file names and in the holders they name; the runs
// of the set then go on with this release. Two layouts, incremental, copies:
// - a folder (destination 1) and a server (destination 2) in turn, with and without
//   timestamp folders: the folder versions' lists name copies on the server. Every version
//   restores as its run saw it, the next run stands on them and takes only what changed,
//   and pruning keeps what the versions stand on;
// - two servers on one host whose folders have the same path (two ports, or two accounts of
//   one server), in turn, without timestamp folders: one list served both places then. It
//   is taken as neither one's: the next run of each takes every file, and no version gives
//   another run's bytes.
// After every run each version the set lists restores through the windows as its run saw
// it, or names what it lacks and does not end "Done!"; a list kept under the earlier
// spelling stays only while a version the set lists reads it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include "EveryLayoutTable.h"
#pragma GCC diagnostic pop
#include "core/SetFileIO.h"
#include "core/VersionList.h"
#include "engine/search/BackupFileList.h"
#include "engine/versions/VersionSources.h"

#include <QRegularExpression>

namespace {

class PreviousReleaseLists : public LayoutTable {
protected:
    // The set's lists as the previous release kept them: every FTP place spelled by its host
    // and folder alone, in the holders the lists name and in the names of its lists. Where
    // two places were spelled alike, the lists of the version made last hold the name (the
    // other place's were written over). `collapse`: their lines replaced each other too (two
    // accounts on one port with the same folder and archive): only the newest one is left.
    void keepListsAsThePreviousRelease(bool collapse) {
        static const QRegularExpression server(QStringLiteral("FTP\\|[^|@]*@([^|:]+):[0-9]+\\|"));
        for (const QString& list : VersionFileList::allOf(kSet)) {
            QByteArray text = RestoreTest::readFile(list);
            const QString spelled = QString::fromUtf8(text).replace(server, QStringLiteral("FTP|\\1|"));
            ASSERT_TRUE(RestoreTest::writeFile(list, spelled.toUtf8()));
        }
        QStringList lines = RunTest::versionLines(kSet);
        QStringList seen; // the earlier spellings of the lines, newest first
        for (const QString& line : lines) {
            const QString at = VersionFileList::locationOfLine(line);
            const QString older = VersionFileList::olderFtpLocation(at);
            if (older.isEmpty())
                continue;
            const QString archive = VersionRecord::parse(line).archive();
            const bool newest = !seen.contains(older);
            seen << older;
            for (const auto& [from, to] :
                 {std::pair{VersionFileList::path(kSet, at), VersionFileList::path(kSet, older)},
                  std::pair{VersionFileList::setListPath(kSet, at),
                            VersionFileList::setListPath(kSet, older)},
                  std::pair{VersionFileList::path(kSet, at + "|beside|" + archive),
                            VersionFileList::path(kSet, older + "|beside|" + archive)},
                  std::pair{VersionFileList::setListPath(kSet, at + "|beside|" + archive),
                            VersionFileList::setListPath(kSet, older + "|beside|" + archive)}}) {
                if (!QFile::exists(from))
                    continue;
                if (newest) {
                    QFile::remove(to);
                    ASSERT_TRUE(QFile::rename(from, to));
                    keptOlder[to] = at;
                } else {
                    ASSERT_TRUE(QFile::remove(from));
                }
            }
            if (!newest && collapse) {
                const SetFileIO::ReadResult read = SetFileIO::readText(SetFileIO::setFilePath(kSet));
                ASSERT_TRUE(read.ok);
                QString why;
                ASSERT_TRUE(SetFileIO::writeAtomically(
                    SetFileIO::setFilePath(kSet), VersionList::deleteVersionOrThrow(read.text, line).toUtf8(),
                    &why))
                    << why.toStdString();
            }
        }
        ASSERT_FALSE(keptOlder.empty());
    }

    // A list kept under the earlier spelling is there only while a version the set lists
    // reads it: one of its place whose own list of that kind is not there.
    void expectOlderListsOnlyWhileRead(bool shared) {
        const QStringList lines = RunTest::versionLines(kSet);
        QStringList listed;
        for (const QString& line : lines)
            listed << VersionFileList::locationOfLine(line);
        for (const auto& [path, at] : keptOlder) {
            if (!QFile::exists(path))
                continue;
            EXPECT_FALSE(shared) << "a list two places may claim stays for " << at.toStdString();
            EXPECT_TRUE(listed.contains(at)) << "its version is gone: " << at.toStdString();
            EXPECT_FALSE(QFile::exists(VersionFileList::path(kSet, at)) &&
                         QFile::exists(VersionFileList::setListPath(kSet, at)))
                << "its place keeps lists of its own: " << at.toStdString();
        }
    }

    std::map<QString, QString> keptOlder; // list under the earlier spelling -> the place it was
};

// A folder and a server in turn.
class FolderAndServerSpelledByHost : public PreviousReleaseLists {
protected:
    void writeMixedSet() {
        BackupSet set = rowSet();
        set.DestCount = 2;
        set.Destinations[1].Type = 1;
        set.Destinations[1].LocalFolder = destinationFolder(1);
        set.Destinations[2] = slotFor(places.at(1));
        RunTest::writeSet(set, {folderA, folderB});
    }
};

std::vector<Layout> folderAndServerInTurn() {
    return {
        {Copies, true, true, false, false, true, 2},
        {Copies, false, true, false, false, true, 2},
    };
}

TEST_P(FolderAndServerSpelledByHost, ListsOfThePreviousReleaseAreReadForEveryVersionThatNamesThem) {
    ScriptedMessageBoxes boxes;
    const QDateTime first = firstRunTime();
    startTheSet(first);
    writeMixedSet();
    if (HasFatalFailure())
        return;
    const QString edited[] = {folderA + "/a1.txt", folderB + "/deep/b2.txt"};
    const size_t upgraded = 3; // runs 0 to 2 by the previous release: the newest a folder version
    for (size_t run = 0; run <= upgraded + 6; ++run) {
        SCOPED_TRACE(testing::Message() << "run " << run);
        const QDateTime at = first.addSecs(60 * qint64(run));
        Clock::setFixed(at);
        if (run > 0)
            put(edited[(run - 1) % 2],
                QByteArray("saved before run ") + QByteArray::number(qint64(run)) + "\n", at.addSecs(-5));
        if (HasFatalFailure())
            return;
        if (run == upgraded) {
            keepListsAsThePreviousRelease(false);
            if (HasFatalFailure())
                return;
            SCOPED_TRACE("the lists as the previous release kept them");
            expectEveryVersionRestores(1000 + run); // restored into folders of their own
            if (HasFatalFailure())
                return;
        }
        runAndCheck(run, Outcome::Success);
        if (HasFatalFailure())
            return;
        if (run < upgraded)
            continue;
        expectOlderListsOnlyWhileRead(false);
        // The first run after the upgrade goes to the server and stands on the copies the
        // lists name: it takes only the file that changed.
        if (run == upgraded && stamped) {
            const QString newest = VersionFileList::locationOfLine(RunTest::versionLines(kSet).first());
            ASSERT_TRUE(newest.startsWith("FTP|")) << newest.toStdString();
            int taken = 0;
            BackupFileList::Reader reader(VersionFileList::path(kSet, newest));
            BackupFileList::Reader::Line line;
            while (reader.next(line))
                taken += line.kind == BackupFileList::Reader::Kind::File ? 1 : 0;
            EXPECT_EQ(taken, 1);
        }
    }
    // Without timestamp folders the server's place keeps lists of its own since its first
    // run after the upgrade: none under the earlier spelling is left.
    if (!stamped) {
        for (const auto& [path, at] : keptOlder) {
            EXPECT_FALSE(QFile::exists(path)) << at.toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, FolderAndServerSpelledByHost, ::testing::ValuesIn(folderAndServerInTurn()),
                         rowName);

// Every destination in each run, two folders: destination 2 was away in the last run of the
// previous release, while two files changed. The first run after the upgrade gives it what it
// missed; destination 1, which holds those files from that run, gets nothing for its sake,
// then or later: a destination's own copy of the previous release counts for it whatever
// the newest version of the set names.
class OutOfStepAtTheUpgrade : public PreviousReleaseLists {
protected:
    // The set lists as the previous release kept them: the names of its runs tell no time.
    void keepRunsAsThePreviousRelease() {
        static const QRegularExpression began(QStringLiteral("^(@@2 |@\\+)b(?=[0-9a-f]+-)"),
                                              QRegularExpression::MultilineOption);
        int changed = 0;
        for (const QString& list : VersionFileList::allOf(kSet)) {
            const QString text = QString::fromUtf8(RestoreTest::readFile(list));
            const QString older = QString(text).replace(began, QStringLiteral("\\1"));
            if (older == text)
                continue;
            ASSERT_TRUE(RestoreTest::writeFile(list, older.toUtf8()));
            ++changed;
        }
        ASSERT_GT(changed, 0);
    }
    QStringList linesIn(int d) const {
        QStringList in;
        for (const QString& line : RunTest::versionLines(kSet))
            if (liesIn(line, d))
                in << line;
        return in;
    }
};

std::vector<Layout> outOfStepRows() {
    return {
        {Copies, true, true, true, false, false, 2},
        {ArchivePerFile, true, true, true, true, false, 2},
    };
}

TEST_P(OutOfStepAtTheUpgrade, ItGetsWhatItMissedOnceAndTheOtherMakesNoVersionOfTheSameState) {
    ScriptedMessageBoxes boxes;
    const QDateTime first = firstRunTime();
    startTheSet(first);
    if (HasFatalFailure())
        return;
    const QString edited[] = {folderA + "/a1.txt", folderB + "/deep/b2.txt"};
    for (size_t run = 0; run <= 4; ++run) {
        SCOPED_TRACE(testing::Message() << "run " << run);
        const QDateTime at = first.addSecs(60 * qint64(run));
        Clock::setFixed(at);
        afterRun = nullptr;
        if (run == 1 || run == 4)
            for (const QString& file : edited)
                put(file, QByteArray("saved before run ") + QByteArray::number(qint64(run)) + "\n",
                    at.addSecs(-5));
        if (run == 1) {
            const QString folder = destinationFolder(2);
            ASSERT_TRUE(QDir().rename(folder, folder + ".unplugged"));
            afterRun = [folder] { ASSERT_TRUE(QDir().rename(folder + ".unplugged", folder)); };
        }
        if (HasFatalFailure())
            return;
        if (run == 3)
            QFile::remove(AppPaths::inProgramFolder("status.log"));
        const QStringList before[2] = {linesIn(1), linesIn(2)};
        runAndCheck(run, run == 1 ? Outcome::Fails : Outcome::NothingOrSuccess);
        if (HasFatalFailure())
            return;
        const QStringList after[2] = {linesIn(1), linesIn(2)};
        if (run == 1) {
            // The previous release made the versions so far.
            keepRunsAsThePreviousRelease();
            if (HasFatalFailure())
                return;
        }
        const auto gained = [&](int d) {
            return !after[d - 1].isEmpty() && !before[d - 1].contains(after[d - 1].first());
        };
        switch (run) {
        case 2:
            EXPECT_FALSE(gained(1)) << "a version of the same state in destination 1";
            EXPECT_TRUE(gained(2)) << "destination 2 did not get what it missed";
            EXPECT_EQ(RunTest::statsValue(kSet, "Status"), "Success");
            break;
        case 3:
            EXPECT_FALSE(gained(1)) << "a version of the same state in destination 1";
            EXPECT_FALSE(gained(2)) << "a version of the same state in destination 2";
            EXPECT_EQ(RunTest::statsValue(kSet, "Status"), "No files have changed since the last backup");
            EXPECT_FALSE(RunTest::statusLog().contains("Backing up those files again."));
            break;
        case 4:
            EXPECT_TRUE(gained(1));
            EXPECT_TRUE(gained(2));
            break;
        default:
            break;
        }
        if (HasFatalFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, OutOfStepAtTheUpgrade, ::testing::ValuesIn(outOfStepRows()), rowName);

// Two servers on 127.0.0.1 whose folders are both /backups: destination 1 in the home of the
// account "tester", destination 2 in another home, on a second server or under a second
// account of the same server.
class SpelledAlikeOnOneHost : public PreviousReleaseLists {
protected:
    void SetUp() override {
        places = {"one/backups", "two/backups"};
        PreviousReleaseLists::SetUp();
    }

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

    bool liesIn(const QString& line, int d) const override {
        const VersionRecord v = VersionRecord::parse(line);
        return v.ftpUser() + "@" + v.ftpPort() == logIns.at(d - 1);
    }

    // A file changed before each run, in turn to each server; the previous release made
    // the first four versions.
    void runTheScript(bool byPort) {
        const QDateTime first = firstRunTime();
        startTheSet(first);
        startServers(byPort);
        if (HasFatalFailure())
            return;
        const QString edited[] = {folderA + "/a1.txt", folderB + "/deep/b2.txt", folderB + "/b1.bin"};
        const size_t upgraded = 4;
        for (size_t run = 0; run <= upgraded + 3; ++run) {
            SCOPED_TRACE(testing::Message() << "run " << run);
            const QDateTime at = first.addSecs(60 * qint64(run));
            Clock::setFixed(at);
            if (run > 0)
                put(edited[(run - 1) % 3],
                    QByteArray("saved before run ") + QByteArray::number(qint64(run)) + "\n", at.addSecs(-5));
            if (HasFatalFailure())
                return;
            if (run == upgraded) {
                // The previous release kept one list for both places.
                keepListsAsThePreviousRelease(!byPort);
                if (HasFatalFailure())
                    return;
            }
            runAndCheck(run, Outcome::Success);
            if (HasFatalFailure())
                return;
            if (run < upgraded)
                continue;
            expectOlderListsOnlyWhileRead(true);
            // The first run to each place after the upgrade takes every file for it.
            if (run <= upgraded + 1) {
                const QString newest = VersionFileList::locationOfLine(RunTest::versionLines(kSet).first());
                const int d = run % 2 == 0 ? 1 : 2;
                SCOPED_TRACE(testing::Message() << "destination " << d);
                VersionSources::List list;
                ASSERT_TRUE(VersionSources::read(VersionFileList::setListPath(kSet, newest), list, newest));
                int taken = 0;
                for (const QString& file : list.files)
                    taken += list.holderOf(file) == VersionSources::Holder{newest, list.run} ? 1 : 0;
                EXPECT_EQ(taken, int(now.size()));
            }
        }
    }

    std::vector<std::unique_ptr<FtpPeer>> servers;
    QStringList logIns; // each destination's account and port
};

std::vector<Layout> twoServersInTurnFlat() {
    return {{Copies, false, true, false, false, true, 2}};
}

TEST_P(SpelledAlikeOnOneHost, ServersOnTwoPortsTakeTheListTheyShareAsNeithersOwn) {
    ScriptedMessageBoxes boxes;
    runTheScript(true);
}

TEST_P(SpelledAlikeOnOneHost, AccountsOfOneServerTakeTheListTheyShareAsNeithersOwn) {
    ScriptedMessageBoxes boxes;
    runTheScript(false);
}

INSTANTIATE_TEST_SUITE_P(Rows, SpelledAlikeOnOneHost, ::testing::ValuesIn(twoServersInTurnFlat()), rowName);

} // namespace
