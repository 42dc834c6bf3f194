#pragma once
#include <QByteArray>

#include <memory>

struct ossl_lib_ctx_st;
struct ossl_provider_st;
struct evp_cipher_ctx_st;

// A private OpenSSL library context with the default and the legacy providers (RC4 and
// MD5 live there). Empty when either provider cannot be loaded.
class CryptoProvider {
public:
    CryptoProvider();
    ~CryptoProvider();
    CryptoProvider(const CryptoProvider&) = delete;
    CryptoProvider& operator=(const CryptoProvider&) = delete;

    bool isOpen() const { return ctx_ != nullptr; }
    ossl_lib_ctx_st* context() const { return ctx_; }

private:
    void release();

    ossl_lib_ctx_st* ctx_ = nullptr;
    // The providers hold their own state: each is unloaded before the context goes.
    ossl_provider_st* default_ = nullptr;
    ossl_provider_st* legacy_ = nullptr;
};

// An RC4 key stream. The stream runs on across calls: transforming data in pieces gives
// the same bytes as transforming it whole.
class Rc4Stream {
public:
    // key: 1 to 256 bytes. isValid() is false when the cipher is not available.
    Rc4Stream(const CryptoProvider& provider, const QByteArray& key);
    ~Rc4Stream();
    Rc4Stream(const Rc4Stream&) = delete;
    Rc4Stream& operator=(const Rc4Stream&) = delete;

    bool isValid() const { return ctx_ != nullptr; }
    // The data XORed with the next bytes of the key stream; the data unchanged when invalid.
    QByteArray transform(const QByteArray& data);

private:
    evp_cipher_ctx_st* ctx_ = nullptr;
};

// The last OpenSSL error code of this thread (0 when none), cleared afterwards.
unsigned long lastCryptoError();
