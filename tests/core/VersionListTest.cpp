// The version list: building, adding, deleting and reading version lines.
#include "SetFileTestSupport.h"

#include "core/SecretStore.h"
#include "core/VersionList.h"
#include "core/VersionRecord.h"
#include "core/modErrHandler.h"
#include "core/modSettings.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace SetFileTest;
using modGeneral::AddVersion;
using modGeneral::DeleteVersion;
using modGeneral::ReadVersionsSection;

namespace {

// Three empty sections, each closed by its tag and CR LF, with a blank line between them.
const QString kEmptySection =
    "<STATS>\r\n</STATS>\r\n\r\n<VERSIONS>\r\n</VERSIONS>\r\n\r\n<DEST1>\r\n</DEST1>\r\n";

// Puts each line, ended by CR LF, straight after the VERSIONS opening tag.
QString withVersions(const QStringList& lines) {
    QString body;
    for (const QString& l : lines)
        body += l + "\r\n";
    QString t = kEmptySection;
    return t.replace("<VERSIONS>\r\n", "<VERSIONS>\r\n" + body);
}

// The list the loader hands over: the section split at CR LF.
QStringList loaded(const QStringList& lines) {
    // Splitting a section at CR LF yields empty first and last entries, which this list copies.
    return QStringList{""} + lines + QStringList{""};
}

QString scrambled(const QString& s) {
    QString t = s;
    return modSettings::ScrambleText(t);
}

// A time other than midnight, so the stored stamp shows it.
const QDateTime kMade(QDate(2024, 3, 14), QTime(22, 30, 5));

} // namespace

TEST(VersionRecord, FolderAndFtpLayouts) {
    const QString lan =
        VersionRecord::folderLine("/mnt/backup/2024-03-14", "My Backup.zip", kMade, 1536, 1, 1, "pw");
    const VersionRecord l = VersionRecord::parse(lan);
    ASSERT_EQ(l.fields.size(), 8);
    EXPECT_TRUE(l.isFolder());
    EXPECT_EQ(l.folder(), "/mnt/backup/2024-03-14");
    EXPECT_EQ(l.archive(), "/mnt/backup/2024-03-14/My_Backup.zip.bf"); // the name the run writes
    EXPECT_EQ(l.made(), "14/03/2024 22:30:05");
    EXPECT_EQ(l.sizeKb(), "1.5");
    EXPECT_EQ(l.packing(), "1");
    EXPECT_EQ(l.encrypted(), "1");
    EXPECT_TRUE(SecretStore::isProtected(l.field(7)));
    EXPECT_EQ(l.clearArchivePassword(), "pw");

    const QString ftp = VersionRecord::ftpLine("bob", "secret", "ftp.example.com", "21", "/backup/2024-03-14",
                                               "My Backup.zip", QDateTime(QDate(2024, 3, 14), QTime(0, 0)),
                                               2048, 2, 0, "", "extra");
    const VersionRecord f = VersionRecord::parse(ftp);
    ASSERT_EQ(f.fields.size(), 13);
    EXPECT_TRUE(f.isFtp());
    EXPECT_EQ(f.ftpUser(), "bob");
    EXPECT_NE(f.field(2), "secret");
    EXPECT_EQ(f.clearFtpPassword(), "secret");
    EXPECT_EQ(f.ftpHost(), "ftp.example.com");
    EXPECT_EQ(f.ftpPort(), "21");
    EXPECT_EQ(f.folder(), "/backup/2024-03-14");
    EXPECT_EQ(f.archive(), "/backup/2024-03-14/My_Backup.zip");
    EXPECT_EQ(f.made(), "14/03/2024"); // no time at midnight
    EXPECT_EQ(f.sizeKb(), "2");
    EXPECT_EQ(f.field(11), ""); // no archive password
    EXPECT_EQ(f.field(12), "extra");
}

