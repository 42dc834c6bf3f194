// Collection and packing of a backup run against the standard tools on the same data:
// find (collection), zip -r (packing), and the peak memory of packing plus encryption.
// Generates its own data (kept between runs in the work folder) and prints one table.
//
//   bench_collect_pack [--dir FOLDER] [--files N] [--folders N] [--pack-files N]
//                      [--pack-mib N] [--no-pack]
#include "crypto/modHEX.h"
#include "engine/BackupRunStages.h"
#include "engine/clsdirsearch.h"
#include "platform/ZipWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <zip.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Timed {
    double seconds = 0;
    long maxRssKiB = 0;
    int exitCode = -1;
};

double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Runs a program (argv[0] found on PATH), optionally on one processor only, and measures
// its wall time and peak memory.
Timed runProcess(const QStringList& args, bool oneCpu = false, const QString& outputFile = {}) {
    std::vector<QByteArray> bytes;
    for (const QString& a : args)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (auto& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    const double start = now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (oneCpu) {
            cpu_set_t set;
            CPU_ZERO(&set);
            CPU_SET(0, &set);
            ::sched_setaffinity(0, sizeof(set), &set);
        }
        if (!outputFile.isEmpty()) {
            const int fd =
                ::open(QFile::encodeName(outputFile).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(fd, 1);
        }
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    Timed t;
    t.seconds = now() - start;
    t.maxRssKiB = usage.ru_maxrss;
    t.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return t;
}

quint64 rng = 0x9E3779B97F4A7C15ull;
quint64 next() {
    rng ^= rng << 13;
    rng ^= rng >> 7;
    rng ^= rng << 17;
    return rng;
}

void writeBytes(const QString& path, const QByteArray& data) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(data);
}

QByteArray randomData(qint64 n) {
    QByteArray b(n, Qt::Uninitialized);
    for (qint64 i = 0; i + 8 <= n; i += 8) {
        const quint64 v = next();
        memcpy(b.data() + i, &v, 8);
    }
    return b;
}

// Text-like data that deflates to about a third.
QByteArray textData(qint64 n) {
    static const char* words[] = {"backup",   "archive", "folder",  "file",   "the",    "of",
                                  "and",      "report",  "invoice", "2024",   "total",  "sum",
                                  "customer", "order",   "line",    "note",   "alpha",  "bravo",
                                  "delta",    "value",   "index",   "record", "status", "done"};
    QByteArray b;
    b.reserve(n + 32);
    while (b.size() < n) {
        b += words[next() % 24];
        b += (next() % 12 == 0) ? '\n' : ' ';
        if (next() % 5 == 0)
            b += QByteArray::number(static_cast<qulonglong>(next() % 100000));
    }
    b.truncate(n);
    return b;
}

qint64 countFiles(const QString& dir) {
    clsdirsearch s;
    s.findfiles(dir, QStringLiteral("*.*"));
    return static_cast<qint64>(s.filesfound().size());
}

void makeSmallTree(const QString& dir, int files, int folders) {
    if (QFileInfo::exists(dir) && countFiles(dir) == files)
        return;
    QDir(dir).removeRecursively();
    for (int f = 0; f < folders; ++f) {
        const QString folder = dir + QStringLiteral("/d%1").arg(f, 4, 10, QLatin1Char('0'));
        QDir().mkpath(folder);
        const int perFolder = files / folders + (f < files % folders ? 1 : 0);
        for (int i = 0; i < perFolder; ++i)
            writeBytes(folder + QStringLiteral("/file%1.txt").arg(i), textData(64 + qint64(next() % 960)));
    }
}

void makePackTree(const QString& dir, int files, qint64 totalMiB) {
    if (QFileInfo::exists(dir) && countFiles(dir) == files)
        return;
    QDir(dir).removeRecursively();
    const int large = std::max(1, files / 350); // a few large files carry a third of the data
    const qint64 total = totalMiB << 20;
    const qint64 largeSize = total / 3 / large;
    const qint64 smallAvg = (total - largeSize * large) / std::max(1, files - large);
    for (int i = 0; i < files; ++i) {
        const QString folder = dir + QStringLiteral("/g%1").arg(i / 100, 3, 10, QLatin1Char('0'));
        QDir().mkpath(folder);
        const bool isLarge = i < large;
        const qint64 size = isLarge ? largeSize : qint64(smallAvg / 2 + next() % quint64(smallAvg));
        const bool random = i % 2 == 1;
        writeBytes(
            folder + QStringLiteral("/%1%2.%3").arg(isLarge ? "big" : "f").arg(i).arg(random ? "bin" : "txt"),
            random ? randomData(size) : textData(size));
    }
}

class QuietObserver : public RunObserver {
public:
    void log(const QString&) override {}
};

double best(int rounds, const std::function<double()>& once) {
    double b = 1e30;
    for (int i = 0; i < rounds; ++i)
        b = std::min(b, once());
    return b;
}

// Child mode: pack the files listed in listFile into out (and encrypt it).
int childPack(const QString& listFile, const QString& out, const QString& root, int threads, bool encrypt) {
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

QString human(double v, const char* unit) {
    return QString::number(v, 'f', 2) + QLatin1Char(' ') + unit;
}

void row(QTextStream& o, const QString& what, const QString& ours, const QString& theirs,
         const QString& ratio, const QString& target) {
    o << what.leftJustified(34) << ours.leftJustified(14) << theirs.leftJustified(14)
      << ratio.leftJustified(12) << target << '\n';
    o.flush();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 6 && args[1] == QLatin1String("--child-pack"))
        return childPack(args[2], args[3], args[4], args[5].toInt(), args.size() > 6);

    QString dir = QDir::tempPath() + QStringLiteral("/brevant-bench");
    int files = 100000, folders = 1000, packFiles = 7000;
    qint64 packMiB = 1024;
    bool pack = true;
    for (int i = 1; i < args.size(); ++i) {
        const QString a = args[i];
        const QString v = i + 1 < args.size() ? args[i + 1] : QString();
        if (a == QLatin1String("--dir"))
            dir = v, ++i;
        else if (a == QLatin1String("--files"))
            files = v.toInt(), ++i;
        else if (a == QLatin1String("--folders"))
            folders = v.toInt(), ++i;
        else if (a == QLatin1String("--pack-files"))
            packFiles = v.toInt(), ++i;
        else if (a == QLatin1String("--pack-mib"))
            packMiB = v.toLongLong(), ++i;
        else if (a == QLatin1String("--no-pack"))
            pack = false;
    }
    qputenv("BREVANT_HOME", QFile::encodeName(dir + QStringLiteral("/home")));
    QDir().mkpath(dir + QStringLiteral("/home"));

    QTextStream o(stdout);
    o << "Generating data in " << dir << " ...\n";
    o.flush();
    const QString smallTree = dir + QStringLiteral("/collect");
    makeSmallTree(smallTree, files, folders);
    row(o, QStringLiteral("measure"), QStringLiteral("ours"), QStringLiteral("tool"), QStringLiteral("ratio"),
        QStringLiteral("target"));

    // Collection: the run's collect stage (search, stat, list written) against find.
    QuietObserver quiet;
    auto collectOnce = [&](const QStringList& entries) {
        RunInputs in;
        in.ItemName = QStringLiteral("bench");
        in.files = entries;
        BackupRunStages run(in, quiet);
        run.start();
        const double t0 = now();
        run.collect();
        return now() - t0;
    };
    const QString findOut = dir + QStringLiteral("/find.out");
    collectOnce({smallTree}); // warm the caches
    const double ours = best(3, [&] { return collectOnce({smallTree}); });
    const double find = best(3, [&] {
        return runProcess({QStringLiteral("find"), smallTree, QStringLiteral("-type"), QStringLiteral("f"),
                           QStringLiteral("-printf"), QStringLiteral("%p %T@ %s\\n")},
                          false, findOut)
            .seconds;
    });
    row(o, QStringLiteral("collect %1 files").arg(files), human(ours, "s"), human(find, "s"),
        QString::number(ours / find, 'f', 2), QStringLiteral("<= 1.5 (find -printf)"));

    // The incremental filter against an index as large as the list: time per entry at a
    // tenth and at the whole size (equal when the lookup is linear).
    auto incrementalPerEntry = [&](const QStringList& entries, qint64 count) {
        RunInputs in;
        in.ItemName = QStringLiteral("bench-inc");
        in.BackupType = 1;
        in.files = entries;
        {
            BackupRunStages first(in, quiet);
            first.start();
            first.collect();
            first.applyIncrementalFilter();
            first.commitIncrementalIndex();
            first.removeIncrementalAdded();
        }
        in.lastRunTimeText = QStringLiteral("01/01/2100 00:00:00");
        return best(2,
                    [&] {
                        BackupRunStages run(in, quiet);
                        run.start();
                        run.collect();
                        const double t0 = now();
                        run.applyIncrementalFilter();
                        return now() - t0;
                    }) /
               double(count) * 1e6;
    };
    QStringList tenth;
    for (int f = 0; f < folders / 10; ++f)
        tenth << smallTree + QStringLiteral("/d%1").arg(f, 4, 10, QLatin1Char('0'));
    const double perEntrySmall = incrementalPerEntry(tenth, files / 10);
    const double perEntryLarge = incrementalPerEntry({smallTree}, files);
    row(o, QStringLiteral("incremental filter, per entry"), human(perEntryLarge, "us"),
        human(perEntrySmall, "us") + QStringLiteral("*"),
        QString::number(perEntryLarge / perEntrySmall, 'f', 2),
        QStringLiteral("~1 (linear; * a tenth of the index)"));

    if (!pack)
        return 0;

    const QString packTree = dir + QStringLiteral("/pack");
    o << "Generating " << packFiles << " files, about " << packMiB << " MiB ...\n";
    o.flush();
    makePackTree(packTree, packFiles, packMiB);
    clsdirsearch search;
    search.findfiles(packTree, QStringLiteral("*.*"));
    const QString listFile = dir + QStringLiteral("/pack.list");
    {
        QFile list(listFile);
        list.open(QIODevice::WriteOnly);
        for (const FoundFile& f : search.filesfound())
            list.write(f.path.toUtf8() + '\n');
    }
    const QString self = QCoreApplication::applicationFilePath();
    const QString oursZip = dir + QStringLiteral("/ours.zip");
    const QString zipZip = dir + QStringLiteral("/zip.zip");
    QFile::remove(zipZip);
    const int cpus = ZipWriter::effectiveThreads(0);

    const Timed zipRun = runProcess({QStringLiteral("sh"), QStringLiteral("-c"),
                                     QStringLiteral("cd '%1' && zip -r -q -6 '%2' pack").arg(dir, zipZip)});
    const Timed oursAll =
        runProcess({self, QStringLiteral("--child-pack"), listFile, oursZip, dir, QStringLiteral("0")});
    const qint64 oursSize = QFileInfo(oursZip).size();
    const qint64 zipSize = QFileInfo(zipZip).size();
    row(o, QStringLiteral("pack %1 files, %2 cores").arg(packFiles).arg(cpus), human(oursAll.seconds, "s"),
        human(zipRun.seconds, "s"),
        QString::number(zipRun.seconds / oursAll.seconds, 'f', 2) + QStringLiteral("x"),
        QStringLiteral(">= 3x faster on 8 cores (zip -r -q -6)"));
    row(o, QStringLiteral("archive size"), human(oursSize / 1048576.0, "MiB"),
        human(zipSize / 1048576.0, "MiB"),
        QString::number(100.0 * (oursSize - zipSize) / zipSize, 'f', 2) + QStringLiteral("%"),
        QStringLiteral("within 2%"));
    const Timed test = runProcess({QStringLiteral("unzip"), QStringLiteral("-tq"), oursZip}, false,
                                  dir + QStringLiteral("/unzip.out"));
    int zerr = 0;
    zip_t* za = zip_open(QFile::encodeName(oursZip).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &zerr);
    const qint64 entries = za ? zip_get_num_entries(za, 0) : -1;
    if (za)
        zip_close(za);
    row(o, QStringLiteral("archive accepted"),
        QStringLiteral("libzip: %1").arg(entries == packFiles ? "yes" : "NO"),
        QStringLiteral("unzip -t: %1").arg(test.exitCode == 0 ? "yes" : "NO"), QString(), QString());

    const Timed zipOne =
        runProcess({QStringLiteral("sh"), QStringLiteral("-c"),
                    QStringLiteral("cd '%1' && rm -f '%2' && zip -r -q -6 '%2' pack").arg(dir, zipZip)},
                   true);
    const Timed oursOne =
        runProcess({self, QStringLiteral("--child-pack"), listFile, oursZip, dir, QStringLiteral("0")}, true);
    row(o, QStringLiteral("pack %1 files, 1 core").arg(packFiles), human(oursOne.seconds, "s"),
        human(zipOne.seconds, "s"),
        QString::number(zipOne.seconds / oursOne.seconds, 'f', 2) + QStringLiteral("x"),
        QStringLiteral(">= 1x (not slower)"));

    const Timed packEncrypt = runProcess({self, QStringLiteral("--child-pack"), listFile, oursZip, dir,
                                          QStringLiteral("0"), QStringLiteral("encrypt")});
    row(o, QStringLiteral("pack + encrypt, peak memory"), human(packEncrypt.maxRssKiB / 1024.0, "MiB"),
        QStringLiteral("-"), QString(), QStringLiteral("< 256 MiB"));
    row(o, QStringLiteral("pack + encrypt, time"), human(packEncrypt.seconds, "s"), QStringLiteral("-"),
        packEncrypt.exitCode == 0 ? QStringLiteral("ok") : QStringLiteral("FAILED"), QString());
    QFile::remove(oursZip + QStringLiteral(".bf"));
    return 0;
}
