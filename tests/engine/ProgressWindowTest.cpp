// The progress window: its closing countdown, its upload text, how it follows the main
// window, its widget (offscreen) with its registrations, and what it shows once a run
// started through it has ended.
#include "FileSizeLimit.h"
#include "RunTestSupport.h"
#include "ScriptedMessageBoxes.h"

#include "core/WindowRegistry.h"
#include "core/modLanguageForms.h"
#include "engine/run/ui/EngineWindows.h"
#include "engine/run/ui/frmProcessing.h"
#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>

#include <cstring>
#include <unistd.h>

#include "ScriptedMessageBoxes.h"

using namespace RunTest;

namespace {

class ProgressWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        setUpProgram();
        ProcessingTimings t = ProgressWindow::timings();
        t.startMs = 600000; // the run never starts by itself here
        t.closeMs = 600000; // the countdown is stepped by hand
        ProgressWindow::setTimings(t);
        scheduler = std::make_unique<RunScheduler>(main, fastScheduler());
        scheduler->tmrScheduler.stop();
    }
    void TearDown() override {
        scheduler.reset();
        ProgressWindow::releaseAll();
    }

    TestMainWindow main;
    std::unique_ptr<RunScheduler> scheduler;
};

TEST_F(ProgressWindowTest, TheCountdownClosesTheWindowAtZero) {
    frmProcessingLogic* w = ProgressWindow::load(*scheduler);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->closeCaption(), "Cancel");
    QStringList captions, buttons;
    while (ProgressWindow::loaded()) {
        w->tmrClose_Timer();
        if (ProgressWindow::loaded()) {
            captions << w->caption();
            buttons << w->closeCaption();
        }
    }
    ASSERT_EQ(captions.size(), 14);
    EXPECT_EQ(captions.first(), " (closing in 14 seconds)");
    EXPECT_EQ(captions[12], " (closing in 2 seconds)");
    EXPECT_EQ(captions.last(), " (closing in 1 second)");
    EXPECT_EQ(buttons.first(), "Close (14)");
    EXPECT_EQ(buttons.last(), "Close (1)");
    // Its run never began: closing it cancels that run, logs the stop line and leaves the
    // cancel request set.
    EXPECT_TRUE(statusLog().contains("=======BACKUP CANCEL/STOP BUTTON PRESSED========="));
    EXPECT_TRUE(CancelRequested);
    // A window closed before its run began counts as an ended run.
    EXPECT_TRUE(RunFinished);

    // A load while the cancel request is still set unloads at once.
    EXPECT_EQ(ProgressWindow::load(*scheduler), nullptr);
}

TEST_F(ProgressWindowTest, ANewRunInAWindowStillCountingDownStartsAfresh) {
    frmProcessingLogic* w = ProgressWindow::load(*scheduler);
    ASSERT_NE(w, nullptr);
    w->Timer1.stop();
    w->setStatus("Backup Successful");
    w->showRunEnded("Daily Docs", true);
    w->tmrClose_Timer();
    w->tmrClose_Timer();
    EXPECT_EQ(w->caption(), "Daily Docs (closing in 13 seconds)");
    EXPECT_FALSE(w->pauseEnabled());
    EXPECT_EQ(ProgressWindow::load(*scheduler), w); // still loaded: taken over
    w->turnOffTimer();
    EXPECT_FALSE(w->tmrClose.isActive());
    EXPECT_TRUE(w->Timer1.isActive());
    EXPECT_EQ(w->closeCaption(), "Cancel");
    EXPECT_EQ(w->statusText(), "");
    EXPECT_EQ(w->caption(), "Please wait...");
    EXPECT_EQ(w->labelText(), "Please wait while processing the backup set...");
    EXPECT_EQ(w->countdown(), 15);
    EXPECT_FALSE(w->runEnded());
    EXPECT_TRUE(w->pauseEnabled());

    // The countdown's close lets events through before it unloads: a next run that takes
    // the window over in them keeps it, armed and with no cancel of its own.
    w->Timer1.stop();
    w->showRunEnded("Daily Docs", true);
    RunFinished = false;
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(ProgressWindow::load(*scheduler), w);
        ClearCancelRequested();
        w->turnOffTimer();
    });
    w->cmdClose_Click();
    EXPECT_EQ(ProgressWindow::loaded(), w);
    EXPECT_TRUE(w->Timer1.isActive());
    EXPECT_FALSE(RunFinished);
    EXPECT_FALSE(w->CancelPressed);
    EXPECT_FALSE(CancelRequested);
}

