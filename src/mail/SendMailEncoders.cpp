/*
 * Builds the pieces of an outgoing message as text: Base64 and uuencoded bodies, encoded header
 * words, dot-stuffed message lines, dates, MIME boundaries, message IDs, attachment names and a
 * size estimate. EncodeHeaderText quotes plain ASCII, writes windows-1252 words when every
 * character fits that code page and UTF-8 words otherwise. The ANSI conversions go through
 * TextCodec, so HasEightBit, Base64EncodeString and DecodeBase64String work with the same code
 * page.
 */
#include "mail/SendMailEncoders.h"

#include "platform/DateFormat.h"
#include "platform/TextCodec.h"

#include <QHostInfo>
#include <QMimeDatabase>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cmath>

namespace SendMailEncoders {
namespace {

// This is the longest line PrepareMessageText keeps, not counting its CRLF.
constexpr qsizetype kMaxLine = 998;
// Nineteen groups of four Base64 characters make 76-character lines, and each line holds 57 input
// bytes.
constexpr qsizetype kGroupsPerLine = 19;
// Forty-two windows-1252 bytes become 56 Base64 characters, and the 19-character
// "=?windows-1252?B?...?=" frame brings each word to 75 characters.
constexpr qsizetype kEncodedWordChars = 42;
const QString kCrLf = QStringLiteral("\r\n");

const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

QByteArray ansi(const QString& text) {
    return TextCodec::toAnsi(text);
}

QChar uuChar(int value) {
    // Values 1 to 63 map to characters 33 to 95, while 0 maps to the backquote instead of the
    // space that adding 32 would give.
    return value == 0 ? QLatin1Char('`') : QChar(char16_t(value + 32));
}

} // namespace

const QString& Base64Alphabet() {
    static const QString alphabet =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    return alphabet;
}

QString Base64Flat(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64());
}

QByteArray Base64EncodeBytes(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return {};
    const QByteArray flat = bytes.toBase64();
    const qsizetype lineChars = kGroupsPerLine * 4;
    QByteArray out;
    // The reserve adds two bytes per line break, with one line more than a whole division to cover
    // a short last line.
    out.reserve(flat.size() + (flat.size() / lineChars + 1) * 2);
    // Every line ends in CRLF, the last one included. For example, 100 bytes give 136 characters,
    // written as a 76-character line and a 60-character line.
    for (qsizetype i = 0; i < flat.size(); i += lineChars) {
        out.append(flat.constData() + i, std::min(lineChars, flat.size() - i));
        out.append("\r\n", 2);
    }
    return out;
}

QString Base64EncodeString(const QString& text) {
    if (text.isEmpty())
        return {};
    return QString::fromLatin1(Base64EncodeBytes(ansi(text)));
}

QString UUEncodeLine(const QByteArray& bytes) {
    // The length character can only stand for 0 to 63, so a longer input gives an empty text.
    if (bytes.size() > 63)
        return {};
    QString out;
    // The first character gives the byte count, and each 3 bytes then become four characters. A
    // short last group writes fewer characters and pads with "=".
    out += uuChar(static_cast<int>(bytes.size()));
    for (qsizetype i = 0; i < bytes.size(); i += 3) {
        const qsizetype have = std::min<qsizetype>(3, bytes.size() - i);
        const quint8 a = static_cast<quint8>(bytes[i]);
        const quint8 b = have > 1 ? static_cast<quint8>(bytes[i + 1]) : 0;
        const quint8 c = have > 2 ? static_cast<quint8>(bytes[i + 2]) : 0;
        out += uuChar(a >> 2);
        out += uuChar(((a & 0x03) << 4) | (b >> 4));
        if (have == 1) {
            out += QStringLiteral("==");
            break;
        }
        out += uuChar(((b & 0x0F) << 2) | (c >> 6));
        if (have == 2) {
            out += QLatin1Char('=');
            break;
        }
        out += uuChar(c & 0x3F);
    }
    return out;
}

