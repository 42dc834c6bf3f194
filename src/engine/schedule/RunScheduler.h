#pragma once
#include "engine/schedule/SchedulerPort.h"

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

// How often the scheduler's timers fire (tests shorten them).
struct SchedulerTimings {
    int dueCheckMs = 500; // tmrScheduler: the due check
    int dispatchMs = 500; // tmrProcessSchedule: the dispatcher
    int starterMs = 250;  // timSchedule: the run starter (one-shot)
    int runWatchMs = 50;  // how often the dispatcher looks whether its run has ended
};

// The main window's scheduler: the due check that queues sets whose minute has come, the
// run queue (lstSchedule), the dispatcher that takes the queue one set at a time and
// waits for each run to end, the starter that loads the set and opens the progress
// window, and the two commands Backup (manual run) and Backup All. Everything runs on the
// one thread, driven by timers; the main window creates one scheduler and forwards its
// commands to it. Time comes from Clock::now().
//
// No handler here waits for a run: the dispatcher starts one and a watch timer carries
// on when RunFinished is set, so the due checks go on queueing sets during a run.
//
// Only one run is active at a time: from its start, manual or scheduled, until it has
// ended (RunFinished, or a progress window closed before its run began). Meanwhile, and
// while a restore runs or a load prunes versions, due sets stay queued, the dispatcher
// starts nothing and Backup does nothing.
class RunScheduler : public QObject {
    Q_OBJECT

public:
    // The due check starts at once (it is on from the main window's creation).
    explicit RunScheduler(SchedulerPort& frmMain, const SchedulerTimings& timings = {},
                          QObject* parent = nullptr);
    ~RunScheduler() override;

    SchedulerPort& port() const { return port_; }

    // The main window's due check (logs each queued set).
    void tmrScheduler_Timer();
    // The due check over every row: queues each set whose "Next run time" is now, empties
    // that cell, shows "Running..." and arms the dispatcher. The progress window runs it
    // without log lines. A next run time that is no date and time is skipped with a log
    // line, and its cell says so; the other rows are checked all the same.
    //
    // A start whose minute went by without a check (the machine asleep, a minute that
    // summer time skips) is not made up for: the set's next start is worked out again from
    // its file and shown, and the set runs then (or now, when that is this minute).
    void dueCheck(bool log);

    // The next start of a schedule as the set list shows it: the first start in a minute
    // the due check has not looked at yet. Until a check has looked at the current minute
    // (a set due in the very minute the program starts, a list rebuilt just as a minute
    // begins), a start in it is still to come.
    static QString nextRunTime(const QString& schedulerSection, const QDateTime& now);
    // Whether a due check has looked at now's minute.
    static bool minuteChecked(const QDateTime& now);
    // The dispatcher and the starter.
    void tmrProcessSchedule_Timer();
    void timSchedule_Timer();
    // File > Backup: runs the loaded set in the progress window, shown modally.
    void mnuFileExecute_Click();
    // File > Backup All: after the question, queues every set.
    void mnuBackupAll_Click();

    // The run queue: set names, first in first out; a name may stand in it twice.
    const QStringList& lstSchedule() const { return lstSchedule_; }
    // A run the dispatcher started has not ended yet.
    bool dispatcherWaiting() const { return waiting_; }

    // A run is active (see above).
    static bool runActive();
    // The scheduler of the main window, or nullptr.
    static RunScheduler* instance();

    QTimer tmrScheduler;
    QTimer tmrProcessSchedule;
    QTimer timSchedule;

signals:
    // A set was queued by the due check or Backup All.
    void setQueued(const QString& name);
    // A queued run has ended and the dispatcher logged the finish line.
    void scheduledRunFinished(const QString& name);

private:
    bool startsRefused() const;
    void queue(int row, bool log);
    // The next start of the set of a row whose start has passed, read from its set file.
    QString nextStartOfRow(int row, const QDateTime& now);
    void runWatch_Timer();
    // The starter could not open the progress window of the set: it is queued again first,
    // and the log and its row say why.
    void notStarted(const QString& name, const QString& why);

    SchedulerPort& port_;
    QStringList lstSchedule_;
    bool waiting_ = false; // a run the dispatcher started has not ended yet
    QTimer runWatch_;
    bool starterBusy_ = false; // inside the starter (a shown progress window is modal)
    bool dueCheckRunning_ = false;
    // The last minute a due check has looked at (its day and minute of the day).
    QDate checkedDay_;
    int checkedMinute_ = -1;
    QString starting_;
    QString notStarted_; // the set that failed to start last, until a start succeeds
};
