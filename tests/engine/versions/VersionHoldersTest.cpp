// Incremental sets of copies through what users do between runs: a file or folder deleted,
// timestamp folders switched on or off, rotation switched to every destination, a
// destination moved or added, a folder that cannot be opened. After every run each version
// the set still lists restores whole as its run saw the set: its set list names for every
// file a version still listed whose copy holds exactly those bytes.
#include "RunTestSupport.h"

#include "core/VersionFileList.h"
#include "core/VersionRecord.h"
#include "engine/search/BackupFileList.h"
#include "engine/search/DirSearchTesting.h"
#include "engine/versions/FtpPlaceCheck.h"
#include "engine/versions/VersionHolders.h"
#include "engine/versions/VersionReader.h"
#include "engine/versions/VersionSources.h"

#include <QDirIterator>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>

using namespace RunTest;

namespace {

class HolderRuns : public ::testing::Test {
protected:
    void SetUp() override {
        setUpProgram();
        source = dir.filePath("src");
        scheduler = std::make_unique<RunScheduler>(main, fastScheduler());
        at = QDateTime::currentDateTime().addSecs(5);
    }
    void TearDown() override {
        DirSearchTesting::setOpenFailure({});
        scheduler.reset();
        ProgressWindow::releaseAll();
    }

    // An incremental set of copies of the folder src to the folder d1.
    BackupSet incrementalSet(const QString& name) {
        BackupSet set = basicSet(name);
        set.BackupType = 1;
        set.Incremental = true;
        set.Compression = 0;
        toFolders(set, dir.path(), 1);
        set.TimeStamp.Accurancy = 3;
        set.TimeStamp.TimeStampFormat = "-yyyy_mm_dd-#-hh_mm-";
        return set;
    }
    void start(const BackupSet& set, const QStringList& entries = {}) {
        for (int i = 0; i < 4; ++i)
            put(QString("f%1.txt").arg(i), QByteArray("file ") + QByteArray::number(i) + "\n");
        put("dir/g.txt", "in a folder\n");
        writeSet(set, entries.isEmpty() ? QStringList{source} : entries);
    }
    void put(const QString& relative, const QByteArray& bytes) {
        const QString path = source + "/" + relative;
        writeFile(path, bytes);
        struct timespec times[2];
        times[0].tv_sec = times[1].tv_sec = at.addSecs(30).toSecsSinceEpoch();
        times[0].tv_nsec = times[1].tv_nsec = 0;
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    }
    void change(const QString& relative) { put(relative, readFile(source + "/" + relative) + "changed\n"); }
    void changeSet(const QString& name, const std::map<QString, QString>& values,
                   const QString& append = {}) {
        ASSERT_TRUE(SetLoader::LoadBackup(main, name));
        for (const auto& [key, value] : values)
            LoadedSetText = modGeneral::ReplaceValue(LoadedSetText, key, value);
        LoadedSetText += append;
        ASSERT_TRUE(modGeneral::SaveProject(name, LoadedSetText));
    }
    // Runs the set a minute after the last run; the versions it made stand for the source
    // as it is now.
    // Files below passedOver (a folder with "/" at its end) are not what the run sees.
    void run(const QString& name, const QString& passedOver = {}) {
        at = at.addSecs(70);
        QMap<QString, QByteArray> now;
        const QMap<QString, QByteArray> tree = readTree(source);
        for (auto it = tree.cbegin(); it != tree.cend(); ++it)
            if (passedOver.isEmpty() || !(source + "/" + it.key()).startsWith(passedOver))
                now[source + "/" + it.key()] = it.value();
        const QStringList before = versionLines(name);
        Clock::setFixed(at);
        runByHand(main, *scheduler, name);
        for (const QString& line : versionLines(name))
            if (!before.contains(line))
                seen[VersionFileList::locationOfLine(line)] = now;
    }
    // Every version the set lists restores whole, as its run saw the set, from the copies its
    // set list names (only those in `places`, when given). eachOnItsOwn: every copy a
    // version names lies in its own destination. whole: only the newest that many must be
    // whole; an older one, kept as the holder of their copies, may name copies of versions
    // since pruned (its restore names those files), and every copy it names that is
    // listed holds its run's bytes.
    void expectEveryVersionWhole(const QString& name, const QStringList& places = {},
                                 bool eachOnItsOwn = false, int whole = -1) {
        QStringList locations;
        for (const QString& line : versionLines(name))
            locations << VersionFileList::locationOfLine(line);
        for (qsizetype index = 0; index < locations.size(); ++index) {
            const QString& location = locations.at(index);
            const bool mustBeWhole = whole < 0 || index < whole;
            SCOPED_TRACE(location.toStdString());
            const QString folder = location.mid(4);
            bool inPlace = places.isEmpty();
            for (const QString& place : places)
                inPlace = inPlace || folder.startsWith(place);
            if (!inPlace)
                continue;
            ASSERT_TRUE(seen.contains(location));
            VersionSources::List list;
            ASSERT_TRUE(VersionSources::read(VersionFileList::setListPath(name, location), list));
            QStringList files = list.files;
            files.sort();
            EXPECT_EQ(files.join('\n').toStdString(), seen[location].keys().join('\n').toStdString());
            for (const QString& file : std::as_const(list.files)) {
                const VersionSources::Holder from = list.holderOf(file);
                if (!mustBeWhole && !locations.contains(from.location))
                    continue;
                EXPECT_TRUE(locations.contains(from.location))
                    << file.toStdString() << " lies in " << from.location.toStdString();
                EXPECT_EQ(readFile(from.location.mid(4) + file), seen[location].value(file))
                    << file.toStdString() << " from " << from.location.toStdString();
                if (eachOnItsOwn) {
                    EXPECT_EQ(QFileInfo(from.location).path(), QFileInfo(location).path());
                }
            }
        }
    }

