// The set loader: parsing into a fresh record, the main window's side, broken sets.
#include "LoaderTestMainWindow.h"
#include "SetFileTestSupport.h"

#include "core/SetFileParser.h"
#include "core/VbError.h"
#include "core/VersionList.h"
#include "core/frmMainLoadBackup.h"
#include "core/modGeneralSetText.h"
#include "core/modGeneralWriteProject.h"
#include "core/modSettings.h"
#include "platform/AppPaths.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace SetFileTest;
using SetLoader::LoadBackup;

namespace {

class Loader : public ::testing::Test {
protected:
    void SetUp() override {
        fixGoldenClock();
        window.addRows({"Documents", "Legacy Set", "Broken"});
    }

    // The golden new set's text with one piece replaced.
    static QByteArray goldenWith(const QByteArray& from, const QByteArray& to) {
        QByteArray bytes = fixture("new-set.tvx");
        EXPECT_TRUE(bytes.contains(from)) << from.constData();
        return bytes.replace(from, to);
    }

    void loadLegacy() {
        putSet("Legacy Set", fixture("legacy-set.tvx"));
        ASSERT_TRUE(LoadBackup(window, "Legacy Set"));
    }

    LoaderTestMainWindow window;
};

// The version lines the loader handed to the main window.
int listedVersions(const LoaderTestMainWindow& window) {
    int n = 0;
    for (const QString& line : window.globalVersions)
        n += line.isEmpty() ? 0 : 1;
    return n;
}

QString statusLog() {
    return QString::fromUtf8(readBytes(AppPaths::inProgramFolder("status.log")));
}

QString scrambled(const QString& s) {
    QString t = s;
    return modSettings::ScrambleText(t);
}

} // namespace

TEST_F(Loader, NewSetLoadsBackIntoTheSameRecord) {
    BackupSet written = goldenSet();
    written.BFPassword = "Geheim";
    written.Destinations[2].FTPPass = "ftp secret";
    ASSERT_TRUE(modGeneral::WriteProject(written, goldenFiles()));

    window.selected = 0;
    QString name;
    bool fromFile = false;
    ASSERT_TRUE(LoadBackup(window, fromFile, name));
    EXPECT_EQ(name, "Documents"); // taken from the selected row and handed back

    BackupSet expected = written;
    expected.Incremental = false; // the loader never takes it from the file
    EXPECT_EQ(LoadedSet, expected);
    EXPECT_EQ(LoadedSetText, QString::fromUtf8(readBytes(setPath("Documents"))));
    EXPECT_EQ(window.globalfiles, QStringList({"", "/home/user/Documents", "/home/user/notes.txt", ""}));
    EXPECT_EQ(window.globalexcludes, QStringList({"*.tmp", "*.bak"}));
    EXPECT_EQ(window.globalVersions, QStringList({"", ""}));
    EXPECT_EQ(window.pane, QStringList({"/home/user/Documents", "/home/user/notes.txt"}));

    // Scheduler on: the row shows the next start computed from the SCHEDULER section.
    EXPECT_EQ(window.rows[0].cells[3], window.nextStart);
    EXPECT_TRUE(window.schedulerSectionSeen.contains("\r\nPeriod=mon,wed,fri\r\n"));
    // Never ran: every command but Restore.
    EXPECT_TRUE(window.buttons["go"]);
    EXPECT_TRUE(window.buttons["delete"]);
    EXPECT_TRUE(window.buttons["settings"]);
    EXPECT_FALSE(window.buttons["restore"]);
    EXPECT_EQ(window.calls, QStringList({"clearFilePane", "resetFilePaneFilterAndImages", "refreshFilePane",
                                         "CalculateDate", "showFilePane", "SyncButtons", "SaveFileListCache",
                                         "selectSetRow"}));
}

