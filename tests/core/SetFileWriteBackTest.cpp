// What a run records in its set, the set-list row refresh and the incremental index.
#include "LoaderTestMainWindow.h"
#include "SetFileTestSupport.h"

#include "core/RunWriteBack.h"
#include "core/VersionRecord.h"
#include "core/modErrHandler.h"
#include "core/modGeneralSetText.h"
#include "core/modGeneralWriteProject.h"
#include "platform/TextCodec.h"

#include <gtest/gtest.h>

using namespace SetFileTest;
using modGeneral::ExtractItem;

namespace {

class WriteBack : public ::testing::Test {
protected:
    void SetUp() override {
        fixGoldenClock();
        LoadedSet = goldenSet();
        LoadedSetText = QString::fromUtf8(fixture("new-set.tvx"));
        original = LoadedSetText;
        Clock::setFixed(QDateTime(QDate(2024, 3, 15), QTime(23, 0, 5)));
        LoadedSet.LastFolder = "2024-03-15";
        LoadedSet.CurrentDestination = 2;
        LoadedSet.BFPassword = "pw";
        LoadedSet.ActiveDestination.Type = 1;
        LoadedSet.ActiveDestination.LocalFolder = "/mnt/backup/2024-03-15";
    }
    static QString stats(const QString& t) { return CutSection(t, "<STATS>", "</STATS>"); }
    static QString versions(const QString& t) { return CutSection(t, "<VERSIONS>", "</VERSIONS>"); }
    QString original;
};

} // namespace

TEST_F(WriteBack, FirstSuccessfulRunToAFolder) {
    modGeneral::ReplaceProjectValues("Success", "0:01:12", "", {"", ""}, 1536);
    const QString t = LoadedSetText;
    EXPECT_EQ(ExtractItem(stats(t), "Ran"), "-1");
    EXPECT_EQ(ExtractItem(stats(t), "LastRunTime"), "15/03/2024 23:00:05");
    EXPECT_EQ(ExtractItem(stats(t), "Status"), "Success");
    EXPECT_TRUE(t.contains("\r\nCurrentDestination=2\r\nDuration=0:01:12\r\n</STATS>"));
    EXPECT_EQ(ExtractItem(CutSection(t, "<GENERAL>", "</GENERAL>"), "LastFolder"), "2024-03-15");

    const QStringList lines = versions(t).split("\r\n");
    ASSERT_EQ(lines.size(), 3);
    const VersionRecord v = VersionRecord::parse(lines[1]);
    EXPECT_EQ(v.fields.mid(0, 7),
              QStringList({"LAN", "/mnt/backup/2024-03-15", "/mnt/backup/2024-03-15/My_Backup.zip.bf",
                           "15/03/2024 23:00:05", "1.5", "1", "1"}));
    EXPECT_EQ(v.clearArchivePassword(), "pw");
    EXPECT_FALSE(t.contains("|pw"));

    // The FILES lines stay as they were.
    EXPECT_EQ(CutSection(t, "<FILES>", "</FILES>"), CutSection(original, "<FILES>", "</FILES>"));
}

