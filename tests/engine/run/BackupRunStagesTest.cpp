#include "engine/run/BackupRunStages.h"
#include "FileSizeLimit.h"
#include "LocalTimeZone.h"
#include "core/Globals.h"
#include "crypto/modHEX.h"
#include "engine/run/clsZipFiles.h"
#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "platform/DateFormat.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Outcome = BackupRunStages::Outcome;

class RecordingObserver : public RunObserver {
public:
    QStringList logs;
    QStringList statuses;
    std::function<bool()> cancel;
    std::function<void(double)> onProgress;
    void log(const QString& line) override { logs << line; }
    bool cancelRequested() override { return cancel ? cancel() : RunObserver::cancelRequested(); }
    void progress(double share) override {
        if (onProgress)
            onProgress(share);
    }

protected:
    void statusChanged(const QString& text) override { statuses << text; }
};

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

QStringList listLines(const QString& path) {
    QStringList lines = QString::fromUtf8(readAll(path)).split("\r\n");
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QByteArray tool(const QString& program, const QStringList& args, int* exitCode = nullptr) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C.UTF-8");
    p.setProcessEnvironment(env);
    p.start(program, args);
    p.waitForFinished(120000);
    if (exitCode)
        *exitCode = p.exitCode();
    return p.readAllStandardOutput();
}

