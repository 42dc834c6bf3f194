/*
 * Reads and writes big-endian 32-bit words inside a byte array, raising error 9 for a word that
 * would not fit, and tests paths for an existing regular file.
 */
#include "crypto/modEncrypt.h"

#include "core/VbError.h"

#include <QFileInfo>
#include <QtEndian>

namespace {
void checkRange(const QByteArray& bytes, qint64 offset, const char* source) {
    // With 10 bytes, offset 6 passes (6+4=10) and offset 7 is refused.
    if (offset < 0 || offset + 4 > bytes.size())
        throw VbError(9, QStringLiteral("Subscript out of range"), QString::fromLatin1(source));
}
} // namespace

namespace modEncrypt {

quint32 UnsignedAdd(quint32 a, quint32 b) {
    return a + b;
}

quint32 GetWord(const QByteArray& bytes, qint64 offset) {
    checkRange(bytes, offset, "modEncrypt.GetWord");
    return qFromBigEndian<quint32>(bytes.constData() + offset);
}

void PutWord(quint32 word, QByteArray& bytes, qint64 offset) {
    checkRange(bytes, offset, "modEncrypt.PutWord");
    qToBigEndian(word, bytes.data() + offset);
}

bool FileExists(const QString& path) {
    // An empty path returns false without asking the file system.
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

} // namespace modEncrypt
