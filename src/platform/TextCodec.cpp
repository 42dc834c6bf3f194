/*
 * Converts text to and from bytes as UTF-8, falling back to Windows-1252 when the bytes do not
 * decode as UTF-8. Single characters map to and from Windows-1252 codes: bytes 0x80..0x9F go
 * through the 32-entry kHigh table, and every other code below 0x100 equals its code point.
 * passwordBytes uses the single-byte form whenever every character of the password has a code.
 */
#include "platform/TextCodec.h"

#include <QStringDecoder>

namespace {
// Code points of Windows-1252 bytes 0x80..0x9F (unassigned bytes keep their C1 code point).
constexpr char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
} // namespace

namespace TextCodec {

QByteArray encode(const QString& text) {
    return text.toUtf8();
}

bool isValidUtf8(const QByteArray& bytes) {
    // Stateless: this call decodes the whole buffer alone, so an incomplete sequence at its end is
    // not held back for a later call.
    QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString out = dec.decode(bytes);
    return !dec.hasError();
}

QString decode(const QByteArray& bytes) {
    QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString out = dec.decode(bytes);
    if (!dec.hasError())
        return out;
    // Every byte maps to some character, so this fallback cannot fail; a lone byte 0xE9 gives
    // U+00E9.
    return fromAnsi(bytes);
}

int ansiCode(QChar c) {
    const char16_t u = c.unicode();
    // For example, U+00E9 gives 0xE9. Only U+0080..U+009F and characters above U+00FF reach the
    // table search.
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return u;
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == u)
            return 0x80 + i;
    return -1;
}

QChar ansiChar(int code) {
    // Only the low byte counts: 0x1E9 is read as 0xE9.
    code &= 0xFF;
    if (code >= 0x80 && code < 0xA0)
        return QChar(kHigh[code - 0x80]);
    return QChar(char16_t(code));
}

bool fitsAnsi(const QString& text) {
    for (QChar c : text)
        if (ansiCode(c) < 0)
            return false;
    return true;
}

QByteArray toAnsi(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text) {
        const int code = ansiCode(c);
        // Exactly one byte per character, so the output is as long as the text.
        out.append(char(code < 0 ? '?' : code));
    }
    return out;
}

QString fromAnsi(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size());
    for (char b : bytes)
        out.append(ansiChar(static_cast<unsigned char>(b)));
    return out;
}

QByteArray passwordBytes(const QString& password) {
    // "é" gives the one byte 0xE9, while text holding any character with no code gives its UTF-8
    // bytes, so the key bytes depend on the whole password.
    return fitsAnsi(password) ? toAnsi(password) : password.toUtf8();
}

} // namespace TextCodec
