#pragma once
#include "mail/CryptoProvider.h"

#include <QByteArray>

#include <functional>
#include <memory>

// The cryptographic service of a secure mail connection: MD5, RC4 session keys derived
// from MD5 digests, the master key exported encrypted to the server's RSA key, and random
// bytes. Every value is a byte string. One object per connection; destroying it destroys
// its keys.
class CryptoCls {
public:
    // The key handles of the object.
    enum KeyName { MasterKey, ReadKey, WriteKey };

    // Opens the provider. When it is missing, a box (Yes/No, error icon) offers the
    // download page, then closeConnection runs; the object then holds no provider and
    // every later operation fails quietly.
    explicit CryptoCls(std::function<void()> closeConnection = {});
    ~CryptoCls();
    CryptoCls(const CryptoCls&) = delete;
    CryptoCls& operator=(const CryptoCls&) = delete;

    bool hasProvider() const { return provider_ && provider_->isOpen(); }

    // StrMasterKey: in 32 random bytes, out the 16-byte master key (their MD5).
    // StrReadKey/StrWriteKey: out MD5(master, "0"/"1", challenge, connection id), the
    // client read and write RC4 keys. StrPublicKey: the server's key as a PUBLICKEYBLOB.
    // Returns the master key encrypted to that key (PKCS #1 block type 2), most
    // significant byte first: 128 bytes for a 1024-bit key; empty when the key is unusable.
    QByteArray ExportKeyBlob(QByteArray& StrMasterKey, QByteArray& StrReadKey, QByteArray& StrWriteKey,
                             const QByteArray& StrChallenge, const QByteArray& StrConnectionID,
                             const QByteArray& StrPublicKey);
    // Makes the key KeyName the RC4 key MD5(HashData). Raises VbError naming the failed step.
    void CreateKey(KeyName keyName, const QByteArray& HashData);
    QByteArray RC4_Encrypt(const QByteArray& Plaintext);  // with the write key
    QByteArray RC4_Decrypt(const QByteArray& Ciphertext); // with the read key
    // Fills TheString with Length bytes; true when the platform generator supplied them.
    bool GenerateRandomBytes(qint32 Length, QByteArray& TheString);
    // The 16-byte MD5 digest; empty without a provider.
    QByteArray MD5_Hash(const QByteArray& TheString);

    // The box text shown when the provider is missing, and the page its Yes opens.
    static QString providerMissingText();
    static QString downloadPage();

private:
    std::unique_ptr<CryptoProvider> provider_;
    std::unique_ptr<Rc4Stream> writeKey_;
    std::unique_ptr<Rc4Stream> readKey_;
    std::unique_ptr<Rc4Stream> masterKey_;
};

namespace CryptoBlob {
// A PUBLICKEYBLOB (BLOBHEADER, RSAPUBKEY "RSA1", modulus least significant byte first)
// from a big-endian modulus and exponent.
QByteArray publicKeyBlob(const QByteArray& modulusBigEndian, quint32 exponent = 65537);
} // namespace CryptoBlob
