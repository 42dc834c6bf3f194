#pragma once
#include <QByteArray>
#include <QString>

// Word helpers of the block cipher and the container's own file test. (The set-text
// transform of the same module lives in core/modEncryptText.h.)
namespace modEncrypt {

// (a + b) modulo 2^32. The cipher no longer yields to the event loop here: the container
// operations call their progress callback every 64 KiB instead.
quint32 UnsignedAdd(quint32 a, quint32 b);

// The big-endian word at `offset`; raises error 9 when its four bytes don't all lie
// inside the array.
quint32 GetWord(const QByteArray& bytes, qint64 offset);
// Writes `word` big-endian at `offset`; the same range rule as GetWord.
void PutWord(quint32 word, QByteArray& bytes, qint64 offset);

// Whether `path` names a file whose length can be read (hidden and read-only files
// included; folders are not files).
bool FileExists(const QString& path);

} // namespace modEncrypt
