// Whole runs in the everyday cases where a set could lose or hide its backups: a set file
// copied under another name, a backup of the folder that holds the program folder, keep 0
// with rotating destinations, two runs in one minute, and a file changed while a run
// goes on.
#include "RunTestSupport.h"

#include "core/VersionFileList.h"
#include "core/VersionRecord.h"
#include "crypto/modHEX.h"
#include "engine/search/BackupFileList.h"
#include "engine/search/DirSearchTesting.h"

#include <QDirIterator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

using namespace RunTest;

namespace {

class SetBackupsStayWhole : public ::testing::Test {
protected:
    void SetUp() override {
        setUpProgram();
        source = dir.filePath("src");
        files = makeTree(source);
        dest = dir.filePath("dest");
        QDir().mkpath(dest);
        scheduler = std::make_unique<RunScheduler>(main, fastScheduler());
    }
    void TearDown() override {
        scheduler.reset();
        ProgressWindow::releaseAll();
    }

    void runByHand(const QString& name) { RunTest::runByHand(main, *scheduler, name); }

    // The entry names of a ZIP archive.
    QStringList entriesOf(const QString& archive) {
        QStringList names;
        for (const QString& line : QString::fromUtf8(tool("unzip", {"-Z1", archive})).split('\n'))
            if (!line.isEmpty())
                names << line;
        return names;
    }

