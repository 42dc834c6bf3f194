#include "engine/VersionHolders.h"

#include "core/BackupSet.h"
#include "core/VersionFileList.h"
#include "core/VersionRecord.h"
#include "core/modGeneralPaths.h"
#include "engine/DeliveryPaths.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace {

bool isThere(const QString& path, bool folder) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
}

} // namespace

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
    if (from.location.isEmpty() || VersionSources::isReplaced(from))
        return false; // not known, or a run that left no version there replaced the copy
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

bool AtItsPlace::operator()(const QString& file, const QString& location) {
    static const QString kFolder = QStringLiteral("LAN|");
    if (!location.startsWith(kFolder))
        return true;
    const QString folder = QDir::cleanPath(location.mid(kFolder.size()));
    const VersionRecord v = VersionRecord::parse(lineAt_.value(location));
    bool known = false;
    const int packing = v.packing().toInt(&known);
    const bool oneArchive = known && packing == 1;
    if (oneArchive || !flat_.contains(location)) {
        auto there = there_.constFind(location);
        if (there == there_.constEnd()) {
            const QString archive = QDir::cleanPath(v.archive());
            there = there_.insert(location, oneArchive && !v.archive().isEmpty() ? isThere(archive, false)
                                                                                 : isThere(folder, true));
        }
        return there.value();
    }
    const QString relative = DeliveryPaths::relativeParent(file);
    if (!DeliveryPaths::isPlainRelativePath(relative))
        return false;
    const int protectData = v.encrypted().toInt();
    const QString name =
        DeliveryPaths::perFileName(modGeneral::Basename(file), known ? packing : 0, protectData);
    return isThere(folder + QLatin1Char('/') +
                       (relative.isEmpty() ? QString() : relative + QLatin1Char('/')) + name,
                   false);
}

} // namespace VersionHolders
