/*
 * Encodes text as padded Base64 and offers small helpers that work on binary digit texts.
 * Base64Encode turns each character into one code-page byte, packs three bytes into a 24-bit group
 * and writes four alphabet characters per group before any line wrapping. The digit helpers are
 * independent of it and keep no state.
 */
#include "core/modBase64.h"

#include "core/VbError.h"
#include "platform/TextCodec.h"

namespace {
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Left-pads to eight digits, e.g. "101" gives "00000101"; a longer text keeps only its last eight.
QString eightDigits(const QString& digits) {
    return (QStringLiteral("0000000") + digits).right(8);
}
} // namespace

namespace modGeneral {

QString Base64Encode(const QString& text, int wrap) {
    if (text.isEmpty())
        return {};
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        const int code = TextCodec::ansiCode(c);
        bytes.append(static_cast<char>(code < 0 ? '?' : code));
    }

    QString out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (qsizetype i = 0; i < bytes.size(); i += 3) {
        const qsizetype left = bytes.size() - i;
        const quint32 b0 = static_cast<quint8>(bytes[i]);
        const quint32 b1 = left > 1 ? static_cast<quint8>(bytes[i + 1]) : 0;
        const quint32 b2 = left > 2 ? static_cast<quint8>(bytes[i + 2]) : 0;
        // For "Man" the bytes 77, 97, 110 give the 6-bit values 19, 22, 5, 46, written "TWFu"; a
        // lone "M" gives 19, 16 and two "=", written "TQ==".
        const quint32 group = (b0 << 16) | (b1 << 8) | b2;
        out += QChar::fromLatin1(kAlphabet[(group >> 18) & 63]);
        out += QChar::fromLatin1(kAlphabet[(group >> 12) & 63]);
        out += left > 1 ? QChar::fromLatin1(kAlphabet[(group >> 6) & 63]) : QChar('=');
        out += left > 2 ? QChar::fromLatin1(kAlphabet[group & 63]) : QChar('=');
    }
    if (wrap <= 0 || out.size() <= wrap)
        return out;

    QString wrapped;
    wrapped.reserve(out.size() + out.size() / wrap * 2);
    // With 10 characters and wrap 4 the result is "abcd", CR LF, "efgh", CR LF, "ij".
    for (qsizetype pos = 0; pos < out.size(); pos += wrap) {
        if (pos > 0)
            wrapped += QStringLiteral("\r\n");
        wrapped += QStringView(out).mid(pos, wrap);
    }
    return wrapped;
}

QString DecToBin(qint64 number) {
    if (number < 0)
        throw VbError(5, QStringLiteral("Invalid procedure call or argument"));
    if (number == 0)
        return QStringLiteral("0");
    return QString::number(number, 2);
}

void SplitToSextets(const QString& byte1, const QString& byte2, const QString& byte3, QString& sextet1,
                    QString& sextet2, QString& sextet3, QString& sextet4) {
    const QString a = eightDigits(byte1);
    const QString b = eightDigits(byte2);
    const QString c = eightDigits(byte3);
    // The 24 digits are cut 6, 2+4, 4+2, 6: "01001101", "01100001", "01101110" become "010011",
    // "010110", "000101", "101110".
    sextet1 = a.left(6);
    sextet2 = a.right(2) + b.left(4);
    sextet3 = b.right(4) + c.left(2);
    sextet4 = c.right(6);
}

qint64 BinToDec(const QString& digits) {
    qint64 value = 0;
    // Any character other than "1" counts as a 0 digit, so "1011" gives 11.
    for (const QChar d : digits)
        value = value * 2 + (d == QLatin1Char('1') ? 1 : 0);
    return value;
}

} // namespace modGeneral
