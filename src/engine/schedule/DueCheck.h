#pragma once
#include <QDateTime>
#include <QString>

// Whether a set falls due: its "Next run time" cell names today and the current minute.
namespace DueCheck {

// True when the cell's date is now's calendar day and its hour and minute are now's
// (seconds are ignored, so a set is due during its whole start minute). The cell is split
// at its blanks: the first part is the date, the second the time (with an AM/PM part
// that follows it). An empty cell is never due. A text that is not a date and a time
// raises a VbError (13, type mismatch), which ends the caller's tick.
bool isDue(const QString& cellText, const QDateTime& now);

// True when the cell's start lies before now's minute (by the calendar day, then the hour
// and minute on the clock): the start went by without a due check in its minute. Read as
// isDue reads it; an empty cell has not passed.
bool hasPassed(const QString& cellText, const QDateTime& now);

} // namespace DueCheck
