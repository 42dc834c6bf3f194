#pragma once
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

// The set's list as it was at the run of an incremental version, each file with the
// version (VersionFileList's spelling of its location) that holds its copy of that time,
// and the run that wrote that copy there: the run's own version for the files it took,
// for the others the version the list of the version before it named. Kept as
// VersionFileList::setListPath. The lines are those of a run's file list (BackupFileList),
// in the set's order, with these among them:
//
//   "@@2 " + run            first line: this layout, kept by `run`
//   "@+" + run + " " + loc  a further holder (numbered 0, 1, ... in the order they come);
//                           the files after it are in its keeping ("" for either: not known)
//   "@" + number            the files after it are in the keeping of that earlier holder
//   "@? " + loc             after the files: a version that holds the earlier copy of a
//                           file the run passed over (List::keptFor)
//
// A folder line holds across these lines, so the list grows with the files of the set and
// the holders they alternate between, not with the number of runs.
//
// Lists of the earlier layout (kept by earlier releases, still read): a line "@" + location
// starts the files of that version ("@" alone: not known), each followed by a folder line
// of its own; they name no runs.
namespace VersionSources {

struct Holder {
    QString location; // "" not known
    QString run;      // the run that wrote the copy there; "" not known (earlier layout)
    bool operator==(const Holder&) const = default;
};

struct List {
    QString run;                      // the run that kept the list ("" earlier layout)
    QStringList files;                // in the set's order
    QList<Holder> holders;            // each once
    QHash<QString, qsizetype> holder; // file -> index in holders
    // Versions that hold the earlier copies of files the run passed over (they could not be
    // read): not part of the set as the run saw it, but kept while they are passed over.
    QStringList keptFor;
    // {} for a file the list does not name.
    Holder holderOf(const QString& file) const;
};

// False when the list cannot be read (a missing list reads as empty and false). location:
// the version's whose list it is; a holder on its server that a list of an earlier release
// names by host and folder alone is read as a holder on that server (see
// VersionFileList::inSpellingOf).
bool read(const QString& path, List& list, const QString& location = {});
// The run that kept the list at `path`, from its first line alone ("" for a list of the
// earlier layout, or one that cannot be read).
QString runOf(const QString& path);
// Every run the list at `path` names: the run that kept it and the runs of its holders
// (none for a list of another kind, or one that cannot be read).
QSet<QString> runsNamed(const QString& path);

// Keeps the list of the version the run delivered to `location`: every file of setList,
// those of `taken` (everything the location holds from this run) from this run, the others
// from where the version of `previousLine` (the version the run's files that it did not
// take were in; "" for none) had them: its own list of this kind, else its exact list of
// what it holds. False with `error` set when it could not be written. Touches files only,
// so it may run on a worker.
bool keep(const QString& setName, const QString& location, const QString& setList, const QString& taken,
          const QString& previousLine, QString* error);

// A new run's name, for the lists of every version one run delivers: copies written by the
// same run hold the same bytes.
QString newRun();
// The same for a run that compared the set's files with `began` (when its collection began):
// the name carries that time, so that a copy it wrote is known to hold what the file held
// then. Names of earlier releases carry no such time.
QString newRun(const QDateTime& began);
// When the run named `run` began, in milliseconds since the epoch; -1 when the name does
// not say (a name of an earlier release, or a copy a later run replaced).
qint64 beganMsOf(const QString& run);

// Keeps the list of the version `run` delivered to `location`: every file of setList, those
// of `taken` from this run, each other file from the copy `earlier` names for it ({} not
// known). The list is on disk before it takes its name.
bool keep(const QString& setName, const QString& location, const QString& setList, const QString& taken,
          const QString& run, const std::function<Holder(const QString& file)>& earlier, QString* error,
          const QStringList& keptFor = {});
// The same, written at `listPath`: a list that takes the place of the location's own later
// (PendingVersionLists).
bool keepAt(const QString& listPath, const QString& location, const QString& setList, const QString& taken,
            const QString& run, const std::function<Holder(const QString& file)>& earlier, QString* error,
            const QStringList& keptFor = {});
// A run that wrote into `location` and left no version line of its own there (it failed,
// or the set file could not be saved) replaced copies that the version there holds: its
// list names each file whose copy there it replaced (every file held there when `all`:
// the one archive was replaced) as held by a run whose copy is gone, so that a restore of
// that version names the file rather than give the newer bytes for those of its time;
// the list takes a new run, so that the lists of other versions that name a copy there
// are checked against it. Files held elsewhere stay as they are; a location without such a list has nothing
// to mark. False with `error` set when the list could not be read or written.
bool markReplaced(const QString& setName, const QString& location, const QStringList& files, bool all,
                  QString* error);
// The same for the list at `listPath` (the place's list, or that of a version kept beside
// a newer one there, see VersionFileList::besideSetListPath). `marked`: the files this call
// marked (not those marked before it). A version without such a list (that of a full run)
// gets one from `heldList`, its exact list of what it holds, each file held at `location`.
bool markReplacedIn(const QString& listPath, const QString& location, const QStringList& files, bool all,
                    QString* error, QStringList* marked = nullptr, const QString& heldList = {});
// Takes back the mark of each of `files` held at `location` in the list at `listPath`: a
// run that marked them before writing over their copies, and then left those copies as
// they were. False with `error` set when the list could not be read or written.
bool unmarkReplaced(const QString& listPath, const QString& location, const QStringList& files,
                    QString* error);
// Whether a later run replaced the holder's copy (see markReplaced).
bool isReplaced(const Holder& holder);

} // namespace VersionSources
