/*
 * Streams a file out as Base64 or UUEncode text in pieces. Each encoder opens its file once in its
 * constructor, and each call to next reads one block, encodes it and returns it. Read position,
 * line length and the count of lines left carry from call to call. The last call also writes the
 * closing text (a final CRLF, or the "`" and "end" lines), closes the file and sets done_, after
 * which next returns empty. Read failures and files that shrink are raised as VbError through
 * raiseFileError.
 */
#include "mail/AttachmentEncoders.h"

#include "core/VbError.h"

#include <QFileInfo>

namespace {
const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Chooses the error by cause: a path that no longer exists gives 53, a read error gives 62, and
// anything else gives 75.
[[noreturn]] void raiseFileError(const QFile& file, const QString& path) {
    if (!QFileInfo::exists(path))
        throw VbError(53, QStringLiteral("File not found"), QStringLiteral("modUUEncode"));
    if (file.error() == QFileDevice::ReadError)
        throw VbError(62, QStringLiteral("Input past end of file"), QStringLiteral("modUUEncode"));
    throw VbError(75, QStringLiteral("Path/File access error"), QStringLiteral("modUUEncode"));
}

// Reads exactly n bytes or raises: the file changed under the encoder.
QByteArray readExactly(QFile& file, qint64 n, const QString& path) {
    QByteArray bytes = file.read(n);
    // A short read means the file is now shorter than the length taken when it was opened.
    if (bytes.size() != n)
        raiseFileError(file, path);
    return bytes;
}
} // namespace

Base64FileEncoder::Base64FileEncoder(const QString& path, Missing missing) : file_(path) {
    if (!QFileInfo::exists(path)) {
        if (missing == Missing::Raises)
            throw VbError(53, QStringLiteral("File not found"), QStringLiteral("modUUEncode"));
        done_ = true;
        return;
    }
    if (!file_.open(QIODevice::ReadOnly))
        raiseFileError(file_, path);
    length_ = file_.size();
    // Example: L = 10 gives wholeBytes_ 9, and the 1-byte tail is encoded with padding on the
    // final call.
    wholeBytes_ = length_ - length_ % 3;
    // An empty file is done at once, so next returns empty and no CRLF is written.
    done_ = length_ == 0;
}

QByteArray Base64FileEncoder::next(qint64 maxInput) {
    QByteArray out;
    if (done_)
        return out;
    // The block is rounded down to a multiple of 3 so that no group straddles two calls, and a
    // maxInput below 3 still encodes one group. Example: 100 gives 99.
    const qint64 block = std::max<qint64>(3, maxInput - maxInput % 3);
    if (read_ < wholeBytes_) {
        const qint64 n = std::min(block, wholeBytes_ - read_);
        const QByteArray in = readExactly(file_, n, file_.fileName());
        read_ += n;
        out.reserve(n / 3 * 4 + n / 51 * 2 + 8);
        const auto* p = reinterpret_cast<const unsigned char*>(in.constData());
        for (qint64 i = 0; i < n; i += 3) {
            const unsigned a = p[i], b = p[i + 1], c = p[i + 2];
            // A break comes before a group once the line has passed 64 characters, so lines hold
            // 68 characters. lineLength_ persists across calls, so a line continues over piece
            // boundaries.
            if (lineLength_ > 64) {
                out += "\r\n";
                lineLength_ = 0;
            }
            out += kBase64[a >> 2];
            out += kBase64[((a & 3) << 4) | (b >> 4)];
            out += kBase64[((b & 15) << 2) | (c >> 6)];
            out += kBase64[c & 63];
            lineLength_ += 4;
        }
        any_ = true;
        // Whole groups remain, so the tail and the final CRLF wait for a later call.
        if (read_ < wholeBytes_)
            return out;
    }
    // The remaining one or two bytes join the current line without the length check.
    const qint64 rest = length_ - wholeBytes_;
    if (rest > 0) {
        const QByteArray in = readExactly(file_, rest, file_.fileName());
        const auto a = static_cast<unsigned char>(in[0]);
        if (rest == 2) {
            const auto b = static_cast<unsigned char>(in[1]);
            out += kBase64[a >> 2];
            out += kBase64[((a & 3) << 4) | (b >> 4)];
            // With two bytes, the third character carries b's low four bits shifted left, followed
            // by one '='.
            out += kBase64[(b & 15) << 2];
            out += '=';
        } else {
            out += kBase64[a >> 2];
            out += kBase64[(a & 3) << 4];
            out += "==";
        }
        any_ = true;
    }
    // The closing CRLF is added only when something was encoded.
    if (any_)
        out += "\r\n";
    file_.close();
    done_ = true;
    return out;
}

namespace AttachmentEncoding {
QByteArray uuLine(const QByteArray& bytes) {
    const auto count = static_cast<int>(bytes.size());
    QByteArray padded = bytes;
    // Blanks pad the last group and are encoded like data. The count character tells the decoder
    // to drop them.
    while (padded.size() % 3 != 0)
        padded += ' ';
    QByteArray line;
    line.reserve(1 + padded.size() / 3 * 4);
    // The count is 32 plus the real byte count, taken before padding. Example: 45 bytes give 'M'.
    line += char(32 + count);
    const auto* p = reinterpret_cast<const unsigned char*>(padded.constData());
    for (qsizetype i = 0; i < padded.size(); i += 3) {
        const unsigned a = p[i], b = p[i + 1], c = p[i + 2];
        line += char(32 + (a >> 2));
        line += char(32 + (((a & 3) << 4) | (b >> 4)));
        line += char(32 + (((b & 15) << 2) | (c >> 6)));
        line += char(32 + (c & 63));
    }
    // Every blank becomes a backquote, whether it comes from a zero six-bit value or from the
    // count of an empty line.
    line.replace(' ', '`');
    return line;
}
} // namespace AttachmentEncoding

UUFileEncoder::UUFileEncoder(const QString& path, const QString& name) : file_(path), name_(name) {
    // The length comes from the file system before the file is opened.
    const QFileInfo info(path);
    if (!info.exists() || info.isDir())
        throw VbError(53, QStringLiteral("File not found"), QStringLiteral("modUUEncode"));
    length_ = info.size();
    // The count is one more than the full lines, and the last line holds length % 45 bytes, which
    // may be zero. Example: 90 bytes give 3 lines, the third encoding no bytes as a lone "`".
    linesLeft_ = length_ / 45 + 1;
    if (!file_.open(QIODevice::ReadOnly))
        raiseFileError(file_, path);
}

QByteArray UUFileEncoder::next(qint64 maxInput) {
    QByteArray out;
    if (done_)
        return out;
    if (!begun_) {
        out += "begin 664 " + name_.toUtf8() + "\r\n";
        begun_ = true;
    }
    // The budget counts whole lines of 45 input bytes, so at least one line is written per call.
    // Example: the default 45 * 1024 writes up to 1024 lines.
    qint64 budget = std::max<qint64>(45, maxInput);
    while (linesLeft_ > 0 && budget > 0) {
        const qint64 n = linesLeft_ == 1 ? length_ % 45 : 45;
        out += AttachmentEncoding::uuLine(readExactly(file_, n, file_.fileName()));
        out += "\r\n";
        --linesLeft_;
        budget -= 45;
    }
    // The terminating "`" line and "end" follow the last data line, and only then is the file
    // closed.
    if (linesLeft_ == 0) {
        out += "`\r\nend\r\n";
        file_.close();
        done_ = true;
    }
    return out;
}
