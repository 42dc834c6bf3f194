// Which files an incremental run judges changed, walked over runs of the every-layout
// fixture:
// - in turn with timestamp folders, a folder and an e-mail (and a folder, the FTP server and
//   an e-mail): a file edited before the e-mail's turn reaches the next version of each place,
//   whatever the e-mail carried;
// - on the system's clock: a file saved in the second a run began, before it, is the run's
//   and not new after it; a file dated a year ahead is new once and then only when it
//   changes; on a file system that keeps whole seconds (an ext4 image with 128-byte inodes
//   where the test may mount one, else whole-second times set on this disk), a change after
//   the copy in the second the run began is taken by the next run;
// - a file whose times are both ahead (on an exFAT card its change time is its modification
//   time): no version of the same state, and each real change taken once.
// After every run each version the set lists restores through the windows as its run saw it
// (the every-layout fixture's check).
#include "EveryLayoutTable.h"
#include "WrittenBelow.h"

#include "core/modSettings.h"
#include "engine/search/FileChange.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <sys/mount.h>

namespace {

// What a place may gain in a run that finds nothing new, at most.
constexpr qint64 kQuietRunAtMost = 64 * 1024;

// An SMTP peer storing into `spool`, named in the mail settings.
std::unique_ptr<SmtpPeer> startMailPeer(const QString& spool) {
    auto smtp = std::make_unique<SmtpPeer>(spool);
    if (!smtp->started()) {
        ADD_FAILURE() << smtp->errorText().toStdString();
        return smtp;
    }
    const auto save = [](const QString& key, const QString& value) {
        modSettings::SaveMachineSetting(AppProductName, "Settings", key, value);
    };
    save("txtEmailFrom", "backup@example.com");
    save("txtServer", "127.0.0.1");
    save("txtPort", QString::number(smtp->port()));
    return smtp;
}

// ---- in turn with timestamp folders, an e-mail among the destinations ----

class InTurnWithMail : public LayoutTable {
protected:
    void SetUp() override {
        LayoutTable::SetUp();
        spool = dir.filePath("spool");
        smtp = startMailPeer(spool);
    }

    // Destination 1 a folder, on FTP rows destination 2 the server, the e-mail last.
    void writeMailSet() {
        BackupSet set = rowSet();
        set.Destinations[1] = DestinationSlot{};
        set.Destinations[1].Type = 1;
        set.Destinations[1].LocalFolder = destinationFolder(1);
        int slot = 1;
        if (layout().ftp)
            set.Destinations[size_t(++slot)] = slotFor(places.at(1));
        ++slot;
        set.Destinations[size_t(slot)] = DestinationSlot{};
        set.Destinations[size_t(slot)].Type = 3;
        set.Destinations[size_t(slot)].EmailID = "owner@example.com";
        set.DestCount = slot;
        RunTest::writeSet(set, {folderA, folderB});
    }

    qsizetype mailsSent() const { return QDir(spool).entryList({"*.eml"}, QDir::Files).size(); }

