#pragma once
#include "crypto/BfContainer.h"
#include "crypto/BlowfishContext.h"

#include <QByteArray>
#include <QString>

#include <functional>

// The .bf container operations the backup run, the restore and the decryptor tool use.
// Every call keys its own cipher context from the password (its Windows-1252 bytes when
// it fits that code page, otherwise its UTF-8 bytes) and shares nothing with other calls,
// so calls on several threads at once are safe.
//
// Failures are raised as VbError: "Wrong password, or the container is damaged (incorrect
// size descriptor in Blowfish decryption)" (vbObjectError) for a container whose length field does not fit
// its size (a wrong password, or not a container), error 9 for a truncated container, vbObjectError for a
// source beyond 2,147,483,627 bytes, and the file errors 57, 62 and 75. The target is
// never touched by a failure.
namespace modHEX {

using ContainerForm = BfContainer::Form;
// Called at the start, about every 64 KiB and at the end with the container bytes done and the
// container's size, so that the caller can keep its user interface alive or report
// progress. Throwing from it cancels the operation; the target stays as it was.
using ProgressCallback = std::function<void(qint64 done, qint64 total)>;

// Block operations and round function over the caller's context.
void EncipherBlock(const BlowfishContext& ctx, quint32& L, quint32& R);
void DecipherBlock(const BlowfishContext& ctx, quint32& L, quint32& R);
quint32 RoundFunction(const BlowfishContext& ctx, quint32 x);

// Writes the container of `source` to `target`, replacing an existing target once the
// container is complete. Returns false, without an error, when the source is missing;
// true when the target was written. With `flush` false a new target (one that replaces no
// file) is not flushed to disk: for a temporary container that the next step reads and
// removes.
bool EncryptFile(const QString& source, const QString& target, const QString& password,
                 const ProgressCallback& progress = {}, bool flush = true);
// Writes the data held in `container` to `target` (which may be the same path). Reads
// keyed containers and the keyless ones older versions wrote; `form`, when given,
// receives which it was. `targetMode` gives the target's access bits (-1: those of a file
// it replaces, or 0666 less the umask). Returns false, without an error, when the
// container is missing.
bool DecryptFile(const QString& container, const QString& target, const QString& password,
                 const ProgressCallback& progress = {}, ContainerForm* form = nullptr, int targetMode = -1);

// The same on a byte array, in place: N bytes become the T-byte container and back.
void EncryptBytes(QByteArray& bytes, const QString& password);
ContainerForm DecryptBytes(QByteArray& bytes, const QString& password);

} // namespace modHEX
