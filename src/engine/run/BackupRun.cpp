// The backup run: its start, the stages before delivery, the write-back after each
// destination, the end of the run and the cancel path. Delivery is in
// BackupRunDelivery.cpp.
#include "engine/run/BackupRun.h"

#include "core/BackupSet.h"
#include "core/Globals.h"
#include "core/PendingVersionLists.h"
#include "core/ProcessEnd.h"
#include "core/RunWriteBack.h"
#include "core/SetFileIO.h"
#include "core/SetFileParser.h"
#include "core/UnsavedStatus.h"
#include "core/VersionFileList.h"
#include "core/VersionRecord.h"
#include "core/frmMainLoadBackup.h"
#include "core/modErrHandler.h"
#include "core/modGeneralLog.h"
#include "core/modGeneralSetText.h"
#include "engine/ftp/FtpLeftovers.h"
#include "engine/run/VersionLineTesting.h"
#include "engine/run/frmProcessingLogic.h"
#include "engine/schedule/SchedulerPort.h"
#include "engine/search/BackupFileList.h"
#include "engine/versions/AheadStates.h"
#include "engine/versions/FtpPlaceCheck.h"
#include "engine/versions/OtherSetsBackups.h"
#include "engine/versions/TakeAgain.h"
#include "engine/versions/TakeAgainAside.h"
#include "engine/versions/VersionHolders.h"
#include "engine/versions/VersionPruning.h"
#include "engine/versions/VersionSources.h"
#include "platform/Clock.h"
#include "platform/DateFormat.h"
#include "platform/ReplacingFile.h"
#include "platform/RunAside.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSet>

#include <algorithm>
#include <limits>

namespace {

// How long putting right what a cancelled run left on a server may take in all (while the
// program ends, the end's own deadline holds).
constexpr int kCancelBudgetMs = 15000;

// What is left of a deadline, in milliseconds (at least 1: an expired one tries nothing).
int msLeft(const QDeadlineTimer& deadline) {
    if (deadline.isForever())
        return kProcessEndBudgetMs;
    return int(std::clamp<qint64>(deadline.remainingTime(), 1, std::numeric_limits<int>::max()));
}

// Notes in the set's record that the destination `slot` had a run of the set, and so did
// every one of its folder destinations a version line names (a set whose runs came before
// the record was kept).
void noteRunPlaces(const BackupSet& set, int slot, const QStringList& lines) {
    QStringList places;
    if (slot >= 1 && slot <= kMaxDestinations)
        places << VersionHolders::destinationLocation(set.Destinations[size_t(slot)]);
    for (int d = 1; d <= set.DestCount && d <= kMaxDestinations; ++d) {
        const DestinationSlot& other = set.Destinations[size_t(d)];
        if (other.Type == 1 && !other.LocalFolder.isEmpty() &&
            VersionFileList::namesFolder(QDir::cleanPath(other.LocalFolder), lines))
            places << VersionHolders::destinationLocation(other);
    }
    for (const QString& place : std::as_const(places)) {
        QString why;
        if (!VersionFileList::noteRunAt(set.ItemName, place, &why))
            modGeneral::LogEvent(QStringLiteral("Could not note a destination's runs in the data folder: ") +
                                 why);
    }
}

} // namespace

BackupRun::BackupRun(frmProcessingLogic& window) : window_(window) {}

BackupRun::~BackupRun() = default;

void BackupRun::pump() {
    QCoreApplication::processEvents();
}

bool BackupRun::cancelRequested() {
    return CancelRequested;
}

void BackupRun::statusChanged(const QString& text) {
    window_.setStatus(text);
}

MainWindowPort& BackupRun::mainWindow() {
    return window_.port().mainWindow();
}

void BackupRun::testCancel() {
    if (CancelRequested)
        throw CancelPath{false};
}

