/*
 * Tests the container format that modHEX reads and writes, both from byte arrays and from files. A
 * container for N data bytes takes BfContainer::containerSize(N) bytes, which is N + 12 rounded up
 * to a multiple of 8: two filler words, the length, then the data and padding, all enciphered in
 * CBC. keyedContainer and keylessContainer build containers from plainContainer layouts without
 * calling modHEX, so reading is checked against bytes that the code under test did not write. The
 * Container fixture gives each test a fresh temporary folder and the expectError helper. Several
 * tests compare entries() with the expected names, showing that failures and cancellations leave
 * no temporary file and no changed target.
 */
#include "CryptoTestUtil.h"

#include "core/VbError.h"
#include "crypto/BfContainer.h"
#include "crypto/modHEX.h"
#include "platform/TextCodec.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using namespace cryptotest;
using modHEX::ContainerForm;

namespace {

class Container : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir_.filePath(name); }
    // Hidden files are listed too, so a temporary file whose name starts with a dot would still be
    // caught.
    QStringList entries() const { return QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden); }

    // Expects `call` to raise `number` (and `description` when given).
    template <class Fn> static void expectError(Fn&& call, qint32 number, const char* description = nullptr) {
        // call must raise a VbError; any other exception escapes into the test and fails it there.
        try {
            call();
            ADD_FAILURE() << "no error raised";
        } catch (const VbError& e) {
            // The description is streamed out so that a wrong number shows which error came
            // instead.
            EXPECT_EQ(e.number(), number) << e.description().toStdString();
            if (description) {
                EXPECT_EQ(e.description(), QString::fromLatin1(description));
            }
        }
    }

    // QTemporaryDir removes the folder and its files when the fixture is destroyed.
    QTemporaryDir dir_;
};

// A container made by the test itself: the given plain container, enciphered keyed with
// the password's bytes or by the keyless swap/XOR rule.
QByteArray keyedContainer(const QByteArray& plain, const QString& password) {
    return ourCbc(BlowfishContext::keyed(TextCodec::passwordBytes(password)), plain, true);
}

QByteArray keylessContainer(const QByteArray& plain) {
    QByteArray out = plain;
    // The chain starts as eight zero bytes.
    QByteArray previous(8, '\0');
    for (qsizetype at = 0; at < out.size(); at += 8) {
        QByteArray block = out.mid(at, 8);
        for (int i = 0; i < 8; ++i)
            block[i] = static_cast<char>(block[i] ^ previous[i]);
        // Each block is XORed with the previous output block and then has its two 4-byte halves
        // swapped, which is the keyless cipher's whole effect as shown in the cipher tests.
        block = block.mid(4, 4) + block.left(4);
        out.replace(at, 8, block);
        // The chain carries the output block forward, as CBC enciphering does.
        previous = block;
    }
    return out;
}

} // namespace

TEST_F(Container, SizesFollowTheDataLength) {
    // Example: N = 5 gives 5 + 12 = 17, which rounds up to 24, while N = 4 gives exactly 16.
    const struct {
        qint64 n;
        qint64 t;
    } cases[] = {{0, 16}, {1, 16}, {4, 16}, {5, 24}, {12, 24}, {13, 32}, {100, 112}, {101, 120}};
    for (const auto& c : cases) {
        QByteArray bytes(c.n, 'x');
        modHEX::EncryptBytes(bytes, QStringLiteral("pw"));
        EXPECT_EQ(bytes.size(), c.t) << c.n;
        EXPECT_EQ(BfContainer::containerSize(c.n), c.t);
        modHEX::DecryptBytes(bytes, QStringLiteral("pw"));
        EXPECT_EQ(bytes, QByteArray(c.n, 'x'));
    }
}

