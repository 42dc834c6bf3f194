#pragma once
#include <QString>

// A set file copied under another name outside the program (its ItemName names a set whose
// file is still there) is a set of its own: it starts without versions and without the runs
// of the set it was copied from, so its row says what its own file says.
namespace CopiedSet {

// Whether `text` (a set file's decrypted text) read from the set file of `name` is such a
// copy: its ItemName is another set's name, and that set's file is there.
bool isCopy(const QString& text, const QString& name);

// The text with the record of its original's runs (the last run time, the status, the
// duration and whether it ran) as a set that never ran holds it.
QString withoutRuns(const QString& text);

} // namespace CopiedSet
