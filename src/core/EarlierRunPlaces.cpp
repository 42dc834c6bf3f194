/*
 * Decides, at a set's first load under this release, whether its destinations count as places
 * earlier runs went to, and records them if so. The destination places are gathered first. The
 * version lines then show whether this is a set that ran before: it has located versions, but no
 * record for any line's place, that place's parent or any destination. Only then is a record
 * written for every destination.
 */
#include "core/EarlierRunPlaces.h"

#include "core/BackupSet.h"
#include "core/VersionFileList.h"

namespace EarlierRunPlaces {

bool noteAtFirstLoad(const BackupSet& set, const QStringList& versionLines, QString* error) {
    QStringList destinations;
    // Slots run from 1 to the smaller of DestCount and kMaxDestinations. Destinations with no
    // place, such as ones this lookup gives none for, and repeated places are dropped.
    for (int d = 1; d <= set.DestCount && d <= kMaxDestinations; ++d) {
        const QString place = VersionFileList::destinationLocation(set.Destinations[size_t(d)]);
        if (!place.isEmpty() && !destinations.contains(place))
            destinations << place;
    }
    bool listsVersions = false;
    for (const QString& line : versionLines) {
        const QString at = VersionFileList::locationOfLine(line);
        if (at.isEmpty())
            continue;
        listsVersions = true;
        // A record at a line's place or its parent means runs of this release already noted the
        // set, so nothing is added.
        if (VersionFileList::hadRunAt(set.ItemName, at) ||
            VersionFileList::hadRunAt(set.ItemName, VersionFileList::parentLocation(at)))
            return true;
    }
    // A set with no located version lines has no earlier runs to protect and gets no record.
    if (!listsVersions)
        return true;
    for (const QString& place : std::as_const(destinations))
        if (VersionFileList::hadRunAt(set.ItemName, place))
            return true;
    // A failed write does not stop the loop: every place gets its record tried, and only the first
    // reason is kept.
    bool ok = true;
    for (const QString& place : std::as_const(destinations)) {
        QString why;
        if (!VersionFileList::noteRunAt(set.ItemName, place, &why)) {
            ok = false;
            if (error && error->isEmpty())
                *error = why;
        }
    }
    return ok;
}

} // namespace EarlierRunPlaces