TEST_F(ProgressWindowTest, UploadProgressShowsAPercentOrTheBytes) {
    frmProcessingLogic* w = ProgressWindow::load(*scheduler);
    ASSERT_NE(w, nullptr);
    struct Case {
        qint64 size, done;
        const char* text;
    };
    const Case cases[] = {
        {1000, 500, "50% Uploaded."},
        {200, 5, "2% Uploaded."},
        {200, 7, "4% Uploaded."},
        {0, 1234, "1234 Bytes Uploaded"},
        {100, 5000000, "5000000 Bytes Uploaded"},
    };
    for (const Case& c : cases) {
        w->lngFileSize = c.size;
        w->m_ftpClient_OnDataTransferProgress(c.done);
        EXPECT_EQ(w->statusText(), c.text);
    }
}

TEST_F(ProgressWindowTest, TheRarelyUsedRoutinesDoWhatTheySay) {
    frmProcessingLogic* w = ProgressWindow::load(*scheduler);
    ASSERT_NE(w, nullptr);
    // Timer2 runs from the load; the countdown stops it.
    EXPECT_TRUE(w->Timer2.isActive());
    EXPECT_EQ(w->Timer2.interval(), 50);
    w->Timer1.stop();
    w->tmrClose_Timer();
    EXPECT_FALSE(w->Timer2.isActive());

    // The upload rate since the upload step began.
    Clock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(10, 0, 10)));
    w->UploadStartTime = QTime(10, 0, 0).msecsSinceStartOfDay() / 1000.0;
    w->ShowUploadRate(5 * 1024 * 1024, 20 * 1024 * 1024);
    EXPECT_EQ(w->UploadRate, "512.00");
    EXPECT_EQ(w->statusText(), "Uploading file... (5120Kb of 20480Kb)");
    w->ShowUploadRate(1024, 20 * 1024 * 1024);
    EXPECT_EQ(w->UploadRate, ".10");
    Clock::reset();

    {
        ScriptedMessageBoxes boxes;
        w->ShowFtpError(550, "Not found");
        ASSERT_EQ(boxes.asked.size(), 1);
        EXPECT_EQ(boxes.asked[0].text, "FTP Error:-\r\nError Code 550\r\n Description Not found");
        EXPECT_EQ(boxes.asked[0].icon(), MsgBox::vbCritical);
        EXPECT_EQ(FailureReason, "FTP Error");
    }

    // Without a client the forced disconnect only logs.
    CancelRequested = false;
    w->ForceDisconnectFTP();
    EXPECT_TRUE(statusLog().contains("Upload File: Greater Disconnect"));
}

TEST_F(ProgressWindowTest, TheWindowFollowsTheMainWindow) {
    main.visible = false;
    frmProcessingLogic* w = ProgressWindow::load(*scheduler);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->isVisible());
    main.visible = true;
    w->Timer3_Timer();
    EXPECT_TRUE(w->isVisible());

    w->cmdMin_Click();
    EXPECT_TRUE(main.minimized);
    EXPECT_FALSE(main.visible);
    EXPECT_TRUE(w->isMinimized());
    w->Timer3_Timer();
    EXPECT_FALSE(w->isVisible());

    // The main window comes back from the tray: the progress window is restored with it.
    main.visible = true;
    main.minimized = false;
    w->Timer3_Timer();
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->isMinimized());

    // A minimised main window goes back to its last state while this one is not minimised.
    main.minimized = true;
    w->Timer3_Timer();
    EXPECT_EQ(main.lastStateRestores, 1);
    EXPECT_FALSE(main.minimized);
}