    QTemporaryDir dir;
    QString source;
    QDateTime at;
    std::map<QString, QMap<QString, QByteArray>> seen; // version location -> what its run saw
    TestMainWindow main;
    std::unique_ptr<RunScheduler> scheduler;
};

// A file and a folder deleted by mistake: the next run changes nothing, and the versions
// kept still hold the only copies of the files the newest one names.
TEST_F(HolderRuns, ADeletedFileKeepsItsCopyWhileAKeptVersionNamesIt) {
    for (const int keep : {1, 2}) {
        SCOPED_TRACE(keep);
        const QString name = QString("Deleted%1").arg(keep);
        QDir(source).removeRecursively();
        BackupSet set = incrementalSet(name);
        keepTimestampedVersions(set, dir.filePath(name), keep);
        QDir().mkpath(dir.filePath(name));
        start(set);
        run(name);
        // Only the first version holds f3 and the folder's file.
        for (int r = 0; r < 2; ++r) {
            for (const char* file : {"f0.txt", "f1.txt", "f2.txt"})
                change(file);
            run(name);
        }
        QFile::remove(source + "/f3.txt");
        QDir(source + "/dir").removeRecursively();
        run(name);
        EXPECT_EQ(statsValue(name, "Status"), "No files have changed since the last backup");
        expectEveryVersionWhole(name);
        change("f1.txt");
        run(name);
        // The versions kept by the number restore whole; one kept only because they stand
        // on it keeps nothing for its own sake.
        expectEveryVersionWhole(name, {}, false, keep);
        EXPECT_LE(versionLines(name).size(), keep + 1);
    }
}

// Timestamp folders switched on for one run and off again, the set to every destination
// (here one): the switch on takes every file and says so where the user looks; back in the
// flat place, the destination is judged against its own newest version there, whose copies
// of the files changed since are stale and of the others are not: only those are taken.
TEST_F(HolderRuns, TimestampFoldersSwitchedOnTakeEveryFileAndOffAgainWhatChanged) {
    const QString name = "OnOff";
    BackupSet set = incrementalSet(name);
    set.RotationType = 2;
    start(set);
    SummaryWatch summary;
    run(name);
    change("f1.txt");
    changeSet(name, {{"UseTimeStamp", "-1"}});
    run(name);
    EXPECT_TRUE(summary.text().contains("Backing up all files")) << summary.text().toStdString();
    changeSet(name, {{"UseTimeStamp", "0"}});
    change("f0.txt");
    run(name);
    EXPECT_FALSE(summary.text().contains("Backing up all files")) << summary.text().toStdString();
    expectEveryVersionWhole(name);
}

// Why a run takes files again, said as it is: a destination the user emptied no longer
// holds the copies its versions left there (whatever another destination holds); a
// destination taken out of the set is named, not the one the run delivers to.
TEST_F(HolderRuns, ARunSaysTheTrueReasonForTakingFilesAgain) {
    {
        SCOPED_TRACE("a destination emptied");
        const QString name = "Emptied";
        BackupSet set = incrementalSet(name);
        timestampedByMinute(set);
        set.RotationType = 2;
        toFolders(set, dir.filePath(name), 2);
        start(set);
        run(name);
        change("f1.txt");
        run(name);
        // The destination whose version is not the set's newest line is emptied.
        const QString newest = VersionFileList::locationOfLine(versionLines(name).first()).mid(4);
        const QString emptied =
            dir.filePath(name + (newest.startsWith(dir.filePath(name + "/d1/")) ? "/d2" : "/d1"));
        ASSERT_TRUE(QDir(emptied).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(emptied));
        change("f0.txt");
        const qsizetype before = statusLog().size();
        run(name);
        const QString log = statusLog().mid(before);
        // The emptied destination takes every file; the other one is judged by its own
        // version, so the run takes those files again rather than all of them.
        EXPECT_TRUE(log.contains("A destination no longer holds the copies a version left there (" + emptied +
                                 ").  Backing up those files again."))
            << log.toStdString();
        EXPECT_FALSE(log.contains("Each destination keeps every file of the set itself"))
            << log.toStdString();
    }
    {
        SCOPED_TRACE("a destination taken out");
        const QString name = "TakenOut";
        BackupSet set = incrementalSet(name);
        timestampedByMinute(set);
        toFolders(set, dir.filePath(name), 2);
        start(set);
        run(name); // to d1
        change("f1.txt");
        run(name); // to d2, which holds the only copy of f1 as it is now
        changeSet(name, {{"DestCount", "1"}, {"CurrentDestination", "1"}});
        change("f0.txt");
        const qsizetype before = statusLog().size();
        run(name);
        const QString log = statusLog().mid(before);
        EXPECT_TRUE(
            log.contains("A destination that held files of the set is no longer one of its destinations (" +
                         dir.filePath(name + "/d2") + ")"))
            << log.toStdString();
        expectEveryVersionWhole(name, {dir.filePath(name + "/d1")});
    }
}

// Keep raised: a version kept beyond the number only for the copies a newer one stands on
// may name copies of versions pruned since (a holder of a holder is not kept). Once the
// number takes it in, its row in the version list says that it no longer restores whole,
// and which file it lacks; a version that restores whole says nothing.
TEST_F(HolderRuns, AVersionThatNoLongerRestoresWholeSaysSoWhenKeepIsRaised) {
    const QString name = "Raised";
    BackupSet set = incrementalSet(name);
    keepTimestampedVersions(set, dir.filePath(name), 1);
    QDir().mkpath(dir.filePath(name));
    start(set);
    // Two large files, each too large to be taken again only to let an older version go.
    put("large1.bin", QByteArray(200 * 1024, '1'));
    put("large2.bin", QByteArray(200 * 1024, '2'));
    run(name);
    // The second version holds the first large file and stands on the first version for
    // the rest; the third holds all but the first large file and stands on the second for
    // it. The first goes: the second is kept beyond the number as the holder of a copy.
    change("large1.bin");
    run(name);
    for (const char* file : {"large2.bin", "f0.txt", "f1.txt", "f2.txt", "f3.txt", "dir/g.txt"})
        change(file);
    run(name);
    changeSet(name, {{"KeepVersions", "9"}});

    const QStringList lines = versionLines(name);
    QSet<QString> listed;
    for (const QString& line : lines)
        listed.insert(VersionFileList::locationOfLine(line));
    const QList<VersionReader::Row> rows = VersionReader::rowsOf(name);
    ASSERT_EQ(rows.size(), lines.size());
    int lacking = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString location = VersionFileList::locationOfLine(lines.at(i));
        SCOPED_TRACE(location.toStdString());
        VersionSources::List list;
        ASSERT_TRUE(VersionSources::read(VersionFileList::setListPath(name, location), list));
        QString missing;
        for (const QString& file : std::as_const(list.files))
            if (missing.isEmpty() && !listed.contains(list.holderOf(file).location))
                missing = file;
        if (missing.isEmpty()) {
            EXPECT_EQ(rows.at(i).kept, "");
            continue;
        }
        ++lacking;
        EXPECT_EQ(rows.at(i).kept,
                  "It no longer restores whole: a copy it stands on is no longer listed, such as " + missing +
                      ".");
    }
    EXPECT_GT(lacking, 0) << lines.join('\n').toStdString();
}

