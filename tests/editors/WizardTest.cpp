// The new-set wizard without its widgets: the default name, the step checks, what each
// step stores, the summary and the set file "Finish" writes.
#include "EditorTestSupport.h"
#include "ScriptedMessageBoxes.h"

#include "core/SecretStore.h"
#include "core/VersionRecord.h"
#include "core/modGeneralWriteProject.h"
#include "editors/frmWizardLogic.h"
#include "platform/Clock.h"

namespace {

// Fixture that starts each test from an empty NewSet and a clock fixed at 14 March 2024, 14:37:12,
// so the wizard's default schedule date and time are known; TearDown releases the clock.
class Wizard : public ::testing::Test {
protected:
    void SetUp() override {
        EditorTest::identity();
        NewSet = BackupSet{};
        Clock::setFixed(QDateTime(QDate(2024, 3, 14), QTime(14, 37, 12)));
    }
    void TearDown() override { Clock::reset(); }

    // Walks from the step on view to `step` with "Next"; fails when a check stops it.
    static void nextTo(frmWizardLogic& w, int step) {
        // Steps one "Next" at a time. The ASSERT inside ends only this helper on a refusal, so
        // callers go on, and the message names the step that stopped.
        while (w.step() < step)
            ASSERT_EQ(w.cmdNext_Click(), frmWizardLogic::NextResult::Moved) << "stopped at step " << w.step();
    }
};

// DefaultItemName takes "New Item" and, when set files of that name exist, one more than the
// highest number found. {"New Item", "New Item 2", "New Item 10"} gives 11, so numbers compare as
// numbers, not text. A non-numeric suffix, another letter case, another extension, or a number too
// large to read adds nothing: with "New Item 99999999999" and "New Item 5" the result is 6.
TEST_F(Wizard, DefaultName) {
    struct Case {
        QStringList files;
        QString name;
    } cases[] = {
        {{}, "New Item"},
        {{"New Item.tvx"}, "New Item 2"},
        {{"New Item.tvx", "New Item 7.tvx"}, "New Item 8"},
        {{"New Item.tvx", "New Item 2.tvx", "New Item 10.tvx"}, "New Item 11"},
        {{"New Item 3.tvx"}, "New Item 4"},
        {{"New Item abc.tvx"}, "New Item"},
        {{"new item.tvx"}, "New Item"},
        {{"New Item 99999999999.tvx", "New Item 5.tvx"}, "New Item 6"},
        {{"Other.tvx", "New Item 4.bak"}, "New Item"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files.join(",").toStdString());
        // Clears the data folder so each case sees only its own set files.
        QDir(AppPaths::dataFolder()).removeRecursively();
        for (const QString& f : c.files)
            EditorTest::touchSet(f);
        EXPECT_EQ(frmWizardLogic::DefaultItemName(), c.name);
    }
}

// ValidateFileName refuses the reserved characters, a line break, "..", a leading ".", and an
// existing set name in any letter case. The length limit is 200 bytes: "é" takes two bytes, so 100
// of them make 200 and pass, while 101 make 202 and fail. An empty name passes here; the step
// check refuses it separately.
TEST_F(Wizard, NameCheck) {
    EditorTest::touchSet("Existing.tvx");
    // Names are limited in bytes, so that every file named after the set fits.
    const QString ok200(200, 'a');
    const QString long201(201, 'a');
    const QString wide100(100, QChar(0xE9)); // two bytes each
    const QString wide101(101, QChar(0xE9));
    struct Case {
        QString name;
        bool ok;
    } cases[] = {{"My Docs", true},
                 {"existing", false},
                 {"EXISTING", false},
                 {"a<b", false},
                 {"a>b", false},
                 {"a\\b", false},
                 {"a/b", false},
                 {"a:b", false},
                 {"a*b", false},
                 {"a?b", false},
                 {"a|b", false},
                 {"a\"b", false},
                 {ok200, true},
                 {long201, false},
                 {"a\nb", false},
                 {"..", false},
                 {wide100, true},
                 {wide101, false},
                 {"", true},
                 // A set file named with a leading "." is hidden: the set list would never show it.
                 {".hidden", false},
                 {". x", false},
                 {"a.b", true},
                 {"name.", true}};
    for (const Case& c : cases)
        EXPECT_EQ(frmWizardLogic::ValidateFileName(c.name), c.ok) << c.name.left(20).toStdString();
}

TEST_F(Wizard, StepChecksShowTheirMessages) {
    ScriptedMessageBoxes boxes;
    // A lower-case set of the plain name does not count for the default, which then
    // exists already.
    EditorTest::touchSet("new item.tvx");
    frmWizardLogic w;
    w.Form_Load();
    EXPECT_EQ(w.form.txtItemName, "New Item");
    EXPECT_EQ(w.title(), "New Item Wizard - Step 1: Choose Item Type");
    EXPECT_EQ(w.form.schedule.date, QDate(2024, 3, 14));
    // From the clock's 14:37:12 the start time shows as 15:00:00 on today's date.
    EXPECT_EQ(w.form.schedule.time, QTime(15, 0, 0));

    // "New Item" exists in another case: refused.
    EXPECT_EQ(w.cmdNext_Click(), frmWizardLogic::NextResult::Stayed);
    w.form.txtItemName.clear();
    EXPECT_EQ(w.cmdNext_Click(), frmWizardLogic::NextResult::Stayed);
    // Both the taken name and the empty one bring up the same exclamation box under AppTitle.
    ASSERT_EQ(boxes.asked.size(), 2);
    EXPECT_TRUE(boxes.asked[0].text.startsWith("Please specify a non-empty, unique backup set name.\r\n"));
    EXPECT_EQ(boxes.asked[0].style, MsgBox::vbExclamation);
    EXPECT_EQ(boxes.asked[0].title, AppTitle);
    EXPECT_EQ(w.step(), 1);
    // A name beginning with ".": its own message, and nothing is written.
    w.form.txtItemName = ".My Docs";
    EXPECT_EQ(w.cmdNext_Click(), frmWizardLogic::NextResult::Stayed);
    ASSERT_EQ(boxes.asked.size(), 3);
    EXPECT_EQ(boxes.asked[2].text,
              "A backup set name can not begin with \".\": its set file would be hidden, and "
              "the set would never be listed.");
    EXPECT_EQ(w.step(), 1);

    w.form.txtItemName = "My Docs";
    ASSERT_EQ(w.cmdNext_Click(), frmWizardLogic::NextResult::Moved);
    EXPECT_EQ(w.title(), "New Backup Set Wizard - Step 2: Choose Backup Files");
    EXPECT_TRUE(w.backEnabled());
    EXPECT_EQ(w.cmdNext_Click(), frmWizardLogic::NextResult::Stayed);
    EXPECT_EQ(boxes.asked.last().text, "Please specify the files to be processed.");
    ASSERT_TRUE(w.sources.StickIconOntoListView("/home/me/docs"));
    // Unticking does not remove the entry, so step 2 still counts it as a source.
    w.sources.SetChecked(0, false); // an unticked entry still counts
    nextTo(w, 3);
    EXPECT_EQ(w.cmdNext_Click(), frmWizardLogic::NextResult::Stayed);
    EXPECT_EQ(boxes.asked.last().text, "Please add at least one destination.");
    // A destination row holds its type label, the text shown, and the tag the set file is built
    // from.
    w.destinations.append({"LAN/Local Folder", "/mnt/b", "/mnt/b"});
    nextTo(w, 5);
    // The archive name comes from the set name with the blank turned to "_" and ".zip" appended.
    EXPECT_EQ(w.form.txtZIPName, "My_Docs.zip");

    // An empty archive name is refused whatever the compression type.
    w.form.optCompressionType = 0;
    w.form.txtZIPName.clear();
    EXPECT_EQ(w.cmdNext_Click(), frmWizardLogic::NextResult::Stayed);
    EXPECT_EQ(boxes.asked.last().text, "Please specify compressed archive name.");
    w.form.txtZIPName = "x.zip";
    // Encryption needs a password, typed twice alike.
    w.form.cmbProtection = 1;
    EXPECT_EQ(w.cmdNext_Click(), frmWizardLogic::NextResult::Stayed);
    EXPECT_EQ(boxes.asked.last().text, "Please enter your password.");
    w.form.txtBFPassword = "pw";
    w.form.txtBFConfirmation = "pW";
    EXPECT_EQ(w.cmdNext_Click(), frmWizardLogic::NextResult::Stayed);
    EXPECT_EQ(boxes.asked.last().text, "Password and confirmation do not match.");
    w.form.txtBFConfirmation = "pw";
    nextTo(w, 7);
    EXPECT_EQ(w.nextCaption(), "Finish");
    EXPECT_EQ(w.title(), "New Backup Set Wizard - Step 7: Complete!");

    // Leaving the last step puts back the "Next >" caption.
    w.cmdBack_Click();
    EXPECT_EQ(w.step(), 6);
    EXPECT_EQ(w.nextCaption(), "Next >");
    nextTo(w, 7);
    EXPECT_EQ(w.nextCaption(), "Finish");
    while (w.step() > 1)
        w.cmdBack_Click();
    // After the walk, step 1's title differs from the one the first load showed.
    EXPECT_EQ(w.title(), "New Backup Set Wizard - Step 1: Name Your Backup");
    EXPECT_FALSE(w.backEnabled());
    // Going back and renaming keeps the archive name the box already holds.
    w.form.txtItemName = "Other Name";
    nextTo(w, 5);
    // The archive name is only filled in while the box is empty, so the renamed set keeps "x.zip".
    EXPECT_EQ(w.form.txtZIPName, "x.zip");
    // Nothing reaches disk before "Finish".
    EXPECT_FALSE(QFile::exists(EditorTest::setPath("My Docs")));
}

// CompleteZipName trims blanks and appends ".zip" only to a name without an extension; "DATA.ZIP"
// and "x.zipped" stay as typed, and a blank-only name stays empty. ZipNameTyped turns "my backup"
// into "my_backup" first.
TEST_F(Wizard, ArchiveNameCompletion) {
    const std::pair<QString, QString> cases[] = {{"backup", "backup.zip"},
                                                 {"  backup  ", "backup.zip"},
                                                 {"DATA.ZIP", "DATA.ZIP"},
                                                 {"x.zipped", "x.zipped"},
                                                 {"", ""},
                                                 {"   ", ""}};
    for (const auto& [typed, left] : cases)
        EXPECT_EQ(frmWizardLogic::CompleteZipName(typed), left) << typed.toStdString();
    EXPECT_EQ(frmWizardLogic::CompleteZipName(frmWizardLogic::ZipNameTyped("my backup")), "my_backup.zip");
}

// StoreWizardSchedule writes the date as dd/MM/yyyy and the time as hh:mm:ss. Weekly lists ticked
// weekdays from index 0 as "mon" (0 and 4 give "mon,fri"), monthly lists ticked day indexes plus
// one (0, 14, 30 give "1,15,31"), and daily writes no period. Without repeat, accuracy and period
// are left at 0 and "", and with the scheduler off, date and time are empty too.
TEST_F(Wizard, ScheduleAsStored) {
    struct Case {
        const char* what;
        bool scheduler, repeat;
        int option;
        std::vector<int> week, month;
        SchedulerSettings expected;
    };
    const auto sched = [](bool on, const char* date, const char* time, bool repeat, int acc,
                          const char* period) {
        SchedulerSettings s;
        s.Scheduler = on;
        s.StartDate = QString::fromLatin1(date);
        s.StartTime = QString::fromLatin1(time);
        s.Repeat = repeat;
        s.SAccurancy = acc;
        s.Period = QString::fromLatin1(period);
        return s;
    };
    const Case cases[] = {
        {"weekly mon+fri",
         true,
         true,
         1,
         {0, 4},
         {2},
         sched(true, "15/03/2024", "15:00:00", true, 1, "mon,fri")},
        {"weekly none", true, true, 1, {}, {}, sched(true, "15/03/2024", "15:00:00", true, 1, "")},
        {"daily", true, true, 0, {0, 1}, {1}, sched(true, "15/03/2024", "15:00:00", true, 0, "")},
        {"monthly",
         true,
         true,
         2,
         {3},
         {0, 14, 30},
         sched(true, "15/03/2024", "15:00:00", true, 2, "1,15,31")},
        {"no repeat", true, false, 2, {}, {4}, sched(true, "15/03/2024", "15:00:00", false, 0, "")},
        {"off", false, true, 1, {0}, {0}, sched(false, "", "", false, 0, "")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScheduleForm f;
        f.scheduler = c.scheduler;
        f.date = QDate(2024, 3, 15);
        f.time = QTime(15, 0, 0);
        f.repeat = c.repeat;
        f.repeatOption = c.option;
        for (int d : c.week)
            f.week[static_cast<size_t>(d)] = true;
        for (int d : c.month)
            f.month[static_cast<size_t>(d)] = true;
        SchedulerSettings out;
        // Preset to true so the comparison shows it is overwritten: every expected value keeps the
        // default of a fresh SchedulerSettings.
        out.RunOnStart = true;
        ScheduleText::StoreWizardSchedule(f, out);
        EXPECT_EQ(out, c.expected);
    }
}

// The whole walk: every value of every step reaches the set file, and the set loader's
// parser reads each of them back.
TEST_F(Wizard, FinishWritesASetTheLoaderReadsBack) {
    ScriptedMessageBoxes boxes;
    frmWizardLogic w;
    w.Form_Load();
    WizardForm& f = w.form;
    f.txtItemName = "My Docs";
    f.chkIncremental = true;
    nextTo(w, 2);
    ASSERT_TRUE(w.sources.StickIconOntoListView("/home/me/Documents"));
    ASSERT_TRUE(w.sources.StickIconOntoListView("/home/me/notes, 2024.txt"));
    ASSERT_TRUE(w.sources.StickIconOntoListView("/home/me/skip-me"));
    // The unticked third source is left out of the written file list.
    w.sources.SetChecked(2, false);
    f.txtIncludeMasks = "*.doc;*.txt";
    f.txtExcludeMasks = "*.tmp";
    nextTo(w, 3);
    w.destinations.append({"LAN/Local Folder", "/mnt/backup", "/mnt/backup"});
    w.destinations.append(
        {"FTP", "ftp.example.net",
         DestinationTag::FtpDestination("ftp.example.net", "2121", "me", "ftp pw", "/daily", "0")});
    w.destinations.append(
        {"EMAIL", "me@example.net", "me@example.net~!~Brevant Backup - Backup Files~!~Body\r\n"});
    // Rotation option 1 is stored as RotationType 2.
    f.optRotation = 1;
    nextTo(w, 4);
    f.chkTimestamps = true;
    f.timestamps.lblTSAccurancy = "1";
    f.timestamps.lblTSFormat = "dd mmmm yyyy";
    f.timestamps.lblTSFormatIndex = "2";
    f.timestamps.lblTSDelete = "1";
    f.timestamps.lblTSDeleteParam0 = "5";
    nextTo(w, 5);
    EXPECT_EQ(f.txtZIPName, "My_Docs.zip");
    f.optCompressionType = 1;
    f.cmbProtection = 1;
    f.txtBFPassword = "archive secret";
    f.txtBFConfirmation = "archive secret";
    nextTo(w, 6);
    f.schedule.scheduler = true;
    f.schedule.date = QDate(2024, 3, 20);
    f.schedule.time = QTime(21, 30, 0);
    f.schedule.repeat = true;
    f.schedule.repeatOption = 1;
    f.schedule.week[0] = f.schedule.week[4] = true;
    nextTo(w, 7);
    // The summary lists one location line per destination and names compression and encryption by
    // type.
    EXPECT_EQ(w.txtReport(), "Properties of the new item:\r\n"
                             "  Item Name:   My Docs\r\n"
                             "  Item Type:   Backup\r\n"
                             "  Location:    Local/LAN (/mnt/backup)\r\n"
                             "               FTP (ftp.example.net)\r\n"
                             "               Email (me@example.net)\r\n"
                             "  Backup Type: Incremental backup\r\n"
                             "  Compression: Single ZIP Archive\r\n"
                             "  Encryption:  Blowfish\r\n");

    ASSERT_EQ(w.cmdNext_Click(), frmWizardLogic::NextResult::Finished);
    EXPECT_TRUE(w.written());
    // A successful write shows no message box.
    EXPECT_TRUE(boxes.asked.isEmpty());

    const QByteArray raw = EditorTest::readBytes(EditorTest::setPath("My Docs"));
    // Neither password appears in the raw bytes, yet the parser returns both below, so they are
    // stored in a form only the loader turns back.
    EXPECT_FALSE(raw.contains("archive secret"));
    EXPECT_FALSE(raw.contains("ftp pw"));
    const ParsedSet p = EditorTest::parseSet("My Docs");
    const BackupSet& s = p.set;
    EXPECT_EQ(s.ItemName, "My Docs");
    EXPECT_EQ(s.ItemType, 0);
    EXPECT_EQ(s.BackupType, 1);
    EXPECT_EQ(s.Include, "*.doc;*.txt");
    EXPECT_EQ(s.Exclude, "*.tmp");
    EXPECT_TRUE(s.ExcludeFolders);
    EXPECT_EQ(s.DestCount, 3);
    EXPECT_EQ(s.RotationType, 2);
    EXPECT_TRUE(s.UseTimeStamp);
    EXPECT_EQ(s.TimeStamp.Accurancy, 1);
    EXPECT_EQ(s.TimeStamp.TimeStampFormat, "dd mmmm yyyy");
    EXPECT_EQ(s.TimeStamp.FormatIndex, 2);
    EXPECT_EQ(s.TimeStamp.DeleteBackups, 1);
    EXPECT_EQ(s.TimeStamp.KeepVersions, 5);
    EXPECT_EQ(s.Compression, 1);
    EXPECT_EQ(s.ProtectData, 1);
    EXPECT_EQ(s.BFPassword, "archive secret");
    EXPECT_EQ(s.ZIPName, "My_Docs.zip");
    // Quality was never set in the form, so 5 is the value the wizard writes by itself.
    EXPECT_EQ(s.Quality, "5");
    EXPECT_TRUE(s.Schedule.Scheduler);
    EXPECT_EQ(s.Schedule.StartDate, "20/03/2024");
    EXPECT_EQ(s.Schedule.StartTime, "21:30:00");
    EXPECT_TRUE(s.Schedule.Repeat);
    EXPECT_EQ(s.Schedule.SAccurancy, 1);
    EXPECT_EQ(s.Schedule.Period, "mon,fri");
    EXPECT_FALSE(s.Schedule.RunOnStart);
    EXPECT_FALSE(s.Schedule.RunOnEnd);
    // Destination slots are numbered from 1, in the order the rows were added, and the first is
    // the current one.
    EXPECT_EQ(s.CurrentDestination, 1);

    const DestinationSlot& lan = s.Destinations[1];
    EXPECT_EQ(lan.Type, 1);
    EXPECT_EQ(lan.LocalFolder, "/mnt/backup");
    const DestinationSlot& ftp = s.Destinations[2];
    EXPECT_EQ(ftp.Type, 2);
    EXPECT_EQ(ftp.FTPHost, "ftp.example.net");
    EXPECT_EQ(ftp.FTPPort, "2121");
    EXPECT_EQ(ftp.FTPUser, "me");
    EXPECT_EQ(ftp.FTPPass, "ftp pw");
    EXPECT_EQ(ftp.FTPFolder, "/daily");
    EXPECT_FALSE(ftp.FTPPassive);
    const DestinationSlot& mail = s.Destinations[3];
    EXPECT_EQ(mail.Type, 3);
    EXPECT_EQ(mail.EmailID, "me@example.net");
    EXPECT_EQ(mail.Subject, "Brevant Backup - Backup Files");
    // Trimmed because the stored body keeps the tag's trailing line break.
    EXPECT_EQ(mail.Body.trimmed(), "Body");

    QStringList files;
    // The parsed file list may hold empty lines; only the named files are compared.
    for (const QString& line : p.files)
        if (!line.isEmpty())
            files << line;
    EXPECT_EQ(files, (QStringList{"/home/me/Documents", "/home/me/notes, 2024.txt"}));
    EXPECT_EQ(p.versionCount(), 0);
}

TEST_F(Wizard, ASecondRunCarriesNothingOfTheFirstSetsDestinations) {
    // Each run builds a fresh wizard; an ASSERT failing inside ends only the lambda.
    const auto run = [](const QString& name, int destinations) {
        frmWizardLogic w;
        w.Form_Load();
        w.form.txtItemName = name;
        nextTo(w, 2);
        ASSERT_TRUE(w.sources.StickIconOntoListView("/x"));
        nextTo(w, 3);
        for (int i = 0; i < destinations; ++i)
            w.destinations.append({"LAN/Local Folder", QString("/d%1").arg(i), QString("/d%1").arg(i)});
        nextTo(w, 7);
        ASSERT_EQ(w.cmdNext_Click(), frmWizardLogic::NextResult::Finished);
    };
    run("First", 3);
    run("Second", 1);
    const ParsedSet p = EditorTest::parseSet("Second");
    EXPECT_EQ(p.set.DestCount, 1);
    // The first set's second and third destination tags do not reach the second set's file.
    EXPECT_FALSE(EditorTest::readBytes(EditorTest::setPath("Second")).contains("<DEST2>"));
    EXPECT_EQ(p.set.TimeStamp.TimeStampFormat, "mmmm dd, yyyy# (hh.mm)"); // the labels' defaults
    EXPECT_EQ(p.set.TimeStamp.KeepVersions, 7);
    EXPECT_EQ(p.set.TimeStamp.Accurancy, 3);
}

TEST_F(Wizard, AFailedWriteIsShownAndTheWizardStaysOpen) {
    ScriptedMessageBoxes boxes;
    frmWizardLogic w;
    w.Form_Load();
    nextTo(w, 2);
    ASSERT_TRUE(w.sources.StickIconOntoListView("/x"));
    nextTo(w, 3);
    w.destinations.append({"LAN/Local Folder", "/d", "/d"});
    nextTo(w, 7);
    // A file where the data folder should be: nothing can be written.
    EditorTest::writeBytes(AppPaths::dataFolder(), "not a folder");
    EXPECT_EQ(w.cmdNext_Click(), frmWizardLogic::NextResult::Stayed);
    EXPECT_FALSE(w.written());
    ASSERT_EQ(boxes.asked.size(), 1);
    // The failure shows one critical box, nothing counts as written, and the wizard stays on the
    // last step so the user can retry.
    EXPECT_EQ(boxes.asked[0].style, MsgBox::vbCritical);
    EXPECT_EQ(w.step(), 7);
}

// The archive page refuses a destination and archive name whose file is another set's
// backup (the one archive its settings write there, or one its version lines name), in
// any letter case, and lets pass what writes another file: another folder, server, port,
// archive kind or encryption, or a version folder of its own.
TEST_F(Wizard, AnArchiveThatIsAnotherSetsBackupIsRefused) {
    ScriptedMessageBoxes boxes;
    // Builds a local-folder slot (type 1).
    const auto folder = [](const QString& path) {
        DestinationSlot d;
        d.Type = 1;
        d.LocalFolder = path;
        return d;
    };
    // Builds an FTP slot (type 2) with fixed user, password and folder, so only host and port vary
    // between cases.
    const auto ftp = [](const QString& host, const QString& port) {
        DestinationSlot d;
        d.Type = 2;
        d.FTPHost = host;
        d.FTPPort = port;
        d.FTPUser = "u";
        d.FTPPass = "p";
        d.FTPFolder = "/b";
        return d;
    };
    // One set's archive settings; by default a single ZIP "backup.zip", no timestamp folders, no
    // protection.
    struct Side {
        DestinationSlot at;
        QString zip = "backup.zip";
        int compression = 1;
        bool timestamps = false;
        int protect = 0;
    };
    struct Case {
        const char* what;
        Side docs;    // the set "Docs" as its settings stand
        QString line; // a version line of Docs ("" for none)
        Side photos;  // the new set
        bool refused;
    };
    const QDateTime made(QDate(2024, 3, 1), QTime(10, 0, 0));
    // A version line recording "backup.zip" or another archive written into /mnt/usb/ at a fixed
    // time, with the given compression.
    const auto lanLine = [&](const QString& zip, int compression) {
        return VersionRecord::folderLine("/mnt/usb/", zip, made, 1024, compression, 0, {});
    };
    // Refused: a trailing slash, another letter case, a blank the run writes as "_", both sets
    // encrypted, or an archive one of Docs' version lines names. Let through: another folder or
    // name, only one set encrypted, timestamp folders on either side, copies instead of an archive
    // on either side, or another FTP port. An FTP host in another case with an empty port matches
    // port 21.
    const Case cases[] = {
        {"the same file", {folder("/mnt/usb")}, {}, {folder("/mnt/usb")}, true},
        {"the folder spelled with a slash", {folder("/mnt/usb")}, {}, {folder("/mnt/usb/")}, true},
        {"in another case", {folder("/mnt/usb")}, {}, {folder("/mnt/usb"), "Backup.ZIP"}, true},
        {"blanks as the run writes them",
         {folder("/mnt/usb"), "my_backup.zip"},
         {},
         {folder("/mnt/usb"), "my backup.zip"},
         true},
        {"another folder", {folder("/mnt/usb")}, {}, {folder("/mnt/usb/photos")}, false},
        {"another name", {folder("/mnt/usb")}, {}, {folder("/mnt/usb"), "photos.zip"}, false},
        {"both encrypted",
         {folder("/mnt/usb"), "backup.zip", 1, false, 1},
         {},
         {folder("/mnt/usb"), "backup.zip", 1, false, 1},
         true},
        {"only the other encrypted",
         {folder("/mnt/usb"), "backup.zip", 1, false, 1},
         {},
         {folder("/mnt/usb")},
         false},
        {"the other in timestamp folders",
         {folder("/mnt/usb"), "backup.zip", 1, true},
         {},
         {folder("/mnt/usb")},
         false},
        {"the new set in timestamp folders",
         {folder("/mnt/usb")},
         {},
         {folder("/mnt/usb"), "backup.zip", 1, true},
         false},
        {"the other of copies", {folder("/mnt/usb"), "backup.zip", 0}, {}, {folder("/mnt/usb")}, false},
        {"the new set of copies", {folder("/mnt/usb")}, {}, {folder("/mnt/usb"), "backup.zip", 0}, false},
        {"a version the other lists there",
         {folder("/mnt/usb"), "other.zip"},
         lanLine("backup.zip", 1),
         {folder("/mnt/usb")},
         true},
        {"a version of copies the other lists there",
         {folder("/mnt/usb"), "other.zip"},
         lanLine("backup.zip", 0),
         {folder("/mnt/usb")},
         false},
        {"the same FTP folder", {ftp("example.org", "21")}, {}, {ftp("EXAMPLE.org", "")}, true},
        {"another port", {ftp("example.org", "21")}, {}, {ftp("example.org", "2121")}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with no set files, so only its own Docs exists.
        QDir(AppPaths::dataFolder()).removeRecursively();
        BackupSet docs;
        docs.ItemName = "Docs";
        docs.DestCount = 1;
        docs.Destinations[1] = c.docs.at;
        docs.ZIPName = c.docs.zip;
        docs.Compression = c.docs.compression;
        docs.UseTimeStamp = c.docs.timestamps;
        docs.ProtectData = c.docs.protect;
        docs.BFPassword = c.docs.protect ? "pw" : "";
        ASSERT_TRUE(modGeneral::WriteProject(docs, {"/docs"}));
        if (!c.line.isEmpty()) {
            QByteArray bytes = EditorTest::readBytes(EditorTest::setPath("Docs"));
            // Slips the version line in right after the "<VERSIONS>" header of Docs' written file.
            bytes.replace("<VERSIONS>\r\n", "<VERSIONS>\r\n" + c.line.toUtf8() + "\r\n");
            EditorTest::writeBytes(EditorTest::setPath("Docs"), bytes);
        }

        // Emptied so the previous case's wizard leaves nothing in the new set.
        NewSet = BackupSet{};
        frmWizardLogic w;
        w.Form_Load();
        w.form.txtItemName = "Photos";
        ASSERT_TRUE(w.sources.StickIconOntoListView("/photos"));
        // RowFromSlot turns the slot back into the row the destination list holds.
        w.destinations.append(*DestinationList::RowFromSlot(c.photos.at));
        w.form.chkTimestamps = c.photos.timestamps;
        nextTo(w, 5);
        w.form.optCompressionType = c.photos.compression;
        w.form.txtZIPName = c.photos.zip;
        w.form.cmbProtection = c.photos.protect;
        w.form.txtBFPassword = w.form.txtBFConfirmation = c.photos.protect ? "pw" : "";
        // Cleared so only the archive page's own message is counted.
        boxes.asked.clear();
        EXPECT_EQ(w.cmdNext_Click(),
                  c.refused ? frmWizardLogic::NextResult::Stayed : frmWizardLogic::NextResult::Moved);
        if (c.refused) {
            ASSERT_EQ(boxes.asked.size(), 1);
            // The refusal names the other set and where it keeps its backup.
            EXPECT_TRUE(boxes.asked[0].text.startsWith("The backup set \"Docs\" keeps its backup in "))
                << boxes.asked[0].text.toStdString();
            EXPECT_EQ(boxes.asked[0].style, MsgBox::vbExclamation);
        } else {
            EXPECT_TRUE(boxes.asked.isEmpty()) << boxes.asked.value(0).text.toStdString();
        }
    }
}

} // namespace
