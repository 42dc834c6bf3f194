#pragma once
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

struct DestinationSlot;

// The file list of one version: the files a destination holds from the set's runs (for an
// incremental run into a timestamp folder the files it took, not every file of the set;
// without timestamp folders every run adds to what the folder held), kept beside the
// set's other lists as data/<set name>.<key>.vlst, where the key is a hash of where the
// version lies. The restore takes the files of the chosen version from it, and pruning
// deletes a version's files by it and keeps a version that holds the newest copy of a file.
//
// An incremental version also keeps the set's list as it was at its run (every file of the
// set, taken or not, each with the version that holds its copy of that time): the version
// stands for the set as it was then.
//
// Lists kept by earlier releases are keyed on the location alone and name the run's whole
// list: for an incremental run that is more than the version holds. They are still read,
// but only as "may hold". Versions made before any list was kept have none; their readers
// fall back to the set's latest list (data/<set name>.lst), also as "may hold".
namespace VersionFileList {

// A remote folder in one spelling: single "/" between parts, none at the end ("/" for the
// root and for the log-in folder "").
QString ftpFolderKey(const QString& folder);

// Where a version lies, in one spelling: a folder version by its folder, an FTP version
// by its server (host, port and log-in: two accounts on one host, or two servers on two
// ports of it, are two places even where their folders have the same path) and its folder
// there. The run, pruning, the look at the servers and the restore all take it from here.
QString folderLocation(const QString& folder);
QString ftpLocation(const QString& host, const QString& port, const QString& user, const QString& folder);
// The place of a folder or FTP destination ("" for an e-mail, or one not filled in).
QString destinationLocation(const DestinationSlot& d);
// The folder a version location lies in (a timestamp folder's destination).
QString parentLocation(const QString& location);
// The port a destination or a version line names, as the client takes it: a number from 1
// to 65535, else the default 21 (an empty port, as a set edited by hand may hold, or "0").
// Each destination's own: never the port an earlier destination of the run used.
int ftpPortNumber(const QString& port);
// The server part of an FTP location: the log-in, host and port ("" for any other).
QString ftpServerOf(const QString& location);
// An FTP location as lists kept by earlier releases spell it: its host and folder alone
// ("" for a location of another kind, or one spelled that way already). Their lists and
// the holders their set lists name are found under it.
QString olderFtpLocation(const QString& location);
// What a set's version lines and destinations say of the places that lists of earlier
// releases name by host and folder alone. Two places on one host with the same folder (two
// accounts, or two ports) were spelled alike then: a list kept under that spelling may be
// either one's, and a holder so named may be a copy at either.
class OlderSpellings {
public:
    OlderSpellings() = default;
    // versionLines: the set's lines (entries that are no version line are passed over);
    // destinations: the places of the set's destinations, in today's spelling.
    OlderSpellings(const QStringList& versionLines, const QStringList& destinations);
    // As the set's file holds them now (none known when it cannot be read). The set file is
    // read again once it has changed.
    static OlderSpellings ofSet(const QString& setName);
    // Whether more than one place may have been spelled `older`.
    bool shared(const QString& older) const;
    // The one place of the lines that was spelled `older` ("" for none, or when shared).
    QString lineFor(const QString& older) const;
    // The spellings of earlier releases of the lines' places, each with those places and the
    // archives their lines name.
    struct Place {
        QString location;
        QStringList archives;
    };
    const QHash<QString, QList<Place>>& linePlaces() const { return lines_; }

private:
    QHash<QString, QSet<QString>> servers_; // older -> the servers that may have been spelled so
    QHash<QString, QList<Place>> lines_;    // older -> the lines' places spelled so
};

// A holder's location as a list of an earlier release names it (by host and folder alone),
// in today's spelling: the place of the one version line spelled so; else, where the lines
// name none, on the server of `listLocation`, the version whose list names it, when that
// server has the same host (the log-in and port it was reached with then are not known;
// the list's own server is the one its run stood on). A holder two places may have been
// spelled as stays as it is: it names no version. Any other location is returned as it is.
QString inSpellingOf(const QString& holder, const QString& listLocation, const OlderSpellings& places = {});
// The location as earlier releases spelled it, when its lists may be found under that
// spelling ("" for none: a location of another kind, or one another place of the set may
// have been spelled as too, whose lists may be that place's).
QString olderSpellingOf(const QString& setName, const QString& location);
// The location of a version line ("" for a line of neither kind).
QString locationOfLine(const QString& versionLine);
// Whether one of the version lines names the folder `base` (of this computer), or a
// timestamp folder right in it: versions of the set lie there.
bool namesFolder(const QString& base, const QStringList& versionLines);
// The same for a place of any kind (a location as folderLocation or ftpLocation spells it).
bool namesPlace(const QString& location, const QStringList& versionLines);

// data/<set name>.<16 hex digits>.vlst for the location: the list of what it holds.
QString path(const QString& setName, const QString& location);
// The list an earlier release kept for the location (the run's whole list).
QString olderPath(const QString& setName, const QString& location);

struct Found {
    QString path;
    bool exact = false; // names exactly what the version holds; else it may name more
};
// The list a reader of the version takes: its own when it exists, else the one an earlier
// release kept, else the set's latest.
Found find(const QString& setName, const QString& location);
QString listFor(const QString& setName, const QString& location);
// The same for the version at `location` whose line names `archive`: the list kept for it
// beside a newer version first (see keepBeside).
Found find(const QString& setName, const QString& location, const QString& archive);
QString listFor(const QString& setName, const QString& location, const QString& archive);

// Keeps a copy of the list of what the run delivered as the version's list, replacing an
// earlier list of the same location. False with `error` set when it could not be written.
bool keep(const QString& setName, const QString& location, const QString& runList, QString* error);
// The set's list as it was at the run of the version at the location, each file with where
// its copy of that time lies (incremental versions only; engine/VersionSources.h reads and
// writes it). findSetList: "" for any other version.
QString setListPath(const QString& setName, const QString& location);
QString findSetList(const QString& setName, const QString& location);
// A version that stands for nothing beyond what it holds (a full run) has no set list.
void dropSetList(const QString& setName, const QString& location);
// Removes the lists kept for the location as earlier releases spelled it: once the place's
// lists are kept in today's spelling, or its version is gone and no other line spells its
// location that way.
void dropOlderSpelling(const QString& setName, const QString& location);
// Removes the lists kept under the spellings of earlier releases that no version of the set
// (as its file holds it now) reads any longer: its place keeps its own lists of each kind
// they hold, or another place may have been spelled alike.
void dropUnusedOlderSpellings(const QString& setName);
// A place without timestamp folders may list several versions side by side: a run in
// another form (encrypted now, or another packing) writes under other names and leaves the
// earlier version there. The place's lists are the newest version's; keepBeside keeps
// the lists of the version whose line names `archive` under that name as well, before a
// newer version takes the place's lists. False with `error` set when they could not be
// written.
bool keepBeside(const QString& setName, const QString& location, const QString& archive, QString* error);
// The list of what that version holds, kept beside a newer one ("" for none).
QString heldBeside(const QString& setName, const QString& location, const QString& archive);
// Where the set list of that version beside a newer one is kept (whether it is there or not).
QString besideSetListPath(const QString& setName, const QString& location, const QString& archive);
// Removes the lists kept for that version beside a newer one.
void dropBeside(const QString& setName, const QString& location, const QString& archive);
// The set list of the version at `location` whose line names `archive`: the list kept for
// it beside a newer version, else the place's list ("" for none).
QString findSetList(const QString& setName, const QString& location, const QString& archive);
// The set's record of the places it delivered a version to: one small file for each
// destination (its location, as VersionHolders::destinationLocation gives it) that had a
// run of the set, kept while the set is, whatever pruning or an edit of the destinations
// does to the lines. A destination that had runs and is not there is away: a run never
// makes its folder again. False with `error` set when it could not be written.
bool noteRunAt(const QString& setName, const QString& location, QString* error);
bool hadRunAt(const QString& setName, const QString& location);
// Where a small record of the set under `keyText` is kept beside its lists (it goes with
// the set's lists when the set is renamed or deleted; "" for a name no set file can have).
QString recordPath(const QString& setName, const QString& keyText);
// The set's record of when the newest version was one whose list names no run times (kept
// by an earlier release): that version (its location and the run its set list names) and
// the set's last run time then, the start of the run that made it. Copies that list names
// hold what the files held at that time. One record a set, kept while the set is; noting
// the same version again keeps the earlier time. False with `error` set when it could not
// be written.
struct EarlierRelease {
    QString location;
    QString run;
    qint64 lastRunS = -1; // -1: no record
};
bool noteEarlierRelease(const QString& setName, const EarlierRelease& newest, QString* error);
EarlierRelease earlierRelease(const QString& setName);
// Removes the version's lists (when there are any).
void remove(const QString& setName, const QString& location);
// The version lists of a set in the data folder (to delete a set with all its files), with
// those of a version whose line was being saved (PendingVersionLists).
QStringList allOf(const QString& setName);

} // namespace VersionFileList
