#pragma once
#include "core/VersionFileList.h"
#include "engine/versions/VersionSources.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

struct BackupSet;
namespace FtpPlaceCheck {
class Listings;
}

// Which files an incremental run takes again whatever their times. The newest version's set
// list names, for every file of the set, the version holding a copy with the bytes its run
// saw. A file is taken again unless that copy is one this run's version may stand on under
// today's settings: a version still listed whose packing, encryption and password are the
// set's, in the set's layout (timestamp folders or not), at a place that is still one of
// the set's destinations, still holding the copy that run wrote there, and, where each
// destination must restore on its own (every destination in each run), at the destination
// the version goes to, each destination judged by its own newest version; without timestamp
// folders, at the version's own destination too, since the next run to another destination
// writes its copies anew in the same places. A destination in hand that is away (its folder
// not there, or its server not answering) has no say in what the run takes: the delivery to
// it fails, and once it is back it is judged by what it holds then, so the destinations
// that are there get only what changed for them. A first run into a place that holds no
// version of the set takes every file. Where the set keeps only its newest versions, a few
// files that only versions beyond that number hold are taken again too (takeAgainToFree).
class TakeAgain {
public:
    // The rule for a run of `set` as it is loaded now; versionLines are its version lines,
    // newest first. A full set takes every file anyway: its rule takes nothing again.
    // ftp: what the servers listed of the folders holding copies (FtpPlaceCheck); none:
    // the copies on a server count as the lists name them.
    static std::shared_ptr<const TakeAgain> forRun(const BackupSet& set, const QStringList& versionLines,
                                                   const FtpPlaceCheck::Listings* ftp = nullptr);

    // Why the run takes every file ("" when it need not).
    const QString& everyFile() const { return everyFile_; }
    // Why some files are taken again (the first reason met; "" for none).
    const QString& someFiles() const { return someFiles_; }
    // That reason is only that versions beyond the number kept hold their copies
    // (takeAgainToFree): they go only with a destination that gets something new.
    bool someFilesToFree() const { return someToFree_; }
    // No earlier copy of the file serves every destination in hand: the run takes it.
    bool mustTake(const QString& file) const;
    // Only versions beyond the number kept hold the file's copy: the run takes it again
    // when it takes anything at all (takeAgainToFree), and makes no version for it alone.
    bool takeToFree(const QString& file) const { return freeing_.contains(file); }
    // The destinations in hand that hold versions of the set and were away when the run
    // was judged (their slots; the location as VersionHolders::destinationLocation spells
    // it). What they lack is judged once they are back: the run delivers nothing to them.
    const QList<int>& awaySlots() const { return awaySlots_; }
    bool isAwayAt(const QString& destination) const;
    // Of those, the FTP destinations whose server could not be reached.
    bool unreached(int slot) const { return unreached_.contains(slot); }
    // The copy the version delivered to `destination` (VersionHolders::destinationLocation)
    // names for a file the run did not take ({} for none).
    VersionSources::Holder holderFor(const QString& destination, const QString& file) const;

