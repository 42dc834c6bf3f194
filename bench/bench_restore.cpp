// Restore of one archive against the standard tools on the same data: the restore's unpack
// step (cUnzip, every entry under its folders into a fresh folder, files flushed to disk)
// against `unzip -q`, and for a .bf container the decrypt step followed by the unpack
// against `openssl enc -d` followed by `unzip -q`; on all processors and on one. Generates
// its own data in a fresh folder of its own, prints one table, and removes the folder at
// the end.
//
//   bench_restore [--dir PARENT] [--files N] [--mib N] [--rounds N] [--no-bf]
//
// The defaults (1,000 files, 64 MiB) finish in well under a minute; the full measure is
// --files 7000 --mib 1024 (an archive of about 900 MB).
#include "BenchSupport.h"

#include "crypto/modHEX.h"
#include "platform/ZipWriter.h"
#include "restore/cUnzip.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>

using namespace bench;

namespace {

const QString kPassword = QStringLiteral("0123456789abcdef"); // 16 bytes, as openssl's -K below
const QString kKeyHex = QStringLiteral("30313233343536373839616263646566");

// Child mode: what the restore does with the single archive it has fetched into its
// staging folder: decrypt a container (when a password is given), then unpack every entry
// under its folders, replacing what is there.
int childRestore(const QString& archive, const QString& folder, const QString& password) {
    QString zip = archive;
    if (!password.isEmpty()) {
        zip = archive.left(archive.size() - 3);
        try {
            if (!modHEX::DecryptFile(archive, zip, password))
                return 3;
        } catch (...) {
            return 4;
        }
    }
    cUnzip unzip;
    unzip.setZipFile(zip);
    unzip.setUnzipFolder(folder);
    unzip.setUseFolderNames(true);
    unzip.setOverwriteExisting(true);
    unzip.Unzip();
    if (unzip.LastResult() != 0) {
        std::fprintf(stderr, "%s\n", qPrintable(unzip.LastError()));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() >= 5 && arguments[1] == QLatin1String("--child-restore"))
        return childRestore(arguments[2], arguments[3], arguments[4]);

    const Args args(arguments, {"--dir", "--files", "--mib", "--rounds"}, {"--no-bf"});
    if (!args.ok()) {
        std::fprintf(stderr,
                     "%s\nusage: bench_restore [--dir PARENT] [--files N] [--mib N] [--rounds N] [--no-bf]\n",
                     qPrintable(args.error()));
        return 2;
    }
    const int files = int(std::max<qint64>(1, args.number("--files", 1000)));
    const qint64 mib = std::max<qint64>(1, args.number("--mib", 64));
    const int rounds = int(std::clamp<qint64>(args.number("--rounds", 3), 1, 20));
    const bool bf = !args.flag("--no-bf");

    const WorkFolder work(QStringLiteral("restore"), args.text("--dir"));
    if (!work.isValid()) {
        std::fprintf(stderr, "cannot make a work folder\n");
        return 1;
    }
    const QString dir = work.path();
    Table table;
    DataGenerator gen;
    table.line(QStringLiteral("Generating %1 files, about %2 MiB, in %3 ...").arg(files).arg(mib).arg(dir));
    const QString tree = dir + QStringLiteral("/pack");
    makePackTree(tree, files, mib, gen);

    // The archive, as the run packs it (entries "pack/g000/f1.bin", ...).
    const QString archive = dir + QStringLiteral("/archive.zip");
    {
        ZipWriter::Options options;
        options.rootDirectory = dir;
        ZipWriter zw(archive, options);
        QDirIterator it(tree, QDir::Files, QDirIterator::Subdirectories);
        QStringList paths;
        while (it.hasNext())
            paths << it.next();
        paths.sort();
        for (const QString& p : paths)
            zw.addFile(p);
        if (zw.write() != ZipWriter::Ok) {
            std::fprintf(stderr, "cannot pack: %s\n", qPrintable(zw.errorString()));
            return 1;
        }
    }
    QDir(tree).removeRecursively();
    table.line(QStringLiteral("archive: %1 entries, %2 MiB")
                   .arg(files)
                   .arg(double(QFileInfo(archive).size()) / 1048576.0, 0, 'f', 1));

    // The containers: ours for our side, openssl's for the tool's.
    const QString container = dir + QStringLiteral("/staging/archive.zip.bf");
    const QString sslContainer = dir + QStringLiteral("/archive.ssl");
    const QStringList sslKey = {QStringLiteral("-K"),        kKeyHex,
                                QStringLiteral("-iv"),       QStringLiteral("0000000000000000"),
                                QStringLiteral("-provider"), QStringLiteral("legacy"),
                                QStringLiteral("-provider"), QStringLiteral("default")};
    const QString containerSource = dir + QStringLiteral("/archive.zip.bf");
    if (bf) {
        if (!modHEX::EncryptFile(archive, containerSource, kPassword)) {
            std::fprintf(stderr, "cannot encrypt the archive\n");
            return 1;
        }
        const Timed enc = runProcess(QStringList{QStringLiteral("openssl"), QStringLiteral("enc"),
                                                 QStringLiteral("-bf-cbc"), QStringLiteral("-in"), archive,
                                                 QStringLiteral("-out"), sslContainer} +
                                     sslKey);
        if (enc.exitCode != 0) {
            std::fprintf(stderr, "openssl enc failed\n");
            return 1;
        }
    }
    table.header();

    const QString self = QCoreApplication::applicationFilePath();
    const QString oursOut = dir + QStringLiteral("/ours");
    const QString toolOut = dir + QStringLiteral("/tool");
    const auto fresh = [&] {
        QDir(oursOut).removeRecursively();
        QDir(toolOut).removeRecursively();
        QDir().mkpath(oursOut);
        QDir().mkpath(toolOut);
        ::sync(); // what the last round wrote is not flushed during this one
    };
    const auto ours = [&](const QString& zip, const QString& password, bool oneCpu) {
        return runProcess({self, QStringLiteral("--child-restore"), zip, oursOut, password}, oneCpu);
    };
    const auto unzip = [&](const QString& zip, bool oneCpu) {
        return runProcess({QStringLiteral("unzip"), QStringLiteral("-q"), QStringLiteral("-o"), zip,
                           QStringLiteral("-d"), toolOut},
                          oneCpu);
    };
    const int cpus = usableCpus();
    long peakKiB = 0;
    bool same = true;
    bool compared = false;

    // Best of the rounds, alternating, each into fresh folders, so both see the same page cache.
    for (const bool oneCpu : {false, true}) {
        Timed oursBest, toolBest;
        oursBest.seconds = toolBest.seconds = 1e30;
        for (int r = 0; r < rounds; ++r) {
            fresh();
            const Timed t = unzip(archive, oneCpu);
            if (t.exitCode != 0 || t.seconds < toolBest.seconds)
                toolBest = t;
            const Timed o = ours(archive, QString(), oneCpu);
            if (o.exitCode != 0 || o.seconds < oursBest.seconds)
                oursBest = o;
            peakKiB = std::max(peakKiB, o.maxRssKiB);
        }
        if (!compared) {
            const Timed diff = runProcess({QStringLiteral("diff"), QStringLiteral("-rq"), oursOut, toolOut},
                                          false, dir + QStringLiteral("/diff.out"));
            same = diff.exitCode == 0;
            compared = true;
        }
        const QString what =
            QStringLiteral("restore %1 files, %2")
                .arg(files)
                .arg(oneCpu ? QStringLiteral("1 core") : QStringLiteral("%1 cores").arg(cpus));
        table.row(what, failedOr(oursBest, human(oursBest.seconds, "s")),
                  failedOr(toolBest, QStringLiteral("unzip -q: ") + human(toolBest.seconds, "s")),
                  ratio(oursBest.seconds, toolBest.seconds),
                  oneCpu ? QStringLiteral("<= 1.00") : QStringLiteral("<= 0.50 on 8 cores"));
    }
    table.row(QStringLiteral("restored tree"), QStringLiteral("-"),
              QStringLiteral("diff -rq: %1").arg(same ? "same" : "DIFFERENT"), QString(),
              QStringLiteral("same"));

    if (bf) {
        const QString toolZip = dir + QStringLiteral("/staging/tool.zip");
        QDir().mkpath(dir + QStringLiteral("/staging"));
        for (const bool oneCpu : {false, true}) {
            double oursBest = 1e30, toolBest = 1e30;
            bool oursFailed = false, toolFailed = false;
            for (int r = 0; r < rounds; ++r) {
                // The restore decrypts a copy in its staging folder and removes it.
                QFile::remove(container);
                QFile::copy(containerSource, container);
                QFile::remove(toolZip);
                fresh();
                const Timed d = runProcess(QStringList{QStringLiteral("openssl"), QStringLiteral("enc"),
                                                       QStringLiteral("-d"), QStringLiteral("-bf-cbc"),
                                                       QStringLiteral("-in"), sslContainer,
                                                       QStringLiteral("-out"), toolZip} +
                                               sslKey,
                                           oneCpu);
                const Timed u = unzip(toolZip, oneCpu);
                toolFailed = toolFailed || d.exitCode != 0 || u.exitCode != 0;
                toolBest = std::min(toolBest, d.seconds + u.seconds);
                const Timed o = ours(container, kPassword, oneCpu);
                oursFailed = oursFailed || o.exitCode != 0;
                oursBest = std::min(oursBest, o.seconds);
                peakKiB = std::max(peakKiB, o.maxRssKiB);
            }
            const QString what =
                QStringLiteral(".bf restore %1 files, %2")
                    .arg(files)
                    .arg(oneCpu ? QStringLiteral("1 core") : QStringLiteral("%1 cores").arg(cpus));
            table.row(what, oursFailed ? QStringLiteral("FAILED") : human(oursBest, "s"),
                      toolFailed ? QStringLiteral("FAILED")
                                 : QStringLiteral("openssl -d + unzip: ") + human(toolBest, "s"),
                      ratio(oursBest, toolBest), QStringLiteral("<= 1.00"));
        }
        QFile::remove(toolZip);
        QFile::remove(container);
        QFile::remove(container.left(container.size() - 3));
    }
    table.row(QStringLiteral("peak memory of a restore"), human(double(peakKiB) / 1024.0, "MiB"),
              QStringLiteral("-"), QString(), QStringLiteral("flat (< 64 MiB)"));
    table.line(
        QStringLiteral("ratio = our time / the tool's time on the same data (below 1.00: ours is faster)"));
    table.line(
        QStringLiteral("ours also flushes the restored files to disk before it counts them; unzip does not"));
    return 0;
}
