#include "platform/DateFormat.h"

#include "platform/Clock.h"

#include <QRegularExpression>
#include <cmath>

namespace {
const QDate kEpoch(1899, 12, 30);

// A local date and time as an instant. Where the clocks go back (the end of summer time)
// one reading stands for two instants: the earlier is taken, whatever conversions came
// before (the C library's own choice follows them). A reading the clocks skip stays
// invalid, as Qt makes it.
QDateTime localInstant(const QDate& d, const QTime& t) {
    const QDateTime plain(d, t);
    const qint64 asUtc = QDateTime(d, t, Qt::UTC).toMSecsSinceEpoch();
    constexpr qint64 kHour = 3600 * 1000;
    qint64 earliest = 0;
    bool found = false;
    // Every offset the zone has within a day and a half of the reading.
    for (const qint64 probe : {-36 * kHour, -12 * kHour, 0 * kHour, 12 * kHour, 36 * kHour}) {
        const int offset = QDateTime::fromMSecsSinceEpoch(asUtc + probe).offsetFromUtc();
        const qint64 instant = asUtc - qint64(offset) * 1000;
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(instant);
        if (local.date() == d && local.time() == t && (!found || instant < earliest)) {
            earliest = instant;
            found = true;
        }
    }
    if (!found)
        return plain;
    return QDateTime::fromMSecsSinceEpoch(earliest);
}
// The short date as this system writes it ("dd/MM/yyyy"), at the start of the text.
bool ownForm(const QString& text) {
    static const QRegularExpression re(QStringLiteral("^\\s*\\d{2}/\\d{2}/\\d{4}(?:\\s|$)"));
    return re.match(text).hasMatch();
}
} // namespace

namespace DateFormat {

QString shortDate(const QDate& d) {
    return d.toString(QStringLiteral("dd/MM/yyyy"));
}
QString longTime(const QTime& t) {
    return t.toString(QStringLiteral("HH:mm:ss"));
}

QString generalDate(const QDateTime& dt) {
    if (dt.time() == QTime(0, 0))
        return shortDate(dt.date());
    return shortDate(dt.date()) + ' ' + longTime(dt.time());
}

QString dateTime(const QDateTime& dt) {
    return shortDate(dt.date()) + ' ' + longTime(dt.time());
}

QString logStamp(const QDateTime& dt) {
    return dateTime(dt);
}

QDate parseDate(const QString& text, DateOrder order) {
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,2})[/.-](\\d{1,2})[/.-](\\d{2,4})\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return {};
    int year = m.captured(3).toInt();
    if (m.captured(3).size() == 2)
        year = fullYear(year, Clock::now().date().year());
    const int first = m.captured(1).toInt();
    const int second = m.captured(2).toInt();
    // A second number over 12 can only be the day; otherwise a first number over 12 is.
    // This system's own form reads day first, whatever the file's other dates.
    const bool monthFirst =
        second > 12 ? first <= 12 : first <= 12 && order == DateOrder::MonthFirst && !ownForm(text);
    return monthFirst ? QDate(year, first, second) : QDate(year, second, first);
}

QDateTime parseEarlierDateTime(const QString& text) {
    const QDateTime dayFirst = parseDateTime(text);
    const QDateTime monthFirst = parseDateTime(text, DateOrder::MonthFirst);
    return monthFirst.isValid() && (!dayFirst.isValid() || monthFirst < dayFirst) ? monthFirst : dayFirst;
}

DateOrder orderOfDates(const QStringList& dates) {
    static const QRegularExpression re(
        QStringLiteral("^\\s*(\\d{1,2})[/.-](\\d{1,2})[/.-]\\d{2,4}(?:\\s|$)"));
    bool monthFirst = false;
    for (const QString& text : dates) {
        const auto m = re.match(text);
        if (!m.hasMatch() || ownForm(text))
            continue;
        const int first = m.captured(1).toInt();
        const int second = m.captured(2).toInt();
        if (first > 12 && second <= 12)
            return DateOrder::DayFirst; // written day first beyond doubt
        if (second > 12 && first <= 12)
            monthFirst = true;
    }
    return monthFirst ? DateOrder::MonthFirst : DateOrder::DayFirst;
}

int fullYear(int twoDigits, int currentYear) {
    int year = currentYear - currentYear % 100 + twoDigits;
    if (year > currentYear + 19)
        year -= 100;
    else if (year <= currentYear - 81)
        year += 100;
    return year;
}

QTime parseTime(const QString& text) {
    static const QRegularExpression re(
        QStringLiteral("^\\s*(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?\\s*([AaPp][Mm])?\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return {};
    int h = m.captured(1).toInt();
    const QString ampm = m.captured(4).toUpper();
    if (ampm == QLatin1String("PM") && h < 12)
        h += 12;
    else if (ampm == QLatin1String("AM") && h == 12)
        h = 0;
    return QTime(h, m.captured(2).toInt(), m.captured(3).isEmpty() ? 0 : m.captured(3).toInt());
}

QDateTime parseDateTime(const QString& text, DateOrder order) {
    const QString t = text.trimmed();
    const int blank = t.indexOf(' ');
    const QDate d = parseDate(blank < 0 ? t : t.left(blank), order);
    if (!d.isValid())
        return {};
    if (blank < 0)
        return localInstant(d, QTime(0, 0));
    const QTime tm = parseTime(t.mid(blank + 1));
    if (!tm.isValid())
        return {};
    return localInstant(d, tm);
}

double toDateNumber(const QDateTime& dt) {
    const qint64 days = kEpoch.daysTo(dt.date());
    const double frac = dt.time().msecsSinceStartOfDay() / 86400000.0;
    // Before the epoch the fraction still counts forward within the day (as the date type does).
    return days >= 0 ? days + frac : days - frac;
}

QDateTime fromDateNumber(double number) {
    const double whole = std::trunc(number);
    const double frac = std::fabs(number - whole);
    const QDate d = kEpoch.addDays(static_cast<qint64>(whole));
    return QDateTime(d, QTime(0, 0).addMSecs(static_cast<int>(std::llround(frac * 86400000.0))));
}

} // namespace DateFormat