    // Every destination in each run, and in turn without timestamp folders: each destination
    // in hand is judged against its own newest version, never another's or the run's as a
    // whole. A file is new for a destination when that version's lists name no copy of it
    // there that still serves, or the copy was written by a run that began before the file's
    // last change. A destination with nothing new gets no delivery and no version.
    bool eachOnItsOwn() const { return eachOwn_; }
    // Those destinations in hand that are there (their locations, as holderFor takes them).
    const QStringList& judged() const { return judged_; }
    // A destination in hand without a place of its own (an e-mail) gets what changed since
    // the set's last run time, as the run as a whole judges it.
    bool anyByRunTime() const { return byRunTime_; }
    // In turn with timestamp folders, a run to a folder or an FTP server that is there: the
    // destination (as holderFor takes it; "" for none). Its version stands on copies at the
    // places alone, never on what a run to an e-mail carried: a file is new when it changed
    // since the run that wrote the copy the version stands on began (copyAt), whatever runs
    // to an e-mail came between; not the set's last run time, which those runs move on.
    const QString& byCopiesAt() const { return byCopiesAt_; }
    // How the newest version of a judged destination holds a file.
    struct Copy {
        enum class Kind {
            None,        // no copy that serves: the file is new there
            Since,       // new when it changed at or after beganMs (ms since the epoch)
            SinceLastRun // a copy named by an earlier release: new when it changed after the
                         // set's last run time, or the set's index does not name it
        } kind = Kind::None;
        qint64 beganMs = -1;
        QString run; // the run that wrote the copy ("" not known)
    };
    Copy copyAt(const QString& destination, const QString& file) const;
    // Only versions beyond the number kept at that destination hold the file's copy: taken
    // again when the destination gets anything at all.
    bool takeToFreeAt(const QString& destination, const QString& file) const;
    // Every destination in each run: the newest version of the set when its list names no
    // run times (an earlier release kept it, or a full run made it), its location and run,
    // for the record the run keeps with the set's last run time
    // (VersionFileList::noteEarlierRelease). Its location is "" otherwise.
    const VersionFileList::EarlierRelease& newestOfEarlierRelease() const { return newestEarlier_; }

    // The versions holding the earlier copies of what the run passed over (paths, a folder
    // with "/" at its end), and those the newest version kept for the same reason.
    QStringList keptFor(const QStringList& passedOver) const;

    // The share of the set's bytes a run may take again so that versions
    // beyond the number kept need not stay as holders.
    static constexpr double kFreeingShare = 0.10;

private:
    // Where the set keeps only its newest versions: the files whose copy lies only in
    // versions that will be beyond the number kept once this run's version is there (the
    // newest lines but this run's, counted as pruning counts them), taken again so that
    // those versions can go. The versions holding the fewest bytes go first, as long as what
    // is taken again stays within kFreeingShare of the set's bytes: a version
    // holding more (the first full run, mostly) stays as a holder. Runs of a set that keeps
    // few versions never turn into full runs for it.
    void takeAgainToFree(const BackupSet& set, const QStringList& versionLines);
    // Why the copy `from` cannot serve the version delivered to a destination ("" when it can).
    using Refuse = std::function<QString(const QString& file, const VersionSources::Holder& from,
                                         const QString& destination)>;
    // Each destination in hand that is there, against the list of its own newest version
    // (newestAt); base: the newest version's list, for the copies earlier releases named.
    void judgeEachOnItsOwn(const BackupSet& set, const VersionSources::List& base, bool baseKnown,
                           const QHash<QString, QString>& newestAt, const QSet<QString>& away,
                           const QHash<QString, QString>& everyFileAt, const QHash<QString, QString>& shown,
                           const Refuse& refuse, const QString& untold);

    VersionSources::List base_; // the newest version's set list
    VersionFileList::EarlierRelease newestEarlier_;
    // The version noted as the newest of an earlier release while it still is as noted, and
    // the set's last run time then (-1: none): a destination's own copy that it names, or
    // one of the same run, holds what the file held then.
    VersionSources::List earlier_;
    qint64 earlierS_ = -1;
    QSet<QString> freeing_; // files taken again so that older versions can go
    QString everyFile_, someFiles_;
    QStringList destinations_;
    QList<int> awaySlots_;
    QStringList awayAt_;
    QList<int> unreached_;
    QHash<QString, QHash<QString, VersionSources::Holder>> holders_; // destination -> file -> copy
    bool someToFree_ = false;
    bool eachOwn_ = false;
    bool byRunTime_ = false;
    QStringList judged_;
    QString byCopiesAt_;
    QHash<QString, QHash<QString, qint64>> since_; // destination -> file -> began, ms (-1: last run time)
    QHash<QString, QSet<QString>> freeingAt_;      // destination -> files taken again to free versions
};