// Known answer computed with `openssl enc -bf-cbc -nopad` under a zero IV: fillers from
// the bytes 11 22 .. 88 (the second with bit 31 cleared), length 7, "Brevant", padding.
TEST_F(Container, KnownAnswerBytes) {
    // FixedFillers makes the two filler words predictable for the rest of the test, so the output
    // is fixed.
    FixedFillers fillers(hex("1122334455667788"));
    QByteArray bytes("Brevant");
    modHEX::EncryptBytes(bytes, QStringLiteral("0123456789abcdef"));
    EXPECT_EQ(bytes.toHex(), QByteArray("6cddf22e4646eba09a4fa7f8fdd0006eea5392b89d2dbf6e"));

    // The file path must give the same bytes as EncryptBytes for the same data and fillers.
    writeFile(path("a"), "Brevant");
    ASSERT_TRUE(modHEX::EncryptFile(path("a"), path("a.bf"), QStringLiteral("0123456789abcdef")));
    EXPECT_EQ(readFile(path("a.bf")), bytes);
}

TEST_F(Container, MatchesOpenSslOverTheWholeLayout) {
    // All-ones filler bytes show up as 0x7fffffff below, so bit 31 of each filler word is cleared.
    FixedFillers fillers(hex("ffffffffffffffff"));
    const QString password = QString::fromUtf8("sécret€"); // Windows-1252 bytes
    const QByteArray data = randomBytes(70000, 3);
    QByteArray bytes = data;
    modHEX::EncryptBytes(bytes, password);
    // 70000 + 12 = 70012, which rounds up to 70016.
    const QByteArray plain = plainContainer(data, 0x7fffffffu, 0x7fffffffu, 70000, 70016);
    EXPECT_EQ(bytes, opensslCbc(QByteArray("s\xe9"
                                           "cret\x80"),
                                plain, true));
}

TEST_F(Container, FileRoundTripsAtBlockAndChunkBoundaries) {
    // The sizes sit around the 16-byte minimum, around the points where N + 12 crosses a block or
    // 65536, and beyond several 1 MiB chunks.
    const qint64 sizes[] = {0,  1,  3,          4,          5,     11,        12,
                            19, 20, 65536 - 12, 65536 - 11, 65536, 65536 + 4, 3 * 1048576 + 5};
    for (qint64 n : sizes) {
        const QByteArray data = randomBytes(n, static_cast<quint32>(n));
        writeFile(path("src"), data);
        ASSERT_TRUE(modHEX::EncryptFile(path("src"), path("src.bf"), QStringLiteral("pass word")));
        const QByteArray container = readFile(path("src.bf"));
        EXPECT_EQ(container.size(), BfContainer::containerSize(n)) << n;
        // Set to the opposite value first, so the check below shows that DecryptFile wrote it.
        ContainerForm form = ContainerForm::Keyless;
        ASSERT_TRUE(modHEX::DecryptFile(path("src.bf"), path("out"), QStringLiteral("pass word"), {}, &form));
        EXPECT_EQ(form, ContainerForm::Keyed);
        EXPECT_TRUE(readFile(path("out")) == data) << n;
        QByteArray inMemory = container;
        modHEX::DecryptBytes(inMemory, QStringLiteral("pass word"));
        EXPECT_TRUE(inMemory == data) << n;
    }
    // QDir sorts the names, so the list compares in this order.
    EXPECT_EQ(entries(), (QStringList{"out", "src", "src.bf"})); // no temporary files left
}

TEST_F(Container, ByteArrayContainersOpenAsFiles) {
    QByteArray bytes = randomBytes(1000, 9);
    modHEX::EncryptBytes(bytes, QString());
    // A container made in memory opens through DecryptFile, so both paths read one format.
    writeFile(path("c.bf"), bytes);
    ASSERT_TRUE(modHEX::DecryptFile(path("c.bf"), path("c"), QString()));
    EXPECT_EQ(readFile(path("c")), randomBytes(1000, 9));
}

