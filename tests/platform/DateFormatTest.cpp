#include "platform/DateFormat.h"
#include "platform/Clock.h"

#include "LocalTimeZone.h"

#include <gtest/gtest.h>

TEST(DateFormat, FixedFormatsRoundTrip) {
    const QDateTime dt(QDate(2026, 3, 7), QTime(9, 5, 2));
    EXPECT_EQ(DateFormat::shortDate(dt.date()), "07/03/2026");
    EXPECT_EQ(DateFormat::longTime(dt.time()), "09:05:02");
    EXPECT_EQ(DateFormat::generalDate(dt), "07/03/2026 09:05:02");
    EXPECT_EQ(DateFormat::generalDate(QDateTime(dt.date(), QTime(0, 0))), "07/03/2026");
    EXPECT_EQ(DateFormat::parseDateTime(DateFormat::dateTime(dt)), dt);
}

TEST(DateFormat, ParsesOlderForms) {
    EXPECT_EQ(DateFormat::parseDateTime("01/01/1900 00:00:00 AM"), QDateTime(QDate(1900, 1, 1), QTime(0, 0)));
    EXPECT_EQ(DateFormat::parseDateTime("5/6/2024 1:02:03 PM"),
              QDateTime(QDate(2024, 6, 5), QTime(13, 2, 3)));
    EXPECT_EQ(DateFormat::parseDateTime("12/12/2024 12:30:00 AM").time(), QTime(0, 30));
    EXPECT_FALSE(DateFormat::parseDateTime("not a date").isValid());
    EXPECT_FALSE(DateFormat::parseDateTime("31/02/2024").isValid());
}