    QTemporaryDir dir;
    QString source, dest;
    QMap<QString, QByteArray> files;
    TestMainWindow main;
    std::unique_ptr<RunScheduler> scheduler;
};

// Moves the program folder for as long as it lives.
struct ProgramFolder {
    QByteArray before = qgetenv("BREVANT_HOME");
    explicit ProgramFolder(const QString& folder) {
        qputenv("BREVANT_HOME", folder.toUtf8());
        // As the program's start makes them.
        QDir().mkpath(folder + "/data");
        QDir().mkpath(folder + "/tmp");
    }
    ~ProgramFolder() { qputenv("BREVANT_HOME", before); }
};

void setModified(const QString& path, const QDateTime& when) {
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = when.toSecsSinceEpoch();
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

TEST_F(SetBackupsStayWhole, ACopiedSetFileRunsAsASetOfItsOwn) {
    // One archive without timestamp folders: the original's line names its one archive in
    // the destination, and nothing else holds its backup.
    Clock::setFixed(QDateTime(QDate(2024, 4, 2), QTime(10, 0, 0)));
    BackupSet set = basicSet("Alpha");
    set.BackupType = 1;
    toFolder(set, dest);
    writeSet(set, {source});
    runByHand("Alpha");
    ASSERT_EQ(statsValue("Alpha", "Status"), "Success");
    const QString alphaArchive = dest + "/Alpha.zip";
    const QByteArray alphaBytes = readFile(alphaArchive);
    const QStringList alphaEntries = entriesOf(alphaArchive);
    ASSERT_FALSE(alphaEntries.isEmpty());

    // The user duplicates the set outside the program and points the copy's source
    // elsewhere, the destination kept.
    const QString data = AppPaths::dataFolder();
    const QString other = dir.filePath("other");
    writeFile(other + "/only.txt", "the copy's one file\n");
    QString copyText = QString::fromUtf8(readFile(data + "/Alpha.tvx"));
    ASSERT_TRUE(copyText.contains(source));
    copyText.replace(source, other);
    writeFile(data + "/Copy.tvx", copyText.toUtf8());
    const QByteArray alphaSet = readFile(data + "/Alpha.tvx");
    const QByteArray alphaList = readFile(data + "/Alpha.lst");
    const QByteArray alphaIndex = readFile(data + "/Alpha.inc");
    ASSERT_FALSE(alphaIndex.isEmpty());

    Clock::setFixed(QDateTime(QDate(2024, 4, 2), QTime(11, 0, 0)));
    runByHand("Copy");
    EXPECT_EQ(LoadedSet.ItemName, "Copy");
    EXPECT_EQ(statsValue("Copy", "Status"), "Success");
    EXPECT_EQ(generalValue("Copy", "ItemName"), "Copy");
    EXPECT_EQ(statsValue("Copy", "LastRunTime"), "02/04/2024 11:00:00");
    EXPECT_TRUE(QFileInfo::exists(data + "/Copy.lst"));
    EXPECT_TRUE(QFileInfo::exists(data + "/Copy.inc"));
    // The original, its lists and its archive are as they were; the copy's archive has a
    // name of its own, and the log says why.
    EXPECT_EQ(readFile(data + "/Alpha.tvx"), alphaSet);
    EXPECT_EQ(readFile(data + "/Alpha.lst"), alphaList);
    EXPECT_EQ(readFile(data + "/Alpha.inc"), alphaIndex);
    EXPECT_EQ(readFile(alphaArchive), alphaBytes) << "the copy wrote over its original's only archive";
    EXPECT_EQ(generalValue("Copy", "ZIPName"), "Copy.zip");
    const QString copyArchive = dest + "/Copy.zip";
    const QStringList copyEntries = entriesOf(copyArchive);
    EXPECT_TRUE(std::any_of(copyEntries.begin(), copyEntries.end(), [](const QString& e) {
        return e.endsWith("/only.txt");
    })) << copyEntries.join(", ").toStdString();
    EXPECT_TRUE(
        statusLog().contains("The backup set file Copy.tvx names the set \"Alpha\": it is loaded as Copy"));
    EXPECT_TRUE(
        statusLog().contains("The backup set Copy shares a destination and the archive name Alpha.zip "
                             "with \"Alpha\": its archive is named Copy.zip"));

    // The original's next run writes its own archive alone.
    const QByteArray copyBytes = readFile(copyArchive);
    Clock::setFixed(QDateTime(QDate(2024, 4, 2), QTime(12, 0, 0)));
    writeFile(source + "/a.txt", "alpha, changed\n");
    setModified(source + "/a.txt", QDateTime(QDate(2024, 4, 2), QTime(11, 59, 0)));
    runByHand("Alpha");
    EXPECT_EQ(statsValue("Alpha", "Status"), "Success");
    EXPECT_EQ(readFile(copyArchive), copyBytes);
    EXPECT_EQ(entriesOf(alphaArchive), alphaEntries);
}

// The user copies a set that keeps three timestamped versions to Copy.tvx and lowers the
// copy's number to keep to 1. Loading the copy as a click on its row does and running it
// leave every version of the original where it is and in the original's list: the copy
// lists and prunes only the versions it made itself. Full and incremental.
TEST_F(SetBackupsStayWhole, ACopiedSetLeavesItsOriginalsVersionsAndLines) {
    for (const int type : {0, 1}) {
        SCOPED_TRACE(type == 1 ? "incremental" : "full");
        const QString original = type == 1 ? "Increments" : "Original";
        const QString copy = original + " copy";
        const QString folder = dir.filePath("versions-" + original);
        QDir().mkpath(folder);
        BackupSet set = basicSet(original);
        set.BackupType = type;
        keepTimestampedVersions(set, folder, 3);
        writeSet(set, {source});
        for (int run = 0; run < 3; ++run) {
            Clock::setFixed(QDateTime(QDate(2024, 4, 2), QTime(10, run, 0)));
            writeFile(source + "/changed.txt", "run " + QByteArray::number(run) + "\n");
            runByHand(original);
            ASSERT_EQ(statsValue(original, "Status"), "Success");
        }
        const QStringList lines = versionLines(original);
        ASSERT_EQ(lines.size(), 3);
        const QStringList folders = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        ASSERT_EQ(folders.size(), 3);

        const QString data = AppPaths::dataFolder();
        const QByteArray originalFile = readFile(data + "/" + original + ".tvx");
        QString copied = QString::fromUtf8(originalFile);
        ASSERT_TRUE(copied.contains("KeepVersions=3"));
        copied.replace("KeepVersions=3", "KeepVersions=1");
        writeFile(data + "/" + copy + ".tvx", copied.toUtf8());

        // Loaded as a click on its row loads it: nothing of the original is pruned, and the
        // copy lists none of the original's versions.
        main.addRow(copy);
        main.selected = main.findSetRow(copy);
        ASSERT_TRUE(SetLoader::LoadBackup(main, copy));
        EXPECT_EQ(QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot), folders);
        EXPECT_TRUE(versionLines(copy).isEmpty()) << versionLines(copy).join("\n").toStdString();

        // Its runs make versions of its own and prune only those. Each finds every file
        // written anew, so that each version holds the whole set and stands on no other.
        for (int run = 3; run < 5; ++run) {
            Clock::setFixed(QDateTime(QDate(2024, 4, 2), QTime(10, run, 0)));
            for (auto it = files.cbegin(); it != files.cend(); ++it)
                writeFile(source + "/" + it.key(), it.value());
            writeFile(source + "/changed.txt", "run " + QByteArray::number(run) + "\n");
            runByHand(copy);
            ASSERT_EQ(statsValue(copy, "Status"), "Success");
        }
        ASSERT_TRUE(SetLoader::LoadBackup(main, copy));
        const QStringList own = versionLines(copy);
        ASSERT_EQ(own.size(), 1);
        EXPECT_FALSE(lines.contains(own.first()));
        const QStringList after = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& name : folders)
            EXPECT_TRUE(after.contains(name)) << name.toStdString() << " of the original deleted";
        EXPECT_EQ(after.size(), folders.size() + 1);

        // The original: its file and lines as they were, and every version of it restores
        // from its own list.
        EXPECT_EQ(readFile(data + "/" + original + ".tvx"), originalFile);
        ASSERT_TRUE(SetLoader::LoadBackup(main, original));
        EXPECT_EQ(versionLines(original), lines);
        for (const QString& line : lines) {
            const QString location = VersionFileList::locationOfLine(line);
            EXPECT_TRUE(QFileInfo::exists(VersionFileList::path(original, location))) << line.toStdString();
        }
    }
}

