#include "engine/RunLeftovers.h"

#include "core/BackupSet.h"
#include "engine/DeliveryPaths.h"
#include "platform/AppPaths.h"
#include "platform/PrivateWorkFolder.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace RunLeftovers {

Places ofSet(const BackupSet& set) {
    Places p;
    p.tempRoot = AppPaths::userTempFolder();
    p.tmpFolder = AppPaths::tmpFolder();
    if (set.Compression == 1)
        p.archiveName = DeliveryPaths::archiveFileName(set.ZIPName);
    p.archiveEncrypted = set.ProtectData == 1;
    for (int i = 1; i <= set.DestCount && i <= kMaxDestinations; ++i) {
        const DestinationSlot& slot = set.Destinations[size_t(i)];
        const QString folder = QDir::cleanPath(slot.LocalFolder);
        if (slot.Type == 1 && !slot.LocalFolder.isEmpty() && QDir::isAbsolutePath(folder))
            p.destinationFolders << folder;
    }
    return p;
}

int remove(const Places& places, const std::function<void(const std::function<void()>&)>& runLong) {
    int removed = 0;
    if (!places.tempRoot.isEmpty())
        removed += PrivateWorkFolder::removeStale(places.tempRoot,
                                                  QString::fromLatin1(PrivateWorkFolder::kRunPrefix));
    if (!places.tmpFolder.isEmpty()) {
        removed += PrivateWorkFolder::removeStale(places.tmpFolder,
                                                  QString::fromLatin1(PrivateWorkFolder::kRestorePrefix));
        if (!places.archiveName.isEmpty()) {
            removed += OwnTemporaries::removeTemporariesOf(
                places.tmpFolder, {places.archiveName, places.archiveName + QStringLiteral(".bf")});
            if (places.archiveEncrypted) {
                // The plain archive of a set that encrypts it: left by a run that ended
                // before its container was made.
                const QByteArray plain =
                    QFile::encodeName(places.tmpFolder + QLatin1Char('/') + places.archiveName);
                struct stat st {};
                if (::lstat(plain.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                    ::unlink(plain.constData()) == 0)
                    ++removed;
            }
        }
    }
    if (!places.destinationFolders.isEmpty()) {
        int found = 0;
        const auto walk = [&] {
            for (const QString& folder : places.destinationFolders)
                found += OwnTemporaries::removeReplacingTemporaries(folder, true);
        };
        if (runLong)
            runLong(walk);
        else
            walk();
        removed += found;
    }
    return removed;
}

} // namespace RunLeftovers
