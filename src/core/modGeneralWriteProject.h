#pragma once
#include "core/BackupSet.h"

#include <QStringList>

// The writer of a new set's file.
namespace modGeneral {

// The whole set-file text of a set, every line ending in CR LF: STATS, GENERAL, TIMESTAMP,
// SCHEDULER, FILES (one line per path of files), an empty VERSIONS section and one DEST
// block per slot 1..DestCount. Passwords are written in their protected form and every
// value is kept on its line. Raises a VbError for a DestCount outside 0..30 or a path
// that holds a line break.
QString BuildProjectText(const BackupSet& set, const QStringList& files);

// Writes the set file data/<ItemName>.tvx of set (replacing one of the same name, without
// a .bak copy). The whole text is built before the disk is touched, and the file is
// replaced atomically with mode 0600. Returns false (with an error report and a log line)
// when nothing was written.
bool WriteProject(const BackupSet& set, const QStringList& files);

// Writes NewSet; files are the ticked entries of the wizard's source tree, in tree order.
bool WriteProject(const QStringList& files);

} // namespace modGeneral
