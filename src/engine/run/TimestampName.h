#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>

// The name of a run's timestamp folder: the current date (and time) in the set's
// TimeStampFormat, a blank and the set's name.
namespace TimestampName {

// One format part: "yyyy" the year, "mmmm" the full English month name, "mm" the two-digit
// month (the minute when it comes after "hh"), "dd" the day, "hh" the hour of a 24-hour
// clock; every other character is copied.
QString formatPart(const QString& format, const QDateTime& when);

// Accurancy 0 or 1: the date in the whole format. 2 or 3: the format's part before its
// first "#" formats the date, the part after it the time. A blank and itemName follow.
// Empty for any other accuracy. The name is one folder name: "\" is left out and "/"
// becomes "-".
QString make(int accurancy, const QString& format, const QString& itemName, const QDateTime& when);

// A run never replaces a version that a version line still lists: when `name` is the
// folder name of one of the lines (the last part of its folder), the first of
// "name (2)", "name (3)", ... that none of them has.
// Folders in `alsoTaken` (plain names) are avoided the same way.
QString distinct(const QString& name, const QStringList& versionLines, const QStringList& alsoTaken = {});

} // namespace TimestampName
