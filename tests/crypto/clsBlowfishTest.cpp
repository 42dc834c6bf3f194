/*
 * Tests clsBlowfish against its neighbours: containers made with no key or after key changes,
 * files exchanged with modHEX, the Progress signal's percents on byte arrays and on files, the
 * VbError it raises, and string forms that pass bytes through TextCodec's code page. progressOf
 * and raised wrap one call, so a test can compare the percents it emitted or the error it threw.
 * ourCbc from the shared helpers deciphers a container with a chosen context, so its layout can be
 * checked directly.
 */
#include "CryptoTestUtil.h"

#include "core/VbError.h"
#include "crypto/clsBlowfish.h"
#include "crypto/modHEX.h"
#include "platform/TextCodec.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

using namespace cryptotest;

namespace {

// The connection lasts only while work runs, so later calls on the same object add nothing to the
// returned list.
std::vector<int> progressOf(clsBlowfish& bf, const std::function<void()>& work) {
    std::vector<int> seen;
    const auto connection =
        QObject::connect(&bf, &clsBlowfish::Progress, [&](int& percent) { seen.push_back(percent); });
    work();
    QObject::disconnect(connection);
    return seen;
}

// Both ends are included: range(0, 100) yields 101 values.
std::vector<int> range(int from, int to) {
    std::vector<int> out;
    for (int i = from; i <= to; ++i)
        out.push_back(i);
    return out;
}

// When work throws nothing, this returns a VbError numbered 0, so a test expecting an error fails
// on the number instead of aborting; other exception types pass through.
VbError raised(const std::function<void()>& work) {
    try {
        work();
    } catch (const VbError& e) {
        return e;
    }
    return VbError(0, QStringLiteral("no error"));
}

} // namespace

TEST(clsBlowfish, NewObjectsWithoutKeyUseTheInitialValues) {
    clsBlowfish writer;
    clsBlowfish reader;
    QByteArray bytes("no key at all");
    writer.EncryptByte(bytes);
    // 13 data bytes plus the 12-byte header (two fillers and the length field) make 25, rounded up
    // to whole 8-byte blocks gives 32.
    EXPECT_EQ(bytes.size(), 32);
    // Enciphered with the initial values, not merely swapped.
    EXPECT_EQ(ourCbc(BlowfishContext::initial(), bytes, false).mid(12, 13), QByteArray("no key at all"));
    reader.DecryptByte(bytes);
    EXPECT_EQ(bytes, QByteArray("no key at all"));
}

TEST(clsBlowfish, KeyChangesRebuildTheContextFromTheInitialValues) {
    // Both objects get the same eight filler bytes, so their containers can be compared whole.
    FixedFillers fillers(hex("0102030405060708"));
    clsBlowfish once;
    clsBlowfish changed;
    once.setKey(QStringLiteral("K1"));
    changed.setKey(QStringLiteral("K1"));
    changed.setKey(QStringLiteral("K2"));
    changed.setKey(QStringLiteral("K1"));
    QByteArray a("payload");
    QByteArray b("payload");
    once.EncryptByte(a);
    changed.EncryptByte(b, QStringLiteral("K1"));
    EXPECT_EQ(a, b);

    // An empty Key argument leaves the key in force; setting an empty key drops it.
    QByteArray c("payload");
    changed.EncryptByte(c, QString());
    EXPECT_EQ(c, a);
    changed.setKey(QString());
    QByteArray d("payload");
    changed.EncryptByte(d);
    clsBlowfish fresh;
    QByteArray e("payload");
    fresh.EncryptByte(e);
    EXPECT_EQ(d, e);
}

TEST(clsBlowfish, ReadsAndWritesTheModuleContainers) {
    QTemporaryDir dir;
    const QString src = dir.filePath("src");
    const QByteArray data = randomBytes(100000, 21);
    writeFile(src, data);

    // The key is not plain ASCII, so both classes must turn it into the same bytes for these files
    // to open.
    ASSERT_TRUE(modHEX::EncryptFile(src, dir.filePath("m.bf"), QString::fromUtf8("clé")));
    clsBlowfish bf;
    bf.DecryptFile(dir.filePath("m.bf"), dir.filePath("m.out"), QString::fromUtf8("clé"));
    EXPECT_TRUE(readFile(dir.filePath("m.out")) == data);

    // No key argument: the key given to DecryptFile above stays in force, and modHEX opens the
    // result with that same key.
    bf.EncryptFile(src, dir.filePath("c.bf"));
    ASSERT_TRUE(modHEX::DecryptFile(dir.filePath("c.bf"), dir.filePath("c.out"), QString::fromUtf8("clé")));
    EXPECT_TRUE(readFile(dir.filePath("c.out")) == data);
}

