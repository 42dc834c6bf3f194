/*
 * Turns each container failure into a thrown VbError that carries a fixed error number, a message
 * and the caller's name as its source. Open, read and write errors carry the path and the system's
 * reason, taken either from the QFileDevice's errorString or from text the caller gives. The size
 * errors carry the byte count.
 */
#include "crypto/CryptoErrors.h"

#include "core/VbError.h"

#include <QFileDevice>

namespace CryptoErrors {

void raiseSizeDescriptor(const QString& source) {
    // Uses the fixed text from the header, which callers and tests compare against.
    throw VbError(vbObjectError, QString::fromLatin1(SizeDescriptorText), source);
}

void raiseTruncated(const QString& source, qint64 size) {
    throw VbError(9,
                  QStringLiteral("Subscript out of range (damaged or truncated container: %1 bytes is not a "
                                 "whole number of 8-byte blocks of at least 16 bytes)")
                      .arg(size),
                  source);
}

void raiseTooLarge(const QString& source, qint64 size) {
    throw VbError(
        vbObjectError,
        QStringLiteral("Source too large for Blowfish encryption (%1 bytes; at most 2147483627)").arg(size),
        source);
}

void raiseMissingSource(const QString& source) {
    throw VbError(vbObjectError, QString::fromLatin1(MissingSourceText), source);
}

void raiseOpen(const QString& source, const QString& path, const QFileDevice& file) {
    // Passes the device's errorString on as the reason, so both overloads raise the same error 75.
    raiseOpen(source, path, file.errorString());
}

void raiseOpen(const QString& source, const QString& path, const QString& reason) {
    throw VbError(75, QStringLiteral("Path/File access error (%1: %2)").arg(path, reason), source);
}

void raiseRead(const QString& source, const QString& path, const QFileDevice& file) {
    throw VbError(57, QStringLiteral("Device I/O error (reading %1: %2)").arg(path, file.errorString()),
                  source);
}

void raiseShortRead(const QString& source, const QString& path) {
    // Raised when a read returns no bytes before the expected length is reached, because the file
    // became shorter.
    throw VbError(
        62, QStringLiteral("Input past end of file (%1 became shorter while it was read)").arg(path), source);
}

void raiseWrite(const QString& source, const QString& path, const QFileDevice& file) {
    // As with raiseOpen, the device's errorString becomes the reason.
    raiseWrite(source, path, file.errorString());
}

void raiseWrite(const QString& source, const QString& path, const QString& reason) {
    throw VbError(57, QStringLiteral("Device I/O error (writing %1: %2)").arg(path, reason), source);
}

void raiseNoRandom(const QString& source) {
    throw VbError(vbObjectError, QStringLiteral("No random bytes available for the container"), source);
}

void raiseNotAnsi(const QString& source) {
    throw VbError(5,
                  QStringLiteral("Invalid procedure call or argument (the text holds characters outside "
                                 "the Windows-1252 code page)"),
                  source);
}

} // namespace CryptoErrors
