#include "restore/RestoreGlobals.h"

#include "core/Globals.h"

int RestoreStartRequested = 0;
int ReplaceAnswer = 0;
bool ReplaceAnsweredByDefault = false;
QString ReplaceTargetPath;
QString ReplaceExistingSize;
QString ReplaceExistingDate;
QString ReplaceNewSize;
QString ReplaceNewDate;

namespace {
bool restoreRunning = false;

void resetRestoreGlobals() {
    RestoreStartRequested = 0;
    ReplaceAnswer = 0;
    ReplaceAnsweredByDefault = false;
    ReplaceTargetPath.clear();
    ReplaceExistingSize.clear();
    ReplaceExistingDate.clear();
    ReplaceNewSize.clear();
    ReplaceNewDate.clear();
    restoreRunning = false;
}

[[maybe_unused]] const bool resetRegistered = (RegisterProcessStateReset(resetRestoreGlobals), true);
} // namespace

namespace RestoreState {
bool running() {
    return restoreRunning;
}
void setRunning(bool running) {
    restoreRunning = running;
}
} // namespace RestoreState