TEST_F(WriteBack, OutcomesTable) {
    struct Case {
        const char* status;
        const char* duration;
        int destinationType;
        bool lastRunTime; // LastRunTime updated
        bool success;     // LastFolder and CurrentDestination updated
        bool version;     // a version line added
    } cases[] = {
        {"FAILURE Host unreachable", "0:00:31", 1, false, false, false},
        {"failure: disk full", "", 1, false, false, false},
        {"Success", "", 3, true, true, false}, // e-mail: no version
        {"Backup success", "0:00:02", 2, true, true, true},
        {"FAILURE Could not open the FTP folder /srv/last-success", "0:00:02", 2, false, false, false},
        {"Cancelled", "0:00:02", 1, true, false, false},
        // A success that names what it passed over is a success, whatever the names say.
        {"Success, but passed over: /d/FAILURE report\\xE9.txt: the name is not valid UTF-8", "0:00:02", 1,
         true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        LoadedSetText = original;
        LoadedSet.ActiveDestination.Type = c.destinationType;
        LoadedSet.ActiveDestination.FTPUser = "bob";
        LoadedSet.ActiveDestination.FTPPass = "secret";
        LoadedSet.ActiveDestination.FTPHost = "ftp.example.com";
        LoadedSet.ActiveDestination.FTPPort = "21";
        LoadedSet.ActiveDestination.FTPFolder = "/backups/2024-03-15";
        modGeneral::ReplaceProjectValues(c.status, c.duration, "", {"", ""}, 10);
        const QString t = LoadedSetText;
        EXPECT_EQ(ExtractItem(stats(t), "Ran"), "-1");
        EXPECT_EQ(ExtractItem(stats(t), "Status"), c.status);
        EXPECT_EQ(ExtractItem(stats(t), "LastRunTime"), c.lastRunTime ? "15/03/2024 23:00:05" : "");
        EXPECT_EQ(t.contains("Duration="), *c.duration != 0);
        EXPECT_EQ(ExtractItem(stats(t), "CurrentDestination"), c.success ? "2" : "1");
        EXPECT_EQ(versions(t) != "\r\n", c.version);
        if (c.version && c.destinationType == 2) {
            const VersionRecord v = VersionRecord::parse(versions(t).split("\r\n")[1]);
            EXPECT_TRUE(v.isFtp());
            EXPECT_EQ(v.clearFtpPassword(), "secret");
            EXPECT_EQ(v.archive(), "/backups/2024-03-15/My_Backup.zip.bf");
        }
    }
}

// A set file of plain ASCII with CR LF line ends may be the Windows program's: a run to a
// folder beyond ASCII writes the folder into it in that program's code page, and the file
// reads back as the text that was saved.
TEST_F(WriteBack, APureAsciiCrLfFileStaysWindows1252) {
    const QByteArray original = fixture("new-set.tvx");
    ASSERT_FALSE(original.isEmpty());
    putSet("Documents", original);
    LoadedSetText = TextCodec::decode(readBytes(setPath("Documents"))); // as the loader reads it
    LoadedSet.ActiveDestination.LocalFolder = QString::fromUtf8("/mnt/Réseau/2024-03-15");
    modGeneral::ReplaceProjectValues("Success", "0:01:12", "", {"", ""}, 1536);
    ASSERT_TRUE(modGeneral::SaveProject("Documents", LoadedSetText));

    const QByteArray saved = readBytes(setPath("Documents"));
    EXPECT_TRUE(saved.contains("|/mnt/R\xE9seau/2024-03-15|/mnt/R\xE9seau/2024-03-15/My_Backup.zip.bf|"));
    EXPECT_FALSE(TextCodec::isValidUtf8(saved));
    EXPECT_EQ(TextCodec::decode(saved), LoadedSetText + "\r\n");
    EXPECT_EQ(readBytes(setPath("Documents") + ".bak"), original);
}

TEST_F(WriteBack, AFailureLeavesTheTextAsItWas) {
    LoadedSetText = "<STATS>\r\nRan=0\r\nStatus=Never ran"; // the Status line has no line end
    const QString before = LoadedSetText;
    modGeneral::ReplaceProjectValues("Success", "0:00:01", "", {}, 1);
    EXPECT_EQ(LoadedSetText, before);
    EXPECT_TRUE(modErrHandler::LastReport().contains("modGeneral.ReplaceProjectValues"));
}

TEST_F(WriteBack, RowIsFoundByNameAndThePaneReloaded) {
    LoaderTestMainWindow window;
    window.addRows({"Other", "Documents"});
    window.selected = 0; // the user looks at another set
    putSet("Documents", fixture("new-set.tvx"));
    LoadedSet.CurrentDestination = 2; // FTP
    window.rows[1].cells[2] = "old time";

    EXPECT_TRUE(modGeneral::RefreshSetListRow(window, "FAILURE Host unreachable", "0:00:31"));
    EXPECT_EQ(window.rows[1].cells[2], "old time");
    EXPECT_EQ(window.rows[1].cells[5], "FAILURE Host unreachable");
    EXPECT_EQ(window.rows[1].cells[4], "FTP");
    EXPECT_EQ(window.rows[1].cells[7], "0:00:31");
    EXPECT_TRUE(window.rows[0].cells[5].isEmpty());
    EXPECT_EQ(window.pane, QStringList({"/home/user/Documents", "/home/user/notes.txt"}));

    LoadedSet.CurrentDestination = 3;
    EXPECT_TRUE(modGeneral::RefreshSetListRow(window, "Success", ""));
    EXPECT_EQ(window.rows[1].cells[2], "15/03/2024 23:00:05");
    EXPECT_EQ(window.rows[1].cells[4], "Email");
    EXPECT_EQ(window.rows[1].cells[7], "0:00:31"); // no duration given: unchanged

    LoadedSet.CurrentDestination = 31; // out of range: the cell stays
    LoadedSet.ItemName = "Gone";       // no row, no file: nothing breaks
    EXPECT_FALSE(modGeneral::RefreshSetListRow(window, "Success", ""));
    EXPECT_EQ(window.rows[1].cells[4], "Email");
}

TEST(IncrementalIndex, LooksUpPathsOfTheLastRun) {
    writeBytes(AppPaths::dataFolder() + "/Docs.inc", "DIR=/home/User/Docs/\r\n"
                                                     "[DIR]Report.TXT\r\n"
                                                     "  [dir]notes.txt  \r\n"
                                                     "/home/user/other/a.txt\n"
                                                     "dir=/home/user/Second/\r\n"
                                                     "[DIR]b.txt\r\n"
                                                     // names may hold the tags themselves
                                                     "DIR=/home/user/DIR=x\r\n"
                                                     "[DIR]/a.txt\r\n"
                                                     "/home/user/y[DIR]z.txt\r\n");
    const IncrementalIndex index = IncrementalIndex::load("Docs");
    EXPECT_FALSE(index.readFailed());
    struct Case {
        const char* path;
        bool listed;
        const char* after;
    } cases[] = {
        {"/home/user/docs/report.txt", true, "/home/user/docs/report.txt"},
        {"  /HOME/USER/DOCS/REPORT.TXT ", true, "/home/user/docs/report.txt"},
        {"/home/user/docs/notes.txt", true, "/home/user/docs/notes.txt"},
        {"/home/user/other/a.txt", true, "/home/user/other/a.txt"},
        {"/home/user/second/b.txt", true, "/home/user/second/b.txt"},
        {"/home/user/docs/", true, "/home/user/docs/"}, // a DIR= line is a path too
        {"/home/user/docs/b.txt", false, "/home/user/docs/b.txt"},
        {"/home/user/dir=x/a.txt", true, "/home/user/dir=x/a.txt"},
        {"/home/user/x/a.txt", false, "/home/user/x/a.txt"},
        {"/home/user/y[dir]z.txt", true, "/home/user/y[dir]z.txt"},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        QString path = c.path;
        EXPECT_EQ(modGeneral::IsListedInIncFile(path, index), c.listed) << c.path;
        EXPECT_EQ(path, c.after);
    }

    const IncrementalIndex none = IncrementalIndex::load("NoSuchSet");
    QString any = "/home/user/docs/report.txt";
    EXPECT_FALSE(none.contains(any));
    EXPECT_EQ(none.size(), 0);
}
