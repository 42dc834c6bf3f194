#pragma once
#include "mainwindow/frmMain.h"

#include <QPointer>

// For as long as it lives (the scope of a box or a modal window of the main window), a
// running restore's replace prompt, which the box keeps from the user, waits rather than
// count down to its own answer; then the prompt comes back in front.
class RestorePromptHeld {
public:
    explicit RestorePromptHeld(frmMain& main) : main_(&main), held_(main.restoreRunning()) {
        if (held_)
            frmMain::holdRestorePrompt(true);
    }
    ~RestorePromptHeld() {
        if (!held_)
            return;
        try {
            frmMain::holdRestorePrompt(false);
            // The box let events through: the window may have gone meanwhile.
            if (main_)
                main_->keepRestoreInFront();
        } catch (...) {
            // nothing to hold or bring to the front
        }
    }
    RestorePromptHeld(const RestorePromptHeld&) = delete;
    RestorePromptHeld& operator=(const RestorePromptHeld&) = delete;

private:
    QPointer<frmMain> main_;
    bool held_;
};
