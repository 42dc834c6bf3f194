// A destination where the run would write over another set's backup gets nothing.
#include "core/BackupSet.h"
#include "core/Globals.h"
#include "core/VersionFileList.h"
#include "engine/run/BackupRun.h"
#include "engine/search/BackupFileList.h"
#include "engine/versions/OtherSetsBackups.h"
#include "platform/RunAside.h"

#include <QSet>

// Returns the text that stops delivery to this slot when a file the run would write there belongs
// to another set's backup, or an empty string when nothing collides or the check does not apply.
QString BackupRun::otherSetsBackupIn(int slot) {
    const DestinationSlot d = LoadedSet.Destinations[size_t(slot)];
    // A timestamp folder is new for each version; an e-mail writes no file.
    if (LoadedSet.UseTimeStamp || (d.Type != 1 && d.Type != 2) || !stages_)
        return {};
    const QString place = VersionFileList::destinationLocation(d);
    if (place.isEmpty())
        return {};
    // The other sets' backups are read once per run, over every destination's location, and kept
    // in otherSets_ for the later slots.
    if (!otherSets_) {
        QSet<QString> places;
        for (int s = 1; s <= LoadedSet.DestCount && s <= kMaxDestinations; ++s)
            places << VersionFileList::destinationLocation(LoadedSet.Destinations[size_t(s)]);
        // A destination with no location adds an empty entry, which names no place to read.
        places.remove(QString());
        const QString own = LoadedSet.ItemName;
        // The result is built in its own object and moved into otherSets_ only after the read
        // ends, with pump() given alongside the reading work.
        auto read = std::make_unique<OtherSetsBackups>();
        RunAside::run(
            [&] { *read = OtherSetsBackups(own, places, OtherSetsBackups::Reading::ArchivesAndFiles); },
            [this] { pump(); });
        otherSets_ = std::move(read);
        testCancel();
    }
    if (otherSets_->noneAt(place))
        return {};

    QString owner, file;
    qint64 more = 0;
    // A single archive can collide only through its one file name.
    if (LoadedSet.Compression == 1) {
        file = OtherSetsBackups::archiveFile(LoadedSet.ZIPName, LoadedSet.ProtectData);
        owner = otherSets_->ownerOf(place, file);
    } else {
        // Each copy or per-file archive the destination would get, as its list names them.
        const QString list = listInHand();
        const int compression = LoadedSet.Compression;
        const int protect = LoadedSet.ProtectData;
        const OtherSetsBackups* others = otherSets_.get();
        RunAside::run(
            [&] {
                BackupFileList::Reader reader(list);
                BackupFileList::Reader::Line line;
                // Only File lines become delivered files. The first colliding file gives owner and
                // file, and each later one only counts in more: three colliding files name the
                // first and set more to 2.
                while (reader.next(line)) {
                    if (line.kind != BackupFileList::Reader::Kind::File)
                        continue;
                    const QString target = OtherSetsBackups::flatFile(line.path, compression, protect);
                    const QString set = others->ownerOf(place, target);
                    if (set.isEmpty())
                        continue;
                    if (owner.isEmpty()) {
                        owner = set;
                        file = target;
                    } else {
                        ++more;
                    }
                }
            },
            [this] { pump(); });
        testCancel();
    }
    if (owner.isEmpty())
        return {};
    // With more at 0, no count is added to the message.
    const QString others =
        more > 0 ? QStringLiteral(" (as are %1 more files this run would write there)").arg(more) : QString();
    return OtherSetsBackups::shownPlace(d, file) + QStringLiteral(" is the backup of the backup set \"") +
           owner + QStringLiteral("\"") + others +
           QStringLiteral(": this set does not write over it, so nothing was written to this destination. "
                          "Give this set another destination") +
           (LoadedSet.Compression == 1 ? QStringLiteral(", another archive name") : QString()) +
           QStringLiteral(" or timestamp folders in its settings.");
}
