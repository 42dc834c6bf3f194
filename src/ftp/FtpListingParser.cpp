#include "ftp/FtpListingParser.h"

#include "platform/DateFormat.h"
#include "platform/TextCodec.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// Abandons the whole listing.
struct Unreadable {};

bool allDigits(const QString& text) {
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// A size as listed: decimal digits only, 64-bit.
qint64 readSize(const QString& text) {
    if (!allDigits(text) || text.size() > 18)
        throw Unreadable{};
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    if (!ok)
        throw Unreadable{};
    return v;
}

int monthNumber(const QString& abbreviation) {
    static const QStringList months = {QStringLiteral("jan"), QStringLiteral("feb"), QStringLiteral("mar"),
                                       QStringLiteral("apr"), QStringLiteral("may"), QStringLiteral("jun"),
                                       QStringLiteral("jul"), QStringLiteral("aug"), QStringLiteral("sep"),
                                       QStringLiteral("oct"), QStringLiteral("nov"), QStringLiteral("dec")};
    return static_cast<int>(months.indexOf(abbreviation.toLower())) + 1;
}

// One left-to-right pass replacing each run of two blanks by one.
QString halveDoubleBlanks(const QString& text) {
    QString t = text;
    t.replace(QStringLiteral("  "), QStringLiteral(" "));
    return t;
}

QString trimRight(const QString& text) {
    qsizetype n = text.size();
    while (n > 0 && text.at(n - 1) == QLatin1Char(' '))
        --n;
    return text.left(n);
}

QString trimLeft(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == QLatin1Char(' '))
        ++i;
    return text.mid(i);
}

clsFtpFile readUnixLine(const QString& line, qsizetype d, const QDateTime& now) {
    clsFtpFile f;
    f.IsDirectory = line.startsWith(QLatin1Char('d'));
    if (line.size() < d - 1 + 12)
        throw Unreadable{};
    f.LastWriteTime = FtpListingParser::ParseListingDate(line.mid(d - 1, 12), now);
    if (!f.LastWriteTime.isValid())
        throw Unreadable{};

    const qsizetype nameStart = d + 12; // 0-based: one blank after the date field
    if (line.startsWith(QLatin1Char('l'))) {
        const qsizetype arrow = line.indexOf(QLatin1String(" -> "), nameStart);
        if (arrow >= 0) {
            f.Filename = line.mid(nameStart, arrow - nameStart);
            f.FilePath = line.mid(arrow + 4);
        } else {
            f.Filename = line.mid(nameStart);
        }
    } else {
        f.Filename = line.mid(nameStart);
    }

    // The size runs from after the blank before it up to the blank before the month.
    const qsizetype sizeEnd = d - 2; // 0-based index of the blank before the month
    const qsizetype blank = line.lastIndexOf(QLatin1Char(' '), sizeEnd - 1);
    if (blank < 0)
        throw Unreadable{};
    const qsizetype sizeStart = blank + 1;
    f.FileSize = readSize(line.mid(sizeStart, sizeEnd - sizeStart));

    // Permissions, link count, owner and (when present) group, separated by blanks.
    QString head = line.left(sizeStart);
    for (int run = 15; run >= 2; --run)
        head.replace(QString(run, QLatin1Char(' ')), QStringLiteral(" "));
    const QStringList fields = head.split(QLatin1Char(' '));
    if (fields.size() < 3)
        throw Unreadable{};
    f.Permissions = fields.at(0);
    f.Owner = fields.at(2);
    if (fields.size() == 5)
        f.Group = fields.at(3);
    return f;
}

// "01-15-04  12:34PM" and the like: month first, a two- or four-digit year, a 12-hour
// time with AM or PM or a 24-hour time.
QDateTime readDosDate(const QString& text, const QDateTime& now) {
    static const QRegularExpression re(
        QStringLiteral(R"(^(\d{1,2})-(\d{1,2})-(\d{2}|\d{4}) (\d{1,2}):(\d{2})(?: ?([AaPp])[Mm])?$)"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return {};
    int year = m.captured(3).toInt();
    if (m.captured(3).size() == 2)
        year = DateFormat::fullYear(year, now.date().year());
    int hour = m.captured(4).toInt();
    const int minute = m.captured(5).toInt();
    const QString half = m.captured(6).toUpper();
    if (!half.isEmpty()) {
        if (hour < 1 || hour > 12)
            return {};
        hour = hour % 12 + (half == QLatin1String("P") ? 12 : 0);
    }
    const QDate date(year, m.captured(1).toInt(), m.captured(2).toInt());
    const QTime time(hour, minute);
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time);
}

clsFtpFile readDosLine(const QString& line, const QDateTime& now) {
    clsFtpFile f;
    f.Filename = line.mid(39);
    const QString head = line.left(38);
    f.LastWriteTime = readDosDate(trimRight(halveDoubleBlanks(head.left(17))), now);
    if (!f.LastWriteTime.isValid())
        throw Unreadable{};
    if (head.contains(QLatin1String("<DIR>")))
        f.IsDirectory = true;
    else
        f.FileSize = readSize(head.mid(17).trimmed());
    return f;
}

} // namespace

