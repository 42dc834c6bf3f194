// The tray keeper, the tray's clicks and menu, the close request and the exit sequence.
#include "MainWindowTestSupport.h"

#include "core/WaitUntil.h"
#include "core/modSettings.h"
#include "mainwindow/MainWindowGlobals.h"
#include "mainwindow/SingleInstance.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmStillRunningLogic.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace MainWindowTest;

namespace {

const QString kSettings = QStringLiteral("Settings");

void machine(const QString& key, const QString& value) {
    modSettings::SaveMachineSetting(AppProductName, kSettings, key, value);
}
QString machineValue(const QString& key) {
    return modSettings::GetMachineSetting(AppProductName, kSettings, key, QStringLiteral("<absent>"));
}

class TrayAndExitTest : public ::testing::Test {
protected:
    void SetUp() override {
        identity();
        view.visible = true;
    }
    TestView view;
    OpenedWindows windows{{"frmStillRunning"}};
    frmMain main{view};
};

} // namespace

TEST_F(TrayAndExitTest, TheKeeperAddsTheIconAndChecksAgainAfterFifteenOrFiveSeconds) {
    EXPECT_EQ(main.trayKeeperInterval(), 5000); // from the window's creation
    view.trayAvailable = false;
    main.tmrTrayIcon_Timer();
    EXPECT_FALSE(view.trayShown);
    EXPECT_EQ(main.trayKeeperInterval(), 5000);

    view.trayAvailable = true;
    main.tmrTrayIcon_Timer();
    EXPECT_TRUE(view.trayShown);
    EXPECT_EQ(view.trayTip, "Brevant Backup");
    EXPECT_EQ(main.trayKeeperInterval(), 15000);

    // The icon was lost (the tray restarted): the next check puts it back.
    view.trayShown = false;
    view.calls.clear();
    main.tmrTrayIcon_Timer();
    EXPECT_EQ(view.calls, QStringList{"tray add"});
    EXPECT_TRUE(view.trayShown);
    view.calls.clear();
    main.tmrTrayIcon_Timer(); // still there: only the tip is refreshed
    EXPECT_TRUE(view.calls.isEmpty());
}

TEST_F(TrayAndExitTest, TrayMouseMessagesActAsTheirTableSays) {
    struct Case {
        int message;
        QStringList calls;
    };
    view.visible = false;
    const Case cases[] = {
        {512, {}}, {513, {}}, {514, {"tray menu"}}, {516, {}}, {517, {"tray menu"}}, {518, {}},
    };
    for (const Case& c : cases) {
        view.calls.clear();
        main.pctTray_MouseDown(c.message * 15);
        EXPECT_EQ(view.calls, c.calls) << c.message;
    }
    // A double click shows a hidden window as it is (minimised stays minimised).
    view.state = 1;
    view.calls.clear();
    main.pctTray_MouseDown(515 * 15);
    EXPECT_EQ(view.calls, (QStringList{"show", "activate"}));
    EXPECT_EQ(view.state, 1);
    EXPECT_TRUE(main.isEnabled("mnuTrayHide"));
}

TEST_F(TrayAndExitTest, OpenRestoresTheLastStateThatWasNotMinimised) {
    view.state = 2;
    main.Form_Resize();
    view.state = 1;
    main.Form_Resize(); // minimising keeps the last state
    EXPECT_EQ(MainWindowLastState, 2);

    view.visible = false;
    main.mnuTrayOpen_Click();
    EXPECT_TRUE(view.visible);
    EXPECT_EQ(view.state, 2);
    EXPECT_EQ(view.calls.last(), "activate");

    // Already shown: only brought to the front.
    view.calls.clear();
    main.mnuTrayOpen_Click();
    EXPECT_EQ(view.calls, QStringList{"activate"});
}

TEST_F(TrayAndExitTest, TheCloseBoxHidesToTheTrayWithTheReminderUntilTheUserSaysOtherwise) {
    // Neither setting stored: hide and remind.
    EXPECT_TRUE(main.Form_QueryUnload(0));
    EXPECT_FALSE(view.visible);
    EXPECT_FALSE(main.isEnabled("mnuTrayHide"));
    EXPECT_EQ(windows.opened, QStringList{"frmStillRunning"});

    // "Don't show this reminder again".
    frmStillRunningLogic::cmdOK_Click(true, false, [] { FAIL() << "must not exit"; });
    EXPECT_EQ(machineValue("chkNoShow"), "1");
    EXPECT_EQ(machineValue("chkAlwaysExit"), "<absent>");
    windows.opened.clear();
    view.visible = true;
    EXPECT_TRUE(main.Form_QueryUnload(0));
    EXPECT_TRUE(windows.opened.isEmpty());
    EXPECT_EQ(view.processEnds, 0);
}

