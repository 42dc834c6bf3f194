/*
 * Implements the Blowfish block cipher over a BlowfishContext, with CBC mode on top of it. A
 * context is built once from the published tables by initial, from initial plus a key schedule by
 * keyed, or is the all-zero keyless context, and is then only read. cbcEncipher and cbcDecipher
 * read each 8-byte block as two big-endian words, run the block routines and carry the chain
 * across calls. decipher4 runs four blocks side by side, which CBC decryption allows because each
 * block needs only ciphertext.
 */
#include "crypto/BlowfishContext.h"

#include "crypto/BlowfishTables.h"

#include <QtEndian>

#include <algorithm>

namespace {

Q_ALWAYS_INLINE quint32 F(const BlowfishContext& c, quint32 x) {
    // Splits x into four bytes, top byte first, and uses them to index S-boxes 0 to 3; in the
    // keyless context every entry is 0, so F is 0.
    return ((c.S[0][x >> 24] + c.S[1][(x >> 16) & 0xff]) ^ c.S[2][(x >> 8) & 0xff]) + c.S[3][x & 0xff];
}

// The 16 rounds are written out: the compiler then keeps every P word at a fixed offset
// and the two halves in registers.
#define BF_ROUND_PAIR(c, l, r, i)                                                                            \
    l ^= (c).P[i];                                                                                           \
    r ^= F(c, l);                                                                                            \
    r ^= (c).P[(i) + 1];                                                                                     \
    l ^= F(c, r);

// Undoes one BF_ROUND_PAIR by running its four steps backwards, in reverse order.
#define BF_UNROUND_PAIR(c, l, r, i)                                                                          \
    l ^= F(c, r);                                                                                            \
    r ^= (c).P[(i) + 1];                                                                                     \
    r ^= F(c, l);                                                                                            \
    l ^= (c).P[i];

Q_ALWAYS_INLINE void encipherBlock(const BlowfishContext& c, quint32& L, quint32& R) {
    quint32 l = L;
    quint32 r = R;
    // Each pair is two Feistel rounds in which l and r take turns as the changed half instead of
    // being swapped.
    BF_ROUND_PAIR(c, l, r, 0)
    BF_ROUND_PAIR(c, l, r, 2)
    BF_ROUND_PAIR(c, l, r, 4)
    BF_ROUND_PAIR(c, l, r, 6)
    BF_ROUND_PAIR(c, l, r, 8)
    BF_ROUND_PAIR(c, l, r, 10)
    BF_ROUND_PAIR(c, l, r, 12)
    BF_ROUND_PAIR(c, l, r, 14)
    L = r ^ c.P[17];
    // The crossed outputs undo the last exchange, and P[16] and P[17] whiten the result.
    R = l ^ c.P[16];
}

Q_ALWAYS_INLINE void decipherBlock(const BlowfishContext& c, quint32& L, quint32& R) {
    // This reverses the output step of encipherBlock: the halves cross back and the same P words
    // are removed.
    quint32 l = R ^ c.P[16];
    quint32 r = L ^ c.P[17];
    BF_UNROUND_PAIR(c, l, r, 14)
    BF_UNROUND_PAIR(c, l, r, 12)
    BF_UNROUND_PAIR(c, l, r, 10)
    BF_UNROUND_PAIR(c, l, r, 8)
    BF_UNROUND_PAIR(c, l, r, 6)
    BF_UNROUND_PAIR(c, l, r, 4)
    BF_UNROUND_PAIR(c, l, r, 2)
    BF_UNROUND_PAIR(c, l, r, 0)
    L = l;
    R = r;
}

// Four independent blocks at once (deciphering in CBC mode): the processor overlaps their
// table look-ups.
Q_ALWAYS_INLINE void decipher4(const BlowfishContext& c, quint32* L, quint32* R) {
    // Each block is deciphered exactly as in decipherBlock; only the order of independent steps
    // differs.
    quint32 l0 = R[0] ^ c.P[16], r0 = L[0] ^ c.P[17];
    quint32 l1 = R[1] ^ c.P[16], r1 = L[1] ^ c.P[17];
    quint32 l2 = R[2] ^ c.P[16], r2 = L[2] ^ c.P[17];
    quint32 l3 = R[3] ^ c.P[16], r3 = L[3] ^ c.P[17];
// The two XORs into r from one unround step are merged, which is allowed because XOR order does
// not matter.
#define BF_UNROUND_PAIR4(i)                                                                                  \
    l0 ^= F(c, r0);                                                                                          \
    l1 ^= F(c, r1);                                                                                          \
    l2 ^= F(c, r2);                                                                                          \
    l3 ^= F(c, r3);                                                                                          \
    r0 ^= c.P[(i) + 1] ^ F(c, l0);                                                                           \
    r1 ^= c.P[(i) + 1] ^ F(c, l1);                                                                           \
    r2 ^= c.P[(i) + 1] ^ F(c, l2);                                                                           \
    r3 ^= c.P[(i) + 1] ^ F(c, l3);                                                                           \
    l0 ^= c.P[i];                                                                                            \
    l1 ^= c.P[i];                                                                                            \
    l2 ^= c.P[i];                                                                                            \
    l3 ^= c.P[i];
    BF_UNROUND_PAIR4(14)
    BF_UNROUND_PAIR4(12)
    BF_UNROUND_PAIR4(10)
    BF_UNROUND_PAIR4(8)
    BF_UNROUND_PAIR4(6)
    BF_UNROUND_PAIR4(4)
    BF_UNROUND_PAIR4(2)
    BF_UNROUND_PAIR4(0)
#undef BF_UNROUND_PAIR4
    L[0] = l0, R[0] = r0, L[1] = l1, R[1] = r1, L[2] = l2, R[2] = r2, L[3] = l3, R[3] = r3;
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
    // A function-local static, so it is built once on first use and its initialisation is
    // thread-safe.
    static const BlowfishContext ctx = makeInitial();
    return ctx;
}

const BlowfishContext& BlowfishContext::keyless() {
    // Value-initialised, so every P and S word is zero.
    static const BlowfishContext ctx{};
    return ctx;
}

BlowfishContext BlowfishContext::keyed(const QByteArray& keyBytes) {
    BlowfishContext c = initial();
    const qsizetype n = keyBytes.size();
    // An empty key leaves no bytes to cycle through.
    if (n == 0)
        return c;
    const auto* k = reinterpret_cast<const uchar*>(keyBytes.constData());
    qsizetype j = 0;
    for (int i = 0; i < 18; ++i) {
        quint32 w = 0;
        for (int b = 0; b < 4; ++b) {
            // Key bytes go in big-endian and wrap around: with the two bytes 0x01 0x02 every word
            // is 0x01020102, and past 72 bytes j never reaches the remaining bytes.
            w = (w << 8) | k[j];
            if (++j >= n)
                j = 0;
        }
        c.P[i] ^= w;
    }
    // The all-zero block is enciphered again and again with the context as it changes. Each result
    // replaces the next two P words and then, with L and R carried on, all 1024 S-box words.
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
    // Each plaintext block is XORed with the previous ciphertext block, or with the chain words on
    // entry, before it is enciphered.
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
    // The last ciphertext block becomes the chain, so the next call continues the same stream.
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
        // C keeps the ciphertext words because the block is overwritten in place, and block b
        // needs the ciphertext of block b-1.
        for (int b = 0; b < 4; ++b) {
            C[2 * b] = L[b] = qFromBigEndian<quint32>(p + 8 * b);
            C[2 * b + 1] = R[b] = qFromBigEndian<quint32>(p + 8 * b + 4);
        }
        decipher4(ctx, L, R);
        qToBigEndian(L[0] ^ cl, p);
        qToBigEndian(R[0] ^ cr, p + 4);
        for (int b = 1; b < 4; ++b) {
            qToBigEndian(L[b] ^ C[2 * (b - 1)], p + 8 * b);
            qToBigEndian(R[b] ^ C[2 * (b - 1) + 1], p + 8 * b + 4);
        }
        // The fourth block's ciphertext chains into the next group.
        cl = C[6];
        cr = C[7];
    }
    // Zero to three blocks remain here: len 40 is one group of four followed by one block in this
    // loop.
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
