// The real windows under the offscreen platform: the main window drawing its logic's
// state and passing the user's actions on, the splash hand-over, the About box, the
// web-site opener, the help window and the reminder.
#include "MainWindowTestSupport.h"
#include "ScriptedMessageBoxes.h"

#include "PeerProcess.h"
#include "core/DefaultMessages.h"
#include "core/RunWriteBack.h"
#include "core/SetFileIO.h"
#include "core/WindowRegistry.h"
#include "core/clsLanguages.h"
#include "core/frmMainLoadBackup.h"
#include "core/modEncryptText.h"
#include "core/modGeneralSetText.h"
#include "core/modLanguageFile.h"
#include "core/modSettings.h"
#include "engine/run/frmProcessingLogic.h"
#include "engine/versions/VersionPruning.h"
#include "mail/MailHooks.h"
#include "mainwindow/EngineRunScheduling.h"
#include "mainwindow/MainWindowGlobals.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/ui/MainWindowWindows.h"
#include "mainwindow/ui/frmAbout.h"
#include "mainwindow/ui/frmMainWindow.h"
#include "mainwindow/ui/frmSplash.h"
#include "mainwindow/ui/frmStillRunning.h"
#include "platform/Shell.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>

#include "core/WaitUntil.h"

using namespace MainWindowTest;

namespace {

const QString kSettings = QStringLiteral("Settings");

QWidget* topLevel(const QString& name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name)
            return w;
    return nullptr;
}

void click(QWidget* viewport, const QPoint& at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(viewport, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, viewport->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &release);
}

class MainWindowWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        identity();
        modLanguages::LoadDefaultMessages();
        modSettings::SaveUserSetting(AppProductName, kSettings, "Language", "English");
        modSettings::SaveUserSetting(AppProductName, kSettings, "showHelp", "0");
        MainWindowWindows::registerAll();
        frmMainWindow::setProcessEnd([this] { ++processEnds; });
        Shell::setOpener([this](const QUrl& url) {
            opened << url;
            return true;
        });
    }
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isWindow())
                w->close();
        QApplication::processEvents();
        frmMainWindow::setProcessEnd({});
        WindowRegistry::clear();
    }

    int processEnds = 0;
    QList<QUrl> opened;
};

} // namespace

TEST_F(MainWindowWidgetTest, TheWindowShowsTheSetsAndPassesClicksToItsLogic) {
    writeSet(folderSet("Alpha"), {"/etc/hostname", "/usr"});
    writeFile(dataPath("Broken.tvx"), "no sections at all");
    writeFile(dataPath("Legacy Set.tvx"),
              readFile(QStringLiteral(BREVANT_FIXTURES_DIR "/sets/legacy-set.tvx")));

    frmMainWindow window;
    window.loadAndShow();
    ASSERT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), "Brevant Backup 1.0");
    EXPECT_EQ(window.cmdWebsite->text(), "Visit www.brevant.example.com");

    QTreeWidget* list = window.lstBackupSet;
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(list->columnCount(), 8);
    EXPECT_EQ(list->headerItem()->text(3), "Next run time");
    EXPECT_EQ(list->topLevelItem(0)->text(4), "Local/LAN");
    EXPECT_EQ(list->topLevelItem(1)->text(4), "Invalid file");
    EXPECT_EQ(list->topLevelItem(1)->foreground(0).color(), QColor(255, 0, 0));
    EXPECT_EQ(list->topLevelItem(0)->data(0, Qt::ForegroundRole), QVariant());
    EXPECT_EQ(list->currentItem(), list->topLevelItem(0));
    EXPECT_EQ(window.columnWidthTwips(1), 2505); // 2500 twips in whole pixels
    EXPECT_EQ(window.lstBackupFiles->topLevelItemCount(), 2);
    EXPECT_TRUE(window.lstBackupFiles->isVisibleTo(&window));
    EXPECT_TRUE(window.cmdBackup->isEnabled());
    EXPECT_FALSE(window.cmdRestore->isEnabled());
    EXPECT_FALSE(window.menuItems["mnuFileRestore"]->isEnabled());
    EXPECT_TRUE(window.menuItems["mnuFileExecute"]->isEnabled());
    EXPECT_FALSE(window.menuItems["mnuFileStop"]->isVisible());
    EXPECT_TRUE(window.menuItems["mnuTrayOpen"]->font().bold() ||
                window.mnuTray->defaultAction() == window.menuItems["mnuTrayOpen"]);

    // A click on the set that has run loads it and allows its restore.
    const QRect legacy = list->visualItemRect(list->topLevelItem(2));
    click(list->viewport(), legacy.center());
    EXPECT_EQ(LoadedSet.ItemName, "Legacy Set");
    EXPECT_TRUE(window.cmdRestore->isEnabled());
    EXPECT_TRUE(window.menuItems["mnuFileRestore"]->isEnabled());
    EXPECT_TRUE(window.menuItems["mnuFileSettings"]->isEnabled());

    // Released below the rows: nothing selected, no set command.
    click(list->viewport(), QPoint(5, list->viewport()->height() - 3));
    EXPECT_EQ(list->currentItem(), nullptr);
    EXPECT_FALSE(window.cmdBackup->isEnabled());
    EXPECT_FALSE(window.menuItems["mnuFileDelete"]->isEnabled());

    // The mail transport's status line lands in the first panel of the status bar.
    MailHooks::statusBar("Connecting to mail server...");
    EXPECT_EQ(window.statusPanel1->text(), "Connecting to mail server...");
}

