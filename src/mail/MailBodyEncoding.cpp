/*
 * Produces the 7-bit form of mail text and names the character set of text files. QuotedPrintable
 * splits the input at CR LF and hands each line to encodeLine, which keeps its own column count
 * and inserts soft breaks. FileCharset reads a file in 64 KiB blocks and first looks for any byte
 * above 127. From that block on, it checks UTF-8 validity, carrying a cut-off sequence into the
 * next block so that sequences split between blocks are judged whole.
 */
#include "mail/MailBodyEncoding.h"

#include "platform/TextCodec.h"

#include <QFile>

namespace MailBodyEncoding {

namespace {
constexpr qsizetype kMaxLine = 76;
constexpr qint64 kReadBlock = 64 * 1024;
const char kHex[] = "0123456789ABCDEF";

// Printable ASCII other than '=', plus blank and TAB, may stand as itself, though encodeLine still
// escapes these at the edges of a line.
bool literal(unsigned char c) {
    return (c >= 33 && c <= 126 && c != '=') || c == ' ' || c == '\t';
}

void encodeLine(const char* p, qsizetype n, QByteArray& out) {
    qsizetype lineLength = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(p[i]);
        const bool last = i + 1 == n;
        // A trailing blank or TAB and a leading '.' are escaped, and lineLength 0 also marks the
        // start after a soft break.
        const bool plain = literal(c) && !(last && (c == ' ' || c == '\t')) && !(lineLength == 0 && c == '.');
        const qsizetype width = plain ? 1 : 3;
        // Room for the soft break's "=" unless this is the line's last character.
        if (lineLength + width > (last ? kMaxLine : kMaxLine - 1)) {
            // Example: at column 74, a 3-character escape would reach 77, above 75, so a soft
            // break comes first. Only the line's last character may reach 76.
            out += "=\r\n";
            lineLength = 0;
            // A '.' that would open the new line is written as =2E.
            if (c == '.') {
                out += "=2E";
                lineLength = 3;
                continue;
            }
        }
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '=';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
        lineLength += width;
    }
}

// The length of the bytes up to the last whole UTF-8 sequence: a sequence cut by the end of
// a block is read with the next one.
qsizetype wholeSequences(const QByteArray& bytes) {
    for (qsizetype back = 1; back <= 4 && back <= bytes.size(); ++back) {
        const auto c = static_cast<unsigned char>(bytes.at(bytes.size() - back));
        if ((c & 0xC0) == 0x80)
            continue; // a continuation byte
        const qsizetype need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        // Example: a block ending E2 82 skips 82 at back 1, then finds E2 needing 3 at back 2, so
        // the length is cut by 2 and those bytes carry over.
        return need > back ? bytes.size() - back : bytes.size();
    }
    // When the last four bytes are all continuation bytes, the whole length is kept.
    return bytes.size();
}
} // namespace

bool IsSevenBit(const QByteArray& bytes) {
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c > 126 || (c < 32 && c != '\t' && c != '\r' && c != '\n'))
            return false;
    }
    return true;
}

QByteArray QuotedPrintable(const QByteArray& lines) {
    QByteArray out;
    out.reserve(lines.size() + lines.size() / 4 + 8);
    qsizetype start = 0;
    while (start < lines.size()) {
        qsizetype end = lines.indexOf("\r\n", start);
        const bool ended = end >= 0;
        if (!ended)
            end = lines.size();
        encodeLine(lines.constData() + start, end - start, out);
        if (ended)
            out += "\r\n";
        start = ended ? end + 2 : end;
    }
    return out;
}

QString FileCharset(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    bool ascii = true;
    bool utf8 = true;
    QByteArray carried;
    while (!file.atEnd()) {
        const QByteArray block = file.read(kReadBlock);
        // A read error gives an empty answer, while an empty block at a clean end just ends the
        // loop.
        if (block.isEmpty() && file.error() != QFileDevice::NoError)
            return {};
        if (ascii)
            for (char c : block)
                if (static_cast<unsigned char>(c) > 127) {
                    ascii = false;
                    break;
                }
        // Checking starts with the block where the first non-ASCII byte showed up. Earlier blocks
        // are pure ASCII and therefore valid UTF-8.
        if (utf8 && !ascii) {
            carried += block;
            const qsizetype whole = wholeSequences(carried);
            utf8 = TextCodec::isValidUtf8(carried.left(whole));
            carried = carried.mid(whole);
        }
        if (!ascii && !utf8)
            break;
    }
    if (ascii)
        return QStringLiteral("us-ascii");
    // Bytes still carried at the end, a sequence cut off by the end of the file, also decide the
    // result.
    if (utf8 && TextCodec::isValidUtf8(carried))
        return QStringLiteral("utf-8");
    return QStringLiteral("windows-1252");
}

} // namespace MailBodyEncoding