QString DecodeBase64String(const QString& text) {
    const QString& alphabet = Base64Alphabet();
    QByteArray out;
    // Each group of four characters becomes three bytes. An "=" ends both the group and the
    // decoding and keeps valid-1 bytes, so "QQ==" yields one byte. Any character outside the
    // alphabet, a line break included, makes the whole result empty.
    for (qsizetype i = 0; i < text.size(); i += 4) {
        int values[4] = {0, 0, 0, 0};
        int valid = 4;
        for (int k = 0; k < 4; ++k) {
            const qsizetype at = i + k;
            if (at >= text.size())
                continue; // past the end: value 0
            const QChar c = text[at];
            if (c == QLatin1Char('=')) {
                valid = k;
                break;
            }
            const qsizetype v = alphabet.indexOf(c, 0, Qt::CaseSensitive);
            if (v < 0)
                return {};
            values[k] = static_cast<int>(v);
        }
        const quint32 group = (values[0] << 18) | (values[1] << 12) | (values[2] << 6) | values[3];
        const char bytes[3] = {static_cast<char>(group >> 16), static_cast<char>((group >> 8) & 0xFF),
                               static_cast<char>(group & 0xFF)};
        if (valid > 1)
            out.append(bytes, valid - 1);
        if (valid < 4)
            break;
    }
    return TextCodec::fromAnsi(out);
}

bool HasEightBit(const QString& text) {
    for (QChar c : text) {
        // Any code outside 0 to 126 counts as eight-bit, which covers DEL and any negative code
        // from TextCodec::ansiCode.
        const int code = TextCodec::ansiCode(c);
        if (code < 0 || code > 126)
            return true;
    }
    return false;
}

QString StripLineBreaks(const QString& text) {
    QString out = text;
    out.remove(QLatin1Char('\r'));
    out.remove(QLatin1Char('\n'));
    // Every CR, LF and NUL is dropped wherever it stands, with no blank put in its place, so
    // "a\r\nb" becomes "ab".
    out.remove(QChar(0));
    return out;
}

QString QuoteHeaderText(const QString& text) {
    QString out = text;
    // Backslashes are doubled before quotes are escaped, because the other order would double the
    // backslash added before each quote.
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    out.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

QString EncodeHeaderText(const QString& text, bool quoted) {
    if (!HasEightBit(text))
        return quoted ? QuoteHeaderText(text) : text;
    // Text that windows-1252 cannot hold goes to UTF-8 words. Otherwise the text is cut every 42
    // characters, and since windows-1252 has one byte per character, no character spans two words.
    if (!TextCodec::fitsAnsi(text))
        return EncodeWordsUtf8(text);
    QStringList words;
    for (qsizetype i = 0; i < text.size(); i += kEncodedWordChars)
        words << QStringLiteral("=?windows-1252?B?") + Base64Flat(ansi(text.mid(i, kEncodedWordChars))) +
                     QStringLiteral("?=");
    // The words are joined by CRLF and a tab, which folds the header so that each word starts a
    // continuation line.
    return words.join(QStringLiteral("\r\n\t"));
}

QString EncodeWordsUtf8(const QString& text) {
    // 75 characters: "=?UTF-8?B?" and "?=" around 60 base64 characters, 45 bytes.
    constexpr qsizetype kMaxBytes = 45;
    QStringList words;
    QByteArray piece;
    for (qsizetype i = 0; i < text.size(); ++i) {
        qsizetype n = 1;
        // A surrogate pair is taken as one unit, so its four UTF-8 bytes are never split between
        // words, while a lone surrogate is taken by itself.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            n = 2;
        const QByteArray bytes = text.mid(i, n).toUtf8();
        i += n - 1;
        // A word is closed before a character would push it past 45 bytes. With two-byte letters,
        // 22 letters fill 44 bytes and a 23rd would make 46, so the 23rd opens a new word. Empty
        // text still yields one word with an empty payload.
        if (piece.size() + bytes.size() > kMaxBytes) {
            words << QStringLiteral("=?UTF-8?B?") + Base64Flat(piece) + QStringLiteral("?=");
            piece.clear();
        }
        piece += bytes;
    }
    if (!piece.isEmpty() || words.isEmpty())
        words << QStringLiteral("=?UTF-8?B?") + Base64Flat(piece) + QStringLiteral("?=");
    return words.join(QStringLiteral("\r\n\t"));
}

QString AsciiFileName(const QString& fileName) {
    // Compatibility decomposition splits an accented letter into its base letter and a mark, and
    // the marks are then dropped. So "é" becomes "e", while "ß", which has no ASCII base, becomes
    // "_".
    const QString decomposed = fileName.normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(decomposed.size());
    for (QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue; // the accent of a decomposed letter
        const char16_t u = c.unicode();
        // Control characters, DEL, quotes, backslashes and anything non-ASCII become underscores.
        out +=
            (u >= 0x20 && u < 0x7F && c != QLatin1Char('"') && c != QLatin1Char('\\')) ? c : QLatin1Char('_');
    }
    return out;
}

QString ExtendedParameterValue(const QString& value) {
    // Attribute characters stand as they are; every other byte is "%" and two hex digits.
    static const QByteArray kPlain = QByteArrayLiteral("!#$&+-.^_`|~");
    // The value is prefixed with the UTF-8 charset and an empty language: "a b" becomes
    // "UTF-8''a%20b" and "ä" becomes "UTF-8''%C3%A4".
    QString out = QStringLiteral("UTF-8''");
    for (unsigned char b : value.toUtf8()) {
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
            kPlain.contains(static_cast<char>(b)))
            out += QLatin1Char(static_cast<char>(b));
        else
            out += QLatin1Char('%') + QString::number(b, 16).toUpper().rightJustified(2, QLatin1Char('0'));
    }
    return out;
}