// A flat set in rotation switched to timestamp folders that keep one version.
TEST_F(HolderRuns, AFlatSetInRotationSwitchedToTimestampFolders) {
    const QString name = "FlatRotation";
    BackupSet set = incrementalSet(name);
    toFolders(set, dir.filePath("rot"), 2);
    start(set);
    run(name);
    change("f1.txt");
    run(name);
    expectEveryVersionWhole(name);
    changeSet(name, {{"UseTimeStamp", "-1"}, {"DeleteBackups", "1"}, {"KeepVersions", "1"}});
    change("f0.txt");
    run(name);
    expectEveryVersionWhole(name);
    change("f2.txt");
    run(name);
    expectEveryVersionWhole(name);
}

// A large file changed before every run and a small file added each time, as a log or a
// mailbox beside a folder of new documents: each version holds the large file and the new
// small one, and the set's list names every earlier version for its small file. Keep N
// means N: the run takes again the few small files that only versions beyond the number
// hold (a tenth of the set's bytes at most), so those versions go, and no run takes every
// file, nor one that finds nothing changed a version. The versions kept by the number
// restore whole.
TEST_F(HolderRuns, ALargeFileChangedAndASmallOneAddedEachRunKeepTheVersionsBounded) {
    const QByteArray large(200 * 1024, 'L');
    for (const int keep : {2, 3}) {
        SCOPED_TRACE(keep);
        const QString name = QString("Grows%1").arg(keep);
        const QString folder = dir.filePath(name);
        QDir(source).removeRecursively();
        BackupSet set = incrementalSet(name);
        keepTimestampedVersions(set, folder, keep);
        QDir().mkpath(folder);
        start(set);
        put("large.bin", large);
        SummaryWatch summary;
        run(name);
        for (int r = 1; r <= 12; ++r) {
            SCOPED_TRACE(r);
            put("large.bin", QByteArray::number(r) + large);
            put(QString("new/%1.txt").arg(r), "a small file of run " + QByteArray::number(r) + "\n");
            run(name);
            EXPECT_EQ(statsValue(name, "Status"), "Success");
            EXPECT_FALSE(summary.text().contains("Backing up all files")) << summary.text().toStdString();
            const QStringList lines = versionLines(name);
            EXPECT_LE(lines.size(), 2 * keep) << lines.join("\n").toStdString();
            qint64 bytes = 0;
            QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                bytes += it.nextFileInfo().size();
            EXPECT_LE(bytes, 2 * keep * (large.size() + 64) + 4096);
            // The newest version took the large file and a few small ones, not the set.
            const QString newest = VersionFileList::locationOfLine(lines.first()).mid(4);
            QDirIterator taken(newest, QDir::Files, QDirIterator::Subdirectories);
            int files = 0;
            while (taken.hasNext()) {
                taken.next();
                ++files;
            }
            EXPECT_LT(files, 6 + r);
            expectEveryVersionWhole(name, {}, false, keep);
        }
        // Nothing changed: the files taken again only to let older versions go make no
        // version of their own.
        const QStringList before = versionLines(name);
        run(name);
        EXPECT_EQ(statsValue(name, "Status"), "No files have changed since the last backup");
        EXPECT_EQ(versionLines(name).join("\n").toStdString(), before.join("\n").toStdString());
    }
}

