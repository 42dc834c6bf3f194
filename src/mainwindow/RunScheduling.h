#pragma once

// The run side of the main window: the manual run, Backup All and whether a run is
// active. The scheduler of the engine fills it; without one the run commands do nothing.
class RunScheduling {
public:
    virtual ~RunScheduling() = default;
    // File > Backup (Ctrl+F5), the Backup button and the hidden toolbar's "go".
    virtual void mnuFileExecute_Click() = 0;
    // File > Backup All.
    virtual void mnuBackupAll_Click() = 0;
    // A run is active (from its start until it has ended).
    virtual bool runActive() const = 0;
};
