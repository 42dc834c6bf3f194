#pragma once
#include <QByteArray>
#include <QFileDevice>
#include <QString>

// Replaces a whole file so that a reader finds either the old or the new content, never a
// mix or a shortened file: the bytes go to a temporary file in the same folder (0600 from
// its first byte), every write and the flush to disk are checked, and only then does the
// file get its access rights and take the target's name. On any failure the target is left
// exactly as it was, the temporary file is removed and `error` gives the system's reason.
// The target's folder must exist.
namespace AtomicFile {

// Read and write for the owner only: set files, settings, anything that may hold a secret.
inline constexpr unsigned kPrivateMode = 0600;
// Readable by everyone, writable by the owner: files that other programs read.
inline constexpr unsigned kPublicMode = 0644;

struct Result {
    bool ok = false;
    QFileDevice::FileError fileError = QFileDevice::NoError; // of the failed step
    QString error;                                           // why it failed; empty on success
};

// Writes `bytes` as the new content of `path`, with the access bits `mode` (such as 0600).
Result write(const QString& path, const QByteArray& bytes, unsigned mode = kPrivateMode);

} // namespace AtomicFile
