/*
 * Tests modGeneral::LogEvent, which appends stamped lines to status.log in the program folder, and
 * RemoveChars, which cleans the text first. The fixture fixes the Clock, so every line starts with
 * the same stamp in day/month/year order; the day is above 12, so a swapped order would show.
 * LogEnabled and FtpLogEnabled decide what is written. A failed open is recorded in Err() instead
 * of escaping the call, and the following call writes normally.
 */
#include "core/Globals.h"
#include "core/modErrHandler.h"
#include "core/modGeneralLog.h"
#include "platform/AppPaths.h"
#include "platform/Clock.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>

using modGeneral::LogEvent;
using modGeneral::RemoveChars;

namespace {

QString logPath() {
    return AppPaths::inProgramFolder(QStringLiteral("status.log"));
}

QByteArray logBytes() {
    QFile f(logPath());
    // A missing file reads as empty, which looks like an empty file; the tests therefore also
    // check whether the file exists.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class StatusLog : public ::testing::Test {
protected:
    void SetUp() override { Clock::setFixed(QDateTime(QDate(2024, 2, 29), QTime(23, 7, 5))); }
    const QByteArray stamp = "29/02/2024 23:07:05 ";
};

} // namespace

// FTP: lines need FtpLogEnabled and match that prefix without case, but only at the start. FTP
// Send and FTP Recv do not match it. A drive-A path after a blank is dropped, while "data:\" is
// written.
TEST_F(StatusLog, SwitchesAndTextRules) {
    struct Case {
        bool log;
        bool ftpLog;
        const char* text;
        bool written;
    } cases[] = {
        {false, false, "Loading Brevant Backup 1.0", false},
        {false, true, "FTP: Connected", false},
        {true, false, "Loading Brevant Backup 1.0", true},
        {true, false, "FTP: Connection Failed. timeout", false},
        {true, false, "ftp: lower case prefix", false},
        {true, false, "FTP Send: USER bob", true},
        {true, false, "FTP Recv: 220 ready", true},
        {true, true, "FTP: Connected", true},
        {true, true, "ftp: lower case prefix", true},
        // Only a path on drive A: is kept out; other colons after an "a" are written.
        {true, true, "Copying A:\\file.txt", false},
        {true, true, "copying to a:\\backup", false},
        {true, true, "Backup Complete: FAILURE Could not read /home/u/src/Main.java: Permission denied",
         true},
        {true, true, "Could not copy /home/u/Camera: No space left on device", true},
        {true, true, "150 Opening data: connection", true},
        {true, true, "Opening data:\\stream", true},
        {true, false, " FTP: not at the start", true},
    };
    for (const auto& c : cases) {
        QFile::remove(logPath());
        LogEnabled = c.log;
        FtpLogEnabled = c.ftpLog;
        LogEvent(QString::fromLatin1(c.text));
        // A written line is the stamp, the text and CR LF.
        const QByteArray expected = c.written ? stamp + c.text + "\r\n" : QByteArray();
        EXPECT_EQ(logBytes(), expected) << c.text;
        EXPECT_EQ(QFileInfo::exists(logPath()), c.written) << c.text;
    }
}

TEST_F(StatusLog, CleansTheTextAndAppends) {
    LogEnabled = true;
    LogEvent(QStringLiteral("first"));
    LogEvent(QString());
    LogEvent(QStringLiteral("two\r\nwords"));
    LogEvent(QStringLiteral("lone\nfeed"));
    // The NULs are removed before CR LF is joined, so "\r" NUL "\n" becomes one blank and the line
    // reads "nuls end".
    LogEvent(QStringLiteral("nu") + QChar(0) + QStringLiteral("ls\r") + QChar(0) + QStringLiteral("\nend"));
    LogEvent(QStringLiteral("Grüße €"));
    const QByteArray expected = stamp + "first\r\n" + stamp + "\r\n" + stamp + "two words\r\n" + stamp +
                                "lone\nfeed\r\n" + stamp + "nuls end\r\n" + stamp + "Gr\xc3\xbc\xc3\x9f" +
                                "e \xe2\x82\xac\r\n";
    // An empty text still writes a bare stamp, a lone LF stays, and non-ASCII text is written as
    // UTF-8.
    EXPECT_EQ(logBytes(), expected);
}

TEST(StatusLogText, RemoveChars) {
    struct Case {
        QString in;
        QString out;
    } cases[] = {
        {QString(), QString()},
        {QStringLiteral("a\r\nb\r\nc"), QStringLiteral("a b c")},
        {QStringLiteral("a\rb\nc\n\r"), QStringLiteral("a\rb\nc\n\r")},
        {QStringLiteral("a\r") + QChar(0) + QStringLiteral("\nb"), QStringLiteral("a b")},
        {QString(3, QChar(0)), QString()},
    };
    // Only CR LF pairs become blanks: a lone CR or LF and an LF CR pair stay, and NULs vanish.
    for (const auto& c : cases)
        EXPECT_EQ(RemoveChars(c.in), c.out);
}

TEST_F(StatusLog, AFailedWriteIsReportedAndTheNextCallWrites) {
    LogEnabled = true;
    // A folder where the file should be: the open fails.
    ASSERT_TRUE(QDir().mkpath(logPath()));
    LogEvent(QStringLiteral("dropped"));
    // The report names the call and its argument and adds the system error 21 text for a folder
    // opened as a file.
    EXPECT_EQ(Err().source, "DuziZUZ.ErrorIn");
    EXPECT_TRUE(
        Err().description.contains(QLatin1String("  Call Stack: modGeneral.LogEvent(strData='dropped') ")));
    EXPECT_TRUE(Err().description.contains(QLatin1String("  API Error: (21) Is a directory")));
    // Once the folder is gone the next call writes normally, so a failure leaves no lasting state.
    ASSERT_TRUE(QDir().rmdir(logPath()));

    LogEvent(QStringLiteral("written"));
    EXPECT_EQ(logBytes(), stamp + "written\r\n");
}

TEST_F(StatusLog, APipeInPlaceOfTheFileNeverBlocks) {
    LogEnabled = true;
    ASSERT_EQ(::mkfifo(QFile::encodeName(logPath()).constData(), 0600), 0);
    // Opening a pipe with no reader for writing without blocking fails with ENXIO (6), so the call
    // returns and records error 75 instead of waiting.
    LogEvent(QStringLiteral("no reader"));
    EXPECT_EQ(Err().number, 75);
    EXPECT_TRUE(Err().description.contains(QLatin1String("API Error: (6) No such device or address")));
}
