#include "core/Globals.h"
#include "core/ProcessEnd.h"

#include <vector>

bool CancelRequested = false;
QString FailureReason;
bool RunFinished = false;
int SelectedSetIndex = -1;
QString LastRunTimeText;
bool ProcessEnding = false;

namespace {
// Where the clean-ups of an ending process must stop; the rest of the budget is the run's
// unwinding and the windows' end.
constexpr int kProcessEndCleanUpMs = kProcessEndBudgetMs - 1000;
QDeadlineTimer& processEndDeadline() {
    static QDeadlineTimer deadline(QDeadlineTimer::Forever);
    return deadline;
}
} // namespace

void BeginProcessEnd() {
    // The budget runs from the first request; a later one (the main window's unload after
    // the tray's Exit) does not lengthen it.
    if (!ProcessEnding)
        processEndDeadline() = QDeadlineTimer(kProcessEndCleanUpMs);
    ProcessEnding = true;
    CancelRequested = true;
}

QDeadlineTimer ProcessEndDeadline() {
    return ProcessEnding ? processEndDeadline() : QDeadlineTimer(QDeadlineTimer::Forever);
}

void ClearCancelRequested() {
    CancelRequested = ProcessEnding;
}

bool LogEnabled = false;
bool FtpLogEnabled = false;
bool StartHidden = false;

QString AppProductName;
QString AppCompanyName;
QString AppComments;
QString AppTitle;
QString ProductNumber;
int AppMajor = 0;
int AppMinor = 0;
int AppRevision = 0;

QString StartupDateText;
QString StartupTimeText;
QString CurrentLanguage = QStringLiteral("English");
QString FtpDownloadStatus;

namespace {
std::vector<void (*)()>& resetHooks() {
    static std::vector<void (*)()> hooks;
    return hooks;
}
} // namespace

void RegisterProcessStateReset(void (*reset)()) {
    resetHooks().push_back(reset);
}

void ResetProcessState() {
    CancelRequested = false;
    FailureReason.clear();
    RunFinished = false;
    SelectedSetIndex = -1;
    LastRunTimeText.clear();
    ProcessEnding = false;
    processEndDeadline() = QDeadlineTimer(QDeadlineTimer::Forever);
    LogEnabled = false;
    FtpLogEnabled = false;
    StartHidden = false;
    AppProductName.clear();
    AppCompanyName.clear();
    AppComments.clear();
    AppTitle.clear();
    ProductNumber.clear();
    AppMajor = AppMinor = AppRevision = 0;
    StartupDateText.clear();
    StartupTimeText.clear();
    CurrentLanguage = QStringLiteral("English");
    FtpDownloadStatus.clear();
    for (auto* hook : resetHooks())
        hook();
}