TEST_F(SetBackupsStayWhole, ABackupOfTheFolderAboveTheProgramFolderDoesNotGrow) {
    // The program lives inside the folder the user backs up, and so does one destination;
    // the user keeps files of their own in both.
    const QString user = dir.filePath("user");
    const ProgramFolder program(user + "/.brevant");
    QDir().mkpath(AppPaths::dataFolder());
    writeFile(user + "/docs/letter.txt", "dear reader\n");
    writeFile(user + "/docs/notes.txt", bytes(4000, 3));
    writeFile(user + "/.brevant/myscript.sh", "#!/bin/sh\necho mine\n");
    writeFile(user + "/backups/readme.txt", "what these are\n");

    BackupSet set = basicSet("Home");
    set.DestCount = 2;
    set.RotationType = 2;
    set.Destinations[1].Type = 1;
    set.Destinations[1].LocalFolder = dest;
    set.Destinations[2].Type = 1;
    set.Destinations[2].LocalFolder = user + "/backups";
    writeSet(set, {user});

    QList<qint64> sizes;
    QString summary;
    for (int run = 0; run < 3; ++run) {
        Clock::setFixed(QDateTime(QDate(2024, 5, 1), QTime(8, run, 0)));
        const SummaryWatch watch;
        runByHand("Home");
        ASSERT_EQ(statsValue("Home", "Status"), "Success");
        sizes << QFileInfo(dest + "/Home.zip").size();
        summary = watch.text();
    }
    EXPECT_EQ(sizes[2], sizes[0]);
    QStringList entries = entriesOf(dest + "/Home.zip");
    entries.sort();
    const QString root = user.mid(1) + "/";
    EXPECT_EQ(entries, (QStringList{root + ".brevant/myscript.sh", root + "backups/readme.txt",
                                    root + "docs/letter.txt", root + "docs/notes.txt"}));
    const QStringList leftOut{user + "/.brevant/status.log", user + "/.brevant/data", user + "/.brevant/tmp",
                              user + "/backups/Home.zip"};
    EXPECT_TRUE(
        statusLog().contains("Left out of the backup (the program's own files): " + leftOut.join(", ")));
    EXPECT_EQ(summary, "Backup Successful\r\nLeft out of the backup as the program's own files:\r\n" +
                           leftOut.join("\r\n"));
}

