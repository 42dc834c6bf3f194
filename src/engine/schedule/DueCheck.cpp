/*
 * Reads a set's "Next run time" cell into a calendar day and a minute of the day, and compares it
 * with a given moment. isDue needs the exact day and minute, while hasPassed needs an earlier one.
 * Both treat an empty cell as no start and let readCell's VbError reach the caller.
 */
#include "engine/schedule/DueCheck.h"

#include "core/VbError.h"
#include "platform/DateFormat.h"

#include <QStringList>

namespace {

struct StartMinute {
    QDate date;
    int minute = 0; // of the day
};

StartMinute readCell(const QString& cellText) {
    const QStringList parts = cellText.split(QLatin1Char(' '));
    if (parts.size() < 2)
        throw VbError(9, QStringLiteral("Subscript out of range"), QStringLiteral("frmMain.tmrScheduler"));
    QString timeText = parts.at(1);
    // A third part joins the time only when it is AM or PM, so the parts date, "1:05" and "PM"
    // give the time "1:05 PM"; any other extra parts are dropped.
    if (parts.size() > 2 && (parts.at(2).compare(QLatin1String("AM"), Qt::CaseInsensitive) == 0 ||
                             parts.at(2).compare(QLatin1String("PM"), Qt::CaseInsensitive) == 0))
        timeText += QLatin1Char(' ') + parts.at(2);
    const QDate date = DateFormat::parseDate(parts.at(0));
    const QTime time = DateFormat::parseTime(timeText);
    if (!date.isValid() || !time.isValid())
        throw VbError(13, QStringLiteral("Type mismatch"), QStringLiteral("frmMain.tmrScheduler"));
    // Counts minutes since midnight and drops the seconds, so 1:05 PM gives 13*60+5 = 785.
    return {date, time.hour() * 60 + time.minute()};
}

int minuteOf(const QDateTime& now) {
    return now.time().hour() * 60 + now.time().minute();
}

} // namespace

namespace DueCheck {

bool isDue(const QString& cellText, const QDateTime& now) {
    if (cellText.isEmpty())
        return false;
    const StartMinute start = readCell(cellText);
    return start.date == now.date() && start.minute == minuteOf(now);
}

bool hasPassed(const QString& cellText, const QDateTime& now) {
    if (cellText.isEmpty())
        return false;
    const StartMinute start = readCell(cellText);
    // The day decides first, so a start at 23:59 on the day before has passed even though its
    // minute, 1439, is above now's.
    return start.date < now.date() || (start.date == now.date() && start.minute < minuteOf(now));
}

} // namespace DueCheck
