#include "engine/run/frmProcessingLogic.h"

#include "core/Globals.h"
#include "core/WaitUntil.h"
#include "core/clsLanguages.h"
#include "core/modErrHandler.h"
#include "core/modGeneralLog.h"
#include "engine/ftp/FtpLogIns.h"
#include "engine/run/BackupRun.h"
#include "engine/schedule/RunScheduler.h"
#include "engine/schedule/SchedulerPort.h"
#include "mail/MailHooks.h"
#include "platform/MessageBox.h"
#include "platform/PauseGate.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cmath>
#include <vector>

frmProcessingLogic::frmProcessingLogic(RunScheduler& scheduler, const ProcessingTimings& t)
    : timings(t), scheduler_(scheduler) {
    Timer1.setInterval(timings.startMs);
    Timer1.setSingleShot(true);
    tmrScheduler.setInterval(timings.dueCheckMs);
    Timer3.setInterval(timings.followMs);
    Timer2.setInterval(50);
    timFTP.setInterval(timings.ftpWatchMs);
    tmrClose.setInterval(timings.closeMs);
    connect(&Timer1, &QTimer::timeout, this, &frmProcessingLogic::Timer1_Timer);
    connect(&tmrScheduler, &QTimer::timeout, this, &frmProcessingLogic::tmrScheduler_Timer);
    connect(&Timer3, &QTimer::timeout, this, &frmProcessingLogic::Timer3_Timer);
    connect(&Timer2, &QTimer::timeout, this, &frmProcessingLogic::Timer2_Timer);
    connect(&timFTP, &QTimer::timeout, this, &frmProcessingLogic::timFTP_Timer);
    connect(&tmrClose, &QTimer::timeout, this, &frmProcessingLogic::tmrClose_Timer);
}

frmProcessingLogic::~frmProcessingLogic() {
    Timer1.stop();
    tmrScheduler.stop();
    Timer3.stop();
    Timer2.stop();
    timFTP.stop();
    tmrClose.stop();
    if (m_ftpClient)
        delete m_ftpClient.data();
}

SchedulerPort& frmProcessingLogic::port() const {
    return scheduler_.port();
}

void frmProcessingLogic::adoptView(ProcessingView* view) {
    view_.reset(view);
}

void frmProcessingLogic::changed() {
    if (view_)
        view_->refresh();
}

void frmProcessingLogic::setStatus(const QString& text) {
    status_ = text;
    changed();
}

void frmProcessingLogic::setStatusRed(bool red) {
    statusRed_ = red;
    changed();
}

void frmProcessingLogic::setDefaultLabel(const QString& text) {
    if (label_ == defaultLabel_)
        label_ = text;
    defaultLabel_ = text;
    changed();
}

void frmProcessingLogic::setCancelEnabled(bool enabled) {
    cancelEnabled_ = enabled;
    changed();
}

void frmProcessingLogic::setMinimized(bool minimized) {
    minimized_ = minimized;
    changed();
}

void frmProcessingLogic::setVisible(bool visible) {
    visible_ = visible;
    changed();
}

bool frmProcessingLogic::Form_Load() {
    BusyGuard busy(*this);
    loaded_ = true;
    if (view_)
        view_->translate();
    closeCaption_ = Languages.getMessages(QStringLiteral("MSG_CANCEL"));
    if (closeCaption_.isEmpty())
        closeCaption_ = QStringLiteral("Cancel");
    if (CancelRequested) {
        Unload();
        return false;
    }
    // The mail transport shows a backup mail's progress here.
    QPointer<frmProcessingLogic> self(this);
    MailHooks::setProgressStatus([self](const QString& text) {
        if (self && self->loaded_)
            self->setStatus(text);
    });
    tmrScheduler.start();
    Timer3.start();
    Timer2.start();
    if (!port().mainWindowVisible()) {
        visible_ = false;
        changed();
        QCoreApplication::processEvents();
    }
    // The start is armed once the load has let events through: a start served inside it
    // would run the set before the starter has taken the window over, and its takeover
    // (turnOffTimer) would then run it a second time.
    if (loaded_)
        Timer1.start();
    return loaded_;
}

void frmProcessingLogic::turnOffTimer() {
    BusyGuard busy(*this);
    tmrClose.stop();
    closeCaption_ = Languages.getMessages(QStringLiteral("MSG_CANCEL"));
    if (closeCaption_.isEmpty())
        closeCaption_ = QStringLiteral("Cancel");
    // A window taken over from the previous run starts afresh.
    ++takeovers_;
    CancelPressed = false;
    countdown_ = 15;
    runEnded_ = false;
    endedSetName_.clear();
    caption_ = QStringLiteral("Please wait...");
    label_ = defaultLabel_;
    statusRed_ = false;
    status_.clear();
    changed();
    Timer1.start();
    QCoreApplication::processEvents();
}

