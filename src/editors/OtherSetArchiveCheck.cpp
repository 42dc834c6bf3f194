/*
 * Checks a set's archive against the other sets' backups at its destinations, and copies an
 * editor's destination rows into a set's slots.
 */
#include "editors/OtherSetArchiveCheck.h"

#include "core/BackupSet.h"
#include "core/VersionFileList.h"
#include "editors/DestinationTag.h"
#include "engine/versions/OtherSetsBackups.h"

#include <QSet>

#include <algorithm>

QString OtherSetArchiveProblem(const BackupSet& set, const QString& ownName) {
    // Only with Compression 1 and no timestamp folders does a single fixed name land in each
    // place, so any other setting answers "" at once.
    if (set.Compression != 1 || set.UseTimeStamp)
        return {};
    const QString archive = OtherSetsBackups::archiveFile(set.ZIPName, set.ProtectData);
    if (archive.isEmpty())
        return {};
    QSet<QString> places;
    // Slots are 1-based and capped at kMaxDestinations. Destinations with no location give "",
    // which is dropped, so a set with only such destinations is not checked.
    for (int d = 1; d <= set.DestCount && d <= kMaxDestinations; ++d)
        places << VersionFileList::destinationLocation(set.Destinations[size_t(d)]);
    places.remove(QString());
    if (places.isEmpty())
        return {};
    const OtherSetsBackups others(ownName, places, OtherSetsBackups::Reading::ArchivesAndSettings);
    for (int d = 1; d <= set.DestCount && d <= kMaxDestinations; ++d) {
        const DestinationSlot& slot = set.Destinations[size_t(d)];
        // The first slot whose place holds another set's file ends the check with its warning;
        // later slots are not looked at.
        const QString owner = others.ownerOf(VersionFileList::destinationLocation(slot), archive);
        if (!owner.isEmpty())
            return QStringLiteral("The backup set \"") + owner + QStringLiteral("\" keeps its backup in ") +
                   OtherSetsBackups::shownPlace(slot, archive) +
                   QStringLiteral(": this set would write over it. Please choose another archive name, "
                                  "another destination, or timestamp folders.");
    }
    return {};
}

void FillDestinations(const DestinationList& destinations, BackupSet& set) {
    // Row i-1 fills slot i. Rows past kMaxDestinations are dropped, and slots above the new
    // DestCount keep whatever they held.
    set.DestCount = std::min(destinations.count(), kMaxDestinations);
    for (int i = 1; i <= set.DestCount; ++i)
        DestinationList::FillSlot(destinations.row(i - 1), set.Destinations[size_t(i)]);
}
