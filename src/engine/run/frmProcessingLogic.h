#pragma once
#include "engine/ftp/FtpLeftovers.h"
#include "engine/ftp/FtpServerHabits.h"
#include "ftp/clsFtpClient.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class RunScheduler;
struct DestinationSlot;
class SchedulerPort;

// How often the progress window's timers fire (tests shorten them).
struct ProcessingTimings {
    int startMs = 250;      // Timer1: the start of the run after the load or turnOffTimer
    int dueCheckMs = 500;   // tmrScheduler: the due check while the window is loaded
    int followMs = 1000;    // Timer3: following the main window
    int ftpWatchMs = 1000;  // timFTP: the FTP connect watchdog
    int closeMs = 1000;     // tmrClose: the closing countdown
    int ftpWatchLimit = 30; // watchdog ticks after which a connect attempt is given up
};

// The progress window's widget, as the logic sees it. The widget draws the logic's state
// whenever it changes and forwards clicks to it.
class ProcessingView {
public:
    virtual ~ProcessingView() = default;
    // Translates the window into the current language (its load).
    virtual void translate() {}
    // The logic's state changed: caption, texts, colours, visibility or window state.
    virtual void refresh() = 0;
    // Brings the window to the front.
    virtual void bringToFront() {}
};

// frmProcessing without widgets: the window in which one backup run executes. It starts
// the run through its one-shot start timer, shows the run's status, offers Pause,
// Minimize and Cancel, times FTP connect attempts, keeps the due check going, follows
// the main window, and closes itself after a countdown from 15 once the run has ended.
// It owns the run's FTP client and the FTP upload steps.
//
// Windows are made and released through ProgressWindow (below); a window is never
// destroyed while one of its handlers, the run among them, is on the stack.
class frmProcessingLogic : public QObject {
    Q_OBJECT

public:
    frmProcessingLogic(RunScheduler& scheduler, const ProcessingTimings& timings);
    ~frmProcessingLogic() override;

    RunScheduler& scheduler() const { return scheduler_; }
    SchedulerPort& port() const;
    // The widget that shows the window; the window owns it and releases it with itself.
    void adoptView(ProcessingView* view);
    ProcessingView* view() const { return view_.get(); }

    // --- the window's routines ---
    // The load: translation; at once unloaded again when CancelRequested is set; hidden
    // while the main window is hidden. False when the load unloaded the window.
    bool Form_Load();
    // Prepares a loaded window for another run: stops the countdown, "Cancel" on the
    // close button, an empty status box, the start timer armed; events are let through.
    void turnOffTimer();
    // Cancel, Close and the end of the countdown.
    void cmdClose_Click();
    void cmdPause_Click();
    void cmdMin_Click();
    // One step of the closing countdown (the run calls it once, then tmrClose repeats it).
    void tmrClose_Timer();
    // The run has ended (the run calls it before its countdown): the heading says how,
    // the countdown's caption names the set, Pause has nothing left to hold, and Close
    // is no longer a cancel.
    void showRunEnded(const QString& setName, bool succeeded);
    void Timer1_Timer();
    void tmrScheduler_Timer();
    void Timer3_Timer();
    // A 50 ms timer that runs while the window waits for its run and during the run; its
    // handler does nothing. The countdown and the close routine stop it.
    void Timer2_Timer();
    void timFTP_Timer();
    // The upload progress of m_ftpClient.
    void m_ftpClient_OnDataTransferProgress(qint64 lngBytesTransferred);
    // Whether the path is an existing folder.
    static bool DirExists(const QString& OrigFile);
    // Shows the window modally: returns once it has been unloaded.
    void showModally();
    // Unloads the window: its timers stop, it hides and it is released once idle. A run
    // that was armed and had not begun counts as ended (RunFinished).
    void Unload();

