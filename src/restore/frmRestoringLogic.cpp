#include "restore/frmRestoringLogic.h"

#include "core/Globals.h"
#include "core/WindowRegistry.h"
#include "core/clsLanguages.h"
#include "core/modErrHandler.h"
#include "core/modGeneralLog.h"
#include "ftp/clsFtpClient.h"
#include "platform/MessageBox.h"
#include "platform/PauseGate.h"
#include "restore/RestoreGlobals.h"
#include "restore/RestorePorts.h"
#include "restore/RestoreWork.h"

namespace {
QPointer<frmRestoringLogic> currentWindow;
int g_startDelayMs = 250;
} // namespace

void frmRestoringLogic::setStartDelayMs(int ms) {
    g_startDelayMs = ms;
}

int frmRestoringLogic::startDelayMs() {
    return g_startDelayMs;
}

frmRestoringLogic::frmRestoringLogic(RestoringView& view, QObject* parent) : QObject(parent), view_(view) {
    Timer1.setInterval(g_startDelayMs);
    Timer3.setInterval(1000);
    tmrClose.setInterval(1000);
    timFTP.setInterval(1000);
    timStatus.setInterval(100);
    connect(&Timer1, &QTimer::timeout, this, &frmRestoringLogic::Timer1_Timer);
    connect(&Timer3, &QTimer::timeout, this, &frmRestoringLogic::Timer3_Timer);
    connect(&tmrClose, &QTimer::timeout, this, &frmRestoringLogic::tmrClose_Timer);
    connect(&timFTP, &QTimer::timeout, this, &frmRestoringLogic::timFTP_Timer);
    connect(&timStatus, &QTimer::timeout, this, &frmRestoringLogic::timStatus_Timer);
    // The restore window that is open stays the one the other windows reach.
    if (!currentWindow || currentWindow->closed_)
        currentWindow = this;
}

frmRestoringLogic::~frmRestoringLogic() {
    endStarting();
    if (mFTP)
        delete mFTP.data();
}

void frmRestoringLogic::endStarting() {
    if (!starting_)
        return;
    starting_ = false;
    if (!running_)
        RestoreState::setRunning(false);
}

frmRestoringLogic* frmRestoringLogic::current() {
    return currentWindow && !currentWindow->closed_ ? currentWindow.data() : nullptr;
}

void frmRestoringLogic::setStatus(const QString& text) {
    status_ = text;
    view_.showStatus(text);
}

void frmRestoringLogic::closeForm() {
    endStarting();
    Timer1.stop();
    Timer3.stop();
    tmrClose.stop();
    timFTP.stop();
    timStatus.stop();
    if (!closed_) {
        closed_ = true;
        view_.closeWindow();
    }
}

void frmRestoringLogic::Form_Load() {
    try {
        if (CancelRequested) {
            closeForm();
            return;
        }
        RestoreStartRequested = 0;
        Timer1.start();
        Timer3.start();
        if (mFTP)
            mFTP->deleteLater();
        mFTP = new clsFtpClient(this);
    } catch (...) {
        closeForm();
    }
}

void frmRestoringLogic::Timer1_Timer() {
    try {
        Timer1.stop();
        if (RestoreStartRequested == -1)
            RestoreBackup();
        else
            closeForm();
    } catch (...) {
        modErrHandler::ErrorInCaught(QStringLiteral("frmRestoring.Timer1_Timer"));
    }
}

void frmRestoringLogic::Timer3_Timer() {
    RestoreMainWindowPort* main = RestorePorts::mainWindow();
    if (main) {
        if (main->mainWindowMinimized() && !view_.isMinimized()) {
            main->restoreMainWindowLastState();
            view_.bringToFront();
        } else if (!main->mainWindowMinimized() && view_.isMinimized()) {
            view_.setMinimized(false);
        }
    }
    view_.bringToFront();
}

void frmRestoringLogic::Form_Resize() {
    if (view_.isMinimized())
        return;
    if (RestoreMainWindowPort* main = RestorePorts::mainWindow())
        main->restoreMainWindowLastState();
}

void frmRestoringLogic::cmdMin_Click() {
    if (RestoreMainWindowPort* main = RestorePorts::mainWindow())
        main->minimizeAndHideMainWindow();
    view_.setMinimized(true);
}