// Rotation switched to every destination: each destination's version then names copies in
// that destination alone, and the current ones.
TEST_F(HolderRuns, RotationSwitchedToEveryDestination) {
    for (const bool timestamps : {true, false}) {
        SCOPED_TRACE(timestamps);
        const QString name = QString("ToEvery%1").arg(timestamps);
        QDir(source).removeRecursively();
        BackupSet set = incrementalSet(name);
        toFolders(set, dir.filePath(name), 2);
        set.UseTimeStamp = timestamps;
        start(set);
        run(name); // d1
        change("f1.txt");
        run(name); // d2
        changeSet(name, {{"RotationType", "2"}});
        change("f2.txt");
        run(name);
        expectEveryVersionWhole(name, {}, false);
        change("f0.txt");
        run(name);
        // The versions of the runs to every destination stand on their own destination.
        QStringList newest;
        for (const QString& line : versionLines(name).mid(0, 2))
            newest << VersionFileList::locationOfLine(line);
        for (const QString& location : newest) {
            VersionSources::List list;
            ASSERT_TRUE(VersionSources::read(VersionFileList::setListPath(name, location), list));
            const QString own = timestamps ? QFileInfo(location).path() : location;
            for (const QString& file : std::as_const(list.files)) {
                const QString holder = list.holderOf(file).location;
                EXPECT_EQ(timestamps ? QFileInfo(holder).path() : holder, own) << file.toStdString();
            }
        }
        expectEveryVersionWhole(name);
    }
}

