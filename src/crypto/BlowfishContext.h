#pragma once
#include <QByteArray>
#include <QtGlobal>

#include <array>

// One Blowfish context: the 18-word P-array and four 256-word S-boxes. A block is two
// 32-bit words, L from its first four bytes and R from its last four, both big-endian.
struct BlowfishContext {
    std::array<quint32, 18> P{};
    std::array<std::array<quint32, 256>, 4> S{};

    // The published initial values, no key.
    static const BlowfishContext& initial();
    // Every word zero: F(x) is 0, so a block's two words only change places. Old
    // containers were written this way.
    static const BlowfishContext& keyless();
    // The initial values after the key schedule over keyBytes; an empty key leaves the
    // initial values as they are. Bytes after the 72nd change nothing.
    static BlowfishContext keyed(const QByteArray& keyBytes);

    quint32 roundFunction(quint32 x) const;
    void encipher(quint32& L, quint32& R) const;
    void decipher(quint32& L, quint32& R) const;

    bool operator==(const BlowfishContext&) const = default;
};

// The chaining words of CBC mode: the previous ciphertext block, zero before the first.
struct CbcChain {
    quint32 L = 0;
    quint32 R = 0;
};

// CBC over whole 8-byte blocks in place; len must be a multiple of 8. The chain carries
// on from one call to the next, so a stream can be processed piece by piece.
void cbcEncipher(const BlowfishContext& ctx, CbcChain& chain, uchar* data, qint64 len);
void cbcDecipher(const BlowfishContext& ctx, CbcChain& chain, uchar* data, qint64 len);
