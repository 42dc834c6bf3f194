#include "crypto/BfContainer.h"

#include "crypto/CryptoErrors.h"
#include "crypto/FillerSource.h"

#include <QFile>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace BfContainer {

namespace {

constexpr qint64 kChunk = 64 * 1024; // a multiple of 8

// Splits the cipher's work at the checkpoints' requests.
class Pacer {
public:
    Pacer(const Checkpoint& checkpoint, qint64 total) : checkpoint_(checkpoint), total_(total) {
        next_ = checkpoint_ ? checkpoint_(0, total_) : std::numeric_limits<qint64>::max();
    }

    template <class Cipher> void run(uchar* data, qint64 len, Cipher&& cipher) {
        while (len > 0) {
            qint64 step = len;
            if (next_ - done_ < step)
                step = std::min(len, std::max<qint64>(8, (next_ - done_ + 7) / 8 * 8));
            cipher(data, step);
            data += step;
            len -= step;
            done_ += step;
            if (checkpoint_ && done_ >= next_)
                next_ = checkpoint_(done_, total_);
        }
    }

private:
    const Checkpoint& checkpoint_;
    qint64 total_;
    qint64 next_ = 0;
    qint64 done_ = 0;
};

void putHeader(uchar* p, qint64 n, const QString& caller) {
    const auto fillers = FillerSource::draw(caller);
    qToLittleEndian<quint32>(fillers[0], p);
    qToLittleEndian<quint32>(fillers[1], p + 4);
    qToLittleEndian<qint32>(static_cast<qint32>(n), p + 8);
}

qint64 lengthField(const uchar* plain) {
    return qFromLittleEndian<qint32>(plain + 8);
}

// The form whose deciphered length field fits, tried keyed first; nothing when none does.
std::optional<Form> detect(const uchar* first16, qint64 t, const BlowfishContext& ctx, bool acceptKeyless) {
    uchar trial[16];
    std::memcpy(trial, first16, 16);
    CbcChain chain;
    cbcDecipher(ctx, chain, trial, 16);
    if (sizeFits(t, lengthField(trial)))
        return Form::Keyed;
    if (!acceptKeyless)
        return std::nullopt;
    std::memcpy(trial, first16, 16);
    chain = {};
    cbcDecipher(BlowfishContext::keyless(), chain, trial, 16);
    if (sizeFits(t, lengthField(trial)))
        return Form::Keyless;
    return std::nullopt;
}

const BlowfishContext& contextFor(Form form, const BlowfishContext& keyed) {
    return form == Form::Keyed ? keyed : BlowfishContext::keyless();
}

void readFully(QFile& in, uchar* p, qint64 len, const QString& path, const QString& caller) {
    while (len > 0) {
        const qint64 got = in.read(reinterpret_cast<char*>(p), len);
        if (got < 0)
            CryptoErrors::raiseRead(caller, path, in);
        if (got == 0)
            CryptoErrors::raiseShortRead(caller, path);
        p += got;
        len -= got;
    }
}

void writeAll(QSaveFile& out, const uchar* p, qint64 len, const QString& path, const QString& caller) {
    if (out.write(reinterpret_cast<const char*>(p), len) != len)
        CryptoErrors::raiseWrite(caller, path, out);
}

} // namespace

qint64 containerSize(qint64 n) {
    return (n + HeaderSize + 7) / 8 * 8;
}

bool sizeFits(qint64 t, qint64 n) {
    return n >= 0 && t - n >= 12 && t - n <= 19;
}

Checkpoint every64KiB(std::function<void(qint64, qint64)> progress) {
    if (!progress)
        return {};
    return [progress = std::move(progress)](qint64 processed, qint64 total) {
        progress(processed, total);
        return processed < total ? std::min(processed + kChunk, total) : total + kChunk;
    };
}

void wrap(QByteArray& bytes, const BlowfishContext& ctx, const Checkpoint& checkpoint,
          const QString& caller) {
    const qint64 n = bytes.size();
    if (n > MaxDataLength)
        CryptoErrors::raiseTooLarge(caller, n);
    const qint64 t = containerSize(n);
    bytes.resize(t);
    auto* p = reinterpret_cast<uchar*>(bytes.data());
    std::memmove(p + HeaderSize, p, n);
    std::memset(p + HeaderSize + n, 0, t - HeaderSize - n);
    putHeader(p, n, caller);
    CbcChain chain;
    Pacer pacer(checkpoint, t);
    pacer.run(p, t, [&](uchar* d, qint64 len) { cbcEncipher(ctx, chain, d, len); });
}

