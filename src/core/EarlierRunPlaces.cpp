#include "core/EarlierRunPlaces.h"

#include "core/BackupSet.h"
#include "core/VersionFileList.h"

namespace EarlierRunPlaces {

namespace {

QString placeOf(const DestinationSlot& d) {
    if (d.Type == 1 && !d.LocalFolder.isEmpty())
        return VersionFileList::folderLocation(d.LocalFolder);
    if (d.Type == 2 && !d.FTPHost.trimmed().isEmpty())
        return VersionFileList::ftpLocation(d.FTPHost, d.FTPPort, d.FTPUser, d.FTPFolder);
    return {};
}

// The folder a version location lies in (a timestamp folder's destination).
QString parentOf(const QString& location) {
    const qsizetype slash = location.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return location;
    if (slash > 0 && location.at(slash - 1) == QLatin1Char('|'))
        return location.left(slash + 1);
    return location.left(slash);
}

} // namespace

bool noteAtFirstLoad(const BackupSet& set, const QStringList& versionLines, QString* error) {
    QStringList destinations;
    for (int d = 1; d <= set.DestCount && d <= kMaxDestinations; ++d) {
        const QString place = placeOf(set.Destinations[size_t(d)]);
        if (!place.isEmpty() && !destinations.contains(place))
            destinations << place;
    }
    bool listsVersions = false;
    for (const QString& line : versionLines) {
        const QString at = VersionFileList::locationOfLine(line);
        if (at.isEmpty())
            continue;
        listsVersions = true;
        if (VersionFileList::hadRunAt(set.ItemName, at) ||
            VersionFileList::hadRunAt(set.ItemName, parentOf(at)))
            return true;
    }
    if (!listsVersions)
        return true;
    for (const QString& place : std::as_const(destinations))
        if (VersionFileList::hadRunAt(set.ItemName, place))
            return true;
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
