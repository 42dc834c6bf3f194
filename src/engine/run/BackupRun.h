#pragma once
#include "engine/run/BackupRunStages.h"
#include "engine/run/DeliveryMarker.h"
#include "engine/run/RunObserver.h"
#include "engine/run/UnlistedVersion.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace VersionPruning {
struct Report;
}

struct DestinationSlot;
class OtherSetsBackups;
class frmProcessingLogic;
class PendingVersionLists;
class MainWindowPort;

// frmProcessing.RunBackup: one backup run of LoadedSet, from the collection of its files
// through packing, encryption and delivery to every destination in hand, the write-back
// of each destination's outcome into the set file and the set list, to the end of the
// run or the cancel path. It runs on the user-interface thread inside the progress
// window's start timer and lets events through as it goes; it returns when the run has
// ended (RunFinished set, the window's countdown started).
class BackupRun : public RunObserver {
public:
    explicit BackupRun(frmProcessingLogic& window);
    ~BackupRun() override;
    BackupRun(const BackupRun&) = delete;
    BackupRun& operator=(const BackupRun&) = delete;

    void RunBackup();

    // RunObserver: what the stages report.
    void pump() override;
    bool cancelRequested() override;

protected:
    void statusChanged(const QString& text) override;

private:
    // Thrown by the tests of CancelRequested and by errors that end the run.
    struct CancelPath {
        bool byError = false;
    };

    // The timestamp name and the destination loop.
    void deliver();
    void deliverFolder(int slot);
    void copyListToFolder(const QString& B);
    void deliverFtp(int slot);
    // Marks a folder the server made anew for the run: the version folder, and each folder
    // the run made below it (DeliveryMarker).
    void markFtpFolder(const DestinationSlot& d, const QString& folder);
    // With timestamp folders, the version folder on the server is one the delivery makes:
    // where the server holds its name (or `holding` does), the version takes the first
    // name no version line and nothing on the server has (BackupRunFtpVersionFolder.cpp).
    void takeOwnFtpVersionFolder(const DestinationSlot& d, const UnlistedVersion::FtpPlace& place,
                                 const QStringList& lines, const QStringList& holding);
    // A failed FTP delivery removes the empty folders it made on the server; a version
    // folder that stays with nothing the run delivered in it is named. True when the
    // version folder is gone.
    bool removeEmptyFtpFolders();
    void deliverEmail(int slot);
    // After each destination that did not end in the cancel path; false ends the loop.
    bool afterDestination(int slot);
    // The list of what the destination in hand gets (BackupRunStages::deliveryList).
    QString listInHand() const;
    // A destination whose newest version holds every file as the set is now: it gets no
    // delivery and no version, and counts as up to date. False ends the loop.
    bool passUpToDate(int slot);
    // Keeps the list of what the run delivered as the list of the version just delivered,
    // before its line is saved: in place for a timestamp folder, else aside in `pending`
    // until then (without `pending`: in place, once the line is saved). What could not be
    // kept ("" when all was); *written false when nothing was written because nothing
    // could be kept aside.
    QString keepVersionList(PendingVersionLists* pending, bool* written);
    // Loads the set again (pruning its old versions) and adds what pruning left standing
    // to the window's status.
    void reloadAndPrune();
    // The set's status of a run that succeeded says which old versions were not deleted.
    void sayNotPruned(const VersionPruning::Report& report);
    // What the summary says of the files the collection passed over and of the program's
    // own files it left out ("" for none).
    QString leftOutNote() const;
    void endOfRun();
    // An incremental run to every destination: LastRunTime moves on at the end of the run,
    // once a destination got its version (each destination is judged by its own versions).
    bool holdsLastRunTime() const;
    // A destination of this run got its version, and the set file names it; no destination
    // judged by the last run time (an e-mail) failed.
    bool madeAVersion() const;
    void moveLastRunTime();
    // A run to every destination whose last destination succeeded after an earlier one
    // failed: the stored status and the summary name each destination and its outcome.
    void recordFailedDestinations();
    void cancelPath(bool byError);
    // The destination in hand has ended without its version line: what it delivered stays
    // and the user is told where (a failure), or it is taken away again (within budgetMs:
    // a Cancel or the end of the program).
    void keepUnlisted();
    void takeBackUnlisted(int budgetMs);
    void syncFtpDelivery();
    // The summary lines of deliveries that stay without a version ("" for none).
    QString keptNotes() const;

