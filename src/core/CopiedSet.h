#pragma once
#include <QString>

#include <optional>

// A set file copied under another name outside the program (its ItemName names a set whose
// file is still there) is a set of its own: it keeps no version its original lists, and a
// copy left without versions of its own keeps none of its original's runs either, so its
// row says what its own file says. A set file brought from another computer whose set has
// the name of a set here is such a file too: its own versions stay its own.
namespace CopiedSet {

// Whether `text` (a set file's decrypted text) read from the set file of `name` is such a
// copy: its ItemName is another set's name, and that set's file is there.
bool isCopy(const QString& text, const QString& name);

// The set name a set file's text carries (its ItemName).
QString storedName(const QString& text);

// The decrypted text of the set file of `name`; nothing when it cannot be read.
std::optional<QString> readSetText(const QString& name);

// The text with the record of its original's runs (the last run time, the status, the
// duration and whether it ran) as a set that never ran holds it.
QString withoutRuns(const QString& text);

struct Separated {
    QString text;    // the copy's text without its original's versions
    int dropped = 0; // the version lines that stay the original's
    int own = 0;     // the version lines that stay the copy's
};

// What of the copy `copyText` is its own beside its original, whose text `originalText`
// is as its file holds it now: a version line goes where the original lists the same
// version (VersionList::sameVersion), and only then; every other line is the copy's own.
// A copy left with no version of its own is one that never ran: without its original's
// runs and last timestamp folder. Where the original cannot be read (nothing), no line
// can be told apart: every one goes, as the original's.
Separated separate(const QString& copyText, const std::optional<QString>& originalText);

} // namespace CopiedSet
