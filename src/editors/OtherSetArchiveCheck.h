#pragma once
#include <QString>

struct BackupSet;
class DestinationList;

// The check of a set's destinations and archive name against the other sets' backups, which
// the set editor and the new-set wizard share. A set that packs one archive and keeps no
// timestamp folders writes it right in each folder and FTP destination, under the same
// name every run: where that file is another set's backup (a version that set lists there,
// or the archive its settings write there), the set would destroy it. Answers the warning
// to show, or "" when no other set's backup is that file. With timestamp folders each
// version has a folder of its own, and nothing is refused.
// `ownName`: the set's own name (its own versions are no other set's).
QString OtherSetArchiveProblem(const BackupSet& set, const QString& ownName);

// The set's destination slots from an editor's destination list.
void FillDestinations(const DestinationList& destinations, BackupSet& set);
