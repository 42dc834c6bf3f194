#include "engine/schedule/RunScheduler.h"

#include "core/BackupSet.h"
#include "core/Globals.h"
#include "core/SetFileIO.h"
#include "core/VbError.h"
#include "core/clsLanguages.h"
#include "core/frmMainLoadBackup.h"
#include "core/modEncryptText.h"
#include "core/modErrHandler.h"
#include "core/modGeneralLog.h"
#include "engine/run/BusyNotice.h"
#include "engine/run/frmProcessingLogic.h"
#include "engine/schedule/CalculateDate.h"
#include "engine/schedule/DueCheck.h"
#include "engine/versions/VersionPruning.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"

#include <QCoreApplication>
#include <QDateTime>

namespace {

RunScheduler* g_instance = nullptr;

const QString kNeverRun = QStringLiteral("01/01/1900 00:00:00 AM");
const QString kRunning = QStringLiteral("Running...");
// The "Next run time" of a set whose start date or time cannot be read.
const QString kNoStartTime = QStringLiteral("Invalid start date or time");

QString lastRunTimeOf(SchedulerPort& port, int row) {
    const QString cell = row >= 0 ? port.setListCell(row, 2) : QString();
    return cell.isEmpty() ? kNeverRun : cell;
}

} // namespace

RunScheduler::RunScheduler(SchedulerPort& frmMain, const SchedulerTimings& timings, QObject* parent)
    : QObject(parent), port_(frmMain) {
    tmrScheduler.setInterval(timings.dueCheckMs);
    tmrProcessSchedule.setInterval(timings.dispatchMs);
    timSchedule.setInterval(timings.starterMs);
    timSchedule.setSingleShot(true);
    connect(&tmrScheduler, &QTimer::timeout, this, &RunScheduler::tmrScheduler_Timer);
    connect(&tmrProcessSchedule, &QTimer::timeout, this, &RunScheduler::tmrProcessSchedule_Timer);
    connect(&timSchedule, &QTimer::timeout, this, &RunScheduler::timSchedule_Timer);
    runWatch_.setInterval(timings.runWatchMs);
    connect(&runWatch_, &QTimer::timeout, this, &RunScheduler::runWatch_Timer);
    g_instance = this;
    tmrScheduler.start();
}

RunScheduler::~RunScheduler() {
    tmrScheduler.stop();
    tmrProcessSchedule.stop();
    timSchedule.stop();
    runWatch_.stop();
    if (g_instance == this)
        g_instance = nullptr;
    // The progress windows refer to their scheduler.
    ProgressWindow::releaseAll();
}

RunScheduler* RunScheduler::instance() {
    return g_instance;
}

bool RunScheduler::runActive() {
    if (g_instance && g_instance->waiting_)
        return true;
    const frmProcessingLogic* window = ProgressWindow::loaded();
    // A cancelled run whose window has closed may still be putting right what it left on
    // a server, letting events through: nothing else starts meanwhile.
    return (window && window->runPending()) || ProgressWindow::runUnderWay();
}

bool RunScheduler::startsRefused() const {
    return ProcessEnding || runActive() || port_.restoreRunning() || VersionPruning::active();
}

void RunScheduler::tmrScheduler_Timer() {
    dueCheck(true);
}

void RunScheduler::queue(int row, bool log) {
    MainWindowPort& list = port_.mainWindow();
    const QString name = list.setListRowText(row);
    if (log)
        modGeneral::LogEvent(QStringLiteral("=============QUEUING SCHEDULE ") + name +
                             QStringLiteral("================"));
    lstSchedule_.append(name);
    list.setSetListCell(row, 3, QString());
    list.setSetListCell(row, 4, kRunning);
    tmrProcessSchedule.start();
    emit setQueued(name);
}

