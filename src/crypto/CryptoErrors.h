#pragma once
#include <QString>

class QFileDevice;

// The errors the container operations raise (as VbError). Each takes the name of the
// procedure that raises it as the error's source.
namespace CryptoErrors {

// The fixed texts callers and tests compare against.
inline constexpr const char* SizeDescriptorText =
    "Wrong password, or the container is damaged (incorrect size descriptor in Blowfish decryption)";
inline constexpr const char* MissingSourceText =
    "Error in Skipjack EncryptFile procedure (Source file does not exist).";

// The deciphered length field does not fit the container's size (wrong password, or not
// a container): vbObjectError.
[[noreturn]] void raiseSizeDescriptor(const QString& source);
// The container is shorter than two blocks or not made of whole 8-byte blocks: error 9.
[[noreturn]] void raiseTruncated(const QString& source, qint64 size);
// A source beyond the format's 2,147,483,627-byte limit: vbObjectError.
[[noreturn]] void raiseTooLarge(const QString& source, qint64 size);
// clsBlowfish's file operations on a missing source: vbObjectError.
[[noreturn]] void raiseMissingSource(const QString& source);
// A file that could not be opened, read, written or committed (errors 75, 57, 62).
[[noreturn]] void raiseOpen(const QString& source, const QString& path, const QFileDevice& file);
[[noreturn]] void raiseRead(const QString& source, const QString& path, const QFileDevice& file);
[[noreturn]] void raiseShortRead(const QString& source, const QString& path);
[[noreturn]] void raiseWrite(const QString& source, const QString& path, const QFileDevice& file);
// The same with the system's own text of the failure.
[[noreturn]] void raiseOpen(const QString& source, const QString& path, const QString& reason);
[[noreturn]] void raiseWrite(const QString& source, const QString& path, const QString& reason);
// The random source failed: vbObjectError.
[[noreturn]] void raiseNoRandom(const QString& source);
// Text that the Windows-1252 code page cannot hold: error 5.
[[noreturn]] void raiseNotAnsi(const QString& source);

} // namespace CryptoErrors