// A destination moved to a new, empty place (the old disk then retired), and a destination
// added to a set to every destination: the new place gets every file.
TEST_F(HolderRuns, ADestinationMovedOrAddedGetsEveryFile) {
    const QString name = "Moved";
    BackupSet set = incrementalSet(name);
    set.RotationType = 2;
    timestampedByMinute(set);
    start(set);
    run(name);
    const QString moved = dir.filePath("new disk");
    QDir().mkpath(moved);
    changeSet(name, {{"LocalFolder", moved}});
    change("f0.txt");
    run(name);
    ASSERT_TRUE(QDir().rename(dir.filePath("d1"), dir.filePath("old disk")));
    expectEveryVersionWhole(name, {moved});
    const QString added = dir.filePath("added");
    QDir().mkpath(added);
    changeSet(name, {{"DestCount", "2"}},
              "\r\n<DEST2>\r\nType=1\r\nLocalFolder=" + added + "\r\n</DEST2>\r\n");
    change("f1.txt");
    run(name);
    expectEveryVersionWhole(name, {moved, added}, true);
}

// An entry folder that cannot be opened fails the run; a folder deeper down that cannot be
// opened is passed over and named, and the copies of its files stay while it is.
TEST_F(HolderRuns, AFolderThatCannotBeOpened) {
    const QString name = "Closed";
    BackupSet set = incrementalSet(name);
    keepTimestampedVersions(set, dir.filePath("d1"), 1);
    start(set, {});
    run(name);
    QString closed;
    DirSearchTesting::setOpenFailure([&](const QString& folder) { return folder == closed ? EACCES : 0; });
    closed = source + "/";
    const QStringList before = versionLines(name);
    run(name);
    EXPECT_TRUE(statsValue(name, "Status").startsWith("FAILURE " + source + ": "))
        << statsValue(name, "Status").toStdString();
    EXPECT_EQ(versionLines(name), before);

    closed = source + "/dir/";
    change("f0.txt");
    run(name, closed);
    EXPECT_TRUE(statsValue(name, "Status").startsWith("Success, but passed over"))
        << statsValue(name, "Status").toStdString();
    const QString first = VersionFileList::locationOfLine(before.first()).mid(4);
    EXPECT_EQ(readFile(first + source + "/dir/g.txt"), "in a folder\n");
    change("f1.txt");
    run(name, closed);
    EXPECT_EQ(readFile(first + source + "/dir/g.txt"), "in a folder\n");
    expectEveryVersionWhole(name);
    closed.clear();
    run(name);
    EXPECT_EQ(statsValue(name, "Status"), "Success");
    expectEveryVersionWhole(name);
}

// A version whose set list cannot be kept is no plain success, and the next run takes
// what it needs again.
TEST_F(HolderRuns, AVersionWhoseSetListCannotBeKeptIsNoPlainSuccess) {
    const QString name = "Unkept";
    BackupSet set = incrementalSet(name);
    start(set);
    run(name);
    const QString location = VersionFileList::folderLocation(dir.filePath("d1"));
    const QString list = VersionFileList::setListPath(name, location);
    ASSERT_TRUE(QFile::remove(list));
    ASSERT_TRUE(QDir().mkpath(list + "/in the way"));
    change("f0.txt");
    run(name);
    EXPECT_TRUE(statsValue(name, "Status").startsWith("Success, but "))
        << statsValue(name, "Status").toStdString();
    ASSERT_TRUE(QDir(list).removeRecursively());
    change("f1.txt");
    run(name);
    EXPECT_EQ(statsValue(name, "Status"), "Success");
    expectEveryVersionWhole(name);
}

} // namespace