TEST_F(SetBackupsStayWhole, OnlyTheProgramsOwnOutputIsLeftOut) {
    // The program lives in the user's bin folder beside the user's scripts; the user backs
    // up the whole home into a folder inside it, and runs again a minute later. The
    // temporary folder, where each run makes its work folder, lies in the home too.
    struct Case {
        const char* name;
        bool timestamps;
        int compression;
        int protect;
    };
    const Case cases[] = {{"Stamped", true, 0, 0}, {"Packed", false, 2, 1}, {"Copied", false, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString user = dir.filePath(QString("home-") + c.name);
        const ProgramFolder program(user + "/bin");
        const QByteArray tmpBefore = qgetenv("TMPDIR");
        QDir().mkpath(user + "/scratch");
        qputenv("TMPDIR", (user + "/scratch").toUtf8());
        const auto restoreTmp = qScopeGuard([&] { qputenv("TMPDIR", tmpBefore); });
        writeFile(user + "/bin/myscript.sh", "#!/bin/sh\n");
        writeFile(user + "/docs/a.txt", "alpha\n");
        writeFile(user + "/backups/readme.txt", "what these are\n");
        BackupSet set = basicSet(c.name);
        set.Compression = c.compression;
        set.ProtectData = c.protect;
        set.BFPassword = "pw";
        set.UseTimeStamp = c.timestamps;
        set.TimeStamp.Accurancy = 3;
        set.TimeStamp.TimeStampFormat = "-yyyy_mm_dd-#-hh_mm-";
        toFolder(set, user + "/backups");
        writeSet(set, {user});

        QString summary;
        for (int run = 0; run < 2; ++run) {
            Clock::setFixed(QDateTime(QDate(2024, 5, 2), QTime(9, run, 0)));
            const SummaryWatch watch;
            runByHand(c.name);
            ASSERT_EQ(statsValue(c.name, "Status"), "Success");
            summary = watch.text();
        }
        // The second run took the user's files, and only those.
        QStringList listed;
        BackupFileList::Reader list(AppPaths::dataFolder() + "/" + c.name + ".lst");
        BackupFileList::Reader::Line line;
        while (list.next(line))
            if (line.kind == BackupFileList::Reader::Kind::File)
                listed << line.path;
        listed.sort();
        EXPECT_EQ(listed, (QStringList{user + "/backups/readme.txt", user + "/bin/myscript.sh",
                                       user + "/docs/a.txt"}));
        const QString version = VersionRecord::parse(versionLines(c.name).first()).folder();
        const QString suffix = c.compression == 2 ? ".zip.bf" : "";
        EXPECT_TRUE(QFileInfo(QDir::cleanPath(version + user + "/bin/myscript.sh" + suffix)).isFile());
        EXPECT_TRUE(
            summary.startsWith("Backup Successful\r\nLeft out of the backup as the program's own files:"));
        EXPECT_TRUE(
            summary.contains(user + "/bin/status.log\r\n" + user + "/bin/data\r\n" + user + "/bin/tmp"))
            << summary.toStdString();
        if (c.timestamps)
            EXPECT_TRUE(summary.contains(user + "/backups/-2024_05_02--09_00- " + c.name));
        else
            EXPECT_TRUE(summary.contains(user + "/backups" + user + "/docs/a.txt" + suffix));
    }
}

TEST_F(SetBackupsStayWhole, ASourceInsideAFolderDestinationIsInTheVersion) {
    // The user's documents, backed up into timestamp folders in the home folder above them.
    const QString home = dir.filePath("home");
    const QMap<QString, QByteArray> documents = makeTree(home + "/Documents");
    for (int compression : {0, 1}) {
        SCOPED_TRACE(compression);
        const QString name = QString("Docs%1").arg(compression);
        BackupSet set = basicSet(name);
        set.Compression = compression;
        timestampedByMinute(set);
        toFolder(set, home);
        writeSet(set, {home + "/Documents"});
        for (int run = 0; run < 2; ++run) {
            Clock::setFixed(QDateTime(QDate(2024, 5, 3), QTime(10, run, 0)));
            runByHand(name);
            ASSERT_EQ(statsValue(name, "Status"), "Success");
            const QString version = VersionRecord::parse(versionLines(name).first()).folder();
            EXPECT_EQ(version, home + QString("/-2024_05_03--10_%1- ").arg(run, 2, 10, QChar('0')) + name);
            QMap<QString, QByteArray> delivered;
            if (compression == 0) {
                delivered = readTree(version + home + "/Documents");
            } else {
                const QString out = dir.filePath(QString("unpacked-%1-%2").arg(name).arg(run));
                int rc = -1;
                tool("unzip", {"-q", version + "/" + name + ".zip", "-d", out}, &rc);
                EXPECT_EQ(rc, 0);
                delivered = readTree(out + home + "/Documents");
            }
            EXPECT_EQ(delivered, documents);
        }
    }
}

TEST_F(SetBackupsStayWhole, ARunThatBacksUpNothingIsNoSuccess) {
    struct Case {
        const char* name;
        QString exclude;
        const char* status;
    };
    const QString program = AppPaths::programFolder();
    writeFile(program + "/status.log", "");
    const Case cases[] = {
        {"Empty", "", "FAILURE Nothing to back up: no file was found in the set's files and folders"},
        {"Filtered", "*.txt;*.bin;*.dat", "FAILURE Nothing to back up: the exclude filter left no file"},
        {"Own", "",
         "FAILURE Nothing to back up: no file was found in the set's files and folders (what was found "
         "is the program's own)"},
    };
    QDir().mkpath(dir.filePath("nothing"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BackupSet set = basicSet(c.name);
        set.Compression = 0;
        set.Exclude = c.exclude;
        toFolder(set, dest);
        const QString what = QString(c.name) == "Empty" ? dir.filePath("nothing")
                             : QString(c.name) == "Own" ? program
                                                        : source;
        writeSet(set, {what});
        const SummaryWatch watch;
        runByHand(c.name);
        EXPECT_EQ(statsValue(c.name, "Status"), c.status);
        EXPECT_TRUE(versionLines(c.name).isEmpty());
        EXPECT_TRUE(main.rows[main.findSetRow(c.name)].red);
        EXPECT_TRUE(watch.text().startsWith(c.status)) << watch.text().toStdString();
    }
}

// Names from a disk of another system that are not UTF-8 cannot stand in the run's lists:
// whatever the set's kind, the run backs up the rest, records the version, and its summary
// and the set's status name what it passed over. A source of nothing but such names fails
// and says so.
TEST_F(SetBackupsStayWhole, NamesThatAreNotUtf8AreNamedWhereTheRunEnds) {
    // Files and a folder named in Windows-1252 bytes, as a disk from Windows holds them.
    const auto makeOdd = [](const QString& folder) {
        ASSERT_TRUE(QDir().mkpath(folder));
        const QByteArray base = QFile::encodeName(folder);
        ASSERT_EQ(::mkdir(base + "/R\xe9seau", 0700), 0);
        for (const QByteArray& file : {base + "/Gr\xf6\xdf"
                                              "e.bin",
                                       base + "/R\xe9seau/inside.txt"}) {
            const int fd = ::open(file.constData(), O_CREAT | O_WRONLY, 0600);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::write(fd, "odd\n", 4), 4);
            ::close(fd);
        }
    };
    const auto passed = [](const QString& folder) {
        return QStringList{folder + "/Gr\\xF6\\xDFe.bin: the name is not valid UTF-8",
                           folder + "/R\\xE9seau: the name is not valid UTF-8"};
    };
    const QString odd = dir.filePath("odd");
    makeOdd(odd);
    writeFile(odd + "/plain.txt", "plain\n");

    for (const int compression : {0, 1, 2}) {
        const QString name = QStringLiteral("Kind%1").arg(compression);
        SCOPED_TRACE(name.toStdString());
        const QString destination = dest + "/" + name;
        QDir().mkpath(destination);
        BackupSet set = basicSet(name);
        set.Compression = compression;
        toFolder(set, destination);
        writeSet(set, {odd});
        const SummaryWatch watch;
        runByHand(name);

        const QString status = "Success, but passed over: " + passed(odd).join("; ");
        EXPECT_EQ(statsValue(name, "Status"), status);
        EXPECT_EQ(versionLines(name).size(), 1);
        const TestMainWindow::Row& row = main.rows[main.findSetRow(name)];
        EXPECT_EQ(row.cells[5], status);
        EXPECT_FALSE(row.red);
        EXPECT_EQ(watch.text(),
                  "Backup Successful\r\nPassed over, not backed up:\r\n" + passed(odd).join("\r\n"));
        // What reached the destination: plain.txt, as a copy or inside an archive.
        QStringList delivered;
        QDirIterator it(destination, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            for (const QString& entry : path.endsWith(".zip") ? entriesOf(path) : QStringList{path})
                delivered << QFileInfo(entry).fileName();
        }
        EXPECT_EQ(delivered, QStringList{"plain.txt"});
    }

    const QString only = dir.filePath("only");
    makeOdd(only);
    BackupSet set = basicSet("Only");
    toFolder(set, dest);
    writeSet(set, {only});
    const SummaryWatch watch;
    runByHand("Only");
    const QString status =
        "FAILURE Nothing to back up: what was found was passed over: " + passed(only).join("; ");
    EXPECT_EQ(statsValue("Only", "Status"), status);
    EXPECT_TRUE(versionLines("Only").isEmpty());
    EXPECT_TRUE(watch.text().startsWith(status)) << watch.text().toStdString();
}

// A file the user may not read (another user's, mode 0600) is passed over and named, as a
// folder that cannot be opened is: the others are backed up, in every layout.
TEST_F(SetBackupsStayWhole, AFileThatCannotBeReadIsPassedOverAndNamed) {
    const QString tree = dir.filePath("shared");
    writeFile(tree + "/plain.txt", "plain\n");
    writeFile(tree + "/theirs.txt", "not ours\n");
    // Tests run as root, who may read every file: the search is told this one cannot be.
    DirSearchTesting::setReadFailure(
        [&](const QString& file) { return file == tree + "/theirs.txt" ? EACCES : 0; });
    const auto unhook = qScopeGuard([] { DirSearchTesting::setReadFailure({}); });
    for (const int compression : {0, 1, 2}) {
        const QString name = QStringLiteral("Unread%1").arg(compression);
        SCOPED_TRACE(name.toStdString());
        const QString destination = dest + "/" + name;
        QDir().mkpath(destination);
        BackupSet set = basicSet(name);
        set.Compression = compression;
        toFolder(set, destination);
        writeSet(set, {tree});
        runByHand(name);

        EXPECT_EQ(statsValue(name, "Status"), "Success, but passed over: " + tree +
                                                  "/theirs.txt: cannot read the file: Permission denied");
        EXPECT_EQ(versionLines(name).size(), 1);
        QStringList delivered;
        QDirIterator it(destination, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            for (const QString& entry : path.endsWith(".zip") ? entriesOf(path) : QStringList{path})
                delivered << QFileInfo(entry).fileName();
        }
        EXPECT_EQ(delivered, QStringList{"plain.txt"});
    }
}

TEST_F(SetBackupsStayWhole, KeepZeroWithRotatingFolderDestinationsKeepsTheNewestVersion) {
    BackupSet set = basicSet("Turn");
    timestampedByMinute(set);
    set.TimeStamp.DeleteBackups = 1;
    set.TimeStamp.KeepVersions = 0;
    set.RotationType = 1;
    toFolders(set, dest, 2);
    writeSet(set, {source});

    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        Clock::setFixed(QDateTime(QDate(2024, 6, 1), QTime(9, run, 0)));
        runByHand("Turn");
        EXPECT_EQ(statsValue("Turn", "Status"), "Success");
        const QString folder =
            dest + QString("/d%1/-2024_06_01--09_%2- Turn").arg(run % 2 + 1).arg(run, 2, 10, QChar('0'));
        const QStringList versions = versionLines("Turn");
        ASSERT_EQ(versions.size(), 1);
        EXPECT_EQ(VersionRecord::parse(versions[0]).folder(), folder);
        EXPECT_TRUE(QFileInfo(folder + "/Turn.zip").isFile());
        // The version before it went, from the other destination.
        if (run > 0) {
            const QString before = dest + QString("/d%1/-2024_06_01--09_%2- Turn")
                                              .arg((run - 1) % 2 + 1)
                                              .arg(run - 1, 2, 10, QChar('0'));
            EXPECT_FALSE(QFileInfo::exists(before));
        }
    }
}

