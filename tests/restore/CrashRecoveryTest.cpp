// A run or a restore killed in the middle of its work, then the next run: it must find
// and remove every temporary the dead process left (work folders, partial and plain
// archives, hidden part-written copies at the destination, decrypted copies of a
// restore), leave only whole files at the destinations, and touch nothing that merely
// looks like one of its names, nor the temporaries of another instance of the program that
// still works. The killed process, and the other instance, are this test program started
// again as a child; the killed one kills itself the moment the state of its mark appears
// on disk.
#include "../engine/RunTestSupport.h"

#include "core/RestoreHandOver.h"
#include "core/VersionRecord.h"
#include "crypto/modHEX.h"
#include "platform/PrivateWorkFolder.h"
#include "platform/ReplacingFile.h"
#include "restore/RestoreGlobals.h"
#include "restore/RestorePorts.h"
#include "restore/UnzipReader.h"
#include "restore/frmRestoringLogic.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Failures name the files.
static void PrintTo(const QStringList& list, std::ostream* os) {
    *os << '[' << list.join(", ").toStdString() << ']';
}

namespace {

const QString kOne = QStringLiteral("Crash One");   // one encrypted archive
const QString kEach = QStringLiteral("Crash Each"); // an encrypted archive per file
const QString kPassword = QStringLiteral("crash pass");
const QDateTime kNow(QDate(2024, 3, 5), QTime(14, 7, 30));

// Every file below root (links and hidden files included): path relative to root.
QStringList filesBelow(const QString& root) {
    QStringList out;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(root).relativeFilePath(it.next());
    out.sort();
    return out;
}

bool anyFile(const QString& root, const QString& pattern, qint64 minSize = 0) {
    const QRegularExpression re(QRegularExpression::anchoredPattern(pattern));
    for (const QString& f : filesBelow(root))
        if (re.match(f).hasMatch() && QFileInfo(root + "/" + f).size() >= minSize)
            return true;
    return false;
}

// The folders and files of the test: the same paths in the parent and in the child.
struct Sandbox {
    explicit Sandbox(const QString& r) : root(r) {}
    QString root;
    QString home() const { return root + "/home"; }
    QString config() const { return root + "/config"; }
    QString temp() const { return root + "/temp"; }
    QString src() const { return root + "/src"; }
    QString dest() const { return root + "/dest"; }
    QString dest2() const { return root + "/dest2"; }
    QString restored() const { return root + "/restored"; }
    QString stamp(const QString& set) const { return QStringLiteral("-2024_03_05- ") + set; }
    QString chosen() const { return src() + "/docs/chosen.txt"; }

    // Whether the state of a mark is on disk.
    bool reached(const QString& mark) const {
        const QString tmp = home() + "/tmp";
        if (mark == "packing")
            return anyFile(tmp, "\\.brevant-zip-[A-Za-z0-9]{6}/archive\\.zip\\.[A-Za-z0-9]{6}");
        if (mark == "encrypting")
            return anyFile(tmp, "\\.Crash_One\\.zip\\.[0-9a-f]{16}\\.plain", 1);
        if (mark == "delivering")
            return anyFile(dest(), ".*/\\.Crash_One\\.zip\\.bf\\.[0-9a-f]{8}\\.part");
        if (mark == "per-file")
            return anyFile(temp(), "brevant-run-[A-Za-z0-9]{6}/f[0-9]+/.*\\.zip", 1);
        if (mark == "restore-decrypted")
            return anyFile(tmp, "brevant-restore-[A-Za-z0-9]{6}/Crash_One\\.zip", 1);
        if (mark == "restore-unpacked")
            return anyFile(tmp, "brevant-restore-[A-Za-z0-9]{6}/.*/chosen\\.txt");
        if (mark == "delivered")
            return !unlistedDelivery().isEmpty();
        return false;
    }

