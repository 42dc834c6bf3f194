#include "restore/RestorePorts.h"

#include "core/BackupSet.h"
#include "core/Globals.h"
#include "core/WaitUntil.h"
#include "core/WindowRegistry.h"
#include "restore/RestoreGlobals.h"

namespace {
RestoreMainWindowPort* mainWindowPort = nullptr;
RestorePorts::ReplaceHandler replaceHandler;

void resetPorts() {
    mainWindowPort = nullptr;
    replaceHandler = {};
}
[[maybe_unused]] const bool resetRegistered = (RegisterProcessStateReset(resetPorts), true);
} // namespace

namespace RestorePorts {

void setMainWindow(RestoreMainWindowPort* port) {
    mainWindowPort = port;
}

RestoreMainWindowPort* mainWindow() {
    return mainWindowPort;
}

QString selectedSetName() {
    return mainWindowPort ? mainWindowPort->selectedSetName() : LoadedSet.ItemName;
}

void setReplaceHandler(ReplaceHandler handler) {
    replaceHandler = std::move(handler);
}

ReplaceQuestion& question() {
    static ReplaceQuestion instance;
    return instance;
}

int askReplace(const ReplaceQuery& query) {
    if (CancelRequested)
        return ReplaceAnswers::kNone; // a restore being cancelled asks nothing more
    ReplaceTargetPath = query.targetPath;
    ReplaceExistingSize = query.existingSize;
    ReplaceExistingDate = query.existingDate;
    ReplaceNewSize = query.newSize;
    ReplaceNewDate = query.newDate;
    ReplaceAnswer = ReplaceAnswers::kNone;
    ReplaceAnsweredByDefault = false;
    if (replaceHandler)
        replaceHandler(query);
    else if (WindowRegistry::has(QStringLiteral("frmWarning")))
        WindowRegistry::open(QStringLiteral("frmWarning"));
    else
        ReplaceAnswer = ReplaceAnswers::kNo;
    // Cancel in the restore window ends the wait as the program's end does (which sets
    // CancelRequested too): the question is withdrawn and its prompt closes, unanswered.
    const auto settled = [] { return ReplaceAnswer != ReplaceAnswers::kNone || CancelRequested; };
    while (!settled() && !ProcessEnding)
        waitUntil(settled, 250);
    if (ReplaceAnswer == ReplaceAnswers::kNone)
        emit question().withdrawn();
    return ReplaceAnswer;
}

} // namespace RestorePorts
