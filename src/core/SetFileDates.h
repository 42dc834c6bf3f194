#pragma once
#include "platform/DateFormat.h"

#include <QString>

// The dates of a set file written by the Windows program, in its locale's short date form:
// "3/14/2009" under a month-first locale, "14/03/2009" under a day-first one. A date that
// reads one way only is read that way everywhere (DateFormat::parseDate); where either
// number could be the month, the file's own dates tell.
namespace SetFileDates {

// The order of the file's dates written in a form other than this system's own, told by
// CreationTime and LastRunTime (STATS), StartDate (SCHEDULER) and the versions' dates: day
// first unless one of them is written month first beyond doubt and none day first.
DateFormat::DateOrder order(const QString& setText);

// The SCHEDULER section with a StartDate that the file's order reads otherwise than day
// first rewritten in this system's short date form, so the schedule and the due check read
// the date the file meant; as it is otherwise.
QString schedulerSection(const QString& section, DateFormat::DateOrder order);

} // namespace SetFileDates