TEST_F(Loader, LegacySetOfTheWindowsProgramLoads) {
    loadLegacy();
    const BackupSet& s = LoadedSet;
    EXPECT_EQ(s.ItemName, "Legacy Set");
    EXPECT_EQ(s.BFPassword, "Geheim");              // clear in the file
    EXPECT_EQ(s.Destinations[2].FTPPass, "secret"); // scrambled in the file
    EXPECT_EQ(s.Destinations[1].LocalFolder, "D:\\Backup");
    EXPECT_TRUE(s.Destinations[2].FTPPassive);
    EXPECT_TRUE(s.Ran);
    EXPECT_EQ(s.CurrentDestination, 2);
    EXPECT_EQ(s.Quality, "5");
    EXPECT_EQ(s.TimeStamp.KeepVersions, 5);
    EXPECT_FALSE(s.Schedule.Scheduler);
    EXPECT_EQ(window.globalexcludes, QStringList({"*.tmp", "~*.*"}));
    EXPECT_EQ(window.globalfiles[1], QString::fromUtf8("C:\\Dokumente\\Übersicht.xls\t39887.4375\t24576"));
    EXPECT_EQ(window.pane,
              QStringList({QString::fromUtf8("C:\\Dokumente\\Übersicht.xls"), "C:\\Dokumente\\Briefe"}));
    EXPECT_EQ(window.globalVersions.size(), 4);
    EXPECT_TRUE(window.globalVersions[1].startsWith("FTP|bob|" + scrambled("secret") + "|"));
    EXPECT_TRUE(window.rows[1].cells[3].isEmpty()); // Scheduler 0 empties the next start
    EXPECT_FALSE(window.calls.contains("CalculateDate"));
    EXPECT_TRUE(window.buttons["restore"]);
    EXPECT_FALSE(window.calls.join(",").contains("SyncVersions")); // two versions, five kept
    EXPECT_FALSE(QFileInfo::exists(setPath("Legacy Set") + ".bak"));
}

// The Windows program's set, written under a month-first locale, with its schedule on and
// a start date either number of which could be the month: the schedule is computed from
// the date its file meant (its other dates are written month first), and the file stays as
// it is.
TEST_F(Loader, AStartDateTheWindowsProgramWroteMonthFirstIsReadAsMeant) {
    QByteArray bytes = fixture("legacy-set.tvx");
    bytes.replace("Scheduler=0\r\n", "Scheduler=-1\r\n").replace("StartDate=3/14/2009", "StartDate=3/4/2030");
    putSet("Legacy Set", bytes);
    ASSERT_TRUE(LoadBackup(window, "Legacy Set"));
    EXPECT_TRUE(window.schedulerSectionSeen.contains("\r\nStartDate=04/03/2030\r\n"))
        << window.schedulerSectionSeen.toStdString();
    EXPECT_EQ(window.rows[1].cells[3], window.nextStart);
    EXPECT_EQ(readBytes(setPath("Legacy Set")), bytes);
}

