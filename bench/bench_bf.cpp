// Blowfish-CBC throughput of modHEX::EncryptFile / DecryptFile against `openssl enc
// -bf-cbc` (OpenSSL's legacy provider) on the same file, side by side in one run, and the
// peak memory of our streaming operations on a large file. Generates its own data in a
// fresh folder of its own and removes the folder at the end.
//
//   bench_bf [--dir PARENT] [--mib N] [--memory-mib N]
//
// The defaults (64 MiB for the throughput, 256 MiB for the memory run) finish in well
// under a minute; the full measure is --mib 256 --memory-mib 1024.
#include "BenchSupport.h"

#include "crypto/modHEX.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cstdio>

using namespace bench;

namespace {

// Our side takes this text as its password, while openssl below gets a raw -K key with a zero IV,
// so openssl derives no key from a passphrase.
const QString kPassword = QStringLiteral("0123456789abcdef"); // 16 bytes, as openssl's -K below
const QString kKeyHex = QStringLiteral("30313233343536373839616263646566");

// Any extra options, such as "-d", come after the fixed ones. The failed flag sticks once set, and
// the time is returned even when the run failed.
double runOpenssl(const QStringList& extra, const QString& in, const QString& out, bool& failed) {
    const Timed t =
        runProcess(QStringList{"openssl", "enc", "-bf-cbc", "-K", kKeyHex, "-iv", "0000000000000000",
                               "-provider", "legacy", "-provider", "default", "-in", in, "-out", out} +
                   extra);
    failed = failed || t.exitCode != 0;
    return t.seconds;
}

double timed(const std::function<bool()>& work, bool& failed) {
    const double t0 = now();
    // work() is called first, so it always runs even after an earlier failure; the flag is sticky.
    failed = !work() || failed;
    return now() - t0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const Args args(app.arguments(), {"--dir", "--mib", "--memory-mib"}, {});
    if (!args.ok()) {
        std::fprintf(stderr, "%s\nusage: bench_bf [--dir PARENT] [--mib N] [--memory-mib N]\n",
                     qPrintable(args.error()));
        return 2;
    }
    // The throughput size has a floor of 1 MiB. The memory run may be 0, which skips it, while a
    // negative value falls back to 256.
    const qint64 mib = std::max<qint64>(1, args.number("--mib", 64));
    const qint64 memoryMib = args.number("--memory-mib", 256);

    // Its destructor at the end of main removes every file left in the folder.
    const WorkFolder work(QStringLiteral("bf"), args.text("--dir"));
    if (!work.isValid()) {
        std::fprintf(stderr, "cannot make a work folder\n");
        return 1;
    }
    Table table;
    DataGenerator gen;
    const QString src = work.filePath("data");
    table.line(QStringLiteral("Generating %1 MiB in %2 ...").arg(mib).arg(work.path()));
    // 64 MiB is 67108864 bytes of random data, which does not compress.
    if (!gen.writeFile(src, mib << 20, false)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(src));
        return 1;
    }
    table.header();

    // Best of five, alternating, so both see the same page cache.
    double oursEnc = 1e9, sslEnc = 1e9, oursDec = 1e9, sslDec = 1e9;
    bool oursFailed = false, sslFailed = false;
    // In each round openssl goes before ours, for encryption and then for decryption; each figure
    // is the minimum over the five rounds.
    for (int round = 0; round < 5; ++round) {
        sslEnc = std::min(sslEnc, runOpenssl({}, src, work.filePath("ssl.enc"), sslFailed));
        oursEnc = std::min(
            oursEnc,
            timed([&] { return modHEX::EncryptFile(src, work.filePath("ours.bf"), kPassword); }, oursFailed));
        sslDec = std::min(sslDec,
                          runOpenssl({"-d"}, work.filePath("ssl.enc"), work.filePath("ssl.dec"), sslFailed));
        oursDec = std::min(oursDec, timed(
                                        [&] {
                                            return modHEX::DecryptFile(work.filePath("ours.bf"),
                                                                       work.filePath("ours.dec"), kPassword);
                                        },
                                        oursFailed));
    }
    const double size = static_cast<double>(mib);
    // Throughput is mib over seconds: 64 MiB in 0.5 s shows "0.50 s (128 MiB/s)". A failure in any
    // round replaces the whole cell with FAILED.
    auto cell = [&](bool failed, double seconds) {
        return failed ? QStringLiteral("FAILED")
                      : human(seconds, "s") + QStringLiteral(" (") + QString::number(size / seconds, 'f', 0) +
                            QStringLiteral(" MiB/s)");
    };
    table.row(QStringLiteral("encrypt %1 MiB (best of 5)").arg(mib), cell(oursFailed, oursEnc),
              QStringLiteral("openssl: ") + cell(sslFailed, sslEnc), ratio(oursEnc, sslEnc),
              QStringLiteral("<= 1.00"));
    table.row(QStringLiteral("decrypt %1 MiB (best of 5)").arg(mib), cell(oursFailed, oursDec),
              QStringLiteral("openssl: ") + cell(sslFailed, sslDec), ratio(oursDec, sslDec),
              QStringLiteral("<= 1.00"));
    // Compares the last round's decryption with the source in 1 MiB chunks; any difference in size
    // or content shows NO.
    bool roundTrip = false;
    {
        QFile a(src), b(work.filePath("ours.dec"));
        if (a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly) && a.size() == b.size()) {
            roundTrip = true;
            while (roundTrip && !a.atEnd())
                roundTrip = a.read(1 << 20) == b.read(1 << 20);
        }
    }
    table.row(QStringLiteral("decrypted bytes as the original"),
              roundTrip ? QStringLiteral("yes") : QStringLiteral("NO"), QStringLiteral("-"), QString(),
              QStringLiteral("yes"));
    // Removed before the memory run so that only its own files take disk space.
    for (const char* name : {"ssl.enc", "ssl.dec", "ours.bf", "ours.dec", "data"})
        QFile::remove(work.filePath(name));

    if (memoryMib > 0) {
        const QString big = work.filePath("big");
        if (!gen.writeFile(big, memoryMib << 20, false))
            return 1;
        // Resetting after the data is generated keeps the writing of "big" out of the peak.
        const bool peakReset = resetPeakRss();
        bool failed = false;
        timed([&] { return modHEX::EncryptFile(big, big + ".bf", kPassword); }, failed);
        // Decryption writes back to the same name, so the original is removed first.
        QFile::remove(big);
        timed([&] { return modHEX::DecryptFile(big + ".bf", big, kPassword); }, failed);
        // The peak is read once, after both operations, so it is the larger of the two.
        table.row(QStringLiteral("peak memory, %1 MiB enc + dec").arg(memoryMib),
                  failed ? QStringLiteral("FAILED") : human(double(peakRssKiB()) / 1024.0, "MiB"),
                  QStringLiteral("-"), QString(), QStringLiteral("< 64 MiB"));
        // Without the reset, the peak may include everything the process did before, such as the
        // throughput rounds.
        if (!peakReset)
            table.line(
                QStringLiteral("(peak memory of the whole process: the system did not allow a reset)"));
        QFile::remove(big);
        QFile::remove(big + ".bf");
    }
    table.line(
        QStringLiteral("ratio = our time / the tool's time on the same data (below 1.00: ours is faster)"));
    return 0;
}
