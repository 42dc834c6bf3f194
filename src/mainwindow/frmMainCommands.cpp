// The set commands, the toolbar and the menus of the main window.
#include "mainwindow/frmMain.h"

#include "core/Globals.h"
#include "core/WindowRegistry.h"
#include "core/clsLanguages.h"
#include "core/modErrHandler.h"
#include "core/modGeneralLog.h"
#include "core/modSettings.h"
#include "core/xfileExists.h"
#include "mainwindow/HelpAndWebsite.h"
#include "mainwindow/MainWindowGlobals.h"
#include "mainwindow/MainWindowView.h"
#include "mainwindow/RestorePromptHeld.h"
#include "mainwindow/RunScheduling.h"
#include "mainwindow/SetListRows.h"
#include "platform/AppPaths.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"

#include <QSet>

namespace {
QVariantMap modal() {
    return {{QStringLiteral("modal"), true}};
}
} // namespace

// Before the wizard opens, the names of all listed rows are recorded. Afterwards, the first set
// file whose name was not among them becomes the selected set. The set is loaded only when no run
// or restore is busy. If no new name turns up, added stays empty and rebuild keeps its usual
// selection.
void frmMain::mnuFileNewItem_Click() {
    try {
        QSet<QString> listed;
        for (int row = 0; row < setListRowCount(); ++row)
            listed.insert(setListRowText(row));
        {
            // The holder lives only for the wizard's block, so the hold ends before the list is
            // rebuilt.
            const RestorePromptHeld held(*this);
            if (WindowRegistry::open(QStringLiteral("frmWizard"), modal()).toBool())
                newItem = true;
        }
        if (newItem) {
            // newItem is cleared at once, so the next call does not act on an earlier result.
            newItem = false;
            // The new set is the one the list did not hold before: it becomes the selected
            // set, wherever its row falls.
            QString added;
            for (const QString& fileName : SetListRows::SetFileNames()) {
                // The last four characters are dropped, for example "Daily.tvx" (9 characters)
                // gives left(5), "Daily".
                const QString name = fileName.left(fileName.size() - 4); // without ".tvx"
                if (!listed.contains(name)) {
                    added = name;
                    break;
                }
            }
            // An Id of -1 forces no row index, so only added can steer the selection.
            rebuild(-1, !busy(), added);
        }
    } catch (...) {
        modErrHandler::ErrorInCaught(QStringLiteral("frmMain.mnuFileNewItem_Click"));
    }
}

// When scheduling_ is null the set is still loaded but nothing runs.
void frmMain::mnuFileExecute_Click() {
    // One run or restore at a time: the set it works on stays loaded.
    if (refusedWhileBusy(QStringLiteral("Start the backup once it has ended.")))
        return;
    // Backup runs the set the list shows as selected, with that row's last run time.
    loadSelectedSet();
    if (scheduling_)
        scheduling_->mnuFileExecute_Click();
}

void frmMain::mnuBackupAll_Click() {
    // Its question says why the sets wait for a restore, whose replace prompt waits too.
    const bool restoring = restoreRunning();
    // restoring is read once, so the hold and its release pair up even if the restore ends during
    // the backup.
    if (restoring)
        holdRestorePrompt(true);
    if (scheduling_)
        scheduling_->mnuBackupAll_Click();
    if (restoring)
        holdRestorePrompt(false);
    // This runs whether or not a restore was running.
    keepRestoreInFront();
}

void frmMain::mnuProjectSettings_Click() {
    try {
        // The set editor edits the loaded set: not while a run or a restore works on it.
        if (refusedWhileBusy(QStringLiteral("Open the settings once it has ended.")))
            return;
        loadSelectedSet();
        // Modified is cleared first, so only the dialog's true result, or a write to Modified
        // while it is open, leads to a rebuild.
        Modified = false;
        // The name is taken before the rebuild, because rebuild resets the selection to row 0. The
        // edited set is then found again by name.
        const QString edited = selectedSetName();
        if (WindowRegistry::open(QStringLiteral("frmSettings"), modal()).toBool())
            Modified = true;
        if (Modified) {
            Modified = false;
            // The list shows what was saved, and the edited set stays the selected one.
            if (!busy()) {
                // The rebuild does not load row 0. The edited set is loaded once it is selected
                // again. If its name is gone, the selection stays where rebuild put it.
                rebuild(-1, false);
                SelectBackupSetByName(edited);
                if (selected_ >= 0)
                    LoadBackup();
            }
        }
    } catch (...) {
        modErrHandler::ErrorInCaught(QStringLiteral("frmMain.mnuProjectSettings_Click"));
    }
}

void frmMain::cmdRestore_Click() {
    if (refusedWhileBusy(QStringLiteral("Start the restore once it has ended.")))
        return;
    loadSelectedSet();
    // A pending cancel request is cleared before the restore window opens.
    ClearCancelRequested();
    try {
        WindowRegistry::open(QStringLiteral("frmVersions"), {{QStringLiteral("setName"), selectedSetName()}});
    } catch (...) {
        // the restore dialog reports its own failures
    }
}

void frmMain::cmdWebsite_Click() {
    // The mode is set before the window opens.
    WebsiteMode = QStringLiteral("Website");
    try {
        WindowRegistry::open(QStringLiteral("frmWebsite"));
    } catch (...) {
    }
}

void frmMain::mnu_Pref_Click() {
    WindowRegistry::open(QStringLiteral("frmPrefs2"));
}

