// The replace prompt on a real X display with a window manager that draws frames (openbox
// under Xvfb): once the manager has framed it, the prompt's frame leaves the restore
// window's buttons (Minimize, Pause, Cancel) in view. The offscreen platform draws frames
// of its own size and at once, so only a real manager shows where a title bar ends.
#include "RestoreTestSupport.h"
#include "RestoreWindowSteps.h"
#include "ShownWindow.h"
#include "XvfbServer.h"
#include "core/BackupSet.h"
#include "core/DefaultMessages.h"
#include "core/WaitUntil.h"
#include "core/WindowRegistry.h"
#include "core/modGeneralWriteProject.h"
#include "core/modQuillet.h"
#include "core/modSettings.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/ui/frmMainWindow.h"
#include "platform/ui/QtMessageBox.h"
#include "restore/RestoreGlobals.h"
#include "restore/ui/RestoreWindows.h"
#include "restore/ui/frmRestoring.h"
#include "restore/ui/frmSelectFiles.h"
#include "restore/ui/frmWarning.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

using namespace RestoreTest;

namespace {

constexpr char kChildMark[] = "BREVANT_PROMPT_CHILD";

// An X display of its own (Xvfb, 1024x768) with openbox drawing the window frames.
class FramedDisplay {
public:
    FramedDisplay() {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
            return;
        const QString name = startXvfb(server_);
        if (name.isEmpty())
            return;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), name);
        manager_.setProcessEnvironment(env);
        manager_.setProcessChannelMode(QProcess::MergedChannels);
        manager_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        if (!manager_.waitForStarted(10000))
            return;
        name_ = name;
    }
    ~FramedDisplay() { endProcesses({&manager_, &server_}); }
    FramedDisplay(const FramedDisplay&) = delete;
    FramedDisplay& operator=(const FramedDisplay&) = delete;

    // The display's name (":N"), or "" when it could not be made here.
    QString name() const { return name_; }
    // Whether the window manager still runs.
    bool managed() const { return manager_.state() == QProcess::Running; }

private:
    QProcess server_;
    QProcess manager_;
    QString name_;
};

QString describe(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The restore window's button row in screen coordinates: what must stay in view.
QRect buttonRow(const frmRestoring* window) {
    QRect row;
    for (const QPushButton* b : {window->cmdMin, window->cmdPause, window->cmdClose})
        if (b->isVisible())
            row |= QRect(b->mapToGlobal(QPoint(0, 0)), b->size());
    return row;
}

} // namespace

