#include "engine/schedule/CalculateDate.h"

#include "core/SetFileDates.h"
#include "core/SetFileParser.h"
#include "core/modGeneralSetText.h"
#include "platform/DateFormat.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace {

// A Boolean as the set files hold it: "-1"/"0", "True"/"False", or any number (not 0 is
// true). Anything else is no Boolean.
std::optional<bool> toBoolean(const QString& text) {
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const double n = t.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return n != 0.0;
}

// A whole number as the schedule's numeric values are read: rounded half to even.
std::optional<int> toWholeNumber(const QString& text) {
    bool ok = false;
    const double n = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(n) || std::fabs(n) > 32767.0)
        return std::nullopt;
    return static_cast<int>(std::nearbyint(n));
}

// The listed days of Period within 1..maxDay; parts that are no such number are left out.
std::vector<int> listedDays(const QString& period, int maxDay) {
    std::vector<int> days;
    const QStringList parts = period.split(QLatin1Char(','));
    for (const QString& part : parts) {
        const auto day = toWholeNumber(part);
        if (day && *day >= 1 && *day <= maxDay)
            days.push_back(*day);
    }
    return days;
}

int minuteOfDay(const QTime& t) {
    return t.hour() * 60 + t.minute();
}

// The weekly and monthly rule: today when today is listed and the start time is still
// ahead; else the next listed day after today; else nothing here (the caller wraps).
struct DayPick {
    bool today = false;
    int first = 0; // smallest listed day
    int next = 0;  // smallest listed day after today, 0 when none
};

DayPick pickDay(const std::vector<int>& days, int t, bool timeAhead, int firstStart) {
    DayPick pick;
    pick.first = firstStart;
    for (int d : days) {
        if (d == t && timeAhead) {
            pick.today = true;
            return pick;
        }
        if (d < pick.first)
            pick.first = d;
        if (d > t && (pick.next == 0 || d < pick.next))
            pick.next = d;
    }
    return pick;
}

} // namespace

namespace Schedule {

QString CalculateDate(const QString& txtTemp, const QDateTime& now, bool nowMinuteOpen) {
    const QString startDateText = modGeneral::ExtractItem(txtTemp, QStringLiteral("StartDate"));
    const QString startTimeText = modGeneral::ExtractItem(txtTemp, QStringLiteral("StartTime"));
    const QString stored = startDateText + QLatin1Char(' ') + startTimeText;

    // A schedule without a start time has no time of day to start at.
    if (startTimeText.trimmed().isEmpty())
        return {};

    const QDate startDate = DateFormat::parseDate(startDateText);
    const QTime startTime = DateFormat::parseTime(startTimeText);
    if (!startDate.isValid() || !startTime.isValid())
        return stored;

    const QDate today = now.date();
    const bool timeAhead = nowMinuteOpen ? minuteOfDay(startTime) >= minuteOfDay(now.time())
                                         : minuteOfDay(startTime) > minuteOfDay(now.time());

    // The first start is still to come.
    if (startDate > today || (startDate == today && timeAhead))
        return stored;

    const auto repeat = toBoolean(modGeneral::ExtractItem(txtTemp, QStringLiteral("Repeat")));
    if (!repeat.value_or(false))
        return {};

    const int accuracy =
        toWholeNumber(modGeneral::ExtractItem(txtTemp, QStringLiteral("SAccurancy"))).value_or(0);
    QString period = modGeneral::ExtractItem(txtTemp, QStringLiteral("Period"));

    QDate next;
    switch (accuracy) {
    case 0: // daily
        next = timeAhead ? today : today.addDays(1);
        break;
    case 1: { // chosen weekdays
        static const char* const keys[] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
        for (int i = 0; i < 7; ++i)
            period.replace(QLatin1String(keys[i]), QString::number(i + 1));
        const std::vector<int> days = listedDays(period, 7);
        if (days.empty())
            return {};
        const int t = today.dayOfWeek(); // Monday 1
        const DayPick pick = pickDay(days, t, timeAhead, 7);
        if (pick.today)
            next = today;
        else if (pick.next != 0)
            next = today.addDays(pick.next - t);
        else
            next = today.addDays(7 - t + pick.first);
        break;
    }
    case 2: { // chosen days of the month
        std::vector<int> days = listedDays(period, 31);
        if (days.empty())
            return {};
        // A listed day that a month lacks falls on that month's last day, so a schedule on
        // the 29th to 31st runs once in every month and never in the month after instead.
        const int first = *std::min_element(days.begin(), days.end());
        for (int& d : days)
            d = std::min(d, today.daysInMonth());
        const int t = today.day();
        const DayPick pick = pickDay(days, t, timeAhead, 31);
        if (pick.today) {
            next = today;
        } else if (pick.next != 0) {
            next = today.addDays(pick.next - t);
        } else {
            const QDate nextMonth = QDate(today.year(), today.month(), 1).addMonths(1);
            next = nextMonth.addDays(std::min(first, nextMonth.daysInMonth()) - 1);
        }
        break;
    }
    default:
        return {};
    }
    return DateFormat::shortDate(next) + QLatin1Char(' ') + startTimeText;
}

QString NextRunTimeOfSet(const QString& setText, const QDateTime& now, bool nowMinuteOpen) {
    const QString general = CutSection(setText, QStringLiteral("<GENERAL>"), QStringLiteral("</GENERAL>"));
    QString scheduler = modGeneral::ExtractItem(general, QStringLiteral("Scheduler"));
    if (scheduler.isEmpty())
        scheduler = QStringLiteral("0");
    if (!SetValues::boolean(scheduler))
        return {};
    // A start date that the Windows program wrote month first is read as it was meant.
    return CalculateDate(SetFileDates::schedulerSection(CutSection(setText, QStringLiteral("<SCHEDULER>"),
                                                                   QStringLiteral("</SCHEDULER>")),
                                                        SetFileDates::order(setText)),
                         now, nowMinuteOpen);
}

} // namespace Schedule
