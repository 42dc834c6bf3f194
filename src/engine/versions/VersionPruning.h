#pragma once
#include "core/BackupSet.h"

#include <QHash>
#include <QString>
#include <QStringList>

// Deleting a set's oldest versions beyond the number it keeps (frmMain.SyncVersions).
// The set loader calls it when the set keeps timestamp folders, DeleteBackups is 1 and
// it holds more version lines than KeepVersions; it saves the set text afterwards. The
// main window's MainWindowPort::SyncVersions hands its call on to SyncVersions here.
//
// What a version line names is only deleted when it is one of the set's own versions: a
// folder version is a folder directly inside one of the set's folder destinations (never
// that destination itself, the file-system root or the home folder, and never through a
// symbolic link); an FTP version is a folder directly inside the folder of one of the
// set's FTP destinations on the same server (host, port and log-in). Lines that name anything else are
// removed from the list, and their files are left where they are.
namespace VersionPruning {

// Oldest first, every kind and destination in each pruning, whichever destination the last
// run went to: one destination per run keeps iKeep versions of each kind (folder or FTP),
// unless the destination in hand is an e-mail address (nothing is pruned then); all
// destinations every run keep iKeep versions in each folder or FTP destination, so that one
// whose runs fail keeps its newest versions while the others' runs go on. The versions of a
// place that is no longer one of the set's destinations (taken out of the set, or moved)
// keep iKeep of that place listed, with the older versions at that same place they stand
// on (never a version of another destination); one that then lacks a copy it stands on, or
// whose folder is gone from a place that is there, leaves the list, and its files are left
// where they are, as are those of every version outside the set's destinations. A place
// that is not there (a disk put away) keeps its versions listed; one put back finds them
// again. arrVersions holds
// the loaded lines (entry 0 empty, 1..iQuantity newest first); each removed line leaves prjData and lowers
// iQuantity, and the version's own file list goes with it. Pruning stops at a version the last run made (the
// newest line, or a folder named set.LastFolder), so a run never loses its own version, whatever KeepVersions
// says.
//
// An old version's line is removed only once its files are gone (or when it names
// nothing of the set's own): a version whose server cannot be reached or does not answer
// in time, or whose folder cannot be removed, keeps its line and is tried again by the
// first pruning after the set's next run; so does an FTP version whose stored password
// cannot be read and that no FTP destination of the set on the same server and user
// stands in for. An incremental
// set also keeps every old version that the set list of one of the versions kept by the
// number (or the last run's) names as the holder of a file's copy (NewestCopies); a
// version kept only as a holder keeps nothing for its own sake. Versions that stay for any of these
// reasons do not count against iKeep. Once the program is ending, pruning stops at once
// and leaves the lines it has not finished with. Never raises: an error ends pruning with
// an error report; the lines removed so far stay removed. FailureReason is left as it was.
void SyncVersions(QStringList& arrVersions, int& iKeep, int& iQuantity, QString& prjData,
                  const BackupSet& set = LoadedSet);

// What the last pruning left standing, for the log and the end of a run.
struct Report {
    int keptHolding = 0;     // kept beyond the number: a version kept stands on their copies
    int keptUnknown = 0;     // kept beyond the number: the lists that would tell cannot be read
    int keptNotDeleted = 0;  // their files could not be deleted: their lines stay
    QString firstNotDeleted; // the first of those, with why
    // Of those, the ones whose place was reached (not a disk that is not connected now, which
    // its own next run prunes), and the first of them with why.
    int notDeletedWhereReached = 0;
    QString firstNotDeletedWhereReached;
    bool stopped = false; // the program began to end
    // Deleted FTP versions whose folder stays because it holds what is not theirs (named
    // once, where the version left the list).
    QStringList foldersLeft;
    // Why each version left standing beyond the number was kept, by its version line.
    QHash<QString, QString> keptWhy;
    bool empty() const {
        return keptHolding == 0 && keptUnknown == 0 && keptNotDeleted == 0 && !stopped &&
               foldersLeft.isEmpty();
    }
    // One line per kind ("" when empty).
    QString summary() const;
};
const Report& lastReport();
void clearReport();

// A pruning that finds the lines, the settings it reads, the set's lists in the data folder
// and its version folders as the last pruning of the set left them judges nothing again: it
// gives that pruning's report, with the versions that could not be deleted and why. Those
// are tried again by the first pruning after the set's next run (tryAgainAfterRun, at the
// run's end), not by every load. forgetJudged() drops what is remembered (the tests, which
// may turn back a destination's contents).
void forgetJudged();
void tryAgainAfterRun(const QString& setName);

// Why the last pruning of `set` kept each version of `lines` (as SyncVersions takes them:
// entry 0 empty, 1..quantity newest first) beyond the number it keeps, by version line
// (Report::keptWhy). Empty unless that pruning judged these very lines with the settings
// `set` holds now: a version list or number kept changed since, or a set that is not
// pruned, has none. Reads no file.
QHash<QString, QString> keptBeyond(const BackupSet& set, const QStringList& lines, int quantity);

// A pruning is under way (it lets events through while it waits for an FTP server); no
// set is loaded and no run starts meanwhile.
bool active();

// The checks above, for the tests and for the callers that want to say why.
bool isOwnFolderVersion(const QString& versionFolder, const BackupSet& set, QString* why = nullptr);
// An FTP version is the set's own only at the whole place of one of its FTP destinations:
// the same host, port, log-in and folder.
bool isOwnFtpVersion(const QString& host, const QString& port, const QString& user,
                     const QString& versionFolder, const BackupSet& set, QString* why = nullptr);

// How long each wait for the FTP client may last at most, in milliseconds; by default
// (negative) the client's own TimeOut.
void setFtpWaitLimit(int ms);

} // namespace VersionPruning
