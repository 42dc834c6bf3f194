#pragma once
#include <QString>
#include <QStringList>

#include <functional>

struct BackupSet;

// What a run or a restore that ended with its process (killed, crashed, power lost) may
// have left behind, and its removal at the start of the next run or restore. Only names
// the program itself makes are touched, and only in the program's own folders: its work
// folders, its tmp folder (the temporaries of the set's archive, and the plain archive of
// a set that encrypts it) and the set's own destination folders (the hidden temporary
// files of a copy that did not finish).
namespace RunLeftovers {

struct Places {
    QString tempRoot;               // where the run's work folders are made
    QString tmpFolder;              // the program's tmp folder: archives, restore work folders
    QString archiveName;            // the set's one archive ("" when it packs none)
    bool archiveEncrypted = false;  // the plain archive must never outlive its container
    QStringList destinationFolders; // the set's folder destinations
};

// The places of a set, in the program's own folders.
Places ofSet(const BackupSet& set);

// Removes the leftovers; `runLong` runs the walk through the destination folders (a
// long step: it may run it on a worker thread). Returns how many were removed.
int remove(const Places& places, const std::function<void(const std::function<void()>&)>& runLong = {});

} // namespace RunLeftovers
