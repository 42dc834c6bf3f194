#pragma once
#include <QHash>
#include <QString>
#include <QStringList>

// The set's list as it was at the run of an incremental version, each file with the
// location (VersionFileList's spelling) of the version that holds its copy of that time:
// the run's own version for the files it took, for the others the version the list of the
// version before it named. Kept as VersionFileList::setListPath: a line "@" + location starts the
// files of that version ("@" alone: files whose version is not known, from a version an
// earlier release made), and the lines after it are lines of a run's file list
// (BackupFileList), each "@" line followed by a folder line of its own.
namespace VersionSources {

struct List {
    QStringList files;            // in the set's order
    QHash<QString, QString> from; // file -> location ("" not known)
};

// False when the list cannot be read (a missing list reads as empty and false).
bool read(const QString& path, List& list);

// Keeps the list of the version the run delivered to `location`: every file of setList,
// those of `taken` from this version, the others from where the version of
// `previousLine` (the version the run's files that it did not take were in; "" for none)
// had them: its own list of this kind, else its exact list of what it holds. False with
// `error` set when it could not be written.
bool keep(const QString& setName, const QString& location, const QString& setList, const QString& taken,
          const QString& previousLine, QString* error);

} // namespace VersionSources
