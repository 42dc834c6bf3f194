// The program run as main() runs it (its own main loop, the real main window, offscreen)
// in a process of its own, started hidden in the tray: how it ends while a scheduled run
// waits on a server that never answers, and a hidden window that stays hidden through a
// scheduled run; and, on an X display of its own with a tray, the tray menu's Exit chosen
// with the pointer while a run's progress window is shown.
#include "AppMain.h"
#include "PeerProcess.h"
#include "TestFiles.h"
#include "XvfbServer.h"

#include "core/BackupSet.h"
#include "core/Globals.h"
#include "core/SetFileParser.h"
#include "core/VersionRecord.h"
#include "core/WaitUntil.h"
#include "core/modGeneralSetText.h"
#include "core/modGeneralWriteProject.h"
#include "core/modQuillet.h"
#include "core/modSettings.h"
#include "engine/ftp/FtpLeftovers.h"
#include "engine/run/frmProcessingLogic.h"
#include "mainwindow/ui/frmMainWindow.h"
#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "platform/PrivateWorkFolder.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTcpServer>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace {

const QString kSet = QStringLiteral("Nightly");
// The set starts at 10:00 on 15 May 2024; the program's clock stands a few seconds
// before that until the set list shows the start, then a few seconds after it.
const QDateTime kBeforeStart(QDate(2024, 5, 15), QTime(9, 59, 50));
const QDateTime kAfterStart(QDate(2024, 5, 15), QTime(10, 0, 5));

// The marks the program's process and the test leave each other in the sandbox. The exit
// mark asks for the tray menu's Exit: at once ("now"), while the run packs or encrypts its
// archive ("packing"), or once the run has delivered a file into a version folder
// ("delivered", see DeliveredMark). The program's process notes when it chose Exit, how
// the main window stood then, and when the program had returned from its main loop.
const QString kExitMark = QStringLiteral("exit-through-tray");
const QString kExitChosenMark = QStringLiteral("exit-chosen");
const QString kSeenMark = QStringLiteral("window-seen");
const QString kProgressClosedMark = QStringLiteral("progress-closed");
const QString kEndedMark = QStringLiteral("program-ended");
const QString kCancelPressedMark = QStringLiteral("cancel-pressed");

// An exit mark "delivered": once a file whose name matches `present` (a .bin file of the
// source unless told otherwise; hidden files count) has arrived below `folder`, and the
// status log holds `logged` (when given), the user's file is put into that folder (when
// one is named), and then the tray menu's Exit is chosen, or the progress window's Cancel
// is pressed (the time noted in the cancel mark) and Exit follows once the status log
// holds `exitAfter` (by default: once the cancelled run has ended).
struct DeliveredMark {
    QString folder;
    QString usersFile; // "" for none
    bool cancel = false;
    QString present = QStringLiteral("*.bin");
    QString logged; // "" for none
    QString exitAfter = QStringLiteral("SCHEDULE FINISHED");

    QByteArray text() const {
        return "delivered\n" + folder.toUtf8() + '\n' + usersFile.toUtf8() + '\n' +
               (cancel ? "cancel" : "exit") + '\n' + present.toUtf8() + '\n' + logged.toUtf8() + '\n' +
               exitAfter.toUtf8();
    }
    static std::optional<DeliveredMark> parse(const QByteArray& text) {
        const QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
        if (lines.value(0) != QLatin1String("delivered") || lines.size() < 7)
            return std::nullopt;
        return DeliveredMark{lines[1], lines[2], lines[3] == QLatin1String("cancel"),
                             lines[4], lines[5], lines[6]};
    }
    // Whether a file of that name pattern lies below the folder.
    bool holds(const QString& pattern) const {
        return QDirIterator(folder, {pattern}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories)
            .hasNext();
    }
};

// Milliseconds on the system's monotonic clock, the same in every process.
qint64 steadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The folder that holds the test's program folder, configuration and temporary folder.
QString sandbox() {
    return QFileInfo(qEnvironmentVariable("BREVANT_HOME")).path();
}

QString statusLog() {
    return QString::fromUtf8(readFile(AppPaths::inProgramFolder(QStringLiteral("status.log"))));
}

// The program's settings as a user who has started it before would have them: English,
// no help window, logging on.
void settleSettings() {
    modQuillet::LoadProductIdentity();
    const QString s = QStringLiteral("Settings");
    modSettings::SaveUserSetting(AppProductName, s, QStringLiteral("Language"), QStringLiteral("English"));
    modSettings::SaveUserSetting(AppProductName, s, QStringLiteral("showHelp"), QStringLiteral("0"));
    modSettings::SaveMachineSetting(AppProductName, s, QStringLiteral("chkLog"), QStringLiteral("1"));
}

// An encrypted one-archive set of a small source folder, due at 10:00.
BackupSet scheduledSet(const DestinationSlot& destination) {
    BackupSet set;
    set.ItemName = kSet;
    set.Include = QStringLiteral("*.*");
    set.Compression = 1;
    set.ZIPName = kSet + QStringLiteral(".zip");
    set.ProtectData = 1;
    set.BFPassword = QStringLiteral("correct horse");
    set.RotationType = 1;
    set.CurrentDestination = 1;
    set.DestCount = 1;
    set.Destinations[1] = destination;
    set.Schedule.Scheduler = true;
    set.Schedule.StartDate = QStringLiteral("15/05/2024");
    set.Schedule.StartTime = QStringLiteral("10:00:00");
    return set;
}

// An FTP server on this machine, at `port`, logged in as `user`.
DestinationSlot ftpDestination(quint16 port, const QString& user, const QString& password) {
    DestinationSlot destination;
    destination.Type = 2;
    destination.FTPHost = QStringLiteral("127.0.0.1");
    destination.FTPPort = QString::number(port);
    destination.FTPUser = user;
    destination.FTPPass = password;
    return destination;
}