TEST_F(ProgressWindowTest, TheWidgetShowsTheWindowAndIsRegistered) {
    EngineWindows::registerAll();
    EXPECT_TRUE(WindowRegistry::has("frmProcessing"));
    ASSERT_TRUE(modLanguages::HasFormLoader("frmProcessing"));
    const auto forms = modLanguages::LoadAllForms();
    bool listed = false;
    for (const auto& f : forms)
        if (f->formName() == "frmProcessing") {
            listed = true;
            QStringList names;
            for (const TranslatableControl& c : f->translatableControls())
                names << c.kind + ":" + c.name;
            EXPECT_EQ(names, (QStringList{"Label:lblLabel", "TextBox:lblStatus", "CommandButton:cmdMin",
                                          "CommandButton:cmdPause", "CommandButton:cmdClose", "Label:lblTime",
                                          "ListBox:List1"}));
        }
    EXPECT_TRUE(listed);

    frmProcessingLogic* w = ProgressWindow::load(*scheduler);
    ASSERT_NE(w, nullptr);
    auto* widget = dynamic_cast<frmProcessing*>(w->view());
    ASSERT_NE(widget, nullptr);
    // The manual start shows it modally; the test closes it from a timer.
    QTimer::singleShot(50, [&] {
        EXPECT_TRUE(widget->isVisible());
        EXPECT_TRUE(widget->isModal());
        EXPECT_EQ(widget->windowTitle(), "Please wait...");
        w->setStatus("[Organizing files]\r\nsecond line");
        EXPECT_EQ(widget->lblStatus->toPlainText(), "[Organizing files]\nsecond line");
        w->tmrClose_Timer();
        EXPECT_EQ(widget->cmdClose->text(), "Close (14)");
        EXPECT_EQ(widget->windowTitle(), " (closing in 14 seconds)");
        widget->cmdClose->click();
    });
    w->showModally();
    EXPECT_EQ(ProgressWindow::loaded(), nullptr);
    EXPECT_FALSE(widget->isVisible());
}

// The status box keeps the place the user scrolled to while its text stays the same (the
// window's own refreshes come every second); a new text scrolls to its end. Pause after
// the run's end shows nothing while the window counts down.
TEST_F(ProgressWindowTest, TheStatusBoxKeepsItsScrollPlaceAndPauseAfterTheRunDoesNothing) {
    EngineWindows::registerAll();
    frmProcessingLogic* w = ProgressWindow::load(*scheduler);
    ASSERT_NE(w, nullptr);
    auto* widget = dynamic_cast<frmProcessing*>(w->view());
    ASSERT_NE(widget, nullptr);
    QStringList lines;
    for (int i = 1; i <= 40; ++i)
        lines << QString("Could not copy /home/user/file%1.txt: Permission denied").arg(i);
    const QString reason = lines.join("\r\n");
    w->setStatus(reason);
    QScrollBar* bar = widget->lblStatus->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());

    bar->setValue(0); // the user scrolls back to the first line
    w->Timer3_Timer();
    w->setStatus(reason);
    w->tmrClose_Timer();
    EXPECT_EQ(bar->value(), 0);
    w->setStatus(reason + "\r\nOne more line");
    EXPECT_EQ(bar->value(), bar->maximum());

    ScriptedMessageBoxes boxes;
    ASSERT_FALSE(w->running());
    widget->cmdPause->click();
    w->cmdPause_Click();
    EXPECT_TRUE(boxes.asked.isEmpty());
    w->cmdClose_Click();
}

// The text a person sees in a text box without scrolling: from the first line wholly
// inside it to the last.
QString visibleText(QPlainTextEdit* box) {
    QTextCursor c(box->document());
    int from = -1, to = -1;
    for (;;) {
        const QRect r = box->cursorRect(c);
        if (r.top() >= 0 && r.bottom() < box->viewport()->height()) {
            QTextCursor line = c;
            line.movePosition(QTextCursor::StartOfLine);
            if (from < 0)
                from = line.position();
            line.movePosition(QTextCursor::EndOfLine);
            to = line.position();
        }
        const int before = c.position();
        if (!c.movePosition(QTextCursor::Down) || c.position() == before)
            break;
    }
    if (from < 0)
        return {};
    QTextCursor seen(box->document());
    seen.setPosition(from);
    seen.setPosition(to, QTextCursor::KeepAnchor);
    return seen.selectedText().replace(QChar::ParagraphSeparator, '\n');
}

// A key pressed in a window, as the keyboard gives it: to the control that has the focus,
// from where what that control does not take goes on to the window.
void pressKey(QWidget* window, Qt::Key key) {
    QWidget* target = window->focusWidget() ? window->focusWidget() : window;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
}

