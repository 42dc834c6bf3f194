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

int askReplace(const ReplaceQuery& query) {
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
    while (ReplaceAnswer == ReplaceAnswers::kNone && !ProcessEnding)
        waitUntil([] { return ReplaceAnswer != ReplaceAnswers::kNone; }, 250);
    // An ending program answers for the user: nothing is replaced, the restore stops.
    if (ReplaceAnswer == ReplaceAnswers::kNone)
        ReplaceAnswer = ReplaceAnswers::kCancel;
    return ReplaceAnswer;
}

} // namespace RestorePorts