TEST_F(SetBackupsStayWhole, TwoIncrementalRunsInOneMinuteKeepBothArchives) {
    // Both runs in one minute of the timestamp folders, the second 20 s after the first,
    // and the clock never behind the files' own times (a file's change time is real).
    QDateTime first = QDateTime::currentDateTime().addSecs(5);
    if (first.time().second() > 39)
        first = first.addSecs(60 - first.time().second());
    Clock::setFixed(first);
    BackupSet set = basicSet("Twice");
    set.BackupType = 1;
    timestampedByMinute(set);
    toFolder(set, dest);
    writeSet(set, {source});
    runByHand("Twice");

    writeFile(source + "/a.txt", "alpha, changed\n");
    setModified(source + "/a.txt", first.addSecs(10));
    Clock::setFixed(first.addSecs(20));
    runByHand("Twice");
    EXPECT_EQ(statsValue("Twice", "Status"), "Success");

    const QStringList versions = versionLines("Twice");
    ASSERT_EQ(versions.size(), 2);
    const QString older = VersionRecord::parse(versions[1]).folder();
    const QString newer = VersionRecord::parse(versions[0]).folder();
    EXPECT_EQ(newer, older + " (2)");
    const QString root = source.mid(1) + "/";
    QStringList all;
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        all << root + it.key();
    QStringList olderEntries = entriesOf(older + "/Twice.zip");
    olderEntries.sort();
    all.sort();
    EXPECT_EQ(olderEntries, all) << "the first run's archive holds every file";
    EXPECT_EQ(entriesOf(newer + "/Twice.zip"), QStringList{root + "a.txt"});
    EXPECT_EQ(tool("unzip", {"-p", older + "/Twice.zip", root + "a.txt"}), "alpha\n");
    EXPECT_EQ(tool("unzip", {"-p", newer + "/Twice.zip", root + "a.txt"}), "alpha, changed\n");
}