    // A version folder of the one archive's set holding its archive under its name, which
    // no version line names ("" for none): a run delivered it and has not saved its line.
    QString unlistedDelivery() const {
        QStringList delivered;
        for (const QString& d : QDir(dest()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (d.startsWith(stamp(kOne)) && QFile::exists(dest() + "/" + d + "/Crash_One.zip.bf"))
                delivered << dest() + "/" + d;
        // Read after the folders: a line saved meanwhile is seen.
        const QString text = QString::fromUtf8(RunTest::readFile(home() + "/data/" + kOne + ".tvx"));
        for (const QString& line : CutSection(text, "<VERSIONS>", "</VERSIONS>").split("\r\n"))
            if (!line.isEmpty())
                delivered.removeAll(QDir::cleanPath(VersionRecord::parse(line).folder()));
        return delivered.value(0);
    }
};

// Runs a set as the Backup command does, in this process.
struct Runner {
    RunTest::TestMainWindow main;
    std::unique_ptr<RunScheduler> scheduler = std::make_unique<RunScheduler>(main, RunTest::fastScheduler());
    ~Runner() {
        scheduler.reset();
        ProgressWindow::releaseAll();
    }
    bool run(const QString& name) {
        if (main.findSetRow(name) < 0)
            main.addRow(name);
        main.selected = main.findSetRow(name);
        if (!SetLoader::LoadBackup(main, name))
            return false;
        RunFinished = false;
        scheduler->mnuFileExecute_Click();
        return RunFinished && ProgressWindow::loaded() == nullptr;
    }
};

class HeadlessRestoreView : public RestoringView {
public:
    void showStatus(const QString&) override {}
    void showTitle(const QString&) override {}
    void showCloseButton(const QString&) override {}
    void closeWindow() override {}
    void hideWindow() override {}
    bool isMinimized() const override { return false; }
    void setMinimized(bool) override {}
    void bringToFront() override {}
};

// Restores the chosen file of the one archive's version in `version` into the restore folder.
void restoreChosen(const Sandbox& sb, Runner& runner, const QString& version) {
    runner.main.addRow(kOne);
    runner.main.selected = runner.main.findSetRow(kOne);
    ASSERT_TRUE(SetLoader::LoadBackup(runner.main, kOne));
    ASSERT_TRUE(RestorePaths::writeRestoreList(RestorePaths::restoreListPath(kOne), {sb.chosen()}, nullptr));
    RestorePorts::setReplaceHandler([](const ReplaceQuery&) { ReplaceAnswer = 6; });
    HeadlessRestoreView view;
    frmRestoringLogic w(view);
    w.setHandOver({"1", version, sb.restored(), "1", "1", kPassword, kOne});
    w.RestoreBackup();
}

// The bytes of every entry of an encrypted archive, by entry name.
std::map<QString, QByteArray> openContainer(const QString& container) {
    QTemporaryDir out;
    std::map<QString, QByteArray> entries;
    const QString zip = out.path() + "/plain.zip";
    if (!modHEX::DecryptFile(container, zip, kPassword))
        return entries;
    UnzipReader reader(zip);
    UnzipReader::Options o;
    o.targetFolder = out.path() + "/x";
    if (reader.extract(o) != UnzipReader::Ok)
        return entries;
    for (const QString& f : filesBelow(o.targetFolder))
        entries[f] = RunTest::readFile(o.targetFolder + "/" + f);
    return entries;
}

struct Snapshot {
    QByteArray bytes;
    qint64 modifiedNs = 0;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const QString& path) {
    struct stat st {};
    Snapshot s;
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0)
        s.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.bytes = RunTest::readFile(path);
    return s;
}

void PrintTo(const Snapshot& s, std::ostream* os) {
    *os << "bytes(" << s.bytes.size() << ") mtime " << s.modifiedNs;
}

void setEnv(const char* name, const QString& value) {
    qputenv(name, QFile::encodeName(value));
}

} // namespace

// The child: one run or restore of the parent's sandbox, killed by itself at its mark.
// Started only by the test below (it is skipped in an ordinary test run).
TEST(CrashChild, DISABLED_RunOrRestoreUntilKilledAtTheMark) {
    const QString sandbox = qEnvironmentVariable("BREVANT_CRASH_SANDBOX");
    if (sandbox.isEmpty())
        GTEST_SKIP() << "started only by the crash test";
    const Sandbox sb(sandbox);
    setEnv("BREVANT_HOME", sb.home());
    setEnv("XDG_CONFIG_HOME", sb.config());
    RunTest::setUpProgram();
    Clock::setFixed(kNow);
    const QString mark = qEnvironmentVariable("BREVANT_CRASH_MARK");
    // Watched twice: at every pass of the event loop (a state that lasts only from one
    // step to the next) and every millisecond from a thread of its own (a state that lasts
    // only while a worker copies).
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (sb.reached(mark))
            ::kill(::getpid(), SIGKILL);
    });
    watch.start(0);
    std::thread([sb, mark] {
        for (;;) {
            if (sb.reached(mark))
                ::kill(::getpid(), SIGKILL);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }).detach();
    Runner runner;
    const QString role = qEnvironmentVariable("BREVANT_CRASH_ROLE");
    if (role == "restore")
        restoreChosen(sb, runner, qEnvironmentVariable("BREVANT_CRASH_VERSION"));
    else
        runner.run(role);
    std::fflush(nullptr);
    ::_exit(3); // the mark never came
}