void frmProcessingLogic::showModally() {
    BusyGuard busy(*this);
    if (!loaded_)
        return;
    modal_ = true;
    visible_ = port().mainWindowVisible() || visible_;
    changed();
    if (view_ && visible_)
        view_->bringToFront();
    // An ending process leaves the window as it is: the program's end takes it away.
    while (loaded_ && !ProcessEnding)
        waitUntil([this] { return !loaded_; }, 1000);
}

void frmProcessingLogic::Timer1_Timer() {
    BusyGuard busy(*this);
    Timer1.stop();
    if (!loaded_)
        return;
    running_ = true;
    try {
        // What the FTP servers answered to its log-ins holds for the whole run, its pruning
        // included.
        const FtpLogIns::RunScope logIns;
        BackupRun run(*this);
        run.RunBackup();
    } catch (...) {
        modErrHandler::ErrorInCaught(QStringLiteral("frmProcessing.Timer1_Timer"));
        RunFinished = true;
    }
    running_ = false;
    releaseFtpClient();
}

void frmProcessingLogic::tmrScheduler_Timer() {
    BusyGuard busy(*this);
    scheduler_.dueCheck(false);
}

void frmProcessingLogic::Timer2_Timer() {}

void frmProcessingLogic::Timer3_Timer() {
    BusyGuard busy(*this);
    if (!loaded_)
        return;
    SchedulerPort& main = port();
    if (main.mainWindowMinimized() && !minimized_) {
        main.restoreMainWindowLastState();
        if (view_)
            view_->bringToFront();
    }
    if (!main.mainWindowMinimized() && minimized_)
        minimized_ = false;
    visible_ = main.mainWindowVisible();
    changed();
}

void frmProcessingLogic::timFTP_Timer() {
    BusyGuard busy(*this);
    ++ConnectTicks;
    setStatus(QStringLiteral("FTP: Connecting... (") + QString::number(ConnectTicks) + QLatin1Char(')'));
    if (ConnectTicks > timings.ftpWatchLimit)
        ConnectTimedOut = true;
}

void frmProcessingLogic::tmrClose_Timer() {
    BusyGuard busy(*this);
    if (!loaded_)
        return;
    Timer2.stop();
    if (!tmrClose.isActive())
        tmrClose.start();
    --countdown_;
    if (countdown_ <= 0) {
        cmdClose_Click();
        return;
    }
    const QString n = QString::number(countdown_);
    closeVisible_ = true;
    closeCaption_ =
        Languages.getMessages(QStringLiteral("MSG_CLOSE")) + QStringLiteral(" (") + n + QLatin1Char(')');
    caption_ = endedSetName_ + Languages.getMessages(QStringLiteral("MSG_CLOSING1")) + n +
               Languages.getMessages(countdown_ > 1 ? QStringLiteral("MSG_CLOSING2")
                                                    : QStringLiteral("MSG_CLOSING3"));
    changed();
}

void frmProcessingLogic::cmdClose_Click() {
    BusyGuard busy(*this);
    if (!loaded_)
        return;
    // Closing the window after its run has ended cancels nothing: the close must not leave
    // a cancel behind for the next run, whose starter may already be under way while this
    // close lets events through.
    const bool cancels = !runEnded_;
    CancelPressed = true;
    if (cancels)
        CancelRequested = true;
    const quint64 takeover = takeovers_;
    QCoreApplication::processEvents();
    if (!loaded_)
        return; // closed meanwhile
    if (takeovers_ != takeover)
        return; // the next run took the window over meanwhile: it is no longer this close's
    if (cancels)
        modGeneral::LogEvent(QStringLiteral("=======BACKUP CANCEL/STOP BUTTON PRESSED========="));
    releaseFtpClient();
    Unload();
}

void frmProcessingLogic::showRunEnded(const QString& setName, bool succeeded) {
    if (!loaded_)
        return; // cancelled: the window is gone
    runEnded_ = true;
    endedSetName_ = setName;
    label_ = succeeded ? QStringLiteral("The backup was completed successfully.")
                       : QStringLiteral("The backup could not be completed successfully.");
    changed();
}

void frmProcessingLogic::cmdPause_Click() {
    BusyGuard busy(*this);
    // Only a run that is still going can be held; after its end the window counts down.
    if (!running_ || !loaded_)
        return;
    // Every step of the run waits until the box is closed: the steps of this thread wait
    // for this handler, those of the worker threads (packing, encrypting, copying) at the
    // gate. Nothing is done here after the box: whatever happened meanwhile (a cancel, the
    // end of the process) the run itself finds at its next step.
    const PauseGate::Hold hold;
    MsgBox::show(Languages.getMessages(QStringLiteral("MSG_PAUSED")), MsgBox::vbOKOnly, AppTitle);
}

void frmProcessingLogic::cmdMin_Click() {
    BusyGuard busy(*this);
    port().minimizeAndHideMainWindow();
    minimized_ = true;
    changed();
}

