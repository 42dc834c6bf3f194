#pragma once
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

// Which versions of an incremental set other versions stand on. Each incremental version
// holds only the files its run took; its set list (VersionSources) names, for every file of
// the set as its run saw it, the version holding that copy. Keep N means each of the N
// newest versions (and the last run's) restores whole: an older version stays while the
// list of one of those names it, never because a version kept only as a holder names it
// (that would keep every version back to the first run). Pruning keeps those versions.
namespace NewestCopies {

struct Holding {
    int files = 0;   // files whose copy a standing version names here, each counted once
    QString example; // one of them
    QString by;      // the version line of the newest standing version that names it
    QSet<QString> counted;
};

struct Result {
    // A list that decides could not be read: no version can be shown to be unneeded.
    bool listMissing = false;
    // By index into the version lines: the versions another version stands on.
    QHash<int, Holding> holders;
};

// versions: the set's version lines, entries 1..quantity newest first (entry 0 unused).
// standing: the entries that stay whatever their lists say (the newest ones pruning does
// not come to, the last run's). A version is a holder when the set list of a standing
// version other than itself names it for a file; only the lists of standing versions are
// read for that.
// Files whose holder a list does not know (lists carried over from versions that kept none),
// and, where no version keeps a set list or a version newer than one that does lost its
// own, the set's files as its last successful run knew them (the incremental index
// data/<set name>.inc, else the final list data/<set name>.lst), are searched as versions
// of earlier releases are: the newest version whose own list names a file holds it; a
// version whose list is not known to name exactly what it holds may hold it, and the
// search goes on to older versions until one whose list is exact names the file.
// perDestination: that search runs for each destination (the folder or FTP folder a
// version lies in) on its own, so that every destination keeps a copy of every file.
// A copy counts only while it is at its place (VersionHolders::AtItsPlace): a version folder
// the user deleted holds nothing. On a destination folder that is not there (a disk not
// connected) nothing can be told, and the copies count as the lists name them; so do those
// on a server. destinations: the locations of the set's destinations (a version there
// itself has no timestamp folder). ownPlaceOnly: standing versions whose lists keep holders
// only at their own place (the destination they lie in): the versions of a place taken out
// of the set keep what they stand on there, and nothing of the other destinations.
Result find(const QString& setName, const QStringList& versions, int quantity, bool perDestination,
            const QList<int>& standing, const QSet<QString>& destinations = {},
            const QSet<int>& ownPlaceOnly = {});

} // namespace NewestCopies
