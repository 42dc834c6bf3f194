#pragma once
#include "engine/run/OwnOutput.h"
#include "engine/run/RunObserver.h"
#include "engine/search/FileChange.h"
#include "platform/PrivateWorkFolder.h"
#include "platform/ZipWriter.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

struct BackupSet;
class TakeAgain;
namespace FtpPlaceCheck {
class Listings;
}

// What the first half of a run needs of the loaded set, the main window and the program.
struct RunInputs {
    QString ItemName;
    int ItemType = 0;
    QString Include;     // masks separated by "," or ";"
    QString Exclude;     // patterns separated by ";"
    int BackupType = 0;  // 1 incremental
    int Compression = 0; // 0 copies, 1 one archive, 2 one archive per file
    int ProtectData = 0; // 1 encrypt into .bf containers
    QString BFPassword;
    bool BFPasswordLocked = false; // the stored password cannot be read here
    QString ZIPName;
    // Every run goes into a timestamp folder of its own.
    bool UseTimeStamp = false;
    int DestCount = 0;
    QStringList files;       // the set's file entries (path, optionally a tab and more)
    QString lastRunTimeText; // what the incremental filter compares with
    // Which files an incremental run takes again whatever their times: those whose earlier
    // copy cannot serve this run's versions (null: none).
    std::shared_ptr<const TakeAgain> takeAgain;
    QString dataFolder; // the set store's folder
    QString tmpFolder;  // where the one archive is built
    QString tempRoot;   // where the run's private work folder is made
    QString statusLog;  // the program's status log
    // What the set's runs wrote into its destinations, which a backup never takes in (the
    // data and tmp folders, the status log and the run's work folder are always added).
    OwnOutput::Places own;
    ZipWriter::Options zipOptions;

    // The inputs of the loaded set, whose version lines are versionLines; the folders are
    // the program's own. ftp: what the servers listed of the folders holding the copies
    // the run may stand on (none: they count as the lists name them).
    static RunInputs fromSet(const BackupSet& set, const QStringList& globalfiles,
                             const QString& lastRunTimeText, const QStringList& versionLines = {},
                             const FtpPlaceCheck::Listings* ftp = nullptr);
    // The same with the files to take again already judged (TakeAgain::forRun).
    static RunInputs fromSet(const BackupSet& set, const QStringList& globalfiles,
                             const QString& lastRunTimeText, const QStringList& versionLines,
                             std::shared_ptr<const TakeAgain> takeAgain);
};

// The first half of a backup run as separate stages, called in this order: start,
// collect, applyExcludeFilter, applyIncrementalFilter, writeFinalList, then (one archive)
// packSingleArchive and encryptSingleArchive, or (per file) makePerFileForm and
// removePerFileForm for each file a destination delivers. Each stage reports through the
// observer, honours its cancel request, and answers what became of it; a Failed stage
// leaves its reason in failureReason() and in FailureReason. The user's files are only
// ever read.
class BackupRunStages {
public:
    enum class Outcome {
        Done,
        Cancelled,      // the run takes its cancel path
        Failed,         // the run ends as a failure with failureReason()
        NothingChanged, // incremental run without changed files: ends as a success
    };

    BackupRunStages(RunInputs inputs, RunObserver& observer);
    ~BackupRunStages(); // removes the run's private work folder and what is in it
    BackupRunStages(const BackupRunStages&) = delete;
    BackupRunStages& operator=(const BackupRunStages&) = delete;

    Outcome start();
    Outcome collect();
    Outcome applyExcludeFilter();
    Outcome applyIncrementalFilter();
    Outcome writeFinalList();
    // Failed: the Zip layer failed (the run clears DestinationSucceeded and takes its
    // cancel path); Cancelled with failureReason() set: the 7000-file limit.
    Outcome packSingleArchive();
    // Failed when no container could be made; the plain archive is removed either way.
    Outcome encryptSingleArchive();
    // Once the run has delivered it (or ended without): the one archive this run made in
    // tmp goes, as long as the file there is still the one it made.
    void removeArchive();
    // start .. writeFinalList, then the one archive when Compression is 1; stops at the
    // first stage that is not Done.
    Outcome runToDelivery();

