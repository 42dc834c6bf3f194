#pragma once
#include "core/BackupSet.h"

#include <QStringList>

// Turns a set file's text into a fresh BackupSet, without touching any window or any
// process-wide value.

// The value conversions of the set file's keys. Each raises a VbError (13 "Type
// mismatch", 6 "Overflow") where the value cannot be taken.
namespace SetValues {
// The longest leading part that reads as a decimal number (blanks anywhere are ignored;
// nothing numeric gives 0), rounded half to even; outside -32768..32767 raises 6.
int number(const QString& value);
// number(), then non-zero is true.
bool flag(const QString& value);
// The whole value as a number (blanks around it allowed, a fraction rounded half to
// even); empty or non-numeric raises 13, outside the 16-bit range raises 6.
int integer(const QString& value);
// "True"/"False" in any case, or a number (non-zero is true); anything else raises 13.
bool boolean(const QString& value);
} // namespace SetValues

struct ParsedSet {
    BackupSet set;
    // The FILES section split at CR LF: the first and last entries are empty, readers
    // skip empty entries; a path may be followed by TAB-separated fields.
    QStringList files;
    // Exclude split at ";", each pattern trimmed; empty when Exclude is empty.
    QStringList excludes;
    // The VERSIONS section split at CR LF, like files: entries 1..versionCount() are the
    // version lines, newest first.
    QStringList versions;
    // The text of the SCHEDULER section (for the next-start calculation).
    QString schedulerSection;

    int versionCount() const { return versions.size() > 2 ? static_cast<int>(versions.size()) - 2 : 0; }
};

// Parses a set text (as read from the file, not empty). Values the file never holds
// (the run's ActiveDestination) are taken from runState; everything else starts from a
// fresh record. Raises a VbError that names the section and key when the text cannot be
// loaded: a missing or malformed number or Boolean, a missing "</SCHEDULER>" (or
// "</TIMESTAMP>" while UseTimeStamp is on), DestCount outside 0..30, a destination block
// whose Type is not "1", "2" or "3", or a set name that cannot be a file name. A stored
// password that cannot be opened here (no key file, or another one) does not stop the
// load: it reads as empty and its stored form is kept in the record's ...Locked field.
ParsedSet ParseSetText(const QString& text, const RunDestination& runState = {});

// The line split the readers use: an empty text gives no entries.
QStringList SplitLines(const QString& section);