TEST_F(SetBackupsStayWhole, AFileChangedWhileTheRunGoesOnIsInTheNextIncrementalRun) {
    const QDateTime first = QDateTime::currentDateTime().addSecs(5);
    Clock::setFixed(first);
    BackupSet set = basicSet("Long");
    set.Compression = 0;
    set.BackupType = 1;
    toFolder(set, dest);
    writeFile(source + "/zzz/last.txt", "the last file copied");
    writeSet(set, {source});

    // Once a.txt has reached the destination, the user saves it again; the delivery of
    // the other files goes on for a minute.
    const QString delivered = dest + source + "/a.txt";
    bool changed = false;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (changed || !QFileInfo::exists(delivered))
            return;
        changed = true;
        writeFile(source + "/a.txt", "saved during the run\n");
        setModified(source + "/a.txt", first.addSecs(30));
        Clock::setFixed(first.addSecs(60));
    });
    watch.start();
    runByHand("Long");
    watch.stop();
    ASSERT_TRUE(changed);
    EXPECT_EQ(readFile(delivered), "alpha\n");
    EXPECT_EQ(statsValue("Long", "LastRunTime"), first.toString("dd/MM/yyyy HH:mm:ss"));

    Clock::setFixed(first.addSecs(120));
    runByHand("Long");
    EXPECT_EQ(statsValue("Long", "Status"), "Success");
    EXPECT_EQ(readFile(delivered), "saved during the run\n");
    EXPECT_TRUE(statusLog().contains("Adding Incremental Backup File: " + source + "/a.txt"));
}

