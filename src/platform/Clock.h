#pragma once
#include <QDateTime>

// The one clock of the program. Tests set a fixed time; everything else asks now().
namespace Clock {
QDateTime now();                       // local time
void setFixed(const QDateTime& fixed); // freeze the clock (tests)
void advance(qint64 msecs);            // move a frozen clock on
void reset();                          // back to the system clock
} // namespace Clock
