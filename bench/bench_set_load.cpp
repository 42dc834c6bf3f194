// A set load on the window's thread (a row click, Restore, Refresh, the reload at the end of
// a run) for an incremental set whose old versions are kept as holders: the set loader as
// the main window calls it, with its pruning, at a few versions and at many. Each version
// keeps its set list (every file of the set with the version holding its copy), as the
// runs write them; the version folders are empty (the load reads only the lists).
//
//   bench_set_load [--dir PARENT] [--files N] [--folders N] [--runs N] [--changed PCT]
//                  [--keep-versions N] [--rounds N] [--keep]
//
// The defaults are the measure: 100,000 files in 1,000 folders, 3 and 30 runs, 3 % of the
// files changed before each run after the first, the set keeping 2 versions. For each
// number of runs it prints the first load after the last run (pruning judges the versions
// anew), a load with nothing changed since (a row click), and, for comparison, the time to
// read every listed version's set list once (what a load read when pruning judged by every
// list). The lists are made in a program folder inside the benchmark's own folder, which is
// removed at the end.
#include "BenchSupport.h"
#include "SetListFiles.h"

#include "core/BackupSet.h"
#include "core/Globals.h"
#include "core/MainWindowPort.h"
#include "core/SetFileIO.h"
#include "core/VersionFileList.h"
#include "core/VersionList.h"
#include "core/VersionRecord.h"
#include "core/frmMainLoadBackup.h"
#include "core/modGeneralSetText.h"
#include "core/modGeneralWriteProject.h"
#include "engine/search/BackupFileList.h"
#include "engine/versions/VersionPruning.h"
#include "engine/versions/VersionSources.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <vector>

using namespace bench;

