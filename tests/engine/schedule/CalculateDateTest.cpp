/*
 * Checks Schedule::CalculateDate, which takes a schedule section's text and the current time and
 * returns the next start as text, or an empty text when there is none. A table covers one-time,
 * daily, weekly and monthly schedules, plus odd field values. A second test takes a fixture set
 * written month-first, runs Schedule::NextRunTimeOfSet on it, and parses the result back with
 * DateFormat::parseDateTime to check the intended date. A third checks an empty section. The
 * helpers scheduler() and at() build each case's section text and clock.
 */
#include "engine/schedule/CalculateDate.h"
#include "platform/DateFormat.h"
#include "platform/TextCodec.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Builds a section whose keys each sit on their own CR LF line, with the schedule switched on and
// RunOnStart and RunOnEnd fixed at 0. Repeat "-1" or "True" repeats and "0" runs once. Accuracy 0
// is daily, 1 weekly on the listed day names, and 2 monthly on the listed day numbers.
QString scheduler(const QString& date, const QString& time, const QString& repeat, const QString& accuracy,
                  const QString& period) {
    return QStringLiteral("\r\nScheduler=-1\r\nStartDate=%1\r\nStartTime=%2\r\nRepeat=%3\r\nSAccurancy=%4\r\n"
                          "Period=%5\r\nRunOnStart=0\r\nRunOnEnd=0\r\n")
        .arg(date, time, repeat, accuracy, period);
}

// Seconds default to 0, so at(2024, 5, 15, 10, 0) is exactly the start minute of a 10:00:00
// schedule.
QDateTime at(int y, int m, int d, int h, int min, int s = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min, s));
}

// An empty expected text means no next start. The name labels a failing row.
struct Case {
    const char* name;
    QString text;
    QDateTime now;
    QString expected;
};

// 15 May 2024 is a Wednesday.
const QString kMonWedFri = QStringLiteral("mon,wed,fri");