// Once the pane's header was clicked, every refill (a load, the run's refresh after a
// destination) shows the rows in that order, and the cache keeps it.
TEST_F(MainWindowWidgetTest, AfterAHeaderClickEachRefillOfThePaneIsSorted) {
    const QStringList files{"/no/such/b.txt", "/no/such/d.txt", "/no/such/a.txt", "/no/such/c.txt"};
    writeSet(folderSet("Alpha"), files);
    frmMainWindow window;
    window.loadAndShow();
    QTreeWidget* pane = window.lstBackupFiles;
    const auto rows = [&] {
        QStringList texts;
        for (int i = 0; i < pane->topLevelItemCount(); ++i)
            texts << pane->topLevelItem(i)->text(0).mid(1);
        return texts;
    };
    ASSERT_EQ(rows(), files);
    emit pane->header()->sectionClicked(0);
    const QStringList descending{"/no/such/d.txt", "/no/such/c.txt", "/no/such/b.txt", "/no/such/a.txt"};
    EXPECT_EQ(rows(), descending);

    SetLoader::LoadBackup(window.logic(), "Alpha");
    EXPECT_EQ(rows(), descending);
    EXPECT_TRUE(
        QString::fromUtf8(readFile(dataPath("Alpha.tvq"))).startsWith(QString(QChar(0xA0)) + descending[0]));
    LoadedSet.ItemName = "Alpha";
    ASSERT_TRUE(modGeneral::RefreshSetListRow(window.logic(), "Success", "0:00:01"));
    EXPECT_EQ(rows(), descending);
    emit pane->header()->sectionClicked(0);
    EXPECT_EQ(rows(), (QStringList{"/no/such/a.txt", "/no/such/b.txt", "/no/such/c.txt", "/no/such/d.txt"}));
}

// An entry the user deleted (or on a disk that is not mounted) is marked in the file pane
// as the set's editor marks it; an entry that is there shows its own picture.
TEST_F(MainWindowWidgetTest, TheFilePaneMarksEntriesThatAreNotThereAsTheEditorDoes) {
    QTemporaryDir dir;
    const QString kept = dir.filePath("kept.txt");
    writeFile(kept, "here");
    const QString deleted = dir.filePath("notes.txt");
    writeSet(folderSet("Alpha"), {kept, deleted});
    frmMainWindow window;
    window.loadAndShow();
    QTreeWidget* pane = window.lstBackupFiles;
    ASSERT_EQ(pane->topLevelItemCount(), 2);
    const QImage notThere = window.style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(16).toImage();
    const auto image = [&](int row) { return pane->topLevelItem(row)->icon(0).pixmap(16).toImage(); };
    EXPECT_EQ(pane->topLevelItem(1)->text(0).mid(1), deleted);
    EXPECT_EQ(image(1), notThere);
    EXPECT_EQ(pane->topLevelItem(0)->text(0).mid(1), kept);
    EXPECT_NE(image(0), notThere);
}

