#pragma once
#include "core/BackupSet.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>

#include <array>

// The schedule page of the two set editors as values: "Enable Scheduler", the start date
// and time, "Run Schedule", the repeat option (0 daily, 1 weekly, 2 monthly) and the ticks
// of the week-day list (Monday first) and the month-day list (1 to 31).
struct ScheduleForm {
    bool scheduler = false;
    QDate date;
    QTime time;
    bool repeat = false;
    int repeatOption = 0;
    std::array<bool, 7> week{};
    std::array<bool, 31> month{};

    bool operator==(const ScheduleForm&) const = default;
};

namespace ScheduleText {

// The week-day keys of a weekly Period, Monday first: "mon" .. "sun".
const QStringList& WeekKeys();
// The message keys of the week-day names: "MSG_MONDAY" .. "MSG_SUNDAY".
const QStringList& WeekMessageKeys();

// The Period of the repeat option: weekly the ticked day keys, monthly the ticked day
// numbers, joined by ","; daily, or nothing ticked, "".
QString Period(const ScheduleForm& form);
// Ticks the days a stored Period names in the list of the repeat option: weekly the keys
// "mon" .. "sun" (others are passed over), monthly the numbers 1 .. 31 (others passed
// over).
void TickPeriod(ScheduleForm& form, int sAccurancy, const QString& period);

// The start date as a set file keeps it (the short date form) and the start time
// "hh:mm:ss" (24-hour).
QString StartDateText(const QDate& date);
QString StartTimeText(const QTime& time);

// The scheduler fields of a set from the page, as the new-set wizard stores them: with the
// scheduler off, empty start, no repeat and no period whatever the page shows.
void StoreWizardSchedule(const ScheduleForm& form, SchedulerSettings& out);

} // namespace ScheduleText
