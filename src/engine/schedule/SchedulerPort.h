#pragma once
#include "core/MainWindowPort.h"

#include <QString>

// What the scheduler (due check, run queue, dispatcher, run starter, manual run) and the
// progress window need of the main window beyond what the set loader needs. The main
// window implements it; the engine never sees a widget. Rows are counted from 0; cells
// are addressed by the set list's sub-item numbers as in MainWindowPort (2 "Last run
// time", 3 "Next run time", 4 "Next location", 5 "Status").
class SchedulerPort {
public:
    virtual ~SchedulerPort() = default;

    // The main window as the set loader and the row refresh see it (frmMain.LoadBackup,
    // RefreshSetListRow, globalfiles, globalVersions).
    virtual MainWindowPort& mainWindow() = 0;

    // The text of a cell of the set list; "" for a row or cell that does not exist.
    virtual QString setListCell(int row, int subItem) const = 0;

    // frmMain.LoadBackupSets(Id): rebuilds the set list from the data folder and selects
    // row `id`, which loads that set (pruning it when it asks for it). A failure is the
    // caller's to report (it may raise a VbError).
    virtual void LoadBackupSets(int id) = 0;
    // frmMain.CurrentSetRow: the row last selected through the list (rebuild, row click,
    // selection by name); -1 when none.
    virtual int CurrentSetRow() const = 0;

    // The main window's state, which the progress window follows every second.
    virtual bool mainWindowVisible() const = 0;
    virtual bool mainWindowMinimized() const = 0;
    // Puts a minimised main window back into MainWindowLastState (normal or maximised); a
    // hidden one stays as it is.
    virtual void restoreMainWindowLastState() = 0;
    // The progress window's Minimize: minimises the main window and hides it.
    virtual void minimizeAndHideMainWindow() = 0;

    // A restore is running: a manual run is refused and queued sets wait for its end.
    virtual bool restoreRunning() const = 0;
};
