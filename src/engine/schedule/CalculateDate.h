#pragma once
#include <QDateTime>
#include <QString>

namespace Schedule {

// The next start of a set's schedule, as the set list's "Next run time" cell shows it:
// a date in the short date form, a blank and the StartTime text as stored, or the stored
// "StartDate StartTime" for a first start still ahead; empty when there is no next start.
// txtTemp is the text of the set's <SCHEDULER> section; now is the moment to count from
// (the callers pass Clock::now()). A start in now's own minute is still to come only when
// nowMinuteOpen is set: the due check has not looked at that minute yet. Pure: reads
// nothing else, never throws.
QString CalculateDate(const QString& txtTemp, const QDateTime& now, bool nowMinuteOpen = false);

// The "Next run time" of a whole set text: empty when its Scheduler flag (in GENERAL; read
// as "0" when empty) is off, else CalculateDate of its SCHEDULER section. Raises a VbError
// for a Scheduler flag that is neither a number nor True or False.
QString NextRunTimeOfSet(const QString& setText, const QDateTime& now, bool nowMinuteOpen = false);

} // namespace Schedule
