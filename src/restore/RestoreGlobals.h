#pragma once
#include <QString>

// Process-wide values of the restore chain.

// The start flag: the file selection sets it (-1) after it has shown the restore window;
// the restore window's load clears it (0). The window's start tick runs the restore only
// when it finds the flag set.
extern int RestoreStartRequested;

// The answer of the replace prompt: 0 none yet, 2 Cancel, 6 Yes, 7 No, 8 Yes to All,
// 9 No to All. The restore run clears it when it starts and waits for it while the prompt
// is open; answers 8 and 9 stay in force for the rest of the run.
extern int ReplaceAnswer;

// True when the last answer of the replace prompt was its own, given after 30 seconds
// without an answer of the user's (No); the run clears it before each question.
extern bool ReplaceAnsweredByDefault;

// What the replace prompt shows, set by the run just before it opens the prompt.
extern QString ReplaceTargetPath;
extern QString ReplaceExistingSize; // bytes, decimal
extern QString ReplaceExistingDate; // general date form
extern QString ReplaceNewSize;
extern QString ReplaceNewDate;

namespace ReplaceAnswers {
constexpr int kNone = 0;
constexpr int kCancel = 2;
constexpr int kYes = 6;
constexpr int kNo = 7;
constexpr int kYesToAll = 8;
constexpr int kNoToAll = 9;
} // namespace ReplaceAnswers

namespace RestoreState {
// True from the start of a restore run to its end or cancel exit. Only one run or restore
// is active at a time: the main window refuses Backup and Restore while this holds, and
// queued sets wait for its end.
bool running();
void setRunning(bool running);
} // namespace RestoreState
