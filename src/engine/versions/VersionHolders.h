#pragma once
#include "engine/versions/VersionSources.h"

#include <QHash>
#include <QSet>
#include <QString>

struct BackupSet;
struct DestinationSlot;
namespace FtpPlaceCheck {
class Listings;
}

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

// Where a holder's copy is looked for: the folder whose listing names it, and its name
// there. A version in a timestamp folder is its folder in the destination folder; one
// archive is the archive in its folder; without timestamp folders each copy is its own
// per-file name in its folder below the destination folder.
struct CopyPlace {
    bool known = false; // false: a path that is no plain path below the destination
    QString folder;     // on this computer, or on the server as the version line names it
    QString name;
    bool isFolder = false;
};
// location: the holder's (VersionFileList's spelling); line: its version line; flat: the
// location is a destination folder itself (no timestamp folders).
CopyPlace copyPlaceOf(const QString& file, const QString& location, const QString& line, bool flat);

// Whether the copy a holder names is still at its place: its version's timestamp folder, or
// without timestamp folders the file itself, or the version's one archive. A destination
// the user cleared, a new disk mounted at its path or one not mounted holds none of what
// the lists say. On a folder, each version folder and archive is looked at once; only the
// copies that lie in a destination folder itself are looked at one by one. On a server the
// listings taken before the run tell (FtpPlaceCheck); a copy whose folder the server was
// not asked about, or did not show, is taken as the lists name it.
class AtItsPlace {
public:
    // lineAt: the version line of each location; flat: the locations that are destination
    // folders themselves (no timestamp folders); ftp: what the servers listed (none: every
    // copy on a server counts as there).
    AtItsPlace(QHash<QString, QString> lineAt, QSet<QString> flat,
               const FtpPlaceCheck::Listings* ftp = nullptr)
        : lineAt_(std::move(lineAt)), flat_(std::move(flat)), ftp_(ftp) {}
    bool operator()(const QString& file, const QString& location);

private:
    bool look(const QString& file, const QString& location, bool flat);
    QHash<QString, QString> lineAt_;
    QSet<QString> flat_;
    const FtpPlaceCheck::Listings* ftp_;
    QHash<QString, bool> there_; // location -> its folder or archive is there
};

} // namespace VersionHolders