TEST(clsBlowfish, ProgressReportsEachPercentOnceThenHundred) {
    clsBlowfish bf;
    QByteArray bytes(1000, 'a'); // a 1016-byte container
    // 1016 bytes are 127 blocks, more than 100, so each percent from 0 to 100 is reached and
    // reported once.
    EXPECT_EQ(progressOf(bf, [&] { bf.EncryptByte(bytes, QStringLiteral("k")); }), range(0, 100));
    EXPECT_EQ(progressOf(bf, [&] { bf.DecryptByte(bytes); }), range(0, 100));

    QByteArray small(4, 'a'); // a 16-byte container
    EXPECT_EQ(progressOf(bf, [&] { bf.EncryptByte(small); }), (std::vector<int>{0, 50, 100}));
}

TEST(clsBlowfish, FileProgressMatchesTheByteArrayOnes) {
    QTemporaryDir dir;
    const QByteArray data = randomBytes(2500000, 22); // several 1 MiB chunks on disk
    writeFile(dir.filePath("src"), data);
    clsBlowfish bf;
    QByteArray bytes = data;
    const auto inMemory = progressOf(bf, [&] { bf.EncryptByte(bytes, QStringLiteral("k")); });
    const auto onDisk = progressOf(bf, [&] { bf.EncryptFile(dir.filePath("src"), dir.filePath("src.bf")); });
    // Reading the file in chunks does not change the sequence; decrypting the file reproduces it
    // as well.
    EXPECT_EQ(onDisk, inMemory);
    EXPECT_EQ(progressOf(bf, [&] { bf.DecryptFile(dir.filePath("src.bf"), dir.filePath("out")); }), inMemory);
    EXPECT_TRUE(readFile(dir.filePath("out")) == data);
}

TEST(clsBlowfish, HandlerLeavingHundredEndsTheReports) {
    clsBlowfish bf;
    std::vector<int> seen;
    QObject::connect(&bf, &clsBlowfish::Progress, [&](int& percent) {
        seen.push_back(percent);
        // The percent is passed by reference, so the handler can change the value clsBlowfish sees
        // after the emit.
        percent = 100;
    });
    QByteArray bytes(1000, 'a');
    bf.EncryptByte(bytes);
    EXPECT_EQ(seen.front(), 0);
    EXPECT_NE(seen.back(), 100); // no closing 100: the handler already left it there
}

TEST(clsBlowfish, SizeCheckFailureRaisesWithoutTheFinalHundred) {
    clsBlowfish writer;
    // 500 bytes plus the 12 header bytes fill exactly 64 blocks of 8, with no padding.
    QByteArray bytes(500, 'q');
    writer.EncryptByte(bytes, QStringLiteral("right"));
    clsBlowfish reader;
    std::vector<int> seen;
    QObject::connect(&reader, &clsBlowfish::Progress, [&](int& percent) { seen.push_back(percent); });
    const VbError e = raised([&] { reader.DecryptByte(bytes, QStringLiteral("wrong")); });
    EXPECT_EQ(e.number(), vbObjectError);
    EXPECT_EQ(e.description(), QStringLiteral("Wrong password, or the container is damaged (incorrect size "
                                              "descriptor in Blowfish decryption)"));
    ASSERT_FALSE(seen.empty()); // a 512-byte container: 64 blocks, so some percents are skipped
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 98);
}

TEST(clsBlowfish, MissingSourceRaisesTheFixedText) {
    QTemporaryDir dir;
    clsBlowfish bf;
    // Both directions raise the same text, which names EncryptFile even when decrypting.
    for (bool decrypt : {false, true}) {
        const VbError e = raised([&] {
            if (decrypt)
                bf.DecryptFile(dir.filePath("missing.bf"), dir.filePath("out"), QStringLiteral("k"));
            else
                bf.EncryptFile(dir.filePath("missing"), dir.filePath("out.bf"), QStringLiteral("k"));
        });
        EXPECT_EQ(e.number(), vbObjectError);
        EXPECT_EQ(e.description(),
                  QStringLiteral("Error in Skipjack EncryptFile procedure (Source file does not exist)."));
    }
    // Neither failed call leaves an output file behind.
    EXPECT_FALSE(QFile::exists(dir.filePath("out")));
    EXPECT_FALSE(QFile::exists(dir.filePath("out.bf")));
}

TEST(clsBlowfish, StringFormsCarryEveryByteThroughTheCodePage) {
    QByteArray all(256, '\0');
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<char>(i);
    const QString text = TextCodec::fromAnsi(all);
    clsBlowfish bf;
    const QString wrapped = bf.EncryptString(text, QStringLiteral("k"));
    // 256 bytes plus 12 header bytes are 268, padded to 272, and the wrapped string holds one
    // character per container byte.
    EXPECT_EQ(wrapped.size(), 272);
    EXPECT_EQ(bf.DecryptString(wrapped), text);

    // Characters the code page cannot hold make EncryptString raise error number 5.
    EXPECT_EQ(raised([&] { bf.EncryptString(QString::fromUtf8("中文"), QStringLiteral("k")); }).number(), 5);
}