namespace FtpListingParser {

qsizetype GetDateStartPosition(const QString& line) {
    static const char* const months[] = {" jan ", " feb ", " mar ", " apr ", " may ", " jun ",
                                         " jul ", " aug ", " sep ", " oct ", " nov ", " dec "};
    const QString lower = line.toLower();
    for (const char* month : months) {
        const qsizetype i = lower.indexOf(QLatin1String(month)); // 0-based index of the blank
        if (i < 0)
            continue;
        // The last character of the size before it, and one inside the time or year after.
        if (i >= 1 && i + 9 < lower.size() && lower.at(i - 1).isDigit() && lower.at(i + 9).isDigit())
            return i + 2;
    }
    return 0;
}

QDateTime ParseListingDate(const QString& dateText, const QDateTime& now) {
    const QString text = halveDoubleBlanks(dateText);
    if (text.size() < 5)
        return {};
    const int month = monthNumber(text.left(3));
    const QString dayText = trimRight(text.mid(4, 2));
    const QString last = trimLeft(text.right(5));
    if (month < 1 || !allDigits(dayText) || dayText.size() > 2)
        return {};
    const int day = dayText.toInt();
    if (last.contains(QLatin1Char(':'))) {
        static const QRegularExpression timeRe(QStringLiteral(R"(^(\d{1,2}):(\d{2})$)"));
        const QRegularExpressionMatch m = timeRe.match(last);
        if (!m.hasMatch())
            return {};
        const QTime time(m.captured(1).toInt(), m.captured(2).toInt());
        if (!time.isValid())
            return {};
        // The listing shows a time for dates of about the last half year: the date is the
        // latest one with that day and month that does not lie ahead of now (beyond a day's
        // difference of time zones). For 29 February that is the latest leap year's.
        // Leap years lie at most eight years apart.
        for (int back = 0; back <= 8; ++back) {
            const QDate date(now.date().year() - back, month, day);
            if (date.isValid() && QDateTime(date, time) <= now.addDays(1))
                return QDateTime(date, time);
        }
        return {};
    }
    if (!allDigits(last) || last.size() != 4)
        return {};
    const QDate date(last.toInt(), month, day);
    return date.isValid() ? QDateTime(date, QTime(0, 0)) : QDateTime();
}

namespace {

// A line of a listing, decoded, and how its bytes are got back from the text.
struct ListingLine {
    QString text;
    bool utf8 = true;
};

ListingLine decodeLine(const QByteArray& bytes) {
    if (TextCodec::isValidUtf8(bytes))
        return {QString::fromUtf8(bytes), true};
    return {TextCodec::fromAnsi(bytes), false};
}

// Reads one line (carriage returns already removed); false for a blank line.
bool readLine(const QString& piece, const QDateTime& now, clsFtpFile& entry) {
    if (piece.trimmed().isEmpty())
        return false; // blank lines do not end the listing
    const qsizetype d = GetDateStartPosition(piece);
    entry = d > 10 ? readUnixLine(piece, d, now) : readDosLine(piece, now);
    return true;
}

bool startsWithTotal(const QByteArray& bytes) {
    return bytes.left(5).compare("total", Qt::CaseInsensitive) == 0;
}

} // namespace

std::shared_ptr<clsFtpFiles> ParseDirectoryListing(const QString& listing, const QDateTime& now) {
    // Text already decoded: its UTF-8 form reads back line by line as the same text.
    return ParseDirectoryListing(listing.toUtf8(), now);
}

std::shared_ptr<clsFtpFiles> ParseDirectoryListing(const QByteArray& listing, const QDateTime& now) {
    try {
        QByteArray bytes = listing;
        if (startsWithTotal(bytes)) {
            const qsizetype lf = bytes.indexOf('\n');
            bytes = lf < 0 ? QByteArray() : bytes.mid(lf + 1);
        }
        auto files = std::make_shared<clsFtpFiles>();
        for (QByteArray piece : bytes.split('\n')) {
            piece.replace('\r', QByteArray());
            const ListingLine line = decodeLine(piece);
            clsFtpFile entry;
            if (!readLine(line.text, now, entry))
                continue;
            // The name is a part of the line, so the line's own decoding gives its bytes back.
            entry.RawFilename = line.utf8 ? entry.Filename.toUtf8() : TextCodec::toAnsi(entry.Filename);
            files->Add(entry, entry.Filename);
        }
        return files;
    } catch (...) {
        return {};
    }
}

QString DecodeListing(const QByteArray& listing) {
    QString text;
    const QList<QByteArray> lines = listing.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += QLatin1Char('\n');
        text += decodeLine(lines.at(i)).text;
    }
    return text;
}

} // namespace FtpListingParser