TEST_F(TrayAndExitTest, AlwaysExitMakesTheCloseBoxEndTheProgram) {
    machine("chkLog", "1");
    LogEnabled = true;
    for (int c = 1; c <= 8; ++c)
        view.widths[c] = 1000 + c;
    frmStillRunningLogic::cmdOK_Click(false, true, [&] { main.UnloadMainWindow(1); });
    EXPECT_EQ(machineValue("chkAlwaysExit"), "1");
    EXPECT_EQ(view.processEnds, 1);
    EXPECT_TRUE(windows.opened.isEmpty());
    EXPECT_EQ(logTexts().last(), "Brevant Backup closed");
    EXPECT_FALSE(main.ExitRequested);
    for (int c = 1; c <= 8; ++c)
        EXPECT_EQ(
            modSettings::GetUserSetting(AppProductName, kSettings, QString("BackupSetColumn%1").arg(c), {}),
            QString::number(1000 + c));

    // A reminder that loads after the choice was stored does not stay.
    int unloads = 0;
    EXPECT_FALSE(frmStillRunningLogic::Form_Load([&] { ++unloads; }));
    EXPECT_EQ(unloads, 1);
}

TEST_F(TrayAndExitTest, ExitCommandsAndTheSessionsEndRunTheExitSequence) {
    view.trayShown = true;
    main.mnuFileExit_Click();
    EXPECT_EQ(view.processEnds, 1);
    EXPECT_EQ(view.unloaded, frmMain::ExitWindowNames());
    EXPECT_EQ(view.unloaded.size(), 20);
    EXPECT_FALSE(view.trayShown);
    EXPECT_TRUE(windows.opened.isEmpty());

    main.mnuTrayClose_Click();
    EXPECT_EQ(view.processEnds, 2);
    for (int mode : {2, 3}) {
        EXPECT_FALSE(main.Form_QueryUnload(mode)) << mode;
        main.ExitRequested = false;
    }
    EXPECT_TRUE(windows.opened.isEmpty());
}

TEST_F(TrayAndExitTest, HideWindowHidesAndRemindsUnlessAnotherWindowIsShown) {
    view.otherWindow = true;
    main.mnuTrayHide_Click();
    EXPECT_TRUE(view.visible);
    EXPECT_EQ(view.calls, QStringList{"activate"});

    view.otherWindow = false;
    main.mnuTrayHide_Click();
    EXPECT_FALSE(view.visible);
    EXPECT_FALSE(main.isEnabled("mnuTrayHide"));
    EXPECT_EQ(windows.opened, QStringList{"frmStillRunning"});

    machine("chkNoShow", "1");
    windows.opened.clear();
    view.visible = true;
    main.mnuTrayHide_Click();
    EXPECT_FALSE(view.visible);
    EXPECT_TRUE(windows.opened.isEmpty());
}

