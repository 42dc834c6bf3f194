// The main window's load: language, folders, log lines, title, set list, tray icon,
// visibility, column widths, help at the first start and the hidden start.
#include "MainWindowTestSupport.h"

#include "core/Globals.h"
#include "core/clsLanguages.h"
#include "core/modSettings.h"
#include "mainwindow/SingleInstance.h"
#include "mainwindow/frmMain.h"
#include "platform/Clock.h"

#include <QDateTime>
#include <QDir>

using namespace MainWindowTest;

namespace {

// Section name under which every setting in these tests is saved and read.
const QString kSettings = QStringLiteral("Settings");

// Stores a machine-wide setting before the window is created, so that Form_Load reads it during
// the load.
void machine(const QString& key, const QString& value) {
    modSettings::SaveMachineSetting(AppProductName, kSettings, key, value);
}
void user(const QString& key, const QString& value) {
    modSettings::SaveUserSetting(AppProductName, kSettings, key, value);
}
// Returns "<absent>" for a key that was never saved, so a test can tell a missing key apart from a
// stored "0" or an empty value.
QString userValue(const QString& key) {
    return modSettings::GetUserSetting(AppProductName, kSettings, key, QStringLiteral("<absent>"));
}

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override { identity(); }
    TestView view;
    // Watches frmLanguage and Form8: opened records the order in which they open, args holds their
    // arguments, and actions runs code at the moment a window opens.
    OpenedWindows windows{{"frmLanguage", "Form8"}};
};

} // namespace

TEST_F(StartupTest, FirstStartStoresEnglishOpensTheChooserBeforeAnyLogLineAndLogsInOrder) {
    machine("chkLog", "1");
    QString languageWhenChooserOpened;
    bool logExistedWhenChooserOpened = true;
    // Runs while the chooser is open, so it captures the stored language and whether the log file
    // exists at that point, not after the load.
    windows.actions["frmLanguage"] = [&] {
        languageWhenChooserOpened = userValue("Language");
        logExistedWhenChooserOpened = QFile::exists(AppPaths::inProgramFolder("status.log"));
    };

    frmMain main(view);
    main.Form_Load();

    EXPECT_EQ(windows.opened, (QStringList{"frmLanguage", "Form8"}));
    EXPECT_TRUE(windows.args["frmLanguage"].value("modal").toBool());
    EXPECT_EQ(languageWhenChooserOpened, "English");
    EXPECT_FALSE(logExistedWhenChooserOpened);
    EXPECT_TRUE(QDir(AppPaths::dataFolder()).exists());
    EXPECT_TRUE(QDir(AppPaths::tmpFolder()).exists());
    // The log holds a separator of 59 hyphens, then the load line, then the start line, in that
    // order.
    EXPECT_EQ(logTexts(), (QStringList{QString(59, '-'), "Loading Brevant Backup 1.0",
                                       "Brevant BackupStarted successfull"}));
    EXPECT_EQ(AppTitle, "Brevant Backup 1.0");
    EXPECT_EQ(view.caption, AppTitle);
    EXPECT_EQ(main.websiteCaption(), "Visit www.brevant.example.com");
    EXPECT_TRUE(view.visible);
    EXPECT_TRUE(view.trayShown);
    EXPECT_EQ(view.trayTip, "Brevant Backup");
    // showHelp is stored as "0" after the first start, which is why the second load below opens no
    // window.
    EXPECT_EQ(userValue("showHelp"), "0");
    EXPECT_FALSE(StartHidden);

    // The next start shows neither the chooser nor the help.
    windows.opened.clear();
    TestView second;
    frmMain again(second);
    again.Form_Load();
    EXPECT_TRUE(windows.opened.isEmpty());
}

TEST_F(StartupTest, WithLoggingOffNothingIsLoggedAndExistingFoldersStay) {
    // Files already in the data and tmp folders must survive Form_Load, so existing folders are
    // left as they are.
    writeFile(dataPath("keep.txt"), "mine");
    QDir().mkpath(AppPaths::tmpFolder());
    writeFile(AppPaths::tmpFolder() + "/work.bin", "work");
    user("Language", "English");

    frmMain main(view);
    main.Form_Load();

    EXPECT_FALSE(QFile::exists(AppPaths::inProgramFolder("status.log")));
    EXPECT_EQ(readFile(dataPath("keep.txt")), "mine");
    EXPECT_EQ(readFile(AppPaths::tmpFolder() + "/work.bin"), "work");
    EXPECT_EQ(AppTitle, "Brevant Backup 1.0"); // the title is formed all the same
}

TEST_F(StartupTest, StartupDateAndTimeAreTakenFromTheClock) {
    // With a fixed clock the date is formatted day/month/year and the time as zero-padded 24-hour
    // fields, so 9:05:07 becomes "09:05:07".
    Clock::setFixed(QDateTime(QDate(2024, 3, 14), QTime(9, 5, 7)));
    frmMain main(view);
    main.Form_Load();
    EXPECT_EQ(StartupDateText, "14/03/2024");
    EXPECT_EQ(StartupTimeText, "09:05:07");
}