void RunScheduler::dueCheck(bool log) {
    // The check lets no events through: a timer served inside it (the dispatcher, the
    // starter, a progress window's start) would run, or wait for, a whole backup inside
    // this handler, and no check could run until it had returned. Looking at the rows
    // takes microseconds each.
    if (dueCheckRunning_ || ProcessEnding)
        return;
    dueCheckRunning_ = true;
    MainWindowPort& list = port_.mainWindow();
    const QDateTime now = Clock::now();
    const int rows = list.setListRowCount();
    for (int row = 0; row < rows; ++row) {
        QString next = port_.setListCell(row, 3);
        if (next.isEmpty() || next == kNoStartTime)
            continue;
        bool due = false;
        try {
            if (DueCheck::hasPassed(next, now)) {
                // No check looked at its minute: the start is not made up for, the next
                // one is shown (and may be this very minute).
                next = nextStartOfRow(row, now);
                list.setSetListCell(row, 3, next);
                if (next.isEmpty() || DueCheck::hasPassed(next, now))
                    continue;
            }
            due = DueCheck::isDue(next, now);
        } catch (const VbError&) {
            // A start that cannot be read never comes; the rows after it are checked all
            // the same, and the row says why this one will not start.
            modGeneral::LogEvent(QStringLiteral("The backup set ") + list.setListRowText(row) +
                                 QStringLiteral(" is not started: its next run time \"") + next +
                                 QStringLiteral("\" is no date and time."));
            list.setSetListCell(row, 3, kNoStartTime);
            continue;
        }
        if (due)
            queue(row, log);
    }
    checkedDay_ = now.date();
    checkedMinute_ = now.time().hour() * 60 + now.time().minute();
    dueCheckRunning_ = false;
}

QString RunScheduler::nextStartOfRow(int row, const QDateTime& now) {
    const QString name = port_.mainWindow().setListRowText(row);
    if (!SetFileIO::isValidSetName(name))
        return {};
    const SetFileIO::ReadResult r = SetFileIO::readText(SetFileIO::setFilePath(name));
    if (!r.ok || r.text.isEmpty())
        return {}; // the set is gone: it has no next start
    // This minute is being looked at now: a start in it is still to come.
    return Schedule::NextRunTimeOfSet(modEncrypt::DecryptText(r.text), now, true);
}

bool RunScheduler::minuteChecked(const QDateTime& now) {
    return g_instance && g_instance->checkedDay_ == now.date() &&
           g_instance->checkedMinute_ == now.time().hour() * 60 + now.time().minute();
}

QString RunScheduler::nextRunTime(const QString& schedulerSection, const QDateTime& now) {
    return Schedule::CalculateDate(schedulerSection, now, !minuteChecked(now));
}

void RunScheduler::tmrProcessSchedule_Timer() {
    if (waiting_) {
        // Armed again while a run it started goes on: the run watch takes the next name.
        tmrProcessSchedule.stop();
        return;
    }
    if (lstSchedule_.isEmpty()) {
        tmrProcessSchedule.stop();
        return;
    }
    if (startsRefused())
        return; // a manual run, a restore or a pruning load: try again on the next tick

    // The dispatcher starts the run and returns; it never waits inside a handler, where
    // the due checks and whatever else fires meanwhile would be held up for the whole run.
    RunFinished = false;
    tmrProcessSchedule.stop();
    timSchedule.start();
    waiting_ = true;
    runWatch_.start();
}

void RunScheduler::runWatch_Timer() {
    if (!waiting_) {
        runWatch_.stop();
        return;
    }
    // With the main window shown the starter waits for the progress window to close and
    // then reloads the set: the run has ended once the starter is through as well.
    if (!RunFinished || starterBusy_)
        return;
    runWatch_.stop();
    waiting_ = false;
    modGeneral::LogEvent(QStringLiteral("=============SCHEDULE FINISHED==============="));
    emit scheduledRunFinished(starting_);
    if (!lstSchedule_.isEmpty())
        tmrProcessSchedule.start();
}