TEST_F(Loader, BrokenSetsLoadAsInvalidWithNothingOfThePreviousSet) {
    struct Case {
        const char* what;
        QByteArray bytes;
        bool raises;
    };
    const Case cases[] = {
        {"empty file", QByteArray(), false},
        {"no </SCHEDULER>", goldenWith("</SCHEDULER>", "</SCHEDULE>"), true},
        {"DestCount 31", goldenWith("DestCount=4", "DestCount=31"), true},
        {"DestCount -1", goldenWith("DestCount=4", "DestCount=-1"), true},
        {"unknown DEST Type", goldenWith("Type=3\r\n", "Type=4\r\n"), true},
        {"DEST Type with a blank", goldenWith("Type=1\r\n", "Type= 1\r\n"), true},
        {"DEST Type with a zero", goldenWith("Type=1\r\n", "Type=01\r\n"), true},
        {"missing DEST block", goldenWith("DestCount=4", "DestCount=5"), true},
        {"no CurrentDestination", goldenWith("CurrentDestination=1\r\n", ""), true},
        {"Scheduler not a Boolean", goldenWith("Scheduler=-1", "Scheduler=yes"), true},
        {"DestCount out of 16 bits", goldenWith("DestCount=4", "DestCount=70000"), true},
        {"no </TIMESTAMP> with timestamps", goldenWith("</TIMESTAMP>", ""), true},
        {"GENERAL without sections", QByteArray("just some text\r\n"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        loadLegacy();
        window.calls.clear();
        window.buttons["delete"] = true;
        putSet("Broken", c.bytes);

        bool raised = false;
        bool result = false;
        try {
            result = LoadBackup(window, "Broken");
        } catch (const VbError& e) {
            raised = true;
            EXPECT_FALSE(e.description().isEmpty());
            EXPECT_FALSE(e.description().contains("Geheim"));
        }
        EXPECT_EQ(raised, c.raises);
        EXPECT_FALSE(result);

        BackupSet expected;
        expected.ItemName = "Broken";
        expected.InvalidFile = true;
        EXPECT_EQ(LoadedSet, expected);
        EXPECT_TRUE(LoadedSetText.isEmpty());
        EXPECT_TRUE(window.globalfiles.isEmpty());
        EXPECT_TRUE(window.globalVersions.isEmpty());
        EXPECT_TRUE(window.pane.isEmpty());

        const auto& row = window.rows[2];
        EXPECT_TRUE(row.red);
        EXPECT_EQ(row.cells[1], "Invalid file");
        EXPECT_TRUE(row.cellRed[1]);
        for (int sub = 2; sub <= 5; ++sub)
            EXPECT_TRUE(row.cells[sub].isEmpty());
        EXPECT_FALSE(window.buttons["go"]);
        EXPECT_FALSE(window.buttons["restore"]);
        EXPECT_FALSE(window.buttons["settings"]);
        EXPECT_TRUE(window.buttons["delete"]);
        EXPECT_TRUE(window.calls.contains("SyncButtons"));
        window.rows[2] = LoaderTestMainWindow::Row{"Broken"};
    }
}

TEST_F(Loader, MissingFileAndMissingSelection) {
    try {
        LoadBackup(window, "Broken");
        ADD_FAILURE() << "a missing set file must raise";
    } catch (const VbError& e) {
        EXPECT_EQ(e.number(), 53);
    }
    EXPECT_TRUE(LoadedSet.InvalidFile);

    window.selected = -1;
    LoadedSet = goldenSet();
    EXPECT_THROW(LoadBackup(window), VbError);
    EXPECT_EQ(LoadedSet, goldenSet()); // no set named, nothing changed
}

TEST_F(Loader, FieldsTheFileDoesNotHoldAreNotCarriedOver) {
    BackupSet big = goldenSet();
    big.DestCount = 5;
    big.Destinations[4].Type = big.Destinations[5].Type = 1;
    big.Destinations[4].LocalFolder = "/mnt/four";
    big.Destinations[5].LocalFolder = "/mnt/five";
    big.TimeStamp.KeepVersions = 9;
    ASSERT_TRUE(modGeneral::WriteProject(big, {}));
    ASSERT_TRUE(LoadBackup(window, "Documents"));
    LoadedSet.ActiveDestination.LocalFolder = "/mnt/backup/2024-03-14"; // the run's own state
    ASSERT_EQ(LoadedSet.Destinations[5].LocalFolder, "/mnt/five");

    putSet("Broken", goldenWith("DestCount=4", "DestCount=2")
                         .replace("UseTimeStamp=-1", "UseTimeStamp=0")
                         .replace("KeepVersions=3", "KeepVersions=x")
                         .replace("ItemName=Documents", "ItemName=Broken"));
    ASSERT_TRUE(LoadBackup(window, "Broken"));
    EXPECT_EQ(LoadedSet.DestCount, 2);
    for (int n = 3; n <= 5; ++n)
        EXPECT_EQ(LoadedSet.Destinations[n], DestinationSlot{}) << n;
    EXPECT_FALSE(LoadedSet.UseTimeStamp);
    EXPECT_EQ(LoadedSet.TimeStamp.KeepVersions, 0);  // malformed and unused: the default, not 9
    EXPECT_EQ(LoadedSet.TimeStamp.DeleteBackups, 1); // the file's own value
    EXPECT_EQ(LoadedSet.ActiveDestination.LocalFolder, "/mnt/backup/2024-03-14");
}

TEST_F(Loader, PruningRunsOnlyBeyondTheKeptNumber) {
    const QByteArray five = "<VERSIONS>\r\n"
                            "LAN|/mnt/b/5|/mnt/b/5/My_Backup.zip|14/03/2024|1|1|1|\r\n"
                            "LAN|/mnt/b/4|/mnt/b/4/My_Backup.zip|13/03/2024|1|1|1|\r\n"
                            "LAN|/mnt/b/3|/mnt/b/3/My_Backup.zip|12/03/2024|1|1|1|\r\n"
                            "LAN|/mnt/b/2|/mnt/b/2/My_Backup.zip|11/03/2024|1|1|1|\r\n"
                            "LAN|/mnt/b/1|/mnt/b/1/My_Backup.zip|10/03/2024|1|1|1|\r\n"
                            "</VERSIONS>";
    const QByteArray original = goldenWith("<VERSIONS>\r\n</VERSIONS>", five);
    putSet("Documents", original);
    ASSERT_TRUE(LoadBackup(window, "Documents"));
    EXPECT_TRUE(window.calls.contains("SyncVersions(3,5)"));
    const QByteArray saved = readBytes(setPath("Documents"));
    EXPECT_EQ(saved.count("\r\nLAN|"), 3);
    EXPECT_FALSE(saved.contains("/mnt/b/2|"));
    EXPECT_EQ(readBytes(setPath("Documents") + ".bak"), original);
    EXPECT_EQ(LoadedSetText + "\r\n", QString::fromUtf8(saved));

    window.calls.clear();
    ASSERT_TRUE(LoadBackup(window, "Documents")); // now three lines: nothing to prune
    EXPECT_FALSE(window.calls.join(",").contains("SyncVersions"));
}

TEST_F(Loader, PruningThatRemovesNothingLeavesTheFileAndItsCopyAlone) {
    // Every destination in every run: five lines may be within the kept number per
    // destination, so pruning removes none of them.
    const QByteArray five = "<VERSIONS>\r\n"
                            "LAN|/mnt/b/5|/mnt/b/5/My_Backup.zip|14/03/2024|1|1|1|\r\n"
                            "LAN|/mnt/b/4|/mnt/b/4/My_Backup.zip|13/03/2024|1|1|1|\r\n"
                            "LAN|/mnt/b/3|/mnt/b/3/My_Backup.zip|12/03/2024|1|1|1|\r\n"
                            "LAN|/mnt/b/2|/mnt/b/2/My_Backup.zip|11/03/2024|1|1|1|\r\n"
                            "LAN|/mnt/b/1|/mnt/b/1/My_Backup.zip|10/03/2024|1|1|1|\r\n"
                            "</VERSIONS>";
    const QByteArray original = goldenWith("<VERSIONS>\r\n</VERSIONS>", five);
    const QByteArray previous =
        goldenWith("<VERSIONS>\r\n</VERSIONS>", "<VERSIONS>\r\nprevious\r\n</VERSIONS>");
    putSet("Documents", original);
    writeBytes(setPath("Documents") + ".bak", previous);
    window.pruneForReal = false;

    ASSERT_TRUE(LoadBackup(window, "Documents"));
    EXPECT_TRUE(window.calls.contains("SyncVersions(3,5)"));
    EXPECT_EQ(readBytes(setPath("Documents")), original);
    EXPECT_EQ(readBytes(setPath("Documents") + ".bak"), previous); // still the copy before the last save
}

TEST_F(Loader, SetWithoutFilesSectionEndLoadsWithNoFiles) {
    putSet("Documents", goldenWith("</FILES>", "</FILEZ>"));
    ASSERT_TRUE(LoadBackup(window, "Documents"));
    EXPECT_TRUE(window.globalfiles.isEmpty());
    EXPECT_TRUE(window.pane.isEmpty());
}

TEST_F(Loader, ASetIsTheFileItWasLoadedFrom) {
    // A file whose ItemName names another set (a copy made outside the program, a set
    // renamed by its file, or a name that cannot be a file name) loads under its own file
    // name. A set renamed by its file is saved so at once; a name that cannot be a file name
    // is corrected in the text for the next save, and the file stays as it is until then.
    struct Case {
        QByteArray stored;
    } cases[] = {{"ItemName=Renamed"}, {"ItemName=../etc"}, {"ItemName="}};
    LogEnabled = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.constData());
        const QByteArray bytes = goldenWith("ItemName=Documents", c.stored);
        putSet("Broken", bytes);
        ASSERT_TRUE(LoadBackup(window, "Broken"));
        EXPECT_EQ(LoadedSet.ItemName, "Broken");
        EXPECT_FALSE(LoadedSet.InvalidFile);
        const QString corrected = QString::fromUtf8(QByteArray(bytes).replace(c.stored, "ItemName=Broken"));
        if (c.stored == "ItemName=Renamed") {
            // As its save hands it back: the same lines, the empty one at its end aside.
            EXPECT_EQ(LoadedSetText.trimmed().toStdString(), corrected.trimmed().toStdString());
            EXPECT_EQ(QString::fromUtf8(readBytes(setPath("Broken"))).trimmed().toStdString(),
                      corrected.trimmed().toStdString());
        } else {
            EXPECT_EQ(LoadedSetText, corrected);
            EXPECT_EQ(readBytes(setPath("Broken")), bytes);
        }
        EXPECT_TRUE(statusLog().contains("The backup set file Broken.tvx names the set \"" +
                                         QString::fromUtf8(c.stored.mid(9)) + "\": it is loaded as Broken"));
    }
    // The Windows program's set under its own name loads as it always did, and a copy of
    // it under another name gives the same record with that name, without the versions the
    // original lists (they stay the original's alone) and without its runs (it never ran):
    // the copy is saved so at once, and the original's file stays as it was.
    loadLegacy();
    const BackupSet legacy = LoadedSet;
    const QString legacyText = LoadedSetText;
    ASSERT_EQ(listedVersions(window), 2);
    putSet("Broken", fixture("legacy-set.tvx"));
    ASSERT_TRUE(LoadBackup(window, "Broken"));
    BackupSet expected = legacy;
    expected.ItemName = "Broken";
    expected.LastFolder.clear();
    expected.Ran = false;
    // It shares the original's destinations and archive name: its archive is its own.
    expected.ZIPName = "Broken.zip";
    EXPECT_EQ(LoadedSet, expected);
    QString copied = QString(legacyText).replace("ItemName=Legacy Set", "ItemName=Broken");
    copied.replace("LastFolder=2009-03-20", "LastFolder=");
    copied.replace("LastRunTime=3/20/2009 11:00:05 PM", "LastRunTime=");
    copied.replace("Ran=-1", "Ran=0");
    copied.replace("Status=Success", "Status=Never ran");
    copied.replace("Duration=0:01:12", "Duration=");
    copied.replace("ZIPName=Legacy Set.zip", "ZIPName=Broken.zip");
    const QStringList original = legacyText.split("\r\n");
    for (const QString& line : original)
        if (line.startsWith("FTP|bob|") || line.startsWith("LAN|D:"))
            copied.remove(line + "\r\n");
    // As its save hands it back: without the empty line at its end.
    while (copied.endsWith("\r\n\r\n"))
        copied.chop(2);
    EXPECT_EQ(LoadedSetText.toStdString(), copied.toStdString());
    EXPECT_EQ(listedVersions(window), 0);
    // Read back from its file.
    ASSERT_TRUE(LoadBackup(window, "Broken"));
    EXPECT_EQ(LoadedSet, expected);
    EXPECT_EQ(listedVersions(window), 0);
    EXPECT_EQ(readBytes(setPath("Legacy Set")), fixture("legacy-set.tvx"));
    EXPECT_TRUE(statusLog().contains("The backup set Broken is a copy of \"Legacy Set\""));
    EXPECT_TRUE(statusLog().contains("The backup set Broken shares a destination and the archive name "
                                     "Legacy Set.zip with \"Legacy Set\": its archive is named Broken.zip"));
}