TEST_F(Container, FillersAreRandomAndInRange) {
    writeFile(path("a"), "same data");
    ASSERT_TRUE(modHEX::EncryptFile(path("a"), path("1.bf"), QStringLiteral("pw")));
    ASSERT_TRUE(modHEX::EncryptFile(path("a"), path("2.bf"), QStringLiteral("pw")));
    // Two runs over the same data differ only through the random fillers.
    EXPECT_NE(readFile(path("1.bf")), readFile(path("2.bf")));
    for (const char* name : {"1.bf", "2.bf"}) {
        const QByteArray plain = ourCbc(BlowfishContext::keyed("pw"), readFile(path(name)), false);
        // Bytes 3 and 7 keep bit 7 clear, which matches the 0x7fffffff fillers seen above.
        EXPECT_EQ(static_cast<uchar>(plain[3]) & 0x80, 0);
        EXPECT_EQ(static_cast<uchar>(plain[7]) & 0x80, 0);
        ASSERT_TRUE(modHEX::DecryptFile(path(name), path("back"), QStringLiteral("pw")));
        EXPECT_EQ(readFile(path("back")), QByteArray("same data"));
    }
}

TEST_F(Container, FailingRandomSourceWritesNothing) {
    // The override makes the filler source report failure until it goes out of scope.
    FillerSource::ScopedOverride broken([](uchar*, int) { return false; });
    writeFile(path("a"), "data");
    expectError([&] { modHEX::EncryptFile(path("a"), path("a.bf"), QStringLiteral("pw")); }, vbObjectError);
    // Neither a target nor a temporary file is left behind.
    EXPECT_EQ(entries(), QStringList{"a"});
}

TEST_F(Container, KeylessContainersOpenWithAnyPassword) {
    const QByteArray data = randomBytes(5000, 11);
    // 5000 + 12 = 5012, which rounds up to 5016.
    writeFile(path("old.bf"), keylessContainer(plainContainer(data, 123, 456, 5000, 5016)));
    // A null password, an ASCII one and a non-Latin one must all give the same result.
    for (const QString& password : {QString(), QStringLiteral("whatever"), QString::fromUtf8("密码")}) {
        ContainerForm form = ContainerForm::Keyed;
        ASSERT_TRUE(modHEX::DecryptFile(path("old.bf"), path("old"), password, {}, &form));
        EXPECT_EQ(form, ContainerForm::Keyless);
        EXPECT_TRUE(readFile(path("old")) == data);
        QByteArray bytes = readFile(path("old.bf"));
        // DecryptBytes also returns the form it found.
        EXPECT_EQ(modHEX::DecryptBytes(bytes, password), ContainerForm::Keyless);
        EXPECT_TRUE(bytes == data);
    }
}

TEST_F(Container, WrongPasswordFailsTheSizeCheckAndKeepsTheTarget) {
    writeFile(path("a"), randomBytes(3000, 4));
    ASSERT_TRUE(modHEX::EncryptFile(path("a"), path("a.bf"), QStringLiteral("right")));
    writeFile(path("target"), "precious");
    // Under the wrong key, the length field comes out outside the range allowed for the container
    // size, so the call raises and the target keeps its content.
    expectError(
        [&] { modHEX::DecryptFile(path("a.bf"), path("target"), QStringLiteral("wrong")); }, vbObjectError,
        "Wrong password, or the container is damaged (incorrect size descriptor in Blowfish decryption)");
    EXPECT_EQ(readFile(path("target")), QByteArray("precious"));
    EXPECT_EQ(entries(), (QStringList{"a", "a.bf", "target"}));

    QByteArray bytes = readFile(path("a.bf"));
    expectError(
        [&] { modHEX::DecryptBytes(bytes, QStringLiteral("wrong")); }, vbObjectError,
        "Wrong password, or the container is damaged (incorrect size descriptor in Blowfish decryption)");
    // A failed DecryptBytes leaves its input as it was.
    EXPECT_EQ(bytes, readFile(path("a.bf")));
}

// The format holds no check value: a container whose first blocks happen to fit under a
// wrong password is read without an error, and nothing claims the password was right.
TEST_F(Container, LengthFieldThatFitsByChanceIsNotAPasswordCheck) {
    const QByteArray data = randomBytes(64, 6);
    // 64 + 12 = 76, which rounds up to 80.
    const QByteArray underRight = keyedContainer(plainContainer(data, 1, 2, 64, 80), QStringLiteral("right"));
    const QByteArray underWrong = keyedContainer(plainContainer(data, 1, 2, 64, 80), QStringLiteral("wrong"));
    // The first two blocks come from the wrong-password container, so the fillers and the length
    // decipher to 64 under "wrong". The rest comes from "right" and deciphers to other bytes.
    writeFile(path("x.bf"), underWrong.left(16) + underRight.mid(16));
    ContainerForm form = ContainerForm::Keyless;
    ASSERT_TRUE(modHEX::DecryptFile(path("x.bf"), path("x"), QStringLiteral("wrong"), {}, &form));
    EXPECT_EQ(form, ContainerForm::Keyed);
    EXPECT_EQ(readFile(path("x")).size(), 64);
    EXPECT_NE(readFile(path("x")), data);
}

