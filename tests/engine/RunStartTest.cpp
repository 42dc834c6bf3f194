// The start of an incremental run: judging which files to take again reads the newest
// version's list and looks at the copies it names, seconds of disk work on a large set.
// The window lives meanwhile: its events are served, and a Cancel or the end of the
// program taken then ends the run before its first stage, with nothing changed.
#include "RunTestSupport.h"

#include "PeerProcess.h"
#include "core/VersionFileList.h"

#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace RunTest;

namespace {

// A list whose reader waits until the test lets it through, as on a disk that answers
// slowly: the file is made a named pipe, whose reader waits in its open until the test
// opens the other end (letThrough), puts the file itself back for whoever reads it after and
// gives the bytes. A reader that looks before the bytes are there reads the list as empty,
// as one that tells nothing (its run takes every file): what the test checks holds either
// way. Should nobody let the reader through, a guard does after a long time, so that nothing
// hangs, and says so.
class SlowList {
public:
    explicit SlowList(const QString& path) : path_(QFile::encodeName(path)) {
        bytes_ = readFile(path);
        whole_ = path_ + ".whole";
        ok_ = QFile::copy(path, QFile::decodeName(whole_)) && QFile::remove(path) &&
              ::mkfifo(path_.constData(), 0600) == 0;
        // A reader that went on before the bytes came has closed its end.
        oldPipe_ = ::signal(SIGPIPE, SIG_IGN);
        guard_ = std::thread([this] {
            std::unique_lock lock(m_);
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!done_ && !through_) {
                cv_.wait_for(lock, std::chrono::milliseconds(50));
                if (!done_ && std::chrono::steady_clock::now() > giveUp && letThroughLocked())
                    byGuard_ = true;
            }
        });
    }
    ~SlowList() {
        {
            std::lock_guard lock(m_);
            done_ = true;
        }
        cv_.notify_all();
        guard_.join();
        if (!through_)
            ::rename(whole_.constData(), path_.constData());
        ::signal(SIGPIPE, oldPipe_);
    }
    SlowList(const SlowList&) = delete;
    SlowList& operator=(const SlowList&) = delete;

    bool ok() const { return ok_; }
    // Whether a reader waited on the list; it goes on then.
    bool letThrough() {
        std::lock_guard lock(m_);
        return letThroughLocked();
    }
    bool through() {
        std::lock_guard lock(m_);
        return through_;
    }
    bool throughByGuard() {
        std::lock_guard lock(m_);
        return byGuard_;
    }

private:
    bool letThroughLocked() {
        if (through_)
            return false;
        const int writer = ::open(path_.constData(), O_WRONLY | O_NONBLOCK); // fails while nobody reads
        if (writer < 0)
            return false;
        ::rename(whole_.constData(), path_.constData());
        ::fcntl(writer, F_SETFL, 0);
        for (qsizetype at = 0; at < bytes_.size();) {
            const ssize_t n = ::write(writer, bytes_.constData() + at, size_t(bytes_.size() - at));
            if (n <= 0)
                break;
            at += n;
        }
        ::close(writer);
        through_ = true;
        return true;
    }

    QByteArray path_, whole_, bytes_;
    bool ok_ = false;
    void (*oldPipe_)(int) = nullptr;
    std::mutex m_;
    std::condition_variable cv_;
    bool done_ = false, through_ = false, byGuard_ = false;
    std::thread guard_;
};

class RunStartTest : public ::testing::Test {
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

    QTemporaryDir dir;
    QString source, dest;
    QMap<QString, QByteArray> files;
    TestMainWindow main;
    std::unique_ptr<RunScheduler> scheduler;
};

// Sets the last-modified time of a file (the incremental filter compares it).
void setModified(const QString& path, const QDateTime& when) {
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = when.toSecsSinceEpoch();
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

} // namespace

