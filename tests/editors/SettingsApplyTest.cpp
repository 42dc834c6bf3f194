// The set editor without its widgets: its fill from the loaded set, its page checks and
// the apply that writes the pages into the set's file.
#include "EditorTestSupport.h"
#include "ScriptedMessageBoxes.h"

#include "core/SecretStore.h"
#include "core/VbError.h"
#include "core/modGeneralSetText.h"
#include "core/modGeneralWriteProject.h"
#include "editors/DestinationDialogsLogic.h"
#include "editors/EditorGlobals.h"
#include "editors/frmSettingsLogic.h"
#include "platform/Clock.h"
#include "platform/DateFormat.h"
#include "platform/TextCodec.h"

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QByteArray fixture(const QString& name) {
    return EditorTest::readBytes(QStringLiteral(BREVANT_FIXTURES_DIR "/sets/") + name);
}

// Makes the named set the loaded one, as the set loader does.
void loadSet(const QString& name) {
    const SetFileIO::ReadResult r = SetFileIO::readText(SetFileIO::setFilePath(name));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    LoadedSetText = r.text;
    LoadedSet = ParseSetText(r.text).set;
}

QStringList lines(const QByteArray& bytes) {
    QStringList l = QString::fromLatin1(bytes).split(kCrLf);
    while (!l.isEmpty() && l.last().isEmpty())
        l.removeLast();
    return l;
}

class SettingsEditor : public ::testing::Test {
protected:
    void SetUp() override {
        EditorTest::identity();
        Clock::setFixed(QDateTime(QDate(2024, 3, 14), QTime(14, 37, 12)));
    }
    void TearDown() override { Clock::reset(); }

    // A set that has run: file lines with dates and sizes, two version lines and three
    // destinations.
    void writeRunSet() {
        BackupSet s;
        s.ItemName = "Work";
        s.Include = "*.*";
        s.Exclude = "*.tmp";
        s.ExcludeFolders = true;
        s.Compression = 1;
        s.ProtectData = 1;
        s.BFPassword = "zip secret";
        s.ZIPName = "Work.zip";
        s.Quality = "5";
        s.UseTimeStamp = true;
        s.TimeStamp = {3, "mmmm dd, yyyy# (hh.mm)", 3, 1, 4, 0, 0};
        s.Schedule.Scheduler = true;
        s.Schedule.StartDate = "20/03/2024";
        s.Schedule.StartTime = "21:30:00";
        s.Schedule.Repeat = true;
        s.Schedule.SAccurancy = 1;
        s.Schedule.Period = "mon,xyz,sun";
        s.DestCount = 3;
        s.RotationType = 2;
        s.Destinations[1].Type = 1;
        s.Destinations[1].LocalFolder = "/mnt/one";
        s.Destinations[2].Type = 2;
        s.Destinations[2].FTPHost = "ftp.example.net";
        s.Destinations[2].FTPPort = "21";
        s.Destinations[2].FTPUser = "me";
        s.Destinations[2].FTPPass = "ftp secret";
        s.Destinations[2].FTPFolder = "/b";
        s.Destinations[2].FTPPassive = true;
        s.Destinations[3].Type = 3;
        s.Destinations[3].EmailID = "me@example.net";
        s.Destinations[3].Subject = "Subj";
        s.Destinations[3].Body = "Body";
        QString text = modGeneral::BuildProjectText(s, {"/docs", "/photos/a.txt", "/old"});
        text.replace("/docs\r\n", "/docs\t45365.5\t0\r\n");
        text.replace("/photos/a.txt\r\n", "/photos/a.txt\t45366.25\t2048\r\n");
        text.replace("CurrentDestination=1", "CurrentDestination=3");
        text.replace("<VERSIONS>\r\n",
                     "<VERSIONS>\r\nLAN|/mnt/one/v2|/mnt/one/v2/Work.zip|14/03/2024 10:00:00|12|1|1|" +
                         SecretStore::protect("zip secret") +
                         "\r\nLAN|/mnt/one/v1|/mnt/one/v1/Work.zip|13/03/2024 10:00:00|11|1|1|\r\n");
        EditorTest::writeBytes(EditorTest::setPath("Work"), text.toUtf8());
    }
};

