/*
 * Checks the Blowfish primitives against known values and against OpenSSL: the initial tables, the
 * published ECB, key-length and CBC vectors, the keyless context whose rounds only swap halves,
 * the limits of the key schedule, CBC chaining across pieces, and the 32-bit word helpers of
 * modEncrypt. encipherEcb and decipherEcb turn an 8-byte block into the two big-endian words that
 * EncipherBlock and DecipherBlock change in place, and then turn them back into bytes. ourCbc,
 * opensslCbc, hex and randomBytes from CryptoTestUtil.h supply whole-buffer CBC and test data.
 * cbcEncipher and cbcDecipher are fed piece by piece, with a CbcChain carried from one call to the
 * next.
 */
#include "CryptoTestUtil.h"

#include "core/VbError.h"
#include "crypto/BlowfishContext.h"
#include "crypto/modEncrypt.h"
#include "crypto/modHEX.h"

#include <QtEndian>
#include <gtest/gtest.h>

using namespace cryptotest;

namespace {

// The block must hold at least 8 bytes: the first four become L and the next four become R, both
// read most significant byte first, and the result is written back the same way.
QByteArray encipherEcb(const BlowfishContext& ctx, const QByteArray& block) {
    quint32 L = qFromBigEndian<quint32>(block.constData());
    quint32 R = qFromBigEndian<quint32>(block.constData() + 4);
    modHEX::EncipherBlock(ctx, L, R);
    QByteArray out(8, '\0');
    qToBigEndian(L, out.data());
    qToBigEndian(R, out.data() + 4);
    return out;
}

// Works like encipherEcb on one block, but runs the cipher in the other direction.
QByteArray decipherEcb(const BlowfishContext& ctx, const QByteArray& block) {
    quint32 L = qFromBigEndian<quint32>(block.constData());
    quint32 R = qFromBigEndian<quint32>(block.constData() + 4);
    modHEX::DecipherBlock(ctx, L, R);
    QByteArray out(8, '\0');
    qToBigEndian(L, out.data());
    qToBigEndian(R, out.data() + 4);
    return out;
}

} // namespace

TEST(BlowfishCipher, InitialValuesAreTheDigitsOfPi) {
    // Samples the first and last P entries, the first word of the first S table and the last word
    // of the fourth.
    const BlowfishContext& c = BlowfishContext::initial();
    EXPECT_EQ(c.P[0], 0x243f6a88u);
    EXPECT_EQ(c.P[17], 0x8979fb1bu);
    EXPECT_EQ(c.S[0][0], 0xd1310ba6u);
    EXPECT_EQ(c.S[3][255], 0x3ac372e6u);
}