// Run by the test below in a process of its own on the framed display: a restore meets
// a file that is there, and the prompt's frame, once the manager has framed it and it has
// come to rest, is checked against the restore window's buttons.
TEST(ReplacePromptChild, DISABLED_StaysClearOfTheButtonsOnceFramed) {
    if (qEnvironmentVariable(kChildMark).isEmpty())
        GTEST_SKIP() << "run by the test below on a display of its own";
    ASSERT_EQ(qEnvironmentVariable("QT_QPA_PLATFORM"), "xcb");
    modLanguages::LoadDefaultMessages();
    WindowRegistry::clear();
    RestoreWindows::registerAll();
    QTemporaryDir dir;
    const Sources sources = makeSources(dir.path() + "/src");
    const QString version = dir.path() + "/dest/v1";
    ASSERT_TRUE(makePerFileVersion(sources, version, 0, QString()));
    LoadedSet = BackupSet{};
    LoadedSet.ItemName = "Daily";
    ASSERT_TRUE(writeFileList("Daily", sources));
    for (const auto& [path, bytes] : sources)
        ASSERT_TRUE(writeFile(path, "the user's own"));

    const QPointer<frmRestoring> restoring = restoreFromSelection(version);
    ASSERT_FALSE(restoring.isNull());

    // The run asks from inside its own wait: the prompt is watched from the event loop
    // until the manager has framed it (its frame larger than its inside) and it has been
    // still for a while; then its frame is taken and No to All keeps the user's files.
    QPointer<frmWarning> prompt;
    QRect frame, buttons, screen;
    bool taken = false;
    QElapsedTimer still;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!prompt)
            prompt = shownWindow<frmWarning>();
        if (taken || !prompt || !prompt->isVisible() || !restoring ||
            prompt->frameGeometry() == prompt->geometry())
            return;
        if (prompt->frameGeometry() != frame) {
            frame = prompt->frameGeometry();
            still.start();
            return;
        }
        if (still.elapsed() < 1000)
            return;
        taken = true;
        buttons = buttonRow(restoring);
        screen = prompt->screen()->geometry();
        std::printf("restore window frame %s, buttons %s, prompt frame %s\n",
                    qPrintable(describe(restoring->frameGeometry())), qPrintable(describe(buttons)),
                    qPrintable(describe(frame)));
        std::fflush(stdout);
        prompt->Command1->click();
    });
    watch.start(20);
    // The minutes only guard against a run that never ends.
    ASSERT_TRUE(restoreEnds(restoring, 120000));
    watch.stop();
    ASSERT_TRUE(taken) << "the prompt was never framed and still";
    ASSERT_FALSE(buttons.isEmpty());
    EXPECT_FALSE(frame.intersects(buttons)) << "prompt frame " << describe(frame).toStdString()
                                            << " over the buttons " << describe(buttons).toStdString();
    EXPECT_TRUE(screen.contains(frame)) << describe(frame).toStdString();
    for (const auto& [path, bytes] : sources)
        EXPECT_EQ(readFile(path), "the user's own") << path.toStdString();
    restoring->cmdClose->click();
    WindowRegistry::clear();
}

// Run by the test below in a process of its own on the framed display: while the prompt
// asks, the user clicks the main window (it comes over the restore windows) and its Backup,
// which a real message box refuses; once the box is closed, the prompt has the keyboard
// again, in front, and is still waiting for an answer.
TEST(ReplacePromptChild, DISABLED_ARefusalLeavesThePromptInFront) {
    if (qEnvironmentVariable(kChildMark).isEmpty())
        GTEST_SKIP() << "run by the test below on a display of its own";
    ASSERT_EQ(qEnvironmentVariable("QT_QPA_PLATFORM"), "xcb");
    loadProgramInEnglish();
    QtMessageBox::install();
    WindowRegistry::clear();
    RestoreWindows::registerAll();
    QTemporaryDir dir;
    const Sources sources = makeSources(dir.path() + "/src");
    const QString version = dir.path() + "/dest/v1";
    ASSERT_TRUE(makePerFileVersion(sources, version, 0, QString()));
    ASSERT_TRUE(writeDailySet(sources, dir.path() + "/dest"));
    for (const auto& [path, bytes] : sources)
        ASSERT_TRUE(writeFile(path, "the user's own"));

    std::unique_ptr<frmMainWindow> main = mainWindowWithTheSetClicked();
    ASSERT_TRUE(main != nullptr);
    ASSERT_EQ(LoadedSet.ItemName, "Daily");

    const QPointer<frmRestoring> restoring = restoreFromSelection(version);
    ASSERT_FALSE(restoring.isNull());

    // The real message box is closed with its OK once it has the keyboard.
    QString refusal;
    QTimer closeBox;
    QObject::connect(&closeBox, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            box && box->isActiveWindow() && refusal.isEmpty()) {
            refusal = box->text();
            box->button(QMessageBox::Ok)->click();
        }
    });
    closeBox.start(100);
    // The run asks from inside its own wait: the steps go from the event loop.
    enum class Step { WaitForPrompt, MainToFront, Press, Look, Done } step = Step::WaitForPrompt;
    QPointer<frmWarning> prompt;
    QString activeAfter;
    QElapsedTimer since;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* active = QApplication::activeWindow();
        switch (step) {
        case Step::WaitForPrompt:
            if (auto* shown = shownWindow<frmWarning>();
                shown && !shown->logic.answered() && shown->isActiveWindow()) {
                prompt = shown;
                step = Step::MainToFront;
            }
            break;
        case Step::MainToFront: // the user clicks on the main window
            main->raise();
            main->activateWindow();
            since.start();
            step = Step::Press;
            break;
        case Step::Press:
            if (active != main.get()) {
                if (since.elapsed() > 60000) { // the manager never gave it the keyboard
                    activeAfter = QStringLiteral("main window never active");
                    step = Step::Done;
                    if (prompt)
                        prompt->Command1->click();
                }
                break;
            }
            step = Step::Look;
            main->cmdBackup->click(); // the box's own loop runs in here
            since.start();
            break;
        case Step::Look:
            // The prompt's activation arrives after the box has gone, later on a loaded
            // machine: wait for it, bounded, before reading who has the keyboard.
            if (active != prompt.data() && since.elapsed() < 60000)
                break;
            activeAfter = active ? active->objectName() : QStringLiteral("none");
            step = Step::Done;
            if (prompt)
                prompt->Command1->click(); // No to All: the user's files stay
            break;
        case Step::Done:
            break;
        }
    });
    watch.start(20);
    // The minutes only guard against a run that never ends.
    ASSERT_TRUE(restoreEnds(restoring, 120000));
    watch.stop();
    closeBox.stop();
    std::printf("refusal \"%s\", then active: %s\n", qPrintable(refusal), qPrintable(activeAfter));
    std::fflush(stdout);
    EXPECT_EQ(refusal.toStdString(), "A restore is running. Start the backup once it has ended.");
    EXPECT_EQ(activeAfter.toStdString(), "frmWarning");
    EXPECT_FALSE(ReplaceAnsweredByDefault);
    for (const auto& [path, bytes] : sources)
        EXPECT_EQ(readFile(path), "the user's own") << path.toStdString();
    restoring->cmdClose->click();
    main.reset();
    WindowRegistry::clear();
}

