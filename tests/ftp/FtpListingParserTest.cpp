// The listing parser on canned listings as real servers send them.
#include "ftp/FtpListingParser.h"

#include <gtest/gtest.h>

namespace {

const QDateTime kNow(QDate(2024, 6, 20), QTime(10, 0));

struct LineCase {
    const char* name;
    const char* line;
    const char* filename;
    qint64 size;
    bool isDirectory;
    QDateTime written;
    const char* linkTarget;
    const char* permissions;
    const char* owner;
    const char* group;
};

const LineCase kLines[] = {
    {"unix file with group", "-rw-r--r--   1 user1    staff        1234 Jan 15 12:34 backup 1.zip",
     "backup 1.zip", 1234, false, QDateTime(QDate(2024, 1, 15), QTime(12, 34)), "", "-rw-r--r--", "user1",
     "staff"},
    {"unix folder", "drwxr-xr-x   2 ftp      ftp          4096 Mar  5  2021 old folder", "old folder", 4096,
     true, QDateTime(QDate(2021, 3, 5), QTime(0, 0)), "", "drwxr-xr-x", "ftp", "ftp"},
    {"unix without group", "-rw-r--r--   1 owner      77 Jun  3 09:15 report.txt", "report.txt", 77, false,
     QDateTime(QDate(2024, 6, 3), QTime(9, 15)), "", "-rw-r--r--", "owner", ""},
    {"unix link", "lrwxrwxrwx   1 user1    staff          11 Jan 15 12:34 latest -> backup 1.zip", "latest",
     11, false, QDateTime(QDate(2024, 1, 15), QTime(12, 34)), "backup 1.zip", "lrwxrwxrwx", "user1", "staff"},
    {"link to a folder is no folder", "lrwxrwxrwx 1 a b 4 Feb  2  2020 up -> ..", "up", 4, false,
     QDateTime(QDate(2020, 2, 2), QTime(0, 0)), "..", "lrwxrwxrwx", "a", "b"},
    {"name keeps its blanks", "-rw-r--r-- 1 u g 5 Apr 30 23:59  two  blanks ", " two  blanks ", 5, false,
     QDateTime(QDate(2024, 4, 30), QTime(23, 59)), "", "-rw-r--r--", "u", "g"},
    {"size of 2 GiB and more", "-rw-r--r-- 1 u g 5368709120 May  1 08:00 big.iso", "big.iso", 5368709120LL,
     false, QDateTime(QDate(2024, 5, 1), QTime(8, 0)), "", "-rw-r--r--", "u", "g"},
    {"time in the future is last year's", "-rw-r--r-- 1 u g 1 Dec 24 18:00 gift", "gift", 1, false,
     QDateTime(QDate(2023, 12, 24), QTime(18, 0)), "", "-rw-r--r--", "u", "g"},
    {"tomorrow is still this year", "-rw-r--r-- 1 u g 1 Jun 21 01:00 zone", "zone", 1, false,
     QDateTime(QDate(2024, 6, 21), QTime(1, 0)), "", "-rw-r--r--", "u", "g"},
    {"month word in the owner is passed over", "-rw-r--r-- 1 jan staff 12 Oct  9 07:07 x", "x", 12, false,
     QDateTime(QDate(2023, 10, 9), QTime(7, 7)), "", "-rw-r--r--", "jan", "staff"},
    {"utf-8 name", "-rw-r--r-- 1 u g 3 Jan  1  2024 Grüße.txt", "Grüße.txt", 3, false,
     QDateTime(QDate(2024, 1, 1), QTime(0, 0)), "", "-rw-r--r--", "u", "g"},
    {"dos folder", "01-15-04  12:34PM       <DIR>          folder", "folder", 0, true,
     QDateTime(QDate(2004, 1, 15), QTime(12, 34)), "", "", "", ""},
    {"dos file", "01-15-04  12:34AM              1234567 file name.txt", "file name.txt", 1234567, false,
     QDateTime(QDate(2004, 1, 15), QTime(0, 34)), "", "", "", ""},
    {"dos short line has no name", "11-30-99  03:05PM                   12", "", 12, false,
     QDateTime(QDate(1999, 11, 30), QTime(15, 5)), "", "", "", ""},
};

} // namespace