    void testCancel();
    // Done: go on; NothingChanged: false (the run ends as a success); otherwise the
    // cancel path (a failed stage as an error).
    static bool proceed(BackupRunStages::Outcome outcome);
    QString duration() const;
    // The per-file form of a source for the destination in hand: a cancel takes the
    // cancel path, a form that failed fails the destination.
    BackupRunStages::PerFileForm perFileForm(const QString& source, BackupRunStages::DestinationKind kind);
    // Copies source over target (through a temporary file beside it); false with why.
    bool copyFile(const QString& source, const QString& target, QString& why);
    void recordCopyError(const QString& file, const QString& why);
    QString slotPart(int slot, const QString& outcome) const;
    // Why the run delivers nothing to a destination that holds versions of the set and is
    // not there (a disk not connected, a server folder not there), with the way on.
    // unreached: the destination's server could not be reached.
    static QString awayReason(const DestinationSlot& d, bool unreached);
    // Why the run delivers nothing to the destination: a file it would write there (without
    // timestamp folders) is the backup of another set, by that set's version lines ("" when
    // none is). The other sets' files are read once a run, when a destination first asks.
    QString otherSetsBackupIn(int slot);
    std::unique_ptr<OtherSetsBackups> otherSets_;
    MainWindowPort& mainWindow();

    frmProcessingLogic& window_;
    std::unique_ptr<BackupRunStages> stages_;
    QDateTime start_;
    QString timestamp_;
    bool overall_ = true;
    QString copyErrors_;
    int counter_ = 0;
    int slotInHand_ = 0;
    // Where the notes of the destination in hand begin in the window's ftpLeft.
    qsizetype notesFrom_ = 0;
    QStringList destinationNotes() const;
    // Outcome of each destination delivered so far in this run: slot, success and, for a
    // failure, the destination's own reason ("" when none is known).
    struct Delivered {
        int slot = 0;
        bool ok = false;
        QString reason;
        bool versionMade = false; // its version line is saved
    };
    std::vector<Delivered> delivered_;
    // Why the set file could not be saved after the last destination ("" when it was).
    QString saveFailure_;
    bool ended_ = false;
    // What the destination in hand delivered while no version line names it.
    UnlistedVersion unlisted_;
    // The mark of the version folder the destination in hand made, while it delivers.
    DeliveryMarker marker_;
    QStringList keptNotes_;
    // The name of this run in the set lists of every version it delivers.
    QString runName_;
    // What a delivered version could not keep of its lists.
    QStringList unkeptNotes_;
    // The sources whose copies the destination in hand put into place, and whether it put
    // the one archive there.
    QStringList deliveredSources_;
    // The sources the delivery in hand passed over (gone, unreadable, a name too long for
    // their stored form): not this version's.
    QStringList leftHere_;
    void passOverHere(const QString& source, const QString& why);
    bool deliveredArchive_ = false;
    // The set's version lines as the destination in hand began (before a line of its own).
    QStringList linesBefore_;
    // A delivery that stays without a version line of its own in the place of a version
    // the set lists replaced copies of that version: its list says which.
    bool markReplacedCopies();
    // The set list of the version in the place in hand whose copies this run writes over
    // (the version of the run's form there, no timestamp folders): "" for none.
    // A version of a full run has none yet: `held` names its list of what it holds, from
    // which marking makes one. Without `held`: where that list lies, there or not, so that
    // "" says that no version of the run's form lies in the place.
    QString listOfReplacedVersion(QString* location, QString* held) const;
    // Marks, before the delivery writes into such a place, every copy it is to replace.
    void markBeforeReplacing();
    // The list marked so, its location and the files that call marked.
    QString markedList_;
    QString markedLocation_;
    QStringList premarked_;
};
