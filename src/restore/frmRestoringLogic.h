#pragma once
#include "core/BackupSet.h"
#include "core/RestoreHandOver.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class clsFtpClient;

// What the restore window's logic asks of the window that shows it.
class RestoringView {
public:
    virtual ~RestoringView() = default;
    virtual void showStatus(const QString& text) = 0;         // the status box (lines end with CR LF)
    virtual void showTitle(const QString& title) = 0;         // the window's whole title
    virtual void showCloseButton(const QString& caption) = 0; // Cancel becomes visible with this caption
    virtual void closeWindow() = 0;
    virtual void hideWindow() = 0;
    virtual bool isMinimized() const = 0;
    virtual void setMinimized(bool minimized) = 0; // minimise, or back to the normal state
    virtual void bringToFront() = 0;
    // The run has ended: the heading says how, Pause has nothing left to hold, and the
    // status box shows the outcome from its first line.
    virtual void showRunEnded(const QString& heading) { (void)heading; }
    // Cancel was pressed while the run goes on: the heading says so, and Cancel and Pause
    // wait for the run to stop.
    virtual void showCancelling(const QString& heading) { (void)heading; }
};

// The logic of the restore progress window "frmRestoring": it takes the hand-over from
// the file selection, runs the restore a quarter second after it is told to (when the
// start flag is set), shows the run's progress, offers Minimize, Pause and Cancel, keeps
// in step with the main window and, after the run, counts down 15 seconds and closes.
// It also holds the restore's FTP client and the timers of the FTP fetch.
class frmRestoringLogic : public QObject, public RestoreHandOverFields {
    Q_OBJECT

public:
    explicit frmRestoringLogic(RestoringView& view, QObject* parent = nullptr);
    ~frmRestoringLogic() override;

    // The pause between the start request and the restore's start (250 ms), for windows
    // made from now on; tests that restore many times shorten it.
    static void setStartDelayMs(int ms);
    static int startDelayMs();

    // Timers: one-shot start, in step with the main window, closing countdown, FTP
    // connect watchdog, download status.
    QTimer Timer1;
    QTimer Timer3;
    QTimer tmrClose;
    QTimer timFTP;
    QTimer timStatus;

    QPointer<clsFtpClient> mFTP;

    void Form_Load();
    void Timer1_Timer();
    void Timer3_Timer();
    void Form_Resize();
    void cmdMin_Click();
    void cmdPause_Click();
    void cmdClose_Click();
    void tmrClose_Timer();
    void timFTP_Timer();
    void timStatus_Timer();

    // The restore run.
    void RestoreBackup();
    // Arms the start tick; with the start flag set, the restore counts as running
    // (RestoreState) from here until its run ends or the window closes without a run.
    void turnOnTimer();
    void turnOffOnTopTimer();
    void turnOnOnTopTimer();

    // The FTP fetch (called by the run).
    void ConnectFTP();
    void DownloadFTPFile(const QString& remotePath, const QString& localPath);
    void DisconnectFTP();

    // Closes the window without asking for a cancel (its run, if any, has ended).
    void dismiss();
    void hideWindow() { view_.hideWindow(); }

    QString statusText() const { return status_; }
    void setStatus(const QString& text);
    QString title() const { return title_; }
    QString closeCaption() const { return closeCaption_; }
    // How the run ended, once it has (empty before).
    QString heading() const { return heading_; }
    bool ended() const { return runEnded_; }
    bool pauseEnabled() const { return !runEnded_ && !closed_; }
    int secondsLeft() const { return lblTime_; }
    int watchdogCount() const { return watchdog_; }
    bool closed() const { return closed_; }
    bool runStarted() const { return runStarted_; }
    bool running() const { return running_; }

    // The restore window that is open, if any.
    static frmRestoringLogic* current();

signals:
    // The run has returned (at its end or its cancel exit).
    void runEnded();

private:
    friend class RestoreRunner;
    void noteLocalWriteError();
    // The run has ended (called before the countdown): the heading states the outcome,
    // the countdown's title names the set, and Close is no longer a cancel. With
    // `keptByChoice` the user chose to keep some files as they were.
    void showRunEnded(bool succeeded, bool keptByChoice = false);
    // The run has stopped at a cancel: a window still open shows what it did and counts
    // down to its close.
    void showRunCancelled();

    void closeForm();
    // The restore asked for by turnOnTimer no longer waits for its start.
    void endStarting();
    // Waits, letting events run, until the FTP client is gone or not busy.
    void waitClientIdle();
    void waitWhileTransferring();

    RestoringView& view_;
    QString status_;
    QString title_;
    QString closeCaption_;
    QString heading_;
    bool runEnded_ = false;
    int lblTime_ = 15;
    bool closed_ = false;
    bool running_ = false;
    bool runStarted_ = false;
    bool userCancelled_ = false;
    bool cancelling_ = false; // Cancel was pressed; the window waits for the run to stop
    bool starting_ = false;   // armed by turnOnTimer, its run not begun yet

    // Values of the FTP fetch.
    QString ftpHost_;
    QString ftpPort_;
    QString ftpUser_;
    QString ftpPassword_;
    QString ftpFolder_;
    int watchdog_ = 0;
    bool connectTimedOut_ = false; // the watchdog gave up on the connect attempt under way
    bool connected_ = false;
    bool connectGivenUp_ = false; // the last ConnectFTP gave up without a cancel of the user's
    QString loginFolder_;         // the server's working folder right after the log-in
    // The last download failed writing the local file: why, with the system's reason.
    QString localWriteError_;
    // Why the server's side of the last download failed, as the client reported it (its
    // error number and text); 0 when it did not fail so.
    qint32 downloadErrorNumber_ = 0;
    QString downloadError_;
    // Why the last connection (its log-in) failed, as the client reported it; empty when
    // it did not.
    QString connectError_;
    // The server refused the last connection's log-in (530): another attempt with the same
    // password could only fail again, or lock the account.
    bool loginRefused_ = false;
    // The last connection logged in.
    bool loggedIn_ = false;
    // The set of the restore as the run found it at its start (its archive name, the
    // passive mode of its FTP destinations).
    BackupSet restoreSet_;
};
