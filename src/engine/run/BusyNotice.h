#pragma once
#include <QString>

// One run, restore or pruning at a time: what is under way, in the words every command
// that must wait for it uses, and the one way those commands tell the user.
namespace BusyNotice {

// "A backup is running.", "A restore is running." or "Old versions of a set are being
// removed." (a load prunes versions); "" when none of them is under way. `backupRunning`
// and `restoreRunning` are the caller's view of the run and the restore.
QString reason(bool backupRunning, bool restoreRunning);

// When `reason` is not empty: a message box of `reason`, a blank and `then` (what becomes
// of the command), and true. False, and nothing shown, when nothing is under way.
bool tell(const QString& reason, const QString& then);

} // namespace BusyNotice
