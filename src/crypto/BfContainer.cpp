/*
 * Builds and reads the .bf container, either in memory or as a file stream. wrap and unwrap
 * transform a whole QByteArray; wrapFile and unwrapFile pass the file through streamChunks, which
 * reads, ciphers and writes 1 MiB chunks in a rotation of three buffers. Every path ciphers
 * through a Pacer, which splits the work so that the caller's checkpoint is called at the byte
 * counts it asks for, and each path starts from a fresh zero CBC chain. detect chooses a
 * container's form from its first two blocks, and sizeFits checks the length field at bytes 8 to
 * 11 against the size.
 */
#include "crypto/BfContainer.h"

#include "crypto/CryptoErrors.h"
#include "crypto/FillerSource.h"
#include "platform/ReplacingFile.h"

#include <QDateTime>
#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <future>
#include <limits>
#include <optional>
#include <vector>

namespace BfContainer {

namespace {

constexpr qint64 kProgressStep = 64 * 1024;
constexpr qint64 kChunk = 1024 * 1024; // read and written at a time; a multiple of 8

// Splits the cipher's work at the checkpoints' requests.
class Pacer {
public:
    Pacer(const Checkpoint& checkpoint, qint64 total) : checkpoint_(checkpoint), total_(total) {
        // Without a checkpoint the next stop is never reached, so run ciphers each piece in a
        // single step.
        next_ = checkpoint_ ? checkpoint_(0, total_) : std::numeric_limits<qint64>::max();
    }

    template <class Cipher> void run(uchar* data, qint64 len, Cipher&& cipher) {
        while (len > 0) {
            qint64 step = len;
            // The step ends at the first multiple of 8 at or after next_ and covers at least one
            // block: done_ 0 and next_ 65536 give a step of 65536, and a next_ at or below done_
            // gives 8.
            if (next_ - done_ < step)
                step = std::min(len, std::max<qint64>(8, (next_ - done_ + 7) / 8 * 8));
            cipher(data, step);
            data += step;
            len -= step;
            done_ += step;
            // Counts are in container bytes, so every64KiB with a 16-byte container gives the
            // calls (0, 16) in the constructor and (16, 16) here.
            if (checkpoint_ && done_ >= next_)
                next_ = checkpoint_(done_, total_);
        }
    }

private:
    // This is a reference, so the checkpoint must outlive the Pacer, as the callers' parameters
    // do.
    const Checkpoint& checkpoint_;
    qint64 total_;
    qint64 next_ = 0;
    qint64 done_ = 0;
};

void putHeader(uchar* p, qint64 n, const QString& caller) {
    // The two filler words come from FillerSource for the caller; the length fits 32 bits because
    // every caller rejects an N above MaxDataLength first.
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
    // The trial works on a copy with a fresh chain. The length field sits in the second block,
    // whose plaintext depends on the first ciphertext block, so both blocks are needed, and the
    // data stays untouched for the real pass.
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
        // read can return fewer bytes than asked, so the loop repeats; a result of 0 before len is
        // met means the file shrank after its size was taken.
        if (got < 0)
            CryptoErrors::raiseRead(caller, path, in);
        if (got == 0)
            CryptoErrors::raiseShortRead(caller, path);
        p += got;
        len -= got;
    }
}

void writeAll(ReplacingFile& out, const uchar* p, qint64 len, const QString& path, const QString& caller) {
    if (!out.write(reinterpret_cast<const char*>(p), len))
        CryptoErrors::raiseWrite(caller, path, out.reason());
}

// The container or plain file takes the target's name only once all of it is on disk; the
// temporary file beside it is 0600 from its first byte.
void openTarget(ReplacingFile& out, const QString& path, const QString& caller) {
    if (!out.open())
        CryptoErrors::raiseOpen(caller, path, out.reason());
}

void commitTarget(ReplacingFile& out, const QString& path, const QString& caller, int mode = -1) {
    if (!out.commit(mode, QDateTime()))
        CryptoErrors::raiseWrite(caller, path, out.reason());
}

// Streams a container of `total` bytes in chunks: `produce(buf, pos, len)` fills a chunk,
// `cipher(buf, len)` transforms it on the caller's thread and `consume(buf, pos, len)`
// writes it. With more than one chunk, reading runs one chunk ahead and writing one chunk
// behind on helper threads, so the cipher does not wait for the disk; each file is used
// by one thread at a time. Errors from any step reach the caller.
template <class Produce, class Cipher, class Consume>
void streamChunks(qint64 total, Produce&& produce, Cipher&& cipher, Consume&& consume) {
    // A container under 1 MiB is a single chunk. Deferred futures then run produce and consume on
    // this thread when get is called, so no thread starts.
    const qint64 chunk = std::min(kChunk, total);
    const auto policy = total > kChunk ? std::launch::async : std::launch::deferred;
    // Three buffers rotate: while chunk k is ciphered, chunk k+1 is read into the next buffer and
    // chunk k-1 is written from the previous one.
    std::vector<uchar> storage(static_cast<size_t>(3 * chunk));
    uchar* const bufs[3] = {storage.data(), storage.data() + chunk, storage.data() + 2 * chunk};
    // Declared after the buffers: an error unwinds these first, and each waits for its
    // thread to finish before the buffers and files go away.
    std::future<void> reading;
    std::future<void> writing;
    const auto lengthAt = [&](qint64 pos) { return std::min(chunk, total - pos); };
    reading = std::async(policy, [&, buf = bufs[0]] { produce(buf, 0, lengthAt(0)); });
    int index = 0;
    for (qint64 pos = 0; pos < total; pos += chunk, index = (index + 1) % 3) {
        uchar* const buf = bufs[index];
        const qint64 len = lengthAt(pos);
        // Waits for chunk k's read; an exception from produce is rethrown here.
        reading.get();
        if (pos + len < total)
            reading = std::async(policy, [&, next = bufs[(index + 1) % 3], at = pos + len] {
                produce(next, at, lengthAt(at));
            });
        cipher(buf, len);
        // Writes are waited for one at a time, so consume sees the chunks in order and no two
        // threads write the target at once.
        if (writing.valid())
            writing.get();
        writing = std::async(policy, [&, buf, pos, len] { consume(buf, pos, len); });
    }
    // The last write is waited for before returning, so the target holds everything before the
    // caller commits it.
    if (writing.valid())
        writing.get();
}

} // namespace

