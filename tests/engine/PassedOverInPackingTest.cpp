// Files that go, turn into something else or change after the collection listed them, in
// every packing: one that goes or turns into something else is passed over and named as the
// collection names what it passes over, and no version of the run counts a copy of it; one
// written to while it is read is read again, and stored as its last read got it (and named)
// when it changed at every read. The rest of the set is backed up, and the next run takes
// again what was passed over or stored as read.
#include "RunTestSupport.h"

#include "core/VersionFileList.h"
#include "engine/search/DirSearchTesting.h"
#include "engine/versions/VersionSources.h"
#include "platform/ChangingFiles.h"
#include "platform/ReadTesting.h"

#include <QDirIterator>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <atomic>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>

using namespace RunTest;

namespace {

class PassedOverInPacking : public ::testing::Test {
protected:
    void SetUp() override {
        setUpProgram();
        source = dir.filePath("src");
        dest = dir.filePath("dest");
        QDir().mkpath(dest);
        scheduler = std::make_unique<RunScheduler>(main, fastScheduler());
    }
    void TearDown() override {
        DirSearchTesting::setReadFailure({});
        ReadTesting::setOpened({});
        scheduler.reset();
        ProgressWindow::releaseAll();
        Clock::setFixed(QDateTime());
    }

    void runByHand(const QString& name) { RunTest::runByHand(main, *scheduler, name); }