namespace {

const char* kUsage = "usage: bench_set_load [--dir PARENT] [--files N] [--folders N] [--runs N] "
                     "[--changed PCT] [--keep-versions N] [--rounds N] [--keep]\n";

// The main window as the loader sees it: one row, the set's, and nothing drawn.
class Window : public MainWindowPort {
public:
    explicit Window(const QString& name) : name_(name) {}
    int setListRowCount() const override { return 1; }
    int selectedSetRow() const override { return 0; }
    QString setListRowText(int) const override { return name_; }
    void selectSetRow(int) override {}
    void SelectBackupSetByName(const QString&) override {}
    int findSetRow(const QString& name) const override { return name == name_ ? 0 : -1; }
    void setSetListCell(int, int, const QString&) override {}
    void setSetListRowRed(int, bool) override {}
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
    QString CalculateDate(QString&) override { return {}; }
    void SyncVersions(QStringList& arrVersions, int& iKeep, int& iQuantity, QString& prjData) override {
        VersionPruning::SyncVersions(arrVersions, iKeep, iQuantity, prjData);
    }

private:
    QString name_;
};

QString ms(double seconds) {
    return QString::number(seconds * 1000.0, 'f', 1) + QStringLiteral(" ms");
}

struct Measure {
    int listed = 0;       // versions listed before the first load
    int left = 0;         // versions listed after it
    double judged = 0;    // the first load after the last run
    double click = 0;     // a load with nothing changed (best of the rounds)
    double everyList = 0; // reading every listed version's set list once
};

// The set `name` after `runs` runs, each taking `changed` of the files anew, into version
// folders below dest; then its loads. False with a message when something could not be made.
bool measure(const QString& name, const QString& dest, const QStringList& paths, int runs, double changed,
             int keep, int rounds, const QString& work, Measure& m, QTextStream& out) {
    BackupSet set;
    set.ItemName = name;
    set.Include = QStringLiteral("*.*");
    set.BackupType = 1;
    set.Incremental = true;
    set.Compression = 0;
    set.ZIPName = name + QStringLiteral(".zip");
    set.RotationType = 1;
    set.CurrentDestination = 1;
    set.DestCount = 1;
    set.Destinations[1].Type = 1;
    set.Destinations[1].LocalFolder = dest;
    set.UseTimeStamp = true;
    set.TimeStamp.Accurancy = 3;
    set.TimeStamp.TimeStampFormat = QStringLiteral("-yyyy_mm_dd-#-hh_mm-");
    set.TimeStamp.DeleteBackups = 1;
    set.TimeStamp.KeepVersions = keep;
    set.Ran = true;

    const QString setList = work + QStringLiteral("/") + name + QStringLiteral("-set.lst");
    const QString taken = work + QStringLiteral("/") + name + QStringLiteral("-taken.lst");
    if (!writeList(setList, paths)) {
        out << "cannot write the set's list\n";
        return false;
    }
    DataGenerator gen(0x51ED270B27B1ull + quint64(runs));
    const QDateTime first(QDate(2024, 8, 1), QTime(9, 0));
    QString previousLine;
    QStringList lines; // oldest first
    for (int run = 0; run < runs; ++run) {
        const QStringList took = runTakes(paths, run, changed, gen);
        if (!writeList(taken, took)) {
            out << "cannot write the run's list\n";
            return false;
        }
        const QDateTime at = first.addSecs(3600 * run);
        const QString stamp = at.toString(QStringLiteral("-yyyy_MM_dd--HH_mm-")) + QLatin1Char(' ') + name;
        const QString folder = dest + QLatin1Char('/') + stamp;
        QDir().mkpath(folder);
        QString error;
        if (!VersionSources::keep(name, VersionFileList::folderLocation(folder), setList, taken, previousLine,
                                  &error)) {
            out << "run " << run + 1 << ": the list was not kept: " << error << '\n';
            return false;
        }
        previousLine = VersionRecord::folderLine(folder, set.ZIPName, at, 0, 0, 0, {});
        lines << previousLine;
        set.LastFolder = stamp;
    }
    if (!modGeneral::WriteProject(set, {QStringLiteral("/home/someone/Documents/Projects")})) {
        out << "cannot write the set file\n";
        return false;
    }
    const SetFileIO::ReadResult r = SetFileIO::readText(SetFileIO::setFilePath(name));
    QString text = r.text;
    for (const QString& line : std::as_const(lines))
        text = modGeneral::AddVersion(text, line, {});
    if (!r.ok || !modGeneral::SaveProject(name, text)) {
        out << "cannot write the versions into the set file\n";
        return false;
    }
    m.listed = int(lines.size());

    // What a load read when pruning judged by every version's list.
    m.everyList = now();
    for (const QString& line : std::as_const(lines)) {
        VersionSources::List list;
        VersionSources::read(VersionFileList::setListPath(name, VersionFileList::locationOfLine(line)), list);
    }
    m.everyList = now() - m.everyList;

    Window window(name);
    VersionPruning::forgetJudged();
    double start = now();
    if (!SetLoader::LoadBackup(window, name)) {
        out << "the set did not load\n";
        return false;
    }
    m.judged = now() - start;
    m.click = best(rounds, [&] {
        const double t = now();
        SetLoader::LoadBackup(window, name);
        return now() - t;
    });
    m.left = 0;
    for (const QString& line : std::as_const(window.globalVersions))
        m.left += line.trimmed().isEmpty() ? 0 : 1;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const Args args(app.arguments(),
                    {"--dir", "--files", "--folders", "--runs", "--changed", "--keep-versions", "--rounds"},
                    {"--keep"});
    if (!args.ok()) {
        out << args.error() << '\n' << kUsage;
        return 2;
    }
    const int files = int(std::max<qint64>(1, args.number("--files", 100000)));
    const int folders = int(std::clamp<qint64>(args.number("--folders", files / 100), 1, files));
    const int runs = int(std::max<qint64>(2, args.number("--runs", 30)));
    const double changed = double(std::clamp<qint64>(args.number("--changed", 3), 0, 100)) / 100.0;
    const int keep = int(std::clamp<qint64>(args.number("--keep-versions", 2), 1, 1000));
    const int rounds = int(std::max<qint64>(1, args.number("--rounds", 5)));

    WorkFolder work(QStringLiteral("set-load"), args.text("--dir"));
    if (!work.isValid()) {
        out << "cannot make a work folder\n";
        return 1;
    }
    if (args.flag("--keep"))
        work.keep();
    const QString home = work.filePath(QStringLiteral("home"));
    QDir().mkpath(home + QStringLiteral("/data"));
    qputenv("BREVANT_HOME", QFile::encodeName(home));
    AppProductName = QStringLiteral("Brevant Backup");

    const QStringList paths = makeFiles(files, folders);
    out << "Set of " << files << " files in " << folders << " folders, " << int(changed * 100 + 0.5)
        << " % changed per run, keeping " << keep << " versions; " << usableCpus() << " processors\n\n";
    out.flush();

    Table table;
    table.row(QStringLiteral("measure (versions listed -> left)"), QStringLiteral("ours"),
              QStringLiteral("every list read"), QStringLiteral("ratio"), QStringLiteral("target"));
    for (const int n : {3, runs}) {
        Measure m;
        const QString name = QStringLiteral("load%1").arg(n);
        const QString dest = work.filePath(QStringLiteral("dest%1").arg(n));
        QDir().mkpath(dest);
        if (!measure(name, dest, paths, n, changed, keep, rounds, work.path(), m, out))
            return 1;
        const QString versions = QStringLiteral(" (%1 -> %2)").arg(m.listed).arg(m.left);
        table.row(QStringLiteral("load after a run") + versions, ms(m.judged), ms(m.everyList),
                  ratio(m.judged, m.everyList), QStringLiteral("once per run"));
        table.row(QStringLiteral("row click") + versions, ms(m.click), ms(m.everyList),
                  ratio(m.click, m.everyList), QStringLiteral("50 ms at most"));
    }
    table.line(
        QStringLiteral("load after a run: pruning judges anew and reads the lists of the versions kept "
                       "by the number; row click: nothing changed since, no list is read; every list "
                       "read: each listed version's list read once, what a load read when pruning "
                       "judged by every list"));
    if (args.flag("--keep"))
        out << "kept: " << work.path() << '\n';
    return 0;
}
