#pragma once
#include <QHash>
#include <QSet>
#include <QString>

struct BackupSet;
struct DestinationSlot;

// What the backups of the other sets are right in some places: the files their version
// lines name there. Two sets never write the same file: the editors refuse a set whose one
// archive would be another set's, and a run delivers nothing to a destination where it
// would write over another set's backup.
//
// Only what lies right in a place is looked at, which is where a set without timestamp
// folders writes: its one archive, or its copies and per-file archives in folders named
// after their sources. A timestamp folder is made new for each version, and its name
// holds its set's name.
//
// A set file copied outside the program and not loaded yet (its ItemName names a set whose
// file is there) still holds the lines of the set it was copied from: those lines are that
// set's backups, not the copy's.
class OtherSetsBackups {
public:
    enum class Reading {
        // The one archive each version line names there.
        Archives,
        // As well: the copies and per-file archives each version there holds, by its list;
        // and no settings.
        ArchivesAndFiles,
        // The one archive each version line names there, and the one archive each set
        // without timestamp folders writes there by its settings (a set that has not run
        // yet has its place all the same).
        ArchivesAndSettings,
    };

    OtherSetsBackups() = default;
    // Reads the set files of the data folder other than `ownName`'s, one at a time, each
    // once, keeping only what lies right in `places` (locations as VersionFileList spells
    // them). With ArchivesAndFiles, the list of each version in one of the places with
    // copies or per-file archives is read as well.
    OtherSetsBackups(const QString& ownName, const QSet<QString>& places, Reading reading);

    // The set whose backup the file `relative` ("/"-separated, below `place`) is, the name
    // compared without case (a FAT disk or an FTP server may not tell case apart); "" for
    // none.
    QString ownerOf(const QString& place, const QString& relative) const;
    // Whether no other set's backup lies right in `place`.
    bool noneAt(const QString& place) const { return !files_.contains(place); }

    // The file right in a place that the one archive of a set is: the archive name as the
    // run writes it, ".bf" added where the set encrypts ("" for a name no file can have).
    static QString archiveFile(const QString& zipName, int protectData);
    // The file below a place that the copy or per-file archive of `source` is, as a run
    // without timestamp folders writes it.
    static QString flatFile(const QString& source, int compression, int protectData);
    // A destination's place as the user knows it: a folder, or a folder on an FTP server.
    static QString shownPlace(const DestinationSlot& d, const QString& relative = {});

private:
    void add(const QString& place, const QString& relative, const QString& set);

    // place -> lower-case relative path -> the set
    QHash<QString, QHash<QString, QString>> files_;
};