// The test FTP peer at `port`: its /backups folder, passive.
DestinationSlot peerDestination(quint16 port) {
    DestinationSlot destination = ftpDestination(port, QStringLiteral("tester"), QStringLiteral("secret"));
    destination.FTPFolder = QStringLiteral("/backups");
    destination.FTPPassive = true;
    return destination;
}

void writeSetWithSources(const BackupSet& set, qsizetype dataBytes = 300000) {
    const QString source = sandbox() + QStringLiteral("/source");
    ASSERT_TRUE(writeFile(source + QStringLiteral("/notes.txt"), "the notes of the day\n"));
    ASSERT_TRUE(writeFile(source + QStringLiteral("/Sub/data.bin"), TestFiles::noise(dataBytes)));
    QDir().mkpath(AppPaths::dataFolder());
    ASSERT_TRUE(modGeneral::WriteProject(set, {source}));
}

// The program in a process of its own: this test program, running the child test below.
class ProgramProcess {
public:
    // On `display` (an X display with a tray) in place of the offscreen platform.
    explicit ProgramProcess(const QStringList& arguments, const QString& display = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!display.isEmpty()) {
            env.insert(QStringLiteral("BREVANT_TEST_PLATFORM"), QStringLiteral("xcb"));
            env.insert(QStringLiteral("DISPLAY"), display);
            // The tray is the display's own, which embeds the icon as a window.
            env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
            env.remove(QStringLiteral("WAYLAND_DISPLAY"));
            // The X keyboard library copies names with strndup from buffers that hold no
            // ending zero, which the address checker's strict string checks take for an
            // overflow: on a real display the child runs without those (all else stays).
            const QString checks = env.value(QStringLiteral("ASAN_OPTIONS"));
            if (!checks.isEmpty())
                env.insert(QStringLiteral("ASAN_OPTIONS"),
                           checks + QStringLiteral(":strict_string_checks=0"));
        }
        env.insert(QStringLiteral("BREVANT_CHILD_SANDBOX"), sandbox());
        env.insert(QStringLiteral("BREVANT_CHILD_ARGUMENTS"), arguments.join(QLatin1Char(' ')));
        for (const char* name : {"BREVANT_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
            env.insert(QStringLiteral("BREVANT_CHILD_") + QLatin1String(name), qEnvironmentVariable(name));
        env.insert(QStringLiteral("TMPDIR"), sandbox() + QStringLiteral("/temp"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QDir().mkpath(sandbox() + QStringLiteral("/temp"));
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedChannels);
        process_.start(QCoreApplication::applicationFilePath(),
                       {QStringLiteral("--gtest_filter=ProgramChild.DISABLED_RunsTheProgram"),
                        QStringLiteral("--gtest_also_run_disabled_tests")});
    }
    ~ProgramProcess() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(10000);
        }
    }
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    bool running() const { return process_.state() != QProcess::NotRunning; }
    // Lets events through (a server of the test serves meanwhile) until the predicate
    // holds or the program has ended.
    bool waitFor(const std::function<bool()>& predicate, int timeoutMs) {
        waitUntil([&] { return predicate() || !running(); }, timeoutMs);
        return predicate();
    }
    bool waitForEnd(int timeoutMs) {
        waitUntil([this] { return !running(); }, timeoutMs);
        return !running();
    }
    void terminate() { process_.terminate(); }
    bool endedNormally() const {
        return process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
    }

private:
    QProcess process_;
};

// Generous bounds for a loaded machine and sanitizer builds: the start of the program
// and its run, and the process's own end once its main loop has returned.
constexpr int kStartedMs = 180000;
constexpr int kProcessGoneMs = 60000;

// What an ended run may never leave: work folders, temporaries of the checked writers
// and of the archive's build, the hidden uploads and aside copies of an FTP delivery,
// the plain archive of a set that encrypts it, the list of an incremental run's additions.
QStringList temporariesBelow(const QString& root) {
    static const QRegularExpression writerTemporary(QStringLiteral("^\\..+\\.[0-9a-f]{8,16}\\.(part|prev)$"));
    static const QRegularExpression plainArchive(QStringLiteral("^\\..+\\.[0-9a-f]{16}\\.plain$"));
    QStringList found;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = it.fileName();
        const bool temporary = name.startsWith(QLatin1String(PrivateWorkFolder::kRunPrefix)) ||
                               name.startsWith(QLatin1String(PrivateWorkFolder::kRestorePrefix)) ||
                               name.startsWith(QLatin1String(PrivateWorkFolder::kArchivePrefix)) ||
                               writerTemporary.match(name).hasMatch() ||
                               plainArchive.match(name).hasMatch() ||
                               name.endsWith(QLatin1String(".inctemp"));
        if (temporary)
            found << path;
    }
    return found;
}

// Pointer clicks as the X server takes them from a device (XTest), so that they reach the
// program's windows as a user's do.
class FakePointer {
public:
    FakePointer() {
        QLibrary x11(QStringLiteral("X11"), 6);
        QLibrary xtst(QStringLiteral("Xtst"), 6);
        if (!x11.load() || !xtst.load())
            return;
        using OpenDisplay = void* (*)(const char*);
        const auto open = reinterpret_cast<OpenDisplay>(x11.resolve("XOpenDisplay"));
        flush_ = reinterpret_cast<Flush>(x11.resolve("XFlush"));
        motion_ = reinterpret_cast<Motion>(xtst.resolve("XTestFakeMotionEvent"));
        button_ = reinterpret_cast<Button>(xtst.resolve("XTestFakeButtonEvent"));
        if (open && flush_ && motion_ && button_)
            display_ = open(nullptr);
    }
    static bool available() {
        return QLibrary(QStringLiteral("X11"), 6).load() && QLibrary(QStringLiteral("Xtst"), 6).load();
    }
    void click(QPoint at, unsigned button) {
        if (!display_)
            return;
        motion_(display_, -1, at.x(), at.y(), 0);
        button_(display_, button, 1, 0);
        button_(display_, button, 0, 20);
        flush_(display_);
    }

private:
    using Flush = int (*)(void*);
    using Motion = int (*)(void*, int, int, int, unsigned long);
    using Button = int (*)(void*, unsigned, int, unsigned long);
    void* display_ = nullptr;
    Flush flush_ = nullptr;
    Motion motion_ = nullptr;
    Button button_ = nullptr;
};