bool IsPlainAscii(const QString& text) {
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    return true;
}

QString PrepareMessageText(const QString& text) {
    if (text.isEmpty())
        return {};
    // CRLF, CR and LF each end a line, so mixed line ends all come out as CRLF, and a trailing
    // break yields a final empty line.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    const QStringList lines = text.split(lineEnd);
    QStringList out;
    out.reserve(lines.size());
    for (QString line : lines) {
        // A line starting with a dot gets a second dot, so the server does not read a lone "." as
        // the end of the data. The added dot counts toward the 998 limit.
        if (line.startsWith(QLatin1Char('.')))
            line.prepend(QLatin1Char('.'));
        bool first = true;
        while (line.size() > kMaxLine) {
            // The break goes after the last blank within the first 998 characters, and that blank
            // stays on the first piece. Without a blank the line is cut hard at 998. A
            // 1500-character line whose last blank in range is at index 900 gives a 901-character
            // piece and a 599-character rest.
            const qsizetype blank = line.lastIndexOf(QLatin1Char(' '), kMaxLine - 1);
            const qsizetype cut = blank >= 0 ? blank + 1 : kMaxLine;
            QString piece = line.left(cut);
            // Each piece after the first starts a new line of its own, so it is dot-stuffed
            // separately.
            if (!first && piece.startsWith(QLatin1Char('.')))
                piece.prepend(QLatin1Char('.'));
            out << piece;
            line = line.mid(cut);
            first = false;
        }
        if (!first && line.startsWith(QLatin1Char('.')))
            line.prepend(QLatin1Char('.'));
        out << line;
    }
    return out.join(kCrLf);
}

QString WithoutDotStuffing(const QString& prepared) {
    // One leading dot is removed from every line. This undoes the stuffing done by
    // PrepareMessageText but keeps the line breaks it added.
    QStringList lines = prepared.split(kCrLf);
    for (QString& line : lines)
        if (line.startsWith(QLatin1Char('.')))
            line.remove(0, 1);
    return lines.join(kCrLf);
}

