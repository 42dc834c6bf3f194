#pragma once
// The fixture of the every-layout tables: a set in one layout (packing, timestamp folders,
// full or incremental, destinations, encryption, folder or FTP, versions to keep), its
// source files, the runs through the main window and the check after each run that every
// version the set lists restores through the windows as the run that made it saw it.
// Each table file holds its own script of events.
// Timestamped rows keep one or two versions, so pruning runs after every run.
#include "../engine/RunTestSupport.h"
#include "PeerProcess.h"
#include "RestoreTestSupport.h"
#include "RestoreThroughWindows.h"
#include "ScriptedMessageBoxes.h"
#include "core/VersionFileList.h"
#include "core/VersionRecord.h"
#include "editors/frmSettingsLogic.h"
#include "engine/search/DirSearchTesting.h"
#include "mainwindow/SetListRows.h"
#include "restore/frmRestoringLogic.h"
#include "restore/ui/RestoreWindows.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

enum Packing { Copies = 0, OneArchive = 1, ArchivePerFile = 2 };

struct Layout {
    int packing;
    bool stamped; // a timestamp folder for each run
    bool incremental;
    bool everyDestination; // else one destination per run, in turn
    bool encrypted;
    bool ftp;
    int keep; // timestamped versions to keep (when timestamp folders are on)
};

std::string nameOf(const Layout& l) {
    static const char* const packings[] = {"Copies", "OneArchive", "ArchivePerFile"};
    return std::string(l.ftp ? "Ftp" : "Folder") + "_" + packings[l.packing] +
           (l.stamped ? "_Stamped" : "_Flat") + (l.incremental ? "_Incremental" : "_Full") +
           (l.everyDestination ? "_EveryDestination" : "_InTurn") + (l.encrypted ? "_Encrypted" : "_Open") +
           "_Keep" + std::to_string(l.keep);
}

std::string rowName(const testing::TestParamInfo<Layout>& info) {
    return nameOf(info.param);
}

void PrintTo(const Layout& l, std::ostream* os) {
    *os << nameOf(l);
}

// On folders each packing with and without timestamp folders, full and incremental, the
// destinations, the encryption and the versions to keep spread over them so that each pair
// of choices meets; on the FTP server each packing with and without timestamp folders.
[[maybe_unused]] std::vector<Layout> layouts() {
    std::vector<Layout> all;
    for (int packing : {Copies, OneArchive, ArchivePerFile})
        for (bool stamped : {true, false})
            for (bool incremental : {true, false}) {
                const int turn = packing + int(stamped);
                all.push_back({packing, stamped, incremental, (turn + int(incremental)) % 2 == 1,
                               turn % 2 == 0, false, (packing + int(incremental)) % 2 == 1 ? 2 : 1});
            }
    const Layout onFtp[] = {
        {Copies, true, true, false, true, true, 1},
        {Copies, false, true, true, false, true, 2},
        {OneArchive, true, true, true, false, true, 2},
        {OneArchive, false, true, false, true, true, 1},
        {ArchivePerFile, true, false, false, false, true, 2},
        {ArchivePerFile, false, true, true, true, true, 1},
    };
    all.insert(all.end(), std::begin(onFtp), std::end(onFtp));
    return all;
}

enum class Event {
    First,
    Changed,
    Added,
    Deleted,
    FolderAway,
    FolderBack,
    DestinationFails,
    PasswordChanged,
    PackingChanged,
    Restarted,
    DeepChanged,
    FileAndFolderDeleted,
    TimestampsSwitched,
    TimestampsBack,
    RotationSwitched,
    RotationBack,
    DestinationMoved,
    DestinationAdded,
    EntryUnopenable
};