// Set files written on Windows under a month-first locale: a date that reads one way only
// is read that way; where either number could be the month, the file's other dates tell,
// and day first (this system's own order) stands where none does.
TEST(DateFormat, DatesWrittenMonthFirst) {
    using DateFormat::DateOrder;
    struct Case {
        const char* text;
        DateOrder order;
        QDate date;
    };
    const Case cases[] = {
        {"3/14/2009", DateOrder::DayFirst, QDate(2009, 3, 14)},
        {"14/3/2009", DateOrder::MonthFirst, QDate(2009, 3, 14)},
        {"3/4/2009", DateOrder::DayFirst, QDate(2009, 4, 3)},
        {"3/4/2009", DateOrder::MonthFirst, QDate(2009, 3, 4)},
        {"12/12/2009", DateOrder::MonthFirst, QDate(2009, 12, 12)},
        {"03/04/2009", DateOrder::MonthFirst, QDate(2009, 4, 3)}, // this system's own form
        {"13/14/2009", DateOrder::MonthFirst, QDate()},
        {"2/30/2009", DateOrder::DayFirst, QDate()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DateFormat::parseDate(c.text, c.order), c.date) << c.text;
    EXPECT_EQ(DateFormat::parseDateTime("3/20/2009 11:00:05 PM"),
              QDateTime(QDate(2009, 3, 20), QTime(23, 0, 5)));
    EXPECT_EQ(DateFormat::parseDateTime("3/4/2009 11:00:05 PM", DateOrder::MonthFirst),
              QDateTime(QDate(2009, 3, 4), QTime(23, 0, 5)));

    // A last run time: the earlier reading, so that no change between the two is left out.
    EXPECT_EQ(DateFormat::parseEarlierDateTime("3/4/2009 11:00:05 PM"),
              QDateTime(QDate(2009, 3, 4), QTime(23, 0, 5)));
    EXPECT_EQ(DateFormat::parseEarlierDateTime("4/3/2009 11:00:05 PM"),
              QDateTime(QDate(2009, 3, 4), QTime(23, 0, 5)));
    EXPECT_EQ(DateFormat::parseEarlierDateTime("04/03/2009 23:00:05"),
              QDateTime(QDate(2009, 3, 4), QTime(23, 0, 5)));
    EXPECT_EQ(DateFormat::parseEarlierDateTime("03/04/2009 23:00:05"),
              QDateTime(QDate(2009, 4, 3), QTime(23, 0, 5)));
    EXPECT_EQ(DateFormat::parseEarlierDateTime("3/14/2009 11:00:05 PM"),
              QDateTime(QDate(2009, 3, 14), QTime(23, 0, 5)));

    const auto order = [](const QStringList& dates) { return DateFormat::orderOfDates(dates); };
    EXPECT_EQ(order({"3/4/2009", "3/14/2009 10:22:31 AM"}), DateOrder::MonthFirst);
    EXPECT_EQ(order({"3/4/2009", "4/3/2009 10:22:31 AM", ""}), DateOrder::DayFirst); // nothing tells
    EXPECT_EQ(order({"3/14/2009", "14/3/2009"}), DateOrder::DayFirst);               // both: our own
    // What this system wrote into the file since tells nothing of the Windows program's dates.
    EXPECT_EQ(order({"3/4/2009", "3/14/2009 10:22:31 AM", "20/03/2009 23:00:05"}), DateOrder::MonthFirst);
    EXPECT_EQ(order({"not a date", "3/14/2009x"}), DateOrder::DayFirst);
}

TEST(DateFormat, AReadingTheEndOfSummerTimeRepeatsIsItsEarlierInstant) {
    const LocalTimeZone berlin("Europe/Berlin");
    const auto utc = [](int day, int month, int h, int m) {
        return QDateTime(QDate(2027, month, day), QTime(h, m), Qt::UTC).toSecsSinceEpoch();
    };
    // Whatever the conversions before (a winter date here): 02:30 on the last Sunday of
    // October comes twice, first in summer time (00:30 UTC), then in winter time (01:30 UTC).
    EXPECT_EQ(DateFormat::parseDateTime("15/12/2027 12:00:00").toSecsSinceEpoch(), utc(15, 12, 11, 0));
    const QDateTime repeated = DateFormat::parseDateTime("31/10/2027 02:30:00");
    EXPECT_EQ(repeated.toSecsSinceEpoch(), utc(31, 10, 0, 30));
    EXPECT_EQ(DateFormat::dateTime(repeated), "31/10/2027 02:30:00");
    // Both instants are written alike, and read back as the earlier.
    for (const qint64 s : {utc(31, 10, 0, 30), utc(31, 10, 1, 30)})
        EXPECT_EQ(DateFormat::dateTime(QDateTime::fromSecsSinceEpoch(s)), "31/10/2027 02:30:00");
    // The hours around it are read as they were written.
    EXPECT_EQ(DateFormat::parseDateTime("31/10/2027 01:59:59").toSecsSinceEpoch(), utc(31, 10, 0, 0) - 1);
    EXPECT_EQ(DateFormat::parseDateTime("31/10/2027 03:00:00").toSecsSinceEpoch(), utc(31, 10, 2, 0));
    EXPECT_EQ(DateFormat::parseDateTime("10/06/2027 12:00:00").toSecsSinceEpoch(), utc(10, 6, 10, 0));
    EXPECT_EQ(DateFormat::parseDateTime("31/10/2027").toSecsSinceEpoch(), utc(30, 10, 22, 0));
}

TEST(DateFormat, TwoDigitYearsFollowTheClock) {
    // The same window as the FTP listings' dates: from 80 years back to 19 years ahead.
    Clock::setFixed(QDateTime(QDate(2031, 6, 1), QTime(12, 0)));
    EXPECT_EQ(DateFormat::parseDate("05/03/30"), QDate(2030, 3, 5));
    EXPECT_EQ(DateFormat::parseDate("05/03/50"), QDate(2050, 3, 5));
    EXPECT_EQ(DateFormat::parseDate("05/03/51"), QDate(1951, 3, 5));
    Clock::reset();
}

TEST(DateFormat, DateNumbers) {
    EXPECT_DOUBLE_EQ(DateFormat::toDateNumber(QDateTime(QDate(1899, 12, 30), QTime(0, 0))), 0.0);
    EXPECT_DOUBLE_EQ(DateFormat::toDateNumber(QDateTime(QDate(1899, 12, 31), QTime(12, 0))), 1.5);
    const QDateTime dt(QDate(2026, 12, 14), QTime(8, 30, 15));
    EXPECT_EQ(DateFormat::fromDateNumber(DateFormat::toDateNumber(dt)), dt);
}

TEST(Clock, CanBeFrozenAndAdvanced) {
    const QDateTime fixed(QDate(2020, 1, 1), QTime(23, 59, 59));
    Clock::setFixed(fixed);
    EXPECT_EQ(Clock::now(), fixed);
    Clock::advance(1000);
    EXPECT_EQ(Clock::now(), QDateTime(QDate(2020, 1, 2), QTime(0, 0)));
    Clock::reset();
    EXPECT_NE(Clock::now().date(), QDate(2020, 1, 2));
}
