#include "crypto/BlowfishContext.h"

#include "crypto/BlowfishTables.h"

#include <QtEndian>

#include <algorithm>

namespace {

inline quint32 F(const BlowfishContext& c, quint32 x) {
    return ((c.S[0][x >> 24] + c.S[1][(x >> 16) & 0xff]) ^ c.S[2][(x >> 8) & 0xff]) + c.S[3][x & 0xff];
}

inline void encipherBlock(const BlowfishContext& c, quint32& L, quint32& R) {
    quint32 l = L;
    quint32 r = R;
    for (int i = 0; i < 16; i += 2) {
        l ^= c.P[i];
        r ^= F(c, l);
        r ^= c.P[i + 1];
        l ^= F(c, r);
    }
    L = r ^ c.P[17];
    R = l ^ c.P[16];
}

inline void decipherBlock(const BlowfishContext& c, quint32& L, quint32& R) {
    quint32 l = R ^ c.P[16];
    quint32 r = L ^ c.P[17];
    for (int i = 14; i >= 0; i -= 2) {
        l ^= F(c, r);
        r ^= c.P[i + 1];
        r ^= F(c, l);
        l ^= c.P[i];
    }
    L = l;
    R = r;
}

BlowfishContext makeInitial() {
    BlowfishContext c;
    std::copy(std::begin(BlowfishTables::InitialP), std::end(BlowfishTables::InitialP), c.P.begin());
    const quint32* boxes[4] = {BlowfishTables::InitialS0, BlowfishTables::InitialS1,
                               BlowfishTables::InitialS2, BlowfishTables::InitialS3};
    for (int b = 0; b < 4; ++b)
        std::copy(boxes[b], boxes[b] + 256, c.S[b].begin());
    return c;
}

} // namespace

const BlowfishContext& BlowfishContext::initial() {
    static const BlowfishContext ctx = makeInitial();
    return ctx;
}

const BlowfishContext& BlowfishContext::keyless() {
    static const BlowfishContext ctx{};
    return ctx;
}

BlowfishContext BlowfishContext::keyed(const QByteArray& keyBytes) {
    BlowfishContext c = initial();
    const qsizetype n = keyBytes.size();
    if (n == 0)
        return c;
    const auto* k = reinterpret_cast<const uchar*>(keyBytes.constData());
    qsizetype j = 0;
    for (int i = 0; i < 18; ++i) {
        quint32 w = 0;
        for (int b = 0; b < 4; ++b) {
            w = (w << 8) | k[j];
            if (++j >= n)
                j = 0;
        }
        c.P[i] ^= w;
    }
    quint32 L = 0;
    quint32 R = 0;
    for (int i = 0; i < 18; i += 2) {
        encipherBlock(c, L, R);
        c.P[i] = L;
        c.P[i + 1] = R;
    }
    for (auto& box : c.S) {
        for (int i = 0; i < 256; i += 2) {
            encipherBlock(c, L, R);
            box[i] = L;
            box[i + 1] = R;
        }
    }
    return c;
}

quint32 BlowfishContext::roundFunction(quint32 x) const {
    return F(*this, x);
}
void BlowfishContext::encipher(quint32& L, quint32& R) const {
    encipherBlock(*this, L, R);
}
void BlowfishContext::decipher(quint32& L, quint32& R) const {
    decipherBlock(*this, L, R);
}

void cbcEncipher(const BlowfishContext& ctx, CbcChain& chain, uchar* data, qint64 len) {
    quint32 cl = chain.L;
    quint32 cr = chain.R;
    for (uchar* p = data; p < data + len; p += 8) {
        quint32 L = qFromBigEndian<quint32>(p) ^ cl;
        quint32 R = qFromBigEndian<quint32>(p + 4) ^ cr;
        encipherBlock(ctx, L, R);
        qToBigEndian(L, p);
        qToBigEndian(R, p + 4);
        cl = L;
        cr = R;
    }
    chain = {cl, cr};
}

void cbcDecipher(const BlowfishContext& ctx, CbcChain& chain, uchar* data, qint64 len) {
    quint32 cl = chain.L;
    quint32 cr = chain.R;
    uchar* p = data;
    uchar* const end = data + len;
    // Blocks do not depend on each other when deciphering: four at a time keep the
    // processor's pipelines busy.
    for (; end - p >= 32; p += 32) {
        quint32 L[4];
        quint32 R[4];
        quint32 C[8];
        for (int b = 0; b < 4; ++b) {
            C[2 * b] = L[b] = qFromBigEndian<quint32>(p + 8 * b);
            C[2 * b + 1] = R[b] = qFromBigEndian<quint32>(p + 8 * b + 4);
        }
        for (int b = 0; b < 4; ++b) {
            quint32 l = R[b] ^ ctx.P[16];
            quint32 r = L[b] ^ ctx.P[17];
            L[b] = l;
            R[b] = r;
        }
        for (int i = 14; i >= 0; i -= 2) {
            for (int b = 0; b < 4; ++b)
                L[b] ^= F(ctx, R[b]);
            for (int b = 0; b < 4; ++b)
                R[b] ^= ctx.P[i + 1];
            for (int b = 0; b < 4; ++b)
                R[b] ^= F(ctx, L[b]);
            for (int b = 0; b < 4; ++b)
                L[b] ^= ctx.P[i];
        }
        qToBigEndian(L[0] ^ cl, p);
        qToBigEndian(R[0] ^ cr, p + 4);
        for (int b = 1; b < 4; ++b) {
            qToBigEndian(L[b] ^ C[2 * (b - 1)], p + 8 * b);
            qToBigEndian(R[b] ^ C[2 * (b - 1) + 1], p + 8 * b + 4);
        }
        cl = C[6];
        cr = C[7];
    }
    for (; p < end; p += 8) {
        const quint32 nl = qFromBigEndian<quint32>(p);
        const quint32 nr = qFromBigEndian<quint32>(p + 4);
        quint32 L = nl;
        quint32 R = nr;
        decipherBlock(ctx, L, R);
        qToBigEndian(L ^ cl, p);
        qToBigEndian(R ^ cr, p + 4);
        cl = nl;
        cr = nr;
    }
    chain = {cl, cr};
}