TEST_F(MainWindowWidgetTest, TheLanguageFileListsTheOpenMainWindow) {
    frmMainWindow window;
    window.loadAndShow();
    ASSERT_TRUE(Languages.makeLocalizationFile().isEmpty());
    const QString file = QString::fromUtf8(readFile(modLanguages::LanguageFilePath()));
    EXPECT_TRUE(file.contains("\t\t<FRMMAIN_MNUFILE0>")) << file.left(3000).toStdString();
    EXPECT_TRUE(file.contains("\t\t<FRMMAIN_MNUHELP0>")) << file.left(3000).toStdString();
}

TEST_F(MainWindowWidgetTest, TheCloseBoxGoesToTheTrayWithTheReminderAndExitEndsTheProgram) {
    frmMainWindow window;
    window.loadAndShow();
    ASSERT_TRUE(window.isVisible());

    EXPECT_FALSE(window.close()); // the request is cancelled
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        EXPECT_FALSE(window.isVisible());
    } else {
        // No tray to come back from (the offscreen platform has none): the window is
        // minimised instead, and no reminder speaks of a tray.
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(window.isMinimized());
        EXPECT_EQ(topLevel("frmStillRunning"), nullptr);
        WindowRegistry::open("frmStillRunning");
    }
    auto* reminder = qobject_cast<frmStillRunning*>(topLevel("frmStillRunning"));
    ASSERT_NE(reminder, nullptr);
    EXPECT_TRUE(reminder->isVisible());
    EXPECT_EQ(reminder->windowTitle(), "Brevant Backup is still running.");

    // "Always exit" and OK: the program ends through the exit sequence.
    reminder->chkAlwaysExit->setChecked(true);
    reminder->cmdOK->click();
    EXPECT_EQ(processEnds, 1);
    EXPECT_EQ(modSettings::GetMachineSetting(AppProductName, kSettings, "chkAlwaysExit", {}), "1");
    EXPECT_EQ(modSettings::GetUserSetting(AppProductName, kSettings, "BackupSetColumn2", {}), "2505");
    QApplication::processEvents();
    EXPECT_EQ(topLevel("frmStillRunning"), nullptr);
}

