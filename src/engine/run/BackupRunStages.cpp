#include "engine/run/BackupRunStages.h"

#include "core/BackupSet.h"
#include "core/Globals.h"
#include "core/RunWriteBack.h"
#include "core/SecretStore.h"
#include "core/SetFileIO.h"
#include "core/VersionFileList.h"
#include "core/modGeneralPaths.h"
#include "engine/run/RunLeftovers.h"
#include "engine/run/TimestampName.h"
#include "engine/search/BackupFileList.h"
#include "engine/search/ExcludePattern.h"
#include "engine/search/FileChange.h"
#include "engine/search/IncludeMask.h"
#include "engine/search/clsdirsearch.h"
#include "engine/versions/AheadStates.h"
#include "engine/versions/DeliveryPaths.h"
#include "engine/versions/TakeAgain.h"
#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "platform/DateFormat.h"
#include "platform/PauseGate.h"
#include "platform/ReplacingFile.h"
#include "platform/RunAside.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <chrono>
#include <set>
#include <sys/stat.h>
#include <vector>

namespace {

const QString kNeverRun = QStringLiteral("01/01/1900 00:00:00 AM");
const QString kCrLf = QStringLiteral("\r\n");

qint64 nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

RunInputs RunInputs::fromSet(const BackupSet& set, const QStringList& globalfiles,
                             const QString& lastRunTimeText, const QStringList& versionLines,
                             const FtpPlaceCheck::Listings* ftp) {
    return fromSet(set, globalfiles, lastRunTimeText, versionLines,
                   TakeAgain::forRun(set, versionLines, ftp));
}

RunInputs RunInputs::fromSet(const BackupSet& set, const QStringList& globalfiles,
                             const QString& lastRunTimeText, const QStringList& versionLines,
                             std::shared_ptr<const TakeAgain> takeAgain) {
    RunInputs in;
    in.ItemName = set.ItemName;
    in.ItemType = set.ItemType;
    in.Include = set.Include;
    in.Exclude = set.Exclude;
    in.BackupType = set.BackupType;
    in.Compression = set.Compression;
    in.UseTimeStamp = set.UseTimeStamp;
    in.ProtectData = set.ProtectData;
    in.BFPassword = set.BFPassword;
    in.BFPasswordLocked = !set.BFPasswordLocked.isEmpty();
    in.ZIPName = set.ZIPName;
    in.DestCount = set.DestCount;
    in.files = globalfiles;
    in.lastRunTimeText = lastRunTimeText;
    in.takeAgain = std::move(takeAgain);
    // The timestamp folder this run's delivery makes, named as it names it.
    const QString timestamp = set.UseTimeStamp
                                  ? TimestampName::distinct(TimestampName::make(set.TimeStamp.Accurancy,
                                                                                set.TimeStamp.TimeStampFormat,
                                                                                set.ItemName, Clock::now()),
                                                            versionLines)
                                  : QString();
    in.own = OwnOutput::ofSet(set, versionLines, timestamp);
    return in;
}

BackupRunStages::BackupRunStages(RunInputs inputs, RunObserver& observer)
    : in_(std::move(inputs)), obs_(observer) {
    if (in_.dataFolder.isEmpty())
        in_.dataFolder = AppPaths::dataFolder();
    if (in_.tmpFolder.isEmpty())
        in_.tmpFolder = AppPaths::tmpFolder();
    if (in_.tempRoot.isEmpty())
        in_.tempRoot = AppPaths::userTempFolder();
    if (in_.statusLog.isEmpty())
        in_.statusLog = AppPaths::inProgramFolder(QStringLiteral("status.log"));
    in_.own.folders << in_.tmpFolder << in_.dataFolder;
    in_.own.files << in_.statusLog;
}

BackupRunStages::~BackupRunStages() {
    // The work folder goes with work_; a plain archive that a failed or cancelled run of an
    // encrypting set left in tmp goes here, and so does the archive the run delivered.
    removePlainArchive();
    removeArchive();
}

BackupRunStages::MadeFile BackupRunStages::madeFile(const QString& path) {
    MadeFile f;
    struct stat st {};
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return f;
    f.made = true;
    f.device = quint64(st.st_dev);
    f.inode = quint64(st.st_ino);
    f.size = qint64(st.st_size);
    f.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return f;
}

void BackupRunStages::removeArchive() {
    // Only the file this run finished under the archive's name: one put there since (by
    // another instance sharing the program folder) is not this run's to remove.
    if (!archiveMade_.made)
        return;
    const MadeFile now = madeFile(archivePath_);
    const MadeFile made = archiveMade_;
    archiveMade_ = {};
    if (now.made && now.device == made.device && now.inode == made.inode && now.size == made.size &&
        now.modifiedNs == made.modifiedNs && !QFile::remove(archivePath_))
        obs_.log(QStringLiteral("Could not remove the archive ") + archivePath_ +
                 QStringLiteral(" after its delivery"));
}

void BackupRunStages::removePlainArchive() {
    // Only the one this run packed, under its own name.
    if (plainArchivePath_.isEmpty())
        return;
    const QString plain = plainArchivePath_;
    plainArchivePath_.clear();
    if (QFile::remove(plain) || !FileReplace::pathExists(plain))
        plainArchive_.release();
    else
        plainArchive_.leaveForSweep();
}

void BackupRunStages::removeLeftovers() {
    const int removed = RunLeftovers::remove([this](const std::function<void()>& walk) { runAside(walk); });
    if (removed > 0)
        obs_.log(QStringLiteral("Removed %1 temporary files left by an earlier run").arg(removed));
}

QString BackupRunStages::workList1() const {
    return work_.path() + QStringLiteral("/filestemp1.lst");
}
QString BackupRunStages::workList2() const {
    return work_.path() + QStringLiteral("/filestemp2.lst");
}
QString BackupRunStages::indexFile() const {
    return in_.dataFolder + '/' + in_.ItemName + QStringLiteral(".lst");
}
QString BackupRunStages::incrementalAddedList() const {
    return in_.dataFolder + '/' + in_.ItemName + QStringLiteral(".inctemp");
}
QString BackupRunStages::incrementalIndex() const {
    return in_.dataFolder + '/' + in_.ItemName + QStringLiteral(".inc");
}
QString BackupRunStages::runList() const {
    return in_.BackupType == 1 ? incrementalAddedList() : indexFile();
}

bool BackupRunStages::packsWholeSet() const {
    return in_.BackupType == 1 && in_.Compression == 1 && !in_.UseTimeStamp;
}

QString BackupRunStages::deliveryList(const QString& location) const {
    return ownLists_.value(location, runList());
}

QString BackupRunStages::packedList() const {
    return packsWholeSet() ? setList() : runList();
}

BackupRunStages::Outcome BackupRunStages::fail(const QString& reason) {
    failure_ = reason;
    FailureReason = reason;
    obs_.log(reason);
    return Outcome::Failed;
}

bool BackupRunStages::cancelled() {
    return obs_.cancelRequested();
}

void BackupRunStages::maybePump() {
    if ((++ticks_ & 15) != 0)
        return;
    const qint64 now = nowMs();
    if (now - lastPumpMs_ >= 20) {
        lastPumpMs_ = now;
        obs_.pump();
    }
}

void BackupRunStages::notice(const QString& path, const QString& why, bool passedOver) {
    QString text = path + QStringLiteral(": ") + why;
    if (passedOver) {
        passedOverPaths_ << path;
        // A folder is named as the set names folders, without "/" at its end.
        passedOver_ << (path.size() > 1 && path.endsWith(QLatin1Char('/')) ? path.chopped(1) : path) +
                           QStringLiteral(": ") + why;
        text = passedOver_.last();
    }
    notices_ << text;
    obs_.log(QStringLiteral("Passed over ") + text);
}

void BackupRunStages::advanceDots() {
    obs_.setStatus(advanceStatusDots(obs_.status()));
}

bool BackupRunStages::readTimes(const QString& path, FileTimes& times) const {
    const auto it = times_.constFind(path);
    if (it != times_.constEnd()) {
        times = *it;
        return true;
    }
    if (!QDir::isAbsolutePath(path))
        return false;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    times = {st.st_mtim.tv_sec, st.st_ctim.tv_sec, static_cast<qint32>(st.st_mtim.tv_nsec),
             static_cast<qint32>(st.st_ctim.tv_nsec), qint64(st.st_size)};
    return true;
}

bool BackupRunStages::pausedOrStopped() const {
    PauseGate::pass([this] { return workStopped(); });
    return workStopped();
}

void BackupRunStages::runAside(const std::function<void()>& work, const std::function<double()>& share) {
    stopWork_ = cancelled();
    RunAside::run(work, [&] {
        obs_.pump();
        if (share)
            obs_.progress(share());
        if (cancelled())
            stopWork_ = true;
    });
}

BackupRunStages::Outcome BackupRunStages::start() {
    obs_.log(QStringLiteral("======================Running Backup======================"));
    obs_.log(QStringLiteral("Name: ") + in_.ItemName);
    obs_.log(QStringLiteral("Type: ") + QString::number(in_.ItemType));
    obs_.log(QStringLiteral("Compression: ") + QString::number(in_.Compression));
    obs_.log(QStringLiteral("Encryption: ") + QString::number(in_.ProtectData));
    obs_.log(QStringLiteral("Destinations: ") + QString::number(in_.DestCount));
    failure_.clear();
    FailureReason.clear();
    obs_.pump();
    obs_.setStatus(QStringLiteral("[Organizing files]"));

    if (!SetFileIO::isValidSetName(in_.ItemName))
        return fail(QStringLiteral("The set name cannot be used as a file name: ") + in_.ItemName);
    if (in_.ProtectData == 1 && in_.BFPasswordLocked)
        return fail(SecretStore::unreadableReason(QStringLiteral("encryption password")));
    work_.remove();
    removeLeftovers();
    QDir().mkpath(in_.dataFolder);
    if (!work_.create(in_.tempRoot, QString::fromLatin1(PrivateWorkFolder::kRunPrefix)))
        return fail(QStringLiteral("Could not make the run's work folder in ") + in_.tempRoot +
                    QStringLiteral(": ") + work_.errorString());
    obs_.log(QStringLiteral("Getting Files"));
    return Outcome::Done;
}

BackupRunStages::Outcome BackupRunStages::collect() {
    BackupFileList::Writer list;
    if (!list.open(workList2()))
        return fail(QStringLiteral("Could not write the file list: ") + list.errorString());

    const QString masks = IncludeMask::maskListText(in_.Include);
    clsdirsearch search;
    search.cancelRequested = [this] { return cancelled(); };
    search.pump = [this] { maybePump(); };
    search.onStatus = [this](const QString& text) { obs_.setStatus(text); };
    // An entry of the set that is there but cannot be opened (no permission, a stale
    // mount) fails the run as one that is not there does.
    QString searched;
    QString entryFailure;
    search.onSkipped = [&](const QString& path, const QString& why, bool passedOver) {
        if (entryFailure.isEmpty() && (path == searched || path == searched + QLatin1Char('/'))) {
            entryFailure = why;
            return;
        }
        notice(path, why, passedOver);
    };

    // A backup never holds itself: the program's own output is left out, whatever path
    // leads to it; the user's files beside it are taken.
    collectionStarted_ = Clock::now();
    QStringList roots;
    for (const QString& entry : std::as_const(in_.files)) {
        const QString path = entry.section(QLatin1Char('\t'), 0, 0);
        if (!path.isEmpty() && QDir::isAbsolutePath(path) && QFileInfo(path).isDir())
            roots << path;
    }
    OwnOutput::Places places = in_.own;
    places.folders << workFolder();
    const OwnOutput::Known own = OwnOutput::identify(places, roots, [this] { maybePump(); });
    leftOut_.clear();
    passedOver_.clear();
    passedOverPaths_.clear();
    search.leaveOut = own.folders;
    search.leaveOutFiles = own.files;
    search.onLeftOut = [this](const QString& path) {
        leftOut_ << (path.size() > 1 && path.endsWith(QLatin1Char('/')) ? path.chopped(1) : path);
    };

    int counter = 0;
    // Set entries that are not there (an unplugged disk): the run backs up none of the set
    // rather than a backup that lacks them, whatever the packing.
    QStringList missing;
    times_.clear();
    // Only the incremental filter asks for the files' times again.
    const bool keepTimes = in_.BackupType == 1;
    filesListed_ = 0;
    linesListed_ = 0;
    for (const QString& entry : std::as_const(in_.files)) {
        if (entry.isEmpty())
            continue;
        const QString path = entry.section(QLatin1Char('\t'), 0, 0);
        if (path.contains(QLatin1Char('\r')) || path.contains(QLatin1Char('\n'))) {
            // A line break would end the list line early and start another entry.
            notice(QString(path)
                       .replace(QLatin1Char('\r'), QStringLiteral("\\x0D"))
                       .replace(QLatin1Char('\n'), QStringLiteral("\\x0A")),
                   QStringLiteral("the path holds a line break"), true);
        } else if (!QDir::isAbsolutePath(path)) {
            // A path of the Windows program (C:\..., \\server\...) names nothing here.
            missing << path + QStringLiteral(": not found");
        } else if (QFileInfo(path).isDir()) {
            searched = path;
            entryFailure.clear();
            search.findfiles(path, masks);
            if (search.cancelled() || cancelled())
                return Outcome::Cancelled;
            if (!entryFailure.isEmpty()) {
                missing << path + QStringLiteral(": ") + entryFailure;
                continue;
            }
            obs_.setStatus(QStringLiteral("[Creating Index File]"));
            list.writeFolder(path);
            for (const FoundFile& f : search.filesfound()) {
                ++counter;
                ++filesListed_;
                ++linesListed_;
                list.writeLine(BackupFileList::entryLine(f.path, path));
                if (keepTimes)
                    times_.insert(f.path, {f.modifiedS, f.changedS, f.modifiedNs, f.changedNs, f.size});
                if (cancelled())
                    return Outcome::Cancelled;
                maybePump();
                if (counter == 50) {
                    advanceDots();
                    counter = 0;
                }
            }
        } else if (!QFileInfo::exists(path)) {
            missing << path + QStringLiteral(": not found");
        } else {
            ++filesListed_;
            ++linesListed_;
            list.writeLine(path);
        }
        maybePump();
        if (cancelled())
            return Outcome::Cancelled;
    }
    if (!missing.isEmpty()) {
        // Nothing is packed or delivered: what the destinations hold, the incremental index
        // and the last run time stay as they are.
        list.close();
        // The run keeps failing so until the entries are back or out of the set: the
        // failure says which way on there is.
        return fail(
            RunWriteBack::passedOverList(missing) +
            (missing.size() == 1
                 ? QStringLiteral(". Connect it again, or take it out of the set in its settings.")
                 : QStringLiteral(". Connect them again, or take them out of the set in its settings.")));
    }
    leftOut_.removeDuplicates();
    if (!leftOut_.isEmpty())
        obs_.log(QStringLiteral("Left out of the backup (the program's own files): ") +
                 leftOut_.join(QStringLiteral(", ")));
    if (!list.close())
        return fail(QStringLiteral("Could not write the file list: ") + list.errorString());
    return Outcome::Done;
}

BackupRunStages::Outcome BackupRunStages::applyExcludeFilter() {
    // A run that found nothing to back up has not backed anything up: it is no success.
    if (in_.Exclude.trimmed().isEmpty()) {
        if (cancelled())
            return Outcome::Cancelled;
        return linesListed_ == 0 ? fail(nothingToBackUp()) : Outcome::Done;
    }
    obs_.log(QStringLiteral("Applying Exclude Filter"));
    QString why;
    const auto filter = ExcludeFilter::fromText(in_.Exclude, &why);
    if (!filter)
        return fail(why);

    BackupFileList::Reader reader(workList2());
    BackupFileList::Writer out;
    if (reader.failed() || !out.open(workList1()))
        return fail(QStringLiteral("Could not filter the file list: ") + out.errorString());
    QString line;
    qint64 kept = 0;
    while (reader.nextText(line)) {
        if (BackupFileList::isBlankLine(line))
            continue;
        const bool folderLine = BackupFileList::isFolderLine(line);
        if (folderLine || !filter->excludes(line)) {
            out.writeLine(line);
            kept += folderLine ? 0 : 1;
        }
        if (cancelled())
            return Outcome::Cancelled;
        maybePump();
    }
    if (reader.failed() || !out.close())
        return fail(QStringLiteral("Could not filter the file list: ") + out.errorString());
    QFile::remove(workList2());
    if (!QFile::rename(workList1(), workList2()))
        return fail(QStringLiteral("Could not filter the file list"));
    if (kept == 0)
        return fail(linesListed_ == 0
                        ? nothingToBackUp()
                        : QStringLiteral("Nothing to back up: the exclude filter left no file"));
    return Outcome::Done;
}

QString BackupRunStages::nothingToBackUp() const {
    if (!passedOver_.isEmpty()) {
        // Files were found: none of them could be taken.
        QString text = QStringLiteral("Nothing to back up: what was found was passed over: ") +
                       RunWriteBack::passedOverList(passedOver_);
        if (!leftOut_.isEmpty())
            text += QStringLiteral(" (the rest is the program's own)");
        return text;
    }
    QString text = QStringLiteral("Nothing to back up: no file was found in the set's files and folders");
    if (!leftOut_.isEmpty())
        text += QStringLiteral(" (what was found is the program's own)");
    return text;
}

BackupRunStages::Outcome BackupRunStages::applyIncrementalFilter() {
    if (in_.BackupType != 1)
        return Outcome::Done;
    const QString lastText = in_.lastRunTimeText.isEmpty() ? kNeverRun : in_.lastRunTimeText;
    obs_.log(QStringLiteral("Applying Incremental Filter: Last Run Time = ") + lastText);
    neverRun_ = lastText == kNeverRun;
    if (neverRun_)
        obs_.log(QStringLiteral(
            "This backup has not been run yet.  Backing up all files and ignoring incremental status."));
    bool takeAll = neverRun_;
    // A time the Windows program wrote where either number could be the month counts as the
    // earlier: no changed file is left out.
    const QDateTime last = DateFormat::parseEarlierDateTime(lastText);
    takeAllNote_.clear();
    if (!last.isValid() && !neverRun_) {
        takeAllNote_ = QStringLiteral("The last run time cannot be read.  Backing up all files.");
        takeAll = true;
    }
    // A clock that reads earlier than the last run time went back since that run (a
    // corrected clock): files changed since then may carry any time before it, and no
    // time tells them apart. (A reading in the hour that the end of summer time repeats is
    // read as the earlier of its two instants, which takes a few files twice at most.)
    if (!takeAll && last.isValid() && collectionStarted_.isValid() &&
        collectionStarted_.toSecsSinceEpoch() < last.toSecsSinceEpoch()) {
        takeAllNote_ =
            QStringLiteral("The clock reads earlier than the last run time.  Backing up all files.");
        takeAll = true;
    }
    const TakeAgain* again = in_.takeAgain.get();
    if (!takeAll && again && !again->everyFile().isEmpty()) {
        takeAllNote_ = again->everyFile() + QStringLiteral(".  Backing up all files.");
        takeAll = true;
    }
    if (!takeAllNote_.isEmpty()) {
        // Not only the log: the user sees why this run takes long.
        obs_.log(takeAllNote_);
        obs_.setStatus(takeAllNote_);
    }
    // While the newest version is one whose list names no run times, the last run time is
    // when its run began: noted, so that the copies it names are judged by that time once
    // newer versions stand beside it.
    if (again && !again->newestOfEarlierRelease().location.isEmpty() && last.isValid() && !neverRun_) {
        VersionFileList::EarlierRelease newest = again->newestOfEarlierRelease();
        newest.lastRunS = last.toSecsSinceEpoch();
        QString why;
        if (!VersionFileList::noteEarlierRelease(in_.ItemName, newest, &why))
            obs_.log(QStringLiteral("Could not note the set's last run time of its newest version: ") + why);
    }
    // The run's own start: a modification time later than it tells nothing. The last run
    // time is kept to the second: a file time in that second counts from its start.
    const qint64 runBeganMs = collectionStarted_.isValid() ? collectionStarted_.toMSecsSinceEpoch() : -1;
    const qint64 lastMs = last.isValid() ? last.toSecsSinceEpoch() * 1000 : 0;
    const auto changedSince = [runBeganMs](const FileTimes& t, qint64 sinceMs) {
        return FileChange::changedSince({t.modifiedS, t.modifiedNs}, {t.changedS, t.changedNs}, sinceMs,
                                        runBeganMs);
    };
    const auto stampOf = [](const FileTimes& t) {
        return FileChange::Stamp{t.size, {t.modifiedS, t.modifiedNs}, {t.changedS, t.changedNs}};
    };
    // What the runs that took files dated ahead saw of them.
    const AheadStates ahead = AheadStates::load(in_.ItemName);
    aheadTaken_.clear();
    aheadSeen_.clear();

    std::vector<QString> lines;
    {
        BackupFileList::Reader reader(workList2());
        QString line;
        while (reader.nextText(line)) {
            if (!BackupFileList::isBlankLine(line))
                lines.push_back(line);
            maybePump();
        }
        if (reader.failed())
            return fail(QStringLiteral("Could not read the file list"));
    }
    // The set's index of the last run, read once; each path is looked up in it.
    const IncrementalIndex index = IncrementalIndex::fromFile(incrementalIndex());

    QFile::remove(workList2());
    QFile::remove(incrementalAddedList());
    BackupFileList::Writer all, added;
    if (!all.open(workList2()) || !added.open(incrementalAddedList()))
        return fail(QStringLiteral("Could not write the incremental list: ") + added.errorString() +
                    all.errorString());

    incrementalText_.clear();
    filesTaken_ = 0;
    upToDate_.clear();
    // Every destination in each run, and in turn without timestamp folders: each destination
    // in hand that is there is judged against its own newest version, and one with nothing
    // new gets no delivery. A destination without a place of its own (an e-mail) gets what
    // changed since the last run time.
    const bool eachOwn = again && again->eachOnItsOwn();
    const QStringList judged = eachOwn ? again->judged() : QStringList();
    // In turn with timestamp folders, a run to a place is judged by the runs that wrote the
    // copies its version stands on.
    const QString byCopies = again && !eachOwn ? again->byCopiesAt() : QString();
    const bool byRunTime = byCopies.isEmpty() && (!eachOwn || again->anyByRunTime());
    const qint64 nowMs = runBeganMs >= 0 ? runBeganMs : 0;
    std::vector<char> hasNew(size_t(judged.size()), 0);
    std::vector<char> changedFiles; // per file line, in order
    changedFiles.reserve(lines.size());
    // With copies and archives per file each destination gets only what is new for it,
    // nothing for another's sake: per file line, whether it is new for each judged
    // destination, and whether it changed since the last run time (an e-mail's files). The
    // one archive is packed once and holds every file taken.
    const bool ownLists = eachOwn && in_.Compression != 1;
    const size_t judgedCount = size_t(judged.size());
    std::vector<char> newAt;    // file line * judgedCount + destination
    std::vector<char> byTimeAt; // per file line
    {
        QString folder;
        for (const QString& line : lines) {
            if (BackupFileList::isFolderLine(line)) {
                folder = line.mid(BackupFileList::kFolderTag.size());
                continue;
            }
            const QString path = BackupFileList::resolve(line, folder);
            FileTimes t{};
            QString key = path;
            const bool timesRead = readTimes(path, t);
            if (timesRead &&
                FileChange::bothAfter({t.modifiedS, t.modifiedNs}, {t.changedS, t.changedNs}, runBeganMs))
                aheadSeen_.insert(path, stampOf(t));
            const bool listed = modGeneral::IsListedInIncFile(key, index);
            bool sinceLastRun = !listed || !timesRead || changedSince(t, lastMs);
            // A file the run of the last run time saw dated ahead: changed since when its size
            // or times differ from what that run saw.
            if (sinceLastRun && listed && timesRead)
                if (const auto seen = ahead.seenBy(AheadStates::kLastRun, path))
                    sinceLastRun = !(*seen == stampOf(t));
            // Whether the file is new where the copy a destination's version would stand on
            // lies. The last run time has no say where the copy's own run tells.
            const auto newThere = [&](const TakeAgain::Copy& copy) {
                switch (copy.kind) {
                case TakeAgain::Copy::Kind::None:
                    return true;
                case TakeAgain::Copy::Kind::Since:
                    // A copy made of a file dated ahead is judged by what its run saw of
                    // the file: new when the file's size or times differ from that.
                    if (timesRead)
                        if (const auto seen = ahead.seenBy(copy.run, path))
                            return !(*seen == stampOf(t));
                    // A copy of a run that began later than the clock reads now tells nothing.
                    return !timesRead || copy.beganMs > nowMs || changedSince(t, copy.beganMs);
                case TakeAgain::Copy::Kind::SinceLastRun:
                    return takeAll || sinceLastRun;
                }
                return true;
            };
            const bool byTime = byRunTime && (takeAll || sinceLastRun);
            bool changed = byTime || (!eachOwn && again && again->mustTake(path)) ||
                           (!byCopies.isEmpty() && (takeAll || newThere(again->copyAt(byCopies, path))));
            if (ownLists)
                byTimeAt.push_back(byTime ? 1 : 0);
            for (qsizetype i = 0; i < judged.size(); ++i) {
                const bool isNew = newThere(again->copyAt(judged.at(i), path));
                if (isNew) {
                    hasNew[size_t(i)] = 1;
                    changed = true;
                }
                if (ownLists)
                    newAt.push_back(isNew ? 1 : 0);
            }
            changedFiles.push_back(changed ? 1 : 0);
            maybePump();
            if (cancelled())
                return Outcome::Cancelled;
        }
    }
    for (qsizetype i = 0; i < judged.size(); ++i)
        if (!hasNew[size_t(i)])
            upToDate_ << judged.at(i);
    // Files taken only so that older versions can go make no version on their own: they go
    // with the files of the destinations that get something new.
    const auto takeToFree = [&](const QString& path) {
        if (!again)
            return false;
        if (!eachOwn)
            return again->takeToFree(path);
        for (qsizetype i = 0; i < judged.size(); ++i)
            if (hasNew[size_t(i)] && again->takeToFreeAt(judged.at(i), path))
                return true;
        return false;
    };
    // The lists of what each destination gets: each judged destination with something new,
    // and (last) a destination without a place of its own, by the last run time.
    struct OwnList {
        QString destination;
        qsizetype judged = -1; // index in judged; -1 by the last run time
        std::unique_ptr<BackupFileList::Writer> writer;
        QString parent; // the folder its last entry was listed under
        qint64 files = 0;
    };
    std::vector<OwnList> own;
    if (ownLists) {
        for (qsizetype i = 0; i < judged.size(); ++i)
            if (hasNew[size_t(i)])
                own.push_back(OwnList{judged.at(i), i, std::make_unique<BackupFileList::Writer>(), {}, 0});
        if (byRunTime)
            own.push_back(OwnList{QString(), -1, std::make_unique<BackupFileList::Writer>(), {}, 0});
        for (size_t k = 0; k < own.size(); ++k)
            if (!own[k].writer->open(work_.path() + QStringLiteral("/delivery%1.lst").arg(k)))
                return fail(QStringLiteral("Could not write the incremental list: ") +
                            own[k].writer->errorString());
    }
    // What the run takes, and whether it takes any file only so that older versions can go.
    std::vector<char> takenFiles(changedFiles.size(), 0);
    qint64 filesChanged = 0;
    bool takesToFree = false;
    {
        size_t number = 0;
        QString folder;
        for (const QString& line : lines) {
            if (BackupFileList::isFolderLine(line)) {
                folder = line.mid(BackupFileList::kFolderTag.size());
                continue;
            }
            const bool changed = changedFiles.at(number) != 0;
            const bool freeing = !changed && takeToFree(BackupFileList::resolve(line, folder));
            takenFiles[number++] = changed || freeing ? 1 : 0;
            filesChanged += changed ? 1 : 0;
            takesToFree = takesToFree || freeing;
        }
    }
    // The log says only what the run does: files taken again go only with a destination
    // that gets something new, so a run that finds nothing new takes none.
    if (takeAllNote_.isEmpty() && again && !again->someFiles().isEmpty() && filesChanged > 0 &&
        (!again->someFilesToFree() || takesToFree))
        obs_.log(again->someFiles() + QStringLiteral(".  Backing up those files again."));
    size_t fileNumber = 0;
    QString folder;
    QString lastParent;
    bool first = true;
    for (const QString& line : lines) {
        if (BackupFileList::isFolderLine(line)) {
            folder = line.mid(BackupFileList::kFolderTag.size());
            continue;
        }
        const QString path = BackupFileList::resolve(line, folder);
        const size_t number = fileNumber++;
        const bool taken = takenFiles.at(number) != 0;
        for (OwnList& list : own) {
            const bool goes = list.judged < 0 ? byTimeAt.at(number) != 0
                                              : newAt.at(number * judgedCount + size_t(list.judged)) != 0 ||
                                                    again->takeToFreeAt(list.destination, path);
            if (!goes)
                continue;
            const QString parent = BackupFileList::parentFolder(path);
            if (list.files == 0 || parent != list.parent) {
                list.writer->writeFolder(parent);
                list.parent = parent;
            }
            list.writer->writeLine(BackupFileList::entryLine(path, parent));
            ++list.files;
        }
        const QString parent = BackupFileList::parentFolder(path);
        if (first || parent != lastParent) {
            const QString folderLine = BackupFileList::kFolderTag + parent;
            all.writeLine(folderLine);
            added.writeLine(folderLine);
            incrementalText_ += folderLine + kCrLf;
            lastParent = parent;
            first = false;
        }
        const QString entry = BackupFileList::entryLine(path, parent);
        all.writeLine(entry);
        incrementalText_ += entry + kCrLf;
        if (taken) {
            added.writeLine(entry);
            ++filesTaken_;
            if (const auto it = aheadSeen_.constFind(path); it != aheadSeen_.constEnd())
                aheadTaken_.insert(path, *it);
            obs_.log(QStringLiteral("Adding Incremental Backup File: ") + path);
        } else {
            obs_.log(QStringLiteral("Skipping Incremental Backup File: ") + path);
        }
        maybePump();
        if (cancelled())
            return Outcome::Cancelled;
    }
    // Both lists are closed, whatever becomes of the first.
    const bool allWritten = all.close();
    const bool addedWritten = added.close();
    if (!allWritten || !addedWritten)
        return fail(QStringLiteral("Could not write the incremental list: ") +
                    (allWritten ? added.errorString() : all.errorString()));
    ownLists_.clear();
    for (size_t k = 0; k < own.size(); ++k) {
        if (!own[k].writer->close())
            return fail(QStringLiteral("Could not write the incremental list: ") +
                        own[k].writer->errorString());
        ownLists_.insert(own[k].destination, work_.path() + QStringLiteral("/delivery%1.lst").arg(k));
        // An e-mail with nothing new by the last run time gets no mail for another's sake.
        if (own[k].judged < 0 && own[k].files == 0)
            upToDate_ << QString();
    }
    if (filesTaken_ == 0 || filesChanged == 0) {
        obs_.log(QStringLiteral("No files have changed since the last backup.  Aborting."));
        return Outcome::NothingChanged;
    }
    return Outcome::Done;
}

BackupRunStages::Outcome BackupRunStages::writeFinalList() {
    QFile source(workList2());
    if (!source.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Could not read the file list: ") + source.errorString());
    QDir().mkpath(in_.dataFolder);
    // The list of this version takes its name only once all of it is on disk: a short or
    // empty list never stands for a version.
    ReplacingFile target(indexFile());
    if (!target.open())
        return fail(target.errorString());
    while (!source.atEnd()) {
        const QByteArray piece = source.read(1 << 20);
        if (piece.isEmpty())
            return fail(QStringLiteral("Could not read the file list: ") + source.errorString());
        if (!target.write(piece.constData(), piece.size()))
            return fail(target.errorString());
    }
    if (!target.commit(0600, QDateTime()))
        return fail(target.errorString());
    return Outcome::Done;
}

void BackupRunStages::passOverInPacking(const QString& path, const QString& why) {
    if (packedOver_.contains(path))
        return;
    packedOver_.insert(path);
    notice(path, why, true);
}

void BackupRunStages::storeAsRead(const QString& path) {
    if (storedAsReadPaths_.contains(path))
        return;
    storedAsReadPaths_.insert(path);
    storedAsRead_ << path + QStringLiteral(": ") + kStoredAsRead;
    notices_ << storedAsRead_.last();
    obs_.log(QStringLiteral("Stored as read ") + storedAsRead_.last());
}

QHash<QString, FileChange::Stamp> BackupRunStages::aheadSeen() const {
    QHash<QString, FileChange::Stamp> seen = aheadSeen_;
    for (const QString& path : packedOver_)
        seen.remove(path);
    // A file stored as read changed while it was read: what was seen of it is not its copy.
    for (const QString& path : storedAsReadPaths_)
        seen.remove(path);
    return seen;
}

QString BackupRunStages::indexWithoutPackedOver() const {
    if (packedOver_.isEmpty() && storedAsReadPaths_.isEmpty())
        return incrementalText_;
    // A file no version of this run holds as it was, or holds only as it was read while it
    // changed, is not in the index: the next run takes it again whatever its times.
    QString text;
    QString folder;
    for (const QString& line : incrementalText_.split(kCrLf, Qt::SkipEmptyParts)) {
        if (BackupFileList::isFolderLine(line))
            folder = line.mid(BackupFileList::kFolderTag.size());
        else if (const QString path = BackupFileList::resolve(line, folder);
                 packedOver_.contains(path) || storedAsReadPaths_.contains(path))
            continue;
        text += line + kCrLf;
    }
    return text;
}

bool BackupRunStages::commitIncrementalIndex() {
    if (in_.BackupType != 1 || incrementalText_.isEmpty())
        return true;
    const QString index = indexWithoutPackedOver();
    QString error;
    if (SetFileIO::writeAtomically(incrementalIndex(), (index + kCrLf).toUtf8(), &error))
        return true;
    obs_.log(QStringLiteral("Could not write ") + incrementalIndex() + QStringLiteral(": ") + error);
    return false;
}

void BackupRunStages::removeIncrementalAdded() {
    QFile::remove(incrementalAddedList());
}

BackupRunStages::Outcome BackupRunStages::runToDelivery() {
    using Stage = Outcome (BackupRunStages::*)();
    const Stage stages[] = {&BackupRunStages::start,
                            &BackupRunStages::collect,
                            &BackupRunStages::applyExcludeFilter,
                            &BackupRunStages::applyIncrementalFilter,
                            &BackupRunStages::writeFinalList,
                            &BackupRunStages::packSingleArchive,
                            &BackupRunStages::encryptSingleArchive};
    for (Stage stage : stages) {
        const Outcome outcome = (this->*stage)();
        if (outcome != Outcome::Done)
            return outcome;
    }
    return Outcome::Done;
}
