/*
 * Judges whether copies that version lists name still serve. StillThere trusts a copy when the set
 * list now at its place still names the same run, or still names that copy as the file's holder.
 * copyPlaceOf works out from a location and a version line where a copy lies, and AtItsPlace
 * checks that place, on disk with stat or through FTP listings. Both cache per location, so each
 * set list, list read or shared folder is looked at once per judging.
 */
#include "engine/versions/VersionHolders.h"

#include "core/BackupSet.h"
#include "core/VersionFileList.h"
#include "core/VersionRecord.h"
#include "core/modGeneralPaths.h"
#include "engine/versions/DeliveryPaths.h"
#include "engine/versions/FtpPlaceCheck.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace {

// Any stat failure counts as not there, and so does a path of the wrong kind, such as a file where
// a folder is wanted.
bool isThere(const QString& path, bool folder) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
}

} // namespace

namespace VersionHolders {

QString destinationLocation(const DestinationSlot& d) {
    return VersionFileList::destinationLocation(d);
}

QString parentOf(const QString& location) {
    return VersionFileList::parentLocation(location);
}

StillThere::Place& StillThere::place(const QString& location) {
    Place& p = places_[location];
    // Looked up only once per location; a throwing findSetList leaves path empty, so the place
    // counts as holding no set list.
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
    if (from.location.isEmpty() || VersionSources::isReplaced(from))
        return false; // not known, or a run that left no version there replaced the copy
    // The trusted_ location serves without its list being found or read.
    if (from.location == trusted_)
        return true;
    Place& p = place(from.location);
    if (p.path.isEmpty())
        // No set list there: a version of an earlier release (which may hold what it lists),
        // or a later run that kept no such list replaced what the place held.
        return from.run.isEmpty();
    if (!from.run.isEmpty() && p.run == from.run)
        return true; // no run has written there since
    // The list is read at most once per place; if it cannot be read, no copy there serves unless
    // the run check above already passed it.
    if (!p.read) {
        p.read = true;
        p.readable = VersionSources::read(p.path, p.list, from.location);
    }
    return p.readable && p.list.holderOf(file) == from;
}

// Example: "LAN|/b/x/" with packing 1 and an archive gives the archive's folder and name. Not flat
// gives folder "/b" and name "x" as a folder. Flat gives "/b/x/" plus the file's relative parent,
// with a per-file name.
CopyPlace copyPlaceOf(const QString& file, const QString& location, const QString& line, bool flat) {
    static const QString kFolder = QStringLiteral("LAN|"), kFtp = QStringLiteral("FTP|");
    CopyPlace place;
    QString folder;
    if (location.startsWith(kFolder))
        folder = QDir::cleanPath(location.mid(kFolder.size()));
    else if (location.startsWith(kFtp))
        folder = location.section(QLatin1Char('|'), 2); // the folder as VersionFileList keys it
    else
        return place;
    const bool ftp = location.startsWith(kFtp);
    const VersionRecord v = VersionRecord::parse(line);
    bool known = false;
    const int packing = v.packing().toInt(&known);
    const auto split = [&place](const QString& path) {
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        // "/a" gives folder "/" and name "a"; a path with no slash gives an empty folder, and an
        // empty name leaves the place unknown.
        place.folder = slash < 0 ? QString() : slash == 0 ? QStringLiteral("/") : path.left(slash);
        place.name = path.mid(slash + 1);
        place.known = !place.name.isEmpty();
    };
    const bool oneArchive = known && packing == 1;
    if (oneArchive && !v.archive().isEmpty()) {
        split(ftp ? VersionFileList::ftpFolderKey(v.archive()) : QDir::cleanPath(v.archive()));
        return place;
    }
    if (!flat || oneArchive) {
        split(folder);
        place.isFolder = true;
        return place;
    }
    const QString relative = DeliveryPaths::relativeParent(file);
    // A relative parent that is not a plain relative path leaves the place unknown.
    if (!DeliveryPaths::isPlainRelativePath(relative))
        return place;
    place.known = true;
    place.folder =
        relative.isEmpty()
            ? folder
            : folder + (folder.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + relative;
    place.name =
        DeliveryPaths::perFileName(modGeneral::Basename(file), known ? packing : 0, v.encrypted().toInt());
    return place;
}

bool AtItsPlace::look(const QString& file, const QString& location, bool flat) {
    const CopyPlace place = copyPlaceOf(file, location, lineAt_.value(location), flat);
    // A place that cannot be worked out counts as gone.
    if (!place.known)
        return false;
    if (location.startsWith(QLatin1String("LAN|")))
        return isThere(place.folder + QLatin1Char('/') + place.name, place.isFolder);
    // A copy on a server: gone only when a listing of its folder shows it is not there.
    return !ftp_ ||
           ftp_->holds(location.section(QLatin1Char('|'), 1, 1), place) != FtpPlaceCheck::Answer::NotThere;
}

bool AtItsPlace::operator()(const QString& file, const QString& location) {
    // Locations that are neither a folder nor an FTP server have no place to look at, so they
    // always count as there.
    if (!location.startsWith(QLatin1String("LAN|")) && !location.startsWith(QLatin1String("FTP|")))
        return true;
    bool known = false;
    const bool oneArchive =
        VersionRecord::parse(lineAt_.value(location)).packing().toInt(&known) == 1 && known;
    const bool flat = flat_.contains(location);
    // The answer for the first file asked stands for every file at that location; flat per-file
    // copies are looked at each time.
    if (oneArchive || !flat) {
        // One folder or archive for every copy the version holds: looked at once.
        auto there = there_.constFind(location);
        if (there == there_.constEnd())
            there = there_.insert(location, look(file, location, flat));
        return there.value();
    }
    return look(file, location, true);
}

} // namespace VersionHolders