// A tray of the embedding kind keeps a small top-level window of the toolkit's for the icon,
// shown for as long as the icon is; the offscreen platform has no such tray, so a window
// made as the toolkit makes it stands in for it. It is no window of the program's: "Hide
// window" hides, whereas a window of the program's (a dialog) keeps the main window up.
TEST_F(MainWindowWidgetTest, HideWindowFromTheTrayMenuHidesWhileTheTrayIconIsShown) {
    frmMainWindow::setSystemTrayAvailable(true);
    const auto restore = qScopeGuard([] { frmMainWindow::setSystemTrayAvailable(std::nullopt); });
    frmMainWindow window;
    window.loadAndShow();
    ASSERT_TRUE(window.isVisible());
    ASSERT_TRUE(waitUntil([&] { return window.trayIcon->isVisible(); }, 30000));
    QWidget trayHostsWindow(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
    trayHostsWindow.resize(22, 22);
    trayHostsWindow.show();
    ASSERT_TRUE(trayHostsWindow.isVisible());
    QAction* hide = window.menuItems["mnuTrayHide"];
    ASSERT_NE(hide, nullptr);
    ASSERT_TRUE(window.mnuTray->actions().contains(hide));

    // A dialog of the program's is shown: the main window only comes to the front.
    WindowRegistry::open("frmAbout");
    QPointer<QWidget> about = topLevel("frmAbout");
    ASSERT_NE(about, nullptr);
    ASSERT_TRUE(about->isVisible());
    hide->trigger();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(topLevel("frmStillRunning"), nullptr);
    about->close();
    ASSERT_TRUE(!about || !about->isVisible());

    // With only the tray's own window besides it, the main window hides, and the reminder
    // says where it went.
    hide->trigger();
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(hide->isEnabled());
    QWidget* reminder = topLevel("frmStillRunning");
    ASSERT_NE(reminder, nullptr);
    EXPECT_TRUE(reminder->isVisible());
}

// The reminder that the program goes on in the tray is no window that keeps the main window
// up: with it still open after "Open", "Hide window" hides the main window again.
TEST_F(MainWindowWidgetTest, HideWindowHidesWhileTheReminderIsStillOpen) {
    frmMainWindow::setSystemTrayAvailable(true);
    const auto restore = qScopeGuard([] { frmMainWindow::setSystemTrayAvailable(std::nullopt); });
    frmMainWindow window;
    window.loadAndShow();
    ASSERT_TRUE(waitUntil([&] { return window.trayIcon->isVisible(); }, 30000));
    QAction* hide = window.menuItems["mnuTrayHide"];
    QAction* open = window.menuItems["mnuTrayOpen"];
    ASSERT_NE(hide, nullptr);
    ASSERT_NE(open, nullptr);

    hide->trigger();
    ASSERT_FALSE(window.isVisible());
    QPointer<QWidget> reminder = topLevel("frmStillRunning");
    ASSERT_NE(reminder, nullptr);
    ASSERT_TRUE(reminder->isVisible());
    open->trigger();
    ASSERT_TRUE(window.isVisible());
    ASSERT_TRUE(hide->isEnabled());
    ASSERT_TRUE(reminder && reminder->isVisible());

    hide->trigger();
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(hide->isEnabled());
    EXPECT_TRUE(reminder && reminder->isVisible());
    EXPECT_EQ(topLevel("frmStillRunning"), reminder.data()); // still the one reminder
}

TEST_F(MainWindowWidgetTest, TheSplashHandsOverOnItsSeventyFifthTickAndHides) {
    for (const char* hidden : {"0", "1"}) {
        SCOPED_TRACE(hidden);
        modSettings::SaveMachineSetting(AppProductName, kSettings, "chkSplash", hidden);
        int handOvers = 0;
        frmSplash splash([&] { ++handOvers; });
        splash.start();
        EXPECT_EQ(splash.isVisible(), QString(hidden) == "0");
        for (int tick = 1; tick < 75; ++tick)
            splash.Timer2_Timer();
        EXPECT_EQ(handOvers, 0);
        splash.Timer2_Timer();
        EXPECT_EQ(handOvers, 1);
        EXPECT_EQ(splash.intTemp, 150);
        EXPECT_FALSE(splash.Timer2.isActive());
        EXPECT_FALSE(splash.isVisible());
    }
    // Left to its timer, it hands over by itself.
    int handOvers = 0;
    frmSplash splash([&] { ++handOvers; });
    splash.start();
    EXPECT_TRUE(waitUntil([&] { return handOvers == 1; }, 30000));
}

TEST_F(MainWindowWidgetTest, AboutBoxShowsTheIdentityAndItsWebSiteLabelOpensThePage) {
    WindowRegistry::open("frmAbout");
    auto* about = qobject_cast<frmAbout*>(topLevel("frmAbout"));
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->windowTitle(), "About Brevant Backup");
    EXPECT_EQ(about->lblProduct->text(), "Brevant Backup");
    EXPECT_EQ(about->lblVersion->text(), "1.0");
    EXPECT_EQ(about->lblCompany->text(), "Brevant Software");
    EXPECT_EQ(about->lblWebsite->text(), "www.brevant.example.com");

    about->lblWebsite_Click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl("http://www.brevant.example.com"));
    EXPECT_TRUE(WebsiteMode.isEmpty());
}

TEST_F(MainWindowWidgetTest, TheWebSiteOpenerOpensOncePerSecondAndKeepsTheRequestForTheNextOne) {
    WebsiteMode = "Website";
    WindowRegistry::open("frmWebsite");
    EXPECT_EQ(opened.size(), 1);
    EXPECT_TRUE(WebsiteMode.isEmpty());

    // Within the second the opener is still there: nothing opens, the request stays.
    WebsiteMode = "Website";
    WindowRegistry::open("frmWebsite");
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(WebsiteMode, "Website");

    ASSERT_TRUE(waitUntil([] { return topLevel("frmWebsite") == nullptr; }, 30000));
    WindowRegistry::open("frmWebsite");
    EXPECT_EQ(opened.size(), 2);

    // Without the request the opener opens nothing.
    QApplication::processEvents();
    ASSERT_TRUE(waitUntil([] { return topLevel("frmWebsite") == nullptr; }, 30000));
    WindowRegistry::open("frmWebsite");
    EXPECT_EQ(opened.size(), 2);
}

