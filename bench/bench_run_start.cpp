// The start of a one-change incremental run on a large set, as the Backup command starts
// it: how long the window's thread goes without serving its events. Before the run's first
// stage the run judges which files to take again: it reads the newest version's list,
// looks for each copy it names (one by one without timestamp folders) and, where the set
// keeps only its newest versions, reads the size of every file of the set.
//
//   bench_run_start [--dir PARENT] [--files N] [--folders N] [--layout flat|stamped|both]
//                   [--keep]
//
// The defaults are the measure: 100,000 files in 1,000 folders, copies into a folder,
// incremental; "flat": no timestamp folders, a first run and the measured one; "stamped":
// timestamp folders keeping 2 versions, a first run, a run with one change and the
// measured one. A timer of 10 ms runs on the window's thread through the measured run; the
// table gives its longest gap up to the run's first stage (the start) and in the whole
// run, against the time the judging takes when called on the window's thread itself (what
// the window waited for when the judging ran there). The source tree, the destinations and
// the program folder are made inside the benchmark's own folder, which is removed at the
// end.
#include "BenchSupport.h"

#include "core/BackupSet.h"
#include "core/DefaultMessages.h"
#include "core/Globals.h"
#include "core/MainWindowPort.h"
#include "core/SetFileParser.h"
#include "core/frmMainLoadBackup.h"
#include "core/modGeneralSetText.h"
#include "core/modGeneralWriteProject.h"
#include "engine/run/frmProcessingLogic.h"
#include "engine/schedule/RunScheduler.h"
#include "engine/schedule/SchedulerPort.h"
#include "engine/versions/TakeAgain.h"
#include "engine/versions/VersionPruning.h"
#include "platform/AppPaths.h"
#include "platform/Clock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>

using namespace bench;

namespace {

const char* kUsage = "usage: bench_run_start [--dir PARENT] [--files N] [--folders N] "
                     "[--layout flat|stamped|both] [--keep]\n";

// The main window as a run sees it: one row per set, nothing drawn.
class Window : public MainWindowPort, public SchedulerPort {
public:
    QStringList names;
    QHash<QString, QString> cells; // "row|column" -> text
    int selected = -1;

    int setListRowCount() const override { return int(names.size()); }
    int selectedSetRow() const override { return selected; }
    QString setListRowText(int row) const override { return names.value(row); }
    void selectSetRow(int row) override { selected = row; }
    void SelectBackupSetByName(const QString& name) override {
        if (names.contains(name))
            selected = int(names.indexOf(name));
    }
    int findSetRow(const QString& name) const override { return int(names.indexOf(name)); }
    void setSetListCell(int row, int column, const QString& text) override {
        cells.insert(QStringLiteral("%1|%2").arg(row).arg(column), text);
    }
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
    void SyncVersions(QStringList& versions, int& keep, int& quantity, QString& text) override {
        VersionPruning::SyncVersions(versions, keep, quantity, text);
    }

