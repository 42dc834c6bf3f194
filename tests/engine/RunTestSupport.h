#pragma once
// What the run and scheduler tests share: a plain main window (set list with cells,
// visibility, the loader's lists) behind both ports, set files written by the real
// writer, source trees of known bytes, short timer intervals, and readers for the
// status log and the set file.
#include "TestFiles.h"
#include "core/BackupSet.h"
#include "core/DefaultMessages.h"
#include "core/Globals.h"
#include "core/SetFileParser.h"
#include "core/WaitUntil.h"
#include "core/frmMainLoadBackup.h"
#include "core/modGeneralSetText.h"
#include "core/modGeneralWriteProject.h"
#include "engine/run/frmProcessingLogic.h"
#include "engine/schedule/CalculateDate.h"
#include "engine/schedule/RunScheduler.h"
#include "engine/schedule/SchedulerPort.h"
#include "engine/versions/VersionPruning.h"
#include "platform/AppPaths.h"
#include "platform/Clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTimer>
#include <QVector>
#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <functional>
#include <memory>
#include <ostream>

namespace RunTest {

class TestMainWindow : public MainWindowPort, public SchedulerPort {
public:
    struct Row {
        QString text;
        std::array<QString, 8> cells{};
        bool red = false;
    };
    QVector<Row> rows;
    int selected = -1;
    int currentRow = -1;
    bool visible = true;
    bool minimized = false;
    bool restoring = false;
    int lastStateRestores = 0;
    QStringList rebuilds;

    void addRow(const QString& name) { rows.push_back(Row{name}); }

    // MainWindowPort
    int setListRowCount() const override { return int(rows.size()); }
    int selectedSetRow() const override { return selected; }
    QString setListRowText(int r) const override { return rows.value(r).text; }
    void selectSetRow(int r) override { selected = currentRow = r; }
    // Called as the loader selects a set's row by its name (a test may act there).
    std::function<void(const QString&)> onSelectByName;
    void SelectBackupSetByName(const QString& name) override {
        if (onSelectByName)
            onSelectByName(name);
        const int r = findSetRow(name);
        if (r >= 0)
            selected = currentRow = r;
    }
    int findSetRow(const QString& name) const override {
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i].text == name)
                return i;
        return -1;
    }
    void setSetListCell(int r, int sub, const QString& text) override {
        if (r >= 0 && r < rows.size())
            rows[r].cells.at(size_t(sub)) = text;
    }
    void setSetListRowRed(int r, bool red) override {
        if (r >= 0 && r < rows.size())
            rows[r].red = red;
    }
    void setSetListCellRed(int, int, bool) override {}
    void clearFilePane() override {}
    void resetFilePaneFilterAndImages() override {}
    void StickIconOntoListView(QString&) override {}
    void refreshFilePane() override {}
    void showFilePane() override {}
    void SaveFileListCache() override {}
    void setToolButtonEnabled(const QString&, bool) override {}
    bool toolButtonEnabled(const QString&) const override { return true; }
    void SyncButtons() override {}
    QString CalculateDate(QString& section) override {
        return Schedule::CalculateDate(section, Clock::now());
    }
    void SyncVersions(QStringList& versions, int& keep, int& quantity, QString& text) override {
        VersionPruning::SyncVersions(versions, keep, quantity, text);
    }

    // SchedulerPort
    MainWindowPort& mainWindow() override { return *this; }
    QString setListCell(int r, int sub) const override {
        return r >= 0 && r < rows.size() ? rows[r].cells.at(size_t(sub)) : QString();
    }
    void LoadBackupSets(int id) override {
        rebuilds << QString::number(id);
        if (id >= 0 && id < rows.size()) {
            selected = currentRow = id;
            SetLoader::LoadBackup(*this, rows[id].text);
        }
    }
    int CurrentSetRow() const override { return currentRow; }
    bool mainWindowVisible() const override { return visible; }
    bool mainWindowMinimized() const override { return minimized; }
    void restoreMainWindowLastState() override {
        ++lastStateRestores;
        minimized = false;
    }
    void minimizeAndHideMainWindow() override {
        minimized = true;
        visible = false;
    }
    bool restoreRunning() const override { return restoring; }
};

inline QByteArray bytes(qint64 size, int seed) {
    return TestFiles::noise(size, seed);
}

inline void writeFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(data);
}