TEST(FtpListingParser, ReadsEachLineForm) {
    for (const LineCase& c : kLines) {
        SCOPED_TRACE(c.name);
        const auto files = FtpListingParser::ParseDirectoryListing(QString::fromUtf8(c.line) + "\r\n", kNow);
        ASSERT_TRUE(files);
        ASSERT_EQ(files->Count(), 1);
        const clsFtpFile& f = files->Item(1);
        EXPECT_EQ(f.Filename, QString::fromUtf8(c.filename));
        EXPECT_EQ(f.FileSize, c.size);
        EXPECT_EQ(f.IsDirectory, c.isDirectory);
        EXPECT_EQ(f.LastWriteTime, c.written);
        EXPECT_EQ(f.FilePath, QString::fromUtf8(c.linkTarget));
        EXPECT_EQ(f.Permissions, QString::fromUtf8(c.permissions));
        EXPECT_EQ(f.Owner, QString::fromUtf8(c.owner));
        EXPECT_EQ(f.Group, QString::fromUtf8(c.group));
    }
}

TEST(FtpListingParser, WholeListingsKeepTheirOrder) {
    // A real server's listing: a total line, "." and "..", duplicates, LF-only and CR LF
    // endings, a blank line in the middle.
    const QString listing = QStringLiteral("total 12\r\n"
                                           "drwxr-xr-x   2 u g 4096 Jun 19 10:00 .\r\n"
                                           "drwxr-xr-x   2 u g 4096 Jun 19 10:00 ..\r\n"
                                           "-rw-r--r--   1 u g   10 Jun 19 10:00 same\n"
                                           "\n"
                                           "-rw-r--r--   1 u g   20 Jun 19 10:00 same\r\n"
                                           "\r\n");
    const auto files = FtpListingParser::ParseDirectoryListing(listing, kNow);
    ASSERT_TRUE(files);
    ASSERT_EQ(files->Count(), 4);
    QStringList names;
    for (const clsFtpFile& f : *files)
        names << f.Filename;
    EXPECT_EQ(names, (QStringList{".", "..", "same", "same"}));
    EXPECT_EQ(files->Item(4).FileSize, 20);
}

TEST(FtpListingParser, EmptyListingsAreEmptyCollections) {
    for (const char* text : {"", "\r\n", "\n-rw-r--r-- 1 u g 1 Jan  1  2020 x\n", "total 0\r\n", "total 0"}) {
        SCOPED_TRACE(text);
        const auto files = FtpListingParser::ParseDirectoryListing(QString::fromLatin1(text), kNow);
        ASSERT_TRUE(files);
        EXPECT_EQ(files->Count(), QByteArray(text).startsWith('\n') ? 1 : 0);
    }
}

TEST(FtpListingParser, UnreadableListingsGiveNoCollection) {
    const char* const unreadable[] = {
        "-rw-r--r-- 1 u g 1 Jan 15 12:34 fine\r\ntotal 12\r\n",        // total line not first
        "-rw-r--r-- 1 u g 1x2 Jan 15 12:34 size not a number\r\n",     // size
        "-rw-r--r-- 1 u g 1 Jan 32 12:34 day\r\n",                     // day
        "-rw-r--r-- 1 u g 1 Jan 15 25:34 hour\r\n",                    // time
        "-rw-r--r-- 1 u g 99999999999999999999 Jan 15 12:34 huge\r\n", // beyond 64 bits
        "this is not a listing\r\n",                                   // neither form
        "13-45-04  12:34PM       <DIR>          bad date\r\n",         // DOS date
        "01-15-04  12:34PM              12a4567 bad size\r\n",         // DOS size
        "1 u g 5 Jan 15 12:34 too few fields\r\n",                     // owner missing
    };
    for (const char* text : unreadable) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(FtpListingParser::ParseDirectoryListing(QString::fromLatin1(text), kNow));
    }
}

