// The writer of a new set's file.
#include "SetFileTestSupport.h"

#include "core/SecretStore.h"
#include "core/modErrHandler.h"
#include "core/modGeneralSetText.h"
#include "core/modGeneralWriteProject.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace SetFileTest;
using modGeneral::WriteProject;

TEST(WriteProject, NewSetMatchesTheGoldenFile) {
    fixGoldenClock();
    NewSet = goldenSet();
    ASSERT_TRUE(WriteProject(goldenFiles()));
    const QByteArray written = readBytes(setPath("Documents"));
    EXPECT_EQ(written, fixture("new-set.tvx"));
    EXPECT_EQ(fileMode(setPath("Documents")), 0600);
    EXPECT_FALSE(QFileInfo::exists(setPath("Documents") + ".bak"));
}

TEST(WriteProject, PasswordsAreStoredProtected) {
    fixGoldenClock();
    BackupSet s = goldenSet();
    s.BFPassword = "Geheim=|x";
    s.Destinations[2].FTPPass = "ftp secret";
    ASSERT_TRUE(WriteProject(s, goldenFiles()));
    const QString text = QString::fromUtf8(readBytes(setPath("Documents")));
    EXPECT_FALSE(text.contains("Geheim"));
    EXPECT_FALSE(text.contains("ftp secret"));
    const QString bf = modGeneral::ExtractItem(CutSection(text, "<GENERAL>", "</GENERAL>"), "BFPassword");
    const QString ftp = modGeneral::ExtractItem(CutSection(text, "<DEST2>", "</DEST2>"), "FTPPass");
    EXPECT_TRUE(SecretStore::isProtected(bf));
    EXPECT_EQ(SecretStore::recover(bf), "Geheim=|x");
    EXPECT_EQ(SecretStore::recover(ftp), "ftp secret");

    // Everything else is the golden file's text.
    QString expected = QString::fromUtf8(fixture("new-set.tvx"));
    QString normalised = text;
    normalised.replace("BFPassword=" + bf + "\r\n", "BFPassword=\r\n")
        .replace("FTPPass=" + ftp + "\r\n", "FTPPass=\r\n");
    EXPECT_EQ(normalised, expected);
}

TEST(WriteProject, SmallestSetLayout) {
    fixGoldenClock();
    BackupSet s;
    s.ItemName = "Empty";
    ASSERT_TRUE(WriteProject(s, {}));
    const QByteArray bytes = readBytes(setPath("Empty"));
    EXPECT_TRUE(bytes.contains("\r\n<FILES>\r\n</FILES>\r\n\r\n<VERSIONS>\r\n</VERSIONS>\r\n"));
    EXPECT_TRUE(bytes.endsWith("</VERSIONS>\r\n\r\n"));
    EXPECT_TRUE(bytes.contains("\r\nIncremental=False\r\n"));
    EXPECT_TRUE(bytes.contains("\r\nUseTimeStamp=0\r\n"));
}

TEST(WriteProject, ValuesNeverBreakTheirLine) {
    fixGoldenClock();
    BackupSet s = goldenSet();
    s.Destinations[3].Subject = "Weekly\r\nbackup";
    s.Destinations[3].Body = "Line one\nLine two";
    s.Exclude = "*.tmp\r*.bak";
    ASSERT_TRUE(WriteProject(s, goldenFiles()));
    const QByteArray bytes = readBytes(setPath("Documents"));
    EXPECT_TRUE(bytes.contains("\r\nSubject=Weekly backup\r\n"));
    EXPECT_TRUE(bytes.contains("\r\nBody=Line one Line two\r\n"));
    EXPECT_TRUE(bytes.contains("\r\nExclude=*.tmp *.bak\r\n"));
    EXPECT_EQ(bytes.count("\r\n"), fixture("new-set.tvx").count("\r\n"));
    EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n"));
}

TEST(WriteProject, RefusesBeforeTouchingTheDisk) {
    fixGoldenClock();
    const QByteArray previous = "<STATS>\r\nStatus=Success\r\n</STATS>\r\n";
    putSet("Documents", previous);

    BackupSet tooMany = goldenSet();
    tooMany.DestCount = 31;
    EXPECT_FALSE(WriteProject(tooMany, goldenFiles()));
    EXPECT_TRUE(modErrHandler::LastReport().contains("modGeneral.WriteProject"));
    EXPECT_EQ(readBytes(setPath("Documents")), previous);

    EXPECT_FALSE(WriteProject(goldenSet(), {"/home/user/odd\nname"})); // a path cannot hold a line break
    EXPECT_FALSE(WriteProject(goldenSet(), {"<VERSIONS>"}));           // nor read as a tag
    EXPECT_EQ(readBytes(setPath("Documents")), previous);

    BackupSet badName = goldenSet();
    badName.ItemName = "../outside";
    EXPECT_FALSE(WriteProject(badName, goldenFiles()));
    EXPECT_FALSE(QFileInfo::exists(AppPaths::programFolder() + "/outside.tvx"));

    {
        FileSizeLimit limit(512); // the disk fills up while the set is written
        EXPECT_FALSE(WriteProject(goldenSet(), goldenFiles()));
    }
    EXPECT_EQ(readBytes(setPath("Documents")), previous);
    EXPECT_EQ(QDir(AppPaths::dataFolder()).entryList(QDir::Files), QStringList({"Documents.tvx"}));
}

TEST(WriteProject, ThirtyDestinationsAreWritten) {
    fixGoldenClock();
    BackupSet s = goldenSet();
    s.DestCount = 30;
    for (int n = 1; n <= 30; ++n) {
        s.Destinations[n].Type = 1;
        s.Destinations[n].LocalFolder = QString("/mnt/d%1").arg(n);
    }
    ASSERT_TRUE(WriteProject(s, {}));
    const QByteArray bytes = readBytes(setPath("Documents"));
    EXPECT_TRUE(bytes.endsWith("<DEST30>\r\nType=1\r\nLocalFolder=/mnt/d30\r\n</DEST30>\r\n\r\n"));
}