    QString spool;
    std::unique_ptr<SmtpPeer> smtp;
};

// In turn with timestamp folders: copies and one encrypted archive to a folder and an
// e-mail; copies and encrypted archives per file to a folder, the server and an e-mail.
std::vector<Layout> mailRows() {
    return {
        {Copies, true, true, false, false, false, 2},
        {OneArchive, true, true, false, true, false, 2},
        {Copies, true, true, false, false, true, 2},
        {ArchivePerFile, true, true, false, true, true, 1},
    };
}

TEST_P(InTurnWithMail, AnEditSentByMailReachesTheNextVersionOfEachPlace) {
    ScriptedMessageBoxes boxes;
    const QDateTime first = firstRunTime();
    startTheSet(first);
    writeMailSet();
    if (HasFatalFailure())
        return;
    const int mail = layout().ftp ? 3 : 2;
    // The edits made right before each run ("" none). The e-mail's runs carry a1.txt and
    // b1.bin; the folder's next versions must hold them too, the last one though nothing
    // else changed for it. Every run delivers, so the turn moves on after each.
    const QString a1 = folderA + "/a1.txt", a2 = folderA + "/a2.bin", b1 = folderB + "/b1.bin",
                  b2 = folderB + "/deep/b2.txt";
    const std::vector<QString> edits = layout().ftp ? std::vector<QString>{{}, {}, a1, b2, a2, b1, {}}
                                                    : std::vector<QString>{{}, a1, b2, b1, {}};
    for (size_t run = 0; run < edits.size(); ++run) {
        const int to = RunTest::statsValue(kSet, "CurrentDestination").toInt();
        SCOPED_TRACE(testing::Message() << "run " << run << " to destination " << to);
        ASSERT_EQ(to, int(run % size_t(mail)) + 1);
        const QDateTime at = first.addSecs(60 * qint64(run));
        Clock::setFixed(at);
        if (!edits[run].isEmpty())
            put(edits[run], QByteArray("saved before run ") + QByteArray::number(qint64(run)) + "\n",
                at.addSecs(-5));
        const qsizetype mailsBefore = mailsSent();
        runAndCheck(run, Outcome::Success);
        if (HasFatalFailure())
            return;
        EXPECT_EQ(RunTest::statsValue(kSet, "Status"), "Success");
        EXPECT_EQ(mailsSent(), mailsBefore + (to == mail ? 1 : 0));
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, InTurnWithMail, ::testing::ValuesIn(mailRows()), rowName);

// ---- on the system's clock: the second a run began, a file dated ahead, whole seconds ----

class OnTheSystemClock : public LayoutTable {
protected:
    void TearDown() override {
        if (mounted)
            ::umount2(QFile::encodeName(folderB).constData(), MNT_DETACH);
        LayoutTable::TearDown();
    }

    // Folder B on a small ext4 image whose 128-byte inodes keep whole seconds; false where
    // the test may not make or mount one (folder B then stays on this disk).
    bool folderBOnWholeSeconds() {
        const QString image = dir.filePath("whole-seconds.ext4");
        QFile file(image);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(8 * 1024 * 1024))
            return false;
        file.close();
        QDir().mkpath(folderB);
        const auto ran = [](const QString& program, const QStringList& args) {
            QProcess p;
            p.start(program, args);
            return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        };
        if (!ran("mkfs.ext4", {"-q", "-F", "-I", "128", image}) ||
            !ran("mount", {"-o", "loop", image, folderB}))
            return false;
        mounted = true;
        return true;
    }

    // The clock of the next run, fixed: `at` where given; else two seconds after the last
    // run where that run's clock was minutes ahead of the system's; else the system's once
    // it has left the second of the last run and of the test's last change to the files
    // (changes in the second a run began, before it, are a step's own case), by more than
    // the allowance for the system's coarse file stamps: a change that close before a run
    // began may be after it, and the next run takes it again.
    void clockAt(const QDateTime& at = {}) {
        if (!at.isValid() && lastRun.isValid() && lastRun > QDateTime::currentDateTime().addSecs(60)) {
            clockAt(lastRun.addSecs(2));
            return;
        }
        if (!at.isValid())
            waitForTheNextSecond();
        Clock::setFixed(at.isValid() ? at : QDateTime::currentDateTime().addSecs(clockOffsetS));
        lastRun = Clock::now();
    }
    void waitForTheNextSecond() const {
        const qint64 past = std::max(lastRun.isValid() ? lastRun.toSecsSinceEpoch() : 0, changed);
        const qint64 fromMs = (past + 1) * 1000 + 2 * FileChange::kStampSlackMs;
        QElapsedTimer bound;
        bound.start();
        while (QDateTime::currentMSecsSinceEpoch() < fromMs && bound.elapsed() < 10000)
            QThread::msleep(10);
        ASSERT_GE(QDateTime::currentMSecsSinceEpoch(), fromMs);
    }
    // A change to the set's files by the test, now.
    void changeSet(const QString& path, const QByteArray& bytes, const QDateTime& dated) {
        put(path, bytes, dated);
        changed = QDateTime::currentSecsSinceEpoch();
    }

    // The row's set with two destinations, the first a folder; the second is the caller's.
    BackupSet setWithAFolderFirst() {
        BackupSet set = rowSet();
        set.DestCount = 2;
        set.Destinations[1].Type = 1;
        set.Destinations[1].LocalFolder = destinationFolder(1);
        return set;
    }

    // On FTP rows: destination 1 a folder, destination 2 the server.
    void serverSecondOnFtpRows() {
        if (!layout().ftp)
            return;
        BackupSet set = setWithAFolderFirst();
        set.Destinations[2] = slotFor(places.at(1));
        RunTest::writeSet(set, {folderA, folderB});
    }

    // What each place gained in a run: bytes and version lines.
    struct Gained {
        qint64 bytes = 0;
        bool newLines = false;
    };
    Gained measuredRun(size_t run, Outcome outcome) {
        WrittenBelow::Tree trees[2];
        for (int d = 1; d <= 2; ++d)
            trees[d - 1] = WrittenBelow::treeOf(destinationFolder(d));
        const QStringList before = RunTest::versionLines(kSet);
        runAndCheck(run, outcome);
        Gained g;
        for (int d = 1; d <= 2; ++d)
            g.bytes += WrittenBelow::bytes(trees[d - 1], WrittenBelow::treeOf(destinationFolder(d)));
        g.newLines = RunTest::versionLines(kSet) != before;
        return g;
    }
    void expectDelivered(size_t run) {
        const Gained g = measuredRun(run, Outcome::Success);
        EXPECT_EQ(RunTest::statsValue(kSet, "Status"), "Success");
        EXPECT_TRUE(g.newLines) << "run " << run << " made no version";
    }
    // Runs enough that each destination's turn comes, each with nothing new.
    void expectQuietRuns(size_t& run) {
        for (int i = 0; i < (everyDestination ? 1 : 2); ++i) {
            clockAt();
            SCOPED_TRACE(testing::Message() << "quiet run " << run);
            const Gained g = measuredRun(run++, Outcome::NothingOrSuccess);
            EXPECT_EQ(RunTest::statsValue(kSet, "Status"), "No files have changed since the last backup");
            EXPECT_FALSE(g.newLines) << "a version of the same state";
            EXPECT_LT(g.bytes, kQuietRunAtMost);
            if (HasFatalFailure())
                return;
        }
    }

    bool mounted = false;
    qint64 clockOffsetS = 0; // the runs' clock against the system's
    QDateTime lastRun;
    qint64 changed = 0; // the second of the test's last change to the set's files
};

// Every destination, copies in timestamp folders keep 2 on a folder and the server; one
// encrypted archive every destination on two folders; in turn with timestamp folders,
// copies and encrypted archives per file.
std::vector<Layout> clockRows() {
    return {
        {Copies, true, true, true, false, true, 2},
        {OneArchive, true, true, true, true, false, 2},
        {Copies, true, true, false, false, false, 2},
        {ArchivePerFile, true, true, false, true, false, 2},
    };
}

TEST_P(OnTheSystemClock, AChangeIsJudgedByTheRunsStartToTheMillisecondAndByItsChangeTime) {
    ScriptedMessageBoxes boxes;
    const bool wholeSeconds = folderBOnWholeSeconds();
    RecordProperty("folderB", wholeSeconds ? "an ext4 image with 128-byte inodes"
                                           : "this disk, whole-second times set by the test");
    startTheSet(QDateTime::currentDateTime());
    changed = QDateTime::currentSecsSinceEpoch();
    serverSecondOnFtpRows();
    if (HasFatalFailure())
        return;
    size_t run = 0;
    // The first runs: every file to each destination.
    for (int i = 0; i < (everyDestination ? 1 : 2); ++i) {
        clockAt();
        SCOPED_TRACE(testing::Message() << "first run " << run);
        expectDelivered(run++);
        if (HasFatalFailure())
            return;
    }

    {
        // A file saved in the second the run begins, before it (a run on the minute): the
        // run takes it, and the next runs find nothing new.
        SCOPED_TRACE("a file saved in the run's start second before it");
        const QString a1 = folderA + "/a1.txt";
        struct stat st {};
        waitForTheNextSecond();
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (attempt > 0)
                QThread::msleep(10); // until a save lands early enough in its second, bounded
            const QByteArray bytes = "saved in the start second\n";
            ASSERT_TRUE(RestoreTest::writeFile(a1, bytes));
            now[a1] = bytes;
            ASSERT_EQ(::stat(QFile::encodeName(a1).constData(), &st), 0);
            if (st.st_mtim.tv_nsec > 0 && st.st_mtim.tv_nsec < 900000000 &&
                st.st_ctim.tv_sec == st.st_mtim.tv_sec)
                break;
        }
        ASSERT_LT(st.st_mtim.tv_nsec, 900000000);
        clockAt(QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + 999));
        ASSERT_EQ(Clock::now().toSecsSinceEpoch(), qint64(st.st_mtim.tv_sec));
        expectDelivered(run++);
        if (HasFatalFailure())
            return;
        expectQuietRuns(run);
        if (HasFatalFailure())
            return;
    }

    {
        // A file dated a year ahead: taken once, then only when it changes again (written
        // anew with the same date, as a copy from the machine whose clock was wrong).
        SCOPED_TRACE("a file dated a year ahead");
        const QString fut = folderA + "/fut.txt";
        changeSet(fut, "dated ahead\n", QDateTime::currentDateTime().addYears(1));
        clockAt();
        expectDelivered(run++);
        if (HasFatalFailure())
            return;
        expectQuietRuns(run);
        if (HasFatalFailure())
            return;
        changeSet(fut, "changed, dated ahead still\n", QDateTime::currentDateTime().addYears(1));
        clockAt();
        expectDelivered(run++);
        if (HasFatalFailure())
            return;
        expectQuietRuns(run);
        if (HasFatalFailure())
            return;
    }

    {
        // On folder B whole seconds: a file changed after the run copied it, in the second
        // the run began. The run's clock is ahead of the system's so that the change's own
        // change time falls before that second, as a change made within it does.
        SCOPED_TRACE("a change after the copy within the start second, whole seconds");
        const QString b1 = folderB + "/b1.bin";
        changeSet(b1, "before the run\n", QDateTime::currentDateTime().addSecs(-1));
        clockAt(QDateTime::currentDateTime().addSecs(600));
        const QDateTime began = lastRun;
        expectDelivered(run++);
        if (HasFatalFailure())
            return;
        changeSet(b1, "after the copy, in the start second\n",
                  QDateTime::fromSecsSinceEpoch(began.toSecsSinceEpoch()));
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(b1).constData(), &st), 0);
        ASSERT_EQ(qint64(st.st_mtim.tv_sec), began.toSecsSinceEpoch());
        ASSERT_EQ(st.st_mtim.tv_nsec, 0);
        ASSERT_LT(qint64(st.st_ctim.tv_sec), began.toSecsSinceEpoch());
        clockAt(began.addSecs(60));
        expectDelivered(run++);
        if (HasFatalFailure())
            return;
        expectQuietRuns(run);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, OnTheSystemClock, ::testing::ValuesIn(clockRows()), rowName);

