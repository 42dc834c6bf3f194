#pragma once
#include <QString>
#include <QStringList>

#include <functional>
#include <set>
#include <sys/types.h>
#include <utility>
#include <vector>

struct BackupSet;

// What a backup leaves out of the files it collects: the program's own output, and
// nothing else. That is the program's data and tmp folders, its status log, the run's
// work folder, and what the set's runs wrote into its folder destinations:
// - a version folder that one of the set's version lines names, when it lies directly
//   inside one of the set's folder destinations (the check pruning makes before it
//   deletes one), and the timestamp folder this run writes into;
// - in a destination without timestamp folders, the archive a version line names there
//   and the one this run writes, and the per-file copies of the files that the version's
//   list (or the set's last list) names, each at the place a delivery gives it.
// Nothing is left out for its name's sake alone: each place is one that the set's version
// lines or lists name, or one this run writes. A folder or file the set names itself is
// never left out: the search starts at each of those whatever it is.
namespace OwnOutput {

using Ids = std::set<std::pair<dev_t, ino_t>>;

// The per-file copies a set's runs made in one destination without timestamp folders.
struct Copies {
    QString destination;
    QStringList lists;                      // the lists naming the copied files
    std::vector<std::pair<int, int>> forms; // (Compression, ProtectData) they were made with
};

struct Places {
    QStringList folders; // left out with all they hold
    QStringList files;
    std::vector<Copies> copies;
};

// What the set's runs wrote into its folder destinations, as its version lines name it,
// and what this run writes there: timestampName is the name of its timestamp folder ("" for
// a set without them).
Places ofSet(const BackupSet& set, const QStringList& versionLines, const QString& timestampName);

// The places that exist, known by device and inode whatever path leads to them.
struct Known {
    Ids folders;
    Ids files;
};
// The copies' lists are read only for a destination that lies inside one of searchRoots
// (the folders the run searches); tick is called now and then while they are read.
Known identify(const Places& places, const QStringList& searchRoots, const std::function<void()>& tick = {});

} // namespace OwnOutput