namespace {

void writeList(const QString& path, const QStringList& files) {
    BackupFileList::Writer writer;
    ASSERT_TRUE(writer.open(path));
    for (const QString& file : files)
        writer.writeLine(file);
    ASSERT_TRUE(writer.close());
}

void writeText(const QString& path, const QString& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(text.toUtf8()), text.toUtf8().size());
}

// Whether the copy a list names is still there: a list carried over from the earlier form
// names no run, and its entry holds only while the place's own list names it so (or the
// place keeps none); a place written by a later run holds that run's copy.
TEST(StillThere, AnEntryHoldsOnlyWhileItsPlaceStillHoldsThatCopy) {
    QTemporaryDir work;
    QDir().mkpath(AppPaths::dataFolder());
    const QString set = "Places";
    const QString place = VersionFileList::folderLocation("/backups/d2");
    const QString file = "/src/f.txt", other = "/src/g.txt";
    const VersionSources::Holder earlier{place, {}};
    VersionFileList::dropSetList(set, place);
    EXPECT_TRUE(VersionHolders::StillThere(set)(file, earlier)) << "a version of an earlier release";

    writeText(VersionFileList::setListPath(set, place), "@" + place + "\r\nDIR=/src\r\n[DIR]/f.txt\r\n");
    EXPECT_TRUE(VersionHolders::StillThere(set)(file, earlier)) << "its own list of the earlier form";

    // A run of this release wrote f there anew; g it left as it was.
    const QString all = work.filePath("all.lst"), taken = work.filePath("taken.lst");
    writeList(all, {file, other});
    writeList(taken, {file});
    const QString run = VersionSources::newRun();
    QString why;
    ASSERT_TRUE(VersionSources::keep(
        set, place, all, taken, run, [&](const QString&) { return earlier; }, &why))
        << why.toStdString();
    EXPECT_FALSE(VersionHolders::StillThere(set)(file, earlier)) << "rewritten since";
    EXPECT_TRUE(VersionHolders::StillThere(set)(other, earlier));
    EXPECT_TRUE(VersionHolders::StillThere(set)(file, {place, run}));

    // A later run writes f there again: the copy of the first run is gone.
    ASSERT_TRUE(VersionSources::keep(
        set, place, all, taken, VersionSources::newRun(), [&](const QString&) { return earlier; }, &why));
    EXPECT_FALSE(VersionHolders::StillThere(set)(file, {place, run}));
    EXPECT_TRUE(VersionHolders::StillThere(set, place)(file, {place, run})) << "the place being followed";
}

// A run that replaced a copy in a place and left no version line there marks that copy in
// the place's list; the rest of the list stays as it was, the places kept for files a run
// passed over among it.
TEST(StillThere, AReplacedCopyIsMarkedAndTheRestOfTheListStays) {
    QTemporaryDir work;
    QDir().mkpath(AppPaths::dataFolder());
    const QString set = "Marked";
    const QString place = VersionFileList::folderLocation("/backups/d1");
    const QString elsewhere = VersionFileList::folderLocation("/backups/d2");
    const QString file = "/src/f.txt", other = "/src/g.txt", third = "/src/h.txt";
    const QString all = work.filePath("all.lst"), taken = work.filePath("taken.lst");
    writeList(all, {file, other, third});
    writeList(taken, {file, other});
    const QString run = VersionSources::newRun();
    const VersionSources::Holder before{elsewhere, VersionSources::newRun()};
    QString why;
    ASSERT_TRUE(VersionSources::keep(set, place, all, taken, run, [&](const QString&) { return before; },
                                     &why, {elsewhere}))
        << why.toStdString();

    ASSERT_TRUE(VersionSources::markReplaced(set, place, {file, third}, false, &why)) << why.toStdString();
    VersionSources::List list;
    ASSERT_TRUE(VersionSources::read(VersionFileList::setListPath(set, place), list));
    EXPECT_NE(list.run, run) << "a later run wrote into the place";
    EXPECT_EQ(list.files, (QStringList{file, other, third}));
    EXPECT_TRUE(VersionSources::isReplaced(list.holderOf(file)));
    EXPECT_EQ(list.holderOf(other), (VersionSources::Holder{place, run}));
    EXPECT_EQ(list.holderOf(third), before) << "a copy elsewhere is not the place's to mark";
    EXPECT_EQ(list.keptFor, QStringList{elsewhere});
    EXPECT_FALSE(VersionHolders::StillThere(set, place)(file, list.holderOf(file)));
}