    // The per-file form of one source file S that a destination delivers: S itself,
    // S.zip, S.bf or S.zip.bf, made in a folder of the run's own (never beside S) under
    // S's file name plus the suffix.
    enum class DestinationKind { Folder, Ftp, Email };
    struct PerFileForm {
        Outcome outcome = Outcome::Done; // Cancelled when the run is to take its cancel path
        QString source;
        QString delivered;       // F: the file to deliver
        bool packFailed = false; // the per-file archive failed: the destination fails
        QString packError;       // why the form could not be made, with the system's reason
        QString folder;          // the work folder holding the forms ("" for S itself)
        qint64 bytes = 0;        // what the form keeps in the work folder until removed
        // S could not be taken as it was listed (see passOverInPacking): nothing is
        // delivered for it, and the destination goes on with the other files.
        bool passedOver = false;
    };
    PerFileForm makePerFileForm(const QString& source, DestinationKind kind);
    // The most bytes that making the per-file form of source takes in the work folder at
    // once: its .zip and .bf side by side while it is encrypted (0 for the source itself).
    qint64 perFileWorkBytes(const QString& source) const;
    void removePerFileForm(const PerFileForm& form);

    // End of run: rewrite the incremental index (incremental sets after a success) and
    // drop the list of this run's additions (always).
    bool commitIncrementalIndex();
    void removeIncrementalAdded();

    // Results.
    QString failureReason() const { return failure_; }
    QString workFolder() const { return work_.path(); }
    QString workList1() const;
    QString workList2() const;
    QString indexFile() const;            // data/<set>.lst
    QString incrementalAddedList() const; // data/<set>.inctemp
    QString incrementalIndex() const;     // data/<set>.inc
    // The list packing and delivery read: the added list of an incremental run, else the
    // final list.
    QString runList() const;
    // Every file of the set this run listed after its filters, taken or not (the run's
    // final list, kept in its work folder while it lasts).
    QString setList() const { return workList2(); }
    // The list of the files this run delivers to the destination at `location` (as
    // TakeAgain::judged names it; "" for a destination without a place of its own, an
    // e-mail): where each destination is judged against its own newest version and gets
    // its files one by one (copies and archives per file), only what is new for it; else
    // the run's list.
    QString deliveryList(const QString& location) const;
    // What the one archive is packed from: the run's list, except in an incremental run
    // without timestamp folders, which packs every file of the set: its archive replaces
    // the only one its destinations hold, so that archive always holds the whole set.
    QString packedList() const;
    bool packsWholeSet() const;
    // The one archive: tmp/<ZIPName, blanks as "_">; for a set that encrypts it, the
    // container tmp/<ZIPName, blanks as "_">.bf once encrypted (before that, the plain
    // archive under a name of this run's own).
    QString archivePath() const { return archivePath_; }
    const QString& incrementalListText() const { return incrementalText_; }
    bool neverRun() const { return neverRun_; }
    // Why an incremental run took every file again after a change of the set or its
    // destinations, with "Backing up all files." ("" when it did not).
    const QString& takeAllNote() const { return takeAllNote_; }
    const std::shared_ptr<const TakeAgain>& takeAgain() const { return in_.takeAgain; }
    // The destinations in hand, judged each against its own newest version, for which this
    // run found nothing new (locations as TakeAgain::judged names them): they get no delivery.
    // "" stands for an e-mail that gets its files one by one and has none new by the last
    // run time while another destination has.
    const QStringList& upToDate() const { return upToDate_; }
    // When the collection began (invalid before it).
    QDateTime collectionStarted() const { return collectionStarted_; }
    qint64 filesListed() const { return filesListed_; }
    qint64 filesTaken() const { return filesTaken_; }
    // Entries passed over or unreadable, one text each ("path: why").
    const QStringList& notices() const { return notices_; }
    // What the collection left out as the program's own, folders and files, in the order met.
    const QStringList& leftOut() const { return leftOut_; }
    // The user's files and folders the collection met and could not take ("path: why"): a
    // name that cannot stand in a list, what cannot be read, an entry with a line break.
    const QStringList& passedOver() const { return passedOver_; }
    // The paths of those (a folder with "/" at its end).
    const QStringList& passedOverPaths() const { return passedOverPaths_; }