namespace {

// Where the child is killed: in a run of a set, or in a restore, at the state of a mark.
struct KillPoint {
    const char* role; // the set run, or "restore"
    const char* mark;
};

void PrintTo(const KillPoint& p, std::ostream* os) {
    *os << p.role << " killed at " << p.mark;
}

// Each kill point is a row of its own, in a sandbox of its own, so the rows run side by side.
class CrashRecoveryKilled : public ::testing::TestWithParam<KillPoint> {};

} // namespace

TEST_P(CrashRecoveryKilled, TheRunAfterAKilledRunOrRestoreLeavesNoTemporaryAndOnlyWholeFiles) {
    const KillPoint& c = GetParam();
    QTemporaryDir dir;
    const Sandbox sb(dir.path());
    struct RestoreTemp {
        QByteArray old;
        ~RestoreTemp() {
            if (old.isNull())
                qunsetenv("TMPDIR");
            else
                qputenv("TMPDIR", old);
        }
    } restoreTemp{qgetenv("TMPDIR")};
    for (const QString& folder : {sb.home(), sb.config(), sb.temp(), sb.dest(), sb.dest2()})
        QDir().mkpath(folder);
    setEnv("BREVANT_HOME", sb.home());
    setEnv("XDG_CONFIG_HOME", sb.config());
    setEnv("TMPDIR", sb.temp());
    RunTest::setUpProgram();
    Clock::setFixed(kNow);

    // Sources: a large file that keeps each step busy long enough to be caught in it.
    std::map<QString, QByteArray> sources;
    sources[sb.src() + "/big.bin"] = RunTest::bytes(qint64(48) << 20, 5);
    sources[sb.chosen()] = "the file a restore brings back\n";
    sources[sb.src() + "/docs/other.txt"] = RunTest::bytes(5000, 6);
    for (const auto& [path, bytes] : sources)
        RunTest::writeFile(path, bytes);

    BackupSet one = RunTest::basicSet(kOne);
    one.ProtectData = 1;
    one.BFPassword = kPassword;
    one.UseTimeStamp = true;
    one.DestCount = 1;
    one.Destinations[1].Type = 1;
    one.Destinations[1].LocalFolder = sb.dest();
    RunTest::writeSet(one, {sb.src()});
    BackupSet each = one;
    each.ItemName = kEach;
    each.Compression = 2;
    each.ZIPName = kEach + ".zip";
    each.Destinations[1].LocalFolder = sb.dest2();
    RunTest::writeSet(each, {sb.src()});

    // Names close to the program's own that it must leave alone, with the file a live
    // work folder of another run holds.
    const QStringList decoys = {
        sb.dest() + "/.notes.0123abcd.part",
        sb.dest() + "/" + sb.stamp(kOne) + "/.big.bin.0123abcd.part",
        sb.dest() + "/.notes.txt.part",
        sb.dest() + "/.a.txt.1234567.part",
        sb.dest() + "/.a.txt.DEADBEEF.part",
        sb.dest() + "/keep.zip.abc123",
        sb.home() + "/tmp/Other_Set.zip.abc123",
        sb.home() + "/tmp/Crash_One.zip.abc12",
        sb.home() + "/tmp/Crash_One.zip", // as another instance's plain archive was once named
        sb.home() + "/tmp/brevant-restore-abc123",
        sb.temp() + "/brevant-run-abc/file",
        sb.temp() + "/brevant-runs-abcdef/file",
        sb.temp() + "/brevant-run-abcdef.txt",
        sb.temp() + "/.x.0123abcd.part",
        sb.temp() + "/brevant-run-Ab12Cd/file",
        sb.home() + "/tmp/brevant-restore-Ab12Cd/file",
        sb.home() + "/tmp/Crash_One.zip.aB3xY9",
        sb.root + "/elsewhere/.big.bin.0123abcd.part",
    };
    for (const QString& d : decoys)
        RunTest::writeFile(d, "a file of the user's own: " + d.toUtf8());
    PrivateWorkFolder live; // a run of another instance of the program, still going
    ASSERT_TRUE(live.create(sb.temp(), PrivateWorkFolder::kRunPrefix));
    RunTest::writeFile(live.path() + "/filestemp1.lst", "in use");
    const QStringList kept = decoys + QStringList{live.path() + "/filestemp1.lst"};
    std::map<QString, Snapshot> before;
    for (const QString& k : kept)
        before[k] = snapshot(k);

    Runner runner;
    ASSERT_TRUE(runner.run(kOne));
    ASSERT_EQ(RunTest::statsValue(kOne, "Status"), "Success");
    // The version a restore brings the chosen file back from. The folder of its timestamp
    // held one of the decoys already: the version took the next free name.
    ASSERT_EQ(RunTest::versionLines(kOne).size(), 1);
    const QString firstVersion =
        QDir::cleanPath(VersionRecord::parse(RunTest::versionLines(kOne)[0]).folder());
    EXPECT_EQ(firstVersion, sb.dest() + "/" + sb.stamp(kOne) + " (2)");
    ASSERT_TRUE(runner.run(kEach));
    ASSERT_EQ(RunTest::statsValue(kEach, "Status"), "Success");

    SCOPED_TRACE(QString("%1 killed at %2").arg(c.role, c.mark).toStdString());
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("BREVANT_CRASH_SANDBOX", sb.root);
    env.insert("BREVANT_CRASH_ROLE", c.role);
    env.insert("BREVANT_CRASH_MARK", c.mark);
    env.insert("BREVANT_CRASH_VERSION", firstVersion);
    env.insert("TMPDIR", sb.temp());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=CrashChild.*", "--gtest_also_run_disabled_tests"});
    ASSERT_TRUE(child.waitForFinished(180000));
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << "the mark was never reached";
    // What the dead process left is there for the next run to find.
    EXPECT_TRUE(sb.reached(c.mark));

    const QString runSet = QString(c.role) == "restore" ? kOne : QString(c.role);
    // Killed after its delivery, before its version line was saved: the next run keeps
    // that folder as it is, names it, and makes a version folder of its own.
    const QString killedIn = sb.unlistedDelivery();
    const Snapshot killedCopy = snapshot(killedIn + "/Crash_One.zip.bf");
    ASSERT_TRUE(runner.run(runSet));
    EXPECT_EQ(RunTest::statsValue(runSet, "Status"), "Success");
    if (QString(c.mark) == "delivered") {
        ASSERT_FALSE(killedIn.isEmpty());
        EXPECT_EQ(snapshot(killedIn + "/Crash_One.zip.bf"), killedCopy);
        const QStringList lines = RunTest::versionLines(kOne);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_NE(QDir::cleanPath(VersionRecord::parse(lines.first()).folder()), killedIn);
        EXPECT_EQ(sb.unlistedDelivery(), killedIn);
        EXPECT_TRUE(RunTest::statusLog().contains("A run that did not end (its program was stopped) left "
                                                  "what it delivered in " +
                                                  killedIn + ", which no version lists"));
        EXPECT_EQ(QDir(sb.home() + "/data").entryList({"*.delivering"}, QDir::Files | QDir::Hidden),
                  QStringList());
    }

    // The folder of one of the set's versions that f lies in: its timestamp folder, or
    // for a later run of the same day that name with " (n)", as a run never replaces
    // a version the set still lists. Empty when f lies in none.
    const auto versionFolderOf = [&](const QString& f, const QString& dest, const QString& set) {
        const QString base = dest + "/" + sb.stamp(set);
        if (f.startsWith(base + "/"))
            return base;
        const qsizetype close = f.indexOf(")/", base.size());
        if (f.startsWith(base + " (") && close > 0)
            return f.left(close + 1);
        return QString();
    };
    // Every file in the sandbox is accounted for.
    QStringList unexpected;
    for (const QString& f : filesBelow(sb.root)) {
        const QString path = sb.root + "/" + f;
        if (f.startsWith("src/") || f.startsWith("config/") || f.startsWith("home/data/") ||
            f == "home/status.log" || kept.contains(path))
            continue;
        if (f == "restored/" + RestorePaths::relativePart(sb.chosen())) {
            EXPECT_EQ(RunTest::readFile(path), sources[sb.chosen()]);
            continue;
        }
        const QString one = versionFolderOf(f, "dest", kOne);
        if (!one.isEmpty() && f == one + "/Crash_One.zip.bf") {
            std::map<QString, QByteArray> whole;
            for (const auto& [source, bytes] : sources)
                whole[RestorePaths::relativePart(source)] = bytes;
            EXPECT_EQ(openContainer(path), whole) << "not whole: " << f.toStdString();
            continue;
        }
        const QString each = versionFolderOf(f, "dest2", kEach);
        if (!each.isEmpty() && f.endsWith(".zip.bf")) {
            const QString source = "/" + f.mid(each.size() + 1).chopped(7);
            ASSERT_TRUE(sources.count(source)) << "not listed: " << f.toStdString();
            const auto entries = openContainer(path);
            EXPECT_EQ(entries,
                      (std::map<QString, QByteArray>{{RestorePaths::relativePart(source), sources[source]}}))
                << "not whole: " << f.toStdString();
            continue;
        }
        unexpected << f;
    }
    EXPECT_EQ(unexpected, QStringList());
    // Each delivered file belongs to a version the set lists.
    for (const QString& set : {kOne, kEach}) {
        const QStringList versions = RunTest::versionLines(set);
        ASSERT_FALSE(versions.isEmpty());
        for (const QString& line : versions) {
            const QString folder = VersionRecord::parse(line).folder();
            const QString dest = set == kOne ? sb.dest() : sb.dest2();
            EXPECT_EQ(versionFolderOf(folder + "/", dest, set), folder);
        }
    }
    for (const QString& k : kept)
        EXPECT_EQ(snapshot(k), before[k]) << "touched: " << k.toStdString();
    for (const auto& [path, bytes] : sources)
        EXPECT_EQ(RunTest::readFile(path), bytes) << path.toStdString();
}