// Runs started as the Backup command starts them, through the registered window.
class ProgressWindowRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        setUpProgram();
        ProcessingTimings t = ProgressWindow::timings();
        t.closeMs = 600000; // the countdown holds at 14 while the test looks
        ProgressWindow::setTimings(t);
        EngineWindows::registerAll();
        source = dir.filePath("src");
        writeFile(source + "/a.txt", "alpha\n");
        QDir().mkpath(dir.filePath("dest"));
        scheduler = std::make_unique<RunScheduler>(main, fastScheduler());
    }
    void TearDown() override {
        scheduler.reset();
        ProgressWindow::releaseAll();
        WindowRegistry::clear();
    }

    // What the window shows once its run has ended.
    struct Ended {
        QString title, label, status, statusSeen, close;
        bool red = false, pause = true, closeEnabled = false;
    };

    // A set of the source tree to one folder, selected and loaded as a click does.
    void selectSet(const QString& name, int compression, int protect = 0) {
        BackupSet set = basicSet(name);
        set.Compression = compression;
        set.ProtectData = protect;
        set.BFPassword = "pw";
        toFolder(set, dir.filePath("dest"));
        writeSet(set, {source});
        main.addRow(name);
        main.selected = main.findSetRow(name);
        ASSERT_TRUE(SetLoader::LoadBackup(main, name));
    }

    // Opens the window as the Backup command does; once the run has ended, notes what the
    // window shows and clicks its Close button (or presses `key` in it). Answers once the
    // window has closed.
    Ended runAndClose(Qt::Key key = Qt::Key_unknown) {
        Ended seen;
        QTimer watch;
        watch.setInterval(5);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            frmProcessingLogic* w = ProgressWindow::loaded();
            auto* widget = w ? dynamic_cast<frmProcessing*>(w->view()) : nullptr;
            if (!widget || !RunFinished || w->running() || !widget->isVisible())
                return;
            watch.stop();
            seen = {widget->windowTitle(),
                    widget->lblLabel->text(),
                    widget->lblStatus->toPlainText(),
                    visibleText(widget->lblStatus),
                    widget->cmdClose->text(),
                    widget->lblStatus->palette().color(QPalette::Text) == QColor(192, 0, 0),
                    widget->cmdPause->isEnabled(),
                    widget->cmdClose->isEnabled()};
            if (key == Qt::Key_unknown)
                widget->cmdClose->click();
            else
                pressKey(widget, key);
            if (ProgressWindow::loaded()) {
                ADD_FAILURE() << "the key did not close the window";
                widget->cmdClose->click();
            }
        });
        watch.start();
        RunFinished = false;
        EXPECT_EQ(WindowRegistry::open("frmProcessing"), QVariant(true));
        EXPECT_FALSE(watch.isActive()) << "the window closed before the run ended";
        EXPECT_EQ(ProgressWindow::loaded(), nullptr);
        return seen;
    }

    QTemporaryDir dir;
    QString source;
    TestMainWindow main;
    std::unique_ptr<RunScheduler> scheduler;
};

const QString kStopLine = "=======BACKUP CANCEL/STOP BUTTON PRESSED=========";

TEST_F(ProgressWindowRunTest, AfterASuccessTheWindowSaysSoAndItsCloseCancelsNothing) {
    selectSet("Daily Docs", 1);
    const Ended seen = runAndClose();
    EXPECT_EQ(seen.title, "Daily Docs (closing in 14 seconds)");
    EXPECT_EQ(seen.label, "The backup was completed successfully.");
    EXPECT_EQ(seen.status, "Backup Successful\n") << seen.status.toStdString();
    EXPECT_FALSE(seen.red);
    EXPECT_FALSE(seen.pause);
    EXPECT_TRUE(seen.closeEnabled);
    EXPECT_EQ(seen.close, "Close (14)");
    EXPECT_EQ(statsValue("Daily Docs", "Status"), "Success");
    EXPECT_FALSE(statusLog().contains(kStopLine));
}