namespace {

// Runs the child test `name` in a process of its own on `display`; its whole output and
// whether it passed.
std::pair<bool, std::string> runChild(const FramedDisplay& display, const QString& name) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("BREVANT_TEST_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), display.name());
    env.insert(QLatin1String(kChildMark), QStringLiteral("1"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // The X keyboard library reads names without an ending zero, which the address
    // checker's strict string checks take for an overflow.
    const QString checks = env.value(QStringLiteral("ASAN_OPTIONS"));
    if (!checks.isEmpty())
        env.insert(QStringLiteral("ASAN_OPTIONS"), checks + QStringLiteral(":strict_string_checks=0"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=ReplacePromptChild.") + name,
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    if (!child.waitForStarted(10000))
        return {false, "the child did not start"};
    QByteArray output;
    // The minutes only guard against a child that hangs.
    const bool ended = waitUntil(
        [&] {
            output += child.readAll();
            return child.state() == QProcess::NotRunning;
        },
        180000);
    output += child.readAll();
    if (!ended) {
        child.kill();
        child.waitForFinished(5000);
        return {false, "the child hung:\n" + output.toStdString()};
    }
    const bool passed = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 &&
                        output.contains("[  PASSED  ] 1 test");
    return {passed, output.toStdString()};
}

} // namespace

TEST(ReplacePromptOnDisplay, StaysClearOfTheRestoreWindowsButtonsUnderAWindowManager) {
    FramedDisplay display;
    if (display.name().isEmpty())
        GTEST_SKIP() << "needs Xvfb and openbox";
    const auto [passed, output] = runChild(display, "DISABLED_StaysClearOfTheButtonsOnceFramed");
    EXPECT_TRUE(display.managed()) << "the window manager ended early";
    EXPECT_TRUE(passed) << output;
}

TEST(ReplacePromptOnDisplay, ACommandRefusedDuringTheRestoreLeavesThePromptInFrontUnderAWindowManager) {
    FramedDisplay display;
    if (display.name().isEmpty())
        GTEST_SKIP() << "needs Xvfb and openbox";
    const auto [passed, output] = runChild(display, "DISABLED_ARefusalLeavesThePromptInFront");
    EXPECT_TRUE(display.managed()) << "the window manager ended early";
    EXPECT_TRUE(passed) << output;
}
