/*
 * Reads and writes the machine settings behind the tray reminder's two tick boxes, under the
 * "Settings" section of the product's settings. Form_Load checks chkAlwaysExit before the reminder
 * is kept. cmdOK_Click stores the boxes the user ticked. Each calls the caller's unloadMain only
 * when always-exit applies, and each hands any exception to modErrHandler instead of letting it
 * escape.
 */
#include "mainwindow/frmStillRunningLogic.h"

#include "core/Globals.h"
#include "core/clsLanguages.h"
#include "core/modErrHandler.h"
#include "core/modSettings.h"

namespace {
const QString kSettings = QStringLiteral("Settings");
}

namespace frmStillRunningLogic {

QString Caption() {
    return AppProductName + Languages.getMessages(QStringLiteral("MSG_RUNNING1"));
}

bool Form_Load(const std::function<void()>& unloadMain) {
    QString alwaysExit;
    try {
        alwaysExit = modSettings::GetMachineSetting(AppProductName, kSettings,
                                                    QStringLiteral("chkAlwaysExit"), QStringLiteral("0"));
    } catch (...) {
        modErrHandler::ErrorInCaught(QStringLiteral("frmStillRunning.Form_Load"));
        // A failed read keeps the reminder, so an unreadable setting never ends the program.
        return true;
    }
    // Only the exact string "1" counts; the default "0", or any other stored value, keeps the
    // reminder.
    if (alwaysExit == QLatin1String("1")) {
        if (unloadMain)
            unloadMain();
        return false;
    }
    return true;
}

void cmdOK_Click(bool noShow, bool alwaysExit, const std::function<void()>& unloadMain) {
    try {
        if (noShow)
            modSettings::SaveMachineSetting(AppProductName, kSettings, QStringLiteral("chkNoShow"),
                                            QStringLiteral("1"));
        if (alwaysExit) {
            modSettings::SaveMachineSetting(AppProductName, kSettings, QStringLiteral("chkAlwaysExit"),
                                            QStringLiteral("1"));
            // unloadMain runs only after the save returns, so a save that throws leaves the main
            // window loaded.
            if (unloadMain)
                unloadMain();
        }
    } catch (...) {
        modErrHandler::ErrorInCaught(QStringLiteral("frmStillRunning.cmdOK_Click"), {noShow, alwaysExit});
    }
}

} // namespace frmStillRunningLogic