// A file that does not fit the destination (a write beyond the size the process may
// write fails as a full disk does): the reason stands first, in view, above the list of
// the copies that failed.
TEST_F(ProgressWindowRunTest, AfterAFailureTheReasonIsInViewWithoutScrolling) {
    // Long folder names, so that the reason and the failed copy take several lines.
    const QString deep =
        source + "/" + QString("Quarterly Reports of the Northern Region ").repeated(3).trimmed();
    writeFile(deep + "/Big.dat", bytes(70000, 3));
    selectSet("Big", 0);
    const QString tooLarge = QString::fromLocal8Bit(std::strerror(EFBIG));
    Ended seen;
    {
        FileSizeLimit limit(32 * 1024);
        seen = runAndClose();
    }
    EXPECT_EQ(seen.title, "Big (closing in 14 seconds)");
    EXPECT_EQ(seen.label, "The backup could not be completed successfully.");
    EXPECT_TRUE(seen.red);
    const QString reason = "Could not copy " + deep + "/Big.dat: ";
    ASSERT_TRUE(seen.status.startsWith(reason)) << seen.status.toStdString();
    const QString firstLine = seen.status.section('\n', 0, 0);
    EXPECT_TRUE(firstLine.contains(tooLarge)) << firstLine.toStdString();
    EXPECT_TRUE(seen.statusSeen.startsWith(firstLine)) << seen.statusSeen.toStdString();
    EXPECT_FALSE(seen.pause);
    EXPECT_TRUE(seen.closeEnabled);
    EXPECT_EQ(seen.close, "Close (14)");
    EXPECT_TRUE(statsValue("Big", "Status").startsWith("FAILURE " + reason));
    EXPECT_FALSE(statusLog().contains(kStopLine));
}

// Once the run has ended, Enter and Escape close the window as its Close button does.
TEST_F(ProgressWindowRunTest, AfterTheRunEnterAndEscapeCloseTheWindow) {
    selectSet("Keys", 1);
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        const Ended seen = runAndClose(key);
        EXPECT_EQ(seen.close, "Close (14)");
    }
    EXPECT_EQ(statusLog().count("Overall Status: Success"), 3);
    EXPECT_FALSE(statusLog().contains(kStopLine));
}