[[maybe_unused]] const char* eventName(Event e) {
    switch (e) {
    case Event::First:
        return "first run";
    case Event::Changed:
        return "a file changed";
    case Event::Added:
        return "a file added";
    case Event::Deleted:
        return "a file deleted";
    case Event::FolderAway:
        return "a source folder away";
    case Event::FolderBack:
        return "the source folder back";
    case Event::DestinationFails:
        return "a destination failing";
    case Event::PasswordChanged:
        return "the password changed";
    case Event::PackingChanged:
        return "the packing changed";
    case Event::Restarted:
        return "the program started afresh";
    case Event::DeepChanged:
        return "a deeper file changed";
    case Event::FileAndFolderDeleted:
        return "a file and a folder deleted";
    case Event::TimestampsSwitched:
        return "timestamp folders switched";
    case Event::TimestampsBack:
        return "timestamp folders switched back";
    case Event::RotationSwitched:
        return "every destination in each run switched";
    case Event::RotationBack:
        return "every destination in each run switched back";
    case Event::DestinationMoved:
        return "a destination moved to a new place";
    case Event::DestinationAdded:
        return "a destination added";
    case Event::EntryUnopenable:
        return "a source folder that cannot be opened";
    }
    return "";
}

using Files = std::map<QString, QByteArray>;

const QString kSet = "Layout";

class LayoutTable : public ::testing::TestWithParam<Layout> {
protected:
    void SetUp() override {
        RunTest::setUpProgram();
        frmRestoringLogic::setStartDelayMs(10); // the table restores every version after every run
        WindowRegistry::clear();
        RestoreWindows::registerAll();
        source = dir.filePath("src");
        folderA = source + "/A";
        folderB = source + "/B";
        destRoot = dir.filePath(layout().ftp ? "ftp" : "dest");
        for (int d = 1; d <= 2; ++d)
            QDir().mkpath(destinationFolder(d));
        if (layout().ftp) {
            peer = std::make_unique<FtpPeer>(destRoot);
            ASSERT_TRUE(peer->started()) << peer->errorText().toStdString();
        }
        main = std::make_unique<RunTest::TestMainWindow>();
        scheduler = std::make_unique<RunScheduler>(*main, RunTest::fastScheduler());
        packing = layout().packing;
        stamped = layout().stamped;
        everyDestination = layout().everyDestination;
    }
    void TearDown() override {
        DirSearchTesting::setOpenFailure({});
        frmRestoringLogic::setStartDelayMs(250);
        WindowRegistry::clear();
        scheduler.reset();
        ProgressWindow::releaseAll();
    }

    const Layout& layout() const { return GetParam(); }

    // Destination d's folder: on this disk, or the one the FTP server serves by its name.
    QString destinationFolder(int d) const { return destRoot + "/" + places.at(qsizetype(d - 1)); }

    // A destination slot for the folder `name` below the root: on this disk or on the server.
    DestinationSlot slotFor(const QString& name) const {
        DestinationSlot slot;
        if (layout().ftp) {
            slot.Type = 2;
            slot.FTPHost = "127.0.0.1";
            slot.FTPPort = QString::number(peer->port());
            slot.FTPUser = "tester";
            slot.FTPPass = "secret";
            slot.FTPFolder = "/" + name;
            slot.FTPPassive = true;
        } else {
            slot.Type = 1;
            slot.LocalFolder = destRoot + "/" + name;
        }
        return slot;
    }

    // The set of the row, before its destinations are given.
    BackupSet rowSet() {
        const Layout& l = layout();
        BackupSet set = RunTest::basicSet(kSet);
        set.Compression = l.packing;
        set.BackupType = l.incremental ? 1 : 0;
        set.Incremental = l.incremental;
        RunTest::protectWith(set, l.encrypted ? "key one" : "");
        // The timestamp settings are there for when the user switches the folders on.
        RunTest::timestampedByMinute(set);
        set.TimeStamp.DeleteBackups = 1;
        set.TimeStamp.KeepVersions = l.keep;
        set.UseTimeStamp = l.stamped;
        set.RotationType = l.everyDestination ? 2 : 1;
        return set;
    }

    void writeTheSet() {
        BackupSet set = rowSet();
        set.DestCount = 2;
        for (int d = 1; d <= 2; ++d)
            set.Destinations[size_t(d)] = slotFor(places.at(d - 1));
        RunTest::writeSet(set, {folderA, folderB});
    }

    // The time of the first run, two minutes ahead on a whole minute; each later run of a
    // script comes a minute after the one before.
    static QDateTime firstRunTime() {
        const QDateTime started = QDateTime::currentDateTime();
        return QDateTime(started.date(), QTime(started.time().hour(), started.time().minute(), 1))
            .addSecs(120);
    }

