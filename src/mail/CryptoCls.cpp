/*
 * Implements the per-connection crypto service on the private OpenSSL context that CryptoProvider
 * holds. ExportKeyBlob drives the key setup: it derives the master, read and write RC4 keys
 * through CreateKey and MD5_Hash. It then encrypts the hashed master key with the server's RSA
 * key, which importPublicKey decodes from a PUBLICKEYBLOB. After that, RC4_Encrypt and RC4_Decrypt
 * run the write and read key streams, whose state carries from call to call. Library errors are
 * either raised as VbError through raiseStep or cleared with lastCryptoError so they do not linger
 * on the thread's error queue.
 */
#include "mail/CryptoCls.h"

#include "core/Globals.h"
#include "core/VbError.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <QDateTime>
#include <QRandomGenerator>

#include <algorithm>

namespace {
// Lets unique_ptr free each OpenSSL object with its own free function, so every early return
// releases what was built so far.
template <class T, void (*Free)(T*)> struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using MdPtr = std::unique_ptr<EVP_MD, Deleter<EVP_MD, EVP_MD_free>>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, EVP_MD_CTX_free>>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using BnPtr = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;
using ParamBldPtr = std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>>;
using ParamPtr = std::unique_ptr<OSSL_PARAM, Deleter<OSSL_PARAM, OSSL_PARAM_free>>;

const auto* bytes(const QByteArray& b) {
    return reinterpret_cast<const unsigned char*>(b.constData());
}

// Reads a little-endian 32-bit value at pos, and the caller checks the size beforehand.
quint32 le32(const QByteArray& b, int pos) {
    return quint32(quint8(b[pos])) | quint32(quint8(b[pos + 1])) << 8 | quint32(quint8(b[pos + 2])) << 16 |
           quint32(quint8(b[pos + 3])) << 24;
}

QByteArray reversed(QByteArray b) {
    std::reverse(b.begin(), b.end());
    return b;
}

[[noreturn]] void raiseStep(const char* description) {
    // Masks the failed step's library code to a non-negative qint32. lastCryptoError also clears
    // the thread's error queue.
    const auto code = static_cast<qint32>(lastCryptoError() & 0x7FFFFFFF);
    throw VbError(code, QString::fromLatin1(description), QStringLiteral("CryptoCls"));
}

// The server's RSA key from a PUBLICKEYBLOB; null when the blob is not one.
PkeyPtr importPublicKey(ossl_lib_ctx_st* ctx, const QByteArray& blob) {
    // A blob needs the 20 header bytes, type byte 0x06 first and the RSA1 tag at offset 8. The bit
    // length sits at offset 12 and the exponent at offset 16.
    if (blob.size() < 20 || quint8(blob[0]) != 0x06 || blob.mid(8, 4) != QByteArrayLiteral("RSA1"))
        return {};
    const quint32 bits = le32(blob, 12);
    const quint32 exponent = le32(blob, 16);
    // The modulus must fill the rest of the blob exactly. Example: 1024 bits need 128 bytes, which
    // makes a 148-byte blob.
    if (bits == 0 || bits % 8 != 0 || quint32(blob.size() - 20) != bits / 8)
        return {};
    const QByteArray modulus = blob.mid(20);
    // The blob holds the modulus least significant byte first, hence the little-endian conversion.
    BnPtr n(BN_lebin2bn(bytes(modulus), static_cast<int>(modulus.size()), nullptr));
    BnPtr e(BN_new());
    if (!n || !e || !BN_set_word(e.get(), exponent))
        return {};
    ParamBldPtr bld(OSSL_PARAM_BLD_new());
    if (!bld || !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) ||
        !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, e.get()))
        return {};
    ParamPtr params(OSSL_PARAM_BLD_to_param(bld.get()));
    PkeyCtxPtr pctx(EVP_PKEY_CTX_new_from_name(ctx, "RSA", nullptr));
    EVP_PKEY* key = nullptr;
    // The key is built from only the N and E parameters, as a public key.
    if (!params || !pctx || EVP_PKEY_fromdata_init(pctx.get()) <= 0 ||
        EVP_PKEY_fromdata(pctx.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) <= 0)
        return {};
    return PkeyPtr(key);
}
} // namespace