// ---- a file whose times are both ahead: a card from a camera whose clock was wrong ----

class BothTimesAhead : public OnTheSystemClock {
protected:
    void TearDown() override {
        if (!loopDevice.isEmpty()) {
            ::umount2(QFile::encodeName(folderA).constData(), MNT_DETACH);
            ran("losetup", {"-d", loopDevice});
        }
        OnTheSystemClock::TearDown();
    }

    static bool ran(const QString& program, const QStringList& args) {
        QProcess p;
        p.start(program, args);
        return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    // Folder A on a small exFAT image, as a camera card is: the system reports each file's
    // change time as its modification time. False where the test may not make or mount one.
    bool folderAOnExFat() {
        const QString image = dir.filePath("card.exfat");
        QFile file(image);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(16 * 1024 * 1024))
            return false;
        file.close();
        QDir().mkpath(folderA);
        if (!ran("mkfs.exfat", {image}))
            return false;
        QProcess attach;
        attach.start("losetup", {"-f", "--show", image});
        if (!attach.waitForFinished(60000) || attach.exitCode() != 0)
            return false;
        loopDevice = QString::fromLocal8Bit(attach.readAllStandardOutput()).trimmed();
        if (loopDevice.isEmpty() || !ran("mount.exfat-fuse", {loopDevice, folderA}))
            return false;
        // Mounted, and its times are those of such a card.
        const QString probe = folderA + "/probe";
        if (!RestoreTest::writeFile(probe, "x"))
            return false;
        struct timespec times[2] = {{QDateTime::currentSecsSinceEpoch() + 86400, 0},
                                    {QDateTime::currentSecsSinceEpoch() + 86400, 0}};
        struct stat st {};
        const bool cardTimes = ::utimensat(AT_FDCWD, QFile::encodeName(probe).constData(), times, 0) == 0 &&
                               ::stat(QFile::encodeName(probe).constData(), &st) == 0 &&
                               st.st_ctim.tv_sec == st.st_mtim.tv_sec;
        QFile::remove(probe);
        return cardTimes;
    }

