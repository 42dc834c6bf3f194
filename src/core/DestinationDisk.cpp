/*
 * Works out which mounted file system a destination folder lies on, so that a run does not create
 * a destination folder on the computer's own disk while the real disk is unplugged. nearestFolder
 * walks up to a folder that exists, and mountRootOf walks further up until the device number
 * changes. chosenDisk combines the two when a folder is picked, and note stores its result in a
 * per-set, per-folder record that noted reads back. onItsDisk compares the current mount root with
 * that note, or falls back to isMountPlace when no note exists, and awayReason explains a refusal
 * in words.
 */
#include "core/DestinationDisk.h"

#include "core/SetFileIO.h"
#include "core/VersionFileList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace DestinationDisk {

namespace {

// stat follows symbolic links. A path that is missing or is not a folder gives false and leaves
// *device untouched.
bool deviceOf(const QString& path, dev_t* device) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    *device = st.st_dev;
    return true;
}

// The record is keyed by the folder's location prefixed with "disk|", one record for each set and
// folder.
QString recordPath(const QString& setName, const QString& folder) {
    return VersionFileList::recordPath(setName,
                                       QStringLiteral("disk|") + VersionFileList::folderLocation(folder));
}

} // namespace

// For example, "/media/usb/backup/new" gives "/media/usb" when only that much exists. An empty or
// relative path gives "". The loop stops at "/", whose parent path is "/" again.
QString nearestFolder(const QString& folder) {
    QString at = QDir::cleanPath(folder);
    if (folder.isEmpty() || !QDir::isAbsolutePath(at))
        return {};
    while (!QFileInfo(at).isDir()) {
        const QString up = QFileInfo(at).path();
        if (up == at)
            return {};
        at = up;
    }
    return at;
}

// The loop walks up while the parent folder is on the same device. For example, with /media/usb on
// its own device and /media on the root device, "/media/usb/backup" gives "/media/usb". The loop
// ends at "/" or at a parent that cannot be stat'ed.
QString mountRootOf(const QString& existing) {
    // Links are followed first: the folder up is the real one's.
    QString at = QFileInfo(existing).canonicalFilePath();
    dev_t device{};
    if (at.isEmpty() || !deviceOf(at, &device))
        return {};
    for (;;) {
        const QString up = QFileInfo(at).path();
        dev_t upDevice{};
        if (up == at || !deviceOf(up, &upDevice) || upDevice != device)
            return at;
        at = up;
    }
}

// A folder that is itself a mount root holds a disk now and is no mount place. An empty folder
// counts as one, and so does an unreadable folder, because entryList then returns nothing.
bool isMountPlace(const QString& existing) {
    const QString real = QFileInfo(existing).canonicalFilePath();
    const QString root = mountRootOf(real);
    dev_t device{};
    if (root.isEmpty() || root == real || !deviceOf(real, &device))
        return false;
    const QDir folder(real);
    const QStringList entries =
        folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    if (entries.isEmpty())
        return true;
    for (const QString& entry : entries) {
        dev_t entryDevice{};
        const QFileInfo info(folder.filePath(entry));
        // Symbolic links are skipped because stat would follow them to another device without the
        // entry being a mount point.
        if (info.isDir() && !info.isSymLink() && deviceOf(info.filePath(), &entryDevice) &&
            entryDevice != device)
            return true;
    }
    return false;
}

QString chosenDisk(const QString& folder) {
    return mountRootOf(nearestFolder(folder));
}

// Returns true without writing when there is no record path, no root, or the same root is already
// noted, so choosing the folder again does not rewrite the file.
bool note(const QString& setName, const QString& folder, const QString& mountRoot, QString* error) {
    const QString path = recordPath(setName, folder);
    if (path.isEmpty() || mountRoot.isEmpty() || noted(setName, folder) == mountRoot)
        return true;
    return SetFileIO::writeAtomically(path, mountRoot.toUtf8() + '\n', error);
}

// Reads at most 64 KiB and keeps only the first line. A line that is not an absolute path counts
// as no note.
QString noted(const QString& setName, const QString& folder) {
    const QString path = recordPath(setName, folder);
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    const QString root = QString::fromUtf8(file.read(64 * 1024)).section(QLatin1Char('\n'), 0, 0);
    return QDir::isAbsolutePath(root) ? root : QString();
}

bool onItsDisk(const QString& setName, const QString& folder) {
    const QString near = nearestFolder(folder);
    if (near.isEmpty())
        return true; // no whole path: the run refuses it on its own
    const QString chosenOn = noted(setName, folder);
    if (!chosenOn.isEmpty())
        return mountRootOf(near) == chosenOn;
    // Without a note, an existing folder is always accepted; a missing one may be made only when
    // its nearest existing folder up is not a place where a disk would be mounted.
    return near == QDir::cleanPath(folder) || !isMountPlace(near);
}

QString awayReason(const QString& setName, const QString& folder) {
    const QString away = folder + QStringLiteral(": not found. Connect it again, or take it out of the set's "
                                                 "destinations in its settings. ");
    // A note means the folder was chosen on another file system, so the message tells the user to
    // choose it again rather than to create it.
    if (!noted(setName, folder).isEmpty())
        return away + QStringLiteral("It was chosen on another disk than the one its path leads to now: to "
                                     "back up there, choose the folder again with Details of the "
                                     "destination in the set's settings.");
    return away + QStringLiteral("The folder it would be made in, ") + nearestFolder(folder) +
           QStringLiteral(", is where a disk is mounted when it is connected (it is empty, or holds the "
                          "mount points of other disks): if the folder does not lie on a disk, create "
                          "it yourself.");
}

} // namespace DestinationDisk
