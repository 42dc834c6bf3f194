#pragma once
#include <QString>

// The disk a folder destination lies on. A disk that is not connected leaves the folder it
// is mounted on behind, empty, on the disk below: a destination folder inside the disk is
// not there then, and a run that made it would take the backup onto the computer's own
// disk, where it hides under the disk once that is back.
//
// A file system is known by the folder it is mounted on, its mount root: the folder up from
// a path below which every folder lies on the same device (device numbers are compared at
// one moment and never kept: a disk plugged in again may get another). The mount root is
// what a disk keeps when it is plugged in again at its place, and the disk below never has
// it: there the mount point is a folder like any other.
//
// When the user chooses a destination folder (the disk is there then), the set notes the
// mount root of the folder (of the nearest folder up, while the folder is not made yet);
// a run delivers into the folder, or makes it, only where it lies on that file system.
// A set without such a note (made by hand, or by an earlier release) makes no folder whose
// nearest folder up is a place where a disk is mounted when it is connected (isMountPlace).
namespace DestinationDisk {

// The nearest folder of `folder` that is there: itself, or the first one up ("" when the
// path is not a whole one).
QString nearestFolder(const QString& folder);
// The folder the file system holding the folder `existing` is mounted on ("" when it is
// not there).
QString mountRootOf(const QString& existing);
// Whether `existing` is a folder where a disk that is away may be mounted when it is
// connected: no mount root itself, and empty (what a disk's mount point is while the disk
// is out) or holding the mount points of other disks (an automounter's folder, which
// takes each mount point away with its disk). A folder that cannot be read counts as empty.
bool isMountPlace(const QString& existing);

// What the choice of `folder` notes: the mount root of the folder, or of its nearest folder
// up while it is not there (the user chooses a folder on a disk that is connected); "" when
// the path is not a whole one.
QString chosenDisk(const QString& folder);

// The set's note of the disk its destination `folder` was chosen on ("" for none). The note
// is kept beside the set's lists (renamed and deleted with them), one for each folder.
bool note(const QString& setName, const QString& folder, const QString& mountRoot, QString* error);
QString noted(const QString& setName, const QString& folder);

// Whether a run of the set may deliver into `folder`, making it when it is not there: with
// a note, the folder (or its nearest folder up) lies on the noted file system; without
// one, the folder is there or its nearest folder up is no mount place.
bool onItsDisk(const QString& setName, const QString& folder);

// The reason a run gives for a destination that is not on its disk, with the way on.
QString awayReason(const QString& setName, const QString& folder);

} // namespace DestinationDisk
