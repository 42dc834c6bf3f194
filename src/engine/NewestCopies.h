#pragma once
#include <QHash>
#include <QString>
#include <QStringList>

// Which versions of an incremental set hold the newest backed-up copy of a file of the
// set: each incremental version holds only the files its run took, so the only copy of a
// file that has not changed since lies in an old version. Pruning keeps those versions.
namespace NewestCopies {

struct Holding {
    int files = 0;   // files of the set whose newest copy may lie here
    QString example; // one of them
};

struct Result {
    // The set's list of files could not be read: no version can be shown to be unneeded.
    bool listMissing = false;
    // By index into the version lines: the versions that hold a newest copy.
    QHash<int, Holding> holders;
};

// versions: the set's version lines, entries 1..quantity newest first (entry 0 unused).
// For every file of the set as its last successful run knew it (the incremental index
// data/<set name>.inc; the final list data/<set name>.lst for a set without one), the
// newest version whose own list names it
// holds its newest copy. A version whose list is not known to name exactly what it holds
// (kept by an earlier release, or the set's latest list standing in for a missing one)
// may hold it: it counts as a holder and the search goes on to older versions until one
// whose list is exact names the file. perDestination: each destination (the folder or
// FTP folder a version lies in) is searched on its own, so that every destination keeps
// a copy of every file.
Result find(const QString& setName, const QStringList& versions, int quantity, bool perDestination);

} // namespace NewestCopies