TEST_F(MainWindowWidgetTest, VisitingTheWebSiteWithoutABrowserSaysSo) {
    ScriptedMessageBoxes boxes;
    Shell::setOpener([](const QUrl&) { return false; }); // no browser on this desktop
    frmMainWindow window;
    window.loadAndShow();
    window.cmdWebsite->click();
    ASSERT_EQ(boxes.asked.size(), 1);
    EXPECT_TRUE(boxes.asked[0].text.contains("http://www.brevant.example.com"))
        << boxes.asked[0].text.toStdString();
    EXPECT_EQ(boxes.asked[0].icon(), MsgBox::vbExclamation);
    EXPECT_EQ(boxes.asked[0].title, AppProductName);
    EXPECT_TRUE(WebsiteMode.isEmpty());
    // The opener still ends a second later, so the next request opens again.
    ASSERT_TRUE(waitUntil([] { return topLevel("frmWebsite") == nullptr; }, 30000));
    window.cmdWebsite->click();
    EXPECT_EQ(boxes.asked.size(), 2);
}

// File > Settings, the hidden menu's Settings..., the toolbar's Settings and the Settings
// button open the same settings: however a set came to be selected, they agree.
TEST_F(MainWindowWidgetTest, EveryWayToTheSetsSettingsShowsOneState) {
    writeSet(folderSet("Alpha"), {"/etc/hostname"});
    // The wizard (driven in the editors' tests) writes a new set and says so.
    WindowRegistry::add("frmWizard", [](const QVariantMap&) {
        writeSet(folderSet("Beta"), {"/usr"});
        return QVariant(true);
    });
    frmMainWindow window;
    window.loadAndShow();
    QAction* toolbarSettings = nullptr;
    for (QAction* a : window.tlbTools->actions())
        if (a->data().toString() == "settings")
            toolbarSettings = a;
    ASSERT_NE(toolbarSettings, nullptr);
    auto states = [&] {
        return QList<bool>{window.menuItems["mnuFileSettings"]->isEnabled(),
                           window.menuItems["mnuProjectSettings"]->isEnabled(), toolbarSettings->isEnabled(),
                           window.cmdSettings->isEnabled()};
    };
    const QList<bool> on{true, true, true, true}, off{false, false, false, false};
    QTreeWidget* list = window.lstBackupSet;

    EXPECT_EQ(states(), on) << "after the start";
    window.cmdNewItem->click();
    ASSERT_EQ(LoadedSet.ItemName, "Beta");
    EXPECT_EQ(states(), on) << "after the wizard";
    click(list->viewport(), QPoint(5, list->viewport()->height() - 3));
    EXPECT_EQ(states(), off) << "with no set selected";
    click(list->viewport(), list->visualItemRect(list->topLevelItem(0)).center());
    EXPECT_EQ(states(), on) << "after a click on a set";
}

