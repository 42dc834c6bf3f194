#pragma once
#include "engine/ftp/FtpLeftovers.h"

#include <QString>

// What earlier runs found out about an FTP destination that lasts beyond one run, each
// learnt from more than one answer and tried again now and then, so that a server is
// treated as it is today:
// - KeepsAside: it refuses to delete the earlier copies moved aside, so that every run
//   would leave one more whole copy there;
// - KeepsHidden: ... and the hidden uploads it is asked to delete as well;
// - RenamesNothing: it renames nothing (no right, no command): files go up under their
//   own names without first going up under a hidden one.
// One refusal may pass (a file in use, a server busy for a moment): a destination has a
// habit once the refusal comes again in a later run ("refused-once" notes the first), or
// at once where its copy could not be deleted either (it would stay for good). A run that
// relies on a habit counts; every kRunsBeforeRetry-th such run tries it again: it deletes
// the copy the server kept when the habit was learnt (the server deletes now: the habit
// goes), or, where none is recorded, goes the ordinary way once.
//
// Kept in data/ftpservers.txt, one line per destination and habit, fields separated by
// tabs ("keeps-aside", "keeps-hidden" or "renames-nothing", host, port, user, folder,
// runs since last confirmed, the kept copy relative to the folder or ""; a first refusal
// as "refused-once", host, port, user, folder, the run's token, the habit's tag), replaced
// whole through the checked writer. Lines of earlier releases (the tag, host, port, user;
// "refused-once" with the run's token after them) stand for every folder of that account
// until one of its folders learns otherwise.
namespace FtpServerHabits {

enum class Habit { KeepsAside, KeepsHidden, RenamesNothing };

constexpr int kRunsBeforeRetry = 5;

struct Mark {
    bool set = false;   // the destination has the habit
    bool retry = false; // ... and this run tries it again
    QString kept;       // the copy the server kept when it was learnt ("" for none)
};

// What is noted for the destination. A call for a destination that has the habit counts
// as one run relying on it.
Mark find(const FtpLeftovers::Place& place, Habit habit);

// The server refused what the habit stands for in the run `runToken`; `kept`: the copy it
// left (relative to the destination's folder, "" for none); `keptForGood`: that copy
// cannot be deleted either. True when the destination now has the habit (it did already,
// refused in an earlier run too, or keptForGood). False, with the reason in `why`, also
// when it could not be written.
bool refused(const FtpLeftovers::Place& place, Habit habit, const QString& runToken, const QString& kept = {},
             bool keptForGood = false, QString* why = nullptr);

// The same for a refusal heard while taking up what an earlier run left: it confirms a
// first refusal of another run, but is none of its own (it may come from a run that never
// ended, on a server that deletes nothing of that kind for other reasons).
bool refusedAgain(const FtpLeftovers::Place& place, Habit habit, const QString& runToken,
                  const QString& kept);

// The server did what the habit says it refuses: what was noted of it for the destination
// goes (with the line of an earlier release for its account).
void cleared(const FtpLeftovers::Place& place, Habit habit);

// The copy recorded with the habit is gone: the habit stays, without it.
void keptGone(const FtpLeftovers::Place& place, Habit habit);

} // namespace FtpServerHabits