QString CryptoCls::providerMissingText() {
    return QStringLiteral(
        "Zelto has detected that you do not have the required High Encryption Pack installed.\r\n"
        "Would like to download this pack from Microsoft's website?");
}

QString CryptoCls::downloadPage() {
    return QStringLiteral("https://www.openssl.org/source/");
}

// An open provider needs nothing more. Otherwise pending errors are cleared and the user is asked,
// then closeConnection runs whatever the answer was.
CryptoCls::CryptoCls(std::function<void()> closeConnection) : provider_(std::make_unique<CryptoProvider>()) {
    if (provider_->isOpen())
        return;
    lastCryptoError();
    const int answer = MsgBox::show(providerMissingText(), MsgBox::vbYesNo | MsgBox::vbCritical, AppTitle);
    if (answer == MsgBox::vbYes)
        Shell::openWebAddress(downloadPage());
    if (closeConnection)
        closeConnection();
}

CryptoCls::~CryptoCls() = default;

void CryptoCls::CreateKey(KeyName keyName, const QByteArray& HashData) {
    // Without a provider, the error names the hash step because that step comes first.
    if (!hasProvider())
        raiseStep("Could not create a Hash Object (CryptCreateHash API)");
    MdPtr md(EVP_MD_fetch(provider_->context(), "MD5", nullptr));
    MdCtxPtr hash(EVP_MD_CTX_new());
    if (!md || !hash || !EVP_DigestInit_ex2(hash.get(), md.get(), nullptr))
        raiseStep("Could not create a Hash Object (CryptCreateHash API)");
    if (!EVP_DigestUpdate(hash.get(), HashData.constData(), static_cast<size_t>(HashData.size())))
        raiseStep("Could not calculate a Hash Value (CryptHashData API)");
    // The buffer takes the largest digest size and is cut to the length MD5 reports, 16 bytes.
    QByteArray digest(EVP_MAX_MD_SIZE, '\0');
    unsigned int length = 0;
    if (!EVP_DigestFinal_ex(hash.get(), reinterpret_cast<unsigned char*>(digest.data()), &length))
        raiseStep("Could not calculate a Hash Value (CryptHashData API)");
    digest.truncate(length);
    // The RC4 key is the digest of HashData, not HashData itself. Any earlier key under the same
    // name is replaced and destroyed.
    auto key = std::make_unique<Rc4Stream>(*provider_, digest);
    if (!key->isValid())
        raiseStep("Could not create a session key (CryptDeriveKey API)");
    switch (keyName) {
    case MasterKey:
        masterKey_ = std::move(key);
        break;
    case ReadKey:
        readKey_ = std::move(key);
        break;
    case WriteKey:
        writeKey_ = std::move(key);
        break;
    }
}

QByteArray CryptoCls::ExportKeyBlob(QByteArray& StrMasterKey, QByteArray& StrReadKey, QByteArray& StrWriteKey,
                                    const QByteArray& StrChallenge, const QByteArray& StrConnectionID,
                                    const QByteArray& StrPublicKey) {
    // Order matters here: the master RC4 key is built from the raw random bytes before
    // StrMasterKey is overwritten with their digest, and the read and write materials use that
    // digest.
    CreateKey(MasterKey, StrMasterKey);
    StrMasterKey = MD5_Hash(StrMasterKey);
    // The '0' and '1' bytes keep the read and write keys apart even though the challenge and
    // connection id are shared.
    const QByteArray readMaterial = StrMasterKey + '0' + StrChallenge + StrConnectionID;
    const QByteArray writeMaterial = StrMasterKey + '1' + StrChallenge + StrConnectionID;
    CreateKey(ReadKey, readMaterial);
    CreateKey(WriteKey, writeMaterial);
    // The out-values are the same digests CreateKey used as RC4 keys, so the caller holds the
    // exact key bytes.
    StrReadKey = MD5_Hash(readMaterial);
    StrWriteKey = MD5_Hash(writeMaterial);

    QByteArray result;
    // A blob that fails to import leaves result empty without raising.
    if (PkeyPtr serverKey = importPublicKey(provider_->context(), StrPublicKey)) {
        PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(provider_->context(), serverKey.get(), nullptr));
        size_t size = 0;
        // The first encrypt call, with a null output, only asks for the size, for example 128
        // bytes for a 1024-bit key. The second call fills the buffer.
        if (ctx && EVP_PKEY_encrypt_init(ctx.get()) > 0 &&
            EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) > 0 &&
            EVP_PKEY_encrypt(ctx.get(), nullptr, &size, bytes(StrMasterKey),
                             static_cast<size_t>(StrMasterKey.size())) > 0) {
            result.resize(static_cast<qsizetype>(size));
            if (EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<unsigned char*>(result.data()), &size,
                                 bytes(StrMasterKey), static_cast<size_t>(StrMasterKey.size())) > 0)
                result.truncate(static_cast<qsizetype>(size));
            else
                result.clear();
        }
    }
    // Any error left by a failed import or encryption is cleared. The master key object is then
    // dropped, because only its encrypted bytes are sent.
    lastCryptoError();
    masterKey_.reset();
    return result;
}