// In folder lines "//" becomes "/" and a trailing slash is not doubled, while backslash pairs
// stay. FTP lines are joined as given, so "/up/" and "a.zip" give "/up//a.zip".
TEST(VersionRecord, SlashPairsAreReducedInFolderLinesOnly) {
    struct Case {
        const char* folder;
        const char* field1;
        const char* field2;
    } cases[] = {
        {"/mnt/backup/", "/mnt/backup/", "/mnt/backup/a.zip"},
        {"/mnt//backup", "/mnt/backup", "/mnt/backup/a.zip"},
        {"/mnt/back\\\\up", "/mnt/back\\\\up", "/mnt/back\\\\up/a.zip"}, // "\" is a file-name character here
    };
    for (const Case& c : cases) {
        const VersionRecord r =
            VersionRecord::parse(VersionRecord::folderLine(c.folder, "a.zip", kMade, 0, 1, 0, ""));
        EXPECT_EQ(r.field(1), c.field1) << c.folder;
        EXPECT_EQ(r.field(2), c.field2) << c.folder;
    }
    const VersionRecord f =
        VersionRecord::parse(VersionRecord::ftpLine("u", "", "h", "21", "/up/", "a.zip", kMade, 0, 1, 0, ""));
    EXPECT_EQ(f.archive(), "/up//a.zip");
}

// An old-style line, with a scrambled FTP password and a clear archive password, still reads both
// as clear text.
TEST(VersionRecord, LegacyLinesReadBack) {
    const QString line =
        "FTP|bob|" + scrambled("secret") +
        "|ftp.example.com|21|/b/x|/b/x/Legacy_Set.zip.bf|3/20/2009 11:00:05 PM|1520.5|1|1|Geheim";
    const VersionRecord r = VersionRecord::parse(line);
    EXPECT_EQ(r.clearFtpPassword(), "secret");
    EXPECT_EQ(r.clearArchivePassword(), "Geheim");
}

// The new line goes first, and a loaded line with the same folder and archive, compared with case,
// is removed. Only the loaded list is searched for duplicates, and malformed entries in it are
// skipped. If the text has no VERSIONS section, one is made after STATS or FILES, a missing line
// end is added first, and a duplicate standing elsewhere is still removed.
TEST(VersionList, AddPutsTheNewLineFirst) {
    const QString a = "LAN|/b/1|/b/1/x.zip|10/03/2024|1|1|0|";
    const QString b = "LAN|/b/2|/b/2/x.zip|11/03/2024|1|1|0|";
    const QString c = "LAN|/b/3|/b/3/x.zip|12/03/2024|1|1|0|";
    struct Case {
        const char* what;
        QString text;
        QStringList list;
        QString line;
        QString expected;
    } cases[] = {
        {"empty section", kEmptySection, loaded({}), a, withVersions({a})},
        {"newest first", withVersions({b, a}), loaded({b, a}), c, withVersions({c, b, a})},
        {"same folder and archive replaces", withVersions({c, b, a}), loaded({c, b, a}),
         "LAN|/b/2|/b/2/x.zip|14/03/2024|9|1|0|",
         withVersions({"LAN|/b/2|/b/2/x.zip|14/03/2024|9|1|0|", c, a})},
        {"same folder, other archive", withVersions({a}), loaded({a}),
         "LAN|/b/1|/b/1/y.zip|14/03/2024|1|1|0|", withVersions({"LAN|/b/1|/b/1/y.zip|14/03/2024|1|1|0|", a})},
        {"case counts", withVersions({a}), loaded({a}), "LAN|/B/1|/B/1/x.zip|14/03/2024|1|1|0|",
         withVersions({"LAN|/B/1|/B/1/x.zip|14/03/2024|1|1|0|", a})},
        // A text that lost its section gets it back, where a new set has it.
        {"no section: added at the end, duplicate still removed", "<STATS>\r\n" + a + "\r\n</STATS>",
         loaded({a}), "LAN|/b/1|/b/1/x.zip|14/03/2024|1|1|0|",
         "<STATS>\r\n</STATS>\r\n\r\n<VERSIONS>\r\nLAN|/b/1|/b/1/x.zip|14/03/2024|1|1|0|\r\n</VERSIONS>\r\n"},
        {"no section: added after the files",
         "<STATS>\r\n</STATS>\r\n\r\n<FILES>\r\n/src\r\n</FILES>\r\n\r\n<DEST1>\r\n", loaded({}), a,
         "<STATS>\r\n</STATS>\r\n\r\n<FILES>\r\n/src\r\n</FILES>\r\n\r\n<VERSIONS>\r\n" + a +
             "\r\n</VERSIONS>\r\n\r\n<DEST1>\r\n"},
        {"no section, files at the end without a line end", "<FILES>\r\n/src\r\n</FILES>", loaded({}), a,
         "<FILES>\r\n/src\r\n</FILES>\r\n\r\n<VERSIONS>\r\n" + a + "\r\n</VERSIONS>\r\n"},
        {"only the loaded list counts", withVersions({b}), loaded({}),
         "LAN|/b/2|/b/2/x.zip|14/03/2024|1|1|0|", withVersions({"LAN|/b/2|/b/2/x.zip|14/03/2024|1|1|0|", b})},
        {"malformed loaded entries are passed over", withVersions({a}), loaded({"x|y", a}), c,
         withVersions({c, a})},
    };
    for (const Case& t : cases)
        EXPECT_EQ(AddVersion(t.text, t.line, t.list), t.expected) << t.what;
}

