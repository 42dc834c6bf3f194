#pragma once
#include <QString>
#include <QStringList>

struct BackupSet;

// Without timestamp folders a destination holds one version, which an incremental run adds
// to, and its one version line tells the restore how every file there is packed, encrypted
// and with which password. Once the set packs or encrypts otherwise than the line of a
// destination the run delivers to says, the files that run would not take stay in the old
// form under a line that names the new one: no restore could open them. Such a run takes
// every file of the set.
namespace PackingChange {

// Why the run must take every file ("" when it need not): the first destination in hand
// whose version line names another packing, encryption or archive password than the set's.
// versionLines are the set's version lines, newest first.
QString takeEveryFile(const BackupSet& set, const QStringList& versionLines);

} // namespace PackingChange