TEST_F(StartupTest, SilentCommandLineEndsHiddenInTheTrayAndTheFirstResizeClearsTheFlag) {
    struct Case {
        QStringList arguments;
        bool hidden;
    };
    // Only a lone lowercase "/silent" starts hidden; upper case, an extra argument or no argument
    // leaves the window visible.
    const Case cases[] = {
        {{"/silent"}, true},
        {{"/SILENT"}, false},
        {{"/silent", "now"}, false},
        {{}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        TestView v;
        // StartHidden is global, so it is reset for each case to keep one case's result from
        // carrying into the next.
        StartHidden = false;
        frmMain main(v, c.arguments);
        main.Form_Load();
        EXPECT_EQ(main.silentStart(), c.hidden);
        EXPECT_EQ(StartHidden, c.hidden);
        EXPECT_EQ(v.visible, !c.hidden);
        EXPECT_TRUE(v.trayShown);
        if (c.hidden) {
            EXPECT_FALSE(v.calls.contains("show")); // never shown at all
            EXPECT_EQ(v.state, 1);
            main.Form_Resize(); // the hand-over shows the minimised window
            EXPECT_FALSE(StartHidden);
            EXPECT_FALSE(v.visible);
            // A later minimise does not hide the window.
            v.visible = true;
            // Once the flag is cleared, a resize no longer hides the window.
            main.Form_Resize();
            EXPECT_TRUE(v.visible);
        }
    }
}

TEST_F(StartupTest, StartMinimisedShowsTheWindowFirstAndThenHidesIt) {
    machine("chkMin", "1");
    frmMain main(view);
    main.Form_Load();
    // Takes the first show and the last hide, so the test passes only if a hide comes after the
    // window was shown.
    const qsizetype shown = view.calls.indexOf("show");
    const qsizetype hidden = view.calls.lastIndexOf("hide");
    ASSERT_GE(shown, 0);
    EXPECT_GT(hidden, shown);
    EXPECT_FALSE(view.visible);
    EXPECT_TRUE(StartHidden);
}

TEST_F(StartupTest, ColumnWidthsComeFromTheUserSettingsExceptTheItemTypeColumn) {
    // A width of 111 marks a column that was left untouched; column 2 keeps it even though 4000 is
    // stored for it.
    for (int c = 1; c <= 8; ++c)
        view.widths[c] = 111;
    user("BackupSetColumn1", "3000");
    user("BackupSetColumn2", "4000");
    // The stored text is trimmed and rounded: " 1200.6 " becomes 1201, while unstored columns 3 to
    // 7 get 2500.
    user("BackupSetColumn8", " 1200.6 ");
    frmMain main(view);
    main.Form_Load();
    EXPECT_EQ(view.widths[1], 3000);
    EXPECT_EQ(view.widths[2], 111);
    for (int c = 3; c <= 7; ++c)
        EXPECT_EQ(view.widths[c], 2500) << c;
    EXPECT_EQ(view.widths[8], 1201);
}

TEST_F(StartupTest, AnErrorEndsTheLoadAtItsStepWithALogLine) {
    machine("chkLog", "1");
    machine("chkMin", "1");
    // "wide" is not a number, so the column-width step fails after the start line is logged;
    // showHelp is never saved and the minimised start never happens.
    user("BackupSetColumn3", "wide");
    frmMain main(view);
    main.Form_Load();
    EXPECT_EQ(logTexts().last(), "E: Error loading Brevant Backup");
    EXPECT_TRUE(logTexts().contains("Brevant BackupStarted successfull"));
    // The steps after the column widths did not run.
    EXPECT_EQ(userValue("showHelp"), "<absent>");
    EXPECT_FALSE(StartHidden);
    EXPECT_TRUE(view.visible);
}

TEST_F(StartupTest, AnotherRunningCopyEndsTheLoadAfterTheLanguageStep) {
    // While another holder has the single-instance lock, the load ends the process before any log
    // line is written or the data folder is created.
    SingleInstance other;
    ASSERT_TRUE(other.acquire());
    machine("chkLog", "1");
    frmMain main(view);
    main.Form_Load();
    EXPECT_EQ(view.processEnds, 1);
    EXPECT_FALSE(QFile::exists(AppPaths::inProgramFolder("status.log")));
    EXPECT_FALSE(QDir(AppPaths::dataFolder()).exists());
}

TEST(SingleInstanceTest, OneHolderAtATimeAndTheLockIsFreeAgainAfterRelease) {
    SingleInstance first;
    SingleInstance second;
    ASSERT_TRUE(first.acquire());
    // The holder itself does not count as another instance, but a second object sees it and cannot
    // acquire the lock until release.
    EXPECT_FALSE(first.anotherInstanceRunning());
    EXPECT_TRUE(second.anotherInstanceRunning());
    EXPECT_FALSE(second.acquire());
    first.release();
    EXPECT_FALSE(second.anotherInstanceRunning());
    EXPECT_TRUE(second.acquire());
}
