// The cryptographic service: MD5 (RFC 1321), the RC4 key stream (RFC 6229), the session
// keys and the master key export, random bytes, and a missing provider.
#include "mail/CryptoCls.h"
#include "ScriptedMessageBoxes.h"
#include "core/Globals.h"
#include "core/VbError.h"
#include "platform/Shell.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

// The seven RFC 1321 inputs, the empty string among them, compared as lowercase hex digests.
TEST(CryptoCls, Md5Rfc1321Suite) {
    CryptoCls crypto;
    // Without a provider MD5_Hash gives an empty result, as the last test shows, so the suite
    // would fail for a reason other than the hashing.
    ASSERT_TRUE(crypto.hasProvider());
    const QList<QPair<QByteArray, QByteArray>> suite = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [in, digest] : suite)
        EXPECT_EQ(crypto.MD5_Hash(in).toHex(), digest) << in.constData();
}

// RFC 6229 key streams, read in uneven pieces so the stream must run on across calls.
TEST(CryptoCls, Rc4Rfc6229KeyStreams) {
    struct Vector {
        QByteArray key;
        QList<QPair<int, QByteArray>> stream; // offset, 16 bytes
    };
    const QList<Vector> vectors = {
        {"0102030405",
         {{0, "b2396305f03dc027ccc3524a0a1118a8"},
          {16, "6982944f18fc82d589c403a47a0d0919"},
          {240, "28cb1132c96ce286421dcaadb8b69eae"},
          {256, "1cfcf62b03eddb641d77dfcf7f8d8c93"},
          {4080, "068326a2118416d21f9d04b2cd1ca050"},
          {4096, "ff25b58995996707e51fbdf08b34d875"}}},
        {"01020304050607",
         {{0, "293f02d47f37c9b633f2af5285feb46b"},
          {240, "914f02531c9218810df60f67e338154c"},
          {4096, "e74b0b9731227fd37c0ec08a47ddd8b8"}}},
        {"0102030405060708",
         {{0, "97ab8a1bf0afb96132f2f67258da15a8"},
          {256, "d0a990ff2c05fef5b90373c9ff4b870a"},
          {4080, "d5fa5a3469d29aaaf83d23589db8c85b"}}},
        {"0102030405060708090a",
         {{0, "ede3b04643e586cc907dc21851709902"},
          {16, "03516ba78f413beb223aa5d4d2df6711"},
          {4096, "08b6be45124a43e2eb77953f84dc8553"}}},
        {"0102030405060708090a0b0c0d0e0f10",
         {{0, "9ac7cc9a609d1ef7b2932899cde41b97"},
          {16, "5248c4959014126a6e8a84f11d1a9e1c"},
          {240, "065902e4b620f6cc36c8589f66432f2b"},
          {256, "d39d566bc6bce3010768151549f3873f"},
          {4080, "ff38265c1642c1abe8d3c2fe5e572bf8"},
          {4096, "a36a4c301ae8ac13610ccbc12256cacc"}}},
        {"0102030405060708090a0b0c0d0e0f101112131415161718",
         {{0, "0595e57fe5f0bb3c706edac8a4b2db11"}, {4080, "29a0b8aed54a132324c62e423f54b4c8"}}},
        {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20",
         {{0, "eaa6bd25880bf93d3f5d1e4ca2611d91"},
          {16, "cfa45c9f7e714b54bdfa80027cb14380"},
          {240, "114ae344ded71b35f2e60febad727fd8"},
          {4096, "f3e4c0a2e02d1d01f7f0a74618af2b48"}}},
    };
    CryptoProvider provider;
    ASSERT_TRUE(provider.isOpen());
    for (const Vector& v : vectors) {
        Rc4Stream rc4(provider, QByteArray::fromHex(v.key));
        ASSERT_TRUE(rc4.isValid());
        QByteArray stream;
        // Piece sizes follow piece * 3 mod 97 + 1: 1, 4, 13, 40, 25, 76, and so on. Calls
        // therefore end at odd offsets, and the stream must carry on between them. The loop stops
        // once 4112 bytes, the last vector's 4096 + 16, are in hand.
        for (int piece = 1; stream.size() < 4112; piece = piece * 3 % 97 + 1)
            stream += rc4.transform(QByteArray(piece, '\0'));
        for (const auto& [offset, bytes] : v.stream)
            EXPECT_EQ(stream.mid(offset, 16).toHex(), bytes) << v.key.constData() << " @" << offset;
    }
}