TEST(FtpListingParser, TheTwentyNinthOfFebruaryIsTheLatestLeapYears) {
    // A line with a time holds no year: 29 February is dated in the latest leap year that
    // does not lie ahead, and the rest of the listing reads as ever.
    struct Case {
        QDateTime now;
        int year;
    };
    const Case cases[] = {
        {QDateTime(QDate(2026, 6, 20), QTime(10, 0)), 2024},
        {QDateTime(QDate(2027, 1, 10), QTime(10, 0)), 2024},
        {QDateTime(QDate(2028, 1, 10), QTime(10, 0)), 2024},
        {QDateTime(QDate(2028, 2, 28), QTime(23, 0)), 2028},
        {QDateTime(QDate(2028, 8, 1), QTime(10, 0)), 2028},
        {QDateTime(QDate(2101, 3, 1), QTime(10, 0)), 2096},
    };
    const QString listing = QStringLiteral("-rw-r--r-- 1 u g 1 Feb 29 12:34 leap\r\n"
                                           "-rw-r--r-- 1 u g 2 Jan  3  2020 plain\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now.toString(Qt::ISODate).toStdString());
        const auto files = FtpListingParser::ParseDirectoryListing(listing, c.now);
        ASSERT_TRUE(files);
        ASSERT_EQ(files->Count(), 2);
        EXPECT_EQ(files->Item(1).LastWriteTime, QDateTime(QDate(c.year, 2, 29), QTime(12, 34)));
        EXPECT_EQ(files->Item(2).Filename, "plain");
    }
}

TEST(FtpListingParser, DatePositionNeedsDigitsAroundTheMonth) {
    // " jan " with a digit before but none nine places on: January is passed over, and
    // the later month that qualifies is taken.
    const QString line = QStringLiteral("-rw-r--r-- 1 u1 jan x 5 Mar  5  2021 n");
    EXPECT_EQ(FtpListingParser::GetDateStartPosition(line), line.indexOf(QLatin1String("Mar")) + 1);
    EXPECT_EQ(FtpListingParser::GetDateStartPosition(QStringLiteral("no month here")), 0);
    EXPECT_EQ(
        FtpListingParser::ParseListingDate(QStringLiteral("Feb 29 10:00"), QDateTime(QDate(2025, 1, 10), {})),
        QDateTime(QDate(2024, 2, 29), QTime(10, 0)));
}

TEST(FtpListingParser, CollectionIsReachedFromOne) {
    clsFtpFiles files;
    clsFtpFile a;
    a.Filename = QStringLiteral("a");
    files.Add(a, a.Filename);
    files.Add(a, a.Filename);
    EXPECT_EQ(files.Count(), 2);
    EXPECT_EQ(files.Item(2).Filename, QStringLiteral("a"));
    EXPECT_THROW(files.Item(0), std::exception);
    EXPECT_THROW(files.Item(3), std::exception);
    files.Remove(1);
    EXPECT_EQ(files.Count(), 1);
}

TEST(FtpListingParser, DosTwoDigitYearsFollowTheListingsDate) {
    // Up to 19 years ahead of the listing's date, otherwise the century before: a listing
    // read in 2031 dates "30" in 2030, as one read in 2024 dates "04" in 2004.
    const struct {
        QDateTime now;
        const char* year;
        int expected;
    } cases[] = {
        {kNow, "04", 2004},
        {kNow, "43", 2043},
        {kNow, "44", 1944},
        {kNow, "99", 1999},
        {QDateTime(QDate(2031, 2, 1), QTime(9, 0)), "30", 2030},
        {QDateTime(QDate(2031, 2, 1), QTime(9, 0)), "29", 2029},
        {QDateTime(QDate(2031, 2, 1), QTime(9, 0)), "99", 1999},
        {QDateTime(QDate(2095, 2, 1), QTime(9, 0)), "05", 2105},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.year);
        const QString line = QStringLiteral("01-15-") + QLatin1String(c.year) +
                             QStringLiteral("  12:34PM       <DIR>          folder\r\n");
        const auto files = FtpListingParser::ParseDirectoryListing(line, c.now);
        ASSERT_TRUE(files);
        ASSERT_EQ(files->Count(), 1);
        EXPECT_EQ(files->Item(1).LastWriteTime, QDateTime(QDate(c.expected, 1, 15), QTime(12, 34)));
    }
}