void frmRestoringLogic::cmdPause_Click() {
    // Only a run that is still going can be held; after its end the window counts down.
    if (!running_ || closed_)
        return;
    // The box holds the run; the replace prompt, if it asks, waits with it rather than
    // count down to its own answer behind the box, and is in front again afterwards.
    struct PromptHeld {
        PromptHeld() {
            WindowRegistry::open(QStringLiteral("frmRestoring"), {{QStringLiteral("holdPrompt"), true}});
        }
        ~PromptHeld() {
            try {
                WindowRegistry::open(QStringLiteral("frmRestoring"), {{QStringLiteral("holdPrompt"), false}});
                WindowRegistry::open(QStringLiteral("frmRestoring"), {{QStringLiteral("toFront"), true}});
            } catch (...) {
                // nothing to let go or bring to the front
            }
        }
        PromptHeld(const PromptHeld&) = delete;
        PromptHeld& operator=(const PromptHeld&) = delete;
    } held;
    // The copying, decrypting and unpacking on the worker threads wait at the gate while
    // the box is open. Nothing is done here after the box: a cancel or the end of the
    // process meanwhile the run itself finds at its next step.
    const PauseGate::Hold hold;
    MsgBox::show(Languages.getMessages(QStringLiteral("MSG_PAUSED")), MsgBox::vbOKOnly, AppTitle);
}

void frmRestoringLogic::cmdClose_Click() {
    try {
        if (cancelling_ && !runEnded_)
            return; // the run is stopping
        // Closing the window once its run has ended cancels nothing.
        if (!runEnded_)
            modGeneral::LogEvent(
                QStringLiteral("============RESTORE CANCEL/STOP BUTTON PRESSED==============="));
        CancelRequested = true;
        if (running_)
            userCancelled_ = true;
        if (mFTP) {
            clsFtpClient* client = mFTP.data();
            mFTP.clear();
            client->CancelAsyncMethod();
            client->deleteLater();
        }
        if (running_ && !runEnded_) {
            // The window stays, alive, until the run has stopped at its next check point
            // and shows what was and was not restored; its countdown then closes it.
            cancelling_ = true;
            heading_ = QStringLiteral("Cancelling the restore...");
            view_.showCancelling(heading_);
            return;
        }
        RestoreWork::pumpEvents();
        Timer1.stop();
        Timer3.stop();
        tmrClose.stop();
        closeForm();
    } catch (...) {
        modErrHandler::ErrorInCaught(QStringLiteral("frmRestoring.cmdClose_Click"));
    }
}

void frmRestoringLogic::dismiss() {
    closeForm();
}

void frmRestoringLogic::tmrClose_Timer() {
    try {
        if (closed_)
            return;
        tmrClose.start();
        --lblTime_;
        if (lblTime_ <= 0) {
            cmdClose_Click();
            return;
        }
        closeCaption_ =
            QStringLiteral("%1 (%2)").arg(Languages.getMessages(QStringLiteral("MSG_CLOSE"))).arg(lblTime_);
        view_.showCloseButton(closeCaption_);
        title_ = (runEnded_ ? setName : QString()) + Languages.getMessages(QStringLiteral("MSG_CLOSING1")) +
                 QString::number(lblTime_) +
                 Languages.getMessages(lblTime_ > 1 ? QStringLiteral("MSG_CLOSING2")
                                                    : QStringLiteral("MSG_CLOSING3"));
        view_.showTitle(title_);
    } catch (...) {
        modErrHandler::ErrorInCaught(QStringLiteral("frmRestoring.tmrClose_Timer"));
    }
}

void frmRestoringLogic::showRunEnded(bool succeeded, bool keptByChoice) {
    runEnded_ = true;
    if (!succeeded)
        heading_ = QStringLiteral("The restore could not be completed successfully.");
    else if (keptByChoice)
        heading_ =
            QStringLiteral("The restore was completed successfully; the files you chose to keep were not "
                           "replaced.");
    else
        heading_ = QStringLiteral("The restore was completed successfully.");
    if (!closed_)
        view_.showRunEnded(heading_);
}

void frmRestoringLogic::showRunCancelled() {
    runEnded_ = true;
    heading_ = QStringLiteral("The restore was cancelled.");
    if (closed_)
        return;
    view_.showRunEnded(heading_);
    tmrClose_Timer();
}

void frmRestoringLogic::turnOnTimer() {
    if (closed_)
        return;
    Timer1.start();
    // A restore that is asked for counts as running from now on, not only from the start
    // tick: no backup or other restore may begin in between.
    if (RestoreStartRequested == -1 && !starting_ && !running_) {
        starting_ = true;
        RestoreState::setRunning(true);
    }
}

void frmRestoringLogic::turnOffOnTopTimer() {
    Timer3.stop();
}

void frmRestoringLogic::turnOnOnTopTimer() {
    if (!closed_)
        Timer3.start();
}