    QTemporaryDir dir;
    QString source, dest;
    TestMainWindow main;
    std::unique_ptr<RunScheduler> scheduler;
};

void setTimeOf(const QString& path, const QDateTime& when) {
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = when.toSecsSinceEpoch();
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// Every file below root (names, hidden ones too).
QStringList filesBelowRoot(const QString& root) {
    QStringList found;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

struct PackLayout {
    int compression;
    int protect;
    bool oneCpu; // the process may run on one processor: one compressing thread
};

std::string describeLayout(const PackLayout& l) {
    return "compression " + std::to_string(l.compression) + (l.protect ? ", encrypted" : "") +
           (l.oneCpu ? ", one processor" : "");
}

// A file deleted and one replaced by a pipe between collection and packing: each named, the
// run "Success, but passed over", the version's list of the set does not name them. One cut
// short at its first read is read again and backed up as it then stands, unnamed; one cut at
// every read is backed up as its last read got it and named as stored as read. The version's
// list names both, and the next incremental run takes again the ones passed over, though
// their times are older than the last run.
TEST_F(PassedOverInPacking, GoneReplacedAndTruncatedFilesAreNamedAndTakenAgain) {
    // The runs' clock reads an hour ahead: whatever the files' change times (which no test
    // can set back), they are older than the first run.
    const QDateTime first = QDateTime::currentDateTime().addSecs(3600);
    const QDateTime old = first.addSecs(-7200);
    const std::vector<PackLayout> layouts = {{0, 0, false}, {0, 1, false}, {1, 0, false}, {1, 0, true},
                                             {1, 1, false}, {2, 0, false}, {2, 1, false}};
    int round = 0;
    for (const PackLayout& l : layouts) {
        SCOPED_TRACE(describeLayout(l));
        const QString name = QString("Busy%1").arg(++round);
        const QString tree = source + "/" + name;
        const QString kept = tree + "/kept.txt", gone = tree + "/gone.txt", pipe = tree + "/pipe.txt",
                      cut = tree + "/cut.bin", once = tree + "/once.bin";
        writeFile(kept, "kept\n");
        writeFile(gone, "gone soon\n");
        writeFile(pipe, "a pipe soon\n");
        writeFile(cut, bytes(qint64(3) << 20, round));
        writeFile(once, bytes(qint64(2) << 20, round + 100));
        for (const QString& f : {kept, gone, pipe, cut, once})
            setTimeOf(f, old);
        const QString destination = dest + "/" + name;
        QDir().mkpath(destination);
        BackupSet set = basicSet(name);
        set.Compression = l.compression;
        set.BackupType = 1;
        protectWith(set, l.protect ? "the password" : "");
        toFolder(set, destination);
        writeSet(set, {tree});

        // As the collection lists them, one is deleted and one replaced by a pipe; one is cut
        // short each time it is opened to be read, and one the first time only.
        DirSearchTesting::setReadFailure([&](const QString& file) {
            if (file == gone)
                QFile::remove(gone);
            if (file == pipe) {
                QFile::remove(pipe);
                ::mkfifo(QFile::encodeName(pipe).constData(), 0600);
            }
            return 0;
        });
        std::atomic<int> cuts{0}, onceReads{0};
        ReadTesting::setOpened([&](const QString& path) {
            if (path == cut) {
                ++cuts;
                ASSERT_EQ(::truncate(QFile::encodeName(cut).constData(), QFileInfo(cut).size() - 4096), 0);
            }
            if (path == once && onceReads++ == 0) {
                ASSERT_EQ(::truncate(QFile::encodeName(once).constData(), qint64(1) << 20), 0);
            }
        });
        cpu_set_t before;
        ASSERT_EQ(::sched_getaffinity(0, sizeof(before), &before), 0);
        if (l.oneCpu) {
            cpu_set_t one;
            CPU_ZERO(&one);
            for (int c = 0; c < CPU_SETSIZE; ++c)
                if (CPU_ISSET(c, &before)) {
                    CPU_SET(c, &one);
                    break;
                }
            ASSERT_EQ(::sched_setaffinity(0, sizeof(one), &one), 0);
        }
        Clock::setFixed(first);
        runByHand(name);
        ::sched_setaffinity(0, sizeof(before), &before);
        DirSearchTesting::setReadFailure({});
        ReadTesting::setOpened({});

        EXPECT_EQ(cuts, ChangingFiles::kReadTries);
        EXPECT_EQ(onceReads, 2);
        const QString status = statsValue(name, "Status");
        EXPECT_TRUE(status.startsWith("Success, but passed over: ")) << status.toStdString();
        for (const QString& named :
             {gone + ": not found", pipe + ": not a regular file",
              cut + ": changed while it was read: stored as read; the next run takes it again"})
            EXPECT_TRUE(status.contains(named)) << status.toStdString() << "\nlacks " << named.toStdString();
        EXPECT_FALSE(status.contains(once)) << status.toStdString();
        EXPECT_EQ(versionLines(name).size(), 1);
        VersionSources::List list;
        EXPECT_TRUE(VersionSources::read(
            VersionFileList::setListPath(name, VersionFileList::folderLocation(destination)), list));
        QStringList listed = list.files;
        listed.sort();
        EXPECT_EQ(listed, (QStringList{cut, kept, once})) << listed.join(", ").toStdString();
        if (l.compression == 0 && !l.protect) {
            QStringList held = filesBelowRoot(destination);
            held.sort();
            EXPECT_EQ(held, (QStringList{destination + cut, destination + kept, destination + once}));
            // Each as its last read got it: the file as it stands now.
            EXPECT_TRUE(readFile(destination + cut) == readFile(cut));
            EXPECT_TRUE(readFile(destination + once) == readFile(once));
        }

        // Back as they were listed, with times older than the run: taken again all the same.
        // (The file stored as read is taken again for its change after the run began, which
        // this clock, an hour ahead, cannot show: ChangingFileTest runs on the real one.)
        QFile::remove(pipe);
        writeFile(gone, "gone soon\n");
        writeFile(pipe, "a pipe soon\n");
        for (const QString& f : {gone, pipe})
            setTimeOf(f, old);
        Clock::setFixed(first.addSecs(60));
        const qsizetype logFrom = statusLog().size();
        runByHand(name);
        EXPECT_EQ(statsValue(name, "Status"), "Success");
        const QString log = statusLog().mid(logFrom);
        for (const QString& f : {gone, pipe})
            EXPECT_TRUE(log.contains("Adding Incremental Backup File: " + f)) << f.toStdString();
        EXPECT_TRUE(log.contains("Skipping Incremental Backup File: " + kept)) << log.toStdString();
    }
}

// A name of 251 bytes with one encrypted archive per file (stored as <name>.zip.bf, over
// the 255 bytes a file name may have): passed over and named, the rest delivered, and
// nothing of it left behind in the destination or the program's folders.
TEST_F(PassedOverInPacking, ANameTooLongForItsStoredFormIsPassedOver) {
    const QString tree = source + "/long";
    const QString longName = tree + "/" + QString(251, 'n');
    writeFile(tree + "/short.txt", "short\n");
    writeFile(longName, "a long name\n");
    BackupSet set = basicSet("Long");
    set.Compression = 2;
    protectWith(set, "the password");
    toFolder(set, dest);
    writeSet(set, {tree});
    runByHand("Long");

    EXPECT_EQ(statsValue("Long", "Status"),
              "Success, but passed over: " + longName +
                  ": the name has more than 248 bytes, too long to be stored as <name>.zip.bf");
    EXPECT_EQ(versionLines("Long").size(), 1);
    EXPECT_EQ(filesBelowRoot(dest), QStringList{dest + tree + "/short.txt.zip.bf"});
    EXPECT_EQ(filesBelowRoot(AppPaths::tmpFolder()), QStringList());
}

} // namespace