    // The set's four source files, written ten minutes before `first`, and the set itself.
    void startTheSet(const QDateTime& first) {
        const QDateTime before = first.addSecs(-600);
        put(folderA + "/a1.txt", "the first file of A\n", before);
        put(folderA + "/a2.bin", RestoreTest::randomBytes(3000, 1), before);
        put(folderB + "/b1.bin", RestoreTest::randomBytes(2000, 2), before);
        put(folderB + "/deep/b2.txt", "in B's deeper folder\n", before);
        writeTheSet();
    }

    // A source file written with its time of change.
    void put(const QString& path, const QByteArray& bytes, const QDateTime& when) {
        ASSERT_TRUE(RestoreTest::writeFile(path, bytes));
        struct timespec times[2];
        times[0].tv_sec = times[1].tv_sec = when.toSecsSinceEpoch();
        times[0].tv_nsec = times[1].tv_nsec = 0;
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
        now[path] = bytes;
    }

    // The program ends and starts again: a fresh main window whose set list is read from
    // the set files, and the process's state as a start leaves it.
    void restartProgram() {
        WindowRegistry::clear();
        scheduler.reset();
        ProgressWindow::releaseAll();
        main.reset();
        ResetProcessState();
        RunTest::setUpProgram();
        RestoreWindows::registerAll();
        main = std::make_unique<RunTest::TestMainWindow>();
        scheduler = std::make_unique<RunScheduler>(*main, RunTest::fastScheduler());
        const SetListRow row = SetListRows::ReadRow(kSet + ".tvx", RunTest::setText(kSet), Clock::now());
        main->addRow(kSet);
        for (int c = 1; c <= SetListRow::kCells; ++c)
            main->rows.back().cells.at(size_t(c)) = row.cells.at(size_t(c));
    }

    // Changes the set in its editor as a user does, then answers what the set now packs,
    // whether it has timestamp folders and whether each run goes to every destination.
    void edit(const std::function<void(SettingsForm&)>& change) {
        editWith([&](frmSettingsLogic& editor) { change(editor.form); });
    }
    void editWith(const std::function<void(frmSettingsLogic&)>& change) {
        ASSERT_TRUE(SetLoader::LoadBackup(*main, kSet));
        frmSettingsLogic editor;
        editor.FillFromLoadedSet();
        change(editor);
        editor.Apply(); // a change the editor refuses leaves the set as it was
        ASSERT_TRUE(SetLoader::LoadBackup(*main, kSet));
        packing = LoadedSet.Compression;
        stamped = LoadedSet.UseTimeStamp;
        everyDestination = LoadedSet.RotationType == 2;
    }

    // The destinations in the editor's list: the first one moved to the new empty folder
    // `name`, or `name` added as the last one.
    void moveFirstDestination(const QString& name) {
        QDir().mkpath(destRoot + "/" + name);
        editWith([&](frmSettingsLogic& editor) {
            editor.destinations.select(0);
            ASSERT_TRUE(editor.destinations.replaceSelected(*DestinationList::RowFromSlot(slotFor(name))));
        });
        retiring = places.at(0);
        places[0] = name;
    }
    void addDestination(const QString& name) {
        QDir().mkpath(destRoot + "/" + name);
        editWith([&](frmSettingsLogic& editor) {
            editor.destinations.append(*DestinationList::RowFromSlot(slotFor(name)));
        });
        places << name;
    }

    // The old place of a moved destination taken away, as a disk the user retires; the
    // user's own files there go with it.
    void retire() {
        const QString folder = destRoot + "/" + retiring;
        ASSERT_TRUE(QDir().rename(folder, folder + ".retired"));
        Files moved;
        for (const auto& [path, bytes] : planted)
            moved[path.startsWith(folder + "/") ? folder + ".retired" + path.mid(folder.size()) : path] =
                bytes;
        planted = moved;
        retired << retiring;
        retiring.clear();
    }

