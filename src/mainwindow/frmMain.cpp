#include "mainwindow/frmMain.h"

#include "core/Globals.h"
#include "core/LoadedSetHold.h"
#include "core/SetFileIO.h"
#include "core/WindowRegistry.h"
#include "core/modGeneralLog.h"
#include "core/modSettings.h"
#include "engine/run/BusyNotice.h"
#include "engine/schedule/RunScheduler.h"
#include "engine/versions/VersionPruning.h"
#include "mail/MailHooks.h"
#include "mainwindow/EngineRunScheduling.h"
#include "mainwindow/MainWindowGlobals.h"
#include "mainwindow/MainWindowView.h"
#include "mainwindow/RunScheduling.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"

#include <QPointer>

namespace {

frmMain* currentMainWindow = nullptr;

const QString kSettings = QStringLiteral("Settings");

// The set commands whose state the hidden toolbar holds, with the visible button and
// the menu item that follow each.
struct SetCommand {
    const char* toolKey;
    const char* button;
    const char* menu;
};
constexpr SetCommand kSetCommands[] = {
    {"go", "cmdBackup", "mnuFileExecute"},
    {"restore", "cmdRestore", "mnuFileRestore"},
    {"delete", "cmdDelete", "mnuFileDelete"},
    {"settings", "cmdSettings", "mnuProjectSettings"},
};

} // namespace

frmMain::frmMain(MainWindowView& view, QStringList arguments, QObject* parent)
    : QObject(parent), view_(view), arguments_(std::move(arguments)) {
    currentMainWindow = this;

    // States as the window is created: New Item and the hidden Backup Set > Settings...
    // are on, the set commands off until a set is loaded.
    for (const SetCommand& c : kSetCommands) {
        enabled_.insert(QLatin1String(c.toolKey), false);
        enabled_.insert(QLatin1String(c.button), false);
        enabled_.insert(QLatin1String(c.menu), false);
    }
    enabled_.insert(QStringLiteral("mnuBackupAll"), false);
    enabled_.insert(QStringLiteral("mnuFileSettings"), false);
    enabled_.insert(QStringLiteral("mnuProjectSettings"), true);
    enabled_.insert(QStringLiteral("mnuTrayHide"), true);
    checked_.insert(QStringLiteral("mnuViewToolbar"), true);
    checked_.insert(QStringLiteral("mnuViewStatusBar"), true);
    comboItems_ = {ComboItem{QStringLiteral("*.*"), QStringLiteral("(All files)")}};

    // The tray keeper runs from the window's creation.
    tmrTrayIcon_.setInterval(5000);
    connect(&tmrTrayIcon_, &QTimer::timeout, this, &frmMain::tmrTrayIcon_Timer);
    tmrTrayIcon_.start();
    busyWatch_.setInterval(250);
    connect(&busyWatch_, &QTimer::timeout, this, &frmMain::busyWatch_Timer);

    QPointer<frmMain> self(this);
    MailHooks::setStatusBar([self](const QString& text) {
        if (self)
            self->setStatusText(text);
    });

    // The scheduler's due check runs from the window's creation.
    scheduling_ = std::make_unique<EngineRunScheduling>(*this);
    // From now on a run can start at any time: the windows that write the loaded set (the
    // set editor) ask first whether a run, a restore or a pruning load holds it.
    LoadedSetHold::setCheck([] {
        const frmMain* main = frmMain::current();
        return main && main->busy();
    });
}

frmMain::~frmMain() {
    if (closedLineOwed_)
        modGeneral::LogEvent(AppProductName + QStringLiteral(" closed"));
    if (currentMainWindow == this) {
        currentMainWindow = nullptr;
        LoadedSetHold::setCheck({});
        MailHooks::setStatusBar({});
    }
}

frmMain* frmMain::current() {
    return currentMainWindow;
}

QString frmMain::machineSetting(const QString& key, const QString& def) const {
    return modSettings::GetMachineSetting(AppProductName, kSettings, key, def);
}

QString frmMain::userSetting(const QString& key, const QString& def) const {
    return modSettings::GetUserSetting(AppProductName, kSettings, key, def);
}

bool frmMain::silentStart() const {
    return arguments_.join(QLatin1Char(' ')) == QLatin1String("/silent");
}

void frmMain::Form_Resize() {
    if (StartHidden) {
        StartHidden = false;
        if (view_.systemTrayAvailable())
            view_.setWindowVisible(false);
    }
    const int state = view_.windowState();
    if (state == MainWindowState::vbMinimized)
        return;
    MainWindowLastState = state;
}

bool frmMain::busy() const {
    return (scheduling_ && scheduling_->runActive()) || restoreRunning() || VersionPruning::active();
}