Form unwrap(QByteArray& bytes, const BlowfishContext& ctx, bool acceptKeyless, const Checkpoint& checkpoint,
            const QString& caller) {
    const qint64 t = bytes.size();
    if (t < 16 || t % 8 != 0)
        CryptoErrors::raiseTruncated(caller, t);
    auto* p = reinterpret_cast<uchar*>(bytes.data());
    Form form = Form::Keyed;
    if (acceptKeyless) {
        const auto detected = detect(p, t, ctx, true);
        if (!detected)
            CryptoErrors::raiseSizeDescriptor(caller);
        form = *detected;
    }
    const BlowfishContext& use = contextFor(form, ctx);
    CbcChain chain;
    Pacer pacer(checkpoint, t);
    pacer.run(p, t, [&](uchar* d, qint64 len) { cbcDecipher(use, chain, d, len); });
    const qint64 n = lengthField(p);
    if (!sizeFits(t, n))
        CryptoErrors::raiseSizeDescriptor(caller);
    std::memmove(p, p + HeaderSize, n);
    bytes.truncate(n);
    return form;
}

void wrapFile(const QString& sourcePath, const QString& targetPath, const BlowfishContext& ctx,
              const Checkpoint& checkpoint, const QString& caller) {
    QFile in(sourcePath);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        CryptoErrors::raiseOpen(caller, sourcePath, in);
    const qint64 n = in.size();
    if (n > MaxDataLength)
        CryptoErrors::raiseTooLarge(caller, n);
    const qint64 t = containerSize(n);

    QSaveFile out(targetPath);
    if (!out.open(QIODevice::WriteOnly))
        CryptoErrors::raiseOpen(caller, targetPath, out);

    std::vector<uchar> buffer(static_cast<size_t>(std::min(kChunk, t)));
    uchar* const buf = buffer.data();
    CbcChain chain;
    Pacer pacer(checkpoint, t);
    qint64 dataRead = 0;
    for (qint64 pos = 0; pos < t;) {
        const qint64 len = std::min(kChunk, t - pos);
        qint64 filled = 0;
        if (pos == 0) {
            putHeader(buf, n, caller);
            filled = HeaderSize;
        }
        const qint64 want = std::min(len - filled, n - dataRead);
        readFully(in, buf + filled, want, sourcePath, caller);
        filled += want;
        dataRead += want;
        std::memset(buf + filled, 0, len - filled);
        pacer.run(buf, len, [&](uchar* d, qint64 l) { cbcEncipher(ctx, chain, d, l); });
        writeAll(out, buf, len, targetPath, caller);
        pos += len;
    }
    in.close();
    if (!out.commit())
        CryptoErrors::raiseWrite(caller, targetPath, out);
}

Form unwrapFile(const QString& containerPath, const QString& targetPath, const BlowfishContext& ctx,
                bool acceptKeyless, const Checkpoint& checkpoint, const QString& caller) {
    QFile in(containerPath);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        CryptoErrors::raiseOpen(caller, containerPath, in);
    const qint64 t = in.size();
    if (t < 16 || t % 8 != 0)
        CryptoErrors::raiseTruncated(caller, t);

    std::vector<uchar> buffer(static_cast<size_t>(std::min(kChunk, t)));
    uchar* const buf = buffer.data();
    readFully(in, buf, 16, containerPath, caller);
    const auto form = detect(buf, t, ctx, acceptKeyless);
    if (!form)
        CryptoErrors::raiseSizeDescriptor(caller);
    const BlowfishContext& use = contextFor(*form, ctx);

    QSaveFile out(targetPath);
    if (!out.open(QIODevice::WriteOnly))
        CryptoErrors::raiseOpen(caller, targetPath, out);

    CbcChain chain;
    Pacer pacer(checkpoint, t);
    qint64 n = -1;
    for (qint64 pos = 0; pos < t;) {
        const qint64 len = std::min(kChunk, t - pos);
        const qint64 have = pos == 0 ? 16 : 0;
        readFully(in, buf + have, len - have, containerPath, caller);
        pacer.run(buf, len, [&](uchar* d, qint64 l) { cbcDecipher(use, chain, d, l); });
        if (pos == 0)
            n = lengthField(buf);
        const qint64 from = std::max(pos, HeaderSize);
        const qint64 to = std::min(pos + len, HeaderSize + n);
        if (to > from)
            writeAll(out, buf + (from - pos), to - from, targetPath, caller);
        pos += len;
    }
    in.close();
    if (!out.commit())
        CryptoErrors::raiseWrite(caller, targetPath, out);
    return *form;
}

} // namespace BfContainer