// The Windows program's own set file, applied without a change but the exclude masks:
// only the lines Apply sets differ, the file stays in its code page, and the old file is
// kept as .bak.
TEST_F(SettingsEditor, ApplyChangesExactlyTheEditedKeysAndKeepsABak) {
    const QByteArray original = fixture("legacy-set.tvx");
    ASSERT_FALSE(original.isEmpty());
    EditorTest::writeBytes(EditorTest::setPath("Legacy Set"), original);
    loadSet("Legacy Set");

    frmSettingsLogic editor;
    editor.FillFromLoadedSet();
    editor.form.txtExcludeMasks = "*.tmp; ~*.*; *.bak";
    ASSERT_TRUE(editor.Apply());

    EXPECT_EQ(EditorTest::readBytes(EditorTest::setPath("Legacy Set") + ".bak"), original);
    const QByteArray saved = EditorTest::readBytes(EditorTest::setPath("Legacy Set"));
    EXPECT_TRUE(saved.contains("C:\\Dokumente\\\xDC"
                               "bersicht.xls\t39887.4375\t24576\r\n")); // still Windows-1252
    const QStringList before = lines(original);
    const QStringList after = lines(saved);
    ASSERT_EQ(after.size(), before.size());
    QStringList changed;
    for (qsizetype i = 0; i < before.size(); ++i)
        if (before[i] != after[i])
            changed << after[i].section('=', 0, 0);
    // The scheduler is off: the pickers' today and this hour are stored as they stand.
    EXPECT_EQ(changed, (QStringList{"Exclude", "BFPassword", "StartDate", "StartTime", "FTPPass"}));
    EXPECT_TRUE(after.contains("Exclude=*.tmp; ~*.*; *.bak"));
    EXPECT_TRUE(after.contains("StartDate=14/03/2024"));
    EXPECT_TRUE(after.contains("StartTime=14:00:00"));
    for (const QString& line : after) {
        if (line.startsWith("BFPassword=") || line.startsWith("FTPPass=")) {
            EXPECT_TRUE(line.section('=', 1).startsWith("enc1:")) << line.toStdString();
        }
    }
    EXPECT_EQ(LoadedSetText, TextCodec::decode(saved).chopped(2)); // the loaded text is the saved one

    const ParsedSet p = ParseSetText(TextCodec::decode(saved));
    EXPECT_EQ(p.set.BFPassword, "Geheim");
    EXPECT_EQ(p.set.Destinations[2].FTPPass, "secret");
    EXPECT_EQ(p.versionCount(), 2);
}

