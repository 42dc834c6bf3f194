#pragma once
#include <QString>

// The outcome of a run that its set file could not take (a full disk, a set file replaced
// by a folder). The set list is rebuilt from the set files, which still hold the outcome
// before it: the row shows this one instead, for as long as the program runs or until a
// save of that set succeeds.
namespace UnsavedStatus {

// The run's outcome as the row shows it ("FAILURE ... Could not save the backup set ...").
void keep(const QString& setName, const QString& status);
// A save of the set succeeded: the file says what is true again.
void drop(const QString& setName);
// The kept outcome of the set, or "" when its file holds the last one.
QString of(const QString& setName);

} // namespace UnsavedStatus