    MainWindowPort& mainWindow() override { return *this; }
    QString setListCell(int row, int column) const override {
        return cells.value(QStringLiteral("%1|%2").arg(row).arg(column));
    }
    void LoadBackupSets(int id) override {
        if (id >= 0 && id < names.size()) {
            selected = id;
            SetLoader::LoadBackup(*this, names[id]);
        }
    }
    int CurrentSetRow() const override { return selected; }
    bool mainWindowVisible() const override { return true; }
    bool mainWindowMinimized() const override { return false; }
    void restoreMainWindowLastState() override {}
    void minimizeAndHideMainWindow() override {}
    bool restoreRunning() const override { return false; }
};

QString ms(double seconds) {
    return QString::number(seconds * 1000.0, 'f', 1) + QStringLiteral(" ms");
}

bool setModified(const QString& path, const QDateTime& when) {
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = when.toSecsSinceEpoch();
    times[0].tv_nsec = times[1].tv_nsec = 0;
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

// `files` small files in `folders` folders below root; the path of the first.
QString makeTree(const QString& root, int files, int folders, DataGenerator& gen) {
    QString firstFile;
    for (int f = 0; f < folders; ++f) {
        const QString folder = root + QStringLiteral("/group %1").arg(f, 4, 10, QLatin1Char('0'));
        QDir().mkpath(folder);
        const int perFolder = files / folders + (f < files % folders ? 1 : 0);
        for (int i = 0; i < perFolder; ++i) {
            const QString path = folder + QStringLiteral("/note %1.txt").arg(i);
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(gen.text(64 + qint64(gen.next() % 512))) < 0)
                return {};
            if (firstFile.isEmpty())
                firstFile = path;
        }
    }
    return firstFile;
}

struct Gaps {
    double start = 0;   // longest gap that ended before the run showed its first stage
    double run = 0;     // longest gap in the whole run
    QString where;      // the window's status at the end of the longest gap
    double seconds = 0; // the whole run
    QString status;     // the set's status after the run
};

// Runs the set with the Backup command; with `gaps`, a 10 ms timer measures the window's
// thread meanwhile.
bool runSet(Window& window, RunScheduler& scheduler, const QString& name, Gaps* gaps) {
    window.selected = window.findSetRow(name);
    if (!SetLoader::LoadBackup(window, name))
        return false;
    RunFinished = false;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(10);
    double last = now();
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double t = now();
        const frmProcessingLogic* w = ProgressWindow::loaded();
        const QString status = w ? w->statusText() : QString();
        if (t - last > gaps->run) {
            gaps->run = t - last;
            gaps->where = status.simplified().left(70);
        }
        // Until the run shows its first stage the window's status is empty.
        if (status.isEmpty())
            gaps->start = std::max(gaps->start, t - last);
        last = t;
    });
    const double begun = now();
    if (gaps)
        tick.start();
    scheduler.mnuFileExecute_Click();
    tick.stop();
    if (gaps) {
        gaps->seconds = now() - begun;
        gaps->run = std::max(gaps->run, now() - last);
        gaps->status = window.setListCell(window.findSetRow(name), 5);
    }
    return RunFinished;
}

