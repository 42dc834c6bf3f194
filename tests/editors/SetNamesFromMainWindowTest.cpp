// Set files that name the same set, met as the program meets them: a set file brought from
// another computer whose set has the name of a set here keeps its own versions, and a set
// renamed by its file keeps its name, versions and lists when the wizard the main window
// opens makes a set of its old name.
#include "../mainwindow/MainWindowTestSupport.h"
#include "EditorTestSupport.h"
#include "ScriptedMessageBoxes.h"

#include "core/BackupSet.h"
#include "core/WindowRegistry.h"
#include "core/modGeneralSetText.h"
#include "editors/ui/EditorWindows.h"
#include "editors/ui/frmWizard.h"
#include "engine/versions/VersionReader.h"
#include "mainwindow/frmMain.h"
#include "platform/Clock.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

using namespace MainWindowTest;

namespace {

// A folder version line of a set whose archive is Documents.zip.
QString folderLine(const QString& folder, const QString& made) {
    return "LAN|" + folder + "|" + folder + "/Documents.zip|" + made + "|12|1|0|";
}

// The set text with `lines` as its version lines, newest first.
QString withVersions(QString text, const QStringList& lines) {
    text.replace("<VERSIONS>\r\n", "<VERSIONS>\r\n" + lines.join("\r\n") + "\r\n");
    return text;
}

QStringList versionsOf(const QStringList& globalVersions) {
    QStringList lines;
    for (const QString& line : globalVersions)
        if (!line.isEmpty())
            lines << line;
    return lines;
}

// Opens the wizard as the main window's New does, types `name` and clicks Next; gives the
// step the wizard then stands at (0 for the first) and closes it.
int nextWithName(frmMain& main, const QString& name) {
    int step = -1;
    QTimer::singleShot(0, [&] {
        auto* wizard = qobject_cast<frmWizard*>(QApplication::activeModalWidget());
        if (!wizard) {
            ADD_FAILURE() << "no wizard";
            return;
        }
        wizard->txtItemName->setText(name);
        wizard->cmdNext->click();
        step = wizard->steps->currentIndex();
        wizard->cmdCancel->click();
    });
    main.mnuFileNewItem_Click();
    return step;
}

class SetNamesFromMainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        identity();
        EditorTest::identity();
        LogEnabled = true;
        Clock::setFixed(QDateTime(QDate(2024, 3, 14), QTime(10, 0, 0)));
        EditorWindows::registerAll();
    }
    void TearDown() override {
        WindowRegistry::clear();
        Clock::reset();
    }

    TestView view;
    frmMain main{view};
};

} // namespace

TEST_F(SetNamesFromMainWindow, ASetFileFromAnotherComputerKeepsTheVersionsThatAreItsOwn) {
    // Both computers' sets are "Documents"; the other one's file is put in as Laptop.tvx.
    // Beside its own two versions it lists one of this computer's set (as a copy of it
    // would): that one stays this computer's set's alone.
    const QString here = folderLine("/media/disk/here", "01/03/2024 10:00:00");
    writeSet(folderSet("Documents", "/media/disk/here"));
    const QString local = QString::fromUtf8(readFile(dataPath("Documents.tvx")));
    writeFile(dataPath("Documents.tvx"), withVersions(local, {here}).toUtf8());
    const QByteArray localBytes = readFile(dataPath("Documents.tvx"));

    const QStringList own{folderLine("/media/laptop/v2", "12/03/2024 18:00:00"),
                          folderLine("/media/laptop/v1", "11/03/2024 18:00:00")};
    QString laptop = withVersions(local, {own[0], own[1], here});
    laptop.replace("LastRunTime=\r\n", "LastRunTime=12/03/2024 18:00:00\r\n");
    laptop.replace("Ran=0", "Ran=-1");
    laptop.replace("Status=Never ran", "Status=Success");
    writeFile(dataPath("Laptop.tvx"), laptop.toUtf8());

    main.LoadBackupSets(-1);
    ASSERT_EQ(main.setListRowText(1), "Laptop");
    EXPECT_EQ(main.setRows()[1].cells[5], "Success");
    main.lstBackupSet_ItemClick(1);
    ASSERT_EQ(LoadedSet.ItemName, "Laptop");
    EXPECT_EQ(versionsOf(main.globalVersions), own);
    EXPECT_TRUE(LoadedSet.Ran);
    EXPECT_TRUE(main.toolButtonEnabled("restore"));
    // So its file holds it from now on, and the restore lists its two versions.
    const QString saved = QString::fromUtf8(readFile(dataPath("Laptop.tvx")));
    EXPECT_TRUE(saved.contains("ItemName=Laptop\r\n"));
    EXPECT_TRUE(saved.contains(own[0] + "\r\n" + own[1] + "\r\n</VERSIONS>")) << saved.toStdString();
    EXPECT_FALSE(saved.contains(here));
    const QList<VersionReader::Row> rows = VersionReader::rowsOf("Laptop");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].details, "/media/laptop/v2");
    EXPECT_EQ(rows[1].details, "/media/laptop/v1");
    // This computer's set is as it was.
    EXPECT_EQ(readFile(dataPath("Documents.tvx")), localBytes);
    main.lstBackupSet_ItemClick(0);
    ASSERT_EQ(LoadedSet.ItemName, "Documents");
    EXPECT_EQ(versionsOf(main.globalVersions), QStringList{here});
}

