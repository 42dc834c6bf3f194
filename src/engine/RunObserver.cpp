#include "engine/RunObserver.h"

#include "core/Globals.h"
#include "core/modGeneralLog.h"

void RunObserver::log(const QString& line) {
    modGeneral::LogEvent(line);
}

bool RunObserver::cancelRequested() {
    return CancelRequested;
}