QString UtcOffsetText(int offsetSeconds) {
    // Leftover seconds are dropped and the sign comes from the offset: 19800 gives "+0530", -3600
    // gives "-0100" and 0 gives "+0000".
    const int minutes = std::abs(offsetSeconds) / 60;
    return QStringLiteral("%1%2%3")
        .arg(offsetSeconds < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString FormatMailDate(const QDateTime& local, const QString& utcOffsetText) {
    const QDate d = local.date();
    const QTime t = local.time();
    return QStringLiteral("%1, %2 %3 %4 %5:%6:%7 %8")
        .arg(QLatin1String(kDays[d.dayOfWeek() % 7]))
        .arg(d.day())
        .arg(QLatin1String(kMonths[d.month() - 1]))
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.second(), 2, 10, QLatin1Char('0'))
        .arg(utcOffsetText);
}

QString MimeBoundary(const QDateTime& local) {
    // The date number is split into whole days and the day's fraction scaled by 100000000. Each is
    // written as eight upper-case hex digits of its low 32 bits, so a fraction of 0.5 gives
    // 50000000, written "02FAF080".
    const double number = DateFormat::toDateNumber(local);
    const double days = std::floor(number);
    const qint64 fraction = std::llround((number - days) * 100000000.0);
    const auto hex8 = [](qint64 v) {
        return QString::number(v & 0xFFFFFFFF, 16).toUpper().rightJustified(8, QLatin1Char('0'));
    };
    return QStringLiteral("----_=_NextPart_000_") + hex8(static_cast<qint64>(days)) + QLatin1Char('.') +
           hex8(fraction);
}

QString MakeMessageId(const QDateTime& utc, const QString& hostName) {
    const QString& alphabet = Base64Alphabet();
    QString random;
    // Each of the 20 random characters is drawn from the first 61 characters of the alphabet.
    for (int i = 0; i < 20; ++i)
        random += alphabet[QRandomGenerator::global()->bounded(61)];
    return utc.toString(QStringLiteral("yyyyMMddHHmmsszzz")) + QLatin1Char('.') + random + QLatin1Char('@') +
           hostName;
}

namespace {
bool isHostName(const QString& name) {
    // Each label is 1 to 63 letters, digits or hyphens and neither starts nor ends with a hyphen,
    // and the whole name is at most 253 characters. A name with an underscore or a trailing dot
    // fails.
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?(?:\\."
                                                        "[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$"));
    return name.size() <= 253 && form.match(name).hasMatch();
}
} // namespace

QString MessageIdDomain(const QString& senderAddress) {
    // The text after the last "@" is used only when the address contains an "@" and that text
    // passes isHostName. Otherwise the local host name is used, and failing that, "localhost".
    const QString domain = senderAddress.mid(senderAddress.lastIndexOf(QLatin1Char('@')) + 1).trimmed();
    if (senderAddress.contains(QLatin1Char('@')) && isHostName(domain))
        return domain;
    const QString host = QHostInfo::localHostName();
    return isHostName(host) ? host : QStringLiteral("localhost");
}

QString MailDate(const QDateTime& local) {
    return FormatMailDate(local, UtcOffsetText(local.offsetFromUtc()));
}

QString GetContentType(const QString& fileName, const QString& defaultType) {
    // The extension runs from the last dot, so "report.pdf" is looked up as "x.pdf". A name with
    // no dot, one ending in a dot, or an extension the database does not know gets defaultType.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return defaultType;
    const QString extension = fileName.mid(dot);
    if (extension.size() < 2)
        return defaultType;
    static const QMimeDatabase database;
    const QList<QMimeType> types = database.mimeTypesForFileName(QStringLiteral("x") + extension);
    if (types.isEmpty() || !types.first().isValid())
        return defaultType;
    return types.first().name();
}

