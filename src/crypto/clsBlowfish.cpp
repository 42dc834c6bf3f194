/*
 * Wraps the shared container code in a keyed object: each public call optionally re-keys its one
 * context, hands the work to BfContainer with percentCheckpoint as the progress callback, then
 * finishProgress sends the closing 100. The string forms go through ANSI bytes, and the file forms
 * check the source first.
 */
#include "crypto/clsBlowfish.h"

#include "crypto/BfContainer.h"
#include "crypto/CryptoErrors.h"
#include "crypto/modEncrypt.h"
#include "platform/TextCodec.h"

#include <cmath>

clsBlowfish::clsBlowfish(QObject* parent) : QObject(parent), context_(BlowfishContext::initial()) {}

void clsBlowfish::setKey(const QString& Key) {
    // Skipping an unchanged key saves rebuilding the key schedule on every call that passes the
    // same Key.
    if (Key == key_)
        return;
    key_ = Key;
    context_ = BlowfishContext::keyed(TextCodec::passwordBytes(Key));
}

// Reports after the block at offset o once o reaches the next reporting offset; asks to
// be called again after the first block at or beyond the following one.
qint64 clsBlowfish::percentCheckpoint(qint64 processed, qint64 total) {
    if (processed == 0) {
        lastPercent_ = -1;
        return 8;
    }
    // For total 1600, processed 8 gives offset 0 and percent 0; next = round(0.01*1600+1) = 17,
    // rounded up to 24 plus 8, so the next report comes at 32: offset 24, percent 1, next 33,
    // return 48.
    const qint64 offset = processed - 8;
    int percent =
        static_cast<int>(std::floor(static_cast<double>(offset) / static_cast<double>(total) * 100.0));
    const auto next =
        static_cast<qint64>(std::nearbyint((percent + 1) / 100.0 * static_cast<double>(total) + 1));
    emit Progress(percent);
    // The value the handler left in the reference is kept, so a handler that set 100 keeps
    // finishProgress from reporting again.
    lastPercent_ = percent;
    return (next + 7) / 8 * 8 + 8;
}

void clsBlowfish::finishProgress() {
    if (lastPercent_ == 100)
        return;
    int percent = 100;
    emit Progress(percent);
    lastPercent_ = percent;
}

void clsBlowfish::EncryptByte(QByteArray& ByteArray, const QString& Key) {
    if (!Key.isEmpty())
        setKey(Key);
    BfContainer::wrap(
        ByteArray, context_, [this](qint64 p, qint64 t) { return percentCheckpoint(p, t); },
        QStringLiteral("clsBlowfish.EncryptByte"));
    finishProgress();
}

void clsBlowfish::DecryptByte(QByteArray& ByteArray, const QString& Key) {
    if (!Key.isEmpty())
        setKey(Key);
    BfContainer::unwrap(
        ByteArray, context_, false, [this](qint64 p, qint64 t) { return percentCheckpoint(p, t); },
        QStringLiteral("clsBlowfish.DecryptByte"));
    finishProgress();
}

QString clsBlowfish::EncryptString(const QString& Text, const QString& Key) {
    // Text outside the ANSI code page is refused before any work is done.
    if (!TextCodec::fitsAnsi(Text))
        CryptoErrors::raiseNotAnsi(QStringLiteral("clsBlowfish.EncryptString"));
    QByteArray bytes = TextCodec::toAnsi(Text);
    EncryptByte(bytes, Key);
    return TextCodec::fromAnsi(bytes);
}

QString clsBlowfish::DecryptString(const QString& Text, const QString& Key) {
    if (!TextCodec::fitsAnsi(Text))
        CryptoErrors::raiseNotAnsi(QStringLiteral("clsBlowfish.DecryptString"));
    QByteArray bytes = TextCodec::toAnsi(Text);
    DecryptByte(bytes, Key);
    return TextCodec::fromAnsi(bytes);
}

void clsBlowfish::EncryptFile(const QString& SourceFile, const QString& DestFile, const QString& Key) {
    const QString caller = QStringLiteral("clsBlowfish.EncryptFile");
    // The source is checked before the key is set, so a missing file leaves the object's key as it
    // was.
    if (!modEncrypt::FileExists(SourceFile))
        CryptoErrors::raiseMissingSource(caller);
    if (!Key.isEmpty())
        setKey(Key);
    BfContainer::wrapFile(
        SourceFile, DestFile, context_, [this](qint64 p, qint64 t) { return percentCheckpoint(p, t); },
        caller);
    finishProgress();
}

void clsBlowfish::DecryptFile(const QString& SourceFile, const QString& DestFile, const QString& Key) {
    const QString caller = QStringLiteral("clsBlowfish.DecryptFile");
    if (!modEncrypt::FileExists(SourceFile))
        CryptoErrors::raiseMissingSource(caller);
    if (!Key.isEmpty())
        setKey(Key);
    BfContainer::unwrapFile(
        SourceFile, DestFile, context_, false, [this](qint64 p, qint64 t) { return percentCheckpoint(p, t); },
        caller);
    finishProgress();
}