inline QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A small tree: relative path -> bytes.
inline QMap<QString, QByteArray> makeTree(const QString& root) {
    QMap<QString, QByteArray> files;
    files["a.txt"] = "alpha\n";
    files["Sub/b.bin"] = bytes(70000, 1);
    files["Sub/Deep/c with blank.dat"] = bytes(1234, 2);
    files["empty.txt"] = QByteArray();
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        writeFile(root + "/" + it.key(), it.value());
    return files;
}

// Every file and folder below `root`, hidden ones too: relative paths, sorted.
inline QStringList entriesBelow(const QString& root) {
    QStringList all;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        all << QDir(root).relativeFilePath(it.next());
    all.sort();
    return all;
}

// Every file below root: relative path -> bytes.
inline QMap<QString, QByteArray> readTree(const QString& root) {
    QMap<QString, QByteArray> files;
    QDir dir(root);
    const QStringList entries = dir.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& e : entries) {
        const QString path = root + "/" + e;
        if (QFileInfo(path).isDir()) {
            const auto sub = readTree(path);
            for (auto it = sub.cbegin(); it != sub.cend(); ++it)
                files[e + "/" + it.key()] = it.value();
        } else {
            files[e] = readFile(path);
        }
    }
    return files;
}

inline QString statusLog() {
    return QString::fromUtf8(readFile(AppPaths::inProgramFolder("status.log")));
}

inline QString setText(const QString& name) {
    return QString::fromUtf8(readFile(AppPaths::dataFolder() + "/" + name + ".tvx"));
}

inline QStringList versionLines(const QString& name) {
    QStringList lines = CutSection(setText(name), "<VERSIONS>", "</VERSIONS>").split("\r\n");
    lines.removeAll(QString());
    return lines;
}

inline QString statsValue(const QString& name, const QString& key) {
    return modGeneral::ExtractItem(CutSection(setText(name), "<STATS>", "</STATS>"), key);
}

inline QString generalValue(const QString& name, const QString& key) {
    return modGeneral::ExtractItem(CutSection(setText(name), "<GENERAL>", "</GENERAL>"), key);
}

// A set of one source folder, written by the set writer.
inline BackupSet basicSet(const QString& name) {
    BackupSet s;
    s.ItemName = name;
    s.Include = "*.*";
    s.Compression = 1;
    s.ZIPName = name + ".zip";
    s.RotationType = 1;
    s.CurrentDestination = 1;
    s.TimeStamp.Accurancy = 1;
    s.TimeStamp.TimeStampFormat = "-yyyy_mm_dd-";
    return s;
}

// The set's one destination: a local folder.
inline void toFolder(BackupSet& set, const QString& folder) {
    set.DestCount = 1;
    set.Destinations[1].Type = 1;
    set.Destinations[1].LocalFolder = folder;
}

// The set's `count` destinations: the folders d1, d2, ... below `root`, made ahead.
inline void toFolders(BackupSet& set, const QString& root, int count) {
    set.DestCount = count;
    for (int d = 1; d <= count; ++d) {
        set.Destinations[d].Type = 1;
        set.Destinations[d].LocalFolder = root + QString("/d%1").arg(d);
        QDir().mkpath(set.Destinations[d].LocalFolder);
    }
}

// The set's one destination: the folder `folder` of the FTP server on 127.0.0.1:`port`, as
// the user "tester", passive.
inline void toFtp(BackupSet& set, quint16 port, const QString& folder = "/backups",
                  const QString& password = "secret") {
    set.DestCount = 1;
    set.Destinations[1].Type = 2;
    set.Destinations[1].FTPHost = "127.0.0.1";
    set.Destinations[1].FTPPort = QString::number(port);
    set.Destinations[1].FTPUser = "tester";
    set.Destinations[1].FTPPass = password;
    set.Destinations[1].FTPFolder = folder;
    set.Destinations[1].FTPPassive = true;
}

// Each run lands in a folder of its own, named to the minute.
inline void timestampedByMinute(BackupSet& set) {
    set.UseTimeStamp = true;
    set.TimeStamp.Accurancy = 3;
    set.TimeStamp.TimeStampFormat = "-yyyy_mm_dd-#-hh_mm-";
}

// Runs into timestamped folders below `folder`, of which the newest `keep` stay.
inline void keepTimestampedVersions(BackupSet& set, const QString& folder, int keep) {
    timestampedByMinute(set);
    set.TimeStamp.DeleteBackups = 1;
    set.TimeStamp.KeepVersions = keep;
    toFolder(set, folder);
}