    // --- the FTP upload steps (frmProcessingFtp.cpp) ---
    void ConnectFTP();
    void UploadFile(const QString& FileName, const QString& NewFolder);
    void DisconnectFTP();
    // DisconnectFTP without its last wait (the session is dropped, not waited for).
    void ForceDisconnectFTP();
    // The upload rate since UploadStartTime in kilobytes per second ("####.00", kept in
    // UploadRate) and "Uploading file... (<n>Kb of <total>Kb)" in the status box.
    void ShowUploadRate(qint64 bytes, qint64 total);
    // A critical box "FTP Error:-", "Error Code <code>", " Description <text>" (one per
    // line); FailureReason becomes "FTP Error".
    void ShowFtpError(qint32 code, const QString& text);
    QString UploadRate;
    // Over a session of its own, when the server still answers: puts an earlier copy that
    // was moved aside back under its name (or deletes it once the new one holds that
    // name) and deletes the part-written uploads that a broken or cancelled upload left
    // on the server (below the destination's folder). Also while the program ends, within
    // budgetMs in all (-1: each step gets the session's own time-out). What it did goes
    // off the lists; an earlier copy it could not see to is named in the log and in
    // ftpNotes. The destination's outcome and failure text stay as they were.
    void RemoveStrandedParts(int budgetMs = -1);
    // The part-written uploads still on the list are named in the log and in ftpNotes,
    // and the list is emptied.
    void noteLeftParts();
    // The part-written uploads of this destination that were not deleted yet, relative
    // to the destination's folder.
    QStringList strandedParts;
    // An earlier copy that was moved aside on the server so that the new one could take
    // its name (paths relative to the destination's folder): put back under its name
    // while the new one does not hold it, deleted once it does.
    struct AsideCopy {
        QString aside;
        QString name;
        bool moved = false;    // the server confirmed the move (a broken session leaves it open)
        bool replaced = false; // the new one holds the name: only the delete of this one is left
    };
    void forgetAside(const QString& aside);
    // The destination in hand's server and folder, and the hidden files made and gone there
    // (paths relative to its folder): listed in the journal of temporaries while they are
    // on the server (FtpLeftovers).
    FtpLeftovers::Place ftpPlace() const;
    void hiddenMade(FtpLeftovers::Kind kind, const QString& hidden, const QString& name);
    void hiddenGone(const QString& hidden);
    // A hidden upload is gone: no longer stranded, no longer listed.
    void partGone(const QString& stranded);
    QList<AsideCopy> asideCopies;
    // A whole new copy uploaded under a hidden name while the upload under the file's own
    // name broke off (paths relative to the destination's folder): the name may hold a
    // part, so the whole copy takes the name in its place, or stays and is named.
    struct WholeCopy {
        QString hidden;
        QString name;
    };
    QList<WholeCopy> wholeCopies;
    // Names that an upload which did not end may have left part-written, each with the note
    // that says so; a whole upload under the name takes its note back.
    QMap<QString, QString> partNotes;
    void noteNameWhole(const QString& name);
    // The server of the destination in hand renames nothing: files go up under their own
    // names.
    bool ftpNoRename = false;
    // The server of the destination in hand refused to delete an earlier copy moved aside:
    // files whose name is held go up under their own names.
    bool ftpKeepsAside = false;
    // ... and keeps the hidden uploads as well: files go up under their own names.
    bool ftpKeepsHidden = false;
    // The server refuses names that begin with ".": the hidden names of this destination
    // go up without it.
    bool ftpPlainHidden = false;
    // What earlier runs found of this destination and this run tries again first: the copy
    // the server kept then is deleted, and when it goes, so does the habit (probeHabits).
    struct HabitProbe {
        FtpServerHabits::Habit habit;
        QString kept;
    };
    QList<HabitProbe> ftpProbes;
    // The destination is noted as renaming nothing: a rename it does takes the note back.
    bool ftpRenameNoted = false;
    // The run said that this destination's server leaves it no way but to keep one more
    // earlier copy of each file it replaces.
    bool ftpPileNoted = false;
    // The user's file the upload in hand stands for ("" for the one archive), and those of
    // this destination whose name the server refused: this version does not hold them.
    QString ftpSourceFile;
    QStringList ftpRefusedSources;
    // Whether the upload in hand has begun to write under the file's own name (a rename onto
    // it, a delete of it, a transfer under it): until then the earlier copy there is whole.
    bool ftpNameTouched = false;
    // What the end of the run says about the FTP servers' copies (an earlier copy replaced
    // as the upload went, one kept under another name).
    QStringList ftpNotes;
    // Those of them that name what is left on a server (kept, or not removed): the stored
    // status names these.
    QStringList ftpLeft;
    // A new FTP destination: nothing found on the server of an earlier one carries over.
    void beginFtpDestination();
    // What the upload steps of this destination wrote on the server, relative to the
    // destination's folder: the folders they made (the server made them anew) and the
    // files they uploaded whole, each by its name and then, after a line break, the
    // upload's own name, which it keeps until the renaming is known to be done.
    QStringList ftpFoldersMade;
    QStringList ftpFilesWritten;
    // Called with each folder the server made anew, once it is in ftpFoldersMade (the run
    // marks it).
    std::function<void(const QString& folder)> onFtpFolderMade;
    // With timestamp folders, the first folder of each chain UploadFile is given is the
    // version folder, which this delivery makes itself: where the server already has
    // something of its name that the delivery did not make, this is asked for the name to
    // take instead ("" when there is none), and the chain goes into that folder.
    std::function<QString(const QString& taken)> onFtpVersionFolderTaken;
    // The destination's folder was entered in this run: one that is gone at a later log-in
    // of the same delivery is not made again.
    bool ftpFolderEntered = false;