void RunScheduler::timSchedule_Timer() {
    timSchedule.stop();
    struct Busy {
        bool& flag;
        explicit Busy(bool& f) : flag(f) { flag = true; }
        ~Busy() { flag = false; }
    } busy(starterBusy_);
    if (lstSchedule_.isEmpty() || ProcessEnding) {
        RunFinished = true;
        return;
    }
    const QString name = lstSchedule_.first();
    const QString line45(45, QLatin1Char('='));
    modGeneral::LogEvent(line45);
    modGeneral::LogEvent(QStringLiteral("=====Beginning Scheduled Event==============="));
    modGeneral::LogEvent(line45);
    modGeneral::LogEvent(QStringLiteral("Schedule Name: ") + name);
    lstSchedule_.removeFirst();
    starting_ = name;

    MainWindowPort& list = port_.mainWindow();
    bool loaded = false;
    try {
        loaded = SetLoader::LoadBackup(list, name) && !LoadedSet.InvalidFile && LoadedSet.ItemName == name;
    } catch (...) {
        modErrHandler::ErrorInCaught(QStringLiteral("frmMain.timSchedule_Timer"));
    }
    if (!loaded) {
        // The set's file is gone or holds nothing: there is nothing to run, and the run
        // must not take another set's values.
        modGeneral::LogEvent(QStringLiteral("The backup set ") + name +
                             QStringLiteral(" could not be loaded.  Its scheduled backup did not run."));
        RunFinished = true;
        return;
    }
    LastRunTimeText = lastRunTimeOf(port_, list.findSetRow(name));
    ClearCancelRequested();
    RunFinished = false;
    QCoreApplication::processEvents();
    if (LoadedSet.ItemName != name) {
        // Something that ran meanwhile loaded another set: the run takes only its own, and
        // starts once nothing else loads one.
        notStarted(name, QStringLiteral("another backup set was loaded as it started."));
        RunFinished = true;
        return;
    }

    // A cancel made while events went through came from an earlier run's window (its close,
    // its countdown): this run has no window yet that could have been cancelled.
    ClearCancelRequested();
    frmProcessingLogic* window = ProgressWindow::load(*this);
    if (!window) {
        notStarted(name, QStringLiteral("its progress window closed as it opened."));
        RunFinished = true;
        return;
    }
    notStarted_.clear();
    window->turnOffTimer();
    if (port_.mainWindowVisible())
        window->showModally();
    if (ProcessEnding)
        return; // the run was cut off: the program ends without another look at the list

    try {
        SelectedSetIndex = port_.CurrentSetRow();
        port_.LoadBackupSets(SelectedSetIndex);
    } catch (...) {
        modErrHandler::ErrorInCaught(QStringLiteral("frmMain.timSchedule_Timer"));
    }
    try {
        const int row = list.findSetRow(name);
        if (row >= 0)
            port_.LoadBackupSets(row);
    } catch (...) {
        modErrHandler::ErrorInCaught(QStringLiteral("frmMain.timSchedule_Timer"));
    }
}

void RunScheduler::notStarted(const QString& name, const QString& why) {
    if (ProcessEnding)
        return; // the program ends: nothing more starts
    // The set stays due: it is the next to start. The log says why it waits (once for as
    // long as it keeps failing to start), and so does its row.
    lstSchedule_.prepend(name);
    if (notStarted_ != name)
        modGeneral::LogEvent(QStringLiteral("The backup set ") + name + QStringLiteral(" was not started: ") +
                             why + QStringLiteral("  It stays queued."));
    notStarted_ = name;
    MainWindowPort& list = port_.mainWindow();
    const int row = list.findSetRow(name);
    if (row >= 0) {
        list.setSetListCell(row, 4, kRunning);
        list.setSetListCell(row, 5,
                            QStringLiteral("Not started: ") + why + QStringLiteral(" It stays queued."));
    }
}

void RunScheduler::mnuFileExecute_Click() {
    if (startsRefused())
        return;
    MainWindowPort& list = port_.mainWindow();
    ClearCancelRequested();
    const int row = list.selectedSetRow();
    SelectedSetIndex = row;
    LastRunTimeText = lastRunTimeOf(port_, row);
    frmProcessingLogic* window = ProgressWindow::load(*this);
    if (!window)
        return;
    if (!window->runPending())
        window->turnOffTimer(); // a window still counting down takes the new run
    window->showModally();
}

void RunScheduler::mnuBackupAll_Click() {
    QString text = Languages.getMessages(QStringLiteral("MSG_SURE1")) + QStringLiteral("\r\n\r\n") +
                   Languages.getMessages(QStringLiteral("MSG_SURE2"));
    // The sets are queued whatever is under way; the question says why they wait.
    const QString busy = BusyNotice::reason(runActive(), port_.restoreRunning());
    if (!busy.isEmpty())
        text = busy + QStringLiteral(" The sets start once it has ended.\r\n\r\n") + text;
    if (MsgBox::show(text, MsgBox::vbYesNo, Languages.getMessages(QStringLiteral("MSG_SURE3"))) !=
        MsgBox::vbYes)
        return;
    MainWindowPort& list = port_.mainWindow();
    const int rows = list.setListRowCount();
    for (int row = 0; row < rows; ++row) {
        const QString name = list.setListRowText(row);
        lstSchedule_.append(name);
        list.setSetListCell(row, 3, QString());
        list.setSetListCell(row, 4, kRunning);
        emit setQueued(name);
    }
    tmrProcessSchedule.start();
}