// An X display of its own (Xvfb) with a tray that embeds icons as windows (trayer).
class TrayDisplay {
public:
    TrayDisplay() {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty() || !FakePointer::available())
            return;
        name_ = startXvfb(server_);
        if (name_.isEmpty())
            return;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), name_);
        tray_.setProcessEnvironment(env);
        tray_.start(QStringLiteral("trayer"),
                    {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                     QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                     QStringLiteral("--width"), QStringLiteral("100"), QStringLiteral("--height"),
                     QStringLiteral("24")});
    }
    ~TrayDisplay() { endProcesses({&tray_, &server_}); }
    TrayDisplay(const TrayDisplay&) = delete;
    TrayDisplay& operator=(const TrayDisplay&) = delete;

    // The display's name (":N"), or "" when it could not be made here.
    QString name() const { return name_; }

private:
    QProcess server_;
    QProcess tray_;
    QString name_;
};

// The exit mark "tray click": once the progress window of a run is shown, modal, the tray
// icon is clicked and, when its menu shows, its Exit, both through the X server. Should
// the menu not show within this time, the child says so and ends the program itself.
const QString kMenuNeverShownMark = QStringLiteral("menu-never-shown");
constexpr int kMenuShowsMs = 20000;

} // namespace

// The program itself, started by the tests below in a process of their own, in their
// folders: a tray is there (the offscreen platform has none), the clock moves past the
// set's start once the set list shows it, and the tray menu's Exit is chosen when the
// test asks for it. Before that Exit, it notes how the main window stands.
TEST(ProgramChild, DISABLED_RunsTheProgram) {
    const QString box = qEnvironmentVariable("BREVANT_CHILD_SANDBOX");
    if (box.isEmpty())
        GTEST_SKIP() << "run by the program tests in a process of its own";
    for (const char* name : {"BREVANT_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        qputenv(name, qgetenv(QByteArray("BREVANT_CHILD_") + name));
    const bool onDisplay = qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String("xcb");
    if (onDisplay)
        waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 30000);
    else
        frmMainWindow::setSystemTrayAvailable(true);
    Clock::setFixed(kBeforeStart);
    ProcessingTimings quick;
    quick.followMs = 100;
    quick.closeMs = 100;
    ProgressWindow::setTimings(quick);

    bool everShown = false;
    bool exitChosen = false;
    bool progressSeen = false;
    bool cancelPressed = false;
    FakePointer pointer;
    QElapsedTimer sinceTrayClick;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        frmMainWindow* window = frmMainWindow::current();
        if (!window || exitChosen)
            return;
        everShown = everShown || window->isVisible();
        // A progress window that was there and is gone has counted down and closed.
        if (ProgressWindow::loaded())
            progressSeen = true;
        else if (progressSeen && !QFileInfo::exists(box + QLatin1Char('/') + kProgressClosedMark))
            writeFile(box + QLatin1Char('/') + kProgressClosedMark, "closed");
        QTreeWidgetItem* row = window->lstBackupSet->topLevelItem(0);
        if (Clock::now() < kAfterStart && row && !row->text(3).isEmpty())
            Clock::setFixed(kAfterStart);
        const QByteArray when = readFile(box + QLatin1Char('/') + kExitMark);
        if (when.isEmpty())
            return;
        if (when == "tray click") {
            if (!sinceTrayClick.isValid()) {
                // A run's progress window, shown modally over the main window.
                QWidget* modal = QApplication::activeModalWidget();
                if (!modal || modal->objectName() != QLatin1String("frmProcessing") || !modal->isVisible() ||
                    !window->isVisible() || !window->trayIcon->isVisible() ||
                    window->trayIcon->geometry().isEmpty())
                    return;
                pointer.click(window->trayIcon->geometry().center(), 3);
                sinceTrayClick.start();
                return;
            }
            if (!window->mnuTray->isVisible()) {
                if (sinceTrayClick.elapsed() < kMenuShowsMs)
                    return;
                writeFile(box + QLatin1Char('/') + kMenuNeverShownMark, "never shown");
                exitChosen = true;
                window->menuItems.value(QStringLiteral("mnuTrayClose"))->trigger();
                return;
            }
            exitChosen = true;
            writeFile(box + QLatin1Char('/') + kExitChosenMark, QByteArray::number(steadyMs()));
            QAction* exit = window->menuItems.value(QStringLiteral("mnuTrayClose"));
            pointer.click(window->mnuTray->mapToGlobal(window->mnuTray->actionGeometry(exit).center()), 1);
            return;
        }
        if (when == "packing") {
            const frmProcessingLogic* progress = ProgressWindow::loaded();
            const QString status = progress ? progress->statusText() : QString();
            if (!status.startsWith(QLatin1String("[Compressing")) &&
                !status.startsWith(QLatin1String("[Encrypting")))
                return;
        }
        if (const std::optional<DeliveredMark> mark = DeliveredMark::parse(when)) {
            if (cancelPressed) {
                // Exit once the cancelled run has come as far as asked.
                if (!statusLog().contains(mark->exitAfter))
                    return;
            } else {
                const bool delivered = mark->holds(mark->present) &&
                                       (mark->logged.isEmpty() || statusLog().contains(mark->logged));
                frmProcessingLogic* progress = ProgressWindow::loaded();
                if (!delivered || !progress)
                    return;
                if (!mark->usersFile.isEmpty())
                    writeFile(mark->usersFile, "the user's own notes");
                if (mark->cancel) {
                    cancelPressed = true;
                    writeFile(box + QLatin1Char('/') + kCancelPressedMark, QByteArray::number(steadyMs()));
                    progress->cmdClose_Click();
                    return;
                }
            }
        }
        exitChosen = true;
        writeFile(box + QLatin1Char('/') + kSeenMark,
                  QByteArray(everShown ? "shown" : "hidden") +
                      (window->isMinimized() ? " minimised" : " not minimised"));
        writeFile(box + QLatin1Char('/') + kExitChosenMark, QByteArray::number(steadyMs()));
        window->menuItems.value(QStringLiteral("mnuTrayClose"))->trigger();
    });
    watch.start(5);

    const int code = AppMain::run(
        qEnvironmentVariable("BREVANT_CHILD_ARGUMENTS").split(QLatin1Char(' '), Qt::SkipEmptyParts));
    watch.stop();
    writeFile(box + QLatin1Char('/') + kEndedMark, QByteArray::number(steadyMs()));
    EXPECT_EQ(code, 0);
}