    // Folder A on the card where it can be, and the set's files; the set is written for two
    // folders.
    void startOnACard() {
        const bool exFat = folderAOnExFat();
        // Without an exFAT card the runs' clock goes two years back: every file's times, its
        // change time too, are then ahead of each run's start, as on such a card.
        if (!exFat)
            clockOffsetS = -2 * 365 * 86400;
        RecordProperty("folderA", exFat ? "an exFAT image" : "this disk, the runs' clock two years back");
        startTheSet(QDateTime::currentDateTime());
        changed = QDateTime::currentSecsSinceEpoch();
    }

    // The first run, then each change with the runs after it: the change is taken once
    // (mailed once where `mails` counts the e-mails sent), the quiet runs make no version
    // and send nothing.
    void walkTheChanges(const std::function<qsizetype()>& mails = {}) {
        const auto sent = [&] { return mails ? mails() : 0; };
        size_t run = 0;
        clockAt();
        expectDelivered(run++);
        if (HasFatalFailure())
            return;
        const QString fut = folderA + "/fut.txt";
        const QDateTime ahead = QDateTime::currentDateTime().addYears(1);
        // A file dated a year ahead comes; it changes, dated ahead still (a copy from the
        // camera again); a file of the set is edited on this machine.
        struct Step {
            const char* what;
            QString path;
            QByteArray bytes;
            QDateTime dated;
        };
        const std::vector<Step> steps = {
            {"a file dated a year ahead", fut, "dated ahead\n", ahead},
            {"changed, dated ahead still", fut, "changed, dated ahead still\n", ahead.addDays(1)},
            {"an edit on this machine", folderA + "/a1.txt", "edited here\n", {}}, // saved now
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            changeSet(step.path, step.bytes,
                      step.dated.isValid() ? step.dated : QDateTime::currentDateTime());
            // A card's whole-second time may be FAT's, kept as the even second before, and the
            // last run time is kept to the second: the runs begin once neither lets the time
            // stand for a moment after them (a run that close takes the file again).
            changed += 2;
            clockAt();
            const qsizetype before = sent();
            expectDelivered(run++);
            if (HasFatalFailure())
                return;
            if (mails) {
                EXPECT_EQ(sent(), before + 1);
            }
            // Quiet runs: no version of the same state, so keep 2 keeps two distinct states.
            for (int quiet = 0; quiet < 2; ++quiet) {
                const qsizetype quietBefore = sent();
                expectQuietRuns(run);
                if (HasFatalFailure())
                    return;
                EXPECT_EQ(sent(), quietBefore) << "a mail of the same state";
            }
        }
    }

