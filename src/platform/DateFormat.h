#pragma once
#include <QDateTime>
#include <QString>

// The one date and time formatting service: fixed formats, whatever the locale.
// Short date "dd/MM/yyyy", long time "HH:mm:ss". Whatever it writes it parses back.
namespace DateFormat {
QString shortDate(const QDate& d);
QString longTime(const QTime& t);
// The general date form: short date, a blank, long time; the time is left out at midnight.
QString generalDate(const QDateTime& dt);
// Short date, a blank and long time, always both.
QString dateTime(const QDateTime& dt);
// The status log's own stamp "dd/mm/yyyy hh:mm:ss".
QString logStamp(const QDateTime& dt);

// Which of a date's first two numbers is the day where either could be.
enum class DateOrder { DayFirst, MonthFirst };

// Parses what the functions above write, plus the forms older set files hold
// ("d/M/yyyy h:mm:ss AM" and the like). Invalid result when the text is no date. A date
// that reads one way only is read that way: "3/14/2009" (a set file written on Windows
// under a month-first locale) is 14 March. Where both numbers could be the month, `order`
// tells for dates written otherwise than this system's own "dd/MM/yyyy" (which always
// reads day first): the day first unless the file shows otherwise (orderOfDates).
QDateTime parseDateTime(const QString& text, DateOrder order = DateOrder::DayFirst);
QDate parseDate(const QString& text, DateOrder order = DateOrder::DayFirst);
QTime parseTime(const QString& text);
// The earlier of a text's day-first and month-first readings, where reading it later could
// leave something out (a last run time).
QDateTime parseEarlierDateTime(const QString& text);

// How the dates of one file that are not in this system's own form are written, told by
// those of them that read one way only (each text a date, optionally followed by a blank
// and a time): month first when at least one is written month first and none day first;
// otherwise day first, this system's own order.
DateOrder orderOfDates(const QStringList& dates);

// The year a two-digit year stands for, seen from currentYear: the one from 80 years back
// to 19 years ahead. Every date read with two digits for its year goes through it.
int fullYear(int twoDigits, int currentYear);

// Date numbers: days since 30 December 1899, the fraction the time of day.
double toDateNumber(const QDateTime& dt);
QDateTime fromDateNumber(double number);
} // namespace DateFormat