// Encrypts the archives with `password`; an empty one leaves them open.
inline void protectWith(BackupSet& set, const QString& password) {
    if (password.isEmpty())
        return;
    set.ProtectData = 1;
    set.BFPassword = password;
}

inline void writeSet(const BackupSet& set, const QStringList& files) {
    QDir().mkpath(AppPaths::dataFolder());
    ASSERT_TRUE(modGeneral::WriteProject(set, files));
}

// Loads the set as a click on its row does and runs it with the Backup command; returns
// once the progress window has counted down and closed.
inline void runByHand(TestMainWindow& main, RunScheduler& scheduler, const QString& name) {
    if (main.findSetRow(name) < 0)
        main.addRow(name);
    main.selected = main.findSetRow(name);
    ASSERT_TRUE(SetLoader::LoadBackup(main, name));
    RunFinished = false;
    scheduler.mnuFileExecute_Click();
    ASSERT_TRUE(RunFinished);
    ASSERT_EQ(ProgressWindow::loaded(), nullptr);
}

// The progress window's status box as a run leaves it at its end: the run's summary.
class SummaryWatch {
public:
    SummaryWatch() {
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const frmProcessingLogic* w = ProgressWindow::loaded();
            if (w && RunFinished)
                text_ = w->statusText();
        });
        timer_.start();
    }
    QString text() const { return text_; }

private:
    QTimer timer_;
    QString text_;
};

// The program as the tests run it: product identity, messages, logging, short timers.
inline void setUpProgram() {
    AppProductName = "Brevant Backup";
    AppTitle = "Brevant Backup 1.0";
    AppMajor = 1;
    LogEnabled = true;
    FtpLogEnabled = true;
    modLanguages::LoadDefaultMessages();
    ProcessingTimings t;
    t.startMs = 10;
    t.dueCheckMs = 40;
    t.followMs = 40;
    t.ftpWatchMs = 10;
    t.closeMs = 5;
    ProgressWindow::setTimings(t);
}

inline SchedulerTimings fastScheduler() {
    SchedulerTimings t;
    t.dueCheckMs = 30;
    t.dispatchMs = 20;
    t.starterMs = 10;
    return t;
}

// The bytes a tool prints (unzip, as an outside reader of our archives).
inline QByteArray tool(const QString& program, const QStringList& args, int* exitCode = nullptr) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    if (exitCode)
        *exitCode = p.exitCode();
    return p.readAllStandardOutput();
}

// A child of this test program, for what only another process shows (a run killed with
// kill -9, a process that ends without taking its journal lines back). The child finds the
// parent's program folder and settings under <prefix>_HOME and <prefix>_CONFIG, and runs
// offscreen; the test adds what else the child is to do.
inline QProcessEnvironment childEnvironment(const QString& prefix) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(prefix + "_HOME", qEnvironmentVariable("BREVANT_HOME"));
    env.insert(prefix + "_CONFIG", qEnvironmentVariable("XDG_CONFIG_HOME"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

// In the child: takes the parent's program folder and settings (childEnvironment) and sets
// the program up as the tests run it. False in an ordinary test run, where no parent
// started the child.
inline bool setUpAsChild(const char* prefix) {
    const QString home = qEnvironmentVariable(QByteArray(prefix) + "_HOME");
    if (home.isEmpty())
        return false;
    qputenv("BREVANT_HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(qEnvironmentVariable(QByteArray(prefix) + "_CONFIG")));
    setUpProgram();
    return true;
}

// Starts the tests `filter` names (disabled ones too) in a child with `env`; its errors go
// to the parent's.
inline void startChild(QProcess& child, const QProcessEnvironment& env, const QString& filter) {
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=" + filter, "--gtest_also_run_disabled_tests"});
}

// Runs the child and kills it (kill -9) once `until` holds; false when the child did not
// start or ended first.
inline bool runChildAndKill(const QProcessEnvironment& env, const QString& filter,
                            const std::function<bool()>& until) {
    QProcess child;
    startChild(child, env, filter);
    if (!child.waitForStarted(10000))
        return false;
    const bool reached =
        waitUntil([&] { return until() || child.state() == QProcess::NotRunning; }, 180000) &&
        child.state() != QProcess::NotRunning;
    // Only a child that still runs: once it has ended its pid is 0 (or another process's),
    // and kill(0, ...) would reach the whole process group of the tests.
    if (child.state() != QProcess::NotRunning)
        child.kill();
    child.waitForFinished(30000);
    return reached;
}

} // namespace RunTest