    // --- window-level values the run and the FTP steps share ---
    qint64 lngFileSize = 0;
    bool CancelPressed = false;
    bool DestinationSucceeded = false;
    bool FtpConnected = false;
    bool FtpUploaded = false;
    int ConnectTicks = 0;
    // The watchdog gave up on the connect attempt under way: its own matter, never the
    // run's Cancel (a server that stays silent fails its destination alone).
    bool ConnectTimedOut = false;
    double UploadStartTime = 0;
    QPointer<clsFtpClient> m_ftpClient;
    // What the last FTP steps found out (the server's answers the steps look at): the
    // last connect completed with a log-in, the last upload completed, why the last step
    // failed ("" when it did not).
    bool ftpLoggedIn = false;
    bool ftpUploadCompleted = false;
    QString ftpStepFailure;

    // Makes the run's FTP client (the run calls it at its start) and releases it.
    void createFtpClient();
    void releaseFtpClient();

    // --- what the widget shows ---
    QString caption() const { return caption_; }
    QString labelText() const { return label_; }
    QString statusText() const { return status_; }
    bool statusRed() const { return statusRed_; }
    QString closeCaption() const { return closeCaption_; }
    bool closeVisible() const { return closeVisible_; }
    bool cancelEnabled() const { return cancelEnabled_; }
    bool pauseEnabled() const { return !runEnded_; }
    // The window shows how a run ended (from showRunEnded until turnOffTimer).
    bool runEnded() const { return runEnded_; }
    bool isVisible() const { return visible_; }
    bool isMinimized() const { return minimized_; }
    bool isModal() const { return modal_; }
    int countdown() const { return countdown_; }
    bool loaded() const { return loaded_; }

    // The heading in the current language (the widget's load sets it after translating).
    void setDefaultLabel(const QString& text);
    void setStatus(const QString& text);
    void setStatusRed(bool red);
    void setCancelEnabled(bool enabled);
    // The widget tells the logic what the user did to the window itself.
    void setMinimized(bool minimized);
    void setVisible(bool visible);

    // The run is armed (start timer on) or running.
    bool runPending() const { return Timer1.isActive() || running_; }
    bool running() const { return running_; }
    // Entry points in use: the window may not be destroyed while it is above 0.
    int busyDepth() const { return busy_; }

    QTimer Timer1;
    QTimer tmrScheduler;
    QTimer Timer3;
    QTimer Timer2;
    QTimer timFTP;
    QTimer tmrClose;
    ProcessingTimings timings;

signals:
    // The window has been unloaded (closed by its button or its countdown).
    void unloaded();

private:
    struct BusyGuard {
        explicit BusyGuard(frmProcessingLogic& w) : w_(w) { ++w_.busy_; }
        ~BusyGuard() { --w_.busy_; }
        frmProcessingLogic& w_;
    };

    void changed();
    bool waitForClient();
    // QUIT, then the control connection closed; with waitForClose the close is waited for.
    void endSession(bool waitForClose);
    // An FTP step failed: the reason (with the client's last error) becomes the run's
    // failure text and the step's, the destination fails, and the reason is logged; a
    // sentence of `advice` (the way on) follows it.
    void failStep(const QString& text, const QString& advice = {});
    // The step failed for `reason`, which says all (the client's last error is not added).
    void failStepWith(const QString& reason);
    // The connect step found no folder `folder` on the server: whether the delivery may make
    // it (a first run into the destination), and making it with the folders above it that
    // are missing, the session left in it. False with the step failed when the server would
    // not make or enter one of them.
    bool mayMakeDestinationFolder(const DestinationSlot& d) const;
    bool makeDestinationFolder(const QString& folder);
    // The version folder `name` after its MKD (frmProcessingFtpVersionFolder.cpp), `made`
    // the MKD's outcome: made now or earlier in this delivery, it is the delivery's own.
    // A name the server's listing shows (a folder or file this delivery did not make) is
    // given up for the one onFtpVersionFolderTaken answers, which is made in its place.
    // False with the step failed when no folder of its own could be made.
    bool ownVersionFolder(QString& name, qint32& made);

public:
    // The way on for a destination whose folder the server says it does not have.
    static QString ftpFolderAdvice();

private:
    // The upload's own name (frmProcessingFtpNaming.cpp). The complete upload under its
    // hidden name takes the file's name; the paths are relative to the destination's
    // folder, the names to the current remote folder.
    void giveUploadItsName(const QString& FileName, const QString& partial, const QString& name,
                           const QString& folder);
    // Uploads the file under its own name, for a server that renames nothing (or keeps
    // what is moved aside: `why` says which). earlierCopy: whether a file holds the name
    // (unknown counts as held). With mayDecline, a STOR the server refuses (nothing was
    // written under the name) is no failure: the result is then Declined and the caller
    // takes another way.
    // `wholeCopy`: the whole new copy already on the server under a hidden name ("" for
    // none), which takes the name when the upload under it breaks off.
    enum class OwnName { Done, Declined, Failed };
    OwnName uploadUnderOwnName(const QString& FileName, const QString& name, const QString& folder,
                               std::optional<bool> earlierCopy,
                               const QString& why = QStringLiteral("The FTP server allows no rename"),
                               bool mayDecline = false, const QString& wholeCopy = QString());
    struct RenameReply;
    RenameReply renameOnServer(const QString& from, const QString& to);
    // What the server answered the STOR of one upload, heard from the client's protocol
    // lines while it lives (or until stop): taken once the server began to write, refused
    // when it turned the STOR down before that, so that nothing was written.
    class StorReply {
    public:
        StorReply(clsFtpClient* client, QObject* context);
        ~StorReply() { stop(); }
        StorReply(const StorReply&) = delete;
        StorReply& operator=(const StorReply&) = delete;
        void stop() { QObject::disconnect(heard_); }
        bool taken() const { return taken_; }
        bool refused() const { return refused_; }
        // Whether a STOR went out at all (a refused PORT or EPRT ends the upload before it).
        bool storSent() const { return storSent_; }
        // The verb of the last command the server refused ("" when none).
        const QString& refusedVerb() const { return refusedVerb_; }