// Started hidden in the tray, the program runs a set that falls due. A termination
// signal, or the tray menu's Exit, ends the process at once, whether the run waits on a
// server that accepts the connection and never says a word, or packs its archive: the run
// is cut off (its set file keeps what it had), and nothing it made for itself stays.
TEST(ProgramEndTest, EndingDuringAHiddenRunEndsAtOnceAndLeavesNothing) {
    enum class Ask { Signal, TrayExit, TrayExitWhilePacking };
    struct Case {
        const char* name;
        int destinationType; // 2 FTP, 3 e-mail
        Ask ask;
    };
    const Case cases[] = {
        {"FTP upload waits on the server, termination signal", 2, Ask::Signal},
        {"e-mail waits on the server, tray menu's Exit", 3, Ask::TrayExit},
        {"e-mail set packing its archive, tray menu's Exit", 3, Ask::TrayExitWhilePacking},
    };
    const QString root = sandbox();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(root).removeRecursively();
        QDir().mkpath(qEnvironmentVariable("BREVANT_HOME"));
        settleSettings();

        QTcpServer silent; // takes connections, never answers
        ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
        DestinationSlot destination;
        destination.Type = c.destinationType;
        if (c.destinationType == 2) {
            destination = ftpDestination(silent.serverPort(), QStringLiteral("backup"),
                                         QStringLiteral("backup password"));
        } else {
            destination.EmailID = QStringLiteral("owner@example.com");
            const QString s = QStringLiteral("Settings");
            modSettings::SaveMachineSetting(AppProductName, s, QStringLiteral("txtEmailFrom"),
                                            QStringLiteral("backup@example.com"));
            modSettings::SaveMachineSetting(AppProductName, s, QStringLiteral("txtServer"),
                                            QStringLiteral("127.0.0.1"));
            modSettings::SaveMachineSetting(AppProductName, s, QStringLiteral("txtPort"),
                                            QString::number(silent.serverPort()));
        }
        const bool whilePacking = c.ask == Ask::TrayExitWhilePacking;
        writeSetWithSources(scheduledSet(destination), whilePacking ? 16 << 20 : 300000);
        const QString setFile = AppPaths::dataFolder() + QLatin1Char('/') + kSet + QStringLiteral(".tvx");
        const QByteArray setBefore = readFile(setFile);
        const QString exitMark = root + QLatin1Char('/') + kExitMark;
        if (whilePacking) {
            ASSERT_TRUE(writeFile(exitMark, "packing"));
        }

        ProgramProcess program({QStringLiteral("/silent")});
        qint64 asked = 0;
        if (!whilePacking) {
            ASSERT_TRUE(program.waitFor([&] { return silent.hasPendingConnections(); }, kStartedMs))
                << "the run never reached the server\n"
                << statusLog().toStdString();
            asked = steadyMs();
            if (c.ask == Ask::Signal) {
                program.terminate();
            } else {
                ASSERT_TRUE(writeFile(exitMark, "now"));
            }
        }
        const bool ended = program.waitForEnd(whilePacking ? kStartedMs : kProcessGoneMs);
        ASSERT_TRUE(ended) << "the program did not end\n" << statusLog().toStdString();
        EXPECT_TRUE(program.endedNormally());
        if (c.ask != Ask::Signal)
            asked = readFile(root + QLatin1Char('/') + kExitChosenMark).toLongLong();
        ASSERT_NE(asked, 0) << "Exit was never chosen\n" << statusLog().toStdString();
        if (whilePacking) {
            EXPECT_FALSE(silent.hasPendingConnections()) << "the run went on after Exit";
        }

        // Its main loop returned within two seconds of the request (the rest is the
        // process's own end).
        const QByteArray endedAt = readFile(root + QLatin1Char('/') + kEndedMark);
        if (endedAt.isEmpty()) {
            ADD_FAILURE() << "the main loop never returned: the process was cut short";
        } else {
            EXPECT_LT(endedAt.toLongLong() - asked, 2000);
        }

        const QString log = statusLog();
        EXPECT_TRUE(log.contains(QStringLiteral("BACKUP WAS CANCELLED"))) << log.toStdString();
        EXPECT_EQ(log.count(QStringLiteral("Brevant Backup closed")), 1) << log.toStdString();
        // The closing line comes last, after the lines of the run it cut off.
        const QStringList lines = log.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(lines.last().endsWith(QStringLiteral(" Brevant Backup closed"))) << log.toStdString();
        EXPECT_TRUE(readFile(setFile) == setBefore) << "the set file was written";
        EXPECT_EQ(temporariesBelow(root).join(QLatin1Char('\n')).toStdString(), "");
    }
}