// The Windows program's own set file, written under a month-first locale, with its
// schedule on: the editor shows the start date the file meant, and Ok stores it in this
// system's form. A date either number of which could be the month follows the file's other
// dates; in a file written day first it stays day first.
TEST_F(SettingsEditor, DatesTheWindowsProgramWroteMonthFirstAreReadAsMeant) {
    struct Case {
        const char* what;
        QString startDate;
        bool dayFirstFile;
        QDate shown;
    };
    const Case cases[] = {
        {"a day over 12", "3/14/2009", false, QDate(2009, 3, 14)},
        {"either could be the month, a month-first file", "3/4/2009", false, QDate(2009, 3, 4)},
        {"either could be the month, a day-first file", "3/4/2009", true, QDate(2009, 4, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray bytes = fixture("legacy-set.tvx");
        ASSERT_TRUE(bytes.contains("StartDate=3/14/2009\r\n"));
        bytes.replace("Scheduler=0\r\n", "Scheduler=-1\r\n");
        bytes.replace("StartDate=3/14/2009", "StartDate=" + c.startDate.toLatin1());
        if (c.dayFirstFile) {
            bytes.replace("3/14/2009", "14/3/2009");
            bytes.replace("3/19/2009", "19/3/2009");
            bytes.replace("3/20/2009", "20/3/2009");
        }
        EditorTest::writeBytes(EditorTest::setPath("Legacy Set"), bytes);
        loadSet("Legacy Set");

        frmSettingsLogic editor;
        editor.FillFromLoadedSet();
        EXPECT_TRUE(editor.form.schedule.scheduler);
        EXPECT_EQ(editor.form.schedule.date, c.shown);
        ASSERT_TRUE(editor.Apply());
        const QStringList after = lines(EditorTest::readBytes(EditorTest::setPath("Legacy Set")));
        EXPECT_TRUE(after.contains("StartDate=" + DateFormat::shortDate(c.shown)))
            << after.join("|").toStdString();
    }
}

TEST_F(SettingsEditor, FillShowsTheLoadedSet) {
    writeRunSet();
    loadSet("Work");
    frmSettingsLogic editor;
    editor.FillFromLoadedSet();
    const SettingsForm& f = editor.form;
    EXPECT_EQ(editor.itemName(), "Work");
    EXPECT_EQ(editor.sources.CheckedPaths(), (QStringList{"/docs", "/photos/a.txt", "/old"}));
    EXPECT_EQ(editor.sources.selected(), 0);
    EXPECT_EQ(f.txtExcludeMasks, "*.tmp");
    EXPECT_TRUE(f.chkToFolders);
    ASSERT_EQ(editor.destinations.count(), 3);
    EXPECT_EQ(editor.destinations.row(1).text, "FTP");
    EXPECT_EQ(DestinationTag::Split(editor.destinations.row(1).tag)[5], "True");
    EXPECT_EQ(f.optRotation, 1);
    EXPECT_TRUE(f.chkTimestamps);
    EXPECT_EQ(f.timestamps.lblTSDeleteParam0, "4");
    EXPECT_EQ(f.timestamps.lblTSDeleteParam1, "0");
    EXPECT_EQ(f.timestamps.lblTSDeleteParam2, "0");
    EXPECT_EQ(f.optCompressionType, 1);
    EXPECT_EQ(f.cmbProtection, 1);
    EXPECT_EQ(f.txtBFPassword, "zip secret");
    EXPECT_EQ(f.txtBFConfirmation, "zip secret");
    EXPECT_TRUE(f.schedule.scheduler);
    EXPECT_EQ(f.schedule.date, QDate(2024, 3, 20));
    EXPECT_EQ(f.schedule.time, QTime(21, 30, 0));
    EXPECT_EQ(f.schedule.repeatOption, 1);
    std::array<bool, 7> week{};
    week[0] = week[6] = true; // mon and sun; xyz is passed over
    EXPECT_EQ(f.schedule.week, week);

    // Scheduler on, repeat off: neither the option nor the period shows.
    BackupSet s = LoadedSet;
    s.Schedule.Repeat = false;
    editor.Fill(s, {});
    EXPECT_FALSE(editor.form.schedule.repeat);
    EXPECT_EQ(editor.form.schedule.repeatOption, 0);
    EXPECT_EQ(editor.form.schedule.week, (std::array<bool, 7>{}));
    // Scheduler off: today and the current hour.
    s.Schedule.Scheduler = false;
    editor.Fill(s, {});
    EXPECT_EQ(editor.form.schedule.date, QDate(2024, 3, 14));
    EXPECT_EQ(editor.form.schedule.time, QTime(14, 0, 0));
    // Stored values that fit no control.
    s.Compression = 7;
    s.ProtectData = 3;
    s.RotationType = 9;
    editor.Fill(s, {});
    EXPECT_EQ(editor.form.optCompressionType, 0);
    EXPECT_EQ(editor.form.cmbProtection, 1);
    EXPECT_EQ(editor.form.optRotation, 0);
}

TEST_F(SettingsEditor, ApplyRebuildsFilesVersionsAndDestinations) {
    writeRunSet();
    loadSet("Work");
    const QString versionsBefore = CutSection(LoadedSetText, "<VERSIONS>", "</VERSIONS>");
    frmSettingsLogic editor;
    editor.FillFromLoadedSet();
    editor.sources.SetChecked(2, false); // "/old" leaves the set
    ASSERT_TRUE(editor.sources.StickIconOntoListView("/new"));
    editor.destinations.select(0);
    ASSERT_TRUE(editor.destinations.removeSelected());
    editor.destinations.append(
        {"FTP", "h2", DestinationTag::FtpDestination("h2", "2121", "u2", "pw2", "/x", "1")});
    editor.form.schedule.repeatOption = 2;
    editor.form.schedule.month[0] = editor.form.schedule.month[14] = true;
    editor.lblStep = 6;
    ASSERT_TRUE(editor.Apply());

    const QString text = TextCodec::decode(EditorTest::readBytes(EditorTest::setPath("Work")));
    EXPECT_TRUE(
        text.contains("</SCHEDULER>\r\n\r\n<FILES>\r\n/docs\t45365.5\t0\r\n/photos/a.txt\t45366.25\t2048\r\n"
                      "/new\r\n</FILES>\r\n\r\n<VERSIONS>\r\n"));
    EXPECT_EQ(CutSection(text, "<VERSIONS>", "</VERSIONS>"), versionsBefore);
    EXPECT_TRUE(text.contains("CurrentDestination=3\r\n")); // still one of the set's three
    EXPECT_TRUE(text.contains("\r\nPeriod=1,15\r\n"));
    EXPECT_TRUE(text.contains("\r\nSAccurancy=2\r\n"));
    EXPECT_TRUE(text.endsWith("</DEST3>\r\n"));
    EXPECT_FALSE(text.contains("<DEST4>"));
    EXPECT_FALSE(text.contains("zip secret"));
    EXPECT_FALSE(text.contains("pw2"));
    EXPECT_TRUE(text.contains("</VERSIONS>\r\n\r\n<DEST1>\r\nType=2\r\nFTPHost=ftp.example.net\r\n"));

    const ParsedSet p = ParseSetText(text);
    EXPECT_EQ(p.set.DestCount, 3);
    EXPECT_EQ(p.set.Destinations[1].FTPHost, "ftp.example.net");
    EXPECT_TRUE(p.set.Destinations[1].FTPPassive); // "True" from the fill stays True
    EXPECT_EQ(p.set.Destinations[1].FTPPass, "ftp secret");
    EXPECT_EQ(p.set.Destinations[2].EmailID, "me@example.net");
    EXPECT_EQ(p.set.Destinations[3].FTPHost, "h2");
    EXPECT_TRUE(p.set.Destinations[3].FTPPassive); // "1" from the dialog is True
    EXPECT_EQ(p.set.Destinations[3].FTPPass, "pw2");
    EXPECT_EQ(p.set.BFPassword, "zip secret");
    EXPECT_EQ(p.set.CurrentDestination, 3);
}

// The next run goes to a destination the set still has: with destinations taken out so
// that the one in turn (the third) is past the last, the turn starts again at the first;
// one still in the set stays in turn.
TEST_F(SettingsEditor, TheDestinationInTurnStaysOneTheSetHas) {
    const struct {
        const char* what;
        QList<int> removed; // rows taken out, in order
        int inTurn;
    } cases[] = {
        {"none taken out", {}, 3},
        {"the one in turn taken out", {2}, 1},
        {"an earlier one taken out", {0}, 1},
        {"all but one taken out", {0, 0}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeRunSet();
        loadSet("Work");
        frmSettingsLogic editor;
        editor.FillFromLoadedSet();
        for (int row : c.removed) {
            editor.destinations.select(row);
            ASSERT_TRUE(editor.destinations.removeSelected());
        }
        editor.lblStep = 6;
        ASSERT_TRUE(editor.Apply());
        const ParsedSet p =
            ParseSetText(TextCodec::decode(EditorTest::readBytes(EditorTest::setPath("Work"))));
        EXPECT_EQ(p.set.DestCount, 3 - int(c.removed.size()));
        EXPECT_EQ(p.set.CurrentDestination, c.inTurn);
    }
}

// A set whose stored passwords this computer cannot read (its key file is gone): the
// editor and the FTP dialog show them empty, and an Ok keeps them in the file as they were
// stored until a new one is typed.
TEST_F(SettingsEditor, PasswordsThatCannotBeReadStayUntilNewOnesAreTyped) {
    writeRunSet();
    const auto value = [](const QString& text, const QString& key) {
        const qsizetype at = text.indexOf("\r\n" + key + "=") + key.size() + 3;
        return text.mid(at, text.indexOf("\r\n", at) - at);
    };
    const auto saved = [] { return TextCodec::decode(EditorTest::readBytes(EditorTest::setPath("Work"))); };
    const QString before = saved();
    ASSERT_TRUE(value(before, "FTPPass").startsWith("enc1:"));
    ASSERT_TRUE(QFile::remove(SecretStore::keyFilePath()));
    loadSet("Work");
    EXPECT_TRUE(LoadedSet.BFPassword.isEmpty());
    EXPECT_EQ(LoadedSet.BFPasswordLocked, value(before, "BFPassword"));

    frmSettingsLogic editor;
    editor.FillFromLoadedSet();
    EXPECT_TRUE(editor.form.txtBFPassword.isEmpty());
    EXPECT_EQ(editor.form.cmbProtection, 1);
    editor.form.txtExcludeMasks = "*.bak";
    frmAddFTPLogic ftp(&editor.destinations);
    editor.destinations.select(1);
    ftp.chkNew = false;
    ftp.LoadDetails();
    EXPECT_TRUE(ftp.passwordUnreadable());
    EXPECT_TRUE(ftp.txtFTPPassword.isEmpty());
    ftp.txtFTPFolder = "/c";
    ASSERT_TRUE(ftp.cmdOK_Click());
    editor.lblStep = 5; // encryption on, no password typed: the stored one stays
    ASSERT_TRUE(editor.Apply());
    QString text = saved();
    EXPECT_EQ(value(text, "BFPassword"), value(before, "BFPassword"));
    EXPECT_EQ(value(text, "FTPPass"), value(before, "FTPPass"));
    EXPECT_EQ(value(text, "FTPFolder"), "/c");
    EXPECT_EQ(value(text, "Exclude"), "*.bak");

    // Typed passwords replace them, under this computer's key.
    editor.form.txtBFPassword = editor.form.txtBFConfirmation = "new zip secret";
    ftp.LoadDetails();
    ftp.txtFTPPassword = "new ftp secret";
    ASSERT_TRUE(ftp.cmdOK_Click());
    ASSERT_TRUE(editor.Apply());
    const ParsedSet p = ParseSetText(saved());
    EXPECT_EQ(p.set.BFPassword, "new zip secret");
    EXPECT_EQ(p.set.Destinations[2].FTPPass, "new ftp secret");
    EXPECT_TRUE(p.set.BFPasswordLocked.isEmpty());
    EXPECT_TRUE(p.set.Destinations[2].FTPPassLocked.isEmpty());
}

TEST_F(SettingsEditor, PageChecks) {
    ScriptedMessageBoxes boxes;
    frmSettingsLogic editor;
    struct Case {
        int page;
        QString message;
    } cases[] = {{2, "Please specify the files to be processed."},
                 {3, "Please add at least one destination."},
                 {5, "Please specify compressed archive name."}};
    for (const Case& c : cases) {
        editor.lblStep = c.page;
        EXPECT_FALSE(editor.ValidateStep());
        EXPECT_EQ(boxes.asked.last().text, c.message);
        EXPECT_EQ(boxes.asked.last().style, MsgBox::vbExclamation);
    }
    editor.lblStep = 4;
    EXPECT_TRUE(editor.ValidateStep());
    editor.lblStep = 6;
    EXPECT_TRUE(editor.ValidateStep());

    editor.lblStep = 5;
    editor.form.txtZIPName = "x.zip";
    editor.form.cmbProtection = 1;
    EXPECT_FALSE(editor.ValidateStep());
    EXPECT_EQ(boxes.asked.last().text, "Please enter your password.");
    editor.form.txtBFPassword = "a";
    EXPECT_EQ(editor.ValidatePassword(), 2);
    EXPECT_FALSE(editor.ValidateStep());
    EXPECT_EQ(boxes.asked.last().text, "Password and confirmation do not match.");
    editor.form.txtBFConfirmation = "a";
    EXPECT_EQ(editor.ValidatePassword(), 1);
    EXPECT_TRUE(editor.ValidateStep());
    // An unticked tree passes the files page.
    ASSERT_TRUE(editor.sources.StickIconOntoListView("/x"));
    editor.sources.SetChecked(0, false);
    editor.lblStep = 2;
    EXPECT_TRUE(editor.ValidateStep());
}

TEST_F(SettingsEditor, ApplyWaitsForARunAndKeepsToItsOwnSet) {
    ScriptedMessageBoxes boxes;
    writeRunSet();
    loadSet("Work");
    const QByteArray before = EditorTest::readBytes(EditorTest::setPath("Work"));
    frmSettingsLogic editor;
    editor.FillFromLoadedSet();
    editor.form.txtIncludeMasks = "*.odt";

    bool running = true;
    EditorHost::setRunActiveCheck([&] { return running; });
    EXPECT_FALSE(editor.Apply());
    EXPECT_EQ(boxes.asked.size(), 1);
    EXPECT_EQ(EditorTest::readBytes(EditorTest::setPath("Work")), before);
    EXPECT_FALSE(QFile::exists(EditorTest::setPath("Work") + ".bak"));

    // Meanwhile another set became the loaded one: the editor still writes its own set.
    running = false;
    LoadedSet = BackupSet{};
    LoadedSet.ItemName = "Other";
    LoadedSetText = "other text";
    ASSERT_TRUE(editor.Apply());
    EXPECT_EQ(LoadedSetText, "other text");
    const ParsedSet p = EditorTest::parseSet("Work");
    EXPECT_EQ(p.set.Include, "*.odt");
    EXPECT_EQ(p.versionCount(), 2);
    EXPECT_FALSE(QFile::exists(EditorTest::setPath("Other")));
}

// A save that fails says why in its box: the status log is off by default. The set file
// stays as it was.
TEST_F(SettingsEditor, AFailedSaveSaysWhy) {
    ScriptedMessageBoxes boxes;
    writeRunSet();
    loadSet("Work");
    const QByteArray before = EditorTest::readBytes(EditorTest::setPath("Work"));
    // The earlier file's copy cannot be kept: a folder holds its name.
    ASSERT_TRUE(QDir().mkpath(EditorTest::setPath("Work") + ".bak"));
    LogEnabled = false;
    frmSettingsLogic editor;
    editor.FillFromLoadedSet();
    editor.form.txtIncludeMasks = "*.odt";
    EXPECT_FALSE(editor.Apply());
    ASSERT_EQ(boxes.asked.size(), 1);
    const QString text = boxes.asked[0].text;
    EXPECT_TRUE(text.startsWith("The changes could not be saved: The backup copy could not be written: "))
        << text.toStdString();
    EXPECT_FALSE(text.contains("status log"));
    EXPECT_EQ(EditorTest::readBytes(EditorTest::setPath("Work")), before);
}

TEST_F(SettingsEditor, TextsThatDoNotEndTheUsualWay) {
    frmSettingsLogic editor;
    ASSERT_TRUE(editor.sources.StickIconOntoListView("/x"));
    const QString head =
        "<STATS>\r\nStatus=Success\r\n</STATS>\r\n\r\n<GENERAL>\r\nExclude=a\r\n</GENERAL>\r\n\r\n"
        "<SCHEDULER>\r\nPeriod=\r\n</SCHEDULER>";
    // A single line break before the file list, or no file list at all: the sections
    // before it stay whole and nothing is doubled.
    for (const QString& tail : {QString("\r\n<FILES>\r\n/x\r\n</FILES>\r\n"),
                                QString("\r\n\r\n<VERSIONS>\r\nv\r\n</VERSIONS>\r\n")}) {
        const QString text = editor.BuildAppliedText(head + tail, {}, {"", "v", ""});
        EXPECT_TRUE(text.startsWith("<STATS>\r\nStatus=Success\r\n</STATS>\r\n\r\n<GENERAL>\r\nExclude=\r\n"))
            << text.toStdString();
        EXPECT_EQ(text.count("</SCHEDULER>"), 1);
        EXPECT_EQ(text.count("<FILES>"), 1);
        EXPECT_EQ(text.count("<VERSIONS>"), 1);
        EXPECT_TRUE(text.contains(
            "</SCHEDULER>\r\n\r\n<FILES>\r\n/x\r\n</FILES>\r\n\r\n<VERSIONS>\r\nv\r\n</VERSIONS>\r\n"));
        EXPECT_TRUE(text.contains("Exclude=\r\n"));
    }
    // A status naming a file called "<FILES>" is a value: the file list starts at its own
    // tag line, and a path that would read as a tag is refused.
    QString named = head + "\r\n\r\n<FILES>\r\n/x\r\n</FILES>\r\n";
    named.replace("Status=Success", "Status=Success, but passed over: /s/<FILES>\\xFF: not UTF-8");
    const QString text = editor.BuildAppliedText(named, {}, {});
    EXPECT_TRUE(text.startsWith("<STATS>\r\nStatus=Success, but passed over: /s/<FILES>\\xFF: not UTF-8\r\n"
                                "</STATS>\r\n\r\n<GENERAL>\r\n"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("</SCHEDULER>\r\n\r\n<FILES>\r\n/x\r\n</FILES>\r\n"));
    frmSettingsLogic tagged;
    ASSERT_TRUE(tagged.sources.StickIconOntoListView("<VERSIONS>"));
    EXPECT_THROW(tagged.BuildAppliedText(named, {}, {}), VbError);
}

} // namespace