// An FTP version is the same only with equal user, host, port, folder and archive; the password
// takes no part, so a new one still replaces the old line.
TEST(VersionList, FtpVersionsAreTheSameOnlyAtTheSamePlace) {
    const QString older = "FTP|bob|" + scrambled("secret") + "|h|21|/b/1|/b/1/x.zip|1/1/2009|1|1|0|";
    const QString other = "FTP|bob|" + scrambled("secret") + "|h|21|/b/0|/b/0/x.zip|1/1/2009|1|1|0|";
    const QString text = withVersions({older, other});
    struct Case {
        const char* what;
        QString line;
        QString expected;
    } cases[] = {
        // The next timestamp folder of the same server and log-in is a version of its own.
        {"next timestamp folder",
         VersionRecord::ftpLine("bob", "secret", "h", "21", "/b/2", "x.zip", kMade, 1024, 1, 0, ""), ""},
        {"same folder on another host",
         VersionRecord::ftpLine("bob", "secret", "h2", "21", "/b/1", "x.zip", kMade, 1024, 1, 0, ""), ""},
        {"same folder on another port",
         VersionRecord::ftpLine("bob", "secret", "h", "2121", "/b/1", "x.zip", kMade, 1024, 1, 0, ""), ""},
        {"same folder, another archive",
         VersionRecord::ftpLine("bob", "secret", "h", "21", "/b/1", "y.zip", kMade, 1024, 1, 0, ""), ""},
        // The same archive at the same place replaces its line, whatever the password.
        {"same place, new password",
         VersionRecord::ftpLine("bob", "changed", "h", "21", "/b/1", "x.zip", kMade, 1024, 1, 0, ""),
         "replaces"},
        // Another account has a home of its own: the same path there is another place.
        {"same path, another user",
         VersionRecord::ftpLine("alice", "secret", "h", "21", "/b/1", "x.zip", kMade, 1024, 1, 0, ""), ""},
    };
    for (const Case& t : cases) {
        // An empty expectation means the old lines all stay below the new one; "replaces" means
        // the older line at /b/1 goes.
        const QString expected = QString(t.expected).isEmpty() ? withVersions({t.line, older, other})
                                                               : withVersions({t.line, other});
        EXPECT_EQ(AddVersion(text, t.line, loaded({older, other})), expected) << t.what;
    }
}

