// The progress window: its closing countdown, its upload text, how it follows the main
// window, and its widget (offscreen) with its registrations.
#include "RunTestSupport.h"
#include "ScriptedMessageBoxes.h"

#include "core/WindowRegistry.h"
#include "core/modLanguageForms.h"
#include "engine/ui/EngineWindows.h"
#include "engine/ui/frmProcessing.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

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
    // Closing always logs the stop line and leaves the cancel request set.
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
    w->tmrClose_Timer();
    w->tmrClose_Timer();
    w->setStatus("Backup Successful");
    EXPECT_EQ(ProgressWindow::load(*scheduler), w); // still loaded: taken over
    w->turnOffTimer();
    EXPECT_FALSE(w->tmrClose.isActive());
    EXPECT_TRUE(w->Timer1.isActive());
    EXPECT_EQ(w->closeCaption(), "Cancel");
    EXPECT_EQ(w->statusText(), "");
    EXPECT_EQ(w->caption(), "Please wait...");
    EXPECT_EQ(w->countdown(), 15);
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

} // namespace