// Computed starts come out padded as dd/MM/yyyy HH:mm:ss, but a one-time start keeps its stored
// text: 5/6/2030 7:05:00 stays as it is. Any time inside the start minute counts as gone by. A
// one-time start at 10:00:10 gives nothing, and a daily one at 10:00 moves to the next day. For
// example, mon,wed,fri at 08:00 with the clock at Wednesday 15 May 09:00 skips to Friday 17 May. A
// listed 31st falls on the month's last day when the month is shorter, and the 31st comes back in
// the next month that has one. From 28 February 2027 after the run, that is 31 March.
TEST(CalculateDate, Table) {
    const Case cases[] = {
        // One-time schedules.
        {"once today, a minute ahead", scheduler("15/05/2024", "10:00:00", "0", "0", ""),
         at(2024, 5, 15, 9, 59, 40), "15/05/2024 10:00:00"},
        {"once today, within the start minute", scheduler("15/05/2024", "10:00:00", "0", "0", ""),
         at(2024, 5, 15, 10, 0, 10), ""},
        {"once in the past", scheduler("01/01/2020", "10:00:00", "0", "0", ""), at(2024, 5, 15, 9, 0), ""},
        {"once later, stored text kept", scheduler("5/6/2030", "7:05:00", "0", "0", ""),
         at(2024, 5, 15, 9, 0), "5/6/2030 7:05:00"},
        {"first start of a repeating schedule on an unlisted day",
         scheduler("15/05/2024", "18:00:00", "-1", "1", "mon,fri"), at(2024, 5, 15, 9, 0),
         "15/05/2024 18:00:00"},
        // Daily.
        {"daily before the time", scheduler("01/01/2024", "10:00:00", "-1", "0", ""), at(2024, 5, 15, 9, 59),
         "15/05/2024 10:00:00"},
        {"daily at the minute", scheduler("01/01/2024", "10:00:00", "-1", "0", ""), at(2024, 5, 15, 10, 0),
         "16/05/2024 10:00:00"},
        {"daily across the year", scheduler("01/01/2024", "10:00:00", "True", "0", ""),
         at(2024, 12, 31, 23, 0), "01/01/2025 10:00:00"},
        // Weekly, mon/wed/fri at 08:00.
        {"weekly wed before the time", scheduler("01/01/2024", "08:00:00", "-1", "1", kMonWedFri),
         at(2024, 5, 15, 7, 0), "15/05/2024 08:00:00"},
        {"weekly wed after the time", scheduler("01/01/2024", "08:00:00", "-1", "1", kMonWedFri),
         at(2024, 5, 15, 9, 0), "17/05/2024 08:00:00"},
        {"weekly fri after the time", scheduler("01/01/2024", "08:00:00", "-1", "1", kMonWedFri),
         at(2024, 5, 17, 9, 0), "20/05/2024 08:00:00"},
        {"weekly saturday", scheduler("01/01/2024", "08:00:00", "-1", "1", kMonWedFri), at(2024, 5, 18, 7, 0),
         "20/05/2024 08:00:00"},
        {"weekly sunday", scheduler("01/01/2024", "08:00:00", "-1", "1", kMonWedFri), at(2024, 5, 19, 7, 0),
         "20/05/2024 08:00:00"},
        {"weekly wed alone, after the time", scheduler("01/01/2024", "08:00:00", "-1", "1", "wed"),
         at(2024, 5, 15, 9, 0), "22/05/2024 08:00:00"},
        {"weekly wed alone, thursday", scheduler("01/01/2024", "08:00:00", "-1", "1", "wed"),
         at(2024, 5, 16, 9, 0), "22/05/2024 08:00:00"},
        {"weekly without days", scheduler("01/01/2024", "08:00:00", "-1", "1", ""), at(2024, 5, 16, 9, 0),
         ""},
        // Monthly.
        {"monthly 15th on the 10th", scheduler("01/01/2024", "08:00:00", "-1", "2", "15"),
         at(2024, 5, 10, 9, 0), "15/05/2024 08:00:00"},
        {"monthly 15th on the 15th after the time", scheduler("01/01/2024", "08:00:00", "-1", "2", "15"),
         at(2024, 5, 15, 9, 0), "15/06/2024 08:00:00"},
        {"monthly 15th on the 20th", scheduler("01/01/2024", "08:00:00", "-1", "2", "15"),
         at(2024, 5, 20, 9, 0), "15/06/2024 08:00:00"},
        {"monthly 5th and 20th on the 10th", scheduler("01/01/2024", "08:00:00", "-1", "2", "5,20"),
         at(2024, 5, 10, 9, 0), "20/05/2024 08:00:00"},
        {"monthly 5th and 20th on the 25th", scheduler("01/01/2024", "08:00:00", "-1", "2", "5,20"),
         at(2024, 5, 25, 9, 0), "05/06/2024 08:00:00"},
        {"monthly 31st in a 30-day month", scheduler("01/01/2024", "08:00:00", "-1", "2", "20,31"),
         at(2024, 6, 25, 9, 0), "30/06/2024 08:00:00"},
        // A listed day a month lacks: that month's last day, and the listed day again where
        // the month after has it.
        {"monthly 31st from January into February", scheduler("01/01/2024", "08:00:00", "-1", "2", "31"),
         at(2027, 1, 31, 9, 0), "28/02/2027 08:00:00"},
        {"monthly 31st from March into April", scheduler("01/01/2024", "08:00:00", "-1", "2", "31"),
         at(2027, 3, 31, 9, 0), "30/04/2027 08:00:00"},
        {"monthly 31st from May into June", scheduler("01/01/2024", "08:00:00", "-1", "2", "31"),
         at(2027, 5, 31, 9, 0), "30/06/2027 08:00:00"},
        {"monthly 30th from January into February", scheduler("01/01/2024", "08:00:00", "-1", "2", "30"),
         at(2027, 1, 30, 9, 0), "28/02/2027 08:00:00"},
        {"monthly 29th from January into February", scheduler("01/01/2024", "08:00:00", "-1", "2", "29"),
         at(2027, 1, 29, 9, 0), "28/02/2027 08:00:00"},
        {"monthly 31st into a leap February", scheduler("01/01/2024", "08:00:00", "-1", "2", "31"),
         at(2028, 1, 31, 9, 0), "29/02/2028 08:00:00"},
        {"monthly 29th in a leap February", scheduler("01/01/2024", "08:00:00", "-1", "2", "29"),
         at(2028, 2, 10, 9, 0), "29/02/2028 08:00:00"},
        {"monthly 31st within February", scheduler("01/01/2024", "08:00:00", "-1", "2", "31"),
         at(2027, 2, 15, 9, 0), "28/02/2027 08:00:00"},
        {"monthly 31st on February's last day, before the time",
         scheduler("01/01/2024", "08:00:00", "-1", "2", "31"), at(2027, 2, 28, 7, 0), "28/02/2027 08:00:00"},
        {"monthly 31st back in March after February's run",
         scheduler("01/01/2024", "08:00:00", "-1", "2", "31"), at(2027, 2, 28, 9, 0), "31/03/2027 08:00:00"},
        {"monthly 31st back in May after April's run", scheduler("01/01/2024", "08:00:00", "-1", "2", "31"),
         at(2027, 4, 30, 9, 0), "31/05/2027 08:00:00"},
        {"monthly 30th and 31st in a 30-day month run once",
         scheduler("01/01/2024", "08:00:00", "-1", "2", "30,31"), at(2027, 4, 30, 9, 0),
         "30/05/2027 08:00:00"},
        {"monthly wrap from the 31st into February", scheduler("01/01/2024", "08:00:00", "-1", "2", "5"),
         at(2025, 1, 31, 9, 0), "05/02/2025 08:00:00"},
        {"monthly wrap across the year", scheduler("01/01/2024", "08:00:00", "-1", "2", "1,15"),
         at(2024, 12, 20, 9, 0), "01/01/2025 08:00:00"},
        // Odd values.
        {"accuracy 3", scheduler("01/01/2024", "08:00:00", "-1", "3", ""), at(2024, 5, 15, 9, 0), ""},
        {"accuracy not a number counts as daily", scheduler("01/01/2024", "08:00:00", "-1", "x", ""),
         at(2024, 5, 15, 9, 0), "16/05/2024 08:00:00"},
        {"repeat not a Boolean", scheduler("01/01/2024", "08:00:00", "yes", "0", ""), at(2024, 5, 15, 9, 0),
         ""},
        {"unreadable start date", scheduler("someday", "08:00:00", "-1", "0", ""), at(2024, 5, 15, 9, 0),
         "someday 08:00:00"},
        {"empty start time", scheduler("01/01/2024", "", "-1", "0", ""), at(2024, 5, 15, 9, 0), ""},
    };
    // Each row is checked on its own, so one wrong row does not stop the rest.
    for (const Case& c : cases)
        EXPECT_EQ(Schedule::CalculateDate(c.text, c.now), c.expected) << c.name;
}

