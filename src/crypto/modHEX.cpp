/*
 * Exposes the container operations as free functions keyed from a password: each call builds a
 * fresh context through contextFor and hands it to BfContainer, adapting the caller's progress
 * callback to 64 KiB steps for the file forms. The block helpers only forward to a context the
 * caller supplies.
 */
#include "crypto/modHEX.h"

#include "crypto/modEncrypt.h"
#include "platform/TextCodec.h"

namespace {
BlowfishContext contextFor(const QString& password) {
    return BlowfishContext::keyed(TextCodec::passwordBytes(password));
}
} // namespace

namespace modHEX {

// The context is taken by const reference, so these forwarders leave the caller's context
// unchanged.
void EncipherBlock(const BlowfishContext& ctx, quint32& L, quint32& R) {
    ctx.encipher(L, R);
}
void DecipherBlock(const BlowfishContext& ctx, quint32& L, quint32& R) {
    ctx.decipher(L, R);
}
quint32 RoundFunction(const BlowfishContext& ctx, quint32 x) {
    return ctx.roundFunction(x);
}

bool EncryptFile(const QString& source, const QString& target, const QString& password,
                 const ProgressCallback& progress, bool flush) {
    // A missing source returns false before any key schedule is built.
    if (!modEncrypt::FileExists(source))
        return false;
    BfContainer::wrapFile(source, target, contextFor(password), BfContainer::every64KiB(progress),
                          QStringLiteral("modHEX.EncryptFile"), flush);
    return true;
}

bool DecryptFile(const QString& container, const QString& target, const QString& password,
                 const ProgressCallback& progress, ContainerForm* form, int targetMode) {
    if (!modEncrypt::FileExists(container))
        return false;
    const ContainerForm found = BfContainer::unwrapFile(container, target, contextFor(password), true,
                                                        BfContainer::every64KiB(progress),
                                                        QStringLiteral("modHEX.DecryptFile"), targetMode);
    // form is optional and is filled only when unwrapFile returns; a failure raises past it.
    if (form)
        *form = found;
    return true;
}

void EncryptBytes(QByteArray& bytes, const QString& password) {
    // The byte forms pass no progress callback.
    BfContainer::wrap(bytes, contextFor(password), {}, QStringLiteral("modHEX.EncryptBytes"));
}

ContainerForm DecryptBytes(QByteArray& bytes, const QString& password) {
    return BfContainer::unwrap(bytes, contextFor(password), true, {}, QStringLiteral("modHEX.DecryptBytes"));
}

} // namespace modHEX