// Without a system tray a hidden window could never be reached again: wherever the window
// would hide to the tray it is minimised instead, and no reminder speaks of the tray.
TEST_F(TrayAndExitTest, WithoutATrayTheWindowIsMinimisedWhereItWouldBeHidden) {
    struct Case {
        const char* name;
        std::function<void(frmMain&)> act;
    };
    const Case cases[] = {
        {"close box", [](frmMain& m) { EXPECT_TRUE(m.Form_QueryUnload(0)); }},
        {"Hide window", [](frmMain& m) { m.mnuTrayHide_Click(); }},
        {"progress window's Minimize", [](frmMain& m) { m.minimizeAndHideMainWindow(); }},
        {"/silent start", [](frmMain& m) { m.Form_Load(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestView v;
        v.trayAvailable = false;
        v.visible = true;
        windows.opened.clear();
        StartHidden = false;
        frmMain m(v, {"/silent"});
        c.act(m);
        m.Form_Resize();
        EXPECT_TRUE(v.visible);
        EXPECT_EQ(v.state, 1);
        EXPECT_FALSE(StartHidden);
        EXPECT_FALSE(windows.opened.contains("frmStillRunning"));
        EXPECT_EQ(v.processEnds, 0);
    }
    // "Always exit" still ends the program.
    machine("chkAlwaysExit", "1");
    view.trayAvailable = false;
    EXPECT_FALSE(main.Form_QueryUnload(0));
}

// A later start of the program asks the running one to bring its window up: from the
// tray or from the minimised state, to its last state.
TEST_F(TrayAndExitTest, AnotherStartBringsTheWindowUp) {
    SingleInstance first;
    ASSERT_TRUE(first.acquire());
    int requests = 0;
    ASSERT_TRUE(first.listen([&] {
        ++requests;
        main.showRequested();
    }));
    MainWindowLastState = 2;
    view.visible = false;
    view.state = 1;
    ASSERT_TRUE(SingleInstance::askToShow());
    ASSERT_TRUE(waitUntil([&] { return requests == 1; }, 30000));
    EXPECT_TRUE(view.visible);
    EXPECT_EQ(view.state, 2);
    EXPECT_TRUE(view.calls.endsWith("activate"));
    EXPECT_TRUE(main.isEnabled("mnuTrayHide"));

    // Only the one request is served; other bytes are not.
    const SingleInstance::Address channel;
    QLocalSocket stranger;
    stranger.connectToServer(channel.name());
    ASSERT_TRUE(stranger.waitForConnected(30000));
    stranger.write("open everything\n");
    stranger.waitForBytesWritten(30000);
    // The first copy has read them once it has closed the connection.
    ASSERT_TRUE(waitUntil([&] { return stranger.state() == QLocalSocket::UnconnectedState; }, 20000));
    EXPECT_EQ(requests, 1);

    // Nobody listens once the first copy has gone.
    first.release();
    EXPECT_FALSE(SingleInstance::askToShow(500));
}

namespace {

// While it lives, the process can open no file beyond the ones it holds now but one: the
// rest are taken by descriptors of its own, which it gives back at its end.
class FilesUsedUp {
public:
    FilesUsedUp() {
        int highest = 0;
        for (const QString& entry :
             QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System))
            highest = std::max(highest, entry.toInt());
        getrlimit(RLIMIT_NOFILE, &old_);
        const rlimit lower{rlim_t(highest + 8), old_.rlim_max};
        setrlimit(RLIMIT_NOFILE, &lower);
        for (int fd = ::dup(STDIN_FILENO); fd >= 0; fd = ::dup(STDIN_FILENO))
            held_.push_back(fd);
        if (!held_.empty()) {
            ::close(held_.back());
            held_.pop_back();
        }
    }
    ~FilesUsedUp() {
        for (int fd : held_)
            ::close(fd);
        setrlimit(RLIMIT_NOFILE, &old_);
    }
    // Takes the descriptors given back since (by the program's own threads, say): the
    // process can open no file at all.
    void takeTheRest() {
        for (int fd = ::dup(STDIN_FILENO); fd >= 0; fd = ::dup(STDIN_FILENO))
            held_.push_back(fd);
    }
    FilesUsedUp(const FilesUsedUp&) = delete;
    FilesUsedUp& operator=(const FilesUsedUp&) = delete;

private:
    rlimit old_{};
    std::vector<int> held_;
};

} // namespace

// The channel serves a later start whatever came before: a client that connects and never
// asks is dropped, and a channel that the system closed (no file left for a connection)
// listens again.
TEST(SingleInstanceChannelTest, IdleClientsAreDroppedAndAClosedChannelListensAgain) {
    SingleInstance first;
    ASSERT_TRUE(first.acquire());
    int requests = 0;
    SingleInstance::ChannelTimings quick;
    quick.idleClientMs = 300;
    quick.watchMs = 100;
    ASSERT_TRUE(first.listen([&] { ++requests; }, quick));

    const SingleInstance::Address channel;
    std::vector<std::unique_ptr<QLocalSocket>> silent;
    for (int i = 0; i < 5; ++i) {
        silent.push_back(std::make_unique<QLocalSocket>());
        silent.back()->connectToServer(channel.name());
        ASSERT_TRUE(silent.back()->waitForConnected(2000));
    }
    EXPECT_TRUE(waitUntil(
        [&] {
            return std::all_of(silent.begin(), silent.end(),
                               [](const auto& s) { return s->state() == QLocalSocket::UnconnectedState; });
        },
        10000));
    ASSERT_TRUE(SingleInstance::askToShow());
    EXPECT_TRUE(waitUntil([&] { return requests == 1; }, 30000));

    {
        // A client connects, then the process can open no file at all: the channel finds
        // none for its end of the connection.
        QLocalSocket late;
        late.connectToServer(channel.name());
        ASSERT_EQ(late.state(), QLocalSocket::ConnectedState);
        FilesUsedUp noFiles;
        // Descriptors the event loop gives back meanwhile (sockets that close late) are
        // taken too, so none is left for the channel.
        EXPECT_TRUE(waitUntil(
            [&] {
                noFiles.takeTheRest();
                return !first.listening();
            },
            30000));
        late.abort();
    }
    EXPECT_TRUE(waitUntil([&] { return first.listening(); }, 30000));
    ASSERT_TRUE(SingleInstance::askToShow());
    EXPECT_TRUE(waitUntil([&] { return requests == 2; }, 30000));
}

// A configuration folder deep down, its channel's path longer than a socket's address
// holds: the channel is still opened there, a later start still reaches it, and its file
// goes with it.
TEST(SingleInstanceChannelTest, AChannelInADeepConfigurationFolderIsReached) {
    QTemporaryDir deep;
    ASSERT_TRUE(deep.isValid());
    const QString config = deep.path() + "/" + QString(60, 'c') + "/" + QString(60, 'd');
    ASSERT_TRUE(QDir().mkpath(config));
    const QByteArray before = qgetenv("XDG_CONFIG_HOME");
    const auto restore = qScopeGuard([&] { qputenv("XDG_CONFIG_HOME", before); });
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    {
        ASSERT_GT(QFile::encodeName(SingleInstance::channelPath()).size(), 108);
        SingleInstance first;
        ASSERT_TRUE(first.acquire());
        int requests = 0;
        ASSERT_TRUE(first.listen([&] { ++requests; }));
        EXPECT_TRUE(QFileInfo(SingleInstance::channelPath()).exists());
        ASSERT_TRUE(SingleInstance::askToShow());
        EXPECT_TRUE(waitUntil([&] { return requests == 1; }, 30000));
        first.release();
        EXPECT_FALSE(QFileInfo::exists(SingleInstance::channelPath()));
    }
}