QString BackupRun::duration() const {
    const qint64 secs = std::max<qint64>(0, start_.secsTo(Clock::now()));
    return QStringLiteral("%1:%2:%3")
        .arg(secs / 3600)
        .arg((secs / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(secs % 60, 2, 10, QLatin1Char('0'));
}

QString BackupRun::slotPart(int slot, const QString& outcome) const {
    const int type = slot >= 0 && slot <= kMaxDestinations ? LoadedSet.Destinations[size_t(slot)].Type : 0;
    const QString n = QString::number(slot);
    switch (type) {
    case 1:
        return QStringLiteral("(Destination") + n + QStringLiteral(" LAN = ") + outcome + QLatin1Char(')');
    case 2:
        return QStringLiteral("(Destination") + n + QStringLiteral(" FTP = ") + outcome + QLatin1Char(')');
    case 3:
        return QStringLiteral("(Destination") + n + QStringLiteral(" EMAIL = ") + outcome + QLatin1Char(')');
    default:
        return outcome == QLatin1String("CANCELLED") ? QStringLiteral("(CANCELLED)") : QString();
    }
}

namespace {

// One destination's part of a run's outcome: "(Destination<k> LAN = Success)" and so on,
// a failure with its reason when one is known; a reason that already names its
// destination stands as it is. "" for a destination of no known type without such a
// reason.
// A success status that says what it left: "Success, but <note>", or the note after those it
// says already.
QString successBut(const QString& status, const QString& note) {
    return (status == QLatin1String("Success") ? QStringLiteral("Success, but ")
                                               : status + QStringLiteral("; ")) +
           note;
}

QString destinationPart(int slot, bool ok, const QString& reason) {
    if (!ok && (reason.startsWith(QLatin1String("(Destination")) || reason == QLatin1String("(CANCELLED)")))
        return reason;
    const int type = slot >= 0 && slot <= kMaxDestinations ? LoadedSet.Destinations[size_t(slot)].Type : 0;
    const QString n = QString::number(slot);
    QString kind;
    switch (type) {
    case 1:
        kind = QStringLiteral(" LAN");
        break;
    case 2:
        kind = QStringLiteral(" FTP");
        break;
    case 3:
        kind = ok ? QStringLiteral(" Email") : QStringLiteral(" EMAIL");
        break;
    default:
        return {};
    }
    if (ok)
        return QStringLiteral("(Destination") + n + kind + QStringLiteral(" = Success)");
    if (reason.isEmpty())
        return QStringLiteral("(Destination") + n + kind + QStringLiteral(" = FAILURE)");
    return QStringLiteral("(Destination") + n + kind + QStringLiteral(" = FAILURE: ") + reason +
           QLatin1Char(')');
}

// The parts of the destinations delivered before the one in hand, in the order they were
// delivered, each followed by a blank.
template <class List> QString earlierDestinations(const List& delivered) {
    QString text;
    for (const auto& d : delivered) {
        const QString part = destinationPart(d.slot, d.ok, d.reason);
        if (!part.isEmpty())
            text += part + QLatin1Char(' ');
    }
    return text;
}

// A failure of the destination in hand after the parts of those delivered before it: it
// is named as they are, whatever its reason says.
template <class List>
QString withEarlierDestinations(const List& delivered, int slot, const QString& reason) {
    const QString own = destinationPart(slot, false, reason);
    return earlierDestinations(delivered) + (own.isEmpty() ? reason : own);
}

// What the FTP steps found worth saying about the copies on the servers: the first few,
// one a line; the log has them all.
QString serverNotes(const QStringList& notes) {
    constexpr qsizetype kShown = 10;
    QString text;
    for (qsizetype i = 0; i < notes.size() && i < kShown; ++i)
        text += (i ? QStringLiteral("\r\n") : QString()) + notes[i];
    if (notes.size() > kShown)
        text += QStringLiteral("\r\n... and %1 more").arg(notes.size() - kShown);
    return text;
}

// An incremental run that found nothing changed: the set's status tells this run's result,
// not an earlier one's failure. Only the status changes, and in turn the turn: the run has
// judged the destination whose turn it was, up to date or away, and the next run goes to
// the one after it as after a delivery (a user who swaps disks by the calendar finds the
// set in step). The last run time, the versions and what the next run compares with stay
// as they are. A destination in hand that is away (`away`: why, "" for none) fails this
// run as it would any other.
void recordNothingChanged(MainWindowPort& list, const QString& away) {
    const QString nothing = QStringLiteral("No files have changed since the last backup");
    const QString status =
        away.isEmpty() ? nothing
                       : QStringLiteral("FAILURE ") + away + QLatin1Char(' ') + nothing + QLatin1Char('.');
    QString shown = status;
    const QString before = LoadedSetText;
    if (LoadedSet.RotationType == 1) {
        ++LoadedSet.CurrentDestination;
        if (LoadedSet.CurrentDestination > LoadedSet.DestCount || LoadedSet.CurrentDestination < 1)
            LoadedSet.CurrentDestination = 1;
        LoadedSetText = modGeneral::ReplaceValue(LoadedSetText, QStringLiteral("CurrentDestination"),
                                                 QString::number(LoadedSet.CurrentDestination));
    }
    LoadedSetText = modGeneral::ReplaceValue(LoadedSetText, QStringLiteral("Status"), status);
    QString why;
    if (LoadedSetText != before && !modGeneral::SaveProject(LoadedSet.ItemName, LoadedSetText, &why)) {
        shown = QStringLiteral("FAILURE Could not save the backup set ") + LoadedSet.ItemName +
                QStringLiteral(" (") + why + QLatin1Char(')');
        modGeneral::LogEvent(shown);
        UnsavedStatus::keep(LoadedSet.ItemName, shown);
    }
    const int row = list.findSetRow(LoadedSet.ItemName);
    if (row >= 0) {
        list.setSetListCell(row, 5, shown);
        list.setSetListRowRed(row, RunWriteBack::isFailureStatus(shown));
    }
}

} // namespace

bool BackupRun::proceed(BackupRunStages::Outcome outcome) {
    switch (outcome) {
    case BackupRunStages::Outcome::Done:
        return true;
    case BackupRunStages::Outcome::NothingChanged:
        return false;
    case BackupRunStages::Outcome::Cancelled:
        throw CancelPath{false};
    case BackupRunStages::Outcome::Failed:
        throw CancelPath{true};
    }
    return true;
}

void BackupRun::RunBackup() {
    start_ = Clock::now();
    window_.createFtpClient();
    try {
        if (LoadedSet.InvalidFile || !SetFileIO::isValidSetName(LoadedSet.ItemName)) {
            // Nothing may run on the values of a set that did not load.
            modGeneral::LogEvent(
                QStringLiteral("======================Running Backup======================"));
            FailureReason = QStringLiteral("The backup set could not be loaded: ") + LoadedSet.ItemName;
            modGeneral::LogEvent(FailureReason);
            overall_ = false;
            endOfRun();
            return;
        }
        overall_ = true;
        copyErrors_.clear();
        window_.ftpNotes.clear();
        window_.ftpLeft.clear();
        FtpLeftovers::beginRun();
        window_.setCancelEnabled(true);
        window_.DestinationSucceeded = false;

        const QStringList versionLines = SplitLines(
            CutSection(LoadedSetText, QStringLiteral("<VERSIONS>"), QStringLiteral("</VERSIONS>")));
        // Whether the copies on the servers are still where the versions say: the servers
        // are asked while events go on, so a Cancel or the end of the program may come in
        // between. The status says which servers the run waits for, and is given back after.
        const QString statusBefore = window_.statusText();
        const FtpPlaceCheck::Listings onServers = FtpPlaceCheck::look(
            LoadedSet, versionLines, [] { return CancelRequested || ProcessEnding; },
            [this, statusBefore](const QString& text) {
                window_.setStatus(text.isEmpty() ? statusBefore : text);
            });
        testCancel();
        // Which files to take again is judged on a worker: on a large set it reads for
        // seconds. A Cancel or the end of the program stops it, and the run goes no further.
        const std::shared_ptr<const TakeAgain> rule = TakeAgainAside::forRun(
            LoadedSet, versionLines, &onServers, [this] { pump(); },
            [] { return CancelRequested || ProcessEnding; });
        testCancel();
        if (!rule)
            throw CancelPath{false};
        stages_ = std::make_unique<BackupRunStages>(
            RunInputs::fromSet(LoadedSet, mainWindow().globalfiles, LastRunTimeText, versionLines, rule),
            *this);

        using Stage = BackupRunStages::Outcome (BackupRunStages::*)();
        const Stage before[] = {&BackupRunStages::start, &BackupRunStages::collect,
                                &BackupRunStages::applyExcludeFilter,
                                &BackupRunStages::applyIncrementalFilter, &BackupRunStages::writeFinalList};
        for (Stage stage : before) {
            if (!proceed((stages_.get()->*stage)())) {
                // Nothing changed since the last incremental run; a destination that is
                // away still fails, and says why.
                QString away;
                for (int slot : rule->awaySlots()) {
                    const QString why =
                        awayReason(LoadedSet.Destinations[size_t(slot)], rule->unreached(slot));
                    const QString part = LoadedSet.RotationType == 2 && LoadedSet.DestCount > 1
                                             ? destinationPart(slot, false, why)
                                             : why;
                    away +=
                        (away.isEmpty() ? QString() : QStringLiteral(" ")) + (part.isEmpty() ? why : part);
                }
                recordNothingChanged(mainWindow(), away);
                if (!away.isEmpty()) {
                    FailureReason = away;
                    modGeneral::LogEvent(QStringLiteral("FAILURE REASON: ") + FailureReason);
                    overall_ = false;
                }
                endOfRun();
                return;
            }
            if (stage == &BackupRunStages::start && LoadedSet.DestCount < 1) {
                // A set file edited by hand may list no destination: nothing could reach
                // one, so nothing is collected or packed.
                FailureReason =
                    QStringLiteral("No destination: the backup set has no destination to back up to");
                modGeneral::LogEvent(FailureReason);
                throw CancelPath{true};
            }
        }
        const BackupRunStages::Outcome packed = stages_->packSingleArchive();
        if (packed == BackupRunStages::Outcome::Failed)
            window_.DestinationSucceeded = false;
        proceed(packed);
        proceed(stages_->encryptSingleArchive());

        deliver();
        endOfRun();
    } catch (const CancelPath& path) {
        cancelPath(path.byError);
    } catch (...) {
        modErrHandler::ErrorInCaught(QStringLiteral("frmProcessing.RunBackup"));
        if (FailureReason.isEmpty())
            FailureReason = Err().description;
        cancelPath(true);
    }
}

QStringList BackupRun::destinationNotes() const {
    return window_.ftpLeft.mid(std::min(notesFrom_, window_.ftpLeft.size()));
}

bool BackupRun::afterDestination(int slot) {
    bool succeeded = window_.DestinationSucceeded;
    if (LoadedSet.RotationType == 1)
        modGeneral::LogEvent(QStringLiteral("Finished - No Rotation"));
    else if (LoadedSet.RotationType == 2)
        modGeneral::LogEvent(QStringLiteral("Rotating to Next Backup"));
    if (LoadedSet.RotationType == 1 || LoadedSet.RotationType == 2) {
        ++LoadedSet.CurrentDestination;
        if (LoadedSet.CurrentDestination > LoadedSet.DestCount)
            LoadedSet.CurrentDestination = 1;
    }
    LoadedSetText = modGeneral::ReplaceValue(LoadedSetText, QStringLiteral("CurrentDestination"),
                                             QString::number(LoadedSet.CurrentDestination));
    const QString took = duration();
    const QDateTime collectionStarted = stages_ ? stages_->collectionStarted() : QDateTime();
    QString status;
    QString own; // this destination's own failure reason
    // Whether this destination's version gets its line and its lists.
    bool keepList = false;
    if (succeeded) {
        // A success that left some of the set's files behind says which.
        status =
            RunWriteBack::successStatus(stages_ ? stages_->passedOver() : QStringList(), destinationNotes(),
                                        stages_ ? stages_->storedAsRead() : QStringList());
        QString why;
        if (modGeneral::ReplaceProjectValues(status, took, QString(), mainWindow().globalVersions,
                                             window_.lngFileSize, collectionStarted, holdsLastRunTime(),
                                             &why)) {
            modGeneral::LogEvent(QStringLiteral("Backup Complete: Success!"));
            keepList = true;
        } else {
            // Delivered, but the set cannot record it (a version line whose passwords cannot
            // be protected here): without its version line the backup would never be listed,
            // restored or pruned, so it is no success.
            succeeded = false;
            window_.DestinationSucceeded = false;
            FailureReason = QStringLiteral("Could not record this backup in the backup set ") +
                            LoadedSet.ItemName + QStringLiteral(" (") + why + QLatin1Char(')');
        }
    }
    if (!succeeded) {
        if (FailureReason.isEmpty())
            FailureReason =
                slotPart(slot, CancelRequested ? QStringLiteral("CANCELLED") : QStringLiteral("FAILURE"));
        own = FailureReason;
        if (LoadedSet.DestCount > 1 && LoadedSet.RotationType == 2 && counter_ > 1)
            FailureReason = withEarlierDestinations(delivered_, slot, FailureReason);
        modGeneral::LogEvent(QStringLiteral("Backup Complete: FAILURE ") + FailureReason);
        overall_ = false;
        status = QStringLiteral("FAILURE ") + FailureReason;
        const QStringList left = destinationNotes();
        if (!left.isEmpty())
            status += QLatin1Char(' ') + RunWriteBack::passedOverList(left);
        QString why;
        if (!modGeneral::ReplaceProjectValues(status, took, QString(), mainWindow().globalVersions,
                                              window_.lngFileSize, collectionStarted, holdsLastRunTime(),
                                              &why))
            modGeneral::LogEvent(QStringLiteral("Could not record the outcome in the backup set ") +
                                 LoadedSet.ItemName + QStringLiteral(": ") + why);
    }
    delivered_.push_back(Delivered{slot, succeeded, own});
    // The version is there, but it is no plain success: the set says so.
    const auto sayUnkept = [&](const QString& unkept) {
        status = successBut(status, unkept);
        LoadedSetText = modGeneral::ReplaceValue(LoadedSetText, QStringLiteral("Status"), status);
        if (!unkeptNotes_.contains(unkept))
            unkeptNotes_ << unkept;
    };
    // A version's line stands only with its lists: they are whole before the set file names
    // the version, in their place when it is a place of its own (a timestamp folder), else
    // under names of their own that take the place's names once the line is saved.
    PendingVersionLists pending;
    bool listsWritten = false;
    if (keepList) {
        const QString unkept = keepVersionList(&pending, &listsWritten);
        if (!unkept.isEmpty())
            sayUnkept(unkept);
    }
    QString why;
    const bool saved = modGeneral::SaveProject(LoadedSet.ItemName, LoadedSetText, &why);
    delivered_.back().versionMade = keepList && saved;
    if (keepList && saved) {
        VersionLineTesting::lineSaved(slot);
        // The place has had a run of the set: a later run finds it away when it is not there.
        noteRunPlaces(LoadedSet, slot,
                      SplitLines(CutSection(LoadedSetText, QStringLiteral("<VERSIONS>"),
                                            QStringLiteral("</VERSIONS>"))));
        QString late;
        QString commitWhy;
        if (pending.active() && !pending.commit(&commitWhy)) {
            modGeneral::LogEvent(QStringLiteral("Could not put the lists of this version in place: ") +
                                 commitWhy);
            late = QStringLiteral("the lists of this version could not be put in place (") + commitWhy +
                   QStringLiteral("): the program puts them in place when it next reads the set");
        } else if (!listsWritten) {
            // They could not be kept aside: written now, as the line stands.
            late = keepVersionList(nullptr, &listsWritten);
        }
        // The version's own lists take the place of those marked before it wrote.
        markedList_.clear();
        markedLocation_.clear();
        premarked_.clear();
        if (!late.isEmpty()) {
            sayUnkept(late);
            QString saveWhy;
            if (!modGeneral::SaveProject(LoadedSet.ItemName, LoadedSetText, &saveWhy))
                modGeneral::LogEvent(QStringLiteral("Could not save the backup set ") + LoadedSet.ItemName +
                                     QStringLiteral(" (") + saveWhy + QLatin1Char(')'));
        }
    }
    // A line that could not be saved names nothing: the lists kept for it go.
    pending.discard();
    // Lists an earlier release kept that no version reads any longer go, whatever the
    // layout: this version's lists are in place under today's spelling now.
    if (keepList && saved) {
        try {
            VersionFileList::dropUnusedOlderSpellings(LoadedSet.ItemName);
        } catch (...) {
        }
    }
    if (keepList && !saved && listsWritten && LoadedSet.UseTimeStamp) {
        const RunDestination& d = LoadedSet.ActiveDestination;
        const QString location =
            d.Type == 1   ? VersionFileList::folderLocation(d.LocalFolder)
            : d.Type == 2 ? VersionFileList::ftpLocation(d.FTPHost, d.FTPPort, d.FTPUser, d.FTPFolder)
                          : QString();
        try {
            VersionFileList::remove(LoadedSet.ItemName, location);
        } catch (...) {
        }
    }
    saveFailure_.clear();
    QString shown = status; // what the set's row says
    if (!saved) {
        // The delivery is done, but the set file does not know it.
        overall_ = false;
        saveFailure_ = QStringLiteral("Could not save the backup set ") + LoadedSet.ItemName +
                       QStringLiteral(" (") + why + QLatin1Char(')');
        if (succeeded)
            FailureReason = saveFailure_;
        // The row says so, and keeps the last run time the set file holds: the next run
        // compares with it, and no listed version holds what this one delivered.
        shown =
            succeeded ? QStringLiteral("FAILURE ") + saveFailure_ : status + QLatin1Char(' ') + saveFailure_;
        UnsavedStatus::keep(LoadedSet.ItemName, shown); // a rebuilt list shows it too
    }
    // No version line names what a failed destination delivered: it stays where it is,
    // and the end of the run says where.
    if (!succeeded || !saved)
        keepUnlisted();
    unlisted_.clear();
    marker_.end();
    modGeneral::RefreshSetListRow(mainWindow(), shown, took, collectionStarted, holdsLastRunTime());
    if (LoadedSet.RotationType == 1)
        return false;
    modGeneral::LogEvent(QStringLiteral("Moving to next backup"));
    return true;
}

void BackupRun::syncFtpDelivery() {
    unlisted_.ftpDelivered(window_.ftpFoldersMade, window_.ftpFilesWritten);
}

QString BackupRun::listOfReplacedVersion(QString* location, QString* held) const {
    const RunDestination& d = LoadedSet.ActiveDestination;
    QString at;
    if (d.Type == 1)
        at = VersionFileList::folderLocation(d.LocalFolder);
    else if (d.Type == 2)
        at = VersionFileList::ftpLocation(d.FTPHost, d.FTPPort, d.FTPUser, d.FTPFolder);
    if (at.isEmpty())
        return {};
    // The form this run writes in: the archive its version line would name, and its
    // packing. Copies, one archive and one archive per file may name the same archive: the
    // packing tells them apart. A line without a packing that can be read (an earlier
    // release's) may be of the run's form: its copies count as replaced.
    QString own, ownPacking;
    try {
        const VersionRecord ownLine = VersionRecord::parse(RunWriteBack::versionLine(LoadedSet, {}));
        own = ownLine.archive();
        ownPacking = ownLine.packing().trimmed();
    } catch (...) {
        return {};
    }
    if (own.isEmpty())
        return {};
    const auto ownForm = [&](const VersionRecord& v) {
        if (v.archive() != own)
            return false;
        bool known = false;
        const int packing = v.packing().trimmed().toInt(&known);
        return !known || QString::number(packing) == ownPacking;
    };
    // The place's lists are those of its newest version; a version of another form there
    // keeps its own beside them. Copies of another form lie under other names: a run
    // writes over those of its own form alone.
    bool newest = true;
    QString list;
    for (const QString& line : std::as_const(linesBefore_)) {
        if (VersionFileList::locationOfLine(line) != at)
            continue;
        if (ownForm(VersionRecord::parse(line))) {
            // A version of a full run has no set list: it gets one from its exact list of
            // what it holds.
            const QString& set = LoadedSet.ItemName;
            try {
                // The place's own list, also where an earlier release kept it.
                const QString kept = newest ? VersionFileList::findSetList(set, at) : QString();
                list = !kept.isEmpty() ? kept
                       : newest        ? VersionFileList::setListPath(set, at)
                                       : VersionFileList::besideSetListPath(set, at, own);
                if (!list.isEmpty() && !QFile::exists(list) && held) {
                    if (newest) {
                        const VersionFileList::Found found = VersionFileList::find(set, at);
                        *held = found.exact ? found.path : QString();
                    } else {
                        *held = VersionFileList::heldBeside(set, at, own);
                    }
                    if (held->isEmpty())
                        list.clear(); // it does not tell what it holds
                }
            } catch (...) {
                list.clear();
            }
            break;
        }
        newest = false;
    }
    if (location)
        *location = at;
    return list;
}

void BackupRun::markBeforeReplacing() {
    markedList_.clear();
    markedLocation_.clear();
    premarked_.clear();
    if (LoadedSet.UseTimeStamp || !stages_)
        return;
    QString location, held;
    const QString list = listOfReplacedVersion(&location, &held);
    if (list.isEmpty())
        return;
    // Marked before the first copy goes over: a run that ends with its process leaves the
    // mark too. What the run leaves as it was is unmarked again once it has ended.
    const bool all = LoadedSet.Compression == 1;
    const QString runList = listInHand();
    QString why;
    bool marked = false;
    QStringList newly;
    RunAside::run(
        [&] {
            try {
                QStringList files;
                if (!all) {
                    BackupFileList::Reader reader(runList);
                    BackupFileList::Reader::Line line;
                    while (reader.next(line))
                        if (line.kind == BackupFileList::Reader::Kind::File)
                            files << line.path;
                    if (!reader.isOpen() || reader.failed()) {
                        why = QStringLiteral("Could not read the run's file list");
                        return;
                    }
                }
                marked = VersionSources::markReplacedIn(list, location, files, all, &why, &newly, held);
            } catch (...) {
                marked = false;
            }
        },
        [this] { pump(); });
    if (!marked) {
        modGeneral::LogEvent(
            QStringLiteral("Could not mark the copies this run replaces in the list of the version in ") +
            location + QStringLiteral(": ") + why);
        return;
    }
    markedList_ = list;
    markedLocation_ = location;
    premarked_ = newly;
}

bool BackupRun::markReplacedCopies() {
    QString location = markedLocation_;
    QString list = markedList_;
    const QStringList premarked = premarked_;
    markedList_.clear();
    markedLocation_.clear();
    premarked_.clear();
    const bool delivered = deliveredArchive_ || !deliveredSources_.isEmpty();
    QString held;
    if (list.isEmpty()) {
        if (!delivered)
            return false;
        list = listOfReplacedVersion(&location, &held);
        if (list.isEmpty())
            return false;
    }
    const QStringList files = deliveredSources_;
    const bool all = deliveredArchive_;
    // Marked before the run began to write, and left as they were.
    QStringList untouched;
    if (!all) {
        const QSet<QString> went(files.cbegin(), files.cend());
        for (const QString& file : premarked)
            if (!went.contains(file))
                untouched << file;
    }
    QString why;
    bool marked = false, named = false;
    RunAside::run(
        [&] {
            try {
                marked = VersionSources::unmarkReplaced(list, location, untouched, &why) &&
                         (!delivered ||
                          VersionSources::markReplacedIn(list, location, files, all, &why, nullptr, held));
                named = marked && delivered && QFile::exists(list);
            } catch (...) {
                marked = false;
            }
        },
        [this] { pump(); });
    if (!marked)
        modGeneral::LogEvent(
            QStringLiteral("Could not mark the replaced copies in the list of the version in ") + location +
            QStringLiteral(": ") + why);
    return named;
}

void BackupRun::keepUnlisted() {
    syncFtpDelivery();
    // The lines as the destination began: a line of this run that could not be saved
    // names nothing.
    if (unlisted_.wroteAnything() && unlisted_.namedBy(linesBefore_)) {
        // The place of a listed version (no timestamp folders): what this run put there
        // took the place of the copies of the version of its form. Copies of another form
        // lie under other names: a version of another form alone keeps its own.
        QString location;
        const bool ownForm = !markedList_.isEmpty() || !listOfReplacedVersion(&location, nullptr).isEmpty();
        const QString note =
            ownForm ? unlisted_.replacedNote(markReplacedCopies())
                    : QStringLiteral("The files this run delivered stay in ") + unlisted_.where() +
                          QStringLiteral(", beside a version of this set in another form, whose copies they "
                                         "did not replace");
        modGeneral::LogEvent(note);
        if (!keptNotes_.contains(note))
            keptNotes_ << note;
        return;
    }
    if (!markedList_.isEmpty())
        markReplacedCopies(); // nothing went over a listed copy
    removeEmptyFtpFolders();
    if (unlisted_.wroteAnything()) {
        const QString note = unlisted_.keptNote();
        modGeneral::LogEvent(note);
        if (!keptNotes_.contains(note))
            keptNotes_ << note;
    }
    unlisted_.clear();
}

void BackupRun::takeBackUnlisted(int budgetMs) {
    syncFtpDelivery();
    if (unlisted_.wroteAnything() && unlisted_.namedBy(linesBefore_)) {
        // What went into the place of a listed version cannot be taken back: it replaced
        // that version's copies.
        keepUnlisted();
        return;
    }
    if (!markedList_.isEmpty())
        markReplacedCopies(); // nothing went over a listed copy
    try {
        bool kept = false;
        const QStringList parts = window_.strandedParts;
        unlisted_.remove(SplitLines(CutSection(LoadedSetText, QStringLiteral("<VERSIONS>"),
                                               QStringLiteral("</VERSIONS>"))),
                         budgetMs, &window_.strandedParts, &kept);
        // The hidden uploads taken away with the delivery are no longer the journal's.
        for (const QString& part : parts)
            if (!window_.strandedParts.contains(part))
                window_.hiddenGone(part);
        if (kept && !keptNotes_.contains(unlisted_.keptNote()))
            keptNotes_ << unlisted_.keptNote();
    } catch (...) {
        // What could not be taken away stays where it is.
    }
    unlisted_.clear();
}

QString BackupRun::keptNotes() const {
    return keptNotes_.join(QStringLiteral("\r\n"));
}

namespace {

// The list of what a location held before this run: its own, or the one an earlier
// release kept for it ("" when it has none, or when that list may be another place's).
QString heldList(const QString& set, const QString& location) {
    const QString older = VersionFileList::olderSpellingOf(set, location);
    for (const QString& at : {location, older})
        for (const QString& list : {VersionFileList::path(set, at), VersionFileList::olderPath(set, at)})
            if (!at.isEmpty() && QFile::exists(list))
                return list;
    return {};
}

} // namespace

QString BackupRun::keepVersionList(PendingVersionLists* pending, bool* written) {
    *written = true; // nothing left to write unless lists are written below
    const RunDestination& d = LoadedSet.ActiveDestination;
    QString location;
    if (d.Type == 1)
        location = VersionFileList::folderLocation(d.LocalFolder);
    else if (d.Type == 2)
        location = VersionFileList::ftpLocation(d.FTPHost, d.FTPPort, d.FTPUser, d.FTPFolder);
    if (location.isEmpty() || !stages_)
        return {};
    // What this destination holds: the run's list of what it delivered (for an incremental
    // run the files it took). Without it the restore offers the set's latest list for this
    // version, and pruning takes the version as holding any file of that list. Without
    // timestamp folders every run writes into the same place: copies and per-file archives
    // add to what it held, while the one archive replaces the one it held.
    const QString set = LoadedSet.ItemName;
    const int compression = LoadedSet.Compression;
    const bool timestamped = LoadedSet.UseTimeStamp;
    const bool incremental = LoadedSet.BackupType == 1;
    // An incremental version stands for the set as it was at its run: the restore brings
    // each file of that list back from the version that holds its copy of that time. This
    // version holds what it was delivered (the one archive of a place without timestamp
    // folders packs every file of the set), and each other file where the copy the run
    // chose to stand on lies (TakeAgain).
    const std::shared_ptr<const TakeAgain> rule = stages_->takeAgain();
    const QString destination = timestamped ? VersionHolders::parentOf(location) : location;
    if (runName_.isEmpty()) {
        // Named with the time the run compared the files with: what changes after it is new
        // for the destinations that hold this run's copies.
        const QDateTime began = stages_->collectionStarted();
        runName_ = VersionSources::newRun(began.isValid() ? began : start_);
        // What the run saw of the files it took dated ahead: its copies of them are judged
        // by it. A note not written takes those files again at the next run.
        QString why;
        if (!AheadStates::note(set, runName_, stages_->aheadTaken(), &why))
            modGeneral::LogEvent(QStringLiteral("Could not note the files dated ahead: ") + why);
    }
    const QString run = runName_;
    const QStringList keptFor = rule ? rule->keptFor(stages_->passedOverPaths()) : QStringList();
    // What this destination got: with copies and archives per file only what was new for it.
    QString runList = listInHand(), setList = stages_->setList();
    QString packed = compression == 1 ? stages_->packedList() : runList;
    // Files an FTP server refused to take are not this version's: the restore names them at
    // once as not backed up by this run. Nor are the files the packing or the delivery
    // passed over (gone or unreadable meanwhile, a name too long for their stored form): the
    // next run takes them again. A file written to at every read is this version's as its
    // last read got it.
    QStringList refused = d.Type == 2 && compression != 1 ? window_.ftpRefusedSources : QStringList();
    refused += leftHere_;
    if (compression == 1)
        refused += stages_->archiveLeftOut();
    refused.removeDuplicates();
    const QString delivered = stages_->workFolder() + QStringLiteral("/delivered.lst");
    const QString listed = stages_->workFolder() + QStringLiteral("/listed.lst");
    const QString packedWithout = stages_->workFolder() + QStringLiteral("/packed.lst");
    QString deliveredWhy;
    // A run in another form than the version the place held (encrypted now, or another
    // packing) leaves that version's files beside its own: the place's lists become this
    // version's, and the earlier version keeps its own under its archive's name.
    const QStringList linesNow =
        SplitLines(CutSection(LoadedSetText, QStringLiteral("<VERSIONS>"), QStringLiteral("</VERSIONS>")));
    QString ownLine, ownArchive, besideArchive;
    for (const QString& line : linesNow)
        if (VersionFileList::locationOfLine(line) == location) {
            ownLine = line;
            ownArchive = VersionRecord::parse(line).archive();
            break;
        }
    // A timestamp folder is a place of its own that no listed version holds: its lists are
    // written in place before its line is saved. Any other place holds the lists of the
    // version the set lists there until the new line is saved: the new ones are kept aside
    // meanwhile (when `pending` is given and can be).
    bool aside = false;
    if (!timestamped && pending) {
        QString pendingWhy;
        aside = pending->begin(set, location, ownLine, &pendingWhy);
        if (!aside) {
            modGeneral::LogEvent(QStringLiteral("Could not keep the lists of this version aside until its "
                                                "line is saved: ") +
                                 pendingWhy);
            *written = false; // written once the line is saved
            return {};
        }
    }
    const QString heldTarget = aside ? pending->heldPath() : VersionFileList::path(set, location);
    const QString setTarget = aside ? pending->setListPath() : VersionFileList::setListPath(set, location);
    bool sameForm = true; // the place's lists are those of the version this one replaces
    for (const QString& line : std::as_const(linesBefore_))
        if (VersionFileList::locationOfLine(line) == location) {
            sameForm = VersionRecord::parse(line).archive() == ownArchive;
            if (linesNow.contains(line) && !sameForm)
                besideArchive = VersionRecord::parse(line).archive();
            break;
        }
    // The lists grow with the set: they are written on a worker while the windows stay alive.
    QString heldWhy, setWhy, besideWhy;
    bool kept = false, keptSet = true, keptBeside = true;
    RunAside::run(
        [&] {
            if (!refused.isEmpty()) {
                // Nor does the set's list of this version claim them: no version holds them.
                const bool packedOwn = packed != runList && packed != setList;
                if (BackupFileList::writeWithout(runList, refused, delivered, &deliveredWhy) &&
                    (!incremental || BackupFileList::writeWithout(setList, refused, listed, &deliveredWhy)) &&
                    (!packedOwn ||
                     BackupFileList::writeWithout(packed, refused, packedWithout, &deliveredWhy))) {
                    packed = packedOwn                          ? packedWithout
                             : packed == setList && incremental ? listed
                                                                : delivered;
                    runList = delivered;
                    if (incremental)
                        setList = listed;
                } else
                    deliveredWhy = deliveredWhy.isEmpty() ? QStringLiteral("unknown") : deliveredWhy;
            }
            if (!besideArchive.isEmpty())
                keptBeside = VersionFileList::keepBeside(set, location, besideArchive, &besideWhy);
            if (compression == 1 || timestamped) {
                kept = FileReplace::copyFile(compression == 1 ? packed : runList, heldTarget, &heldWhy);
                if (kept && !aside)
                    QFile::remove(VersionFileList::olderPath(set, location));
            } else {
                // Copies and per-file archives add to what the place held in the same form:
                // files under the names of another form are not this version's.
                kept = BackupFileList::writeUnion(
                    sameForm ? heldList(set, location)
                             : VersionFileList::heldBeside(set, location, ownArchive),
                    runList, heldTarget, &heldWhy);
            }
            if (incremental)
                keptSet = VersionSources::keepAt(
                    setTarget, location, setList, packed, run,
                    [&](const QString& file) {
                        return rule ? rule->holderFor(destination, file) : VersionSources::Holder{};
                    },
                    &setWhy, keptFor);
            if (aside)
                return; // the place's set list and those beside it go as the lists take their names
            if (!incremental)
                VersionFileList::dropSetList(set, location);
            VersionFileList::dropBeside(set, location, ownArchive);
            // The place's lists are kept in today's spelling of its location from now on.
            if (kept && keptSet)
                VersionFileList::dropOlderSpelling(set, location);
        },
        [this] { pump(); });
    if (!deliveredWhy.isEmpty())
        modGeneral::LogEvent(QStringLiteral("Could not leave the files this version does not hold out of its "
                                            "list: ") +
                             deliveredWhy);
    if (!kept)
        modGeneral::LogEvent(QStringLiteral("Could not keep the file list of this version: ") + heldWhy);
    QStringList notes;
    if (!keptBeside) {
        modGeneral::LogEvent(
            QStringLiteral("Could not keep the lists of the earlier version beside this one: ") + besideWhy);
        notes << QStringLiteral("the lists of the earlier version in the same place could not be kept (") +
                     besideWhy + QStringLiteral("): a restore of it may not give the set as its run saw it");
    }
    if (aside) {
        QString readyWhy;
        if (!pending->ready(kept, incremental && keptSet, &readyWhy)) {
            // The lists are written again once the line is saved.
            modGeneral::LogEvent(QStringLiteral("Could not keep the lists of this version aside until its "
                                                "line is saved: ") +
                                 readyWhy);
            pending->discard();
            *written = false;
            return {};
        }
    }
    if (!keptSet) {
        modGeneral::LogEvent(QStringLiteral("Could not keep the set's list of this version: ") + setWhy);
        // Without it the version cannot tell the restore where the files it did not take lie.
        if (!aside)
            VersionFileList::dropSetList(set, location);
        notes << QStringLiteral("the list of the set's files of this version could not be kept (") + setWhy +
                     QStringLiteral("): the next run takes every file again");
    }
    return notes.join(QStringLiteral("; "));
}

namespace {

// A heading and the first few of a list, one a line; the log names them all.
QString namedList(const QString& heading, const QStringList& all) {
    if (all.isEmpty())
        return {};
    constexpr qsizetype kNamed = 10;
    QString text = heading;
    for (qsizetype i = 0; i < all.size() && i < kNamed; ++i)
        text += QStringLiteral("\r\n") + all[i];
    if (all.size() > kNamed)
        text += QStringLiteral("\r\n... and %1 more").arg(all.size() - kNamed);
    return text;
}

} // namespace

QString BackupRun::leftOutNote() const {
    if (!stages_)
        return {};
    QStringList notes;
    const QString passed = namedList(QStringLiteral("Passed over, not backed up:"), stages_->passedOver());
    if (!passed.isEmpty())
        notes << passed;
    const QString changing = namedList(
        QStringLiteral("Changed while they were read, stored as read (the next run takes them again):"),
        stages_->storedAsRead());
    if (!changing.isEmpty())
        notes << changing;
    const QString own =
        namedList(QStringLiteral("Left out of the backup as the program's own files:"), stages_->leftOut());
    if (!own.isEmpty())
        notes << own;
    return notes.join(QStringLiteral("\r\n"));
}

void BackupRun::endOfRun() {
    if (ended_)
        return;
    ended_ = true;
    if (overall_) {
        recordFailedDestinations(); // what earlier destinations left on their servers
        modGeneral::LogEvent(QStringLiteral("Overall Status: Success"));
        QString text = QStringLiteral("Backup Successful\r\n") + copyErrors_ + leftOutNote();
        for (const QString& note : unkeptNotes_)
            text += (text.endsWith(QLatin1Char('\n')) ? QString() : QStringLiteral("\r\n")) +
                    QStringLiteral("Success, but ") + note;
        if (stages_ && !stages_->takeAllNote().isEmpty())
            text += (text.endsWith(QLatin1Char('\n')) ? QString() : QStringLiteral("\r\n")) +
                    stages_->takeAllNote();
        if (!window_.ftpNotes.isEmpty())
            text += (text.endsWith(QLatin1Char('\n')) ? QString() : QStringLiteral("\r\n")) +
                    serverNotes(window_.ftpNotes);
        window_.setStatus(text);
        if (stages_ && stages_->commitIncrementalIndex())
            moveLastRunTime();
    } else {
        recordFailedDestinations();
        modGeneral::LogEvent(QStringLiteral("Overall Status: FAILURE"));
        QString text = FailureReason.isEmpty() ? QStringLiteral("Failed: Unknown Error.") : FailureReason;
        if (!copyErrors_.isEmpty())
            text += QStringLiteral("\r\n") + copyErrors_;
        if (!leftOutNote().isEmpty())
            text += QStringLiteral("\r\n") + leftOutNote();
        if (!window_.ftpNotes.isEmpty())
            text += QStringLiteral("\r\n") + serverNotes(window_.ftpNotes);
        if (!keptNotes_.isEmpty())
            text += QStringLiteral("\r\n") + keptNotes();
        window_.setStatus(text);
        window_.setStatusRed(true);
        // Each destination is judged by its own newest version: one that failed or was away
        // gets what is new for it once it works again, whatever the last run time says.
        if (madeAVersion() && stages_ && stages_->commitIncrementalIndex())
            moveLastRunTime();
    }
    // The one archive has gone to every destination it was for: tmp keeps no copy of it.
    if (stages_)
        stages_->removeArchive();
    // From here on nothing may stop the run from ending. An ending program does not load
    // the set again (nor prune its versions).
    try {
        if (SetFileIO::isValidSetName(LoadedSet.ItemName) && !ProcessEnding)
            reloadAndPrune();
    } catch (...) {
    }
    window_.releaseFtpClient();
    window_.showRunEnded(LoadedSet.ItemName, overall_);
    window_.tmrClose_Timer();
    window_.setCancelEnabled(true);
    RunFinished = true;
    pump();
    if (stages_)
        stages_->removeIncrementalAdded();
}

bool BackupRun::madeAVersion() const {
    const TakeAgain* rule = stages_ ? stages_->takeAgain().get() : nullptr;
    if (!rule || !rule->eachOnItsOwn() || !holdsLastRunTime())
        return false;
    // A destination without versions of its own (an e-mail) gets what changed since the last
    // run time: one that failed holds it where it is.
    for (const Delivered& d : delivered_)
        if (!d.ok && d.slot >= 1 && d.slot <= kMaxDestinations &&
            VersionHolders::destinationLocation(LoadedSet.Destinations[size_t(d.slot)]).isEmpty())
            return false;
    return std::any_of(delivered_.cbegin(), delivered_.cend(),
                       [](const Delivered& d) { return d.ok && d.versionMade; });
}

QString BackupRun::listInHand() const {
    if (!stages_)
        return {};
    if (slotInHand_ < 1 || slotInHand_ > kMaxDestinations)
        return stages_->runList();
    return stages_->deliveryList(
        VersionHolders::destinationLocation(LoadedSet.Destinations[size_t(slotInHand_)]));
}

bool BackupRun::passUpToDate(int slot) {
    const DestinationSlot& d = LoadedSet.Destinations[size_t(slot)];
    modGeneral::LogEvent(QStringLiteral("No files have changed since the last backup to ") +
                         (d.Type == 2   ? d.FTPHost + QLatin1Char(' ') + d.FTPFolder
                          : d.Type == 3 ? d.EmailID
                                        : d.LocalFolder) +
                         QStringLiteral(": nothing delivered"));
    if (LoadedSet.RotationType == 1 || LoadedSet.RotationType == 2) {
        modGeneral::LogEvent(LoadedSet.RotationType == 1 ? QStringLiteral("Finished - No Rotation")
                                                         : QStringLiteral("Rotating to Next Backup"));
        ++LoadedSet.CurrentDestination;
        if (LoadedSet.CurrentDestination > LoadedSet.DestCount)
            LoadedSet.CurrentDestination = 1;
        LoadedSetText = modGeneral::ReplaceValue(LoadedSetText, QStringLiteral("CurrentDestination"),
                                                 QString::number(LoadedSet.CurrentDestination));
    }
    delivered_.push_back(Delivered{slot, true, {}, false});
    QString why;
    if (!modGeneral::SaveProject(LoadedSet.ItemName, LoadedSetText, &why))
        modGeneral::LogEvent(QStringLiteral("Could not save the backup set ") + LoadedSet.ItemName +
                             QStringLiteral(" (") + why + QLatin1Char(')'));
    if (LoadedSet.RotationType == 1)
        return false;
    modGeneral::LogEvent(QStringLiteral("Moving to next backup"));
    return true;
}

bool BackupRun::holdsLastRunTime() const {
    return LoadedSet.BackupType == 1 && LoadedSet.RotationType == 2;
}

void BackupRun::moveLastRunTime() {
    if (!holdsLastRunTime() || delivered_.empty() || !stages_)
        return;
    const QDateTime started = stages_->collectionStarted();
    const QString time = DateFormat::dateTime(started.isValid() ? started : start_);
    LoadedSetText = modGeneral::ReplaceValue(LoadedSetText, QStringLiteral("LastRunTime"), time);
    QString why;
    if (!modGeneral::SaveProject(LoadedSet.ItemName, LoadedSetText, &why)) {
        // The next run then takes again what this one took: nothing is left out.
        modGeneral::LogEvent(QStringLiteral("Could not save the backup set ") + LoadedSet.ItemName +
                             QStringLiteral(" (") + why + QLatin1Char(')'));
        return;
    }
    // What changed since that time is judged, for files dated ahead, by what this run saw.
    if (!AheadStates::noteLastRun(LoadedSet.ItemName, stages_->aheadSeen(), &why))
        modGeneral::LogEvent(QStringLiteral("Could not note the files dated ahead: ") + why);
    // The next run compares with the row's last run time.
    const int row = mainWindow().findSetRow(LoadedSet.ItemName);
    if (row >= 0)
        mainWindow().setSetListCell(row, 2, time);
}

void BackupRun::recordFailedDestinations() {
    if (delivered_.size() < 2 || !delivered_.back().ok)
        return;
    bool anyFailed = false;
    for (const Delivered& d : delivered_)
        anyFailed = anyFailed || !d.ok;
    // The last destination's status names only what it left on its server: what the earlier
    // ones left is named as well, in the same capped list.
    const QStringList left = window_.ftpLeft;
    const bool earlierLeft = std::min(notesFrom_, left.size()) > 0;
    if (!anyFailed && !earlierLeft)
        return;
    const QString took = duration();
    QString status;
    if (anyFailed) {
        // The last destination wrote "Success" into the set: the set says what failed.
        FailureReason = earlierDestinations(delivered_).trimmed();
        if (!saveFailure_.isEmpty())
            FailureReason += QLatin1Char(' ') + saveFailure_;
        if (!left.isEmpty())
            FailureReason += QLatin1Char(' ') + RunWriteBack::passedOverList(left);
        status = QStringLiteral("FAILURE ") + FailureReason;
        modGeneral::LogEvent(QStringLiteral("FAILURE REASON: ") + FailureReason);
        modGeneral::ReplaceProjectValues(status, took, QString(), mainWindow().globalVersions,
                                         window_.lngFileSize);
    } else {
        // Every destination succeeded: only the status changes, the version lines stand.
        status = RunWriteBack::successStatus(stages_ ? stages_->passedOver() : QStringList(), left,
                                             stages_ ? stages_->storedAsRead() : QStringList());
        LoadedSetText = modGeneral::ReplaceValue(LoadedSetText, QStringLiteral("Status"), status);
    }
    QString why;
    if (!modGeneral::SaveProject(LoadedSet.ItemName, LoadedSetText, &why)) {
        const QString unsaved = QStringLiteral("Could not save the backup set ") + LoadedSet.ItemName +
                                QStringLiteral(" (") + why + QLatin1Char(')');
        modGeneral::LogEvent(unsaved);
        if (anyFailed)
            FailureReason += QLatin1Char(' ') + unsaved;
    }
    if (anyFailed) {
        modGeneral::RefreshSetListRow(mainWindow(), status, took);
        return;
    }
    MainWindowPort& list = mainWindow();
    const int row = list.findSetRow(LoadedSet.ItemName);
    if (row >= 0)
        list.setSetListCell(row, 5, status);
}

void BackupRun::reloadAndPrune() {
    VersionPruning::clearReport();
    // What the last pruning could not delete is tried again once a run.
    VersionPruning::tryAgainAfterRun(LoadedSet.ItemName);
    SetLoader::LoadBackup(mainWindow(), LoadedSet.ItemName);
    // What pruning left standing is no fault of the run, but the user is told.
    const QString pruned = VersionPruning::lastReport().summary();
    if (!pruned.isEmpty() && !ProcessEnding)
        window_.setStatus(window_.statusText() + QStringLiteral("\r\n") + pruned);
    // Old versions that should have gone and could not (a server that did not let the
    // pruning in): the run is no plain success, and the set's status says so. A version on a
    // disk that is not connected now (as with disks used in turn) waits for its own disk's
    // run and is no fault of this one: the status box names it above.
    if (VersionPruning::lastReport().notDeletedWhereReached > 0 && !ProcessEnding)
        sayNotPruned(VersionPruning::lastReport());
}

void BackupRun::sayNotPruned(const VersionPruning::Report& report) {
    const QString status = modGeneral::ExtractItem(
        CutSection(LoadedSetText, QStringLiteral("<STATS>"), QStringLiteral("</STATS>")),
        QStringLiteral("Status"));
    if (!status.startsWith(QLatin1String("Success")))
        return; // a failure says so already
    const QString unpruned = QStringLiteral("%1 old version(s) beyond the number to keep were not deleted, "
                                            "such as ")
                                 .arg(report.notDeletedWhereReached) +
                             report.firstNotDeletedWhereReached + QStringLiteral("; a later run tries again");
    const QString now = successBut(status, unpruned);
    LoadedSetText = modGeneral::ReplaceValue(LoadedSetText, QStringLiteral("Status"), now);
    QString why;
    if (!modGeneral::SaveProject(LoadedSet.ItemName, LoadedSetText, &why)) {
        modGeneral::LogEvent(QStringLiteral("Could not save the backup set ") + LoadedSet.ItemName +
                             QStringLiteral(" (") + why + QLatin1Char(')'));
        return;
    }
    MainWindowPort& list = mainWindow();
    const int row = list.findSetRow(LoadedSet.ItemName);
    if (row >= 0)
        list.setSetListCell(row, 5, now);
}

void BackupRun::cancelPath(bool byError) {
    if (ended_)
        return;
    ended_ = true;
    if (byError)
        RunFinished = true;
    const QString took = duration();
    modGeneral::LogEvent(QStringLiteral("=============BACKUP WAS CANCELLED (By error or user)============="));
    // An earlier copy moved aside on a server goes back under its name (or, once the new
    // one holds that name, goes), and the hidden uploads of the run go, whatever ended the
    // run. What the destination in hand delivered has no version line yet: a run the user
    // cancels, or the end of the program cuts off, takes it away again (within a few
    // seconds on a server), before it counts as ended, so that no other run starts
    // meanwhile; a run ended by a failure keeps it and says where.
    if (ProcessEnding || window_.CancelPressed) {
        window_.releaseFtpClient();
        // Both within the few seconds the end of the program allows, counted from the Exit;
        // after a Cancel within a budget of their own, which an Exit meanwhile cuts short.
        const QDeadlineTimer deadline =
            ProcessEnding ? ProcessEndDeadline() : QDeadlineTimer(kCancelBudgetMs);
        window_.RemoveStrandedParts(msLeft(deadline));
        takeBackUnlisted(msLeft(deadline));
    } else {
        window_.RemoveStrandedParts();
        keepUnlisted();
    }
    marker_.end();
    window_.noteLeftParts();
    // Nor does a run that ended so keep its one archive in tmp.
    if (stages_ && !ProcessEnding)
        stages_->removeArchive();
    RunFinished = true;
    if (ProcessEnding) {
        // The program is ending: the run is cut off where it stands. The set file keeps
        // what the run had saved, unless something of the run is left on a server or in a
        // folder: then its status says what, where the user looks after the next start.
        // Only the run's own temporaries go.
        QStringList left = window_.ftpNotes;
        for (const QString& note : keptNotes_)
            if (!left.contains(note))
                left << note;
        if (!left.isEmpty()) {
            try {
                // Capped as on every other ending; the log names them all.
                for (const QString& note : left)
                    modGeneral::LogEvent(note);
                const QString reason = slotPart(slotInHand_, QStringLiteral("CANCELLED")) + QLatin1Char(' ') +
                                       RunWriteBack::passedOverList(left);
                modGeneral::LogEvent(QStringLiteral("FAILURE REASON: ") + reason);
                modGeneral::ReplaceProjectValues(QStringLiteral("FAILURE ") + reason, took, QString(),
                                                 mainWindow().globalVersions, window_.lngFileSize);
                modGeneral::SaveProject(LoadedSet.ItemName, LoadedSetText);
            } catch (...) {
            }
        }
        window_.DestinationSucceeded = false;
        overall_ = false;
        FailureReason.clear();
        window_.releaseFtpClient();
        if (stages_) {
            stages_->removeIncrementalAdded();
            stages_->removeArchive();
        }
        return;
    }
    try {
        if (FailureReason.isEmpty())
            FailureReason = slotPart(slotInHand_, CancelRequested ? QStringLiteral("CANCELLED")
                                                                  : QStringLiteral("FAILURE"));
        if (LoadedSet.DestCount > 1 && LoadedSet.RotationType == 2 && counter_ > 1)
            FailureReason = withEarlierDestinations(delivered_, slotInHand_, FailureReason);
        // What the destination in hand left on its server is named with the failure.
        const QStringList left = destinationNotes();
        if (!left.isEmpty())
            FailureReason += QLatin1Char(' ') + RunWriteBack::passedOverList(left);
        modGeneral::LogEvent(QStringLiteral("FAILURE REASON: ") + FailureReason);
        const QString status = QStringLiteral("FAILURE ") + FailureReason;
        MainWindowPort& list = mainWindow();
        const int row = list.findSetRow(LoadedSet.ItemName);
        if (row >= 0) {
            list.setSetListCell(row, 5, status);
            list.setSetListRowRed(row, true);
        }
        // The window says what became of the run, as the end of a failed run does.
        QString text = status;
        for (const QString& note : {leftOutNote(), keptNotes()})
            if (!note.isEmpty())
                text += QStringLiteral("\r\n") + note;
        window_.setStatus(text);
        window_.setStatusRed(true);
        QString why;
        if (!modGeneral::ReplaceProjectValues(status, took, QString(), list.globalVersions,
                                              window_.lngFileSize, {}, false, &why))
            modGeneral::LogEvent(QStringLiteral("Could not record the outcome in the backup set ") +
                                 LoadedSet.ItemName + QStringLiteral(": ") + why);
        modGeneral::RefreshSetListRow(list, status, took);
        QString saveWhy;
        if (!modGeneral::SaveProject(LoadedSet.ItemName, LoadedSetText, &saveWhy))
            UnsavedStatus::keep(LoadedSet.ItemName,
                                status + QStringLiteral(" Could not save the backup set ") +
                                    LoadedSet.ItemName + QStringLiteral(" (") + saveWhy + QLatin1Char(')'));
    } catch (...) {
    }
    if (!window_.ftpNotes.isEmpty())
        window_.setStatus(window_.statusText() + QStringLiteral("\r\n") + serverNotes(window_.ftpNotes));
    window_.DestinationSucceeded = false;
    overall_ = false;
    try {
        if (SetFileIO::isValidSetName(LoadedSet.ItemName))
            reloadAndPrune();
    } catch (...) {
    }
    FailureReason.clear();
    window_.releaseFtpClient();
    window_.showRunEnded(LoadedSet.ItemName, false);
    window_.tmrClose_Timer();
    if (stages_)
        stages_->removeIncrementalAdded();
}
