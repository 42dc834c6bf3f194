#include "platform/DateFormat.h"
#include "platform/Clock.h"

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
