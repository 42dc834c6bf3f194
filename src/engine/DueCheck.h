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

} // namespace DueCheck