// The judging of which files to take again, called on this thread for the set as loaded.
double judgeHere(Window& window, const QString& name) {
    SetLoader::LoadBackup(window, name);
    const QStringList lines =
        SplitLines(CutSection(LoadedSetText, QStringLiteral("<VERSIONS>"), QStringLiteral("</VERSIONS>")));
    const double t = now();
    const auto rule = TakeAgain::forRun(LoadedSet, lines);
    const double took = now() - t;
    if (!rule->everyFile().isEmpty())
        QTextStream(stdout) << "  (the judging took every file: " << rule->everyFile() << ")\n";
    return took;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const Args args(app.arguments(), {"--dir", "--files", "--folders", "--layout"}, {"--keep"});
    const QString layout = args.text("--layout", QStringLiteral("both"));
    if (!args.ok() || !QStringList{"flat", "stamped", "both"}.contains(layout)) {
        out << (args.ok() ? QStringLiteral("unknown layout ") + layout : args.error()) << '\n' << kUsage;
        return 2;
    }
    const int files = int(std::max<qint64>(1, args.number("--files", 100000)));
    const int folders = int(std::clamp<qint64>(args.number("--folders", files / 100), 1, files));

    WorkFolder work(QStringLiteral("run-start"), args.text("--dir"));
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
    AppTitle = QStringLiteral("Brevant Backup");
    modLanguages::LoadDefaultMessages();
    ProcessingTimings timings;
    timings.startMs = 10;
    timings.closeMs = 5;
    ProgressWindow::setTimings(timings);
    SchedulerTimings schedule;
    schedule.starterMs = 10;
    schedule.dispatchMs = 20;

    out << "Set of " << files << " files in " << folders << " folders, copies into a folder, incremental; "
        << usableCpus() << " processors\n";
    out.flush();
    const QString source = work.filePath(QStringLiteral("source"));
    DataGenerator gen(0x5EED5EEDull);
    double t = now();
    const QString changed = makeTree(source, files, folders, gen);
    if (changed.isEmpty()) {
        out << "cannot make the source tree\n";
        return 1;
    }
    out << "source tree made in " << ms(now() - t) << "\n\n";
    out.flush();

    Window window;
    RunScheduler scheduler(window, schedule);
    const QDateTime first = QDateTime::currentDateTime().addSecs(60);
    Table table;
    table.row(QStringLiteral("longest gap of a 10 ms timer"), QStringLiteral("ours"),
              QStringLiteral("judging on the window's thread"), QStringLiteral("ratio"),
              QStringLiteral("target"));
    int minute = 0;
    for (const QString& kind : {QStringLiteral("flat"), QStringLiteral("stamped")}) {
        if (layout != QLatin1String("both") && layout != kind)
            continue;
        const bool stamped = kind == QLatin1String("stamped");
        BackupSet set;
        set.ItemName = QStringLiteral("Start ") + kind;
        set.Include = QStringLiteral("*.*");
        set.Compression = 0;
        set.ZIPName = set.ItemName + QStringLiteral(".zip");
        set.BackupType = 1;
        set.Incremental = true;
        set.RotationType = 1;
        set.CurrentDestination = 1;
        set.DestCount = 1;
        set.Destinations[1].Type = 1;
        set.Destinations[1].LocalFolder = work.filePath(QStringLiteral("dest ") + kind);
        QDir().mkpath(set.Destinations[1].LocalFolder);
        set.TimeStamp.Accurancy = 3;
        set.TimeStamp.TimeStampFormat = QStringLiteral("-yyyy_mm_dd-#-hh_mm-");
        if (stamped) {
            set.UseTimeStamp = true;
            set.TimeStamp.DeleteBackups = 1;
            set.TimeStamp.KeepVersions = 2;
        }
        if (!modGeneral::WriteProject(set, {source})) {
            out << "cannot write the set file\n";
            return 1;
        }
        window.names << set.ItemName;
        Gaps gaps;
        const int runs = stamped ? 3 : 2;
        for (int run = 1; run <= runs; ++run) {
            minute += 2;
            if (run > 1) {
                // One file changed since the run before.
                QFile file(changed);
                const bool written = file.open(QIODevice::Append) && file.write("one more line\n") > 0;
                file.close();
                if (!written || !setModified(changed, first.addSecs(60 * (minute - 1)))) {
                    out << "cannot change " << changed << '\n';
                    return 1;
                }
            }
            Clock::setFixed(first.addSecs(60 * minute));
            t = now();
            const bool measured = run == runs;
            Gaps once;
            if (!runSet(window, scheduler, set.ItemName, &once)) {
                out << kind << ": run " << run << " did not end\n";
                return 1;
            }
            out << kind << ": run " << run << " in " << ms(now() - t) << ": " << once.status << '\n';
            out.flush();
            if (measured)
                gaps = once;
        }
        const double here = judgeHere(window, set.ItemName);
        table.row(kind + QStringLiteral(": the run's start"), ms(gaps.start), ms(here),
                  ratio(gaps.start, here), QStringLiteral("100 ms at most"));
        table.row(kind + QStringLiteral(": whole run of ") + QString::number(gaps.seconds, 'f', 2) +
                      QStringLiteral(" s"),
                  ms(gaps.run), ms(here), ratio(gaps.run, here), QStringLiteral("-"));
        table.line(kind + QStringLiteral(": the longest gap ended at \"") + gaps.where + QLatin1Char('"'));
    }
    table.line(
        QStringLiteral("the run's start: from the Backup command until the window shows the run's "
                       "first stage; judging on the window's thread: TakeAgain::forRun called there on "
                       "the set as the measured run left it"));
    if (args.flag("--keep"))
        out << "kept: " << work.path() << '\n';
    return 0;
}