// Eric Young's published ECB vectors (key, clear, cipher).
TEST(BlowfishCipher, ReproducesThePublishedEcbVectors) {
    // Each row holds the key, the clear block and the cipher block as 16 hex digits each.
    const char* vectors[][3] = {
        {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
        {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
        {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
        {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
        {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
        {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
        {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
        {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
        {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
        {"07A1133E4A0B2686", "0248D43806F67172", "1730E5778BEA1DA4"},
        {"3849674C2602319E", "51454B582DDF440A", "A25E7856CF2651EB"},
        {"04B915BA43FEB5B6", "42FD443059577FA2", "353882B109CE8F1A"},
        {"0113B970FD34F2CE", "059B5E0851CF143A", "48F4D0884C379918"},
        {"0170F175468FB5E6", "0756D8E0774761D2", "432193B78951FC98"},
        {"43297FAD38E373FE", "762514B829BF486A", "13F04154D69D1AE5"},
        {"07A7137045DA2A16", "3BDD119049372802", "2EEDDA93FFD39C79"},
        {"04689104C2FD3B2F", "26955F6835AF609A", "D887E0393C2DA6E3"},
        {"37D06BB516CB7546", "164D5E404F275232", "5F99D04F5B163969"},
        {"1F08260D1AC2465E", "6B056E18759F5CCA", "4A057A3B24D3977B"},
        {"584023641ABA6176", "004BD6EF09176062", "452031C1E4FADA8E"},
        {"025816164629B007", "480D39006EE762F2", "7555AE39F59B87BD"},
        {"49793EBC79B3258F", "437540C8698F3CFA", "53C55F9CB49FC019"},
        {"4FB05E1515AB73A7", "072D43A077075292", "7A8E7BFA937E89A3"},
        {"49E95D6D4CA229BF", "02FE55778117F12A", "CF9C5D7A4986ADB5"},
        {"018310DC409B26D6", "1D9D5C5018F728C2", "D1ABB290658BC778"},
        {"1C587F1C13924FEF", "305532286D6F295A", "55CB3774D13EF201"},
        {"0101010101010101", "0123456789ABCDEF", "FA34EC4847B268B2"},
        {"1F1F1F1F0E0E0E0E", "0123456789ABCDEF", "A790795108EA3CAE"},
        {"E0FEE0FEF1FEF1FE", "0123456789ABCDEF", "C39E072D9FAC631D"},
        {"0000000000000000", "FFFFFFFFFFFFFFFF", "014933E0CDAFF6E4"},
        {"FFFFFFFFFFFFFFFF", "0000000000000000", "F21E9A77B71C49BC"},
        {"0123456789ABCDEF", "0000000000000000", "245946885754369A"},
        {"FEDCBA9876543210", "FFFFFFFFFFFFFFFF", "6B5C5A9C5D9E0A5A"},
    };
    // Every vector is checked in both directions under the same context, so deciphering is tested
    // as the exact inverse.
    for (const auto& v : vectors) {
        const BlowfishContext ctx = BlowfishContext::keyed(hex(v[0]));
        EXPECT_EQ(toHexUpper(encipherEcb(ctx, hex(v[1]))), QByteArray(v[2])) << v[0];
        EXPECT_EQ(toHexUpper(decipherEcb(ctx, hex(v[2]))), QByteArray(v[1])) << v[0];
    }
}

// The published key-length vectors: the clear block FEDCBA9876543210 under the first k
// bytes of one 24-byte key, k = 1 to 24.
TEST(BlowfishCipher, ReproducesThePublishedKeyLengthVectors) {
    const QByteArray key = hex("F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677");
    const char* expected[24] = {
        "F9AD597C49DB005E", "E91D21C1D961A6D6", "E9C2B70A1BC65CF3", "BE1E639408640F05", "B39E44481BDB1E6E",
        "9457AA83B1928C0D", "8BB77032F960629D", "E87A244E2CC85E82", "15750E7A4F4EC577", "122BA70B3AB64AE0",
        "3A833C9AFFC537F6", "9409DA87A90F6BF2", "884F80625060B8B4", "1F85031C19E11968", "79D9373A714CA34F",
        "93142887EE3BE15C", "03429E838CE2D14B", "A4299E27469FF67B", "AFD5AED1C1BC96A8", "10851C0E3858DA9F",
        "E6F51ED79B9DB21F", "64A6E14AFD36B46F", "80C7D7D45A5479AD", "05044B62FA52D080"};
    for (int k = 1; k <= 24; ++k) {
        // key.left(k) takes the first k bytes, so each step adds one byte to the previous key.
        const BlowfishContext ctx = BlowfishContext::keyed(key.left(k));
        // expected is indexed from 0 while k starts at 1.
        EXPECT_EQ(toHexUpper(encipherEcb(ctx, hex("FEDCBA9876543210"))), QByteArray(expected[k - 1])) << k;
    }
}

// The published CBC vector: its 29 bytes of text, zero-padded to 32, with a given IV.
TEST(BlowfishCipher, ReproducesThePublishedCbcVector) {
    const BlowfishContext ctx = BlowfishContext::keyed(hex("0123456789ABCDEFF0E1D2C3B4A59687"));
    QByteArray data("7654321 Now is the time for ");
    // Pads with zero bytes up to 32, which gives the CBC functions four whole 8-byte blocks.
    data.resize(32, '\0');
    const QByteArray cipher = hex("6B77B4D63006DEE605B156E27403979358DEB9E7154616D959F1652BD5FF92CC");

    QByteArray work = data;
    // The chain holds the IV as two 32-bit words and is advanced in place as blocks are processed.
    CbcChain chain{0xFEDCBA98u, 0x76543210u};
    cbcEncipher(ctx, chain, reinterpret_cast<uchar*>(work.data()), work.size());
    EXPECT_EQ(work.toHex(), cipher.toHex());

    // Enciphering moved the chain on to the last cipher block, so it must be reset to the IV
    // before deciphering.
    chain = {0xFEDCBA98u, 0x76543210u};
    cbcDecipher(ctx, chain, reinterpret_cast<uchar*>(work.data()), work.size());
    EXPECT_EQ(work, data);
}

TEST(BlowfishCipher, KeylessContextOnlyExchangesTheTwoWords) {
    const BlowfishContext& ctx = BlowfishContext::keyless();
    // The keyless round function gives 0 for any input, so each round only exchanges the two
    // halves.
    EXPECT_EQ(modHEX::RoundFunction(ctx, 0xdeadbeefu), 0u);
    const QByteArray plain = hex("0102030405060708") + QByteArray(8, '\0');
    const QByteArray cipher = ourCbc(ctx, plain, true);
    // Block 1: 01020304 05060708 swaps to 05060708 01020304. Block 2: zeros XOR that cipher block
    // gives 05060708 01020304, which swaps to 01020304 05060708.
    EXPECT_EQ(cipher.toHex(), QByteArray("05060708010203040102030405060708"));
    EXPECT_EQ(ourCbc(ctx, cipher, false), plain);
}

TEST(BlowfishCipher, KeyScheduleUsesAtMost72BytesAndCyclesShortKeys) {
    // Both keys share the same 72 leading bytes and differ only after them, so equal contexts show
    // the extra bytes are ignored.
    const QByteArray long1 = randomBytes(72, 1) + "tail one";
    const QByteArray long2 = randomBytes(72, 1) + "another, longer tail";
    EXPECT_EQ(BlowfishContext::keyed(long1), BlowfishContext::keyed(long2));
    // These keys share 71 bytes and differ in the 72nd, which must still change the schedule.
    EXPECT_FALSE(BlowfishContext::keyed(randomBytes(71, 1) + "x") ==
                 BlowfishContext::keyed(randomBytes(71, 1) + "y"));
    // A short key is repeated to fill the schedule, so "k" and "kkkk" produce the same cycle.
    EXPECT_EQ(BlowfishContext::keyed("k"), BlowfishContext::keyed("kkkk"));
}

TEST(BlowfishCipher, EmptyKeyKeepsTheInitialValuesWhichStillEncipher) {
    EXPECT_EQ(BlowfishContext::keyed({}), BlowfishContext::initial());
    const QByteArray plain = hex("0102030405060708");
    // The initial tables still make a working cipher whose output differs from the keyless
    // context's plain swapping.
    EXPECT_NE(ourCbc(BlowfishContext::initial(), plain, true),
              ourCbc(BlowfishContext::keyless(), plain, true));
}

// Against OpenSSL's Blowfish on random keys of 1 to 72 bytes and data of many lengths
// (deciphering takes four blocks at a time, so lengths around multiples of 32 matter).
TEST(BlowfishCipher, MatchesOpenSslOnRandomKeysAndData) {
    // A fixed seed keeps every round reproducible.
    QRandomGenerator gen(20240611);
    for (int round = 0; round < 60; ++round) {
        // 1 + bounded(72) gives key lengths from 1 to 72.
        const QByteArray key = randomBytes(1 + gen.bounded(72), gen.generate());
        // The first 20 rounds use 0 to 19 blocks and the rest use 1 to 399 blocks, so both very
        // short lengths and lengths around multiples of four blocks occur.
        const qint64 blocks = round < 20 ? round : gen.bounded(1, 400);
        const QByteArray data = randomBytes(8 * blocks, gen.generate());
        const BlowfishContext ctx = BlowfishContext::keyed(key);
        const QByteArray expected = opensslCbc(key, data, true);
        ASSERT_EQ(ourCbc(ctx, data, true), expected) << "round " << round;
        // Deciphering OpenSSL's output must restore the original data.
        ASSERT_EQ(ourCbc(ctx, expected, false), data) << "round " << round;
    }
}

TEST(BlowfishCipher, CbcCarriesItsChainAcrossPieces) {
    const BlowfishContext ctx = BlowfishContext::keyed("pieces");
    const QByteArray data = randomBytes(8 * 37, 5);
    const QByteArray whole = ourCbc(ctx, data, true);
    for (bool encrypt : {true, false}) {
        QByteArray work = encrypt ? data : whole;
        // A default chain must start where ourCbc starts, because the pieces are compared with its
        // whole-buffer result.
        CbcChain chain;
        auto* p = reinterpret_cast<uchar*>(work.data());
        qint64 at = 0;
        // 8+32+8+40+64+144 = 296 = 8 * 37. Mixing single blocks with multiples of four blocks
        // makes each call pick up a chain that the one before it left.
        for (qint64 len : {8, 32, 8, 40, 64, 144}) {
            if (encrypt)
                cbcEncipher(ctx, chain, p + at, len);
            else
                cbcDecipher(ctx, chain, p + at, len);
            at += len;
        }
        ASSERT_EQ(at, work.size());
        EXPECT_EQ(work, encrypt ? whole : data) << encrypt;
    }
}

TEST(BlowfishWords, AddWrapsAndWordsAreBigEndianWithinRange) {
    // Sums wrap modulo 2^32, so 0xffffffff + 2 gives 1.
    EXPECT_EQ(modEncrypt::UnsignedAdd(0xffffffffu, 2u), 1u);
    EXPECT_EQ(modEncrypt::UnsignedAdd(0x80000000u, 0x80000000u), 0u);

    QByteArray bytes = hex("0102030405");
    // Reads four bytes from offset 1, most significant first: 02 03 04 05.
    EXPECT_EQ(modEncrypt::GetWord(bytes, 1), 0x02030405u);
    modEncrypt::PutWord(0xa1b2c3d4u, bytes, 0);
    // PutWord overwrites bytes 0 to 3 and leaves byte 4.
    EXPECT_EQ(bytes.toHex(), QByteArray("a1b2c3d405"));
    // -1 is negative, 2 would need bytes 2 to 5 of a 5-byte array, and 5 starts past the end; each
    // one makes both functions raise error 9.
    for (qint64 offset : {-1, 2, 5}) {
        try {
            modEncrypt::GetWord(bytes, offset);
            ADD_FAILURE() << offset;
        } catch (const VbError& e) {
            EXPECT_EQ(e.number(), 9);
        }
        EXPECT_THROW(modEncrypt::PutWord(0, bytes, offset), VbError);
    }
}