    QString loopDevice;
};

// Every destination with timestamp folders, keep 2: copies to a folder and the server, one
// encrypted archive to two folders.
std::vector<Layout> aheadRows() {
    return {
        {Copies, true, true, true, false, true, 2},
        {OneArchive, true, true, true, true, false, 2},
    };
}

TEST_P(BothTimesAhead, QuietRunsMakeNoVersionAndEachRealChangeIsTakenOnce) {
    ScriptedMessageBoxes boxes;
    startOnACard();
    serverSecondOnFtpRows();
    if (HasFatalFailure())
        return;
    walkTheChanges();
}

INSTANTIATE_TEST_SUITE_P(Rows, BothTimesAhead, ::testing::ValuesIn(aheadRows()), rowName);

// The same with an e-mail beside a folder, every destination in each run: the e-mail gets
// what changed since the last run time, once.
class BothTimesAheadByMail : public BothTimesAhead {
protected:
    void SetUp() override {
        BothTimesAhead::SetUp();
        spool = dir.filePath("spool");
        smtp = startMailPeer(spool);
    }
    QString spool;
    std::unique_ptr<SmtpPeer> smtp;
};

std::vector<Layout> aheadByMailRows() {
    return {
        {Copies, true, true, true, false, false, 2},
        {OneArchive, true, true, true, true, false, 2},
    };
}

TEST_P(BothTimesAheadByMail, QuietRunsSendNoMailAndEachRealChangeIsMailedOnce) {
    ASSERT_TRUE(smtp && smtp->started());
    ScriptedMessageBoxes boxes;
    startOnACard();
    BackupSet set = setWithAFolderFirst();
    set.Destinations[2] = DestinationSlot{};
    set.Destinations[2].Type = 3;
    set.Destinations[2].EmailID = "owner@example.com";
    RunTest::writeSet(set, {folderA, folderB});
    if (HasFatalFailure())
        return;
    walkTheChanges([this] { return QDir(spool).entryList({"*.eml"}, QDir::Files).size(); });
}

INSTANTIATE_TEST_SUITE_P(Rows, BothTimesAheadByMail, ::testing::ValuesIn(aheadByMailRows()), rowName);

} // namespace
