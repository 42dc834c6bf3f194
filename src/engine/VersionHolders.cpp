#include "engine/VersionHolders.h"

#include "core/BackupSet.h"
#include "core/VersionFileList.h"

namespace VersionHolders {

QString destinationLocation(const DestinationSlot& d) {
    if (d.Type == 1 && !d.LocalFolder.isEmpty())
        return VersionFileList::folderLocation(d.LocalFolder);
    if (d.Type == 2 && !d.FTPHost.trimmed().isEmpty())
        return VersionFileList::ftpLocation(d.FTPHost, d.FTPFolder);
    return {};
}

QString parentOf(const QString& location) {
    const qsizetype slash = location.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return location;
    // A timestamp folder right below the root of a server or disk lies in "/".
    if (slash > 0 && location.at(slash - 1) == QLatin1Char('|'))
        return location.left(slash + 1);
    return location.left(slash);
}

StillThere::Place& StillThere::place(const QString& location) {
    Place& p = places_[location];
    if (!p.looked) {
        p.looked = true;
        try {
            p.path = VersionFileList::findSetList(setName_, location);
        } catch (...) {
        }
        p.run = p.path.isEmpty() ? QString() : VersionSources::runOf(p.path);
    }
    return p;
}

bool StillThere::operator()(const QString& file, const VersionSources::Holder& from) {
    if (from.location.isEmpty())
        return false;
    if (from.location == trusted_)
        return true;
    Place& p = place(from.location);
    if (p.path.isEmpty())
        // No set list there: a version of an earlier release (which may hold what it lists),
        // or a later run that kept no such list replaced what the place held.
        return from.run.isEmpty();
    if (!from.run.isEmpty() && p.run == from.run)
        return true; // no run has written there since
    if (!p.read) {
        p.read = true;
        p.readable = VersionSources::read(p.path, p.list);
    }
    return p.readable && p.list.holderOf(file) == from;
}

} // namespace VersionHolders
