/*
 * Protects stored passwords with a per-user key. protect seals the UTF-8 password with AES-256-GCM
 * under the key at keyFilePath and returns "enc1:" plus unpadded base64 of nonce, ciphertext and
 * tag. recover opens that form, or handles older scrambled or clear texts as the legacyForms mask
 * allows. Only writing creates the key, through keyForWriting; reading without a key is an error.
 * Failures raise a VbError with one of two codes, and the try variants turn those into an empty
 * optional.
 */
#include "core/SecretStore.h"

#include "core/VbError.h"
#include "core/modSettings.h"
#include "platform/AppPaths.h"
#include "platform/TextCodec.h"

#include <QByteArray>
#include <QFile>
#include <QStringDecoder>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kPrefix = QStringLiteral("enc1:");
// The prefix is also the additional authenticated data, so the tag covers it as well as the
// ciphertext.
const QByteArray kAad = QByteArrayLiteral("enc1:");
constexpr int kKeySize = 32;
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;
const QString kSource = QStringLiteral("SecretStore");

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

[[noreturn]] void keyUnavailable(const QString& why) {
    throw VbError(SecretStore::errKeyUnavailable,
                  QStringLiteral("The password key file cannot be used: ") + why, kSource);
}

[[noreturn]] void cannotRecover() {
    throw VbError(SecretStore::errCannotRecover,
                  QStringLiteral("A stored password cannot be recovered with this user's password key"),
                  kSource);
}

// Reads the key; nothing when the file does not exist. Raises when it exists but is unusable.
std::optional<QByteArray> readKey(const QString& path) {
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        keyUnavailable(file.errorString());
    // Reads one byte more than a key so a longer file is caught. Reading 33 bytes, or fewer than
    // 32, fails the size check.
    const QByteArray key = file.read(kKeySize + 1);
    if (key.size() != kKeySize)
        keyUnavailable(QStringLiteral("it does not hold a key of 32 bytes"));
    return key;
}

// Makes a new key file without ever replacing one: the key goes to a private temporary
// file that is then linked to the final name, which fails when another process won.
void createKey(const QString& path) {
    QByteArray key(kKeySize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), kKeySize) != 1)
        keyUnavailable(QStringLiteral("no random bytes"));
    // mkstemp replaces the six X characters in place and creates the file exclusively.
    QByteArray tmp = QFile::encodeName(path + QStringLiteral(".XXXXXX"));
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0)
        keyUnavailable(QString::fromLocal8Bit(strerror(errno)));
    // The temporary key is made owner-only, written and flushed before it is linked to its final
    // name.
    bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && ::write(fd, key.constData(), kKeySize) == kKeySize &&
              ::fsync(fd) == 0;
    int err = ok ? 0 : errno;
    // A close failure counts only when the earlier steps succeeded, so the first errno is the one
    // reported.
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(tmp.constData());
        keyUnavailable(QStringLiteral("the key could not be written: ") +
                       QString::fromLocal8Bit(strerror(err)));
    }
    const QByteArray target = QFile::encodeName(path);
    // EEXIST means a key file already holds the name. It is kept, and keyForWriting reads that one
    // back.
    if (::link(tmp.constData(), target.constData()) != 0 && errno != EEXIST) {
        // A file system without hard links: create the name exclusively instead.
        const int out = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR);
        // If exclusive creation also fails with EEXIST, another process made the key; this is
        // accepted as in the link case.
        if (out >= 0) {
            bool written = ::write(out, key.constData(), kKeySize) == kKeySize && ::fsync(out) == 0;
            const int err = written ? 0 : errno;
            written = ::close(out) == 0 && written;
            if (!written) {
                ::unlink(target.constData());
                ::unlink(tmp.constData());
                keyUnavailable(QStringLiteral("the key could not be written: ") +
                               QString::fromLocal8Bit(strerror(err != 0 ? err : errno)));
            }
        } else if (errno != EEXIST) {
            const QString why = QString::fromLocal8Bit(strerror(errno));
            ::unlink(tmp.constData());
            keyUnavailable(why);
        }
    }
    ::unlink(tmp.constData());
}

// Reads an existing key, or creates one and reads the file again. Concurrent first uses therefore
// end up with whichever key took the name.
QByteArray keyForWriting() {
    const QString path = SecretStore::keyFilePath();
    if (auto key = readKey(path))
        return *key;
    createKey(path);
    if (auto key = readKey(path))
        return *key;
    keyUnavailable(QStringLiteral("it could not be created"));
}

// The output is the nonce (12 bytes), the ciphertext (as long as the plaintext) and the tag (16).
// For example, a 5-byte password gives 33 bytes, which base64 writes as 44 characters with no
// padding.
QByteArray encrypt(const QByteArray& key, const QByteArray& plain) {
    QByteArray nonce(kNonceSize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), kNonceSize) != 1)
        keyUnavailable(QStringLiteral("no random bytes"));
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    QByteArray cipher(plain.size(), '\0');
    QByteArray tag(kTagSize, '\0');
    int len = 0;
    int total = 0;
    const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
    const auto* n = reinterpret_cast<const unsigned char*>(nonce.constData());
    // The nonce length is set before the key and nonce are given. The AAD goes in with a null
    // output buffer before any plaintext.
    bool ok =
        ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, k, n) == 1 &&
        EVP_EncryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(kAad.constData()),
                          int(kAad.size())) == 1;
    // An empty plaintext skips the update; protect returns early for an empty password and so
    // never sends one.
    if (ok && !plain.isEmpty()) {
        ok = EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(cipher.data()), &len,
                               reinterpret_cast<const unsigned char*>(plain.constData()),
                               int(plain.size())) == 1;
        total = len;
    }
    ok = ok &&
         EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(cipher.data()) + total, &len) == 1 &&
         EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, tag.data()) == 1;
    if (!ok)
        keyUnavailable(QStringLiteral("the cipher failed"));
    return nonce + cipher + tag;
}