qint64 containerSize(qint64 n) {
    // N 5 gives 24 (padding 7), N 4 gives 16 (no padding) and N 0 gives 16, so every container has
    // at least two blocks.
    return (n + HeaderSize + 7) / 8 * 8;
}

bool sizeFits(qint64 t, qint64 n) {
    // t 24 with n 5 leaves 19 and fits; n 13 would leave 11 and does not.
    return n >= 0 && t - n >= 12 && t - n <= 19;
}

Checkpoint every64KiB(std::function<void(qint64, qint64)> progress) {
    if (!progress)
        return {};
    return [progress = std::move(progress)](qint64 processed, qint64 total) {
        progress(processed, total);
        // Once processed reaches total, asking for total plus 64 KiB means no further call,
        // because done never passes total.
        return processed < total ? std::min(processed + kProgressStep, total) : total + kProgressStep;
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
    // memmove is used because source and target overlap: the data shifts 12 bytes right inside the
    // resized array, and then the tail gets zero padding.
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
    // Fewer than 16 bytes cannot hold the two blocks that carry the length field.
    if (t < 16 || t % 8 != 0)
        CryptoErrors::raiseTruncated(caller, t);
    auto* p = reinterpret_cast<uchar*>(bytes.data());
    Form form = Form::Keyed;
    // Without acceptKeyless no trial is made: the whole array is deciphered with the key before
    // the length is checked.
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
    // The data shifts down over the header, and then the padding is cut off.
    std::memmove(p, p + HeaderSize, n);
    bytes.truncate(n);
    return form;
}

void wrapFile(const QString& sourcePath, const QString& targetPath, const BlowfishContext& ctx,
              const Checkpoint& checkpoint, const QString& caller, bool flush) {
    QFile in(sourcePath);
    // Unbuffered, so the reads of up to 1 MiB go straight to the file.
    if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        CryptoErrors::raiseOpen(caller, sourcePath, in);
    // The size is taken once and exactly n source bytes are read after this, so a file that
    // shrinks meanwhile raises a short read.
    const qint64 n = in.size();
    if (n > MaxDataLength)
        CryptoErrors::raiseTooLarge(caller, n);
    const qint64 t = containerSize(n);
    uchar header[HeaderSize];
    putHeader(header, n, caller);

    ReplacingFile out(targetPath);
    out.setFlushNewFiles(flush);
    openTarget(out, targetPath, caller);

    CbcChain chain;
    Pacer pacer(checkpoint, t);
    streamChunks(
        t,
        [&](uchar* buf, qint64 pos, qint64 len) {
            qint64 filled = 0;
            if (pos == 0) {
                std::memcpy(buf, header, HeaderSize);
                filled = HeaderSize;
            }
            // These are the source bytes still due in this chunk. With n 2,000,000 the first chunk
            // takes 1,048,564 bytes after the header, and the second takes the remaining 951,436
            // plus 4 zero bytes to fill its 951,440.
            const qint64 want = std::clamp<qint64>(n + HeaderSize - pos - filled, 0, len - filled);
            readFully(in, buf + filled, want, sourcePath, caller);
            std::memset(buf + filled + want, 0, len - filled - want);
        },
        [&](uchar* buf, qint64 len) {
            pacer.run(buf, len, [&](uchar* d, qint64 l) { cbcEncipher(ctx, chain, d, l); });
        },
        [&](const uchar* buf, qint64, qint64 len) { writeAll(out, buf, len, targetPath, caller); });
    in.close();
    commitTarget(out, targetPath, caller);
}

Form unwrapFile(const QString& containerPath, const QString& targetPath, const BlowfishContext& ctx,
                bool acceptKeyless, const Checkpoint& checkpoint, const QString& caller, int targetMode) {
    QFile in(containerPath);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        CryptoErrors::raiseOpen(caller, containerPath, in);
    const qint64 t = in.size();
    if (t < 16 || t % 8 != 0)
        CryptoErrors::raiseTruncated(caller, t);

    uchar first[16];
    // These 16 bytes decide the form before the target is opened, so a rejected container writes
    // nothing.
    readFully(in, first, 16, containerPath, caller);
    const auto form = detect(first, t, ctx, acceptKeyless);
    if (!form)
        CryptoErrors::raiseSizeDescriptor(caller);
    const BlowfishContext& use = contextFor(*form, ctx);

    ReplacingFile out(targetPath);
    openTarget(out, targetPath, caller);

    CbcChain chain;
    Pacer pacer(checkpoint, t);
    qint64 n = 0;
    streamChunks(
        t,
        [&](uchar* buf, qint64 pos, qint64 len) {
            const qint64 have = pos == 0 ? 16 : 0;
            // The first 16 bytes were already read and the file position lies past them, so the
            // first chunk copies them and reads only the rest.
            std::memcpy(buf, first, have);
            readFully(in, buf + have, len - have, containerPath, caller);
        },
        [&](uchar* buf, qint64 len) {
            pacer.run(buf, len, [&](uchar* d, qint64 l) { cbcDecipher(use, chain, d, l); });
        },
        [&](const uchar* buf, qint64 pos, qint64 len) {
            if (pos == 0)
                n = lengthField(buf);
            const qint64 from = std::max(pos, HeaderSize);
            // Only bytes from 12 up to 12 + n are written, which drops the header and the padding:
            // t 24 with n 5 writes bytes 12 to 16 of the first chunk.
            const qint64 to = std::min(pos + len, HeaderSize + n);
            if (to > from)
                writeAll(out, buf + (from - pos), to - from, targetPath, caller);
        });
    in.close();
    commitTarget(out, targetPath, caller, targetMode);
    return *form;
}

} // namespace BfContainer
