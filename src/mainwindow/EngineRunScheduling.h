#pragma once
#include "engine/schedule/RunScheduler.h"
#include "mainwindow/RunScheduling.h"

// The main window's run commands on the engine's scheduler, which the main window owns.
class EngineRunScheduling : public RunScheduling {
public:
    explicit EngineRunScheduling(SchedulerPort& frmMain) : scheduler_(frmMain) {}
    void mnuFileExecute_Click() override { scheduler_.mnuFileExecute_Click(); }
    void mnuBackupAll_Click() override { scheduler_.mnuBackupAll_Click(); }
    bool runActive() const override { return RunScheduler::runActive(); }
    RunScheduler& scheduler() { return scheduler_; }

private:
    RunScheduler scheduler_;
};