TEST(CryptoCls, CreateKeyMakesTheRc4KeyFromTheMd5OfItsData) {
    CryptoCls crypto;
    CryptoProvider provider;
    const QByteArray data = "key material";
    // Both keys come from the same data, so the write stream encrypts and the read stream decrypts
    // with one MD5-derived key.
    crypto.CreateKey(CryptoCls::WriteKey, data);
    crypto.CreateKey(CryptoCls::ReadKey, data);
    Rc4Stream reference(provider, QCryptographicHash::hash(data, QCryptographicHash::Md5));
    const QByteArray plain = "The quick brown fox jumps over the lazy dog";
    // Encrypting in two calls must equal one pass of the reference, so the write stream keeps its
    // position between calls.
    QByteArray cipher = crypto.RC4_Encrypt(plain.left(10));
    cipher += crypto.RC4_Encrypt(plain.mid(10));
    EXPECT_EQ(cipher, reference.transform(plain));
    // The read key has its own stream starting at zero: the 43 bytes the write stream has used do
    // not shift it.
    EXPECT_EQ(crypto.RC4_Decrypt(cipher), plain);
}

TEST(CryptoCls, WithoutKeysDataPassesUnchanged) {
    CryptoCls crypto;
    // Before CreateKey is called, both directions return the data as given.
    EXPECT_EQ(crypto.RC4_Encrypt("abc"), QByteArray("abc"));
    EXPECT_EQ(crypto.RC4_Decrypt("abc"), QByteArray("abc"));
}

TEST(CryptoCls, ExportKeyBlobEncryptsTheMasterKeyToTheServer) {
    // A 1024-bit key has a 128-byte modulus, which is why the encrypted blob below must be 128
    // bytes.
    EVP_PKEY* raw = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t(1024));
    ASSERT_NE(raw, nullptr);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(raw, EVP_PKEY_free);
    BIGNUM* n = nullptr;
    ASSERT_TRUE(EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_RSA_N, &n));
    QByteArray modulus(BN_num_bytes(n), '\0');
    BN_bn2bin(n, reinterpret_cast<unsigned char*>(modulus.data()));
    BN_free(n);

    CryptoCls crypto;
    QByteArray random;
    EXPECT_TRUE(crypto.GenerateRandomBytes(32, random));
    ASSERT_EQ(random.size(), 32);
    // ExportKeyBlob rewrites master, readKey and writeKey through its reference arguments.
    QByteArray master = random, readKey, writeKey;
    const QByteArray challenge = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    const QByteArray connectionId = "conn-id-16-bytes";
    const QByteArray encrypted = crypto.ExportKeyBlob(master, readKey, writeKey, challenge, connectionId,
                                                      CryptoBlob::publicKeyBlob(modulus));
    const auto md5 = [](const QByteArray& b) { return QCryptographicHash::hash(b, QCryptographicHash::Md5); };
    // The master key becomes the 16-byte MD5 of the 32 random bytes. Each session key is the MD5
    // of the master, a direction digit, the challenge and the connection id, with 0 for the read
    // key and 1 for the write key.
    EXPECT_EQ(master, md5(random));
    EXPECT_EQ(readKey, md5(master + "0" + challenge + connectionId));
    EXPECT_EQ(writeKey, md5(master + "1" + challenge + connectionId));
    ASSERT_EQ(encrypted.size(), 128);

    // The server's private key (PKCS #1 block type 2) gives the master key back.
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(key.get(), nullptr),
                                                                    EVP_PKEY_CTX_free);
    ASSERT_GT(EVP_PKEY_decrypt_init(ctx.get()), 0);
    ASSERT_GT(EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING), 0);
    // The buffer is larger than a 128-byte block can decrypt to; the true length comes back in
    // length.
    QByteArray decrypted(256, '\0');
    size_t length = decrypted.size();
    ASSERT_GT(EVP_PKEY_decrypt(ctx.get(), reinterpret_cast<unsigned char*>(decrypted.data()), &length,
                               reinterpret_cast<const unsigned char*>(encrypted.constData()),
                               encrypted.size()),
              0);
    decrypted.truncate(qsizetype(length));
    EXPECT_EQ(decrypted, master);

    // The session keys are plain RC4 keys: what RC4 over the read key made decrypts.
    CryptoProvider provider;
    // The server encrypts what it sends with the client's read key and decrypts what it receives
    // with the client's write key.
    Rc4Stream serverWrite(provider, readKey);
    EXPECT_EQ(crypto.RC4_Decrypt(serverWrite.transform("220 ready\r\n")), QByteArray("220 ready\r\n"));
    Rc4Stream serverRead(provider, writeKey);
    EXPECT_EQ(serverRead.transform(crypto.RC4_Encrypt("EHLO host\r\n")), QByteArray("EHLO host\r\n"));
}