// A copy counts as held only while it is at its place: a version's timestamp folder, the
// file itself where the version lies in the destination folder, or the version's one
// archive. What the user deleted there, or a disk swapped under the same path, holds none
// of it; a server's copies, without listings of its folders, are taken as the lists name them.
TEST(AtItsPlace, ACopyCountsOnlyWhileItsFolderFileOrArchiveIsThere) {
    QTemporaryDir work;
    const QString dest = work.filePath("dest");
    const QString stamp = dest + "/-2026_01_02--10_00- Set";
    const QString file = "/src/sub/f.txt";
    const auto line = [](const QString& folder, const QString& archive, int packing, int encrypted) {
        return QString("LAN|%1|%2|02/01/2026 10:00:00|1|%3|%4|")
            .arg(folder, archive)
            .arg(packing)
            .arg(encrypted);
    };
    const QString ftp = VersionFileList::ftpLocation("127.0.0.1", "21", "u", "/gone/-2026_01_02--10_00- Set");
    struct Case {
        const char* what;
        QString folder; // the version's folder
        int packing, encrypted;
        QString made; // what stands there ("" nothing; ending in "/" a folder)
        bool flat, held;
    };
    const Case cases[] = {
        {"its timestamp folder there", stamp, 0, 0, stamp + "/", false, true},
        {"its timestamp folder deleted", stamp, 0, 0, "", false, false},
        {"a file where its timestamp folder was", stamp, 2, 0, stamp, false, false},
        {"the copy in the destination folder", dest, 0, 0, dest + "/src/sub/f.txt", true, true},
        {"only another copy in the destination folder", dest, 0, 0, dest + "/src/sub/g.txt", true, false},
        {"the destination folder emptied", dest, 0, 0, dest + "/", true, false},
        {"the encrypted archive of the file", dest, 2, 1, dest + "/src/sub/f.txt.zip.bf", true, true},
        {"the plain archive of the file, the version encrypted", dest, 2, 1, dest + "/src/sub/f.txt.zip",
         true, false},
        {"the one archive in the destination folder", dest, 1, 0, dest + "/Set.zip", true, true},
        {"the one archive deleted, its folder there", stamp, 1, 0, stamp + "/", false, false},
        {"the one archive in its timestamp folder", stamp, 1, 0, stamp + "/Set.zip", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QDir(dest).removeRecursively() || !QFileInfo::exists(dest));
        ASSERT_TRUE(QDir().mkpath(dest));
        if (c.made.endsWith('/'))
            ASSERT_TRUE(QDir().mkpath(c.made));
        else if (!c.made.isEmpty()) {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(c.made).path()));
            writeText(c.made, "a copy");
        }
        const QString location = VersionFileList::folderLocation(c.folder);
        const QString archive = c.folder + "/Set.zip";
        QSet<QString> flat;
        if (c.flat)
            flat.insert(location);
        VersionHolders::AtItsPlace atItsPlace({{location, line(c.folder, archive, c.packing, c.encrypted)}},
                                              flat);
        EXPECT_EQ(atItsPlace(file, location), c.held);
        EXPECT_TRUE(atItsPlace(file, ftp)) << "a server's copies, none of its folders listed";
    }
}

