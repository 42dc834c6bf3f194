#pragma once
// Helpers of the crypto tests: hex, files, a fixed filler source, and OpenSSL's own
// Blowfish as an independent reference (test-only).
#define OPENSSL_SUPPRESS_DEPRECATED
#include "TestFiles.h"
#include "crypto/BlowfishContext.h"
#include "crypto/FillerSource.h"

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <QString>

#include <cstring>
#include <openssl/blowfish.h>

namespace cryptotest {

inline QByteArray hex(const char* text) {
    return QByteArray::fromHex(QByteArray(text));
}
inline QByteArray toHexUpper(const QByteArray& bytes) {
    return bytes.toHex().toUpper();
}

using TestFiles::readFile;
using TestFiles::writeFile;

inline QByteArray randomBytes(qint64 n, quint32 seed) {
    QRandomGenerator gen(seed);
    QByteArray out(n, Qt::Uninitialized);
    for (qint64 i = 0; i < n; ++i)
        out[i] = static_cast<char>(gen.bounded(256));
    return out;
}

// The fillers every container gets while it lives: the eight given bytes.
class FixedFillers {
public:
    explicit FixedFillers(QByteArray bytes)
        : guard_([bytes](uchar* out, int len) {
              std::memcpy(out, bytes.constData(), std::min<qsizetype>(len, bytes.size()));
              return true;
          }) {}

private:
    FillerSource::ScopedOverride guard_;
};

// OpenSSL's Blowfish in CBC mode over whole blocks, with the given starting vector.
inline QByteArray opensslCbc(const QByteArray& key, QByteArray data, bool encrypt,
                             const QByteArray& iv = QByteArray(8, '\0')) {
    BF_KEY ks;
    BF_set_key(&ks, static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(key.constData()));
    unsigned char ivec[8];
    std::memcpy(ivec, iv.constData(), 8);
    QByteArray out(data.size(), '\0');
    BF_cbc_encrypt(reinterpret_cast<const unsigned char*>(data.constData()),
                   reinterpret_cast<unsigned char*>(out.data()), data.size(), &ks, ivec,
                   encrypt ? BF_ENCRYPT : BF_DECRYPT);
    return out;
}

// The plain container of `data` with the given fillers and length field: what the cipher
// receives.
inline QByteArray plainContainer(const QByteArray& data, quint32 fillerA, quint32 fillerB, qint32 length,
                                 qint64 totalSize) {
    QByteArray out(totalSize, '\0');
    auto put = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            out[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
    };
    put(0, fillerA);
    put(4, fillerB);
    put(8, static_cast<quint32>(length));
    std::memcpy(out.data() + 12, data.constData(), std::min<qint64>(data.size(), totalSize - 12));
    return out;
}

inline QByteArray ourCbc(const BlowfishContext& ctx, QByteArray data, bool encrypt) {
    CbcChain chain;
    auto* p = reinterpret_cast<uchar*>(data.data());
    if (encrypt)
        cbcEncipher(ctx, chain, p, data.size());
    else
        cbcDecipher(ctx, chain, p, data.size());
    return data;
}

} // namespace cryptotest