void frmProcessingLogic::m_ftpClient_OnDataTransferProgress(qint64 lngBytesTransferred) {
    const double hundredth = double(lngFileSize) / 100.0;
    const double share = hundredth > 0 ? double(lngBytesTransferred) / hundredth : -1;
    if (share >= -32768.5 && share <= 32767.5 && hundredth > 0) {
        const double percent = std::nearbyint(share); // halves to even
        setStatus(QString::number(qint64(percent)) + QStringLiteral("% Uploaded."));
    } else {
        setStatus(QString::number(lngBytesTransferred) + QStringLiteral(" Bytes Uploaded"));
    }
}

bool frmProcessingLogic::DirExists(const QString& OrigFile) {
    return QFileInfo(OrigFile).isDir();
}

void frmProcessingLogic::createFtpClient() {
    releaseFtpClient();
    auto* client = new clsFtpClient; // released by releaseFtpClient (deleteLater)
    m_ftpClient = client;
    connect(client, &clsFtpClient::OnDataTransferProgress, this,
            &frmProcessingLogic::m_ftpClient_OnDataTransferProgress);
    connect(client, &clsFtpClient::OnConnect, this,
            [this](qint32 status) { ftpLoggedIn = status == clsFtpClient::ftpSucceeded; });
    connect(client, &clsFtpClient::OnUploadFile, this,
            [this](qint32 status) { ftpUploadCompleted = status == clsFtpClient::ftpSucceeded; });
}

void frmProcessingLogic::releaseFtpClient() {
    clsFtpClient* client = m_ftpClient.data();
    m_ftpClient = nullptr;
    if (!client)
        return;
    client->disconnect(this);
    try {
        client->CloseControlConnection();
    } catch (...) {
    }
    client->deleteLater();
}

void frmProcessingLogic::Unload() {
    // A window closed before its run began ends that run as far as the scheduler is
    // concerned.
    const bool armed = Timer1.isActive();
    Timer1.stop();
    tmrScheduler.stop();
    Timer3.stop();
    Timer2.stop();
    timFTP.stop();
    tmrClose.stop();
    if (armed && !running_)
        RunFinished = true;
    loaded_ = false;
    visible_ = false;
    modal_ = false;
    MailHooks::setProgressStatus({});
    changed();
    emit unloaded();
    ProgressWindow::releaseUnloaded();
}

// --- the one window -------------------------------------------------------------------

namespace {

struct WindowStore {
    std::unique_ptr<frmProcessingLogic> loaded;
    std::vector<std::unique_ptr<frmProcessingLogic>> released;
    ProgressWindow::ViewFactory factory;
    ProcessingTimings timings;
    bool reapPosted = false;
};

WindowStore& store() {
    static WindowStore s;
    return s;
}

void reap() {
    WindowStore& s = store();
    s.reapPosted = false;
    auto& list = s.released;
    for (auto it = list.begin(); it != list.end();) {
        if ((*it)->busyDepth() == 0)
            it = list.erase(it);
        else
            ++it;
    }
    if (!list.empty() && QCoreApplication::instance()) {
        s.reapPosted = true;
        QTimer::singleShot(50, QCoreApplication::instance(), reap);
    }
}

void postReap() {
    WindowStore& s = store();
    if (s.reapPosted || !QCoreApplication::instance())
        return;
    s.reapPosted = true;
    QTimer::singleShot(0, QCoreApplication::instance(), reap);
}

void resetWindows() {
    ProgressWindow::releaseAll();
    store().factory = {};
    store().timings = {};
}
const bool registered = (RegisterProcessStateReset(resetWindows), true);

} // namespace

namespace ProgressWindow {

void setViewFactory(ViewFactory factory) {
    store().factory = std::move(factory);
}

void setTimings(const ProcessingTimings& timings) {
    store().timings = timings;
}

ProcessingTimings timings() {
    return store().timings;
}

frmProcessingLogic* loaded() {
    WindowStore& s = store();
    return s.loaded && s.loaded->loaded() ? s.loaded.get() : nullptr;
}

frmProcessingLogic* load(RunScheduler& scheduler) {
    WindowStore& s = store();
    if (frmProcessingLogic* window = loaded())
        return window;
    if (s.loaded)
        s.released.push_back(std::move(s.loaded));
    s.loaded = std::make_unique<frmProcessingLogic>(scheduler, s.timings);
    frmProcessingLogic* window = s.loaded.get();
    if (s.factory)
        window->adoptView(s.factory(*window));
    const bool stays = window->Form_Load();
    postReap();
    return stays ? window : nullptr;
}

bool runUnderWay() {
    const WindowStore& s = store();
    if (s.loaded && s.loaded->running())
        return true;
    for (const auto& w : s.released)
        if (w->running())
            return true;
    return false;
}

void releaseUnloaded() {
    WindowStore& s = store();
    if (s.loaded && !s.loaded->loaded())
        s.released.push_back(std::move(s.loaded));
    postReap();
}

void releaseAll() {
    WindowStore& s = store();
    if (s.loaded && s.loaded->loaded())
        s.loaded->Unload(); // moves it to the released windows
    if (s.loaded)
        s.released.push_back(std::move(s.loaded));
    reap();
}

} // namespace ProgressWindow