// T - N must lie between 12 and 19; anything else, a negative length included, is refused
// and leaves the target alone.
TEST_F(Container, SizeCheckTable) {
    // Example: with T = 24, N = 12 leaves 12 and N = 5 leaves 19, so both are accepted, while N =
    // 13 leaves 11 and N = 4 leaves 20, so both are refused. A negative N is refused even where T
    // - N alone would fit.
    const struct {
        qint64 t;
        qint32 n;
        bool accepted;
    } cases[] = {{24, 13, false}, {24, 12, true},  {24, 5, true},
                 {24, 4, false},  {16, 4, true},   {16, 0, true},
                 {16, -1, false}, {16, -3, false}, {32, -2147483647 - 1, false}};
    for (const auto& c : cases) {
        // The container holds T - 12 data bytes after the 12-byte header, and max keeps that count
        // from going negative.
        const QByteArray data = randomBytes(std::max<qint64>(0, c.t - 12), 8);
        writeFile(path("c.bf"), keyedContainer(plainContainer(data, 5, 6, c.n, c.t), QStringLiteral("pw")));
        writeFile(path("target"), "old");
        const auto call = [&] { modHEX::DecryptFile(path("c.bf"), path("target"), QStringLiteral("pw")); };
        if (c.accepted) {
            call();
            // Only the first N stored bytes reach the target.
            EXPECT_EQ(readFile(path("target")), data.left(c.n)) << c.t << " " << c.n;
        } else {
            expectError(call, vbObjectError,
                        "Wrong password, or the container is damaged (incorrect size descriptor in Blowfish "
                        "decryption)");
            EXPECT_EQ(readFile(path("target")), QByteArray("old")) << c.t << " " << c.n;
        }
    }
}

TEST_F(Container, TruncatedContainersRaiseOutOfRange) {
    // 0, 8 and 15 are below the 16-byte minimum and 17 and 23 are not whole blocks; each raises
    // error 9 and leaves the target as it was.
    for (qint64 size : {0, 8, 15, 17, 23}) {
        writeFile(path("c.bf"), QByteArray(size, 'z'));
        writeFile(path("target"), "old");
        expectError([&] { modHEX::DecryptFile(path("c.bf"), path("target"), QStringLiteral("pw")); }, 9);
        EXPECT_EQ(readFile(path("target")), QByteArray("old"));
        QByteArray bytes(size, 'z');
        expectError([&] { modHEX::DecryptBytes(bytes, QStringLiteral("pw")); }, 9);
    }
    EXPECT_EQ(entries(), (QStringList{"c.bf", "target"}));
}

TEST_F(Container, MissingSourceWritesNothingAndSaysSo) {
    writeFile(path("target"), "old");
    // A missing source makes both functions return false instead of raising.
    EXPECT_FALSE(modHEX::EncryptFile(path("nope"), path("target"), QStringLiteral("pw")));
    EXPECT_FALSE(modHEX::DecryptFile(path("nope.bf"), path("target"), QStringLiteral("pw")));
    // A folder given as the source is refused in the same way.
    EXPECT_FALSE(modHEX::EncryptFile(dir_.path(), path("target"), QStringLiteral("pw"))); // a folder
    EXPECT_EQ(readFile(path("target")), QByteArray("old"));
}