TEST_F(SetNamesFromMainWindow,
       ARenamedSetTakesItsNameWhenTheListIsReadAndANewSetOfItsOldNameMeetsNothingOfIt) {
    ScriptedMessageBoxes boxes;
    // "Beta" with a version and its lists, renamed to Work.tvx while the program was closed.
    writeSet(folderSet("Alpha"));
    writeSet(folderSet("Beta", "/media/disk/beta"));
    const QString version = folderLine("/media/disk/beta", "01/03/2024 10:00:00");
    writeFile(dataPath("Beta.tvx"),
              withVersions(QString::fromUtf8(readFile(dataPath("Beta.tvx"))), {version}).toUtf8());
    writeFile(dataPath("Beta.lst"), "/home/me/docs\r\n");
    writeFile(dataPath("Beta.0123456789abcdef.vlst"), "list\r\n");
    ASSERT_TRUE(QFile::rename(dataPath("Beta.tvx"), dataPath("Work.tvx")));

    // The start reads the list (and loads Alpha, its first row): Work is Work from then on.
    main.LoadBackupSets(-1);
    ASSERT_EQ(LoadedSet.ItemName, "Alpha");
    EXPECT_TRUE(readFile(dataPath("Work.tvx")).contains("ItemName=Work\r\n"));
    EXPECT_TRUE(QFileInfo::exists(dataPath("Work.lst")));
    EXPECT_TRUE(QFileInfo::exists(dataPath("Work.0123456789abcdef.vlst")));
    EXPECT_FALSE(QFileInfo::exists(dataPath("Beta.lst")));
    EXPECT_FALSE(QFileInfo::exists(dataPath("Beta.0123456789abcdef.vlst")));

    // A new set of the old name is made; Work keeps its version and its archive name.
    EXPECT_EQ(nextWithName(main, "Beta"), 1);
    EXPECT_TRUE(boxes.asked.isEmpty());
    writeSet(folderSet("Beta", "/media/disk/beta"));
    main.LoadBackupSets(-1);
    main.lstBackupSet_ItemClick(main.findSetRow("Work"));
    ASSERT_EQ(LoadedSet.ItemName, "Work");
    EXPECT_EQ(versionsOf(main.globalVersions), QStringList{version});
    EXPECT_TRUE(QFileInfo::exists(dataPath("Work.lst")));

    // Renamed while the program runs, after the list was read: the wizard refuses the name
    // the renamed file still carries, and says which set carries it.
    ASSERT_TRUE(QFile::rename(dataPath("Work.tvx"), dataPath("Zeta.tvx")));
    EXPECT_EQ(nextWithName(main, "work"), 0);
    ASSERT_EQ(boxes.asked.size(), 1);
    EXPECT_EQ(boxes.asked[0].text, "The file of the backup set \"Zeta\" still carries the name \"work\": its "
                                   "file was renamed. Select that set once and it takes the name of its "
                                   "file; or choose another name.");
    // Once the list is read again, the name is free.
    main.LoadBackupSets(-1);
    EXPECT_TRUE(readFile(dataPath("Zeta.tvx")).contains("ItemName=Zeta\r\n"));
    EXPECT_EQ(nextWithName(main, "Work"), 1);
    EXPECT_EQ(boxes.asked.size(), 1);
}
