// Folder delivery of a backup run (files copied one by one to a folder destination)
// against cp -r on the same tree, and against cp -r followed by sync -f of the copy (ours
// also flushes), and the peak memory of the delivery. Generates its own
// data in a fresh folder of its own, prints one table, and removes the folder at the end.
//
//   bench_delivery [--dir PARENT] [--files N] [--folders N] [--large N] [--large-mib N]
//
// The defaults (2,000 small files in 20 folders plus 2 files of 64 MiB) finish in well
// under a minute.
//
// Our side is the run's own path for a folder destination without packing: the run list
// written by the stages, read line by line; for each file the mirror folder below the
// destination and the per-file form, and the copies (temporary file beside the target,
// renamed, modification time kept) on the run's few workers, then one flush of the
// destination's file system, as the run does.
#include "BenchSupport.h"

#include "core/modGeneralPaths.h"
#include "engine/run/BackupRunStages.h"
#include "engine/run/ParallelCopy.h"
#include "engine/search/BackupFileList.h"
#include "engine/versions/DeliveryPaths.h"
#include "platform/ReplacingFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <unistd.h>

using namespace bench;

namespace {

class QuietObserver : public RunObserver {
public:
    void log(const QString&) override {}
};

// Small files, about 1 KiB to 16 KiB, half text, half random; then the large ones.
qint64 makeTree(const QString& dir, int files, int folders, int large, qint64 largeMiB, DataGenerator& gen) {
    qint64 bytes = 0;
    for (int f = 0; f < folders; ++f) {
        const QString folder = dir + QStringLiteral("/d%1").arg(f, 4, 10, QLatin1Char('0'));
        QDir().mkpath(folder);
        const int perFolder = files / folders + (f < files % folders ? 1 : 0);
        for (int i = 0; i < perFolder; ++i) {
            const qint64 size = 1024 + qint64(gen.next() % (15 * 1024));
            const bool random = i % 2 == 1;
            gen.writeFile(folder + QStringLiteral("/file%1.%2").arg(i).arg(random ? "bin" : "txt"), size,
                          !random);
            bytes += size;
        }
    }
    if (large > 0) {
        const QString folder = dir + QStringLiteral("/large");
        QDir().mkpath(folder);
        for (int i = 0; i < large; ++i) {
            gen.writeFile(folder + QStringLiteral("/big%1.bin").arg(i), largeMiB << 20, false);
            bytes += largeMiB << 20;
        }
    }
    return bytes;
}

struct Delivery {
    double seconds = 0;
    qint64 copied = 0;
    qint64 failed = 0;
    QString firstError;
};

// One folder delivery of the run list to base, as the run makes it: this thread reads the
// list, makes the mirror folders and per-file forms, and the copies run on the run's
// workers behind it, their outcomes taken back in the list's order.
Delivery deliver(BackupRunStages& stages, const QString& base) {
    Delivery d;
    const QString B = QDir::cleanPath(base) + QLatin1Char('/');
    const double t0 = now();
    ParallelCopy copies;
    std::deque<BackupRunStages::PerFileForm> forms;
    const auto settle = [&] {
        for (const ParallelCopy::Done& done : copies.takeDone()) {
            if (done.ok) {
                ++d.copied;
            } else {
                if (d.firstError.isEmpty())
                    d.firstError = forms.front().delivered + QStringLiteral(": ") + done.why;
                ++d.failed;
            }
            stages.removePerFileForm(forms.front());
            forms.pop_front();
        }
    };
    BackupFileList::Reader list(stages.runList());
    BackupFileList::Reader::Line line;
    std::uint64_t added = 0;
    while (list.next(line)) {
        if (line.kind != BackupFileList::Reader::Kind::File)
            continue;
        const QString S = line.path;
        const QString M = DeliveryPaths::MakeMirrorFolder(S, B);
        forms.push_back(stages.makePerFileForm(S, BackupRunStages::DestinationKind::Folder));
        const QString F = forms.back().delivered;
        copies.add(++added, F, M + modGeneral::Basename(F), {});
        settle();
    }
    copies.waitAll({});
    settle();
    QString why;
    if (!FileReplace::syncFileSystemOf(B, &why) && d.firstError.isEmpty())
        d.firstError = why;
    d.seconds = now() - t0;
    return d;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const Args args(app.arguments(), {"--dir", "--files", "--folders", "--large", "--large-mib"}, {});
    if (!args.ok()) {
        std::fprintf(stderr,
                     "%s\nusage: bench_delivery [--dir PARENT] [--files N] [--folders N] [--large N] "
                     "[--large-mib N]\n",
                     qPrintable(args.error()));
        return 2;
    }
    const int files = int(std::max<qint64>(1, args.number("--files", 2000)));
    const int folders = int(std::clamp<qint64>(args.number("--folders", 20), 1, files));
    const int large = int(args.number("--large", 2));
    const qint64 largeMiB = std::max<qint64>(1, args.number("--large-mib", 64));

    const WorkFolder work(QStringLiteral("delivery"), args.text("--dir"));
    if (!work.isValid()) {
        std::fprintf(stderr, "cannot make a work folder\n");
        return 1;
    }
    const QString dir = work.path();
    Table table;
    DataGenerator gen;
    table.line(QStringLiteral("Generating %1 small files in %2 folders and %3 of %4 MiB in %5 ...")
                   .arg(files)
                   .arg(folders)
                   .arg(large)
                   .arg(largeMiB)
                   .arg(dir));
    const QString source = dir + QStringLiteral("/source");
    const qint64 bytes = makeTree(source, files, folders, large, largeMiB, gen);
    const int total = files + large;

    // The run's list of the tree, as a run without packing writes it.
    QuietObserver quiet;
    RunInputs in;
    in.ItemName = QStringLiteral("bench");
    in.files = {source};
    in.dataFolder = dir + QStringLiteral("/home/data");
    in.tmpFolder = dir + QStringLiteral("/home/tmp");
    in.tempRoot = dir + QStringLiteral("/temp");
    BackupRunStages stages(in, quiet);
    if (stages.runToDelivery() != BackupRunStages::Outcome::Done) {
        std::fprintf(stderr, "the run's stages failed: %s\n", qPrintable(stages.failureReason()));
        return 1;
    }
    table.line(QStringLiteral("%1 files listed, %2 MiB")
                   .arg(stages.filesListed())
                   .arg(double(bytes) / 1048576.0, 0, 'f', 1));
    table.header();

    // Alternating rounds, each into a fresh destination, so both see the same page cache.
    const QString oursTarget = dir + QStringLiteral("/ours");
    const QString cpTarget = dir + QStringLiteral("/cp");
    const QString cpCommand = QStringLiteral("cp -r %1 %2").arg(shellQuote(source), shellQuote(cpTarget));
    const QString cpSyncCommand = cpCommand + QStringLiteral(" && sync -f %1").arg(shellQuote(cpTarget));
    double oursBest = 1e30, cpBest = 1e30, cpSyncBest = 1e30;
    long oursPeakKiB = 0;
    Delivery last;
    bool cpFailed = false;
    const bool peakReset = resetPeakRss();
    // Each timing starts with nothing left to flush from the one before.
    const auto fresh = [](const QString& target) {
        QDir(target).removeRecursively();
        ::sync();
    };
    for (int round = 0; round < 3; ++round) {
        fresh(cpTarget);
        const Timed cp = runProcess({QStringLiteral("sh"), QStringLiteral("-c"), cpCommand});
        cpFailed = cpFailed || cp.exitCode != 0;
        cpBest = std::min(cpBest, cp.seconds);
        fresh(cpTarget);
        const Timed cpSync = runProcess({QStringLiteral("sh"), QStringLiteral("-c"), cpSyncCommand});
        cpFailed = cpFailed || cpSync.exitCode != 0;
        cpSyncBest = std::min(cpSyncBest, cpSync.seconds);
        fresh(oursTarget);
        last = deliver(stages, oursTarget);
        oursBest = std::min(oursBest, last.seconds);
        oursPeakKiB = std::max(oursPeakKiB, peakRssKiB());
    }

    const QString what = QStringLiteral("deliver %1 files to a folder").arg(total);
    table.row(what, last.failed ? QStringLiteral("FAILED") : human(oursBest, "s"),
              cpFailed ? QStringLiteral("cp -r: FAILED") : QStringLiteral("cp -r: ") + human(cpBest, "s"),
              ratio(oursBest, cpBest), QStringLiteral("-"));
    table.row(what, last.failed ? QStringLiteral("FAILED") : human(oursBest, "s"),
              cpFailed ? QStringLiteral("cp -r + sync -f: FAILED")
                       : QStringLiteral("cp -r + sync -f: ") + human(cpSyncBest, "s"),
              ratio(oursBest, cpSyncBest), QStringLiteral("<= 1.20"));
    table.row(QStringLiteral("throughput"), human(double(bytes) / 1048576.0 / oursBest, "MiB/s"),
              QStringLiteral("cp -r: ") + human(double(bytes) / 1048576.0 / cpBest, "MiB/s"), QString(),
              QString());
    table.row(QStringLiteral("per file"), human(oursBest / total * 1e3, "ms"),
              QStringLiteral("cp -r: ") + human(cpBest / total * 1e3, "ms"), QString(), QString());

    // Every file arrived with its bytes: the mirror of the source below the destination
    // against cp's copy, compared by diff.
    const QString mirrored = QDir::cleanPath(oursTarget + QLatin1Char('/') + source);
    const Timed same = runProcess({QStringLiteral("diff"), QStringLiteral("-rq"), mirrored, cpTarget}, false,
                                  dir + QStringLiteral("/diff.out"));
    table.row(QStringLiteral("files delivered intact"),
              QStringLiteral("%1 of %2").arg(last.copied).arg(total),
              QStringLiteral("diff -rq: %1").arg(same.exitCode == 0 ? "same" : "DIFFERENT"), QString(),
              QStringLiteral("all, same"));
    if (!last.firstError.isEmpty())
        table.line(QStringLiteral("first failure: ") + last.firstError);

    table.row(QStringLiteral("peak memory while delivering"), human(double(oursPeakKiB) / 1024.0, "MiB"),
              QStringLiteral("-"), QString(),
              large > 0 ? QStringLiteral("flat: well below one large file (%1 MiB)").arg(largeMiB)
                        : QStringLiteral("flat"));
    if (!peakReset)
        table.line(QStringLiteral("(peak memory of the whole process: the system did not allow a reset)"));
    table.line(
        QStringLiteral("ratio = our time / the tool's time on the same data (below 1.00: ours is faster)"));
    table.line(QStringLiteral(
        "ours also flushes the delivered files to disk before it counts them as delivered; cp -r does not"));
    return 0;
}