// Pause holds the run until its box is closed: what the worker threads write (the archive
// they pack, the container they encrypt) does not grow while the box is open, and once it
// is closed the run goes on to its end. The end of the process while the box is open (the
// box closes as the main loop ends) ends the run at once, as a cancel.
TEST_F(ProgressWindowRunTest, PauseHoldsTheWorkersUntilItsBoxIsClosed) {
    writeFile(source + "/big.bin", bytes(qint64(160) << 20, 9));
    const QString tmp = AppPaths::tmpFolder();
    // What the step writes so far: the archive is built in a folder of its own below tmp,
    // the container beside its name in tmp.
    const auto written = [&](bool encrypting) {
        qint64 n = 0;
        QDirIterator it(tmp, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            const bool below = it.fileInfo().absolutePath() != QFileInfo(tmp).absoluteFilePath();
            if (encrypting ? (!below && it.fileName().endsWith(".part")) : below)
                n += it.fileInfo().size();
        }
        return n;
    };
    // Events go on while a real box is open.
    const auto pumpFor = [](int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    // The other threads of the process (the step's workers) as the system sees them: how
    // many are not asleep, and how often they went to sleep of their own accord (a thread
    // held by the pause looks at it again about every 20 ms and sleeps on).
    struct Threads {
        int awake = 0;
        qint64 sleeps = 0;
    };
    const auto otherThreads = [] {
        Threads t;
        const QString self = QString::number(gettid());
        const QDir tasks("/proc/self/task");
        for (const QString& id : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile status(tasks.filePath(id + "/status"));
            if (id == self || !status.open(QIODevice::ReadOnly))
                continue; // this thread, or one that has ended
            for (const QByteArray& line : status.readAll().split('\n')) {
                const QList<QByteArray> words = line.simplified().split(' ');
                if (words.value(0) == "State:")
                    t.awake += words.value(1) != "S";
                else if (words.value(0) == "voluntary_ctxt_switches:")
                    t.sleeps += words.value(1).toLongLong();
            }
        }
        return t;
    };
    const auto unhook = qScopeGuard([] { MsgBox::setHandler({}); });
    struct Row {
        bool encrypting;
        bool ending;
    };
    int round = 0;
    for (const Row r : {Row{false, false}, Row{false, true}, Row{true, false}}) {
        SCOPED_TRACE(std::string(r.encrypting ? "encrypting" : "packing") +
                     (r.ending ? ", the process ends while paused" : ", paused, then on"));
        const QString name = QString("Pause%1").arg(++round);
        selectSet(name, 1, r.encrypting ? 1 : 0);
        qint64 before = -1, after = -1;
        int asked = 0;
        MsgBox::setHandler([&](const MsgBox::Request& box) {
            if (box.text != "Paused.  Click OK to continue.")
                return MsgBox::defaultAnswer(box);
            ++asked;
            // The pieces under way when the box opened end: wait, bounded, until every other
            // thread is asleep with what is written unchanged, twice.
            QElapsedTimer waited;
            waited.start();
            int quiet = 0;
            while (quiet < 2 && waited.elapsed() < 120000) {
                pumpFor(10);
                if (otherThreads().awake > 0)
                    continue;
                const qint64 now = written(r.encrypting);
                quiet = now == before ? quiet + 1 : 1;
                before = now;
            }
            EXPECT_EQ(quiet, 2) << "the step's threads did not come to rest";
            // Then the held threads look at the pause again and again while nothing more is
            // written.
            const qint64 sleeps = otherThreads().sleeps;
            waited.restart();
            while ((waited.elapsed() < 700 || otherThreads().sleeps < sleeps + 35) &&
                   waited.elapsed() < 120000)
                pumpFor(10);
            EXPECT_GE(otherThreads().sleeps, sleeps + 35) << "no held thread looked at the pause";
            after = written(r.encrypting);
            if (r.ending)
                BeginProcessEnd();
            return int(MsgBox::vbOK);
        });
        QTimer pause;
        pause.setInterval(2);
        QObject::connect(&pause, &QTimer::timeout, [&] {
            frmProcessingLogic* w = ProgressWindow::loaded();
            auto* widget = w ? dynamic_cast<frmProcessing*>(w->view()) : nullptr;
            if (widget && w->running() && written(r.encrypting) > 0) {
                pause.stop();
                widget->cmdPause->click();
            }
        });
        pause.start();
        QElapsedTimer took;
        took.start();
        if (!r.ending) {
            runAndClose();
            EXPECT_EQ(statsValue(name, "Status"), "Success");
        } else {
            RunFinished = false;
            WindowRegistry::open("frmProcessing");
            EXPECT_TRUE(RunFinished);
            EXPECT_LT(took.elapsed(), 60000) << "the run did not end once the box closed";
            EXPECT_TRUE(statusLog().contains("BACKUP WAS CANCELLED"));
            EXPECT_TRUE(versionLines(name).isEmpty());
            EXPECT_EQ(written(r.encrypting), 0) << "the step's temporary stayed";
            ProcessEnding = false;
            CancelRequested = false;
            ProgressWindow::releaseAll();
        }
        EXPECT_FALSE(pause.isActive()) << "the step ended before it wrote anything";
        EXPECT_EQ(asked, 1);
        EXPECT_GT(before, 0);
        EXPECT_EQ(after, before) << "the step went on while the box was open";
    }
}

TEST_F(ProgressWindowRunTest, CancelClosesTheWindowAtOnceAndIsLoggedAsACancel) {
    for (int i = 0; i < 300; ++i)
        writeFile(source + QString("/many/f%1.txt").arg(i), bytes(2000, i));
    selectSet("Stop", 0);
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        frmProcessingLogic* w = ProgressWindow::loaded();
        auto* widget = w ? dynamic_cast<frmProcessing*>(w->view()) : nullptr;
        if (widget && w->running() && w->statusText().startsWith("[Moving files to the backup location] ")) {
            watch.stop();
            // While the run goes on, no key cancels it.
            for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return})
                pressKey(widget, key);
            EXPECT_TRUE(widget->isVisible());
            EXPECT_FALSE(CancelRequested);
            EXPECT_TRUE(widget->cmdPause->isEnabled());
            EXPECT_EQ(widget->cmdClose->text(), "Cancel");
            widget->cmdClose->click();
            EXPECT_FALSE(widget->isVisible());
        }
    });
    watch.start();
    RunFinished = false;
    WindowRegistry::open("frmProcessing");
    EXPECT_FALSE(watch.isActive()) << "the run ended before it was cancelled";
    EXPECT_EQ(ProgressWindow::loaded(), nullptr);
    EXPECT_TRUE(RunFinished);
    EXPECT_TRUE(statsValue("Stop", "Status").startsWith("FAILURE "))
        << statsValue("Stop", "Status").toStdString();
    EXPECT_EQ(statusLog().count(kStopLine), 1);
}

} // namespace