TEST_F(SetBackupsStayWhole, EachVersionKeepsItsOwnListUntilItIsPruned) {
    BackupSet set = basicSet("Lists");
    set.Compression = 0;
    keepTimestampedVersions(set, dest, 2);
    writeSet(set, {source});

    QStringList lists;
    QList<QByteArray> contents;
    for (int run = 0; run < 3; ++run) {
        Clock::setFixed(QDateTime(QDate(2024, 7, 1), QTime(9, run, 0)));
        if (run == 1)
            QFile::remove(source + "/a.txt");
        runByHand("Lists");
        const QString folder = VersionRecord::parse(versionLines("Lists").first()).folder();
        lists << VersionFileList::path("Lists", VersionFileList::folderLocation(folder));
        ASSERT_TRUE(QFileInfo(lists.last()).isFile());
        contents << readFile(lists.last());
        EXPECT_EQ(contents.last(), readFile(AppPaths::dataFolder() + "/Lists.lst"));
    }
    EXPECT_TRUE(contents[0].contains("a.txt"));
    EXPECT_FALSE(contents[1].contains("a.txt"));
    // The first version was pruned with its list; the others keep theirs.
    EXPECT_EQ(versionLines("Lists").size(), 2);
    EXPECT_FALSE(QFileInfo::exists(lists[0]));
    EXPECT_TRUE(QFileInfo::exists(lists[1]));
    EXPECT_TRUE(QFileInfo::exists(lists[2]));
    // Two versions' lists, and the record that the destination had runs of the set.
    EXPECT_EQ(VersionFileList::allOf("Lists").size(), 3);
    EXPECT_TRUE(VersionFileList::hadRunAt("Lists", VersionFileList::folderLocation(dest)));
}

} // namespace
