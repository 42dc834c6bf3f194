// The set's list kept with each incremental version: its size against the run's final list
// (.lst) and the time to write it, over a series of incremental runs that each take a share
// of the set's files, every run into a timestamp folder of its own (the case in which the
// most versions hold the set's files between them).
//
//   bench_version_sources [--dir PARENT] [--files N] [--folders N] [--runs N] [--changed PCT]
//                         [--every N] [--keep]
//
// The defaults are the measure: 100,000 files in 1,000 folders, 30 runs, 3 % of the files
// changed before each run after the first (a fresh random choice each time). Only the
// lists are made (the files themselves are never read); they are written into the data
// folder of a program folder inside the benchmark's own folder, which is removed at the end.
// Prints a row for run 1, every --every runs (default 5) and the last run, then the largest
// list and the slowest write.
#include "BenchSupport.h"
#include "SetListFiles.h"

#include "core/VersionFileList.h"
#include "core/VersionRecord.h"
#include "engine/search/BackupFileList.h"
#include "engine/versions/VersionSources.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

using namespace bench;

namespace {

const char* kUsage = "usage: bench_version_sources [--dir PARENT] [--files N] [--folders N] [--runs N] "
                     "[--changed PCT] [--every N] [--keep]\n";

QString kib(qint64 bytes) {
    return QString::number(double(bytes) / 1024.0, 'f', 0) + QStringLiteral(" KiB");
}

QString ms(double seconds) {
    return QString::number(seconds * 1000.0, 'f', 0) + QStringLiteral(" ms");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const Args args(app.arguments(), {"--dir", "--files", "--folders", "--runs", "--changed", "--every"},
                    {"--keep"});
    if (!args.ok()) {
        out << args.error() << '\n' << kUsage;
        return 2;
    }
    const int files = int(std::max<qint64>(1, args.number("--files", 100000)));
    const int folders = int(std::clamp<qint64>(args.number("--folders", files / 100), 1, files));
    const int runs = int(std::max<qint64>(1, args.number("--runs", 30)));
    const double changed = double(std::clamp<qint64>(args.number("--changed", 3), 0, 100)) / 100.0;
    const int every = int(std::max<qint64>(1, args.number("--every", 5)));

    WorkFolder work(QStringLiteral("version-sources"), args.text("--dir"));
    if (!work.isValid()) {
        out << "cannot make a work folder\n";
        return 1;
    }
    if (args.flag("--keep"))
        work.keep();
    const QString home = work.filePath(QStringLiteral("home"));
    QDir().mkpath(home + QStringLiteral("/data"));
    qputenv("BREVANT_HOME", QFile::encodeName(home));

    const QString set = QStringLiteral("bench");
    const QStringList paths = makeFiles(files, folders);
    const QString setList = work.filePath(QStringLiteral("filestemp2.lst"));
    const QString taken = work.filePath(QStringLiteral("bench.inctemp"));
    if (!writeList(setList, paths)) {
        out << "cannot write the set's list\n";
        return 1;
    }
    const qint64 lstSize = QFileInfo(setList).size();
    out << "Set list of " << files << " files in " << folders << " folders, " << runs << " runs, "
        << int(changed * 100 + 0.5) << " % changed per run; the .lst is " << kib(lstSize) << "\n\n";
    out.flush();

    Table table;
    table.row(QStringLiteral("run"), QStringLiteral("list kept"), QStringLiteral("time to write it"),
              QStringLiteral("size"), QStringLiteral("target"));
    DataGenerator gen;
    const QDateTime first(QDate(2024, 8, 1), QTime(9, 0));
    QString previousLine;
    qint64 largest = 0;
    double slowest = 0, total = 0;
    for (int run = 0; run < runs; ++run) {
        const QStringList took = runTakes(paths, run, changed, gen);
        if (!writeList(taken, took)) {
            out << "cannot write the run's list\n";
            return 1;
        }
        const QDateTime at = first.addSecs(60 * run);
        const QString folder = QStringLiteral("/backups/") +
                               at.toString(QStringLiteral("-yyyy_MM_dd--HH_mm-")) + QStringLiteral(" bench");
        const QString location = VersionFileList::folderLocation(folder);
        QString error;
        const double start = now();
        const bool kept = VersionSources::keep(set, location, setList, taken, previousLine, &error);
        const double seconds = now() - start;
        if (!kept) {
            out << "run " << run + 1 << ": the list was not kept: " << error << '\n';
            return 1;
        }
        const qint64 size = QFileInfo(VersionFileList::setListPath(set, location)).size();
        largest = std::max(largest, size);
        slowest = std::max(slowest, seconds);
        total += seconds;
        if (run == 0 || (run + 1) % every == 0 || run + 1 == runs)
            table.row(QStringLiteral("run %1").arg(run + 1), kib(size), ms(seconds),
                      QString::number(double(size) / double(lstSize), 'f', 2) + QStringLiteral("x"),
                      QStringLiteral("about the .lst"));
        previousLine = VersionRecord::folderLine(folder, set + QStringLiteral(".zip"), at, 0, 0, 0, {});
    }
    table.line(QStringLiteral("largest list %1 (%2x the .lst), slowest write %3, mean %4")
                   .arg(kib(largest))
                   .arg(double(largest) / double(lstSize), 0, 'f', 2)
                   .arg(ms(slowest))
                   .arg(ms(total / runs)));
    if (args.flag("--keep"))
        out << "kept: " << work.path() << '\n';
    return 0;
}
