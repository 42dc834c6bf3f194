#pragma once
#include "crypto/BlowfishContext.h"

#include <QByteArray>
#include <QString>

#include <functional>

// The .bf container: two random filler words, the data length N (all three 32-bit
// little-endian), the N data bytes and zero padding to whole 8-byte blocks, enciphered
// in CBC mode with a zero starting vector. There is no marker and no check value.
//
// The file operations stream: they read, encipher and write 1 MiB at a time, so memory
// stays flat whatever the file's size. Reading and writing overlap the cipher on helper
// threads; the cipher and the checkpoints stay on the caller's thread. The target is
// written through a temporary file in its folder that replaces the old target only once
// it is complete.
namespace BfContainer {

inline constexpr qint64 HeaderSize = 12;
// The largest source the format holds (its sizes are signed 32-bit numbers).
inline constexpr qint64 MaxDataLength = 2147483627;

// How a container's blocks were made: keyed Blowfish, or the keyless transform of
// older containers (each block's two words exchanged). Neither form proves that the
// password was right: the format only lets the length field be checked against the size.
enum class Form { Keyed, Keyless };

// The container size T for N data bytes: N + 12 rounded up to a multiple of 8.
qint64 containerSize(qint64 n);
// Whether a deciphered length field N fits a container of T bytes: N >= 0 and the
// padding T - 12 - N lies between 0 and 7.
bool sizeFits(qint64 t, qint64 n);

// Called while the blocks are processed, with the container bytes done so far and the
// container's size; returns the count at which it wants to be called next. The first
// call comes with 0, before any block. An exception thrown from it ends the operation
// and leaves the target as it was.
using Checkpoint = std::function<qint64(qint64 processed, qint64 total)>;
// A checkpoint that calls `progress(done, total)` at the start, every 64 KiB and at the end.
Checkpoint every64KiB(std::function<void(qint64, qint64)> progress);

// In memory: turns N bytes into the T-byte container, and back. `caller` becomes the
// source of raised errors. unwrap with acceptKeyless tries the key first and falls back
// to the keyless form when the key's length field does not fit; without it the whole
// array is deciphered and then checked.
void wrap(QByteArray& bytes, const BlowfishContext& ctx, const Checkpoint& checkpoint, const QString& caller);
Form unwrap(QByteArray& bytes, const BlowfishContext& ctx, bool acceptKeyless, const Checkpoint& checkpoint,
            const QString& caller);

// Files: the container of `sourcePath` into `targetPath`, and the data of a container
// into `targetPath`. The source must exist (callers test it). The first two blocks of a
// container decide its form before anything is written. `targetMode` gives the data's
// access bits (-1: those of a target it replaces, or 0666 less the umask). With `flush`
// false a container that replaces no file takes its name without a flush of its own.
void wrapFile(const QString& sourcePath, const QString& targetPath, const BlowfishContext& ctx,
              const Checkpoint& checkpoint, const QString& caller, bool flush = true);
Form unwrapFile(const QString& containerPath, const QString& targetPath, const BlowfishContext& ctx,
                bool acceptKeyless, const Checkpoint& checkpoint, const QString& caller, int targetMode = -1);

} // namespace BfContainer