TEST_F(Container, SamePathAsSourceAndTarget) {
    const QByteArray data = randomBytes(200000, 12);
    writeFile(path("f"), data);
    // Encrypting a file onto itself must still yield a full container, and decrypting it back in
    // place must restore the data.
    ASSERT_TRUE(modHEX::EncryptFile(path("f"), path("f"), QStringLiteral("pw")));
    EXPECT_EQ(readFile(path("f")).size(), BfContainer::containerSize(200000));
    ASSERT_TRUE(modHEX::DecryptFile(path("f"), path("f"), QStringLiteral("pw")));
    EXPECT_TRUE(readFile(path("f")) == data);
}

TEST_F(Container, UnwritableTargetRaisesAndLeavesTheSource) {
    writeFile(path("a"), "data");
    // A target folder that does not exist raises error 75, the source stays as it was and nothing
    // is created.
    expectError([&] { modHEX::EncryptFile(path("a"), path("no/such/folder/a.bf"), QStringLiteral("pw")); },
                75);
    EXPECT_EQ(readFile(path("a")), QByteArray("data"));
    EXPECT_EQ(entries(), QStringList{"a"});
}

TEST_F(Container, SourceBeyondTheFormatLimitIsRefused) {
    {
        QFile big(path("big"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        // One byte over MaxDataLength, the largest data length the format allows.
        ASSERT_TRUE(big.resize(BfContainer::MaxDataLength + 1)); // sparse: no disk used
    }
    writeFile(path("big.bf"), "old");
    // Refused with vbObjectError, which leaves the old target and adds no file.
    expectError([&] { modHEX::EncryptFile(path("big"), path("big.bf"), QStringLiteral("pw")); },
                vbObjectError);
    EXPECT_EQ(readFile(path("big.bf")), QByteArray("old"));
    EXPECT_EQ(entries(), (QStringList{"big", "big.bf"}));
}

TEST_F(Container, ProgressComesEvery64KiBAndCanCancel) {
    // Worked size: 2621443 + 12 = 2621455, which rounds up to 2621456, just over 40 steps of
    // 65536.
    const qint64 n = 2621443; // several 1 MiB chunks: reading and writing run beside the cipher
    writeFile(path("a"), randomBytes(n, 13));
    std::vector<qint64> seen;
    ASSERT_TRUE(
        modHEX::EncryptFile(path("a"), path("a.bf"), QStringLiteral("pw"), [&](qint64 done, qint64 total) {
            EXPECT_EQ(total, BfContainer::containerSize(n));
            seen.push_back(done);
        }));
    ASSERT_FALSE(seen.empty());
    // The reports start at 0 and end at the full container size.
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), BfContainer::containerSize(n));
    // No gap between two reports is larger than 64 KiB.
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_LE(seen[i] - seen[i - 1], 65536);
    EXPECT_GE(seen.size(), 40u);

    // A callback that throws cancels: the old target stays, no temporary file remains.
    const QByteArray before = readFile(path("a.bf"));
    for (bool decrypt : {false, true}) {
        int calls = 0;
        // Throws on the twentieth report, partway through the data.
        const auto cancel = [&](qint64, qint64) {
            if (++calls == 20)
                throw std::runtime_error("cancelled");
        };
        // Decrypting onto its own source must also leave the container unchanged when cancelled.
        if (decrypt)
            EXPECT_THROW(modHEX::DecryptFile(path("a.bf"), path("a.bf"), QStringLiteral("pw"), cancel),
                         std::runtime_error);
        else
            EXPECT_THROW(modHEX::EncryptFile(path("a"), path("a.bf"), QStringLiteral("pw"), cancel),
                         std::runtime_error);
        // The exception passes through unchanged and the old target bytes stay in place.
        EXPECT_EQ(readFile(path("a.bf")), before);
        EXPECT_EQ(entries(), (QStringList{"a", "a.bf"}));
    }
}

TEST_F(Container, UnicodePasswordsKeyWithTheirUtf8Bytes) {
    const QString password = QString::fromUtf8("пароль");
    QByteArray bytes("text");
    modHEX::EncryptBytes(bytes, password);
    // Deciphering with the UTF-8 bytes as the key gives, at offset 8, the length 4 stored low byte
    // first and then "text".
    EXPECT_EQ(ourCbc(BlowfishContext::keyed(password.toUtf8()), bytes, false).mid(8, 8),
              QByteArray("\x04\0\0\0text", 8));
}