// Started with "/silent" on a desktop with a tray, the main window stays hidden, and as
// the hidden start left it, through a scheduled run and its progress window.
TEST(ProgramEndTest, AHiddenStartStaysHiddenThroughAScheduledRun) {
    settleSettings();
    DestinationSlot destination;
    destination.Type = 1;
    destination.LocalFolder = sandbox() + QStringLiteral("/backups");
    QDir().mkpath(destination.LocalFolder);
    writeSetWithSources(scheduledSet(destination));

    ProgramProcess program({QStringLiteral("/silent")});
    // The run has ended and its progress window has counted down and closed.
    ASSERT_TRUE(program.waitFor(
        [] {
            const QString log = statusLog();
            return log.contains(QStringLiteral("SCHEDULE FINISHED")) &&
                   QFileInfo::exists(sandbox() + QLatin1Char('/') + kProgressClosedMark);
        },
        kStartedMs))
        << statusLog().toStdString();
    ASSERT_TRUE(writeFile(sandbox() + QLatin1Char('/') + kExitMark, "exit"));
    ASSERT_TRUE(program.waitForEnd(kProcessGoneMs));
    EXPECT_TRUE(program.endedNormally());

    EXPECT_EQ(readFile(sandbox() + QLatin1Char('/') + kSeenMark).toStdString(), "hidden minimised");
    EXPECT_TRUE(statusLog().contains(QStringLiteral("Overall Status: Success"))) << statusLog().toStdString();
}

// On a desktop whose tray embeds the icon as a window of the program, the progress window
// of a run shown over the main window leaves the tray icon to clicks: its menu's Exit,
// chosen with the pointer while the run waits on a server that never answers, ends the
// run as Exit does (cut off, nothing of its own left) and the program with it.
TEST(ProgramEndTest, TheTrayMenusExitIsReachableWhileARunsProgressWindowIsShown) {
    TrayDisplay display;
    if (display.name().isEmpty())
        GTEST_SKIP() << "needs Xvfb, trayer and the XTest library";
    settleSettings();
    QTcpServer silent; // takes connections, never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    const DestinationSlot destination =
        ftpDestination(silent.serverPort(), QStringLiteral("backup"), QStringLiteral("backup password"));
    writeSetWithSources(scheduledSet(destination));
    const QString setFile = AppPaths::dataFolder() + QLatin1Char('/') + kSet + QStringLiteral(".tvx");
    const QByteArray setBefore = readFile(setFile);

    ProgramProcess program({}, display.name()); // the main window on the screen
    ASSERT_TRUE(program.waitFor([&] { return silent.hasPendingConnections(); }, kStartedMs))
        << "the run never reached the server\n"
        << statusLog().toStdString();
    ASSERT_TRUE(writeFile(sandbox() + QLatin1Char('/') + kExitMark, "tray click"));
    ASSERT_TRUE(program.waitForEnd(kStartedMs)) << "the program did not end\n" << statusLog().toStdString();
    EXPECT_TRUE(program.endedNormally());
    EXPECT_FALSE(QFileInfo::exists(sandbox() + QLatin1Char('/') + kMenuNeverShownMark))
        << "the tray icon took no click while the progress window was shown";
    const qint64 asked = readFile(sandbox() + QLatin1Char('/') + kExitChosenMark).toLongLong();
    const qint64 endedAt = readFile(sandbox() + QLatin1Char('/') + kEndedMark).toLongLong();
    ASSERT_NE(asked, 0) << "Exit was never chosen";
    ASSERT_NE(endedAt, 0) << "the main loop never returned";
    EXPECT_LT(endedAt - asked, 6000);

    const QString log = statusLog();
    EXPECT_TRUE(log.contains(QStringLiteral("BACKUP WAS CANCELLED"))) << log.toStdString();
    const QStringList lines = log.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral(" Brevant Backup closed"))) << log.toStdString();
    EXPECT_TRUE(readFile(setFile) == setBefore) << "the set file was written";
    EXPECT_EQ(temporariesBelow(sandbox()).join(QLatin1Char('\n')).toStdString(), "");
}

