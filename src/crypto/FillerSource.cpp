/*
 * Makes a container's two filler words from eight random bytes, taken from OpenSSL's generator
 * unless a ScopedOverride has installed another source; one mutex guards each draw and each swap,
 * and each override's destructor restores the source it replaced.
 */
#include "crypto/FillerSource.h"

#include "crypto/CryptoErrors.h"

#include <QString>
#include <QtEndian>

#include <mutex>
#include <openssl/rand.h>

namespace {
std::mutex sourceMutex;
FillerSource::ByteSource overrideSource;
} // namespace

namespace FillerSource {

std::array<quint32, 2> draw(const QString& caller) {
    uchar bytes[8] = {};
    bool ok = false;
    {
        std::lock_guard lock(sourceMutex);
        ok = overrideSource ? overrideSource(bytes, 8) : RAND_bytes(bytes, 8) == 1;
    }
    if (!ok)
        CryptoErrors::raiseNoRandom(caller);
    // Clearing bit 31 keeps both words within 0 to 2,147,483,647; bytes 0 to 3 give the first
    // word.
    return {qFromLittleEndian<quint32>(bytes) & 0x7fffffffu,
            qFromLittleEndian<quint32>(bytes + 4) & 0x7fffffffu};
}

ScopedOverride::ScopedOverride(ByteSource source) {
    std::lock_guard lock(sourceMutex);
    previous_ = std::move(overrideSource);
    overrideSource = std::move(source);
}

ScopedOverride::~ScopedOverride() {
    std::lock_guard lock(sourceMutex);
    overrideSource = std::move(previous_);
}

} // namespace FillerSource