// While a backup runs, a restore runs or a load removes old versions of a set, the
// commands that would run the sets or delete the set it holds say why they wait, as
// Settings and Restore do: Backup and Delete are refused with the reason, Backup All's
// question says why the sets it would queue wait, and View > Refresh and the file pane's
// own Refresh say why they wait.
TEST_F(MainWindowWidgetTest, WhileARunARestoreOrAPruningIsUnderWayTheSetCommandsSayWhy) {
    writeSet(folderSet("Alpha"), {"/etc/hostname"});
    // A set whose load removes its two oldest versions from an FTP server that never
    // answers a deletion: the load waits for it, letting events through.
    QTemporaryDir ftpRoot;
    FtpPeer peer(ftpRoot.path(), "tester", "secret", {"--stall", "DELE"});
    ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
    BackupSet pruned = folderSet("Pruned");
    pruned.ZIPName = "Pruned.zip";
    pruned.Compression = 1;
    pruned.UseTimeStamp = true;
    pruned.TimeStamp.DeleteBackups = 1;
    pruned.TimeStamp.KeepVersions = 1;
    pruned.LastFolder = "v3 Pruned";
    pruned.Destinations[1] = DestinationSlot{};
    pruned.Destinations[1].Type = 2;
    pruned.Destinations[1].FTPHost = "127.0.0.1";
    pruned.Destinations[1].FTPPort = QString::number(peer.port());
    pruned.Destinations[1].FTPUser = "tester";
    pruned.Destinations[1].FTPPass = "secret";
    pruned.Destinations[1].FTPFolder = "/backups";
    writeSet(pruned, {"/etc/hostname"});
    QString lines;
    for (int v = 3; v >= 1; --v) {
        const QString folder = QString("/backups/v%1 Pruned").arg(v);
        writeFile(ftpRoot.path() + folder + "/Pruned.zip", "zip");
        lines += "FTP|tester|secret|127.0.0.1|" + QString::number(peer.port()) + "|" + folder + "|" + folder +
                 "/Pruned.zip|05/03/2024 10:00:00|1|1|0|\r\n";
    }
    const SetFileIO::ReadResult read = SetFileIO::readText(SetFileIO::setFilePath("Pruned"));
    ASSERT_TRUE(read.ok);
    QString text = modEncrypt::DecryptText(read.text);
    ASSERT_TRUE(text.contains("<VERSIONS>\r\n"));
    text.replace("<VERSIONS>\r\n", "<VERSIONS>\r\n" + lines);
    ASSERT_TRUE(modGeneral::SaveProject("Pruned", text));
    VersionPruning::setFtpWaitLimit(3000); // the load ends once the server has not answered

    frmMainWindow window;
    window.loadAndShow();
    QTreeWidget* list = window.lstBackupSet;
    ASSERT_EQ(list->topLevelItemCount(), 2);
    const auto rowOf = [&](const QString& name) {
        for (int r = 0; r < list->topLevelItemCount(); ++r)
            if (list->topLevelItem(r)->text(0) == name)
                return list->topLevelItem(r);
        return static_cast<QTreeWidgetItem*>(nullptr);
    };
    bool restoreRunning = false; // what the restore tells the main window
    window.logic().setRestoreRunningCheck([&] { return restoreRunning; });
    auto* runs = dynamic_cast<EngineRunScheduling*>(window.logic().runScheduling());
    ASSERT_NE(runs, nullptr);

    ScriptedMessageBoxes boxes;
    // Backup, Backup All (answered No) and Delete of the selected set, as the user clicks
    // them; what each said.
    const auto pressCommands = [&] {
        const qsizetype before = boxes.asked.size();
        boxes.answers = {MsgBox::vbOK, MsgBox::vbNo, MsgBox::vbOK, MsgBox::vbOK, MsgBox::vbOK};
        window.cmdBackup->click();
        window.menuItems["mnuBackupAll"]->trigger();
        window.cmdDelete->click();
        window.menuItems["mnuViewRefresh"]->trigger();
        window.cmdRefresh->click(); // the file pane's own
        QStringList said;
        for (qsizetype i = before; i < boxes.asked.size(); ++i)
            said << boxes.asked[i].text;
        return said;
    };
    struct Busy {
        const char* what;
        QString set; // the set it holds
        QString reason;
    } kinds[] = {
        {"a backup run", "Alpha", "A backup is running."},
        {"a restore", "Alpha", "A restore is running."},
        {"a load removing old versions", "Pruned", "Old versions of a set are being removed."},
    };
    for (const Busy& busy : kinds) {
        SCOPED_TRACE(busy.what);
        QStringList said;
        if (busy.set == "Pruned") {
            QTimer during;
            QObject::connect(&during, &QTimer::timeout, [&] {
                if (said.isEmpty() && VersionPruning::active())
                    said = pressCommands();
            });
            during.start(5);
            click(list->viewport(), list->visualItemRect(rowOf("Pruned")).center());
            during.stop();
            ASSERT_FALSE(VersionPruning::active());
        } else {
            click(list->viewport(), list->visualItemRect(rowOf(busy.set)).center());
            ASSERT_EQ(LoadedSet.ItemName, busy.set);
            if (busy.reason.contains("backup")) {
                ASSERT_NE(ProgressWindow::load(runs->scheduler()), nullptr); // the run has begun
                said = pressCommands();
                ProgressWindow::releaseAll();
            } else {
                restoreRunning = true;
                said = pressCommands();
                restoreRunning = false;
            }
        }
        EXPECT_EQ(said, (QStringList{busy.reason + " Start the backup once it has ended.",
                                     busy.reason + " The sets start once it has ended.\r\n\r\n" +
                                         Languages.getMessages("MSG_SURE1") + "\r\n\r\n" +
                                         Languages.getMessages("MSG_SURE2"),
                                     busy.reason + " Delete the set once it has ended.",
                                     busy.reason + " Refresh the list once it has ended.",
                                     busy.reason + " Refresh the list once it has ended."}));
        // Nothing was started, queued or deleted.
        EXPECT_EQ(ProgressWindow::loaded(), nullptr);
        EXPECT_TRUE(QFile::exists(SetFileIO::setFilePath(busy.set)));
        for (int r = 0; r < list->topLevelItemCount(); ++r)
            EXPECT_NE(list->topLevelItem(r)->text(4), "Running...") << r;
    }
    // With nothing under way, Backup All asks as it always did.
    boxes.answers = {MsgBox::vbNo};
    window.menuItems["mnuBackupAll"]->trigger();
    EXPECT_EQ(boxes.asked.last().text,
              Languages.getMessages("MSG_SURE1") + "\r\n\r\n" + Languages.getMessages("MSG_SURE2"));
    VersionPruning::setFtpWaitLimit(-1);
}