// A run cut off by the tray menu's Exit, or cancelled with the progress window's Cancel,
// while it delivers file by file into a new version folder, takes back what it delivered
// there: no folder stays that no version line names. A file the user put into that folder
// meanwhile stays (and the folder with it); the folder of an earlier version, and a
// folder of the run's name that was there before the run, stay as they were. On a server
// too, within a few seconds of the Exit.
TEST(ProgramEndTest, ExitOrCancelDuringDeliveryLeavesNoFolderWithoutAVersionLine) {
    struct Case {
        const char* name;
        bool ftp;
        bool cancel;
        bool usersFile;
        bool wasThere; // a folder of the run's timestamp name was there before the run
    };
    const Case cases[] = {
        {"folder, tray menu's Exit", false, false, false, false},
        {"folder, Cancel, the user's file put into the new folder", false, true, true, false},
        {"folder, tray menu's Exit, a folder of that name was there", false, false, false, true},
        {"FTP, tray menu's Exit, the user's file put into the new folder", true, false, true, false},
        {"FTP, Cancel", true, true, false, false},
    };
    const QString root = sandbox();
    const QString earlierName = QStringLiteral("-2024_05_14- ") + kSet;
    const QString runName = QStringLiteral("-2024_05_15- ") + kSet;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(root).removeRecursively();
        QDir().mkpath(qEnvironmentVariable("BREVANT_HOME"));
        settleSettings();

        // Many files, so that the delivery is still under way when the first has arrived.
        const int files = c.ftp ? 40 : 300;
        for (int i = 0; i < files; ++i)
            ASSERT_TRUE(
                writeFile(root + QStringLiteral("/source/many/f%1.bin").arg(i, 3, 10, QLatin1Char('0')),
                          TestFiles::noise(128 << 10, i)));
        const QString ftpRoot = root + QStringLiteral("/ftproot");
        std::unique_ptr<FtpPeer> peer;
        DestinationSlot destination;
        QString place; // where the versions lie, as the test sees it
        if (c.ftp) {
            QDir().mkpath(ftpRoot + QStringLiteral("/backups"));
            // About half a second for each file's bytes.
            peer = std::make_unique<FtpPeer>(
                ftpRoot, QStringLiteral("tester"), QStringLiteral("secret"),
                QStringList{QStringLiteral("--throttle"), QStringLiteral("262144")});
            ASSERT_TRUE(peer->started()) << peer->errorText().toStdString();
            destination = peerDestination(peer->port());
            place = ftpRoot + QStringLiteral("/backups");
        } else {
            destination.Type = 1;
            destination.LocalFolder = root + QStringLiteral("/backups");
            place = destination.LocalFolder;
        }
        BackupSet set = scheduledSet(destination);
        set.Compression = 0;
        set.ProtectData = 0;
        set.UseTimeStamp = true;
        set.TimeStamp.Accurancy = 1;
        set.TimeStamp.TimeStampFormat = QStringLiteral("-yyyy_mm_dd-");
        writeSetWithSources(set);

        // An earlier version, which the set lists, and what was there before the run.
        const QString earlier = place + QLatin1Char('/') + earlierName;
        ASSERT_TRUE(writeFile(earlier + QStringLiteral("/notes.txt"), "an earlier version"));
        const QDateTime made(QDate(2024, 5, 14), QTime(10, 0));
        const QString line = c.ftp
                                 ? VersionRecord::ftpLine(QStringLiteral("tester"), QStringLiteral("secret"),
                                                          QStringLiteral("127.0.0.1"), destination.FTPPort,
                                                          QStringLiteral("/backups/") + earlierName,
                                                          set.ZIPName, made, 1, 0, 0, {})
                                 : VersionRecord::folderLine(earlier, set.ZIPName, made, 1, 0, 0, {});
        const QString setFile = AppPaths::dataFolder() + QLatin1Char('/') + kSet + QStringLiteral(".tvx");
        QByteArray text = readFile(setFile);
        ASSERT_TRUE(text.contains("<VERSIONS>\r\n"));
        text.replace("<VERSIONS>\r\n", "<VERSIONS>\r\n" + line.toUtf8() + "\r\n");
        ASSERT_TRUE(writeFile(setFile, text));
        const QString stamped = place + QLatin1Char('/') + runName;
        if (c.wasThere) {
            ASSERT_TRUE(writeFile(stamped + QStringLiteral("/kept.txt"), "there before the run"));
        }
        const QString usersFile = c.usersFile ? stamped + QStringLiteral("/user-notes.txt") : QString();
        // A run never writes into a folder that is there already: it takes the next name.
        const QString delivering = c.wasThere ? stamped + QStringLiteral(" (2)") : stamped;
        ASSERT_TRUE(writeFile(
            root + QLatin1Char('/') + kExitMark,
            DeliveredMark{delivering, usersFile, c.cancel, QStringLiteral("*.bin"), QString()}.text()));

        ProgramProcess program({QStringLiteral("/silent")});
        ASSERT_TRUE(program.waitForEnd(kStartedMs)) << "the program did not end\n"
                                                    << statusLog().toStdString();
        EXPECT_TRUE(program.endedNormally());
        const QString log = statusLog();
        ASSERT_TRUE(log.contains(QStringLiteral("BACKUP WAS CANCELLED"))) << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("Overall Status"))) << "the run was not cut off";
        const qint64 asked = readFile(root + QLatin1Char('/') + kExitChosenMark).toLongLong();
        const qint64 endedAt = readFile(root + QLatin1Char('/') + kEndedMark).toLongLong();
        ASSERT_NE(asked, 0);
        ASSERT_NE(endedAt, 0) << "the main loop never returned";
        EXPECT_LT(endedAt - asked, 6000);

        // The set lists the earlier version alone, which is as it was.
        QStringList versions =
            SplitLines(CutSection(QString::fromUtf8(readFile(setFile)), QStringLiteral("<VERSIONS>"),
                                  QStringLiteral("</VERSIONS>")));
        versions.removeAll(QString());
        EXPECT_EQ(versions, QStringList{line});
        EXPECT_EQ(readFile(earlier + QStringLiteral("/notes.txt")), "an earlier version");
        QStringList folders = QDir(place).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
        if (c.wasThere) {
            // Not the run's: it stays with what was in it.
            EXPECT_EQ(folders, (QStringList{earlierName, runName}));
            EXPECT_EQ(readFile(stamped + QStringLiteral("/kept.txt")), "there before the run");
        } else if (c.usersFile) {
            // The user's file keeps the folder; nothing of the run's is left in it.
            EXPECT_EQ(folders, (QStringList{earlierName, runName}));
            QStringList left;
            QDirIterator it(stamped, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            while (it.hasNext())
                left << QDir(stamped).relativeFilePath(it.next());
            EXPECT_EQ(left, QStringList{QStringLiteral("user-notes.txt")});
            EXPECT_EQ(readFile(usersFile), "the user's own notes");
        } else {
            EXPECT_EQ(folders.join(QStringLiteral(", ")).toStdString(), earlierName.toStdString())
                << log.toStdString();
        }
        EXPECT_TRUE(log.contains(QStringLiteral("Removing what this run delivered to ")) || c.wasThere)
            << log.toStdString();
        EXPECT_EQ(temporariesBelow(root).join(QLatin1Char('\n')).toStdString(), "");
    }
}

