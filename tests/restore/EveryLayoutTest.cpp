// Every layout of a set walked through the events that break backups. Each row of the table
// is one layout: packing (copies, one archive, one archive per file), timestamp folders or
// not, full or incremental, one destination per run in turn or every destination in each
// run, encrypted or not, on folders or on an FTP server. Each row runs the same script of
// runs with an event before each: a file changed, added, deleted; a source folder away for
// one run and back; a destination failing once; the password changed; the packing changed;
// the program started afresh. After every run it checks what every layout must keep:
// - one restore of the newest version, through the windows the main window opens, brings
//   back every file of the set as the last successful run saw it, byte for byte (and from
//   that version's own destination alone where a version stands on its own);
// - a run that left something out or could not store it is no plain success;
// - the user's own files in the destinations, named like the program's, stay as they are.
// Timestamped rows keep one version, so pruning runs after every run.
#include "../engine/RunTestSupport.h"
#include "PeerProcess.h"
#include "RestoreTestSupport.h"
#include "RestoreThroughWindows.h"
#include "ScriptedMessageBoxes.h"
#include "core/VersionFileList.h"
#include "editors/frmSettingsLogic.h"
#include "mainwindow/SetListRows.h"
#include "restore/ui/RestoreWindows.h"

#include <fcntl.h>
#include <sys/stat.h>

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
};

std::string nameOf(const Layout& l) {
    static const char* const packings[] = {"Copies", "OneArchive", "ArchivePerFile"};
    return std::string(l.ftp ? "Ftp" : "Folder") + "_" + packings[l.packing] +
           (l.stamped ? "_Stamped" : "_Flat") + (l.incremental ? "_Incremental" : "_Full") +
           (l.everyDestination ? "_EveryDestination" : "_InTurn") + (l.encrypted ? "_Encrypted" : "_Open");
}

std::string rowName(const testing::TestParamInfo<Layout>& info) {
    return nameOf(info.param);
}

void PrintTo(const Layout& l, std::ostream* os) {
    *os << nameOf(l);
}

// On folders each packing with and without timestamp folders, full and incremental, the
// destinations and the encryption spread over them so that each pair of choices meets; on
// the FTP server each packing with and without timestamp folders.
std::vector<Layout> layouts() {
    std::vector<Layout> all;
    for (int packing : {Copies, OneArchive, ArchivePerFile})
        for (bool stamped : {true, false})
            for (bool incremental : {true, false}) {
                const int turn = packing + int(stamped);
                all.push_back({packing, stamped, incremental, (turn + int(incremental)) % 2 == 1,
                               turn % 2 == 0, false});
            }
    const Layout onFtp[] = {
        {Copies, true, true, false, true, true},           {Copies, false, true, true, false, true},
        {OneArchive, true, true, true, false, true},       {OneArchive, false, true, false, true, true},
        {ArchivePerFile, true, false, false, false, true}, {ArchivePerFile, false, true, true, true, true},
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
    Restarted
};

const char* eventName(Event e) {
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
    }
    return "";
}

// The events in the order each row meets them, one run after each.
const Event kScript[] = {
    Event::First,      Event::Changed,          Event::Added,   Event::Deleted,         Event::FolderAway,
    Event::FolderBack, Event::DestinationFails, Event::Changed, Event::PasswordChanged, Event::PackingChanged,
    Event::Restarted,  Event::Changed};

using Files = std::map<QString, QByteArray>;

const QString kSet = "Layout";

class EveryLayout : public ::testing::TestWithParam<Layout> {
protected:
    void SetUp() override {
        RunTest::setUpProgram();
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
    }
    void TearDown() override {
        WindowRegistry::clear();
        scheduler.reset();
        ProgressWindow::releaseAll();
    }

    const Layout& layout() const { return GetParam(); }

    // Destination d's folder: on this disk, or the one the FTP server serves as "/d<d>".
    QString destinationFolder(int d) const { return destRoot + QString("/d%1").arg(d); }