// The set list's next start of a set the Windows program wrote under a month-first locale
// (the project's Windows fixture, its schedule on and its first start still ahead): the
// date the file meant, in a text the due check reads as that date.
TEST(CalculateDate, AStartDateWrittenMonthFirstIsTheDateTheFileMeant) {
    // The fixture set's start date and two other dates in it are written month-first.
    QFile f(QStringLiteral(BREVANT_FIXTURES_DIR "/sets/legacy-set.tvx"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Switches the schedule on, so the set gets a next start.
    const QString legacy = TextCodec::decode(f.readAll()).replace("Scheduler=0\r\n", "Scheduler=-1\r\n");
    // Guards the textual replacements below. If the fixture's start date changed, they would
    // silently match nothing.
    ASSERT_TRUE(legacy.contains("StartDate=3/14/2009\r\n"));
    // The same set, with its three month-first dates rewritten day-first. The file then differs
    // from the original only in how its dates are written.
    QString dayFirst = legacy;
    dayFirst.replace("3/14/2009", "14/3/2009")
        .replace("3/19/2009", "19/3/2009")
        .replace("3/20/2009", "20/3/2009");
    // startDate replaces the file's StartDate value. next is the expected text. meant is the date
    // that text must parse to.
    struct Case {
        const char* what;
        QString text;
        QString startDate;
        QString next;
        QDate meant;
    };
    // With 14 as the second field, only the month-first reading works, so the text is kept.
    // "3/4/2030" could be read either way, so the file's other dates decide. In the month-first
    // file it comes back rewritten as 04/03/2030, which is 4 March. In the day-first file it is
    // kept and means 3 April.
    const Case cases[] = {
        {"a day over 12", legacy, "3/14/2030", "3/14/2030 22:00:00", QDate(2030, 3, 14)},
        {"either could be the month, a month-first file", legacy, "3/4/2030", "04/03/2030 22:00:00",
         QDate(2030, 3, 4)},
        {"either could be the month, a day-first file", dayFirst, "3/4/2030", "3/4/2030 22:00:00",
         QDate(2030, 4, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString text = c.text;
        // Replaces the whole value up to the CR, whatever its length.
        text.replace(QRegularExpression("StartDate=[^\r]*"), "StartDate=" + c.startDate);
        // The clock, 10 January 2027, is before every 2030 start, so the next start is the first
        // start itself at the fixture's 22:00.
        const QString next = Schedule::NextRunTimeOfSet(text, at(2027, 1, 10, 9, 0));
        EXPECT_EQ(next, c.next);
        // Parsing the result back must give the date the file meant, not the other reading.
        EXPECT_EQ(DateFormat::parseDateTime(next), QDateTime(c.meant, QTime(22, 0)));
    }
}

// A set with no schedule text has no next start.
TEST(CalculateDate, EmptySectionHasNoNextStart) {
    EXPECT_EQ(Schedule::CalculateDate(QString(), at(2024, 5, 15, 9, 0)), QString());
}

} // namespace