QByteArray CryptoCls::RC4_Encrypt(const QByteArray& Plaintext) {
    // Without a key, the data passes through unchanged, as happens before ExportKeyBlob has run.
    return writeKey_ ? writeKey_->transform(Plaintext) : Plaintext;
}

QByteArray CryptoCls::RC4_Decrypt(const QByteArray& Ciphertext) {
    return readKey_ ? readKey_->transform(Ciphertext) : Ciphertext;
}

bool CryptoCls::GenerateRandomBytes(qint32 Length, QByteArray& TheString) {
    TheString.resize(std::max<qint32>(0, Length));
    // The buffer is first filled from a generator seeded with the current time. These bytes remain
    // in TheString when there is no provider or the library call fails.
    QRandomGenerator seeded(static_cast<quint32>(QDateTime::currentMSecsSinceEpoch()));
    for (char& c : TheString)
        c = static_cast<char>(seeded.bounded(256));
    // With a provider and a Length of 0 or less, the answer is true and TheString is empty.
    if (!hasProvider() || TheString.isEmpty())
        return hasProvider();
    QByteArray random(TheString.size(), Qt::Uninitialized);
    if (RAND_bytes_ex(provider_->context(), reinterpret_cast<unsigned char*>(random.data()),
                      static_cast<size_t>(random.size()), 0) != 1) {
        lastCryptoError();
        return false;
    }
    // Only a successful library draw replaces the time-seeded bytes.
    TheString = random;
    return true;
}

QByteArray CryptoCls::MD5_Hash(const QByteArray& TheString) {
    if (!hasProvider())
        return {};
    MdPtr md(EVP_MD_fetch(provider_->context(), "MD5", nullptr));
    QByteArray digest(EVP_MAX_MD_SIZE, '\0');
    unsigned int length = 0;
    if (!md || !EVP_Digest(TheString.constData(), static_cast<size_t>(TheString.size()),
                           reinterpret_cast<unsigned char*>(digest.data()), &length, md.get(), nullptr)) {
        lastCryptoError();
        return {};
    }
    digest.truncate(length);
    return digest;
}

namespace CryptoBlob {
QByteArray publicKeyBlob(const QByteArray& modulusBigEndian, quint32 exponent) {
    QByteArray modulus = modulusBigEndian;
    // Leading zero bytes are dropped, but a single byte is always kept, so bits follows the real
    // length. Example: a 129-byte modulus with a leading zero gives 1024 bits.
    while (modulus.size() > 1 && modulus[0] == '\0')
        modulus.remove(0, 1);
    const quint32 bits = static_cast<quint32>(modulus.size()) * 8;
    auto le = [](quint32 v) {
        const char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
        return QByteArray(b, 4);
    };
    // The fixed header bytes come first, then the RSA1 tag, the bit length and the exponent in
    // little-endian order. The modulus follows reversed to least-significant-first order, which is
    // the layout importPublicKey reads back.
    return QByteArray::fromHex("0602000000A40000") + QByteArrayLiteral("RSA1") + le(bits) + le(exponent) +
           reversed(modulus);
}
} // namespace CryptoBlob