    private:
        bool taken_ = false;
        bool refused_ = false;
        bool storSent_ = false;
        QString refusedVerb_;
        QString sent_; // the verb of the last command sent
        QMetaObject::Connection heard_;
    };
    // Whether a file holds the name in the current remote folder, as the server says for
    // that name: held when MDTM gives it a time or "LIST -a" lists it; free only when MDTM
    // answers 550 and a "LIST -a" that lists `shown` (a hidden file known to be there, when
    // given) does not list it; unknown otherwise.
    std::optional<bool> nameHeld(const QString& name, const QString& shown);
    // How the server answered a DELE: only a reply it sent is a refusal; a time-out or a
    // broken session is no answer about the file.
    enum class Answer { Done, Refused, NoAnswer };
    Answer deleteOnServer(const QString& name);
    // The hidden name of the leaf `name` for an upload or a copy moved aside, as this
    // destination's server takes it.
    QString hiddenNameFor(const QString& name, FtpLeftovers::Kind kind) const;
    // Runs the probes of ftpProbes over the session in hand, once per destination.
    void probeHabits();
    // A file whose name the server refuses is passed over: named, and not this version's.
    void passOver(const QString& FileName, const QString& namePath, const QString& reply);

    RunScheduler& scheduler_;
    std::unique_ptr<ProcessingView> view_;
    QString caption_ = QStringLiteral("Please wait...");
    QString defaultLabel_ = QStringLiteral("Please wait while processing the backup set...");
    QString label_ = defaultLabel_;
    QString status_;
    bool statusRed_ = false;
    QString closeCaption_ = QStringLiteral("Cancel");
    bool closeVisible_ = true;
    bool cancelEnabled_ = true;
    bool visible_ = false;
    bool minimized_ = false;
    bool modal_ = false;
    int countdown_ = 15;
    // How often a next run has taken the window over (turnOffTimer): a close that lets
    // events through finds out whether it still closes the window it was asked to.
    quint64 takeovers_ = 0;
    bool runEnded_ = false;
    QString endedSetName_;
    bool loaded_ = false;
    bool running_ = false;
    int busy_ = 0;
};

// The one progress window of the process: loaded by the run starter and the manual
// start, reused while it is still loaded, released once it is unloaded and idle.
namespace ProgressWindow {

// Makes the widget of a new window; without a factory the window has none (headless).
using ViewFactory = std::function<ProcessingView*(frmProcessingLogic& logic)>;
void setViewFactory(ViewFactory factory);
// Timings of the windows loaded from now on.
void setTimings(const ProcessingTimings& timings);
ProcessingTimings timings();

// The loaded window, or nullptr.
frmProcessingLogic* loaded();
// Whether a run is still under way in a window, a closed one too: a Cancel closes the
// window while the run still puts right what it left on a server.
bool runUnderWay();
// The loaded window, or a new one that has run its load; nullptr when the load unloaded
// it at once (CancelRequested was set).
frmProcessingLogic* load(RunScheduler& scheduler);
// Releases the window once it has been unloaded and is idle (its unload calls it).
void releaseUnloaded();
// Releases every window, a loaded one too (its timers stop): at the end of the program
// and between tests. A window in use is released once it is idle.
void releaseAll();

} // namespace ProgressWindow
