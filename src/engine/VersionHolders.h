#pragma once
#include "engine/VersionSources.h"

#include <QHash>
#include <QSet>
#include <QString>

struct BackupSet;
struct DestinationSlot;

// Reading which version holds each file's copy: the per-version set lists (VersionSources)
// and where the versions lie. The run's choice of files, the pruning and the restore read
// holders through here.
namespace VersionHolders {

// The folder or FTP folder of a destination as VersionFileList spells a location ("" for an
// e-mail or unknown destination).
QString destinationLocation(const DestinationSlot& d);
// The location a timestamp folder lies in: the location without its last part.
QString parentOf(const QString& location);

// Whether the place a holder names still holds the copy the named run wrote there. A place
// without timestamp folders (or a timestamp folder a later run used again) is written by
// every run to it: once a later run wrote the file anew, the copy of that time is gone. The
// place's own set list names the run whose copy it now holds. An entry of a list of the
// earlier layout (naming no run) holds only while the place's own list names it the same
// way, or the place keeps no set list (a version of an earlier release). The lists are read
// once, when a place is first asked about.
class StillThere {
public:
    // trusted: a location whose entries are taken as they stand ("" for none), such as the
    // version whose own list is being followed.
    StillThere(const QString& setName, const QString& trusted = {}) : setName_(setName), trusted_(trusted) {}
    bool operator()(const QString& file, const VersionSources::Holder& from);

private:
    struct Place {
        bool looked = false, read = false, readable = false;
        QString path, run;
        VersionSources::List list;
    };
    Place& place(const QString& location);
    QString setName_, trusted_;
    QHash<QString, Place> places_;
};

// Whether the copy a holder names is still at its place on a folder destination: its
// version's timestamp folder, or without timestamp folders the file itself, or the
// version's one archive. A destination the user cleared, a new disk mounted at its path or
// one not mounted holds none of what the lists say. Each version folder and archive is
// looked at once; only the copies that lie in a destination folder itself are looked at
// one by one. Copies on an FTP server are taken as the lists name them.
class AtItsPlace {
public:
    // lineAt: the version line of each location; flat: the locations that are destination
    // folders themselves (no timestamp folders).
    AtItsPlace(QHash<QString, QString> lineAt, QSet<QString> flat)
        : lineAt_(std::move(lineAt)), flat_(std::move(flat)) {}
    bool operator()(const QString& file, const QString& location);

private:
    QHash<QString, QString> lineAt_;
    QSet<QString> flat_;
    QHash<QString, bool> there_; // location -> its folder or archive is there
};

} // namespace VersionHolders