    // Files of the user's own in each destination, named like the program's: an archive
    // of the set's name, and a folder named as a version folder of another year.
    void plantLookAlikes() {
        QString versionFolder;
        for (int d = 1; d <= 2 && versionFolder.isEmpty(); ++d)
            for (const QString& name :
                 QDir(destinationFolder(d)).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                if (name.contains(QString::number(Clock::now().date().year())))
                    versionFolder = name;
        ASSERT_EQ(versionFolder.isEmpty(), !layout().stamped);
        const QString otherYear =
            QString(versionFolder).replace(QString::number(Clock::now().date().year()), "2001");
        for (int d = 1; d <= 2; ++d) {
            const QString folder = destinationFolder(d);
            planted[folder + "/" + kSet + " (2).zip"] = "the user's own archive\n";
            if (!otherYear.isEmpty()) {
                planted[folder + "/" + otherYear + "/" + kSet + ".zip"] = "an archive the user keeps\n";
                planted[folder + "/" + otherYear + "/notes.txt"] = "the user's notes\n";
            }
        }
        for (const auto& [path, bytes] : planted)
            ASSERT_TRUE(RestoreTest::writeFile(path, bytes));
    }

    // Whether a version location lies in the destination folder `name`.
    static bool isIn(const QString& location, const QString& name) {
        const QString part = "/" + name;
        return location.contains(part + "/") || location.endsWith(part);
    }
    // Whether the version of a line lies in destination d: by its folder, unless a row's
    // destinations tell each other apart by more.
    virtual bool liesIn(const QString& line, int d) const {
        return isIn(VersionFileList::locationOfLine(line), places.at(qsizetype(d - 1)));
    }

    // Whether a version the set makes now brings the set back from its own destination
    // alone: every version of a full set, each destination of an every-destination set,
    // and the one archive that without timestamp folders replaces the set's whole copy in
    // its place.
    bool versionStandsAlone() const {
        return !layout().incremental || everyDestination || (packing == OneArchive && !stamped);
    }

    // What the table knows of a version the set lists.
    struct Made {
        size_t run = 0;
        Files saw; // the set as the run that made it saw it
        // Newer copies that a failed run since may have put in its place without timestamp
        // folders, where the version's own copies lie.
        std::map<QString, QList<QByteArray>> newer;
        bool stamped = false;
        bool alone = false;
    };

    // A version by where it lies and when it was made: its line changes when a run
    // replaces it.
    static QString keyOf(const QString& line) {
        return VersionFileList::locationOfLine(line) + "|" + VersionRecord::parse(line).made();
    }

    // Takes note of the versions the run made and of the copies a failed run may have
    // replaced.
    void noteVersions(size_t run, const QStringList& linesBefore, bool failed) {
        QStringList before;
        for (const QString& line : linesBefore)
            before << keyOf(line);
        for (const QString& line : RunTest::versionLines(kSet)) {
            const QString key = keyOf(line);
            if (!before.contains(key)) {
                made[key] = Made{run, now, {}, stamped, versionStandsAlone()};
            } else if (failed && !stamped && made.count(key) && !made[key].stamped) {
                for (const auto& [path, bytes] : now)
                    made[key].newer[path] << bytes;
            }
        }
    }

    // Restores each version the set lists through the windows, each from its own
    // destination alone where it stands on its own, and compares it with the set as its
    // run saw it: each file it gives holds the bytes of that time (or a newer copy a failed
    // run put in its place); a file it does not give it names, and then it does not end
    // "Done!"; the newest version, and each timestamped version of the runs the set keeps,
    // gives every file. Versions on a retired disk are not restored. With wholeOrSaysWhy, a
    // version that does not give every file says in its row of the list why it is kept.
    void expectEveryVersionRestores(size_t run) {
        // Opening the restore loads the set, and the load prunes what the run's own pruning
        // could not delete yet (a folder the FTP server did not remove then): that first.
        ASSERT_TRUE(SetLoader::LoadBackup(*main, kSet));
        const QStringList lines = RunTest::versionLines(kSet);
        ASSERT_FALSE(lines.isEmpty());
        std::vector<size_t> keptRuns; // the runs of the timestamped versions the set keeps
        for (const QString& line : lines)
            if (made.count(keyOf(line)) && made[keyOf(line)].stamped &&
                std::find(keptRuns.begin(), keptRuns.end(), made[keyOf(line)].run) == keptRuns.end() &&
                keptRuns.size() < size_t(layout().keep))
                keptRuns.push_back(made[keyOf(line)].run);
        for (qsizetype row = 0; row < lines.size(); ++row) {
            const QString location = VersionFileList::locationOfLine(lines[row]);
            const auto found = made.find(keyOf(lines[row]));
            ASSERT_NE(found, made.end()) << "a version no run made: " << lines[row].toStdString();
            const Made& m = found->second;
            bool onRetiredDisk = false;
            for (const QString& name : retired)
                onRetiredDisk = onRetiredDisk || isIn(location, name);
            if (onRetiredDisk)
                continue;
            const bool whole =
                row == 0 || (m.stamped && m.run > retiredAfter &&
                             std::find(keptRuns.begin(), keptRuns.end(), m.run) != keptRuns.end());
            SCOPED_TRACE(testing::Message() << "version of run " << m.run << " in " << location.toStdString()
                                            << (m.alone ? ", from its own destination alone" : ""));
            QStringList away;
            if (m.alone) {
                // A version of a destination taken out of the set lies in none of them.
                bool inOne = false;
                for (int d = 1; d <= int(places.size()); ++d)
                    if (!liesIn(lines[row], d)) {
                        ASSERT_TRUE(QDir().rename(destinationFolder(d), destinationFolder(d) + ".away"));
                        away << destinationFolder(d);
                    } else {
                        inOne = true;
                    }
                ASSERT_EQ(away.size(), places.size() - (inOne ? 1 : 0)) << location.toStdString();
            }
            const QString target = dir.filePath(QString("restored-%1-%2").arg(run).arg(row));
            QString shown, kept;
            const QStringList offered = RestoreTest::restoreThroughWindows(
                *main, kSet, int(row), int(lines.size()), target, &shown, &kept);
            for (const QString& folder : away)
                ASSERT_TRUE(QDir().rename(folder + ".away", folder));
            bool onlyTheSet = true;
            for (const QString& path : offered)
                onlyTheSet = onlyTheSet && m.saw.count(path);
            bool missing = false;
            for (const auto& [path, bytes] : m.saw) {
                EXPECT_TRUE(offered.contains(path)) << path.toStdString();
                if (!QFileInfo::exists(target + path)) {
                    missing = true;
                    EXPECT_FALSE(whole) << path.toStdString() << " not restored: " << shown.toStdString();
                    EXPECT_TRUE(shown.contains(path))
                        << path.toStdString() << " not named: " << shown.toStdString();
                    continue;
                }
                const QByteArray back = RestoreTest::readFile(target + path);
                const auto newer = m.newer.find(path);
                if (back != bytes && (newer == m.newer.end() || !newer->second.contains(back)))
                    ADD_FAILURE() << path.toStdString() << " restored with another copy ("
                                  << back.left(40).toStdString() << ") under: " << shown.toStdString();
            }
            if (missing) {
                EXPECT_NE(shown, "Done!");
                if (wholeOrSaysWhy) {
                    EXPECT_FALSE(kept.isEmpty()) << "a version that lacks files, and its row says nothing";
                }
            } else if (onlyTheSet) {
                EXPECT_EQ(shown, "Done!") << shown.toStdString();
            }
        }
    }

    // The newest version of each destination, restored from that destination alone, gives
    // the set as its run saw it, every file. A destination with no version yet is passed
    // over where `eachHasOne` is false.
    void expectNewestOfEachDestinationWhole(size_t run, bool eachHasOne = true) {
        ASSERT_TRUE(SetLoader::LoadBackup(*main, kSet));
        const QStringList lines = RunTest::versionLines(kSet);
        for (int d = 1; d <= int(places.size()); ++d) {
            qsizetype row = 0;
            while (row < lines.size() && !isIn(VersionFileList::locationOfLine(lines[row]), places.at(d - 1)))
                ++row;
            if (!eachHasOne && row == lines.size())
                continue;
            ASSERT_LT(row, lines.size()) << "no version of destination " << d;
            SCOPED_TRACE(testing::Message()
                         << "the newest version of destination " << d << ": " << lines[row].toStdString());
            const auto found = made.find(keyOf(lines[row]));
            const Files& saw = found == made.end() ? now : found->second.saw;
            QStringList away;
            for (int other = 1; other <= int(places.size()); ++other)
                if (other != d) {
                    ASSERT_TRUE(QDir().rename(destinationFolder(other), destinationFolder(other) + ".away"));
                    away << destinationFolder(other);
                }
            const QString target = dir.filePath(QString("newest-%1-%2").arg(run).arg(d));
            QString shown;
            RestoreTest::restoreThroughWindows(*main, kSet, int(row), int(lines.size()), target, &shown);
            for (const QString& folder : away)
                ASSERT_TRUE(QDir().rename(folder + ".away", folder));
            EXPECT_EQ(shown, "Done!") << shown.toStdString();
            for (const auto& [path, bytes] : saw)
                EXPECT_EQ(RestoreTest::readFile(target + path), bytes) << path.toStdString();
        }
    }

    // What a run is expected to end with.
    enum class Outcome { Success, Fails, EntryFails, NothingOrSuccess };

    // Runs the set by hand as the main window does, puts back what the event took away
    // (the failing destination `failing`, a moved destination's old place), and checks what
    // the run says, that the user's own files in the destinations stay as they are, and that
    // every version the set lists restores as its run saw it.
    void runAndCheck(size_t run, Outcome outcome, int failing = 0) {
        const QStringList linesBefore = RunTest::versionLines(kSet);
        RunTest::SummaryWatch summary;
        RunTest::runByHand(*main, *scheduler, kSet);
        DirSearchTesting::setOpenFailure({});
        if (afterRun)
            afterRun();
        if (!retiring.isEmpty()) {
            retire();
            retiredAfter = run;
        }
        if (failing) {
            ASSERT_TRUE(QFile::remove(destinationFolder(failing)));
            ASSERT_TRUE(QDir().rename(destinationFolder(failing) + ".away", destinationFolder(failing)));
        }
        if (::testing::Test::HasFatalFailure())
            return;

        // What the run says.
        const QString status = RunTest::statsValue(kSet, "Status");
        const bool shouldFail = outcome == Outcome::Fails || outcome == Outcome::EntryFails;
        if (shouldFail) {
            EXPECT_TRUE(status.startsWith("FAILURE ")) << status.toStdString();
            EXPECT_FALSE(summary.text().startsWith("Backup Successful")) << summary.text().toStdString();
            if (outcome == Outcome::EntryFails) {
                EXPECT_TRUE(status.contains(folderB)) << status.toStdString();
            }
        } else if (status != "No files have changed since the last backup") {
            EXPECT_EQ(status, "Success");
            EXPECT_TRUE(summary.text().startsWith("Backup Successful")) << summary.text().toStdString();
        } else {
            // An incremental run that found nothing to take (files were only deleted).
            EXPECT_TRUE(layout().incremental && outcome == Outcome::NothingOrSuccess) << status.toStdString();
        }

        // What each version holds: the set as the run that made it saw it, also when a
        // destination failed in that run; never a set without the folder that was away or
        // could not be opened.
        noteVersions(run, linesBefore, shouldFail);
        expectEveryVersionRestores(run);

        if (run == 0)
            plantLookAlikes();
        for (const auto& [path, bytes] : planted)
            EXPECT_EQ(RestoreTest::readFile(path), bytes) << path.toStdString();
    }

    QTemporaryDir dir;
    QString source, folderA, folderB, destRoot;
    std::unique_ptr<FtpPeer> peer;
    std::unique_ptr<RunTest::TestMainWindow> main;
    std::unique_ptr<RunScheduler> scheduler;
    int packing = Copies;
    bool stamped = false;              // timestamp folders, as the set has it now
    bool everyDestination = false;     // every destination in each run, as the set has it now
    QStringList places = {"d1", "d2"}; // the folders of the set's destinations, in order
    QString retiring;                  // the old place of a moved destination
    QStringList retired;               // old places taken away
    size_t retiredAfter = 0;           // versions of runs up to this one may stand on them
    bool wholeOrSaysWhy = false;       // a version that lacks files says why it is kept
    std::function<void()> afterRun;    // right after a run: puts back what a row's event took away
    std::map<QString, Made> made;      // by keyOf
    Files now;                         // the set's files as they are on the user's disks
    Files planted;                     // the user's own files in the destinations
};

} // namespace
