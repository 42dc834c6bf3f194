/*
 * Names the first of a backup, a restore or version pruning found under way, and shows it in a
 * message box together with what becomes of the command.
 */
#include "engine/run/BusyNotice.h"

#include "core/Globals.h"
#include "engine/versions/VersionPruning.h"
#include "platform/MessageBox.h"

namespace BusyNotice {

// The order of the checks decides which one is named when several are under way.
QString reason(bool backupRunning, bool restoreRunning) {
    if (backupRunning)
        return QStringLiteral("A backup is running.");
    if (restoreRunning)
        return QStringLiteral("A restore is running.");
    if (VersionPruning::active())
        return QStringLiteral("Old versions of a set are being removed.");
    return {};
}

bool tell(const QString& reason, const QString& then) {
    if (reason.isEmpty())
        return false;
    MsgBox::show(reason + QLatin1Char(' ') + then, MsgBox::vbExclamation, AppTitle);
    return true;
}

} // namespace BusyNotice