void frmMain::mnuToolsItem_Click(int Index) {
    // Index 0 opens extract, 1 opens decrypt, 2 opens the status log. Any other index does
    // nothing.
    switch (Index) {
    case 0:
        WindowRegistry::open(QStringLiteral("frmExtract"));
        break;
    case 1:
        WindowRegistry::open(QStringLiteral("frmDecrypt"));
        break;
    case 2: {
        // If the log exists it is opened by the shell, and the user is told when nothing can open
        // it. If it is missing, the user is asked whether to switch logging on.
        const QString log = AppPaths::inProgramFolder(QStringLiteral("status.log"));
        if (xfileExists::FileExists(log)) {
            if (!Shell::openLocalFile(log)) {
                const RestorePromptHeld held(*this);
                DesktopOpen::TellNoHandler(log);
            }
            break;
        }
        // The default vbNo means only an explicit Yes switches logging on.
        int answer = MsgBox::vbNo;
        {
            const RestorePromptHeld held(*this);
            answer = MsgBox::show(Languages.getMessages(QStringLiteral("MSG_LOGGING")), MsgBox::vbYesNo,
                                  AppProductName);
        }
        if (answer == MsgBox::vbYes) {
            LogEnabled = true;
            // This saves the same chkLog machine setting that Form_Load reads at start, so logging
            // stays on after a restart.
            modSettings::SaveMachineSetting(AppProductName, QStringLiteral("Settings"),
                                            QStringLiteral("chkLog"), QStringLiteral("1"));
            modGeneral::LogEvent(QStringLiteral("Started Logging"));
        }
        break;
    }
    default:
        break;
    }
}

void frmMain::mnuLanguagesItem_Click(int Index) {
    (void)Index;
    // Index is ignored: every language item opens the same non-modal window.
    WindowRegistry::open(QStringLiteral("frmLanguage"), {{QStringLiteral("modal"), false}});
}

void frmMain::mnuHelpItem_Click(int Index) {
    (void)Index;
    openHelpWindow(true);
}

void frmMain::mnuAboutItem_Click(int Index) {
    (void)Index;
    WindowRegistry::open(QStringLiteral("frmAbout"), {{QStringLiteral("modal"), false}});
}

void frmMain::mnuHelpAbout_Click() {
    try {
        const RestorePromptHeld held(*this);
        WindowRegistry::open(QStringLiteral("frmAbout"), modal());
    } catch (...) {
        modErrHandler::ErrorInCaught(QStringLiteral("frmMain.mnuHelpAbout_Click"));
    }
}

void frmMain::mnuViewToolbar_Click() {
    try {
        // The menu's check mark and the visibility flag flip together. commandsChanged updates the
        // menus and layoutChanged updates the view.
        checked_.insert(QStringLiteral("mnuViewToolbar"), !isChecked(QStringLiteral("mnuViewToolbar")));
        toolbarVisible_ = !toolbarVisible_;
        emit commandsChanged();
        emit layoutChanged();
    } catch (...) {
        modErrHandler::ErrorInCaught(QStringLiteral("frmMain.mnuViewToolbar_Click"));
    }
}

void frmMain::mnuViewStatusBar_Click() {
    try {
        checked_.insert(QStringLiteral("mnuViewStatusBar"), !isChecked(QStringLiteral("mnuViewStatusBar")));
        statusBarVisible_ = !statusBarVisible_;
        emit commandsChanged();
        emit layoutChanged();
    } catch (...) {
        modErrHandler::ErrorInCaught(QStringLiteral("frmMain.mnuViewStatusBar_Click"));
    }
}

void frmMain::mnuViewRefresh_Click() {
    // A run or a restore changes its set's row as it goes: the list is read again once it
    // has ended.
    if (refusedWhileBusy(QStringLiteral("Refresh the list once it has ended.")))
        return;
    try {
        reloadListForCommand();
    } catch (...) {
        modErrHandler::ErrorInCaught(QStringLiteral("frmMain.mnuViewRefresh_Click"));
    }
}

// Button 1 is new, 3 run, 4 versions, 5 delete, 7 settings, 8 refresh, 10 about and 14 exit. Any
// other number does nothing.
void frmMain::tlbTools_ButtonClick(int Button) {
    try {
        switch (Button) {
        case 1:
            mnuFileNewItem_Click();
            break;
        case 3:
            mnuFileExecute_Click();
            break;
        case 4:
            // Unlike cmdRestore, this opens the versions window with showExisting, without a busy
            // check or loading the selected set.
            WindowRegistry::open(QStringLiteral("frmVersions"), {{QStringLiteral("showExisting"), true}});
            break;
        case 5:
            mnuFileDelete_Click();
            break;
        case 7:
            mnuProjectSettings_Click();
            break;
        case 8:
            mnuViewRefresh_Click();
            break;
        case 10:
            mnuHelpAbout_Click();
            break;
        case 14: {
            int answer = MsgBox::vbNo;
            {
                const RestorePromptHeld held(*this);
                // Only Yes ends the process, and it goes through endProcess directly rather than
                // the close request.
                answer = MsgBox::show(Languages.getMessages(QStringLiteral("MSG_REALLY_EXIT")),
                                      MsgBox::vbYesNo | MsgBox::vbCritical, AppProductName);
            }
            if (answer == MsgBox::vbYes)
                endProcess();
            break;
        }
        default:
            break;
        }
    } catch (...) {
        modErrHandler::ErrorInCaught(QStringLiteral("frmMain.tlbTools_ButtonClick(Button)"), {Button});
    }
}

void frmMain::Command1_Click() {
    // The localization file is made by Languages.
    Languages.makeLocalizationFile();
}
