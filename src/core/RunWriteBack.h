#pragma once
#include "core/BackupSet.h"
#include "core/MainWindowPort.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

// What a run records in its set after each destination, the refresh of the set's row in
// the main window, and the lookup in the set's incremental index.

// The outcome of one delivery as the write-back records it.
struct RunOutcome {
    QString status;            // successStatus(), or "FAILURE " followed by the reason
    QString duration;          // "h:mm:ss"; empty leaves Duration as it is
    QString extra;             // an optional last field of the version line
    qint64 deliveredBytes = 0; // size of the file delivered last
    // When the run's collection began: the last run time, which the next incremental run
    // compares the files' times with. A file changed while the run went on (a long upload)
    // is then newer than it. Invalid: the time of the write-back.
    QDateTime collectionStarted;
    // LastRunTime stays as it is, also after a success: a run to every destination moves
    // it on only once all of them have succeeded.
    bool keepLastRunTime = false;
};

namespace RunWriteBack {
// setText with the outcome recorded: Ran, LastRunTime (not after a failure, nor when the
// outcome keeps it), Status,
// Duration (inserted before "</STATS>" the first time) and, after a success, LastFolder,
// CurrentDestination and one version line for a folder or FTP destination (from
// set.ActiveDestination), added with the duplicate rule against loadedVersions. The
// FILES lines are left as they are. Raises a VbError on failure.
QString recordOutcome(const QString& setText, const BackupSet& set, const QStringList& loadedVersions,
                      const RunOutcome& outcome);
// The version line a successful delivery to set.ActiveDestination leaves, or "" for an
// e-mail destination.
QString versionLine(const BackupSet& set, const RunOutcome& outcome);

// The status of a delivery that succeeded: "Success", or, when the run passed over some of
// the set's files ("path: why" each), "Success, but passed over: " and the first of them;
// the files stored as they were read while they changed (storedAsRead, "path: why" each)
// follow as they are; when the delivery left something on the server (serverNotes, each a
// sentence), "on the FTP server: " and the first of those. The parts are joined by "; ",
// after "Success, but ". Each records the version; none is a failure, whatever the names
// hold.
QString successStatus(const QStringList& passedOver, const QStringList& serverNotes = {},
                      const QStringList& storedAsRead = {});
// The first few of passedOver joined by "; ", and how many more there are.
QString passedOverList(const QStringList& passedOver);
bool isFailureStatus(const QString& status);
bool isSuccessStatus(const QString& status);
} // namespace RunWriteBack

namespace modGeneral {

// Records the outcome in LoadedSetText from LoadedSet. On failure (a version line whose
// passwords cannot be protected here, a key line without its line end) LoadedSetText is
// left as it was, an error report is made, `why` (when given) gets the reason and the
// result is false: nothing of the outcome was recorded. globalVersions is the list loaded
// with the set; lngFileSize the byte count of the file the run delivered last;
// collectionStarted the time the run's collection began (RunOutcome); keepLastRunTime as
// RunOutcome's.
bool ReplaceProjectValues(const QString& sStatus, const QString& sDuration, const QString& sExtra,
                          const QStringList& globalVersions, qint64 lngFileSize,
                          const QDateTime& collectionStarted = {}, bool keepLastRunTime = false,
                          QString* why = nullptr);

// Shows the outcome in the row of LoadedSet.ItemName (found by its name): "Last run
// time" (not after a failure, nor when keepLastRunTime; the time the collection began
// when given, as the set file holds it; the next run compares with it), "Status", "Next location" by the type
// of the destination CurrentDestination, "Duration" (when given); then reloads the file pane from the set
// file on disk. Returns false when the set file could not be read (the pane then stays).
bool RefreshSetListRow(MainWindowPort& frmMain, const QString& sStatus, const QString& sDuration,
                       const QDateTime& collectionStarted = {}, bool keepLastRunTime = false);

} // namespace modGeneral

// The set's incremental index (data/<set name>.inc), read once per run into a lookup
// table; the run's incremental filter asks it for every file. Lines in the run-list
// format: a line starting "DIR=<folder>" sets what a leading "[DIR]" stands for in the
// lines after it (and is itself listed as a path); the others are paths. Entries are
// compared trimmed of blanks and in lower case.
class IncrementalIndex {
public:
    // Reads the index of the set. A missing index lists nothing; an index that cannot be
    // read is logged and lists nothing (the run then backs the files up again).
    static IncrementalIndex load(const QString& setName);
    static IncrementalIndex fromFile(const QString& path);

    // Whether sPath is listed. sPath comes back trimmed and in lower case.
    bool contains(QString& sPath) const;
    qsizetype size() const { return entries_.size(); }
    bool readFailed() const { return readFailed_; }

private:
    QSet<QString> entries_;
    bool readFailed_ = false;
};

namespace modGeneral {
// Whether sPath is listed in the incremental index the run loaded; sPath comes back
// trimmed and in lower case.
bool IsListedInIncFile(QString& sPath, const IncrementalIndex& index);
} // namespace modGeneral
