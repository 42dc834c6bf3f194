// The tray icon, the close request and the exit sequence of the main window.
#include "mainwindow/frmMain.h"

#include "core/Globals.h"
#include "core/WindowRegistry.h"
#include "core/modErrHandler.h"
#include "core/modGeneralLog.h"
#include "core/modSettings.h"
#include "mainwindow/MainWindowGlobals.h"
#include "mainwindow/MainWindowView.h"

namespace {
const QString kSettings = QStringLiteral("Settings");
} // namespace

void frmMain::tmrTrayIcon_Timer() {
    try {
        int next = 15000;
        if (!view_.trayModify(AppProductName))
            next = view_.trayAdd(AppProductName) ? 15000 : 5000;
        tmrTrayIcon_.start(next);
    } catch (...) {
        modErrHandler::ErrorInCaught(QStringLiteral("frmMain.tmrTrayIcon_Timer"));
    }
}

void frmMain::pctTray_MouseDown(int X) {
    try {
        switch (X) {
        case 7710: // left button up
        case 7755: // right button up
            view_.popupTrayMenu();
            break;
        case 7725: // left double-click
            if (!view_.isWindowVisible()) {
                view_.setWindowVisible(true);
                setEnabled(QStringLiteral("mnuTrayHide"), true);
                emit commandsChanged();
            }
            view_.activateWindow();
            break;
        default: // moves and button presses
            break;
        }
    } catch (...) {
        modErrHandler::ErrorInCaught(QStringLiteral("frmMain.pctTray_MouseDown(Button,Shift,X,Y)"), {X});
    }
}

void frmMain::mnuTrayOpen_Click() {
    try {
        if (!view_.isWindowVisible()) {
            view_.setWindowVisible(true);
            view_.setWindowState(MainWindowLastState);
            setEnabled(QStringLiteral("mnuTrayHide"), true);
            emit commandsChanged();
        }
        view_.activateWindow();
    } catch (...) {
        modErrHandler::ErrorInCaught(QStringLiteral("frmMain.mnuTrayOpen_Click"));
    }
}

void frmMain::showRequested() {
    if (!view_.isWindowVisible()) {
        view_.setWindowVisible(true);
        setEnabled(QStringLiteral("mnuTrayHide"), true);
        emit commandsChanged();
    }
    if (view_.windowState() == MainWindowState::vbMinimized)
        view_.setWindowState(MainWindowLastState);
    view_.activateWindow();
}

void frmMain::mnuTrayHide_Click() {
    try {
        // While another window of the program is shown (a run's progress, a dialog) the
        // main window only comes to the front.
        if (view_.otherWindowVisible()) {
            view_.activateWindow();
            return;
        }
        hideOrMinimize();
        if (!view_.systemTrayAvailable())
            return;
        if (machineSetting(QStringLiteral("chkAlwaysExit"), QStringLiteral("0")) == QLatin1String("0") &&
            machineSetting(QStringLiteral("chkNoShow"), QStringLiteral("0")) == QLatin1String("0"))
            showReminder();
    } catch (...) {
        modErrHandler::ErrorInCaught(QStringLiteral("frmMain.mnuTrayHide_Click"));
    }
}

void frmMain::mnuTrayClose_Click() {
    try {
        ExitRequested = true;
        UnloadMainWindow(1);
    } catch (...) {
        modErrHandler::ErrorInCaught(QStringLiteral("frmMain.mnuTrayClose_Click"));
    }
}

void frmMain::mnuFileExit_Click() {
    try {
        ExitRequested = true;
        UnloadMainWindow(1);
    } catch (...) {
        modErrHandler::ErrorInCaught(QStringLiteral("frmMain.mnuFileExit_Click"));
    }
}

void frmMain::showReminder() {
    WindowRegistry::open(QStringLiteral("frmStillRunning"));
}

bool frmMain::Form_QueryUnload(int UnloadMode) {
    try {
        if (UnloadMode == 2 || UnloadMode == 3)
            ExitRequested = true;
        if (ExitRequested)
            return false;
        if (machineSetting(QStringLiteral("chkAlwaysExit"), QStringLiteral("0")) != QLatin1String("0")) {
            view_.setWindowVisible(false);
            return false;
        }
        // Without a tray the window is minimised: hidden, it could not be reached again.
        hideOrMinimize();
        if (!view_.systemTrayAvailable())
            return true;
        if (machineSetting(QStringLiteral("chkNoShow"), QStringLiteral("0")) == QLatin1String("0"))
            showReminder();
        return true;
    } catch (...) {
        modErrHandler::ErrorInCaught(QStringLiteral("frmMain.Form_QueryUnload(Cancel,UnloadMode)"),
                                     {UnloadMode});
        return false;
    }
}

const QStringList& frmMain::ExitWindowNames() {
    static const QStringList names = {
        QStringLiteral("Form8"),
        QStringLiteral("frmAbout"),
        QStringLiteral("frmAddFTP"),
        QStringLiteral("frmEmailAdd"),
        QStringLiteral("frmFilesAndDirectories"),
        QStringLiteral("frmFTPBrowse"),
        QStringLiteral("frmFTPNewFolder"),
        QStringLiteral("frmLanAdd"),
        QStringLiteral("frmPrefs2"),
        QStringLiteral("frmProcessing"),
        QStringLiteral("frmRestoreToNew"),
        QStringLiteral("frmRestoring"),
        QStringLiteral("frmSck"),
        QStringLiteral("frmSettings"),
        QStringLiteral("frmSplash"),
        QStringLiteral("frmStillRunning"),
        QStringLiteral("frmTimeStampSettings"),
        QStringLiteral("frmVersions"),
        QStringLiteral("frmWarning"),
        QStringLiteral("frmWizard"),
    };
    return names;
}

void frmMain::endProcess() {
    BeginProcessEnd();
    view_.endProcess();
}

void frmMain::Form_Unload() {
    // From here on the process is ending: a run or restore still under way is cut off at
    // its next step, and nothing new starts while the windows go.
    BeginProcessEnd();
    // Each step that fails is reported; the process ends all the same.
    const QString where = QStringLiteral("frmMain.Form_Unload(Cancel)");
    try {
        for (int column = 1; column <= SetListRow::kCells + 1; ++column)
            modSettings::SaveUserSetting(AppProductName, kSettings,
                                         QStringLiteral("BackupSetColumn%1").arg(column),
                                         QString::number(view_.columnWidthTwips(column)));
    } catch (...) {
        modErrHandler::ErrorInCaught(where);
    }
    try {
        view_.unloadWindows(ExitWindowNames());
    } catch (...) {
        modErrHandler::ErrorInCaught(where);
    }
    try {
        tmrTrayIcon_.stop();
        view_.trayRemove();
    } catch (...) {
        modErrHandler::ErrorInCaught(where);
    }
    // A run or a restore cut off here logs its last lines as it unwinds, after this
    // handler: then the closing line waits for the end of the main loop (this window's
    // end), so that it stays the last line.
    if (busy())
        closedLineOwed_ = true;
    else
        modGeneral::LogEvent(AppProductName + QStringLiteral(" closed"));
    ExitRequested = false;
    endProcess();
}

void frmMain::UnloadMainWindow(int UnloadMode) {
    if (!Form_QueryUnload(UnloadMode))
        Form_Unload();
}