// While the run waits for the newest version's list, the window's events are served: a
// timer's, a Cancel or the program's end (Exit) come in then. The timer's event lets the
// run go on to deliver the one change; a Cancel or Exit ends it there, before its first
// stage: nothing delivered, the versions and what the next run compares with as they were,
// and the next run delivers the change. With an FTP destination the list is read first to
// ask the server what it still holds.
TEST_F(RunStartTest, TheWindowsEventsAreServedWhileTheRunJudgesWhatToTakeAgain) {
    enum class Event { Timer, Cancel, Exit };
    const struct Case {
        const char* name;
        Event event;
        bool ftp = false;
    } cases[] = {{"a timer's event", Event::Timer},
                 {"Cancel", Event::Cancel},
                 {"Exit", Event::Exit},
                 {"a timer's event, an FTP destination", Event::Timer, true}};
    const QString ftpRoot = dir.filePath("ftproot");
    QDir().mkpath(ftpRoot + "/backups");
    FtpPeer peer(ftpRoot);
    ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
    const QDateTime first = QDateTime::currentDateTime().addSecs(5);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString("Start%1").arg(++n);
        const QString to = c.ftp ? "/backups/" + name : dest + "/" + name;
        const QString copy = (c.ftp ? ftpRoot + to : to) + source + "/a.txt";
        QDir().mkpath(c.ftp ? ftpRoot + to : to);
        writeFile(source + "/a.txt", "alpha\n");
        setModified(source + "/a.txt", first);
        Clock::setFixed(first.addSecs(60));
        BackupSet set = basicSet(name);
        set.Compression = 0;
        set.BackupType = 1;
        set.Incremental = true;
        if (c.ftp)
            toFtp(set, peer.port(), to);
        else
            toFolder(set, to);
        writeSet(set, {source});
        runByHand(main, *scheduler, name);
        ASSERT_EQ(statsValue(name, "Status"), "Success");
        const QStringList lines = versionLines(name);
        const QString lastRun = statsValue(name, "LastRunTime");
        ASSERT_EQ(lines.size(), 1);

        writeFile(source + "/a.txt", "alpha, changed\n");
        setModified(source + "/a.txt", first.addSecs(120));
        Clock::setFixed(first.addSecs(180));
        const qsizetype logBefore = statusLog().size();
        main.selected = main.findSetRow(name);
        ASSERT_TRUE(SetLoader::LoadBackup(main, name));
        const QString list =
            VersionFileList::setListPath(name, c.ftp ? VersionFileList::locationOfLine(lines.first())
                                                     : VersionFileList::folderLocation(to));
        ASSERT_TRUE(QFileInfo::exists(list));
        SlowList slow(list);
        ASSERT_TRUE(slow.ok());

        bool taken = false;
        QTimer watch;
        watch.setInterval(1);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            frmProcessingLogic* w = ProgressWindow::loaded();
            if (taken || !w || !w->running() || !slow.letThrough())
                return;
            taken = true;
            if (c.event == Event::Cancel)
                w->cmdClose_Click();
            else if (c.event == Event::Exit)
                BeginProcessEnd();
        });
        watch.start();
        RunFinished = false;
        scheduler->mnuFileExecute_Click();
        watch.stop();
        ASSERT_TRUE(RunFinished);
        const bool ending = ProcessEnding;
        ProcessEnding = false;
        CancelRequested = false;
        ProgressWindow::releaseAll();

        EXPECT_TRUE(taken) << "no event came in while the run waited for the list";
        EXPECT_TRUE(slow.through());
        EXPECT_FALSE(slow.throughByGuard()) << "the window's thread waited for the list itself";
        EXPECT_EQ(ending, c.event == Event::Exit);
        const QString log = statusLog().mid(logBefore);
        if (c.event == Event::Timer) {
            EXPECT_EQ(statsValue(name, "Status"), "Success");
            EXPECT_EQ(readFile(copy), "alpha, changed\n");
            continue;
        }
        EXPECT_TRUE(log.contains("BACKUP WAS CANCELLED")) << log.toStdString();
        EXPECT_FALSE(log.contains("Getting Files")) << log.toStdString();
        EXPECT_EQ(versionLines(name), lines);
        EXPECT_EQ(statsValue(name, "LastRunTime"), lastRun);
        EXPECT_EQ(readFile(copy), "alpha\n");

        runByHand(main, *scheduler, name);
        EXPECT_EQ(statsValue(name, "Status"), "Success");
        EXPECT_EQ(readFile(copy), "alpha, changed\n");
    }
}
