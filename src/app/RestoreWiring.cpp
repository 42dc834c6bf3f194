/*
 * Gives the restore a port that forwards each query to whichever frmMain is current at call time,
 * so a missing main window yields an empty name or false.
 */
#include "RestoreWiring.h"

#include "mainwindow/frmMain.h"
#include "restore/RestoreGlobals.h"
#include "restore/RestorePorts.h"

namespace {

// The main window as the restore sees it; asks whichever main window is there.
class RestoreMainWindow : public RestoreMainWindowPort {
public:
    QString selectedSetName() const override {
        const frmMain* main = frmMain::current();
        return main ? main->selectedSetName() : QString();
    }
    bool mainWindowMinimized() const override {
        const frmMain* main = frmMain::current();
        return main && main->mainWindowMinimized();
    }
    void restoreMainWindowLastState() override {
        if (frmMain* main = frmMain::current())
            main->restoreMainWindowLastState();
    }
    void minimizeAndHideMainWindow() override {
        if (frmMain* main = frmMain::current())
            main->minimizeAndHideMainWindow();
    }
};

} // namespace

namespace RestoreWiring {

void connectMainWindow() {
    // A function-local static, so the pointer handed to RestorePorts stays valid until the program
    // ends.
    static RestoreMainWindow port;
    RestorePorts::setMainWindow(&port);
    // Only the main window present at this call receives the restore-running check.
    if (frmMain* main = frmMain::current())
        main->setRestoreRunningCheck([] { return RestoreState::running(); });
}

} // namespace RestoreWiring