std::optional<QByteArray> decrypt(const QByteArray& key, const QByteArray& blob) {
    // Fewer than 28 bytes cannot hold both a nonce and a tag.
    if (blob.size() < kNonceSize + kTagSize)
        return std::nullopt;
    const QByteArray nonce = blob.left(kNonceSize);
    const QByteArray cipher = blob.mid(kNonceSize, blob.size() - kNonceSize - kTagSize);
    QByteArray tag = blob.right(kTagSize);
    QByteArray plain(cipher.size(), '\0');
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int len = 0;
    int total = 0;
    const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
    const auto* n = reinterpret_cast<const unsigned char*>(nonce.constData());
    bool ok =
        ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, k, n) == 1 &&
        EVP_DecryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(kAad.constData()),
                          int(kAad.size())) == 1;
    if (ok && !cipher.isEmpty()) {
        ok = EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &len,
                               reinterpret_cast<const unsigned char*>(cipher.constData()),
                               int(cipher.size())) == 1;
        total = len;
    }
    // The expected tag is set before the final step. That step fails on a different key, a changed
    // ciphertext or a changed prefix, and the failure is returned as no plaintext rather than
    // raised.
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1 &&
         EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + total, &len) == 1;
    if (!ok)
        return std::nullopt;
    return plain;
}

QString recoverProtected(const QString& stored) {
    // Decoding aborts on any invalid base64 character. An '=' is refused as well, since protect
    // never writes padding.
    const auto decoded = QByteArray::fromBase64Encoding(stored.mid(kPrefix.size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || stored.mid(kPrefix.size()).contains(QLatin1Char('=')))
        cannotRecover();
    // Recovery never creates a key: without the file, the stored form cannot be opened.
    const auto key = readKey(SecretStore::keyFilePath());
    if (!key)
        keyUnavailable(QStringLiteral("it does not exist"));
    const auto plain = decrypt(*key, *decoded);
    if (!plain)
        cannotRecover();
    // Plaintext that passed the tag check but is not valid UTF-8 is still treated as
    // unrecoverable.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString clear = utf8.decode(*plain);
    if (utf8.hasError())
        cannotRecover();
    return clear;
}

} // namespace

namespace SecretStore {

QString keyFilePath() {
    return AppPaths::configFolder() + QStringLiteral("/secret.key");
}

QString unreadableReason(const QString& what) {
    return QStringLiteral("The stored %1 cannot be read on this computer: its key file (%2) is missing or "
                          "is another one. Enter the password again in the set editor.")
        .arg(what, keyFilePath());
}

bool isProtected(const QString& stored) {
    return stored.startsWith(kPrefix);
}

QString protect(const QString& clear) {
    if (clear.isEmpty())
        return {};
    const QByteArray blob = encrypt(keyForWriting(), clear.toUtf8());
    return kPrefix + QString::fromLatin1(blob.toBase64(QByteArray::OmitTrailingEquals));
}

std::optional<QString> tryProtect(const QString& clear) {
    try {
        return protect(clear);
    } catch (const VbError&) {
        return std::nullopt;
    }
}

// Any character outside Windows-1252 makes the text read as clear at once. For example, "abc" has
// three characters below 128 and none above, so it reads as clear; a tie also counts as clear.
bool looksScrambled(const QString& stored) {
    int high = 0;
    int low = 0;
    for (QChar c : stored) {
        const int code = TextCodec::ansiCode(c);
        if (code < 0)
            return false; // the scrambled form holds Windows-1252 characters only
        if (code < 32 || code == 127 || (code > 128 && code < 160) || code == 255)
            return false; // a control character, or one that would turn into one
        if (code >= 128)
            ++high;
        else
            ++low;
    }
    return high > low;
}

QString recover(const QString& stored, int legacyForms) {
    if (stored.isEmpty())
        return {};
    if (isProtected(stored))
        return recoverProtected(stored);
    // Only the two low bits of legacyForms choose the form. NoLegacy falls to the default and
    // raises errCannotRecover, so an unprotected text is refused there.
    switch (legacyForms & ScrambledOrClear) {
    case Scrambled:
        // The scrambled form is turned back by passing it through ScrambleText.
        return modSettings::ScrambleText(stored);
    case Clear:
        return stored;
    case ScrambledOrClear:
        return looksScrambled(stored) ? modSettings::ScrambleText(stored) : stored;
    default:
        cannotRecover();
    }
}

QString recover(const QString& stored) {
    return recover(stored, ScrambledOrClear);
}

// Only VbError is caught; any other exception still propagates.
std::optional<QString> tryRecover(const QString& stored, int legacyForms) {
    try {
        return recover(stored, legacyForms);
    } catch (const VbError&) {
        return std::nullopt;
    }
}

} // namespace SecretStore