QString AttachmentFileName(const QString& path) {
    // Only "/" separates folders here. The name is the text after the last one, and a path without
    // one is returned whole.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

QString SafeHeaderFileName(const QString& fileName) {
    // Unlike AsciiFileName, non-ASCII letters are kept as they are, and only control characters,
    // DEL, quotes and backslashes become underscores.
    QString out = fileName;
    for (QChar& c : out)
        if (c.unicode() < 32 || c.unicode() == 127 || c == QLatin1Char('"') || c == QLatin1Char('\\'))
            c = QLatin1Char('_');
    return out;
}

bool LinkEmbeddedImages(QString& message, const QStringList& fileNames, QList<bool>& embedded) {
    bool linked = false;
    for (qsizetype i = 0; i < fileNames.size(); ++i) {
        const QString& name = fileNames[i];
        if (name.isEmpty())
            continue;
        qsizetype from = 0;
        for (;;) {
            const qsizetype at = message.indexOf(name, from, Qt::CaseInsensitive);
            if (at < 0)
                break;
            from = at + name.size();
            const qsizetype open = message.lastIndexOf(QLatin1Char('<'), at);
            if (open < 0)
                continue;
            const qsizetype close = message.indexOf(QLatin1Char('>'), open);
            if (close < 0 || at + name.size() > close)
                continue;
            const qsizetype equals = message.lastIndexOf(QLatin1Char('='), at);
            if (equals < open)
                continue; // not an attribute value of this tag
            const qsizetype quote = message.indexOf(QLatin1Char('"'), equals);
            // A quote counts only when it lies between the "=" and the name; otherwise the
            // replacement starts right after the "=".
            const qsizetype cut = (quote >= 0 && quote < at) ? quote : equals;
            const QString reference = QStringLiteral("cid:") + name;
            message.replace(cut + 1, at + name.size() - (cut + 1), reference);
            if (i < embedded.size())
                embedded[i] = true;
            linked = true;
            // Searching resumes after the inserted reference, so the name inside "cid:" is not
            // matched again.
            from = cut + 1 + reference.size();
        }
    }
    return linked;
}

qint64 EstimateMessageSize(const SizeInputs& in) {
    auto len = [](const QString& s) { return static_cast<qint64>(s.size()); };
    qint64 size = len(in.from) + 93;
    // The user name and password are counted at their Base64 length, four characters for every
    // three.
    if (in.useAuthentication) {
        size += 25 + len(in.from);
        if (!in.username.isEmpty())
            size += 4 * len(in.username) / 3;
        if (!in.password.isEmpty())
            size += 4 * len(in.password) / 3;
    }
    // Addresses passed with each set to 2 (To and Cc) count their length twice and Bcc addresses
    // count it once. Every address adds 15, and each address after the first adds another 6.
    auto addresses = [&](const QStringList& list, qint64 each) {
        for (qsizetype i = 0; i < list.size(); ++i)
            size += (each == 2 ? 2 * len(list[i]) : len(list[i])) + 15 + (i > 0 ? 6 : 0);
    };
    auto names = [&](const QStringList& list) {
        for (const QString& n : list)
            size += len(n) + 11;
    };
    addresses(in.recipients, 2);
    names(in.recipientNames);
    addresses(in.cc, 2);
    names(in.ccNames);
    addresses(in.bcc, 1);
    if (!in.fromDisplayName.isEmpty())
        size += len(in.fromDisplayName) + 3;
    size += len(in.from);
    if (!in.replyTo.isEmpty())
        size += len(in.replyTo) + 14;
    size += len(in.subject) + len(in.message);
    if (in.mime) {
        size += 64;
        if (!in.contentBase.isEmpty() && in.asHtml)
            size += len(in.contentBase) + 18;
        if (in.receipt)
            size += 36 + len(in.fromDisplayName) + len(in.from);
    }
    if (in.attachmentCount > 0) {
        const qint64 s = in.attachmentBytes;
        const qint64 n = in.attachmentCount;
        const qint64 chars = in.attachmentNameChars;
        // MIME attachments count Base64 at 4/3 plus a CRLF per 57 bytes, and other attachments
        // count 4/3 plus three characters per 45 bytes. One 5700-byte MIME attachment with a
        // 10-character name adds 7600 + 200 + 20 + 182 + 332 = 8334.
        if (in.mime)
            size += 4 * s / 3 + 2 * (s / 57) + 2 * chars + 182 * n + 332;
        else
            size += 4 * s / 3 + 3 * (s / 45) + chars + 20 * n;
    }
    return size;
}

} // namespace SendMailEncoders