bool frmMain::refusedWhileBusy(const QString& command) {
    const bool restoring = restoreRunning();
    const QString reason = BusyNotice::reason(scheduling_ && scheduling_->runActive(), restoring);
    if (reason.isEmpty())
        return false;
    // The restore's replace prompt, behind this window now, counts down to its own answer:
    // it waits while the refusal is shown.
    if (restoring)
        holdRestorePrompt(true);
    BusyNotice::tell(reason, command);
    if (restoring) {
        holdRestorePrompt(false);
        keepRestoreInFront();
    }
    return true;
}

void frmMain::holdRestorePrompt(bool held) {
    WindowRegistry::open(QStringLiteral("frmRestoring"), {{QStringLiteral("holdPrompt"), held}});
}

void frmMain::keepRestoreInFront() {
    // The click that was refused brought this window over the restore window and its replace
    // prompt, which counts down to its own answer: they go back in front of it.
    if (restoreRunning())
        WindowRegistry::open(QStringLiteral("frmRestoring"), {{QStringLiteral("toFront"), true}});
}

void frmMain::setRunScheduling(std::unique_ptr<RunScheduling> scheduling) {
    scheduling_ = std::move(scheduling);
}

// --- the main window as the scheduler sees it ---

bool frmMain::mainWindowVisible() const {
    return view_.isWindowVisible();
}

bool frmMain::mainWindowMinimized() const {
    return view_.windowState() == MainWindowState::vbMinimized;
}

void frmMain::restoreMainWindowLastState() {
    // A hidden window stays as it is until the user opens it: a change of its state would
    // put it on the screen (unpainted) on some desktops.
    if (view_.isWindowVisible() && view_.windowState() == MainWindowState::vbMinimized)
        view_.setWindowState(MainWindowLastState);
}

void frmMain::minimizeAndHideMainWindow() {
    view_.setWindowState(MainWindowState::vbMinimized);
    if (view_.systemTrayAvailable())
        view_.setWindowVisible(false);
}

void frmMain::hideOrMinimize() {
    if (view_.systemTrayAvailable()) {
        view_.setWindowVisible(false);
        setEnabled(QStringLiteral("mnuTrayHide"), false);
    } else {
        view_.setWindowState(MainWindowState::vbMinimized);
    }
    emit commandsChanged();
}

// --- enabled and checked states ---

bool frmMain::isEnabled(const QString& control) const {
    return enabled_.value(control, true);
}

bool frmMain::isChecked(const QString& menuItem) const {
    return checked_.value(menuItem, false);
}

void frmMain::setEnabled(const QString& control, bool enabled) {
    enabled_.insert(control, enabled);
}

void frmMain::setToolButtonEnabled(const QString& key, bool enabled) {
    setEnabled(key, enabled);
    emit commandsChanged();
}

bool frmMain::toolButtonEnabled(const QString& key) const {
    return enabled_.value(key, false);
}

void frmMain::SyncButtons() {
    setEnabled(QStringLiteral("mnuFileExecute"), toolButtonEnabled(QStringLiteral("go")));
    setEnabled(QStringLiteral("mnuBackupAll"), isEnabled(QStringLiteral("mnuFileExecute")));
    setEnabled(QStringLiteral("mnuFileRestore"), toolButtonEnabled(QStringLiteral("restore")));
    setEnabled(QStringLiteral("mnuFileDelete"), toolButtonEnabled(QStringLiteral("delete")));
    setEnabled(QStringLiteral("mnuProjectSettings"), toolButtonEnabled(QStringLiteral("settings")));
    // File > Settings opens the same settings: it never disagrees with the toolbar.
    setEnabled(QStringLiteral("mnuFileSettings"), toolButtonEnabled(QStringLiteral("settings")));
    // The visible buttons follow the same states, so buttons and menus always agree
    // whichever way a set was chosen (click, keyboard, rebuild).
    for (const SetCommand& c : kSetCommands)
        setEnabled(QLatin1String(c.button), toolButtonEnabled(QLatin1String(c.toolKey)));
    emit commandsChanged();
}

void frmMain::setAllSetCommands(bool enabled) {
    for (const SetCommand& c : kSetCommands) {
        setEnabled(QLatin1String(c.toolKey), enabled);
        setEnabled(QLatin1String(c.button), enabled);
    }
}

void frmMain::setStatusText(const QString& text) {
    statusText_ = text;
    emit statusTextChanged();
}

// --- scheduling helpers of the loader ---

QString frmMain::CalculateDate(QString& schedulerSection) {
    return RunScheduler::nextRunTime(schedulerSection, Clock::now());
}

void frmMain::SyncVersions(QStringList& arrVersions, int& iKeep, int& iQuantity, QString& prjData) {
    VersionPruning::SyncVersions(arrVersions, iKeep, iQuantity, prjData);
}