TEST_F(Loader, ASetRenamedByItsFileKeepsItsVersionsAndTakesItsListsAlong) {
    // "Documents" renamed to "Broken" outside the program: no set file of its old name is
    // left, and its lists in the data folder are under the old name.
    putSet("Documents", fixture("new-set.tvx"));
    ASSERT_TRUE(LoadBackup(window, "Documents"));
    const QString data = AppPaths::dataFolder();
    const QString version =
        "LAN|/media/disk/backup/v1|/media/disk/backup/v1/Documents.zip|01/02/2024 10:00:00|1|1|0|";
    LoadedSetText = modGeneral::AddVersion(LoadedSetText, version, window.globalVersions);
    ASSERT_TRUE(modGeneral::SaveProject("Documents", LoadedSetText));
    for (const QString& name : {QString("Documents.lst"), QString("Documents.0123456789abcdef.vlst")})
        ASSERT_TRUE(QFile(data + "/" + name).open(QIODevice::WriteOnly));
    ASSERT_TRUE(QFile::rename(setPath("Documents"), setPath("Broken")));
    ASSERT_TRUE(LoadBackup(window, "Broken"));
    EXPECT_EQ(LoadedSet.ItemName, "Broken");
    ASSERT_EQ(listedVersions(window), 1);
    EXPECT_EQ(window.globalVersions.at(1), version);
    EXPECT_TRUE(QFileInfo::exists(data + "/Broken.lst"));
    EXPECT_TRUE(QFileInfo::exists(data + "/Broken.0123456789abcdef.vlst"));
    EXPECT_FALSE(QFileInfo::exists(data + "/Documents.lst"));
    EXPECT_FALSE(QFileInfo::exists(data + "/Documents.0123456789abcdef.vlst"));
    // Saved under its new name as it was first read: a new set made under the old name
    // meets nothing of it, and it keeps its versions when it is read again.
    EXPECT_TRUE(readBytes(setPath("Broken")).contains("ItemName=Broken\r\n"));
    putSet("Documents", fixture("new-set.tvx"));
    ASSERT_TRUE(LoadBackup(window, "Documents"));
    EXPECT_EQ(listedVersions(window), 0);
    EXPECT_FALSE(QFileInfo::exists(data + "/Documents.lst"));
    ASSERT_TRUE(LoadBackup(window, "Broken"));
    EXPECT_EQ(LoadedSet.ItemName, "Broken");
    ASSERT_EQ(listedVersions(window), 1);
    EXPECT_EQ(window.globalVersions.at(1), version);
    EXPECT_TRUE(QFileInfo::exists(data + "/Broken.lst"));
}