// Everything in the program's tmp folder, hidden entries too, sorted.
QStringList tmpEntries() {
    QStringList names = QDir(AppPaths::tmpFolder())
                            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

QStringList zipNames(const QString& archive) {
    QStringList names = QString::fromUtf8(tool("unzip", {"-Z1", archive})).split('\n', Qt::SkipEmptyParts);
    names.sort();
    return names;
}

// Sets a file's last-write time (its change time becomes now).
void setModified(const QString& path, const QDateTime& when) {
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = when.toSecsSinceEpoch();
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

class Stages : public ::testing::Test {
protected:
    void SetUp() override {
        root = tmp.path();
        docs = root + "/Docs";
        writeFile(docs + "/a.txt", "alpha");
        writeFile(docs + "/B.TXT", "bravo");
        writeFile(docs + "/with,comma.txt", "comma");
        writeFile(docs + "/DIR=odd.txt", "odd");
        writeFile(docs + "/Ünï €.txt", "unicode");
        writeFile(docs + "/.dot", "dotfile");
        writeFile(docs + "/back\\slash name.txt", "backslash");
        writeFile(docs + "/sub/c.log", "log");
        QDir().mkpath(docs + "/empty");
        ::symlink(QFile::encodeName(docs).constData(), QFile::encodeName(docs + "/loop").constData());
        ::mkfifo(QFile::encodeName(docs + "/fifo").constData(), 0600);
        writeFile(root + "/x.doc", "single");
    }

    RunInputs inputs() const {
        RunInputs in;
        in.ItemName = "My Set";
        in.ZIPName = "Daily Docs.zip";
        in.DestCount = 1;
        in.files = {docs + "\t01/01/2024 10:00:00\t5", root + "/x.doc", ""};
        in.tempRoot = root + "/temp";
        return in;
    }

    QStringList expectedList() const {
        return {"DIR=" + docs,
                "[DIR]/.dot",
                "[DIR]/a.txt",
                "[DIR]/B.TXT",
                "[DIR]/back\\slash name.txt",
                "[DIR]/DIR=odd.txt",
                "[DIR]/with,comma.txt",
                "[DIR]/Ünï €.txt",
                "[DIR]/sub/c.log",
                root + "/x.doc"};
    }

    QTemporaryDir tmp;
    QString root, docs;
    RecordingObserver obs;
};

TEST_F(Stages, CollectsTheTreeIntoTheFinalList) {
    QString work;
    {
        BackupRunStages run(inputs(), obs);
        ASSERT_EQ(run.start(), Outcome::Done);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(run.workFolder()).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_TRUE(run.workFolder().startsWith(root + "/temp/"));

        ASSERT_EQ(run.collect(), Outcome::Done);
        EXPECT_EQ(listLines(run.workList2()), expectedList());
        ASSERT_EQ(run.applyExcludeFilter(), Outcome::Done);
        ASSERT_EQ(run.applyIncrementalFilter(), Outcome::Done);
        ASSERT_EQ(run.writeFinalList(), Outcome::Done);
        EXPECT_EQ(run.indexFile(), AppPaths::dataFolder() + "/My Set.lst");
        EXPECT_EQ(listLines(run.indexFile()), expectedList());
        EXPECT_EQ(run.runList(), run.indexFile());

        EXPECT_EQ(
            obs.logs.mid(0, 7),
            QStringList({"======================Running Backup======================", "Name: My Set",
                         "Type: 0", "Compression: 0", "Encryption: 0", "Destinations: 1", "Getting Files"}));
        // The pipe and the link loop are told, not dropped silently.
        EXPECT_EQ(run.notices().size(), 2) << run.notices().join("\n").toStdString();
        EXPECT_TRUE(obs.statuses.contains("[Creating Index File]"));

        work = run.workFolder();
    }
    EXPECT_FALSE(QFileInfo::exists(work)) << "the work folder goes with the run";
}

TEST_F(Stages, ExcludeFilter) {
    RunInputs in = inputs();
    in.Exclude = " *.log ; *comma* ; *DIR=* ; " + root + "/x.doc";
    BackupRunStages run(in, obs);
    ASSERT_EQ(run.start(), Outcome::Done);
    ASSERT_EQ(run.collect(), Outcome::Done);
    ASSERT_EQ(run.applyExcludeFilter(), Outcome::Done);
    QStringList expected = expectedList();
    for (const char* gone : {"[DIR]/sub/c.log", "[DIR]/with,comma.txt", "[DIR]/DIR=odd.txt"})
        expected.removeAll(gone);
    expected.removeAll(root + "/x.doc");
    EXPECT_EQ(listLines(run.workList2()), expected);
    EXPECT_TRUE(obs.logs.contains("Applying Exclude Filter"));
}

TEST_F(Stages, MalformedExcludePatternFailsTheRun) {
    RunInputs in = inputs();
    in.Exclude = "*.tmp;[abc";
    BackupRunStages run(in, obs);
    ASSERT_EQ(run.start(), Outcome::Done);
    ASSERT_EQ(run.collect(), Outcome::Done);
    EXPECT_EQ(run.applyExcludeFilter(), Outcome::Failed);
    EXPECT_TRUE(FailureReason.contains("[abc")) << FailureReason.toStdString();
    EXPECT_EQ(run.failureReason(), FailureReason);
}

TEST_F(Stages, IncludeMasks) {
    RunInputs in = inputs();
    in.Include = "*.log, *.TXT";
    in.files = {docs};
    BackupRunStages run(in, obs);
    ASSERT_EQ(run.start(), Outcome::Done);
    ASSERT_EQ(run.collect(), Outcome::Done);
    EXPECT_EQ(
        listLines(run.workList2()),
        QStringList({"DIR=" + docs, "[DIR]/a.txt", "[DIR]/B.TXT", "[DIR]/back\\slash name.txt",
                     "[DIR]/DIR=odd.txt", "[DIR]/with,comma.txt", "[DIR]/Ünï €.txt", "[DIR]/sub/c.log"}));
}

TEST_F(Stages, AnEntryWithALineBreakAddsNoLines) {
    RunInputs in = inputs();
    in.files = {root + "/x.doc\n/etc/passwd", root + "/x.doc"};
    BackupRunStages run(in, obs);
    ASSERT_EQ(run.start(), Outcome::Done);
    ASSERT_EQ(run.collect(), Outcome::Done);
    EXPECT_EQ(listLines(run.workList2()), QStringList({root + "/x.doc"}));
    EXPECT_EQ(run.notices().size(), 1);
}

// A set entry that is not there (an unplugged disk, a path of the Windows program) fails the
// collection, naming each, whatever the packing: the final list of the last run stays.
TEST_F(Stages, EntriesThatAreNotThereFailTheCollection) {
    writeFile(AppPaths::dataFolder() + "/My Set.lst", "the last run's list\r\n");
    for (int compression : {0, 1, 2}) {
        SCOPED_TRACE(compression);
        RunInputs in = inputs();
        in.Compression = compression;
        in.files << "C:\\Docs\\a.txt" << root + "/away" << docs;
        BackupRunStages run(in, obs);
        ASSERT_EQ(run.start(), Outcome::Done);
        EXPECT_EQ(run.collect(), Outcome::Failed);
        EXPECT_EQ(run.failureReason(),
                  "C:\\Docs\\a.txt: not found; " + root +
                      "/away: not found. Connect them again, or take them out of the set "
                      "in its settings.");
        EXPECT_EQ(FailureReason, run.failureReason());
        EXPECT_EQ(readAll(AppPaths::dataFolder() + "/My Set.lst"), QByteArray("the last run's list\r\n"));
    }
    // One entry away: the failure says the way on for it.
    RunInputs in = inputs();
    in.files << root + "/notes.txt" << docs;
    BackupRunStages run(in, obs);
    ASSERT_EQ(run.start(), Outcome::Done);
    EXPECT_EQ(run.collect(), Outcome::Failed);
    EXPECT_EQ(run.failureReason(),
              root + "/notes.txt: not found. Connect it again, or take it out of the set in its settings.");
}

// A listed file that goes away before it is packed is passed over and named, in the one
// archive and in its per-file archive alike: the rest is packed.
TEST_F(Stages, AFileGoneBeforeItIsPackedIsNamed) {
    RunInputs in = inputs();
    in.Compression = 1;
    {
        BackupRunStages run(in, obs);
        for (auto stage :
             {&BackupRunStages::start, &BackupRunStages::collect, &BackupRunStages::applyExcludeFilter,
              &BackupRunStages::applyIncrementalFilter, &BackupRunStages::writeFinalList})
            ASSERT_EQ((run.*stage)(), Outcome::Done);
        ASSERT_TRUE(QFile::remove(docs + "/B.TXT"));
        EXPECT_EQ(run.packSingleArchive(), Outcome::Done) << run.failureReason().toStdString();
        EXPECT_EQ(run.passedOver(), QStringList{docs + "/B.TXT: not found"});
        EXPECT_EQ(run.archiveLeftOut(), QStringList{docs + "/B.TXT"});
        EXPECT_TRUE(QFileInfo(run.archivePath()).isFile());
    }
    in.Compression = 2;
    BackupRunStages run(in, obs);
    ASSERT_EQ(run.start(), Outcome::Done);
    const BackupRunStages::PerFileForm form =
        run.makePerFileForm(docs + "/B.TXT", BackupRunStages::DestinationKind::Folder);
    EXPECT_TRUE(form.passedOver);
    EXPECT_FALSE(form.packFailed);
    EXPECT_EQ(run.passedOver(), QStringList{docs + "/B.TXT: not found"});
}

TEST_F(Stages, CancelDuringCollection) {
    obs.cancel = [this] { return obs.statuses.contains("[Creating Index File]"); };
    BackupRunStages run(inputs(), obs);
    ASSERT_EQ(run.start(), Outcome::Done);
    EXPECT_EQ(run.collect(), Outcome::Cancelled);
}

TEST_F(Stages, SingleArchiveWithRootRelativeNames) {
    // A stale archive of an earlier run never contributes entries.
    writeFile(AppPaths::tmpFolder() + "/Daily_Docs.zip", "stale bytes");
    RunInputs in = inputs();
    in.Compression = 1;
    in.zipOptions.threads = 2;
    BackupRunStages run(in, obs);
    ASSERT_EQ(run.runToDelivery(), Outcome::Done) << run.failureReason().toStdString();
    EXPECT_EQ(run.archivePath(), AppPaths::tmpFolder() + "/Daily_Docs.zip");
    EXPECT_TRUE(obs.logs.contains("Compressing Single Zip"));
    EXPECT_TRUE(obs.statuses.contains("[Compressing data... please wait...]"));

    QStringList expected;
    const QString rel = docs.mid(1);
    for (const char* name : {"/.dot", "/a.txt", "/B.TXT", "/back\\slash name.txt", "/DIR=odd.txt",
                             "/with,comma.txt", "/Ünï €.txt", "/sub/c.log"})
        expected << rel + QString::fromUtf8(name);
    expected << root.mid(1) + "/x.doc";
    expected.sort();
    EXPECT_EQ(zipNames(run.archivePath()), expected);
    EXPECT_EQ(tool("unzip", {"-p", run.archivePath(), rel + "/with,comma.txt"}), QByteArray("comma"));
    // The source files are as they were.
    EXPECT_EQ(readAll(docs + "/with,comma.txt"), QByteArray("comma"));
}

TEST_F(Stages, EncryptedArchiveDecryptsToTheSameFiles) {
    RunInputs in = inputs();
    in.Compression = 1;
    in.ProtectData = 1;
    in.BFPassword = "s3cret pass";
    in.files = {docs};
    BackupRunStages run(in, obs);
    ASSERT_EQ(run.runToDelivery(), Outcome::Done) << run.failureReason().toStdString();
    EXPECT_EQ(run.archivePath(), AppPaths::tmpFolder() + "/Daily_Docs.zip.bf");
    // The plain archive went with its step: the container is all tmp holds.
    EXPECT_EQ(tmpEntries(), QStringList{"Daily_Docs.zip.bf"});
    for (const QString& line : obs.logs)
        EXPECT_FALSE(line.contains("s3cret")) << line.toStdString();

    const QString plain = root + "/check.zip";
    ASSERT_TRUE(modHEX::DecryptFile(run.archivePath(), plain, "s3cret pass"));
    EXPECT_EQ(tool("unzip", {"-p", plain, docs.mid(1) + "/Ünï €.txt"}), QByteArray("unicode"));
    EXPECT_EQ(zipNames(plain).size(), 8);
}

// The plain archive of a set that encrypts it has a name of each run's own in tmp, so
// that no journal of another process (another instance sharing the program folder, or
// one that died) names it. A file named as the archive is left alone, by a run that never
// packs and by one that packs and encrypts.
TEST_F(Stages, ThePlainArchiveHasANameOfEachRunsOwn) {
    RunInputs in = inputs();
    in.Compression = 1;
    in.ProtectData = 1;
    in.BFPassword = "s3cret pass";
    in.files = {docs};
    const QString other = AppPaths::tmpFolder() + "/Daily_Docs.zip";
    writeFile(other, "another instance's archive");
    {
        RecordingObserver stopped;
        stopped.cancel = [] { return true; };
        BackupRunStages run(in, stopped);
        EXPECT_EQ(run.runToDelivery(), Outcome::Cancelled);
    }
    EXPECT_EQ(readAll(other), QByteArray("another instance's archive"));

    QStringList plainNames;
    for (int round = 0; round < 2; ++round) {
        RecordingObserver watching;
        // What tmp holds once the archive is packed and its encryption begins.
        QStringList seen;
        watching.cancel = [&] {
            if (seen.isEmpty() && watching.statuses.contains("[Encrypting data...]"))
                seen = tmpEntries();
            return false;
        };
        BackupRunStages run(in, watching);
        ASSERT_EQ(run.runToDelivery(), Outcome::Done) << run.failureReason().toStdString();
        seen.removeAll("Daily_Docs.zip");
        seen.removeAll("Daily_Docs.zip.bf"); // the container of the round before
        ASSERT_EQ(seen.size(), 1) << seen.join(", ").toStdString();
        EXPECT_TRUE(
            QRegularExpression("^\\.Daily_Docs\\.zip\\.[0-9a-f]{16}\\.plain$").match(seen[0]).hasMatch())
            << seen[0].toStdString();
        plainNames << seen[0];
        EXPECT_EQ(tmpEntries(), (QStringList{"Daily_Docs.zip", "Daily_Docs.zip.bf"}));
    }
    EXPECT_NE(plainNames[0], plainNames[1]);
    EXPECT_EQ(readAll(other), QByteArray("another instance's archive"));
}

TEST_F(Stages, IncrementalRunsTakeWhatChanged) {
    RunInputs in = inputs();
    in.BackupType = 1;
    in.Compression = 1;
    in.UseTimeStamp = true;
    in.files = {docs, root + "/x.doc"};
    {
        BackupRunStages first(in, obs);
        ASSERT_EQ(first.runToDelivery(), Outcome::Done) << first.failureReason().toStdString();
        EXPECT_TRUE(first.neverRun());
        EXPECT_EQ(first.filesTaken(), 9);
        EXPECT_EQ(first.runList(), AppPaths::dataFolder() + "/My Set.inctemp");
        EXPECT_EQ(listLines(first.runList()),
                  QStringList({"DIR=" + docs, "[DIR]/.dot", "[DIR]/a.txt", "[DIR]/B.TXT",
                               "[DIR]/back\\slash name.txt", "[DIR]/DIR=odd.txt", "[DIR]/with,comma.txt",
                               "[DIR]/Ünï €.txt", "DIR=" + docs + "/sub", "[DIR]/c.log", "DIR=" + root,
                               "[DIR]/x.doc"}));
        ASSERT_TRUE(first.commitIncrementalIndex());
        first.removeIncrementalAdded();
        EXPECT_FALSE(QFile::exists(first.incrementalAddedList()));
        EXPECT_EQ(readAll(first.incrementalIndex()), (first.incrementalListText() + "\r\n").toUtf8());
    }

    // The last run "ends" a minute from now and the clock reads two: nothing is newer,
    // until two files are touched.
    const QDateTime lastRun = QDateTime::currentDateTime().addSecs(60);
    in.lastRunTimeText = DateFormat::dateTime(lastRun);
    Clock::setFixed(lastRun.addSecs(120));
    const auto realClock = qScopeGuard([] { Clock::reset(); });
    {
        BackupRunStages quiet(in, obs);
        EXPECT_EQ(quiet.runToDelivery(), Outcome::NothingChanged);
        EXPECT_TRUE(obs.logs.contains("No files have changed since the last backup.  Aborting."));
        ASSERT_TRUE(quiet.commitIncrementalIndex());
        quiet.removeIncrementalAdded();
    }
    setModified(docs + "/a.txt", lastRun.addSecs(60));
    setModified(docs + "/sub/c.log", lastRun.addSecs(60));
    obs.logs.clear();
    BackupRunStages second(in, obs);
    ASSERT_EQ(second.runToDelivery(), Outcome::Done) << second.failureReason().toStdString();
    EXPECT_FALSE(second.neverRun());
    EXPECT_EQ(second.filesTaken(), 2);
    EXPECT_EQ(zipNames(second.archivePath()),
              QStringList({docs.mid(1) + "/a.txt", docs.mid(1) + "/sub/c.log"}));
    EXPECT_TRUE(obs.logs.contains("Adding Incremental Backup File: " + docs + "/a.txt"));
    EXPECT_TRUE(obs.logs.contains("Skipping Incremental Backup File: " + docs + "/B.TXT"));
    // The final list names every file, taken or not.
    EXPECT_EQ(listLines(second.indexFile()).size(), 12);

    // Without timestamp folders the archive replaces the only one its destination holds:
    // it packs every file of the set, while the run still takes only what changed.
    in.UseTimeStamp = false;
    BackupRunStages flat(in, obs);
    ASSERT_EQ(flat.runToDelivery(), Outcome::Done) << flat.failureReason().toStdString();
    EXPECT_EQ(flat.filesTaken(), 2);
    EXPECT_EQ(zipNames(flat.archivePath()).size(), 9);
    EXPECT_EQ(listLines(flat.runList()).size(), 5); // three folder lines and the two files
}

TEST_F(Stages, IncrementalLookupIgnoresCaseAndTakesUnlistedFiles) {
    RunInputs in = inputs();
    in.BackupType = 1;
    in.files = {docs};
    in.lastRunTimeText = DateFormat::dateTime(QDateTime::currentDateTime().addSecs(60));
    Clock::setFixed(QDateTime::currentDateTime().addSecs(120));
    const auto realClock = qScopeGuard([] { Clock::reset(); });
    writeFile(AppPaths::dataFolder() + "/My Set.inc",
              ("DIR=" + docs.toUpper() + "\r\n[DIR]/A.TXT\r\n").toUtf8());
    BackupRunStages run(in, obs);
    ASSERT_EQ(run.runToDelivery(), Outcome::Done);
    EXPECT_EQ(run.filesTaken(), 7); // all but a.txt, which the index lists
    EXPECT_TRUE(obs.logs.contains("Skipping Incremental Backup File: " + docs + "/a.txt"));
    EXPECT_FALSE(listLines(run.runList()).contains("[DIR]/a.txt"));
}

// The clock may go back between two runs: a clock put right, the hour that the end of
// summer time repeats. No change made meanwhile is passed over.
TEST_F(Stages, AClockThatWentBackPassesOverNoChange) {
    const LocalTimeZone berlin("Europe/Berlin");
    const auto realClock = qScopeGuard([] { Clock::reset(); });
    const auto utc = [](int month, int day, int h, int m) {
        return QDateTime::fromSecsSinceEpoch(
            QDateTime(QDate(2027, month, day), QTime(h, m), Qt::UTC).toSecsSinceEpoch());
    };
    // Every file was last written long before (their change times are today's, earlier still).
    QDirIterator it(docs, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        setModified(it.next(), utc(1, 1, 0, 0));
    RunInputs in = inputs();
    in.BackupType = 1;
    in.files = {docs};
    // One run at the clock's reading; the next compares with the time it keeps.
    const auto run = [&](const QDateTime& clock) {
        Clock::setFixed(clock);
        obs.logs.clear();
        BackupRunStages stages(in, obs);
        const Outcome outcome = stages.runToDelivery();
        EXPECT_TRUE(outcome == Outcome::Done || outcome == Outcome::NothingChanged);
        stages.commitIncrementalIndex();
        stages.removeIncrementalAdded();
        in.lastRunTimeText = DateFormat::dateTime(stages.collectionStarted());
        QStringList taken;
        for (const QString& line : obs.logs)
            if (line.startsWith("Adding Incremental Backup File: "))
                taken << line.mid(line.indexOf(": ") + 2);
        return taken;
    };
    const QString clockBack = "The clock reads earlier than the last run time.  Backing up all files.";

    // 12:00 in summer (10:00 UTC); the clock is then put back to 11:00, a.txt is written at
    // 11:30, and the next run starts at 11:45.
    EXPECT_EQ(run(utc(6, 10, 10, 0)).size(), 8);
    EXPECT_EQ(in.lastRunTimeText, "10/06/2027 12:00:00");
    setModified(docs + "/a.txt", utc(6, 10, 9, 30));
    EXPECT_TRUE(run(utc(6, 10, 9, 45)).contains(docs + "/a.txt"));
    EXPECT_TRUE(obs.logs.contains(clockBack));

    // A run at 02:50 summer time on the night the clocks go back (00:50 UTC); B.TXT is
    // written at 02:10 winter time (01:10 UTC) and the next run starts at 02:20 winter time.
    EXPECT_EQ(run(utc(10, 31, 0, 50)), QStringList());
    EXPECT_EQ(in.lastRunTimeText, "31/10/2027 02:50:00");
    setModified(docs + "/B.TXT", utc(10, 31, 1, 10));
    // What the program read just before may be of a winter date (the set list's times).
    DateFormat::parseDateTime("15/12/2027 12:00:00");
    EXPECT_EQ(run(utc(10, 31, 1, 20)), QStringList({docs + "/B.TXT"}));
    EXPECT_FALSE(obs.logs.contains(clockBack));
}

TEST_F(Stages, SevenThousandFilesAtMost) {
    const QString many = root + "/many";
    QDir().mkpath(many);
    for (int i = 0; i < 7001; ++i) {
        const int fd =
            ::open(QFile::encodeName(many + QString("/f%1").arg(i)).constData(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ::write(fd, "x", 1);
        ::close(fd);
    }
    RunInputs in = inputs();
    in.Compression = 1;
    in.files = {many};
    BackupRunStages run(in, obs);
    // The archive cannot be made: the run fails with the reason; it is not cancelled.
    EXPECT_EQ(run.runToDelivery(), Outcome::Failed);
    EXPECT_EQ(FailureReason, "(The limit for zip files is 7000 compressed files)");
    EXPECT_EQ(run.failureReason(), FailureReason);
    EXPECT_FALSE(CancelRequested);
    EXPECT_FALSE(QFile::exists(AppPaths::tmpFolder() + "/Daily_Docs.zip"));

    CancelRequested = false;
    FailureReason.clear();
    clsZipFiles zip;
    zip.ZipFileName = root + "/seven.zip";
    for (int i = 0; i < 7000; ++i)
        zip.AddFile(many + QString("/f%1").arg(i));
    zip.AddFile(many + "/f1"); // a repeat
    EXPECT_EQ(zip.ZipFileCount(), 7000);
    EXPECT_EQ(zip.MakeZipFile(), 0);
    EXPECT_FALSE(CancelRequested);
    EXPECT_EQ(zipNames(zip.ZipFileName).size(), 7000);
}

TEST_F(Stages, PerFileFormsAreMadeAsideAndRemoved) {
    RunInputs in = inputs();
    in.Compression = 2;
    in.ProtectData = 1;
    in.BFPassword = "pw";
    BackupRunStages run(in, obs);
    ASSERT_EQ(run.start(), Outcome::Done);
    const QString source = docs + "/with,comma.txt";
    struct stat before {};
    ::stat(QFile::encodeName(source).constData(), &before);

    const auto form = run.makePerFileForm(source, BackupRunStages::DestinationKind::Folder);
    EXPECT_EQ(form.outcome, Outcome::Done);
    EXPECT_FALSE(form.packFailed);
    EXPECT_EQ(QFileInfo(form.delivered).fileName(), "with,comma.txt.zip.bf");
    EXPECT_TRUE(form.delivered.startsWith(run.workFolder() + "/"));
    EXPECT_TRUE(obs.logs.contains("Zipping " + source));
    EXPECT_TRUE(obs.logs.contains("Encryting " + form.folder + "/with,comma.txt.zip"));
    // Only the container waits for its delivery; making it took no more than was told.
    EXPECT_EQ(QDir(form.folder).entryList(QDir::Files | QDir::Hidden), QStringList{"with,comma.txt.zip.bf"});
    EXPECT_EQ(form.bytes, QFileInfo(form.delivered).size());
    const QString plain = root + "/check.zip";
    ASSERT_TRUE(modHEX::DecryptFile(form.delivered, plain, "pw"));
    EXPECT_EQ(tool("unzip", {"-p", plain, source.mid(1)}), QByteArray("comma"));
    EXPECT_GE(run.perFileWorkBytes(source), QFileInfo(plain).size() + form.bytes);

    run.removePerFileForm(form);
    EXPECT_FALSE(QFile::exists(form.delivered));
    EXPECT_FALSE(QFile::exists(form.folder));
    EXPECT_EQ(QDir(docs).entryList(QDir::Files | QDir::Hidden).size(), 7) << "nothing made beside the source";
    struct stat after {};
    ::stat(QFile::encodeName(source).constData(), &after);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(readAll(source), QByteArray("comma"));

    // A missing source is passed over and named: no form is made for it.
    const auto missing = run.makePerFileForm(docs + "/gone.txt", BackupRunStages::DestinationKind::Ftp);
    EXPECT_TRUE(missing.passedOver);
    EXPECT_FALSE(missing.packFailed);
    EXPECT_EQ(run.passedOver(), QStringList{docs + "/gone.txt: not found"});
    run.removePerFileForm(missing);

    // A form that cannot be made aside fails, and the source is never offered in its place.
    writeFile(run.workFolder() + "/f2", "stands where the next form's folder belongs");
    const auto unmade = run.makePerFileForm(source, BackupRunStages::DestinationKind::Email);
    EXPECT_TRUE(unmade.packFailed);
    EXPECT_NE(unmade.delivered, source);
    EXPECT_TRUE(unmade.delivered.endsWith("/with,comma.txt.zip.bf"));
    EXPECT_FALSE(QFileInfo::exists(unmade.delivered));
    run.removePerFileForm(unmade);
    EXPECT_EQ(readAll(source), QByteArray("comma"));
}

TEST_F(Stages, AFullDiskWhilePackingFailsWithTheSystemsReason) {
    const QString fileTooLarge = QString::fromLocal8Bit(std::strerror(EFBIG));
    QByteArray big(256 * 1024, Qt::Uninitialized); // incompressible
    quint32 x = 2463534242u;
    for (char& b : big) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<char>(x);
    }
    writeFile(docs + "/big.bin", big);
    struct Case {
        int compression;
        int protect;
    };
    for (const Case c : {Case{1, 0}, Case{2, 0}, Case{0, 1}, Case{2, 1}}) {
        SCOPED_TRACE(
            QString("compression %1, encryption %2").arg(c.compression).arg(c.protect).toStdString());
        RunInputs in = inputs();
        in.files = {docs};
        in.Compression = c.compression;
        in.ProtectData = c.protect;
        in.BFPassword = "pw";
        BackupRunStages run(in, obs);
        if (c.compression == 1) {
            ASSERT_EQ(run.start(), Outcome::Done);
            ASSERT_EQ(run.collect(), Outcome::Done);
            ASSERT_EQ(run.writeFinalList(), Outcome::Done);
            FileSizeLimit limit(64 * 1024); // the list fits, the archive does not
            ASSERT_EQ(run.packSingleArchive(), Outcome::Failed);
            // The system's text stays, and the cause follows it.
            EXPECT_TRUE(run.failureReason().startsWith(
                "An error occurred while zipping the files, please try again ("))
                << run.failureReason().toStdString();
            EXPECT_TRUE(run.failureReason().contains(fileTooLarge)) << run.failureReason().toStdString();
            EXPECT_EQ(FailureReason, run.failureReason());
            continue;
        }
        ASSERT_EQ(run.start(), Outcome::Done);
        FileSizeLimit limit(64 * 1024);
        const auto form = run.makePerFileForm(docs + "/big.bin", BackupRunStages::DestinationKind::Folder);
        EXPECT_TRUE(form.packFailed);
        EXPECT_TRUE(form.packError.contains(fileTooLarge)) << form.packError.toStdString();
        EXPECT_TRUE(form.packError.contains(docs + "/big.bin")) << form.packError.toStdString();
        EXPECT_FALSE(QFileInfo::exists(form.delivered));
        run.removePerFileForm(form);
    }
}

TEST_F(Stages, PlainCopiesDeliverTheSourceItself) {
    BackupRunStages run(inputs(), obs);
    ASSERT_EQ(run.start(), Outcome::Done);
    const auto form = run.makePerFileForm(root + "/x.doc", BackupRunStages::DestinationKind::Email);
    EXPECT_EQ(form.delivered, root + "/x.doc");
    run.removePerFileForm(form);
    EXPECT_TRUE(QFile::exists(root + "/x.doc"));
}

// A cancel reaches the worker: packing and encryption of the one archive stop between
// their pieces, well before the end of their work, and leave neither the archive nor a
// container behind. The cancel comes once the stage's share of work done is seen to grow;
// the share seen after it grows by a piece or so, where a worker that missed the cancel
// would go on to the end.
TEST_F(Stages, ACancelStopsPackingAndEncryptionPartWay) {
    QByteArray big(48 << 20, Qt::Uninitialized);
    QRandomGenerator(3).fillRange(reinterpret_cast<quint32*>(big.data()), big.size() / 4);
    writeFile(root + "/big/data.bin", big);
    for (const char* stage : {"[Compressing data... please wait...]", "[Encrypting data...]"}) {
        SCOPED_TRACE(stage);
        RecordingObserver watching;
        double shareAtCancel = -1; // of this stage's work
        double lastShare = 0;
        watching.onProgress = [&](double share) {
            if (watching.statuses.contains(stage))
                lastShare = share;
        };
        watching.cancel = [&] {
            if (shareAtCancel < 0 && watching.statuses.contains(stage) && lastShare > 0)
                shareAtCancel = lastShare;
            return shareAtCancel >= 0;
        };
        RunInputs in = inputs();
        in.files = {root + "/big"};
        in.Compression = 1;
        in.ProtectData = 1;
        in.BFPassword = "pw";
        in.zipOptions.threads = 1;
        in.zipOptions.level = 1;
        BackupRunStages run(in, watching);
        const Outcome outcome = run.runToDelivery();
        ASSERT_GE(shareAtCancel, 0) << "the stage ended before the cancel";
        EXPECT_LT(lastShare - shareAtCancel, 0.25) << "from " << shareAtCancel << " on to " << lastShare;
        EXPECT_EQ(outcome, Outcome::Cancelled);
        EXPECT_EQ(tmpEntries(), QStringList());
    }
}

TEST(StatusDots, CycleThroughOneTwoThreeDotsAndNone) {
    QString text = "[Building Restore List]";
    QStringList seen;
    for (int i = 0; i < 4; ++i)
        seen << (text = advanceStatusDots(text));
    EXPECT_EQ(seen, (QStringList{"[Building Restore List].", "[Building Restore List]..",
                                 "[Building Restore List]...", "[Building Restore List]"}));
    // Every dot of the text takes the step.
    EXPECT_EQ(advanceStatusDots("a.b"), "a..b");
}

} // namespace
