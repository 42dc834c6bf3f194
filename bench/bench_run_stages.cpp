// Runs the first half of a backup run (collection, filters, lists, packing, encryption),
// for benchmarks and end-to-end checks. Not a user feature.
//
//   bench_run_stages [SETFILE.tvx] [--last-run "dd/MM/yyyy HH:mm:ss"] [--threads N] [--log]
//                    [--dir PARENT] [--keep] [--home FOLDER]
//                    [--files N] [--folders N] [--encrypt] [--cancel-after MS]
//
// With a set file, the stages run on that set's files. Without one, a tree of --files
// generated files (default 2,000 in --folders 20) is made and packed into one archive,
// encrypted with --encrypt.
//
// Everything is written inside a fresh folder of its own (below PARENT, or the system's
// temporary folder), the program folder with the lists and the archive among it, and that
// folder is removed at the end; --keep leaves it (its path is printed). --home FOLDER
// makes FOLDER the program folder instead: its data/ then receives the lists and the
// incremental index, and its tmp/ the archive.
//
// --cancel-after MS cancels the run that long after packing began (or, with --encrypt,
// after encryption began) and prints how long the stop then took: the workers see a
// cancel between their pieces.
#include "BenchSupport.h"

#include "core/Globals.h"
#include "core/SetFileIO.h"
#include "core/SetFileParser.h"
#include "core/VbError.h"
#include "engine/run/BackupRunStages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <algorithm>

using namespace bench;

namespace {

class ConsoleObserver : public RunObserver {
public:
    bool verbose = false;
    qint64 cancelAfterMs = -1; // after the status below is shown
    QString cancelStage;
    double stageStart = -1;
    double cancelledAt = -1;
    void log(const QString& line) override {
        if (verbose)
            QTextStream(stdout) << line << '\n';
    }
    bool cancelRequested() override {
        if (cancelAfterMs < 0 || stageStart < 0)
            return false;
        if (cancelledAt < 0 && (now() - stageStart) * 1000 >= double(cancelAfterMs))
            cancelledAt = now();
        return cancelledAt >= 0;
    }

protected:
    void statusChanged(const QString& text) override {
        if (text == cancelStage && stageStart < 0)
            stageStart = now();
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

const char* kUsage = "usage: bench_run_stages [SETFILE.tvx] [--last-run TEXT] [--threads N] [--log] "
                     "[--dir PARENT] [--keep] [--home FOLDER] [--files N] [--folders N] [--encrypt] "
                     "[--cancel-after MS]\n";

// Small files of 1 KiB to 16 KiB, half text, half random.
void makeTree(const QString& dir, int files, int folders) {
    DataGenerator gen;
    for (int f = 0; f < folders; ++f) {
        const QString folder = dir + QStringLiteral("/d%1").arg(f, 4, 10, QLatin1Char('0'));
        QDir().mkpath(folder);
        const int perFolder = files / folders + (f < files % folders ? 1 : 0);
        for (int i = 0; i < perFolder; ++i) {
            const bool random = i % 2 == 1;
            gen.writeFile(folder + QStringLiteral("/file%1.%2").arg(i).arg(random ? "bin" : "txt"),
                          1024 + qint64(gen.next() % (15 * 1024)), !random);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments();
    QTextStream out(stdout);
    QString setFile;
    if (arguments.size() > 1 && !arguments[1].startsWith(QLatin1String("--")))
        setFile = arguments.takeAt(1);
    const Args args(arguments,
                    {"--last-run", "--threads", "--dir", "--home", "--files", "--folders", "--cancel-after"},
                    {"--log", "--keep", "--encrypt"});
    if (!args.ok()) {
        out << args.error() << '\n' << kUsage;
        return 2;
    }
    ConsoleObserver observer;
    observer.verbose = args.flag("--log");
    observer.cancelAfterMs = args.number("--cancel-after", -1);
    observer.cancelStage = args.flag("--encrypt") ? QStringLiteral("[Encrypting data...]")
                                                  : QStringLiteral("[Compressing data... please wait...]");

    WorkFolder work(QStringLiteral("run-stages"), args.text("--dir"));
    if (!work.isValid()) {
        out << "cannot make a work folder\n";
        return 1;
    }
    if (args.flag("--keep"))
        work.keep();
    if (!args.text("--home").isEmpty()) {
        const QString home = QDir(args.text("--home")).absolutePath();
        QDir().mkpath(home);
        qputenv("BREVANT_HOME", QFile::encodeName(home));
    }

    RunInputs in;
    if (!setFile.isEmpty()) {
        const SetFileIO::ReadResult read = SetFileIO::readText(setFile);
        if (!read.ok) {
            out << "cannot read " << setFile << ": " << read.error << '\n';
            return 1;
        }
        ParsedSet parsed;
        try {
            parsed = ParseSetText(read.text);
        } catch (const VbError& e) {
            out << "cannot load " << setFile << ": " << e.description() << '\n';
            return 1;
        }
        in = RunInputs::fromSet(parsed.set, parsed.files, args.text("--last-run"));
    } else {
        const int files = int(std::max<qint64>(1, args.number("--files", 2000)));
        const int folders = int(std::clamp<qint64>(args.number("--folders", 20), 1, files));
        const QString tree = work.filePath(QStringLiteral("source"));
        out << "Generating " << files << " files in " << folders << " folders in " << tree << " ...\n";
        out.flush();
        makeTree(tree, files, folders);
        in.ItemName = QStringLiteral("bench");
        in.files = {tree};
        in.Compression = 1;
        in.ZIPName = QStringLiteral("bench.zip");
        in.DestCount = 1;
        in.lastRunTimeText = args.text("--last-run");
        if (args.flag("--encrypt")) {
            in.ProtectData = 1;
            in.BFPassword = QStringLiteral("bench password");
        }
    }
    in.zipOptions.threads = int(args.number("--threads", 0));
    in.tempRoot = work.filePath(QStringLiteral("temp"));

    const double start = now();
    BackupRunStages run(in, observer);
    const BackupRunStages::Outcome outcome = run.runToDelivery();
    const double end = now();
    out << "outcome:  " << outcomeText(outcome) << '\n'
        << "seconds:  " << QString::number(end - start, 'f', 3) << '\n';
    if (observer.cancelledAt >= 0)
        out << "stopped:  " << QString::number(end - observer.cancelledAt, 'f', 3) << " s after the cancel\n";
    out << "listed:   " << run.filesListed() << '\n'
        << "list:     " << run.runList() << '\n';
    if (in.BackupType == 1)
        out << "taken:    " << run.filesTaken() << '\n';
    if (!run.archivePath().isEmpty())
        out << "archive:  " << run.archivePath() << " (" << QFile(run.archivePath()).size() << " bytes)\n";
    if (!run.failureReason().isEmpty())
        out << "failure:  " << run.failureReason() << '\n';
    for (const QString& n : run.notices())
        out << "passed over: " << n << '\n';
    const bool ok =
        outcome == BackupRunStages::Outcome::Done || outcome == BackupRunStages::Outcome::NothingChanged;
    if (ok)
        run.commitIncrementalIndex();
    run.removeIncrementalAdded();
    if (args.flag("--keep"))
        out << "kept:     " << work.path() << '\n';
    return ok ? 0 : 1;
}
