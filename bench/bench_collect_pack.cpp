// Collection and packing of a backup run against the standard tools on the same data:
// find (collection), zip -r and tar | gzip (packing), and the peak memory of packing plus
// encryption. Generates its own data in a fresh folder of its own, prints one table, and
// removes the folder at the end.
//
//   bench_collect_pack [--dir PARENT] [--files N] [--folders N] [--pack-files N]
//                      [--pack-mib N] [--no-pack]
//
// The defaults (10,000 small files in 100 folders; 1,000 files, 64 MiB to pack) finish in
// well under a minute; the full measure is --files 100000 --folders 1000 --pack-files 7000
// --pack-mib 1024.
#include "BenchSupport.h"

#include "crypto/modHEX.h"
#include "engine/run/BackupRunStages.h"
#include "engine/search/clsdirsearch.h"
#include "platform/ZipWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <algorithm>
#include <cstdio>

using namespace bench;

namespace {

// Spreads files evenly: the first files % folders folders get one extra file, so 10 files in 4
// folders gives 3, 3, 2 and 2. Each file is 64 to 1023 bytes of text.
void makeSmallTree(const QString& dir, int files, int folders, DataGenerator& gen) {
    for (int f = 0; f < folders; ++f) {
        const QString folder = dir + QStringLiteral("/d%1").arg(f, 4, 10, QLatin1Char('0'));
        QDir().mkpath(folder);
        const int perFolder = files / folders + (f < files % folders ? 1 : 0);
        for (int i = 0; i < perFolder; ++i)
            gen.writeFile(folder + QStringLiteral("/file%1.txt").arg(i), 64 + qint64(gen.next() % 960), true);
    }
}

class QuietObserver : public RunObserver {
public:
    // Drops every log line so that the engine's messages stay out of the table.
    void log(const QString&) override {}
};

// Child mode: pack the files listed in listFile into out (and encrypt it), as the run's
// one-archive stage does.
int childPack(const QString& listFile, const QString& out, const QString& root, int threads, bool encrypt) {
    // Reads one UTF-8 path per line, trimmed, skipping blank lines. It exits with 2 if the list
    // cannot be read, 1 if the archive fails and 3 if encryption fails; the encrypted copy goes to
    // out + ".bf" next to the archive.
    QFile list(listFile);
    if (!list.open(QIODevice::ReadOnly))
        return 2;
    ZipWriter::Options options;
    options.threads = threads;
    options.rootDirectory = root;
    ZipWriter zw(out, options);
    while (!list.atEnd()) {
        const QString path = QString::fromUtf8(list.readLine()).trimmed();
        if (!path.isEmpty())
            zw.addFile(path);
    }
    if (zw.write() != ZipWriter::Ok) {
        std::fprintf(stderr, "%s\n", qPrintable(zw.errorString()));
        return 1;
    }
    if (encrypt) {
        if (!modHEX::EncryptFile(out, out + QStringLiteral(".bf"), QStringLiteral("bench password")))
            return 3;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    // Child mode is checked before Args, which would reject its positional arguments. Any seventh
    // argument turns encryption on, whatever its text.
    if (arguments.size() >= 6 && arguments[1] == QLatin1String("--child-pack"))
        return childPack(arguments[2], arguments[3], arguments[4], arguments[5].toInt(),
                         arguments.size() > 6);

    const Args args(arguments, {"--dir", "--files", "--folders", "--pack-files", "--pack-mib"},
                    {"--no-pack"});
    if (!args.ok()) {
        std::fprintf(stderr,
                     "%s\nusage: bench_collect_pack [--dir PARENT] [--files N] [--folders N] "
                     "[--pack-files N] [--pack-mib N] [--no-pack]\n",
                     qPrintable(args.error()));
        return 2;
    }
    const int files = int(std::max<qint64>(1, args.number("--files", 10000)));
    // Folders are clamped to the range 1 to files, so each folder gets at least one file and the
    // divisions below never divide by zero.
    const int folders = int(std::clamp<qint64>(args.number("--folders", 100), 1, files));
    const int packFiles = int(std::max<qint64>(1, args.number("--pack-files", 1000)));
    const qint64 packMiB = std::max<qint64>(1, args.number("--pack-mib", 64));
    const bool pack = !args.flag("--no-pack");

    const WorkFolder work(QStringLiteral("collect-pack"), args.text("--dir"));
    if (!work.isValid()) {
        std::fprintf(stderr, "cannot make a work folder\n");
        return 1;
    }
    const QString dir = work.path();
    Table table;
    DataGenerator gen;
    table.line(
        QStringLiteral("Generating %1 small files in %2 folders in %3 ...").arg(files).arg(folders).arg(dir));
    const QString smallTree = dir + QStringLiteral("/collect");
    makeSmallTree(smallTree, files, folders, gen);
    table.header();

    // Collection: the run's collect stage (search, stat, list written) against find.
    QuietObserver quiet;
    const QString runHome = dir + QStringLiteral("/home");
    // Every run shares the same data, temporary and temp-root folders inside the work folder; only
    // the name and the entries change.
    auto inputs = [&](const QString& name, const QStringList& entries) {
        RunInputs in;
        in.ItemName = name;
        in.files = entries;
        in.dataFolder = runHome + QStringLiteral("/data");
        in.tmpFolder = runHome + QStringLiteral("/tmp");
        in.tempRoot = dir + QStringLiteral("/temp");
        return in;
    };
    // start() runs outside the timed span, so only collect() is measured.
    auto collectOnce = [&](const QStringList& entries) {
        BackupRunStages run(inputs(QStringLiteral("bench"), entries), quiet);
        run.start();
        const double t0 = now();
        run.collect();
        return now() - t0;
    };
    const QString findOut = dir + QStringLiteral("/find.out");
    // The untimed first pass warms the directory and inode caches, so both sides then read from
    // the same warm cache.
    collectOnce({smallTree}); // warm the caches
    const double ours = best(3, [&] { return collectOnce({smallTree}); });
    // find prints path, modification time and size for each file, so it stats every file as the
    // collect stage does; its output goes to a file rather than the terminal.
    const double find = best(3, [&] {
        return runProcess({QStringLiteral("find"), smallTree, QStringLiteral("-type"), QStringLiteral("f"),
                           QStringLiteral("-printf"), QStringLiteral("%p %T@ %s\\n")},
                          false, findOut)
            .seconds;
    });
    table.row(QStringLiteral("collect %1 files").arg(files), human(ours, "s"),
              QStringLiteral("find: ") + human(find, "s"), ratio(ours, find), QStringLiteral("<= 1.50"));

    // The incremental filter against an index as large as the list: time per entry at a
    // tenth and at the whole size (equal when the lookup is linear).
    auto incrementalPerEntry = [&](const QStringList& entries, qint64 count) {
        RunInputs in = inputs(QStringLiteral("bench-inc"), entries);
        in.BackupType = 1;
        {
            // A first, untimed run collects, filters, commits the index and removes what it added,
            // leaving an index that covers every entry before the timed runs.
            BackupRunStages first(in, quiet);
            first.start();
            first.collect();
            first.applyIncrementalFilter();
            first.commitIncrementalIndex();
            first.removeIncrementalAdded();
        }
        in.lastRunTimeText = QStringLiteral("01/01/2100 00:00:00");
        // Best of two, divided by the count and scaled to microseconds: 0.05 s over 10000 entries
        // gives 5 us.
        return best(2,
                    [&] {
                        BackupRunStages run(in, quiet);
                        run.start();
                        run.collect();
                        const double t0 = now();
                        run.applyIncrementalFilter();
                        return now() - t0;
                    }) /
               double(std::max<qint64>(1, count)) * 1e6;
    };
    QStringList tenth;
    // Takes the first tenth of the folders and counts their files with the same split as
    // makeSmallTree: 10000 files in 100 folders gives 10 folders and 1000 files.
    const int tenthFolders = std::max(1, folders / 10);
    qint64 tenthFiles = 0;
    for (int f = 0; f < tenthFolders; ++f) {
        tenth << smallTree + QStringLiteral("/d%1").arg(f, 4, 10, QLatin1Char('0'));
        tenthFiles += files / folders + (f < files % folders ? 1 : 0);
    }
    const double perEntrySmall = incrementalPerEntry(tenth, tenthFiles);
    const double perEntryLarge = incrementalPerEntry({smallTree}, files);
    // Ratio of the full-size per-entry time to the tenth-size one; it stays near 1 when the
    // filter's total time grows linearly with the entries.
    table.row(QStringLiteral("incremental filter, per entry"), human(perEntryLarge, "us"),
              QStringLiteral("1/10 size: ") + human(perEntrySmall, "us"), ratio(perEntryLarge, perEntrySmall),
              QStringLiteral("~1 (linear lookup)"));
    // The small tree is removed before the pack tree is generated, to save disk space.
    QDir(smallTree).removeRecursively();

    if (!pack)
        return 0;

    const QString packTree = dir + QStringLiteral("/pack");
    table.line(QStringLiteral("Generating %1 files, about %2 MiB ...").arg(packFiles).arg(packMiB));
    makePackTree(packTree, packFiles, packMiB, gen);
    // The list is written in the one-UTF-8-path-per-line form that childPack reads.
    clsdirsearch search;
    search.findfiles(packTree, QStringLiteral("*.*"));
    const QString listFile = dir + QStringLiteral("/pack.list");
    {
        QFile list(listFile);
        if (!list.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(listFile));
            return 1;
        }
        for (const FoundFile& f : search.filesfound())
            list.write(f.path.toUtf8() + '\n');
    }
    // Packing runs in a copy of this program, so runProcess measures its time and peak memory just
    // as it does for the tools.
    const QString self = QCoreApplication::applicationFilePath();
    const QString oursZip = dir + QStringLiteral("/ours.zip");
    const QString zipZip = dir + QStringLiteral("/zip.zip");
    const QString tarGz = dir + QStringLiteral("/pack.tar.gz");
    const int cpus = usableCpus();

    // The tools run from the work folder on the folder "pack", so their entries are the
    // same relative names as ours.
    const QString zipCommand =
        QStringLiteral("cd %1 && rm -f %2 && zip -r -q -6 %2 pack").arg(shellQuote(dir), shellQuote(zipZip));
    // Both tools use compression level 6, and zip.zip is removed first because zip -r adds to an
    // archive that already exists.
    const QString tarCommand =
        QStringLiteral("cd %1 && tar -cf - pack | gzip -6 > %2").arg(shellQuote(dir), shellQuote(tarGz));
    // Going through sh -c lets cd and the pipe work; with oneCpu the shell and every process under
    // it stay on the first CPU.
    auto tool = [&](const QString& command, bool oneCpu) {
        return runProcess({QStringLiteral("sh"), QStringLiteral("-c"), command}, oneCpu);
    };
    auto oursPack = [&](bool oneCpu) {
        return runProcess({self, QStringLiteral("--child-pack"), listFile, oursZip, dir, QStringLiteral("0")},
                          oneCpu);
    };

    const Timed zipAll = tool(zipCommand, false);
    const Timed tarAll = tool(tarCommand, false);
    const Timed oursAll = oursPack(false);
    const QString packAll = QStringLiteral("pack %1 files, %2 cores").arg(packFiles).arg(cpus);
    table.row(packAll, failedOr(oursAll, human(oursAll.seconds, "s")),
              failedOr(zipAll, QStringLiteral("zip -r: ") + human(zipAll.seconds, "s")),
              ratio(oursAll.seconds, zipAll.seconds), QStringLiteral("<= 0.33 on 8 cores"));
    table.row(packAll, failedOr(oursAll, human(oursAll.seconds, "s")),
              failedOr(tarAll, QStringLiteral("tar|gzip: ") + human(tarAll.seconds, "s")),
              ratio(oursAll.seconds, tarAll.seconds), QStringLiteral("-"));

    // A missing archive has size 0, which sizeDiff shows as "-" when it is the reference.
    const qint64 oursSize = QFileInfo(oursZip).size();
    const qint64 zipSize = QFileInfo(zipZip).size();
    const qint64 tarSize = QFileInfo(tarGz).size();
    // Percent difference from the tool's size: 101 against 100 gives "1.00%".
    auto sizeDiff = [](qint64 a, qint64 b) {
        return b > 0 ? QString::number(100.0 * double(a - b) / double(b), 'f', 2) + QStringLiteral("%")
                     : QStringLiteral("-");
    };
    table.row(QStringLiteral("archive size"), human(double(oursSize) / 1048576.0, "MiB"),
              QStringLiteral("zip -r: ") + human(double(zipSize) / 1048576.0, "MiB"),
              sizeDiff(oursSize, zipSize), QStringLiteral("within 2%"));
    table.row(QStringLiteral("archive size"), human(double(oursSize) / 1048576.0, "MiB"),
              QStringLiteral("tar|gzip: ") + human(double(tarSize) / 1048576.0, "MiB"),
              sizeDiff(oursSize, tarSize), QStringLiteral("-"));

    // unzip's exit code 0 means every entry passed its test; its output goes to a file.
    const Timed test = runProcess({QStringLiteral("unzip"), QStringLiteral("-tq"), oursZip}, false,
                                  dir + QStringLiteral("/unzip.out"));
    int zerr = 0;
    // ZIP_CHECKCONS makes libzip check the archive's consistency on open. A failed open gives -1
    // entries, which shows NO, as does a count that differs from packFiles.
    zip_t* za = zip_open(QFile::encodeName(oursZip).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &zerr);
    const qint64 entries = za ? zip_get_num_entries(za, 0) : -1;
    if (za)
        zip_close(za);
    table.row(QStringLiteral("archive accepted"),
              QStringLiteral("libzip: %1").arg(entries == packFiles ? "yes" : "NO"),
              QStringLiteral("unzip -t: %1").arg(test.exitCode == 0 ? "yes" : "NO"), QString(),
              QStringLiteral("yes, yes"));

    // The single-CPU runs repeat the same three commands, each pinned to the first processor.
    const Timed zipOne = tool(zipCommand, true);
    const Timed tarOne = tool(tarCommand, true);
    const Timed oursOne = oursPack(true);
    const QString packOne = QStringLiteral("pack %1 files, 1 core").arg(packFiles);
    table.row(packOne, failedOr(oursOne, human(oursOne.seconds, "s")),
              failedOr(zipOne, QStringLiteral("zip -r: ") + human(zipOne.seconds, "s")),
              ratio(oursOne.seconds, zipOne.seconds), QStringLiteral("<= 1.00"));
    table.row(packOne, failedOr(oursOne, human(oursOne.seconds, "s")),
              failedOr(tarOne, QStringLiteral("tar|gzip: ") + human(tarOne.seconds, "s")),
              ratio(oursOne.seconds, tarOne.seconds), QStringLiteral("-"));
    QFile::remove(zipZip);
    QFile::remove(tarGz);

    // Not pinned. maxRssKiB is the peak that wait4 reports for the child, which packs and then
    // encrypts.
    const Timed packEncrypt = runProcess({self, QStringLiteral("--child-pack"), listFile, oursZip, dir,
                                          QStringLiteral("0"), QStringLiteral("encrypt")});
    table.row(QStringLiteral("pack + encrypt, peak memory"),
              human(double(packEncrypt.maxRssKiB) / 1024.0, "MiB"), QStringLiteral("-"), QString(),
              QStringLiteral("< 256 MiB"));
    table.row(QStringLiteral("pack + encrypt, time"), failedOr(packEncrypt, human(packEncrypt.seconds, "s")),
              QStringLiteral("-"), QString(), QString());
    table.line(
        QStringLiteral("ratio = our time / the tool's time on the same data (below 1.00: ours is faster)"));
    return 0;
}
