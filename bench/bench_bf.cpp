// Blowfish-CBC throughput of modHEX::EncryptFile / DecryptFile against `openssl enc
// -bf-cbc` (OpenSSL's legacy provider) on the same file, side by side in one run, and the
// peak memory of our streaming operations on a large file.
//
//   bench_bf [MiB for the throughput run, default 256] [GiB for the memory run, default 1]
#include "crypto/modHEX.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {

const QString kPassword = QStringLiteral("0123456789abcdef"); // 16 bytes, as openssl's -K below
const QString kKeyHex = QStringLiteral("30313233343536373839616263646566");

bool makeFile(const QString& path, qint64 bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    QRandomGenerator gen(42);
    for (qint64 left = bytes; left > 0; left -= chunk.size()) {
        gen.fillRange(reinterpret_cast<quint32*>(chunk.data()), chunk.size() / 4);
        const qint64 n = std::min<qint64>(left, chunk.size());
        if (f.write(chunk.constData(), n) != n)
            return false;
    }
    return true;
}

double seconds(const std::function<void()>& work) {
    QElapsedTimer t;
    t.start();
    work();
    return static_cast<double>(t.nsecsElapsed()) / 1e9;
}

double runOpenssl(const QStringList& extra, const QString& in, const QString& out) {
    return seconds([&] {
        QProcess p;
        p.start(QStringLiteral("openssl"),
                QStringList{"enc", "-bf-cbc", "-K", kKeyHex, "-iv", "0000000000000000", "-provider", "legacy",
                            "-provider", "default", "-in", in, "-out", out} +
                    extra);
        if (!p.waitForFinished(-1) || p.exitCode() != 0)
            std::fprintf(stderr, "openssl failed: %s\n", p.readAllStandardError().constData());
    });
}

long peakRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const qint64 mib = argc > 1 ? QByteArray(argv[1]).toLongLong() : 256;
    const qint64 gib = argc > 2 ? QByteArray(argv[2]).toLongLong() : 1;
    QTemporaryDir dir;
    const QString src = dir.filePath("data");
    if (!makeFile(src, mib << 20)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(src));
        return 1;
    }

    // Best of five, alternating, so both see the same page cache.
    double oursEnc = 1e9, sslEnc = 1e9, oursDec = 1e9, sslDec = 1e9;
    for (int round = 0; round < 5; ++round) {
        sslEnc = std::min(sslEnc, runOpenssl({}, src, dir.filePath("ssl.enc")));
        oursEnc =
            std::min(oursEnc, seconds([&] { modHEX::EncryptFile(src, dir.filePath("ours.bf"), kPassword); }));
        sslDec = std::min(sslDec, runOpenssl({"-d"}, dir.filePath("ssl.enc"), dir.filePath("ssl.dec")));
        oursDec =
            std::min(oursDec, seconds([&] {
                         modHEX::DecryptFile(dir.filePath("ours.bf"), dir.filePath("ours.dec"), kPassword);
                     }));
    }
    const double size = static_cast<double>(mib);
    std::printf("Blowfish-CBC on %lld MiB (best of 5)\n", static_cast<long long>(mib));
    std::printf("  encrypt: ours %.3f s (%.0f MiB/s), openssl %.3f s (%.0f MiB/s), ratio %.2f\n", oursEnc,
                size / oursEnc, sslEnc, size / sslEnc, oursEnc / sslEnc);
    std::printf("  decrypt: ours %.3f s (%.0f MiB/s), openssl %.3f s (%.0f MiB/s), ratio %.2f\n", oursDec,
                size / oursDec, sslDec, size / sslDec, oursDec / sslDec);
    std::printf("  (ratio = our time / openssl's time; at most 1.00 means ours is as fast or faster)\n");
    for (const char* name : {"ssl.enc", "ssl.dec", "ours.bf", "ours.dec"})
        QFile::remove(dir.filePath(name));
    QFile::remove(src);

    if (gib > 0) {
        const QString big = dir.filePath("big");
        if (!makeFile(big, gib << 30))
            return 1;
        modHEX::EncryptFile(big, big + ".bf", kPassword);
        QFile::remove(big);
        modHEX::DecryptFile(big + ".bf", big, kPassword);
        std::printf("Peak memory over a %lld GiB encrypt and decrypt: %.1f MiB\n",
                    static_cast<long long>(gib), static_cast<double>(peakRssKiB()) / 1024.0);
    }
    return 0;
}