// Every whole line equal to the given one is removed, at the start of the text or at its end
// without CR LF. A line that only ends with it stays, and an empty argument changes nothing.
TEST(VersionList, DeleteRemovesWholeLinesOnly) {
    const QString a = "LAN|/b/1|/b/1/x.zip|10/03/2024|1|1|0|";
    const QString longer = "X" + a; // holds a at its end: must stay
    struct Case {
        const char* what;
        QString text;
        QString line;
        QString expected;
    } cases[] = {
        {"one line", withVersions({a, "LAN|/b/2|/b/2/x.zip|1|1|1|0|"}), a,
         withVersions({"LAN|/b/2|/b/2/x.zip|1|1|1|0|"})},
        {"twice", withVersions({a, a}), a, kEmptySection},
        {"absent", withVersions({a}), "LAN|/nope", withVersions({a})},
        {"part of a longer line", withVersions({longer}), a, withVersions({longer})},
        {"first line of the text", a + "\r\nrest\r\n", a, "rest\r\n"},
        {"last line without line end", "rest\r\n" + a, a, "rest\r\n"},
        {"empty line asked", withVersions({a}), "", withVersions({a})},
    };
    for (const Case& t : cases)
        EXPECT_EQ(DeleteVersion(t.text, t.line), t.expected) << t.what;
}

// A line that would break the text, or a section where no reader of the set would find the
// line: nothing is recorded, and the text comes back as it was.
TEST(VersionList, AFailedAddReturnsTheText) {
    const QString a = "LAN|/b/1|/b/1/x.zip|1|1|1|0|";
    const QString line = "LAN|/b/2|/b/2/x.zip|1|1|1|0|";
    struct Case {
        const char* what;
        QString text;
        QString line;
    } cases[] = {
        {"a line break in the line", withVersions({a}), "LAN|bad\r\nline"},
        {"no closing tag", "<VERSIONS>\r\n" + a + "\r\n\r\n<DEST1>\r\n", line},
        {"no opening tag", a + "\r\n</VERSIONS>\r\n", line},
        {"opening tag without its line end", "<FILES>\r\n</FILES>\r\n<VERSIONS>", line},
        {"closing tag before the opening one", "</VERSIONS>\r\n<VERSIONS>\r\n" + a + "\r\n", line},
    };
    for (const Case& t : cases) {
        // Leaves an earlier report in place, so the check below proves the failed add wrote a
        // report of its own.
        try { // a report of something else, which the failed add replaces
            throw std::runtime_error("before");
        } catch (...) {
            modErrHandler::ErrorInCaught("Test.Before");
        }
        EXPECT_EQ(AddVersion(t.text, t.line, loaded({a})), t.text) << t.what;
        EXPECT_TRUE(modErrHandler::LastReport().contains("modGeneral.AddVersion")) << t.what;
    }
}

// The new line is 32 characters, so the text grows by 34 with its CR LF; deleting the last old
// line shrinks it by that line's length plus 2.
TEST(VersionList, ThousandsOfLines) {
    QStringList lines;
    for (int i = 0; i < 5000; ++i)
        lines << QString("LAN|/b/%1|/b/%1/x.zip|1|1|1|0|").arg(i);
    const QString text = withVersions(lines);
    const QString line = "LAN|/b/new|/b/new/x.zip|1|1|1|0|";
    const QString added = AddVersion(text, line, loaded(lines));
    EXPECT_EQ(added.size(), text.size() + line.size() + 2);
    EXPECT_EQ(DeleteVersion(added, lines.last()).size(), added.size() - lines.last().size() - 2);
}

TEST(VersionList, ReadVersionsSectionFromDisk) {
    // Neither a missing set nor a Windows-style path is an error; both give an empty text.
    EXPECT_EQ(ReadVersionsSection(setPath("Missing")), "");
    EXPECT_EQ(ReadVersionsSection("C:\\Program Files\\data\\x.tvx"), ""); // a Windows path is not found here

    putSet("Empty", fixture("new-set.tvx"));
    EXPECT_EQ(ReadVersionsSection(setPath("Empty")), "<VERSIONS>\r\n\r\n</VERSIONS>");

    putSet("Legacy Set", fixture("legacy-set.tvx"));
    const QString block = ReadVersionsSection(setPath("Legacy Set"));
    EXPECT_TRUE(block.startsWith("<VERSIONS>\r\nFTP|bob|" + scrambled("secret") + "|ftp.example.com|"));
    EXPECT_TRUE(block.endsWith("|1519|1|1|Geheim\r\n\r\n</VERSIONS>"));
    // The start and end checks fix three of the four CR LF pairs, so the fourth lies inside the
    // body.
    EXPECT_EQ(block.count("\r\n"), 4);
}
