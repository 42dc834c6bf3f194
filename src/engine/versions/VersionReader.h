#pragma once
#include "core/RestoreHandOver.h"
#include "engine/versions/VersionSources.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

struct BackupSet;

// The one reader of a set's versions, below the run, the pruning and the restore: the
// version lines of a set as rows, the hand-over of a row, what a version offers, and the
// set list of a version (which version holds each file's copy; VersionHolders says whether
// that copy is still there). The version list window only shows what it reads.
namespace VersionReader {

// One folder or FTP version of a set's version list, as the version list shows it.
struct Row {
    QString type;        // "LAN/Local Folder" or "FTP" (the row's text)
    QString created;     // "Created Date"
    QString details;     // "Details": a folder version's folder; an FTP version's log-in, host, port, folder
    QString compression; // "None", "Zip Single", "Zip Multi" (other codes as they are)
    QString encryption;  // "None", "Blowfish" (other codes as they are)
    QString tag;         // the details string handed on
    QString password;    // the clear archive password (the hidden password list)
    // Why the version cannot be restored on this computer: a password it needs cannot
    // be read here, nor taken from the set. Empty when it can.
    QString unreadable;
    QString archive; // the archive path the version line names
    // Why pruning kept the version beyond the number of versions to keep ("" when it did
    // not, or its judgement no longer holds for the set as it stands), followed by why it
    // no longer restores whole (a copy it stands on went with a version no longer listed)
    // when it does not; "" for a version within the number that restores whole.
    QString kept;
};

// The rows of a version block (from "<VERSIONS>" to "</VERSIONS>"). A password of a
// version line that cannot be read here is taken from `set` when it holds one for the
// same purpose (the archive password, the FTP destination of the same server, port
// and user): the one the user entered again in the set editor.
// `kept` gives, by version line, why pruning kept a version beyond the number to keep.
QList<Row> rowsFromVersionBlock(const QString& block, const BackupSet* set = nullptr,
                                const QHash<QString, QString>& kept = {});

// The rows of the set file data/<setName>.tvx, newest first, the set's own passwords
// standing in for those of its version lines that cannot be read. Raises an error when
// the set file's versions cannot be read. Each row tells why pruning kept its version
// beyond the number to keep, as the last pruning of the set judged these lines.
QList<Row> rowsOf(const QString& setName);

// The hand-over of a row of the set `setName`, restored to the previous location.
RestoreHandOver handOverOf(const Row& row, const QString& setName);

// The codes a hand-over carries for a row's compression and encryption cells.
QString compressionCode(const QString& cell);
QString encryptionCode(const QString& cell);

// The files a restore of the chosen version offers: the set's files as they were at its
// run for an incremental version, else those of the version's own list. False when the
// list (named in `list`) cannot be read.
bool offeredFiles(const RestoreHandOver& chosen, QStringList& files, QString* list);

// The list of the version at `location` as a set list: its own set list, else (a version of
// an earlier release, or of a full run) its exact list of what it holds, each file held
// there. False when the version tells neither.
bool setListOf(const QString& setName, const QString& location, VersionSources::List& list);

// The files the own list of the version at `location` names (VersionFileList::find), in
// its order, and whether that list names exactly what the version holds (a list an earlier
// release kept may name more). Raises an error when the set name cannot be a file name.
// `archive`: the archive path its line names, for a version that may lie beside a newer one.
QStringList ownFiles(const QString& setName, const QString& location, bool* exact,
                     const QString& archive = {});

} // namespace VersionReader
