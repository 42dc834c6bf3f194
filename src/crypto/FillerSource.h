#pragma once
#include <QString>
#include <QtGlobal>

#include <array>
#include <functional>

// The two random filler words at the start of every container, each from 0 to
// 2,147,483,647. They come from the cryptographic random generator; tests may put a
// fixed source in its place for known-answer containers.
namespace FillerSource {

// Raw random bytes: fill `len` bytes at `out`; false when no bytes are available.
using ByteSource = std::function<bool(uchar* out, int len)>;

// Two fillers: eight random bytes read as two little-endian words, bit 31 cleared.
// Raises an error when the random source fails.
std::array<quint32, 2> draw(const QString& caller);

// Replaces the random source while it lives (tests); the previous one comes back after.
class ScopedOverride {
public:
    explicit ScopedOverride(ByteSource source);
    ~ScopedOverride();
    ScopedOverride(const ScopedOverride&) = delete;
    ScopedOverride& operator=(const ScopedOverride&) = delete;

private:
    ByteSource previous_;
};

} // namespace FillerSource
