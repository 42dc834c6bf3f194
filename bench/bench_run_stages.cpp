// Runs the first half of a backup run (collection, filters, lists, packing, encryption)
// on one set file, for benchmarks and end-to-end checks. Not a user feature.
//
//   bench_run_stages SETFILE.tvx [--last-run "dd/MM/yyyy HH:mm:ss"] [--threads N] [--log]
//
// The program folder is BREVANT_HOME (or the usual one): lists go to its data folder and
// the one archive to its tmp folder.
#include "core/Globals.h"
#include "core/SetFileIO.h"
#include "core/SetFileParser.h"
#include "core/VbError.h"
#include "engine/BackupRunStages.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

namespace {

class ConsoleObserver : public RunObserver {
public:
    bool verbose = false;
    void log(const QString& line) override {
        if (verbose)
            QTextStream(stdout) << line << '\n';
    }
};

const char* outcomeText(BackupRunStages::Outcome o) {
    switch (o) {
    case BackupRunStages::Outcome::Done:
        return "done";
    case BackupRunStages::Outcome::Cancelled:
        return "cancelled";
    case BackupRunStages::Outcome::Failed:
        return "failed";
    case BackupRunStages::Outcome::NothingChanged:
        return "nothing changed";
    }
    return "?";
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream out(stdout);
    if (args.size() < 2) {
        out << "usage: bench_run_stages SETFILE.tvx [--last-run TEXT] [--threads N] [--log]\n";
        return 2;
    }
    QString lastRun;
    int threads = 0;
    ConsoleObserver observer;
    for (int i = 2; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--last-run") && i + 1 < args.size())
            lastRun = args[++i];
        else if (args[i] == QLatin1String("--threads") && i + 1 < args.size())
            threads = args[++i].toInt();
        else if (args[i] == QLatin1String("--log"))
            observer.verbose = true;
    }

    const SetFileIO::ReadResult read = SetFileIO::readText(args[1]);
    if (!read.ok) {
        out << "cannot read " << args[1] << ": " << read.error << '\n';
        return 1;
    }
    ParsedSet parsed;
    try {
        parsed = ParseSetText(read.text);
    } catch (const VbError& e) {
        out << "cannot load " << args[1] << ": " << e.description() << '\n';
        return 1;
    }
    RunInputs in = RunInputs::fromSet(parsed.set, parsed.files, lastRun);
    in.zipOptions.threads = threads;

    QElapsedTimer timer;
    timer.start();
    BackupRunStages run(in, observer);
    const BackupRunStages::Outcome outcome = run.runToDelivery();
    out << "outcome:  " << outcomeText(outcome) << '\n'
        << "seconds:  " << timer.elapsed() / 1000.0 << '\n'
        << "listed:   " << run.filesListed() << '\n'
        << "list:     " << run.runList() << '\n';
    if (in.BackupType == 1)
        out << "taken:    " << run.filesTaken() << '\n';
    if (!run.archivePath().isEmpty())
        out << "archive:  " << run.archivePath() << '\n';
    if (!run.failureReason().isEmpty())
        out << "failure:  " << run.failureReason() << '\n';
    for (const QString& n : run.notices())
        out << "passed over: " << n << '\n';
    if (outcome == BackupRunStages::Outcome::Done || outcome == BackupRunStages::Outcome::NothingChanged)
        run.commitIncrementalIndex();
    run.removeIncrementalAdded();
    return outcome == BackupRunStages::Outcome::Done || outcome == BackupRunStages::Outcome::NothingChanged
               ? 0
               : 1;
}
