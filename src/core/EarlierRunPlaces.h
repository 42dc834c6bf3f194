#pragma once
#include <QStringList>

struct BackupSet;

// The record of the places a set's runs went to (VersionFileList::noteRunAt) is written by
// the runs of this release alone. A set whose runs came before it keeps none: a disk of it
// that is not connected would count as a destination no run went to, its folder made anew
// on the disk below and the versions on the real disk pruned as gone.
namespace EarlierRunPlaces {

// A set that has run before the record was kept is known by its version lines: it lists
// versions, and no place of its destinations nor any place a line names has a record (each
// version this release makes notes its place). At its first load so, every folder and FTP
// destination it has then counts as one its runs went to, and the record says so for each;
// a destination added later has none, and its first run makes its folder as any first run
// does. False when a record could not be written (`error`: why).
bool noteAtFirstLoad(const BackupSet& set, const QStringList& versionLines, QString* error = nullptr);

} // namespace EarlierRunPlaces