namespace {

const KillPoint kKillPoints[] = {
    {"Crash One", "packing"},   {"Crash One", "encrypting"},      {"Crash One", "delivering"},
    {"Crash Each", "per-file"}, {"restore", "restore-decrypted"}, {"restore", "restore-unpacked"},
    {"Crash One", "delivered"},
};

} // namespace

INSTANTIATE_TEST_SUITE_P(EachKillPoint, CrashRecoveryKilled, ::testing::ValuesIn(kKillPoints),
                         [](const ::testing::TestParamInfo<KillPoint>& info) {
                             QString name = QString("%1_at_%2").arg(info.param.role, info.param.mark);
                             return name.replace(QRegularExpression("[^A-Za-z0-9_]"), "").toStdString();
                         });

// Another instance of the program at work: part-written files in both destinations and a
// work folder of its own, finished only once it is told to go. Started only by the test
// below (it is skipped in an ordinary test run).
TEST(CrashChild, DISABLED_AnotherInstanceHoldsItsTemporariesUntilItsGo) {
    const QString sandbox = qEnvironmentVariable("BREVANT_OTHER_SANDBOX");
    if (sandbox.isEmpty())
        GTEST_SKIP() << "started only by the test of another instance";
    const Sandbox sb(sandbox);
    setEnv("BREVANT_HOME", qEnvironmentVariable("BREVANT_OTHER_HOME"));
    setEnv("XDG_CONFIG_HOME", sb.root + "/other-config");
    QDir().mkpath(AppPaths::dataFolder()); // as the program makes it when it starts
    std::vector<std::unique_ptr<ReplacingFile>> held;
    for (const QString& target :
         {sb.dest() + "/held.bin", sb.dest2() + "/" + sb.stamp(kEach) + "/held.bin"}) {
        QDir().mkpath(QFileInfo(target).path());
        held.push_back(std::make_unique<ReplacingFile>(target));
        ASSERT_TRUE(held.back()->open()) << held.back()->errorString().toStdString();
        ASSERT_TRUE(held.back()->write("held by the other instance", 26));
    }
    PrivateWorkFolder work;
    ASSERT_TRUE(work.create(sb.temp(), PrivateWorkFolder::kRunPrefix));
    RunTest::writeFile(work.path() + "/filestemp1.lst", "in use");
    RunTest::writeFile(sb.root + "/other.ready", {});
    QElapsedTimer waited;
    waited.start();
    while (!QFileInfo::exists(sb.root + "/other.go") && waited.elapsed() < 300000)
        QThread::msleep(20);
    EXPECT_TRUE(QFileInfo::exists(work.path() + "/filestemp1.lst"));
    for (const auto& f : held)
        EXPECT_TRUE(f->commit(-1, QDateTime())) << f->errorString().toStdString();
}

