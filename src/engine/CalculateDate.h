#pragma once
#include <QDateTime>
#include <QString>

namespace Schedule {

// The next start of a set's schedule, as the set list's "Next run time" cell shows it:
// a date in the short date form, a blank and the StartTime text as stored, or the stored
// "StartDate StartTime" for a first start still ahead; empty when there is no next start.
// txtTemp is the text of the set's <SCHEDULER> section; now is the moment to count from
// (the callers pass Clock::now()). Pure: reads nothing else, never throws.
QString CalculateDate(const QString& txtTemp, const QDateTime& now);

} // namespace Schedule
