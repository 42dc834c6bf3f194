#pragma once
#include <QString>

// The program's process-wide values. They exist once; code that can take them as
// parameters does. Tests call ResetProcessState() before each case.

// Run control
extern bool CancelRequested;    // aborts the active run or restore
extern QString FailureReason;   // the last failure text, shown as a run's final status
extern bool RunFinished;        // set by the run at its end; the dispatcher waits for it
extern int SelectedSetIndex;    // the set-list row a run was started for
extern QString LastRunTimeText; // last run time the incremental filter compares with

// The program is ending: the active run or restore is cut off (CancelRequested stays
// set), every wait ends at once and nothing new starts. Never cleared in a process.
extern bool ProcessEnding;
// The end of the process begins: sets ProcessEnding and CancelRequested.
void BeginProcessEnd();
// Clears CancelRequested for a new start or another attempt. The cancel of an ending
// process stays: nothing may take it back.
void ClearCancelRequested();

// Logging and start-up
extern bool LogEnabled;    // machine setting chkLog
extern bool FtpLogEnabled; // machine setting chkLog2
extern bool StartHidden;   // started hidden in the tray

// Product identity
extern QString AppProductName;
extern QString AppCompanyName;
extern QString AppComments;   // the web-site address
extern QString AppTitle;      // product name, a blank, major.minor
extern QString ProductNumber; // the product's number in the language download path
extern int AppMajor;
extern int AppMinor;
extern int AppRevision;

extern QString StartupDateText;
extern QString StartupTimeText;
extern QString CurrentLanguage;   // the language last asked for
extern QString FtpDownloadStatus; // "FTP: Downloading " and 0 to 14 dots

void ResetProcessState();

// Reset hooks for process-wide values that live with their own subsystem (LoadedSet,
// the message table, ...): each registers a function that ResetProcessState() calls.
void RegisterProcessStateReset(void (*reset)());