TEST(CrashRecovery, RunsLeaveTheLiveTemporariesOfAnotherInstanceAlone) {
    QTemporaryDir dir;
    const Sandbox sb(dir.path());
    for (const QString& folder : {sb.home(), sb.config(), sb.temp(), sb.dest(), sb.dest2()})
        QDir().mkpath(folder);
    setEnv("BREVANT_HOME", sb.home());
    setEnv("XDG_CONFIG_HOME", sb.config());
    RunTest::setUpProgram();
    Clock::setFixed(kNow);
    RunTest::writeFile(sb.chosen(), "a file of the set\n");
    RunTest::writeFile(sb.src() + "/big.bin", RunTest::bytes(3 << 20, 7));

    BackupSet one = RunTest::basicSet(kOne);
    one.ProtectData = 1;
    one.BFPassword = kPassword;
    one.UseTimeStamp = true;
    one.DestCount = 1;
    one.Destinations[1].Type = 1;
    one.Destinations[1].LocalFolder = sb.dest();
    RunTest::writeSet(one, {sb.src()});
    BackupSet each = one;
    each.ItemName = kEach;
    each.Compression = 2;
    each.ZIPName = kEach + ".zip";
    each.Destinations[1].LocalFolder = sb.dest2();
    RunTest::writeSet(each, {sb.src()});

    // The other instance keeps its program folder in this one's, or one of its own.
    struct Case {
        const char* what;
        QString home;
    };
    const Case cases[] = {{"sharing this program folder", sb.home()},
                          {"with a program folder of its own", sb.root + "/other-home"}};
    Runner runner;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(sb.root + "/other.ready");
        QFile::remove(sb.root + "/other.go");
        QProcess other;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("BREVANT_OTHER_SANDBOX", sb.root);
        env.insert("BREVANT_OTHER_HOME", c.home);
        env.insert("TMPDIR", sb.temp());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        other.setProcessEnvironment(env);
        other.setProcessChannelMode(QProcess::ForwardedChannels);
        other.start(
            QCoreApplication::applicationFilePath(),
            {"--gtest_filter=CrashChild.DISABLED_AnotherInstance*", "--gtest_also_run_disabled_tests"});
        QElapsedTimer waited;
        waited.start();
        while (!QFileInfo::exists(sb.root + "/other.ready") && waited.elapsed() < 180000)
            QThread::msleep(20);
        ASSERT_TRUE(QFileInfo::exists(sb.root + "/other.ready"));
        const auto othersTemporaries = [&] {
            QStringList found;
            for (const QString& f : filesBelow(sb.root))
                if (f.contains("/.held.bin.") || f.contains("brevant-run-"))
                    found << f;
            return found;
        };
        const QStringList before = othersTemporaries();
        ASSERT_EQ(before.size(), 3) << before.join(", ").toStdString();

        ASSERT_TRUE(runner.run(kOne));
        EXPECT_EQ(RunTest::statsValue(kOne, "Status"), "Success");
        ASSERT_TRUE(runner.run(kEach));
        EXPECT_EQ(RunTest::statsValue(kEach, "Status"), "Success");
        EXPECT_EQ(othersTemporaries(), before);

        RunTest::writeFile(sb.root + "/other.go", {});
        ASSERT_TRUE(other.waitForFinished(180000));
        EXPECT_EQ(other.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(other.exitCode(), 0);
        EXPECT_EQ(RunTest::readFile(sb.dest() + "/held.bin"), "held by the other instance");
        EXPECT_EQ(RunTest::readFile(sb.dest2() + "/" + sb.stamp(kEach) + "/held.bin"),
                  "held by the other instance");
    }
}