// On a server the listings taken before the run tell: the version's timestamp folder in the
// destination folder, the one archive in its folder, or each copy in its own folder below
// the destination folder. A folder the server was not asked about (or could not show), or
// a hidden name a plain listing may leave out, counts as the lists name it.
TEST(AtItsPlace, ACopyOnAServerCountsByTheListingOfItsFolder) {
    const QString host = "ftp.example.org";
    const QString dest = "/backups", stamp = "/backups/-2026_01_02--10_00- Set";
    const auto line = [&](const QString& folder, int packing, int encrypted) {
        return QString("FTP|u|p|%1|21|%2|%2/Set.zip|02/01/2026 10:00:00|1|%3|%4|")
            .arg(host, folder)
            .arg(packing)
            .arg(encrypted);
    };
    struct Listed {
        QString folder;
        QStringList files, folders; // "away": the folder is not on the server
        bool away = false;
    };
    struct Case {
        const char* what;
        QString file, folder; // the source file; the version's folder
        int packing, encrypted;
        bool flat;
        std::vector<Listed> listed;
        bool held;
    };
    const Case cases[] = {
        {"its timestamp folder listed",
         "/src/f.txt",
         stamp,
         0,
         0,
         false,
         {{dest, {}, {"-2026_01_02--10_00- Set"}}},
         true},
        {"the destination folder emptied", "/src/f.txt", stamp, 0, 0, false, {{dest, {}, {}}}, false},
        {"a file where its timestamp folder was",
         "/src/f.txt",
         stamp,
         0,
         0,
         false,
         {{dest, {"-2026_01_02--10_00- Set"}, {}}},
         false},
        {"the destination folder not on the server",
         "/src/f.txt",
         stamp,
         0,
         0,
         false,
         {{dest, {}, {}, true}},
         false},
        {"the server not reached", "/src/f.txt", stamp, 0, 0, false, {}, true},
        {"the copy in its folder",
         "/src/sub/f.txt",
         dest,
         0,
         0,
         true,
         {{dest + "/src/sub", {"f.txt"}, {}}},
         true},
        {"only another copy in its folder",
         "/src/sub/f.txt",
         dest,
         0,
         0,
         true,
         {{dest + "/src/sub", {"g.txt"}, {}}},
         false},
        {"its folder gone", "/src/sub/f.txt", dest, 0, 0, true, {{dest + "/src/sub", {}, {}, true}}, false},
        {"only the destination folder listed", "/src/sub/f.txt", dest, 0, 0, true, {{dest, {}, {}}}, true},
        {"the encrypted archive of the file",
         "/src/sub/f.txt",
         dest,
         2,
         1,
         true,
         {{dest + "/src/sub", {"f.txt.zip.bf"}, {}}},
         true},
        {"the plain archive of the file, the version encrypted",
         "/src/sub/f.txt",
         dest,
         2,
         1,
         true,
         {{dest + "/src/sub", {"f.txt.zip"}, {}}},
         false},
        {"a hidden copy a listing left out",
         "/src/sub/.f",
         dest,
         0,
         0,
         true,
         {{dest + "/src/sub", {}, {}}},
         true},
        {"the one archive listed", "/src/f.txt", dest, 1, 0, true, {{dest, {"Set.zip"}, {}}}, true},
        {"the one archive deleted", "/src/f.txt", dest, 1, 0, true, {{dest, {"notes.txt"}, {}}}, false},
        {"the one archive in its timestamp folder",
         "/src/f.txt",
         stamp,
         1,
         0,
         false,
         {{stamp, {"Set.zip"}, {}}},
         true},
        {"the one archive's timestamp folder emptied",
         "/src/f.txt",
         stamp,
         1,
         0,
         false,
         {{stamp, {}, {}}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The server as a location names it: its log-in, host and port.
        const auto server = [&](const QString& on, const QString& port, const QString& user) {
            return VersionFileList::ftpServerOf(VersionFileList::ftpLocation(on, port, user, "/"));
        };
        FtpPlaceCheck::Listings seen, elsewhere;
        for (const Listed& l : c.listed) {
            if (l.away) {
                seen.folderAway(server(host, "21", "u"), l.folder);
                continue;
            }
            seen.listed(server(host, "", "u"), l.folder, QSet<QString>(l.files.cbegin(), l.files.cend()),
                        QSet<QString>(l.folders.cbegin(), l.folders.cend()));
            // The same folder on another server says nothing of this one: another host, or
            // another port or account on the same host.
            elsewhere.listed(server("other.example.org", "21", "u"), l.folder, {}, {});
            elsewhere.listed(server(host, "2121", "u"), l.folder, {}, {});
            elsewhere.listed(server(host, "21", "v"), l.folder, {}, {});
        }
        const QString location = VersionFileList::ftpLocation(host.toUpper(), "21", "u", c.folder);
        QSet<QString> flat;
        if (c.flat)
            flat.insert(location);
        const QHash<QString, QString> lineAt{{location, line(c.folder, c.packing, c.encrypted)}};
        VersionHolders::AtItsPlace atItsPlace(lineAt, flat, &seen);
        EXPECT_EQ(atItsPlace(c.file, location), c.held);
        VersionHolders::AtItsPlace onAnother(lineAt, flat, &elsewhere);
        EXPECT_TRUE(onAnother(c.file, location));
    }
}

} // namespace