// Delete's confirmation lets events through: a run of the set that begins while it asks
// (a start that fell due) keeps its set file, and the answer Yes is refused with the reason.
TEST_F(MainWindowWidgetTest, ARunThatBeginsWhileDeleteAsksKeepsItsSet) {
    writeSet(folderSet("Alpha"), {"/etc/hostname"});
    frmMainWindow window;
    window.loadAndShow();
    QTreeWidget* list = window.lstBackupSet;
    ASSERT_EQ(list->topLevelItemCount(), 1);
    click(list->viewport(), list->visualItemRect(list->topLevelItem(0)).center());
    ASSERT_EQ(LoadedSet.ItemName, "Alpha");
    auto* runs = dynamic_cast<EngineRunScheduling*>(window.logic().runScheduling());
    ASSERT_NE(runs, nullptr);

    QStringList said;
    MsgBox::setHandler([&](const MsgBox::Request& r) {
        said << r.text;
        if (said.size() == 1) { // the confirmation: the run begins behind it, then Yes
            EXPECT_NE(ProgressWindow::load(runs->scheduler()), nullptr);
            return int(MsgBox::vbYes);
        }
        return int(MsgBox::vbOK);
    });
    window.cmdDelete->click();
    MsgBox::setHandler({});
    ProgressWindow::releaseAll();

    ASSERT_EQ(said.size(), 2);
    EXPECT_EQ(said[1], "A backup is running. Delete the set once it has ended.");
    EXPECT_TRUE(QFile::exists(SetFileIO::setFilePath("Alpha")));
}

TEST_F(MainWindowWidgetTest, ViewHelpSaysSoWhenTheDesktopCannotOpenTheHelpFile) {
    ScriptedMessageBoxes boxes;
    writeFile(AppPaths::inProgramFolder("Help.chm"), "help");
    Shell::setOpener([](const QUrl&) { return false; }); // no program for the file
    WindowRegistry::open("Form8");                       // the first start's help: nothing to say
    EXPECT_TRUE(boxes.asked.isEmpty());
    WindowRegistry::open("Form8", {{"fromMenu", true}});
    ASSERT_EQ(boxes.asked.size(), 1);
    EXPECT_TRUE(boxes.asked[0].text.contains(AppPaths::inProgramFolder("Help.chm")));
    EXPECT_EQ(boxes.asked[0].icon(), MsgBox::vbExclamation);
    EXPECT_EQ(boxes.asked[0].title, AppProductName);
}

TEST_F(MainWindowWidgetTest, TheHelpWindowOpensTheHelpFileOnlyWhenItExists) {
    WindowRegistry::open("Form8");
    EXPECT_TRUE(opened.isEmpty());
    writeFile(AppPaths::inProgramFolder("Help.chm"), "help");
    WindowRegistry::open("Form8");
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toLocalFile(), AppPaths::inProgramFolder("Help.chm"));
    EXPECT_EQ(topLevel("Form8"), nullptr);
}
