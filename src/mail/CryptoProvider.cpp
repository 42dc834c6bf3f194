/*
 * Holds a private OpenSSL library context with the default and legacy providers loaded, and builds
 * RC4 key streams on it. A CryptoProvider is open only when both providers loaded; otherwise
 * release leaves it empty. Every Rc4Stream made from an empty provider is invalid and passes data
 * through unchanged.
 */
#include "mail/CryptoProvider.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

CryptoProvider::CryptoProvider() {
    ctx_ = OSSL_LIB_CTX_new();
    if (!ctx_)
        return;
    default_ = OSSL_PROVIDER_load(ctx_, "default");
    // The legacy provider is tried only after the default one loads. A failure of either frees
    // everything, so isOpen is all-or-nothing.
    legacy_ = default_ ? OSSL_PROVIDER_load(ctx_, "legacy") : nullptr;
    if (!legacy_)
        release();
}

CryptoProvider::~CryptoProvider() {
    release();
}

void CryptoProvider::release() {
    if (legacy_)
        OSSL_PROVIDER_unload(legacy_);
    if (default_)
        OSSL_PROVIDER_unload(default_);
    // The pointers are reset, so release can run in the constructor and again in the destructor.
    legacy_ = nullptr;
    default_ = nullptr;
    if (ctx_)
        OSSL_LIB_CTX_free(ctx_);
    ctx_ = nullptr;
}

Rc4Stream::Rc4Stream(const CryptoProvider& provider, const QByteArray& key) {
    // Keys must be 1 to 256 bytes, and outside that range the stream stays invalid.
    if (!provider.isOpen() || key.isEmpty() || key.size() > 256)
        return;
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(provider.context(), "RC4", nullptr);
    if (!cipher)
        return;
    ctx_ = EVP_CIPHER_CTX_new();
    // The cipher is set up first, then the key length is set from key.size(), and only then is the
    // key itself loaded, so any key length in range is used in full.
    const bool ok =
        ctx_ && EVP_EncryptInit_ex2(ctx_, cipher, nullptr, nullptr, nullptr) &&
        EVP_CIPHER_CTX_set_key_length(ctx_, static_cast<int>(key.size())) &&
        EVP_EncryptInit_ex2(ctx_, nullptr, reinterpret_cast<const unsigned char*>(key.constData()), nullptr,
                            nullptr);
    // The fetched cipher is released in every outcome once the context setup has been tried.
    EVP_CIPHER_free(cipher);
    if (!ok) {
        EVP_CIPHER_CTX_free(ctx_);
        ctx_ = nullptr;
    }
}

Rc4Stream::~Rc4Stream() {
    if (ctx_)
        EVP_CIPHER_CTX_free(ctx_);
}

QByteArray Rc4Stream::transform(const QByteArray& data) {
    if (!ctx_ || data.isEmpty())
        return data;
    QByteArray out(data.size(), Qt::Uninitialized);
    // EVP lengths are int: go in slices.
    constexpr qsizetype kSlice = 1 << 30;
    // Slices of 2^30 bytes keep each length within int. The stream runs on across slices, so the
    // output matches a single pass.
    for (qsizetype pos = 0; pos < data.size(); pos += kSlice) {
        const int n = static_cast<int>(std::min(kSlice, data.size() - pos));
        int written = 0;
        // A failed or short update returns the input as given.
        if (!EVP_EncryptUpdate(ctx_, reinterpret_cast<unsigned char*>(out.data() + pos), &written,
                               reinterpret_cast<const unsigned char*>(data.constData() + pos), n) ||
            written != n)
            return data;
    }
    return out;
}

unsigned long lastCryptoError() {
    // Takes the newest error code, then empties the whole queue.
    unsigned long code = ERR_peek_last_error();
    ERR_clear_error();
    return code;
}
