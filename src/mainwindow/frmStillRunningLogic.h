#pragma once
#include <QString>

#include <functional>

// The reminder that the program goes on running in the tray.
namespace frmStillRunningLogic {

// The caption: the product name and the message MSG_RUNNING1.
QString Caption();

// The reminder's load (after its translation): with chkAlwaysExit "1" it does not stay
// and the main window is unloaded (unloadMain), which ends the program. Answers whether
// the reminder stays.
bool Form_Load(const std::function<void()>& unloadMain);

// OK: a ticked "Don't show this reminder again" stores chkNoShow "1"; a ticked "Always
// exit" stores chkAlwaysExit "1" and unloads the main window. The caller then unloads the
// reminder.
void cmdOK_Click(bool noShow, bool alwaysExit, const std::function<void()>& unloadMain);

} // namespace frmStillRunningLogic