    void writeTheSet() {
        const Layout& l = layout();
        BackupSet set = RunTest::basicSet(kSet);
        set.Compression = l.packing;
        set.BackupType = l.incremental ? 1 : 0;
        set.Incremental = l.incremental;
        RunTest::protectWith(set, l.encrypted ? "key one" : "");
        set.UseTimeStamp = false;
        if (l.stamped) {
            RunTest::timestampedByMinute(set);
            set.TimeStamp.DeleteBackups = 1;
            set.TimeStamp.KeepVersions = 1;
        }
        set.RotationType = l.everyDestination ? 2 : 1;
        RunTest::toFolders(set, destRoot, 2);
        if (l.ftp) {
            for (int d = 1; d <= 2; ++d) {
                DestinationSlot& slot = set.Destinations[size_t(d)];
                slot = DestinationSlot{};
                slot.Type = 2;
                slot.FTPHost = "127.0.0.1";
                slot.FTPPort = QString::number(peer->port());
                slot.FTPUser = "tester";
                slot.FTPPass = "secret";
                slot.FTPFolder = QString("/d%1").arg(d);
                slot.FTPPassive = true;
            }
        }
        RunTest::writeSet(set, {folderA, folderB});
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

    // Changes the set in its editor as a user does, then answers what the set now packs.
    void edit(const std::function<void(SettingsForm&)>& change) {
        ASSERT_TRUE(SetLoader::LoadBackup(*main, kSet));
        frmSettingsLogic editor;
        editor.FillFromLoadedSet();
        change(editor.form);
        editor.Apply(); // a change the editor refuses leaves the set as it was
        ASSERT_TRUE(SetLoader::LoadBackup(*main, kSet));
        packing = LoadedSet.Compression;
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

    // Whether a version location lies in destination d.
    static bool isIn(const QString& location, int d) {
        const QString part = QString("/d%1").arg(d);
        return location.contains(part + "/") || location.endsWith(part);
    }

    // Whether the newest version brings the set back from its own destination alone: every
    // version of a full set, each destination of an every-destination set, and the one
    // archive that without timestamp folders replaces the set's whole copy in its place.
    bool versionStandsAlone() const {
        return !layout().incremental || layout().everyDestination ||
               (packing == OneArchive && !layout().stamped);
    }

    // One restore of the newest version through the windows, with the other destination
    // away when `alone`: it brings back every file of `expected`, each with its bytes there
    // or, where `orNewer` is given, with those of `orNewer` (a failed run may leave a newer
    // copy in a place without timestamp folders). A restore that offers nothing beyond the
    // set ends "Done!".
    void expectNewestRestores(const Files& expected, const Files* orNewer, const QString& label, bool alone) {
        SCOPED_TRACE(alone ? "from its own destination alone" : "with every destination there");
        QStringList away;
        if (alone) {
            const QStringList lines = RunTest::versionLines(kSet);
            ASSERT_FALSE(lines.isEmpty());
            const QString location = VersionFileList::locationOfLine(lines.first());
            for (int d = 1; d <= 2; ++d)
                if (!isIn(location, d)) {
                    ASSERT_TRUE(QDir().rename(destinationFolder(d), destinationFolder(d) + ".away"));
                    away << destinationFolder(d);
                }
            ASSERT_EQ(away.size(), 1) << location.toStdString();
        }
        const QString target = dir.filePath("restored-" + label + (alone ? "-alone" : ""));
        QString shown;
        const QStringList offered = RestoreTest::restoreThroughWindows(*main, kSet, 0, -1, target, &shown);
        for (const QString& folder : away)
            ASSERT_TRUE(QDir().rename(folder + ".away", folder));
        bool onlyTheSet = true;
        for (const QString& path : offered)
            onlyTheSet = onlyTheSet && expected.count(path);
        if (onlyTheSet) {
            EXPECT_EQ(shown, "Done!") << shown.toStdString();
        }
        Files back;
        for (const auto& [path, bytes] : expected) {
            EXPECT_TRUE(offered.contains(path)) << path.toStdString();
            back[path] = RestoreTest::readFile(target + path);
            if (orNewer && orNewer->count(path) && back[path] == orNewer->at(path))
                back[path] = bytes;
        }
        EXPECT_EQ(back, expected) << shown.toStdString();
    }

    QTemporaryDir dir;
    QString source, folderA, folderB, destRoot;
    std::unique_ptr<FtpPeer> peer;
    std::unique_ptr<RunTest::TestMainWindow> main;
    std::unique_ptr<RunScheduler> scheduler;
    int packing = Copies;
    Files now;     // the set's files as they are on the user's disks
    Files planted; // the user's own files in the destinations
};

TEST_P(EveryLayout, EveryFileStaysRestorableThroughTheEvents) {
    ScriptedMessageBoxes boxes;
    const QDateTime started = QDateTime::currentDateTime();
    const QDateTime first =
        QDateTime(started.date(), QTime(started.time().hour(), started.time().minute(), 1)).addSecs(120);
    const QDateTime before = first.addSecs(-600);
    put(folderA + "/a1.txt", "the first file of A\n", before);
    put(folderA + "/a2.bin", RestoreTest::randomBytes(3000, 1), before);
    put(folderB + "/b1.bin", RestoreTest::randomBytes(2000, 2), before);
    put(folderB + "/deep/b2.txt", "in B's deeper folder\n", before);
    writeTheSet();

    Files lastGood; // the set as the last successful run saw it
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
            failing = layout().everyDestination ? 2 : RunTest::statsValue(kSet, "CurrentDestination").toInt();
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
        }
        if (HasFatalFailure())
            return;

        const QStringList linesBefore = RunTest::versionLines(kSet);
        RunTest::SummaryWatch summary;
        RunTest::runByHand(*main, *scheduler, kSet);
        if (failing) {
            ASSERT_TRUE(QFile::remove(destinationFolder(failing)));
            ASSERT_TRUE(QDir().rename(destinationFolder(failing) + ".away", destinationFolder(failing)));
        }
        if (HasFatalFailure())
            return;

        // What the run says.
        const QString status = RunTest::statsValue(kSet, "Status");
        const bool shouldFail = event == Event::FolderAway || event == Event::DestinationFails;
        if (shouldFail) {
            EXPECT_TRUE(status.startsWith("FAILURE ")) << status.toStdString();
            EXPECT_FALSE(summary.text().startsWith("Backup Successful")) << summary.text().toStdString();
            if (event == Event::FolderAway) {
                EXPECT_TRUE(status.contains(folderB)) << status.toStdString();
            }
        } else {
            EXPECT_EQ(status, "Success");
            EXPECT_TRUE(summary.text().startsWith("Backup Successful")) << summary.text().toStdString();
        }

        // What the newest version holds: the set as this run saw it when the run succeeded,
        // or when it stored it in a destination that did not fail; never a set without the
        // folder that was away.
        const QStringList linesAfter = RunTest::versionLines(kSet);
        bool newVersion = false;
        for (const QString& line : linesAfter)
            newVersion = newVersion || !linesBefore.contains(line);
        if (!shouldFail || (event == Event::DestinationFails && newVersion))
            lastGood = now;
        const QString label = QString::number(run);
        const Files* orNewer = shouldFail && !layout().stamped ? &now : nullptr;
        expectNewestRestores(lastGood, orNewer, label, false);
        if (versionStandsAlone())
            expectNewestRestores(lastGood, orNewer, label, true);

        if (event == Event::First)
            plantLookAlikes();
        for (const auto& [path, bytes] : planted)
            EXPECT_EQ(RestoreTest::readFile(path), bytes) << path.toStdString();
        if (HasFatalFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, EveryLayout, ::testing::ValuesIn(layouts()), rowName);

} // namespace