TEST(SetValues, Conversions) {
    struct Case {
        const char* value;
        int number; // -99999: raises
        int integer;
        int boolean; // -1 true, 0 false, 9 raises
    } cases[] = {
        {"", 0, -99999, 9},
        {"0", 0, 0, 0},
        {"-1", -1, -1, -1},
        {"1", 1, 1, -1},
        {" 12 ", 12, 12, -1},
        {"1 2", 12, -99999, 9},
        {"12abc", 12, -99999, 9},
        {"abc", 0, -99999, 9},
        {"2.5", 2, 2, -1},
        {"3.5", 4, 4, -1},
        {"-2.5", -2, -2, -1},
        {"1e2", 100, 100, -1},
        {"True", 0, -99999, -1},
        {"false", 0, -99999, 0},
        {"TRUE", 0, -99999, -1},
        {"32767", 32767, 32767, -1},
        {"32768", -99999, -99999, -1},
        {"-32768", -32768, -32768, -1},
        {"-32769", -99999, -99999, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        if (c.number == -99999)
            EXPECT_THROW(SetValues::number(c.value), VbError);
        else
            EXPECT_EQ(SetValues::number(c.value), c.number);
        if (c.integer == -99999)
            EXPECT_THROW(SetValues::integer(c.value), VbError);
        else
            EXPECT_EQ(SetValues::integer(c.value), c.integer);
        if (c.boolean == 9)
            EXPECT_THROW(SetValues::boolean(c.value), VbError);
        else
            EXPECT_EQ(SetValues::boolean(c.value) ? -1 : 0, c.boolean);
    }
    EXPECT_TRUE(SetValues::flag("-1"));
    EXPECT_FALSE(SetValues::flag("x"));
}
