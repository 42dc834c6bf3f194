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

// Parses what the functions above write, plus the forms older set files hold
// ("d/M/yyyy h:mm:ss AM" and the like). Invalid result when the text is no date.
QDateTime parseDateTime(const QString& text);
QDate parseDate(const QString& text);
QTime parseTime(const QString& text);

// The year a two-digit year stands for, seen from currentYear: the one from 80 years back
// to 19 years ahead. Every date read with two digits for its year goes through it.
int fullYear(int twoDigits, int currentYear);

// Date numbers: days since 30 December 1899, the fraction the time of day.
double toDateNumber(const QDateTime& dt);
QDateTime fromDateNumber(double number);
} // namespace DateFormat
