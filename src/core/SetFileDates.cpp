/*
 * Works out which date order a set file was written in and repairs the scheduler's start date to
 * match. order gathers CreationTime, LastRunTime, the scheduler's StartDate and each version
 * line's made date, and DateFormat::orderOfDates judges them together. schedulerSection then
 * applies that order.
 */
#include "core/SetFileDates.h"

#include "core/SetFileParser.h"
#include "core/VersionRecord.h"
#include "core/modGeneralSetText.h"

#include <QStringList>

namespace SetFileDates {

DateFormat::DateOrder order(const QString& setText) {
    const QString stats = CutSection(setText, QStringLiteral("<STATS>"), QStringLiteral("</STATS>"));
    QStringList dates{modGeneral::ExtractItem(stats, QStringLiteral("CreationTime")),
                      modGeneral::ExtractItem(stats, QStringLiteral("LastRunTime")),
                      modGeneral::ExtractItem(
                          CutSection(setText, QStringLiteral("<SCHEDULER>"), QStringLiteral("</SCHEDULER>")),
                          QStringLiteral("StartDate"))};
    for (const QString& line :
         SplitLines(CutSection(setText, QStringLiteral("<VERSIONS>"), QStringLiteral("</VERSIONS>"))))
        dates << VersionRecord::parse(line).made();
    return DateFormat::orderOfDates(dates);
}

QString schedulerSection(const QString& section, DateFormat::DateOrder order) {
    if (order == DateFormat::DateOrder::DayFirst)
        return section;
    const QString stored = modGeneral::ExtractItem(section, QStringLiteral("StartDate"));
    const QDate meant = DateFormat::parseDate(stored, order);
    // The section is rewritten only when the detected order gives a valid date that differs from
    // the default parse; otherwise it is returned unchanged.
    if (!meant.isValid() || meant == DateFormat::parseDate(stored))
        return section;
    return modGeneral::ReplaceValue(section, QStringLiteral("StartDate"), DateFormat::shortDate(meant));
}

} // namespace SetFileDates
