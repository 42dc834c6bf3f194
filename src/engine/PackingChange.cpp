#include "engine/PackingChange.h"

#include "core/BackupSet.h"
#include "core/VersionFileList.h"
#include "core/VersionRecord.h"

namespace PackingChange {

namespace {

// Where the destination's one version lies ("" for an e-mail or unknown destination).
QString locationOf(const DestinationSlot& d) {
    if (d.Type == 1)
        return VersionFileList::folderLocation(d.LocalFolder);
    if (d.Type == 2)
        return VersionFileList::ftpLocation(d.FTPHost, d.FTPFolder);
    return {};
}

// How the version of the line differs from what the set makes now ("" when it does not).
QString differs(const VersionRecord& v, const BackupSet& set) {
    if (v.packing().trimmed() != QString::number(set.Compression))
        return QStringLiteral("packing");
    const bool encrypted = v.encrypted().trimmed() == QLatin1String("1");
    if (encrypted != (set.ProtectData == 1))
        return QStringLiteral("encryption");
    if (!encrypted)
        return {};
    try {
        if (v.clearArchivePassword() == set.BFPassword)
            return {};
    } catch (...) {
        // A password that cannot be read here cannot be shown to be the same.
    }
    return QStringLiteral("archive password");
}

} // namespace

QString takeEveryFile(const BackupSet& set, const QStringList& versionLines) {
    if (set.BackupType != 1 || set.UseTimeStamp)
        return {};
    QList<int> inHand;
    if (set.RotationType == 2) {
        for (int slot = 1; slot <= set.DestCount && slot <= kMaxDestinations; ++slot)
            inHand << slot;
    } else if (set.CurrentDestination >= 1 && set.CurrentDestination <= kMaxDestinations) {
        inHand << set.CurrentDestination;
    }
    for (int slot : inHand) {
        const DestinationSlot& d = set.Destinations[size_t(slot)];
        const QString location = locationOf(d);
        if (location.isEmpty())
            continue;
        for (const QString& line : versionLines) {
            if (VersionFileList::locationOfLine(line) != location)
                continue;
            const QString what = differs(VersionRecord::parse(line), set);
            if (!what.isEmpty())
                return QStringLiteral("The set's %1 changed since its last backup to %2")
                    .arg(what, d.Type == 1 ? d.LocalFolder : d.FTPHost + QLatin1Char(' ') + d.FTPFolder);
            break; // the newest line of the location is the one it holds
        }
    }
    return {};
}

} // namespace PackingChange