// The tray menu's Exit, a termination signal, or the progress window's Cancel, at the
// end of one archive's upload to a server: while the hidden upload grows in a new version
// folder or beside an earlier copy of the archive, while the earlier copy is moved aside
// for the new one, and while the delete of that aside copy is outstanding once the new
// one holds the name.
// Afterwards the name holds a whole copy (the earlier one, or the new one once it held
// the name), no hidden file of the run is left, no folder stays that no version line
// names, and the log says what became of the copies; an Exit ends within a few seconds.
// A hidden upload the server refuses to delete stays, and the set's status names it.
// A server that stops answering the delete of a broken upload holds neither a Cancel nor
// an Exit that comes during the clean-up of a failed upload or of a Cancel: each is taken
// at once, the program ends within its budget, and what is left waits for the next run.
TEST(ProgramEndTest, ExitOrCancelAtTheEndOfAnUploadLeavesEachNameWhole) {
    enum class Outcome { Taken, EarlierKept, NewHoldsTheName };
    enum class Ask { TrayExit, Signal, Cancel };
    struct Case {
        const char* name;
        bool timestamps;
        QStringList peerOptions;
        const char* present;     // the mark that Exit, the signal or Cancel waits for
        const char* loggedFirst; // ... once the log holds this too
        Ask ask;
        Outcome outcome;
        const char* says;      // what the log says of the copies
        bool partKept = false; // the server refuses to delete the hidden upload
        // After a Cancel, Exit is chosen once the log holds this.
        const char* exitAfter = "SCHEDULE FINISHED";
        // The server answers no delete until the program has ended; then the next run
        // takes up what was left.
        bool deleteUnanswered = false;
    };
    const Case cases[] = {
        {"one archive into a new version folder, Exit during the upload",
         true,
         {QStringLiteral("--throttle"), QStringLiteral("262144")},
         ".*.part",
         "",
         Ask::TrayExit,
         Outcome::Taken,
         "Removed ftp://127.0.0.1/backups/-2024_05_15- Nightly"},
        {"one archive into a new version folder, termination signal during the upload",
         true,
         {QStringLiteral("--throttle"), QStringLiteral("262144")},
         ".*.part",
         "",
         Ask::Signal,
         Outcome::Taken,
         "Removed ftp://127.0.0.1/backups/-2024_05_15- Nightly"},
        {"one archive beside its earlier copy, Exit during the upload",
         false,
         {QStringLiteral("--throttle"), QStringLiteral("262144")},
         ".*.part",
         "",
         Ask::TrayExit,
         Outcome::EarlierKept,
         "Deleted the broken upload .Nightly.zip."},
        {"one archive beside its earlier copy, Exit during the upload, the hidden upload kept",
         false,
         {QStringLiteral("--throttle"), QStringLiteral("262144"), QStringLiteral("--no-delete-part")},
         ".*.part",
         "",
         Ask::TrayExit,
         Outcome::EarlierKept,
         "may be left on the FTP server: it could not be deleted",
         true},
        {"Exit while the earlier copy is moved aside",
         false,
         {QStringLiteral("--no-rename-over"), QStringLiteral("--stall-after-aside")},
         ".*.prev",
         "",
         Ask::TrayExit,
         Outcome::EarlierKept,
         "Put the earlier copy of Nightly.zip back under its name"},
        {"Cancel while the delete of the aside copy is outstanding",
         false,
         {QStringLiteral("--no-rename-over"), QStringLiteral("--stall-first"), QStringLiteral("DELE"),
          QStringLiteral(".prev")},
         ".*.prev",
         "FTP Send: DELE .Nightly.zip.",
         Ask::Cancel,
         Outcome::NewHoldsTheName,
         "The new copy of Nightly.zip holds its name on the FTP server; the earlier copy was deleted"},
        {"Exit while the delete of the aside copy is outstanding",
         false,
         {QStringLiteral("--no-rename-over"), QStringLiteral("--stall-first"), QStringLiteral("DELE"),
          QStringLiteral(".prev")},
         ".*.prev",
         "FTP Send: DELE .Nightly.zip.",
         Ask::TrayExit,
         Outcome::NewHoldsTheName,
         "The new copy of Nightly.zip holds its name on the FTP server; the earlier copy was deleted"},
        {"Exit while the server does not answer the delete of a broken upload",
         false,
         {QStringLiteral("--drop-upload-after"), QStringLiteral("1000000")},
         ".*.part",
         "FTP Send: DELE .Nightly.zip.",
         Ask::TrayExit,
         Outcome::EarlierKept,
         "may be left on the FTP server: it could not be deleted",
         true,
         "SCHEDULE FINISHED",
         true},
        {"Cancel while the server does not answer the delete of a broken upload",
         false,
         {QStringLiteral("--drop-upload-after"), QStringLiteral("1000000")},
         ".*.part",
         "FTP Send: DELE .Nightly.zip.",
         Ask::Cancel,
         Outcome::EarlierKept,
         "may be left on the FTP server: it could not be deleted",
         true,
         "SCHEDULE FINISHED",
         true},
        {"Exit while a Cancel's clean-up waits for the delete of the hidden upload",
         false,
         {QStringLiteral("--throttle"), QStringLiteral("262144")},
         ".*.part",
         "",
         Ask::Cancel,
         Outcome::EarlierKept,
         "may be left on the FTP server: it could not be deleted",
         true,
         "FTP Send: DELE .Nightly.zip.",
         true},
    };
    const QString root = sandbox();
    const QString earlierName = QStringLiteral("-2024_05_14- ") + kSet;
    const QString runName = QStringLiteral("-2024_05_15- ") + kSet;
    const QByteArray earlierCopy = "the earlier copy of the archive";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(root).removeRecursively();
        QDir().mkpath(qEnvironmentVariable("BREVANT_HOME"));
        settleSettings();

        const QString place = root + QStringLiteral("/ftproot/backups");
        QDir().mkpath(place);
        QStringList peerOptions = c.peerOptions;
        const QString deletesUnanswered = root + QStringLiteral("/deletes-unanswered");
        if (c.deleteUnanswered) {
            ASSERT_TRUE(writeFile(deletesUnanswered, "DELE is heard and never answered"));
            peerOptions << QStringLiteral("--stall-while") << QStringLiteral("DELE") << deletesUnanswered;
        }
        FtpPeer peer(root + QStringLiteral("/ftproot"), QStringLiteral("tester"), QStringLiteral("secret"),
                     peerOptions);
        ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
        const DestinationSlot destination = peerDestination(peer.port());
        BackupSet set = scheduledSet(destination);
        set.ProtectData = 0;
        set.UseTimeStamp = c.timestamps;
        set.TimeStamp.Accurancy = 1;
        set.TimeStamp.TimeStampFormat = QStringLiteral("-yyyy_mm_dd-");
        // About eight seconds of upload under the throttle.
        writeSetWithSources(set, 2 << 20);
        const QString setFile = AppPaths::dataFolder() + QLatin1Char('/') + kSet + QStringLiteral(".tvx");

        // An earlier version the set lists, and the earlier copy of the archive beside it.
        const QString earlier = place + QLatin1Char('/') + earlierName;
        ASSERT_TRUE(writeFile(earlier + QStringLiteral("/notes.txt"), "an earlier version"));
        const QString archive = place + QStringLiteral("/Nightly.zip");
        ASSERT_TRUE(writeFile(archive, earlierCopy));
        const QString line = VersionRecord::ftpLine(QStringLiteral("tester"), QStringLiteral("secret"),
                                                    QStringLiteral("127.0.0.1"), destination.FTPPort,
                                                    QStringLiteral("/backups/") + earlierName, set.ZIPName,
                                                    QDateTime(QDate(2024, 5, 14), QTime(10, 0)), 1, 0, 0, {});
        QByteArray text = readFile(setFile);
        ASSERT_TRUE(text.contains("<VERSIONS>\r\n"));
        text.replace("<VERSIONS>\r\n", "<VERSIONS>\r\n" + line.toUtf8() + "\r\n");
        ASSERT_TRUE(writeFile(setFile, text));
        DeliveredMark mark{place,
                           QString(),
                           c.ask == Ask::Cancel,
                           QLatin1String(c.present),
                           QLatin1String(c.loggedFirst),
                           QLatin1String(c.exitAfter)};
        if (c.ask != Ask::Signal) {
            ASSERT_TRUE(writeFile(root + QLatin1Char('/') + kExitMark, mark.text()));
        }

        ProgramProcess program({QStringLiteral("/silent")});
        qint64 signalled = 0;
        if (c.ask == Ask::Signal) {
            ASSERT_TRUE(program.waitFor([&] { return mark.holds(mark.present); }, kStartedMs))
                << "the upload never began\n"
                << statusLog().toStdString();
            signalled = steadyMs();
            program.terminate();
        }
        ASSERT_TRUE(program.waitForEnd(kStartedMs)) << "the program did not end\n"
                                                    << statusLog().toStdString();
        EXPECT_TRUE(program.endedNormally());
        const QString log = statusLog();
        ASSERT_TRUE(log.contains(QStringLiteral("BACKUP WAS CANCELLED"))) << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("Overall Status"))) << "the run was not cut off";
        // Exit, however it came, ended the program within its budget.
        const qint64 asked = c.ask == Ask::Signal
                                 ? signalled
                                 : readFile(root + QLatin1Char('/') + kExitChosenMark).toLongLong();
        const qint64 endedAt = readFile(root + QLatin1Char('/') + kEndedMark).toLongLong();
        ASSERT_NE(asked, 0);
        ASSERT_NE(endedAt, 0) << "the main loop never returned";
        EXPECT_LT(endedAt - asked, 6000);
        const bool cutOff =
            c.ask != Ask::Cancel || QLatin1String(c.exitAfter) != QLatin1String("SCHEDULE FINISHED");
        if (c.ask == Ask::Cancel && !cutOff) {
            // The cancelled run ended without waiting out the 15-second time-out of a
            // clean-up the server does not answer.
            const qint64 cancelled = readFile(root + QLatin1Char('/') + kCancelPressedMark).toLongLong();
            ASSERT_NE(cancelled, 0);
            EXPECT_LT(asked - cancelled, 10000);
        }
        EXPECT_TRUE(log.contains(QLatin1String(c.says))) << log.toStdString();

        // The name holds a whole copy; the earlier version is as it was, and no folder of
        // the run's is left.
        const QByteArray held = readFile(archive);
        if (c.outcome == Outcome::NewHoldsTheName) {
            EXPECT_TRUE(held.startsWith("PK")) << held.left(40).toStdString();
            EXPECT_GT(held.size(), 2 << 20);
        } else {
            EXPECT_EQ(held, earlierCopy);
        }
        EXPECT_EQ(readFile(earlier + QStringLiteral("/notes.txt")), "an earlier version");
        EXPECT_EQ(QDir(place).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{earlierName});
        EXPECT_FALSE(QFileInfo::exists(place + QLatin1Char('/') + runName));
        QStringList versions =
            SplitLines(CutSection(QString::fromUtf8(readFile(setFile)), QStringLiteral("<VERSIONS>"),
                                  QStringLiteral("</VERSIONS>")));
        versions.removeAll(QString());
        EXPECT_EQ(versions, QStringList{line});
        if (c.partKept) {
            // What the end could not do is named where the user looks: the set's status.
            const QStringList left = temporariesBelow(root);
            ASSERT_EQ(left.size(), 1) << left.join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(QFileInfo(left[0]).fileName().startsWith(QLatin1String(".Nightly.zip.")));
            const QByteArray setText = readFile(setFile);
            if (cutOff) {
                EXPECT_TRUE(setText.contains(
                    "FAILURE (Destination1 FTP = CANCELLED) The broken upload .Nightly.zip."))
                    << setText.toStdString();
            } else {
                EXPECT_TRUE(setText.contains("The broken upload .Nightly.zip.")) << setText.toStdString();
            }
            if (c.deleteUnanswered) {
                // The journal lists it: the next run that reaches the server, now answering,
                // removes it.
                ASSERT_TRUE(QFile::remove(deletesUnanswered));
                const FtpLeftovers::Place server{destination.FTPHost, destination.FTPPort,
                                                 destination.FTPUser, destination.FTPFolder};
                ASSERT_TRUE(FtpLeftovers::pending(server));
                FtpLeftovers::cleanUp(server, destination.FTPPass, destination.FTPPassive, 60000);
                EXPECT_EQ(temporariesBelow(root).join(QLatin1Char('\n')).toStdString(), "");
                EXPECT_EQ(readFile(archive), earlierCopy);
            }
        } else {
            EXPECT_EQ(temporariesBelow(root).join(QLatin1Char('\n')).toStdString(), "");
        }
    }
}