    // A file of the run's list that its packing or a delivery could not take as it was
    // listed (gone, no longer a regular file, unreadable, a name too long for its stored
    // form) is passed over: named among passedOver() and left out of the incremental
    // index, so that the next run takes it again. Once a path.
    void passOverInPacking(const QString& path, const QString& why);
    // A file of the run's list that was written to at every read (ChangingFiles::kReadTries)
    // and is stored as its last read got it: named among storedAsRead(), held by this run's
    // versions as any other file, and left out of the incremental index, so that the next
    // run takes it again. Once a path.
    void storeAsRead(const QString& path);
    static inline const QString kStoredAsRead =
        QStringLiteral("changed while it was read: stored as read; the next run takes it again");
    // Those files, "path: why" each.
    const QStringList& storedAsRead() const { return storedAsRead_; }
    // The files the one archive lacks (gone or unreadable when it was packed): no version of
    // this run stands for them.
    const QStringList& archiveLeftOut() const { return archiveLeftOut_; }
    // The files this run took whose times both lay after its start, as it saw them: the
    // notes a later run judges this run's copies of them by (AheadStates).
    const QHash<QString, FileChange::Stamp>& aheadTaken() const { return aheadTaken_; }
    // Every file of the set dated so, as the run saw it (those passed over in packing left
    // out): the notes by which the next runs judge what changed since this run's start.
    QHash<QString, FileChange::Stamp> aheadSeen() const;

private:
    struct FileTimes {
        qint64 modifiedS, changedS;
        qint32 modifiedNs, changedNs;
        qint64 size;
    };

    Outcome fail(const QString& reason);
    QString nothingToBackUp() const;
    bool cancelled();
    void maybePump();
    void notice(const QString& path, const QString& why, bool passedOver = false);
    void advanceDots();
    bool readTimes(const QString& path, FileTimes& times) const;
    // Runs a long step on a worker thread while events are let through here. A cancel seen
    // meanwhile raises workStopped(), which the step polls between its pieces.
    void runAside(const std::function<void()>& work, const std::function<double()>& share = {});
    bool workStopped() const { return stopWork_.load(std::memory_order_relaxed); }
    // For the step's threads between their pieces: waits while the run is paused, then
    // answers workStopped().
    bool pausedOrStopped() const;
    // False with `why` (when given) saying what failed: "Could not encrypt <shown>: <reason>",
    // shown being the source's path unless given. A temporary container (flush false) that
    // the next step reads and removes is not flushed to disk.
    bool encryptInto(const QString& source, const QString& target, QString* why = nullptr, bool flush = true,
                     const QString& shown = {});
    // What a run or restore that ended with its process left in the program's own folders.
    void removeLeftovers();
    // The plain archive of a set that encrypts it never outlives the step that needs it.
    void removePlainArchive();
    // The incremental index without the files passed over in packing.
    QString indexWithoutPackedOver() const;

    RunInputs in_;
    RunObserver& obs_;
    PrivateWorkFolder work_;
    QString archivePath_;
    // The plain archive of a set that encrypts it: tmp/.<archive name>.<16 hex>.plain, a
    // name of this run's own, recorded before it is made so that one left by a process
    // that died is swept away ("" when this run has none).
    QString plainArchivePath_;
    OwnTemporaries::Entry plainArchive_;
    // The one archive (or its container) as this run finished it in tmp: what removeArchive
    // checks before it removes anything.
    struct MadeFile {
        bool made = false;
        quint64 device = 0, inode = 0;
        qint64 size = 0, modifiedNs = 0;
    };
    static MadeFile madeFile(const QString& path);
    MadeFile archiveMade_;
    QString failure_;
    QString incrementalText_;
    QHash<QString, FileTimes> times_;
    // The files taken whose times both lay after the run's start, as the run saw them.
    QHash<QString, FileChange::Stamp> aheadTaken_;
    QHash<QString, FileChange::Stamp> aheadSeen_;
    QStringList notices_;
    QStringList leftOut_;
    QStringList passedOver_;
    QStringList passedOverPaths_;
    QSet<QString> packedOver_;
    QSet<QString> storedAsReadPaths_;
    QStringList storedAsRead_;
    QStringList archiveLeftOut_;
    QDateTime collectionStarted_;
    bool neverRun_ = false;
    QString takeAllNote_;
    QStringList upToDate_;
    QHash<QString, QString> ownLists_; // destination -> the list of what it gets
    qint64 filesListed_ = 0;
    qint64 linesListed_ = 0; // file lines of the list, whatever they name
    qint64 filesTaken_ = 0;
    qint64 perFileCounter_ = 0;
    qint64 lastPumpMs_ = 0;
    quint32 ticks_ = 0;
    std::atomic<bool> stopWork_{false};
};
