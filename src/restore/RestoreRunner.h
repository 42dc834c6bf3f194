#pragma once
#include "core/RestoreHandOver.h"
#include "platform/PrivateWorkFolder.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class frmRestoringLogic;

// One restore run in the restore window (frmRestoringLogic::RestoreBackup). It reads the
// restore list, fetches each stored object (or the set's one archive) from the version's
// folder or FTP server into a private work folder of its own in the program's tmp folder,
// decrypts it and unpacks the chosen files there, and places each file at its target,
// asking before it replaces an existing file. The work folder, and every decrypted or
// unpacked copy in it, is removed at the end and at the cancel exit. Every failing step is
// reported in the closing summary and the run goes on with the next file.
class RestoreRunner {
public:
    explicit RestoreRunner(frmRestoringLogic& window);
    void run();

private:
    enum class Step { End, Cancel };
    // GivenUp: never arrived (listed as not found); Failed: reported with its reason;
    // Unreachable: the server could not be reached; Refused: it refused every password
    // the version may log in with; NoLogIn: it refused or dropped every log-in of a whole
    // file's tries, in this fetch or an earlier one.
    enum class Fetch { Fetched, GivenUp, Failed, Unreachable, Refused, NoLogIn, Cancelled };
    struct Paths {
        QString relative; // empty: the entry is no path here
        QString stored;
        QString staging;
        QString target;
    };

    bool cancelPending() const;
    void status(const QString& text, bool pump);
    void pumpEvents();
    void fail(const QString& what, const QString& why);
    // The one archive of the part in hand is not there: each chosen file it holds is named.
    void archiveNotFound(const QString& stored);
    bool readRestoreList();
    // Why the version chosen is not restored: it is no longer listed (a run that ended
    // while the user chose took its place, or it was removed). "" while it is listed.
    QString chosenNoLongerListed() const;
    Paths pathsFor(const QString& entry, bool perFileArchive) const;
    bool targetFolderUsable(const QString& entry);
    bool storedExists(const QString& stored) const;
    bool copyStored(const QString& stored, const QString& staging);
    bool decrypt(QString& staging, QString* target, const QString& what);
    // Unpacks a per-file archive whole, or of the single archive only the entries named by
    // `chosen` (paths relative to the file-system root, as the archive names them).
    bool unpack(const QString& archive, bool perFile, const QString& what, const QStringList& chosen = {});
    bool makeWorkFolder();
    // The record of the restore's set: the loaded one when it is that set, else read from
    // its file; a fresh record of that name when neither can be had.
    void takeSet();
    // The summary's lists: files not found, files failed with their reason, files not
    // replaced, and the files a stop left out (from the entry in hand on).
    QString summaryLists(bool stopped) const;
    // The server could not be reached or let no log-in through for `stored` (`fetched`
    // says which): it and the entries after `next` (which would wait for the same server in
    // vain) are listed as failed.
    void serverUnreachable(const QString& stored, qsizetype next, bool perFileArchive, Fetch fetched);
    // Restores the entries partBegin_..partEnd_ from one version (the chosen one, or an
    // older one that holds their newest copy up to it).
    Step restorePart(const RestoreHandOver& version, bool chosen);
    qsizetype chosenCount() const { return entries_.size() + unavailable_.size() + writtenOver_.size(); }
    Step perFileRoad();
    Step singleArchiveRoad();
    // "Finished: N of M files were restored" with the number of files not replaced.
    QString finishedHead() const;
    // Puts the staging file at the target (asking before it replaces a file); false when
    // the user cancelled at the replace prompt, when the restore was cancelled while the
    // prompt asked, or when a cancel stopped the move (the target is then as it was).
    // `ownTime`: the staging file carries the backed-up copy's own modified time (a folder
    // copy, a file unpacked from an archive), which the prompt shows; a download or a
    // decrypted container carries the time it was written here, which the prompt does not.
    bool place(const QString& staging, const QString& target, const QString& label, bool ownTime);
    // A file put at its target: its file system is flushed before the run tells its end.
    void notePlaced(const QString& target);
    // Flushes the file systems that hold the files placed; a failure is reported as such.
    void flushPlaced();
    void setUpClient();
    // The first password of the version in hand (ftpPasswordsToTry) that its server has not
    // refused in this restore; none when it refused them all.
    std::optional<QString> passwordToTry() const;
    int ftpPortNumber() const;
    // A log-in to the server in hand with `password`, as refused_ holds it.
    QString logInKey(const QString& password) const;
    // The server and user in hand, as noLogIn_ holds them.
    QString serverKey() const;
    Fetch fetch(const QString& remote, const QString& local, bool perFile);
    void releaseClient();
    void resetTmp();
    void cancelExit();
    void end();

    frmRestoringLogic& w_;
    QStringList entries_;
    QStringList notRestored_; // stored paths not found or not fetched
    QStringList failed_;      // files that failed later, with the reason
    QStringList kept_;        // targets kept as they were: the user answered No (to All)
    QStringList unanswered_;  // targets not replaced: the question went unanswered
    QStringList unavailable_; // files no version up to the chosen one holds any longer
    QSet<QString> refused_;   // log-ins the servers refused, by user, server, port and password
    QSet<QString> accepted_;  // log-ins the servers accepted, as refused_ holds them
    // Servers (by user, server and port) that let no log-in of a whole file's tries through,
    // with why: they are not asked again in this restore.
    QHash<QString, QString> noLogIn_;
    QStringList writtenOver_; // files whose copy a later run was writing over
    RestoreHandOver part_;    // the version the entries in hand come from
    qsizetype partBegin_ = 0; // its entries
    qsizetype partEnd_ = 0;
    QString setName_;
    qsizetype current_ = 0;        // the entry in hand: those before it have been dealt with
    qsizetype placed_ = 0;         // files put at their target
    bool promptCancelled_ = false; // Cancel at the replace prompt ended the run
    bool started_ = false;         // the header is logged: an end is stated
    QElapsedTimer sincePump_;
    int mode_ = -1;
    bool encrypted_ = false;
    bool ftp_ = false;
    bool previousLocation_ = true;
    QString password_;
    QString versionFolder_;
    QString targetFolder_;
    QString tmp_;                       // the run's work folder
    QHash<quint64, QString> unflushed_; // file system -> a folder on it that received files
    PrivateWorkFolder work_;
};