TEST(CryptoCls, ExportKeyBlobWithAMalformedKeyGivesNothing) {
    CryptoCls crypto;
    QByteArray master(32, 'x'), readKey, writeKey;
    // A blob that cannot be parsed gives an empty result, yet master is still rewritten to 16
    // bytes, so the MD5 of the master happens even when the export fails.
    EXPECT_TRUE(crypto.ExportKeyBlob(master, readKey, writeKey, "c", "i", "not a blob").isEmpty());
    EXPECT_EQ(master.size(), 16);
}

TEST(CryptoCls, RandomBytesDiffer) {
    CryptoCls crypto;
    QByteArray a, b;
    // Two draws of 16 random bytes match only by a vanishing chance, so equality would mean the
    // source repeats.
    EXPECT_TRUE(crypto.GenerateRandomBytes(16, a));
    EXPECT_TRUE(crypto.GenerateRandomBytes(16, b));
    EXPECT_EQ(a.size(), 16);
    EXPECT_NE(a, b);
}

TEST(CryptoCls, MissingProviderOffersTheDownloadAndFailsQuietly) {
    QTemporaryDir emptyModules;
    const QByteArray saved = qgetenv("OPENSSL_MODULES");
    // Pointing the OpenSSL module path at an empty directory keeps the provider from loading. The
    // old value is put back right after construction, because the failure is decided there and the
    // later calls keep it.
    qputenv("OPENSSL_MODULES", emptyModules.path().toUtf8());
    AppTitle = "Brevant Backup 1.0";
    ScriptedMessageBoxes boxes;
    // Answering Yes to the single message box should open the download page once through the
    // replaced opener and run the close callback given to the constructor.
    boxes.answers << MsgBox::vbYes;
    QList<QUrl> opened;
    Shell::setOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    bool closed = false;
    CryptoCls crypto([&] { closed = true; });
    if (saved.isNull())
        qunsetenv("OPENSSL_MODULES");
    else
        qputenv("OPENSSL_MODULES", saved);

    EXPECT_FALSE(crypto.hasProvider());
    ASSERT_EQ(boxes.asked.size(), 1);
    EXPECT_EQ(boxes.asked[0].text, CryptoCls::providerMissingText());
    EXPECT_EQ(boxes.asked[0].style, MsgBox::vbYesNo | MsgBox::vbCritical);
    EXPECT_EQ(boxes.asked[0].title, AppTitle);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toString(), CryptoCls::downloadPage());
    EXPECT_TRUE(closed);

    QByteArray fill;
    // Without a provider GenerateRandomBytes returns false but still sizes the buffer to the
    // request, MD5_Hash gives nothing, and CreateKey raises with a message naming the hash step.
    EXPECT_FALSE(crypto.GenerateRandomBytes(8, fill));
    EXPECT_EQ(fill.size(), 8);
    EXPECT_TRUE(crypto.MD5_Hash("abc").isEmpty());
    try {
        crypto.CreateKey(CryptoCls::ReadKey, "x");
        FAIL() << "no error raised";
    } catch (const VbError& e) {
        EXPECT_EQ(e.description(), "Could not create a Hash Object (CryptCreateHash API)");
    }
}
