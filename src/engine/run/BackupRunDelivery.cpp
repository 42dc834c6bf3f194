// Delivery of a run's files: the timestamp name and the destination loop, and the folder,
// FTP and e-mail destinations.
#include "core/BackupSet.h"
#include "core/DestinationDisk.h"
#include "core/Globals.h"
#include "core/SecretStore.h"
#include "core/SetFileParser.h"
#include "core/VbError.h"
#include "core/VersionFileList.h"
#include "core/WaitUntil.h"
#include "core/modErrHandler.h"
#include "core/modGeneralLog.h"
#include "core/modGeneralPaths.h"
#include "core/modGeneralSetText.h"
#include "engine/ftp/FtpLeftovers.h"
#include "engine/ftp/FtpLogIns.h"
#include "engine/run/BackupRun.h"
#include "engine/run/FileCopy.h"
#include "engine/run/FtpDeliveryMarks.h"
#include "engine/run/ParallelCopy.h"
#include "engine/run/TimestampName.h"
#include "engine/run/frmProcessingLogic.h"
#include "engine/search/BackupFileList.h"
#include "engine/versions/DeliveryPaths.h"
#include "engine/versions/TakeAgain.h"
#include "engine/versions/VersionHolders.h"
#include "mail/modMail.h"
#include "platform/ChangingFiles.h"
#include "platform/Clock.h"
#include "platform/ReplacingFile.h"
#include "platform/RunAside.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

#include <deque>
#include <sys/stat.h>

namespace {

const QString kMoving = QStringLiteral("[Moving files to the backup location]");

bool isFolder(const QString& path) {
    return QFileInfo(path).isDir();
}

// "File not found: F", with why the per-file form F could not be made when that is known.
QString missingForm(const BackupRunStages::PerFileForm& form) {
    QString text = QStringLiteral("File not found: ") + form.delivered;
    if (!form.packError.isEmpty())
        text += QStringLiteral(" (") + form.packError + QLatin1Char(')');
    return text;
}

} // namespace

void BackupRun::deliver() {
    window_.setStatus(kMoving);
    // What a run of the set that ended with its process left in a version folder of its
    // own is named where the user looks.
    for (const QString& note : DeliveryMarker::takeUp(
             LoadedSet.ItemName, SplitLines(CutSection(LoadedSetText, QStringLiteral("<VERSIONS>"),
                                                       QStringLiteral("</VERSIONS>"))))) {
        modGeneral::LogEvent(note);
        window_.ftpNotes << note;
    }
    timestamp_.clear();
    if (LoadedSet.UseTimeStamp) {
        modGeneral::LogEvent(QStringLiteral("Getting Timestamp Information"));
        timestamp_ = TimestampName::distinct(
            TimestampName::make(LoadedSet.TimeStamp.Accurancy, LoadedSet.TimeStamp.TimeStampFormat,
                                LoadedSet.ItemName, Clock::now()),
            SplitLines(
                CutSection(LoadedSetText, QStringLiteral("<VERSIONS>"), QStringLiteral("</VERSIONS>"))));
    }
    testCancel();
    if (LoadedSet.RotationType == 2)
        LoadedSet.CurrentDestination = 1;
    for (counter_ = 1; counter_ <= LoadedSet.DestCount; ++counter_) {
        const int slot = LoadedSet.CurrentDestination;
        if (slot < 0 || slot > kMaxDestinations)
            throw VbError(9, QStringLiteral("Subscript out of range"),
                          QStringLiteral("frmProcessing.RunBackup"));
        const int type = LoadedSet.Destinations[size_t(slot)].Type;
        modGeneral::LogEvent(QStringLiteral("---------Destination: ") + QString::number(slot));
        modGeneral::LogEvent(QStringLiteral("---------Type: ") + QString::number(type));
        testCancel();
        slotInHand_ = slot;
        // Each destination's failure text is its own, and so is what it says of the server.
        FailureReason.clear();
        notesFrom_ = window_.ftpLeft.size();
        unlisted_.clear();
        deliveredSources_.clear();
        leftHere_.clear();
        deliveredArchive_ = false;
        markedList_.clear();
        markedLocation_.clear();
        premarked_.clear();
        linesBefore_ = SplitLines(
            CutSection(LoadedSetText, QStringLiteral("<VERSIONS>"), QStringLiteral("</VERSIONS>")));
        const TakeAgain* rule = stages_ ? stages_->takeAgain().get() : nullptr;
        if (rule && rule->awaySlots().contains(slot)) {
            // It was not there when the run judged what to take: the files it lacks were
            // left to the run after it is back, so this run delivers nothing to it.
            FailureReason = awayReason(LoadedSet.Destinations[size_t(slot)], rule->unreached(slot));
            modGeneral::LogEvent(FailureReason);
            window_.DestinationSucceeded = false;
            if (!afterDestination(slot))
                break;
            continue;
        }
        const QString at = VersionHolders::destinationLocation(LoadedSet.Destinations[size_t(slot)]);
        if (stages_ && (!at.isEmpty() || type == 3) && stages_->upToDate().contains(at)) {
            // Its newest version holds every file as the set is now: no delivery, no version.
            if (!passUpToDate(slot))
                break;
            continue;
        }
        if (const QString why = otherSetsBackupIn(slot); !why.isEmpty()) {
            // Another set's only backup may be the very file: this destination fails alone.
            FailureReason = why;
            modGeneral::LogEvent(FailureReason);
            window_.DestinationSucceeded = false;
            if (!afterDestination(slot))
                break;
            continue;
        }
        switch (type) {
        case 1:
            deliverFolder(slot);
            break;
        case 2:
            deliverFtp(slot);
            break;
        case 3:
            deliverEmail(slot);
            break;
        default:
            // Nothing was delivered: the outcome of an earlier destination is not this one's.
            window_.DestinationSucceeded = false;
            FailureReason =
                QStringLiteral("(Destination%1 = FAILURE: not a folder, FTP or e-mail destination)")
                    .arg(slot);
            break;
        }
        if (!afterDestination(slot))
            break;
    }
}

void BackupRun::recordCopyError(const QString& file, const QString& why) {
    copyErrors_ +=
        QStringLiteral("Error ") + why + QStringLiteral("\r\nFile: ") + file + QStringLiteral("\r\n\r\n");
    window_.DestinationSucceeded = false;
    if (FailureReason.isEmpty())
        FailureReason = QStringLiteral("Could not copy ") + file + QStringLiteral(": ") + why;
}

void BackupRun::passOverHere(const QString& source, const QString& why) {
    stages_->passOverInPacking(source, why);
    if (!leftHere_.contains(source))
        leftHere_ << source;
}

BackupRunStages::PerFileForm BackupRun::perFileForm(const QString& source,
                                                    BackupRunStages::DestinationKind kind) {
    BackupRunStages::PerFileForm form = stages_->makePerFileForm(source, kind);
    if (form.outcome == BackupRunStages::Outcome::Cancelled)
        throw CancelPath{false};
    if (form.passedOver && !leftHere_.contains(source))
        leftHere_ << source;
    // The source itself is delivered: one that is gone or no longer a regular file is
    // passed over here (one that cannot be read, or changes, the copy tells).
    if (!form.passedOver && form.folder.isEmpty() && form.delivered == source && !QFileInfo(source).isFile())
        passOverHere(source, QFileInfo::exists(source) ? QStringLiteral("not a regular file")
                                                       : QStringLiteral("not found"));
    form.passedOver = form.passedOver || leftHere_.contains(source);
    if (form.packFailed)
        window_.DestinationSucceeded = false;
    return form;
}

bool BackupRun::copyFile(const QString& source, const QString& target, QString& why) {
    // New files are flushed together at the end of the destination (see deliverFolder).
    return FileCopy::replace(
        source, target, why, [] { return CancelRequested; }, FileReplace::Flush::NewFilesAtEnd);
}

void BackupRun::copyListToFolder(const QString& B) {
    // This thread reads the list, makes the mirror folders and per-file forms, shows and
    // logs each file; the copies run on a few workers behind it. Their outcomes come back
    // in the list's order, so failures are reported as a copy one by one would.
    ParallelCopy copies;
    struct Pending {
        BackupRunStages::PerFileForm form;
        QString target;
    };
    std::deque<Pending> pending; // the copies added and not yet settled
    std::uint64_t added = 0;
    // Each copy that has ended is noted as delivered, or (when report) its failure is
    // recorded; its per-file form goes.
    const auto settleDone = [&](bool report) {
        for (const ParallelCopy::Done& done : copies.takeDone()) {
            const Pending p = pending.front();
            pending.pop_front();
            if (done.ok) {
                unlisted_.fileWritten(p.target);
                deliveredSources_ << p.form.source;
                if (done.changedWhileRead)
                    stages_->storeAsRead(p.form.source);
            } else if (!CancelRequested && p.form.folder.isEmpty() && !done.passedOver.isEmpty()) {
                // The source could not be taken as it was: named, and the others go on.
                passOverHere(p.form.source, done.passedOver);
            } else if (report && !CancelRequested)
                recordCopyError(p.form.delivered, p.form.packFailed && !p.form.packError.isEmpty()
                                                      ? p.form.packError
                                                      : done.why);
            stages_->removePerFileForm(p.form);
        }
    };
    const auto settle = [&] { settleDone(true); };
    const auto whileWaiting = [&] {
        pump();
        if (CancelRequested)
            copies.stop();
    };
    // However this ends (a cancel, an error), no copy outlives it and no form stays behind.
    const auto leave = qScopeGuard([&] {
        copies.stop();
        copies.waitAll({});
        settleDone(false);
        for (const Pending& p : pending)
            stages_->removePerFileForm(p.form);
    });

    BackupFileList::Reader list(listInHand());
    BackupFileList::Reader::Line line;
    while (list.next(line)) {
        testCancel();
        if (line.kind != BackupFileList::Reader::Kind::File)
            continue;
        const QString S = line.path;
        testCancel();
        if (!QDir::isAbsolutePath(S) ||
            !DeliveryPaths::isPlainRelativePath(DeliveryPaths::relativeParent(S))) {
            // Reported in its place among the copies before it.
            copies.waitAll(whileWaiting);
            settle();
            testCancel();
            recordCopyError(S, QStringLiteral("not a file of this computer"));
            continue;
        }
        const QString M = DeliveryPaths::MakeMirrorFolder(S, B);
        unlisted_.folderMade(M);
        testCancel();
        // The forms waiting for their copies keep the work folder within a few times the
        // largest of them, however slow the destination.
        const qint64 workBytes = stages_->perFileWorkBytes(S);
        if (workBytes > 0) {
            while (!copies.waitForRoom(workBytes, whileWaiting)) {
                settle();
                testCancel();
            }
            settle();
            testCancel();
        }
        const BackupRunStages::PerFileForm form = perFileForm(S, BackupRunStages::DestinationKind::Folder);
        if (form.passedOver) {
            stages_->removePerFileForm(form);
            continue;
        }
        const QString F = form.delivered;
        const QString N = modGeneral::Basename(F);
        window_.setStatus(kMoving + QStringLiteral(" \r\n") + F);
        pump();
        testCancel();
        window_.lngFileSize = QFileInfo(F).size();
        modGeneral::LogEvent(QStringLiteral("Backing Up: ") + F + QStringLiteral(" > ") + M + N);
        pending.push_back(Pending{form, M + N});
        copies.add(++added, F, M + N, whileWaiting, form.bytes);
        settle();
        testCancel();
    }
    copies.waitAll(whileWaiting);
    settle();
}

QString BackupRun::awayReason(const DestinationSlot& d, bool unreached) {
    if (d.Type == 2 && unreached) {
        // What the server answered to the tries when the run began, where it answered.
        QString answer = FtpLogIns::failedAnswer(FtpLogIns::account(d.FTPUser, d.FTPHost, d.FTPPort));
        if (!answer.isEmpty() && !answer.endsWith(QLatin1Char('.')))
            answer += QLatin1Char('.');
        return QStringLiteral("Could not connect to ") + d.FTPHost +
               (answer.isEmpty()
                    ? QStringLiteral(": the server did not answer when the run began.")
                    : QStringLiteral(" in %1 tries when the run began: ").arg(FtpLogIns::kLogInAttempts) +
                          answer) +
               QStringLiteral(" The first run after it answers again gives it what it lacks.");
    }
    if (d.Type == 2)
        return QStringLiteral("Could not open the FTP folder ") + d.FTPFolder + QStringLiteral(" on ") +
               d.FTPHost + QStringLiteral(": the server has no such folder. ") +
               frmProcessingLogic::ftpFolderAdvice();
    if (QFileInfo::exists(QDir::cleanPath(d.LocalFolder)))
        return DestinationDisk::awayReason(LoadedSet.ItemName, d.LocalFolder); // there, but not on its disk
    return d.LocalFolder +
           QStringLiteral(": not found. Connect it again, or take it out of the set's destinations "
                          "in its settings. If you deleted the folder on purpose, create it again, for "
                          "instance with Details of the destination in the set's settings.");
}

void BackupRun::deliverFolder(int slot) {
    const DestinationSlot d = LoadedSet.Destinations[size_t(slot)];
    modGeneral::LogEvent(QStringLiteral("Performing Local/LAN Backup"));
    LoadedSet.ActiveDestination = RunDestination{};
    LoadedSet.ActiveDestination.Type = 1;
    window_.DestinationSucceeded = true;

    const QString cannotCreate = QStringLiteral("Could not create folder: ");
    const QString base = QDir::cleanPath(d.LocalFolder);
    if (d.LocalFolder.isEmpty() || !QDir::isAbsolutePath(base)) {
        // An empty folder or one of the Windows program (D:\Backup) names no folder here.
        FailureReason = cannotCreate + d.LocalFolder;
        window_.DestinationSucceeded = false;
        return;
    }
    if (!QFileInfo::exists(base) &&
        (VersionFileList::hadRunAt(LoadedSet.ItemName, VersionFileList::folderLocation(base)) ||
         VersionFileList::namesFolder(base, SplitLines(CutSection(LoadedSetText, QStringLiteral("<VERSIONS>"),
                                                                  QStringLiteral("</VERSIONS>")))))) {
        // A folder that had runs of the set and is not there is a disk not connected (or a
        // share not mounted), whether or not a version is listed there now (pruning keeps
        // the newest of the kind, which may all lie on the other disk): made anew, it would
        // take the backup onto the disk below and leave the versions on the real one for
        // deleted. Only a first run into a destination makes its folder; one the user
        // deleted on purpose the user makes again (the destination's dialog in the set's
        // settings offers to).
        FailureReason = awayReason(d, false);
        window_.DestinationSucceeded = false;
        return;
    }
    if (!DestinationDisk::onItsDisk(LoadedSet.ItemName, base)) {
        // Not on the disk the folder was chosen on (or, for a set that keeps no note of it,
        // the folder up is the empty mount point of a disk that is away): nothing is made
        // or written on the disk below.
        FailureReason = DestinationDisk::awayReason(LoadedSet.ItemName, d.LocalFolder);
        window_.DestinationSucceeded = false;
        return;
    }
    if (LoadedSet.UseTimeStamp) {
        modGeneral::LogEvent(QStringLiteral("Making Timestamp Folder"));
        if (!isFolder(base)) {
            FailureReason = cannotCreate + d.LocalFolder;
            modGeneral::MakeDir(base);
            if (!isFolder(base)) {
                window_.DestinationSucceeded = false;
                return;
            }
            FailureReason.clear();
        }
        testCancel();
        // A new version never writes into a folder that is there already (one a run that
        // did not end left, or one of the user's): the next name that is free is taken.
        const QStringList lines = SplitLines(
            CutSection(LoadedSetText, QStringLiteral("<VERSIONS>"), QStringLiteral("</VERSIONS>")));
        const QString wanted = timestamp_;
        QStringList there;
        QString stamped;
        bool made = false;
        for (int tries = 0; tries < 1000 && !made; ++tries) {
            stamped = base + QLatin1Char('/') + timestamp_;
            made = QDir().mkdir(stamped);
            const QFileInfo found(stamped);
            if (made || !(found.exists() || found.isSymLink()))
                break;
            there << timestamp_;
            timestamp_ = TimestampName::distinct(wanted, lines, there);
        }
        if (!made || !isFolder(stamped)) {
            FailureReason = cannotCreate + stamped;
            window_.DestinationSucceeded = false;
            return;
        }
        // A run that ends with its process from here on leaves this mark for the next run.
        QString why;
        if (!marker_.begin(LoadedSet.ItemName, stamped, &why))
            modGeneral::LogEvent(QStringLiteral("Could not mark the version folder ") + stamped +
                                 QStringLiteral(" as delivered into: ") + why);
        unlisted_.startFolder(stamped, made);
        LoadedSet.LastFolder = timestamp_;
    } else {
        unlisted_.startFolder(base, false);
        LoadedSet.LastFolder.clear();
    }
    LoadedSet.ActiveDestination.LocalFolder = base + QLatin1Char('/') + timestamp_;
    const QString B = QDir::cleanPath(LoadedSet.ActiveDestination.LocalFolder) + QLatin1Char('/');
    testCancel();
    markBeforeReplacing();
    testCancel();

    if (LoadedSet.Compression != 1) {
        copyListToFolder(B);
    } else {
        testCancel();
        const QString archive = stages_->archivePath();
        const QString N = modGeneral::Basename(archive);
        window_.lngFileSize = QFileInfo(archive).size();
        window_.setStatus(kMoving + QStringLiteral("\r\n") + archive);
        pump();
        modGeneral::LogEvent(QStringLiteral("Backing Up: ") + archive + QStringLiteral(" > ") + B + N);
        // The first run into a destination without timestamp folders makes its folder, as
        // the copies make theirs.
        modGeneral::MakeDir(B);
        QString why;
        if (copyFile(archive, B + N, why)) {
            unlisted_.fileWritten(B + N);
            deliveredArchive_ = true;
        } else if (!CancelRequested)
            recordCopyError(archive, why);
    }
    testCancel();
    // The copies above were renamed into place without a flush each: the destination only
    // counts as delivered once they are on disk. The flush can take long on a slow disk: it
    // runs on a worker while the windows stay alive.
    QString why;
    bool flushed = false;
    RunAside::run([&] { flushed = FileReplace::syncFileSystemOf(B, &why); }, [this] { pump(); });
    if (!flushed) {
        window_.DestinationSucceeded = false;
        if (FailureReason.isEmpty())
            FailureReason = why;
    }
    // A Cancel pressed while the flush ran takes the cancel path, as after every other step.
    testCancel();
}

void BackupRun::deliverFtp(int slot) {
    const DestinationSlot d = LoadedSet.Destinations[size_t(slot)];
    modGeneral::LogEvent(QStringLiteral("Performing FTP Backup"));
    // A port that is no port number ("70000", "21abc" in a set edited by hand) fails this
    // destination alone; an empty one or "0" is 21.
    const QString portText = d.FTPPort.trimmed();
    bool isNumber = portText.isEmpty();
    const int port = isNumber ? 0 : portText.toInt(&isNumber);
    if (!isNumber || port < 0 || port > 65535) {
        FailureReason = QStringLiteral("The port \"") + d.FTPPort +
                        QStringLiteral("\" of the FTP destination ") + d.FTPHost +
                        QStringLiteral(" is no port number (1 to 65535): enter the server's port "
                                       "in the set's FTP destination.");
        modGeneral::LogEvent(FailureReason);
        window_.DestinationSucceeded = false;
        return;
    }
    // What a run that did not end left on this server is taken up first. A timestamp
    // folder that still holds some of it is no new version's folder.
    constexpr int kBudgetMs = 60 * 1000;
    const bool canLogIn = d.FTPPassLocked.isEmpty() || d.FTPUser.isEmpty();
    const QStringList lines =
        SplitLines(CutSection(LoadedSetText, QStringLiteral("<VERSIONS>"), QStringLiteral("</VERSIONS>")));
    QStringList holding;
    const FtpLeftovers::Place server{d.FTPHost, d.FTPPort, d.FTPUser, d.FTPFolder};
    if (canLogIn && FtpLeftovers::pending(server)) {
        holding = FtpLeftovers::cleanUp(server, d.FTPPass, d.FTPPassive, kBudgetMs);
        // What the server would not let go of stays there; the run says so where the user
        // looks.
        if (FtpLeftovers::pending(server)) {
            const QString note =
                QStringLiteral("Hidden files an earlier run left on the FTP server could not be "
                               "removed; a later run tries again (the log names them)");
            modGeneral::LogEvent(note);
            window_.ftpNotes << note;
            window_.ftpLeft << note;
        }
        testCancel();
    }
    UnlistedVersion::FtpPlace place;
    place.host = d.FTPHost;
    place.port = d.FTPPort;
    place.user = d.FTPUser;
    place.password = d.FTPPass;
    place.folder = d.FTPFolder;
    place.passive = d.FTPPassive;
    if (canLogIn) {
        // The version folders a run of the set made here and never recorded: those that
        // stay are named, the empty folders it made go.
        const FtpDeliveryMarks::Outcome marks =
            FtpDeliveryMarks::takeUp(LoadedSet.ItemName, lines, place, kBudgetMs);
        for (const QString& note : marks.notes)
            window_.ftpNotes << note;
        holding += marks.stillThere;
        testCancel();
    }
    // A timestamp folder that still holds what such a run left is no new version's folder.
    // Only then does this destination's folder take another name than the run's others.
    if (LoadedSet.UseTimeStamp && holding.contains(timestamp_))
        timestamp_ = TimestampName::distinct(timestamp_, lines, holding);
    RunDestination active;
    active.Type = 2;
    active.FTPHost = d.FTPHost;
    active.FTPUser = d.FTPUser;
    active.FTPPass = d.FTPPass;
    active.FTPFolder = LoadedSet.UseTimeStamp ? d.FTPFolder + QLatin1Char('/') + timestamp_ : d.FTPFolder;
    active.FTPPort = d.FTPPort;
    LoadedSet.ActiveDestination = active;
    if (!d.FTPPassLocked.isEmpty() && !d.FTPUser.isEmpty()) {
        // Logging in without it could only fail, or lock the account.
        FailureReason = SecretStore::unreadableReason(QStringLiteral("FTP password of destination ") +
                                                      QString::number(slot));
        modGeneral::LogEvent(FailureReason);
        window_.DestinationSucceeded = false;
        return;
    }
    window_.DestinationSucceeded = true;
    // From here on an unexpected error ends the run.
    try {
        clsFtpClient* client = window_.m_ftpClient.data();
        if (!client) {
            testCancel();
            throw VbError(91, QStringLiteral("Object variable or With block variable not set"),
                          QStringLiteral("frmProcessing.RunBackup"));
        }
        client->setFtpServer(d.FTPHost);
        // The run's one client serves every destination: each sets its own port, 21 where
        // it names none (or "0"), never the one an earlier destination set.
        client->setRemotePort(port > 0 ? port : 21);
        // A destination without a user name logs in anonymously, whatever an earlier
        // destination of the run used.
        client->setUsername(d.FTPUser);
        client->setPassword(d.FTPUser.isEmpty() ? QString() : d.FTPPass);
        client->setTimeOut(60);
        window_.beginFtpDestination(); // what an earlier destination found is another server's
        window_.ftpFoldersMade.clear();
        window_.ftpFilesWritten.clear();
        // Once the run has made the version folder, a run that ends with its process from
        // there on leaves a mark of it, and of each folder it made, for the next run.
        if (LoadedSet.UseTimeStamp) {
            window_.onFtpFolderMade = [this, d](const QString& folder) { markFtpFolder(d, folder); };
            takeOwnFtpVersionFolder(d, place, lines, holding);
        }
        const auto unhook = qScopeGuard([this] {
            window_.onFtpFolderMade = nullptr;
            window_.onFtpVersionFolderTaken = nullptr;
        });
        unlisted_.startFtp(place, LoadedSet.UseTimeStamp ? timestamp_ : QString());
        markBeforeReplacing();
        testCancel();

        if (LoadedSet.Compression != 1) {
            BackupFileList::Reader list(listInHand());
            BackupFileList::Reader::Line line;
            while (list.next(line)) {
                testCancel();
                if (line.kind != BackupFileList::Reader::Kind::File)
                    continue;
                const QString S = line.path;
                const QString R = DeliveryPaths::relativeParent(S);
                if (!QDir::isAbsolutePath(S) || !DeliveryPaths::isPlainRelativePath(R)) {
                    FailureReason = QStringLiteral("Cannot upload ") + S +
                                    QStringLiteral(": not a file of this computer");
                    window_.DestinationSucceeded = false;
                    break;
                }
                testCancel();
                const BackupRunStages::PerFileForm form =
                    perFileForm(S, BackupRunStages::DestinationKind::Ftp);
                if (form.passedOver) {
                    stages_->removePerFileForm(form);
                    continue;
                }
                const QString F = form.delivered;
                const QFileInfo info(F);
                if (!info.isFile()) {
                    FailureReason = missingForm(form);
                    throw VbError(53, FailureReason, QStringLiteral("frmProcessing.RunBackup"));
                }
                // The source itself goes up: one written to meanwhile is not this version's.
                const bool plainSource = form.folder.isEmpty();
                struct stat seen {};
                if (plainSource && ::stat(QFile::encodeName(S).constData(), &seen) != 0)
                    seen = {};
                window_.lngFileSize = info.size();
                QString folder = R;
                if (LoadedSet.UseTimeStamp)
                    folder = R.isEmpty() ? timestamp_ : timestamp_ + QLatin1Char('/') + R;
                // An upload that breaks off may have written over the copy already; one
                // that never came to the file's own name left the earlier copy whole.
                deliveredSources_ << S;
                window_.ftpSourceFile = S;
                window_.ftpNameTouched = false;
                // A source written to while it went up goes up again (its copy is replaced
                // only once the new one is whole), and stays as its last upload read it when
                // it changed each time.
                for (int reads = 1;; ++reads) {
                    window_.FtpUploaded = false;
                    while (!window_.FtpUploaded && !CancelRequested) {
                        window_.ConnectFTP();
                        window_.UploadFile(F, folder);
                        window_.DisconnectFTP();
                        // A failed step is not made good by trying the same file again.
                        if (!window_.DestinationSucceeded)
                            break;
                    }
                    if (!plainSource || !window_.FtpUploaded || !window_.DestinationSucceeded ||
                        CancelRequested)
                        break;
                    struct stat now {};
                    const bool there = ::stat(QFile::encodeName(S).constData(), &now) == 0;
                    if (there && now.st_size == seen.st_size && now.st_mtim.tv_sec == seen.st_mtim.tv_sec &&
                        now.st_mtim.tv_nsec == seen.st_mtim.tv_nsec)
                        break;
                    if (!there || reads >= ChangingFiles::kReadTries) {
                        stages_->storeAsRead(S);
                        break;
                    }
                    seen = now;
                    window_.lngFileSize = now.st_size;
                }
                if (!window_.ftpNameTouched)
                    deliveredSources_.removeLast();
                if (plainSource && !window_.DestinationSucceeded && !window_.ftpNameTouched &&
                    !CancelRequested) {
                    // The source went before its upload could read it (during a pause before
                    // a log-in, say): nothing of it reached its name on the server. Passed
                    // over as in every other packing; the other files go on.
                    const QString why = FileCopy::unreadableText(S);
                    if (!why.isEmpty()) {
                        passOverHere(S, why);
                        FailureReason.clear();
                        window_.ftpStepFailure.clear();
                        window_.DestinationSucceeded = true;
                    }
                }
                testCancel();
                stages_->removePerFileForm(form);
                testCancel();
                if (!window_.DestinationSucceeded)
                    break; // the destination has failed: the other files wait for the next run
            }
        } else {
            const QString archive = stages_->archivePath();
            const QFileInfo info(archive);
            if (!info.isFile())
                throw VbError(53, QStringLiteral("File not found: ") + archive,
                              QStringLiteral("frmProcessing.RunBackup"));
            window_.lngFileSize = info.size();
            deliveredArchive_ = true; // an upload that breaks off may have written over it
            window_.ftpSourceFile.clear();
            window_.ftpNameTouched = false;
            window_.ConnectFTP();
            window_.UploadFile(archive, LoadedSet.UseTimeStamp ? timestamp_ : QString());
            window_.DisconnectFTP();
            deliveredArchive_ = window_.ftpNameTouched;
        }
        // A Cancel or the end of the program takes back what the upload left (cancel path).
        testCancel();
        // A broken upload's part-written file does not stay on the server.
        window_.RemoveStrandedParts();
        window_.noteLeftParts();
        testCancel();
        // The version's own folder, whatever folder below it the last file went to.
        LoadedSet.LastFolder = LoadedSet.UseTimeStamp ? timestamp_ : QString();
    } catch (const CancelPath&) {
        throw;
    } catch (...) {
        modErrHandler::ErrorInCaught(QStringLiteral("frmProcessing.RunBackup"));
        if (FailureReason.isEmpty() && !CancelRequested)
            FailureReason = slotPart(slot, QStringLiteral("FAILURE"));
        throw CancelPath{true};
    }
}

void BackupRun::markFtpFolder(const DestinationSlot& d, const QString& folder) {
    if (timestamp_.isEmpty())
        return;
    QString why;
    if (folder == timestamp_) {
        // The version folder, made by this run: only such a folder is marked, as on a folder
        // destination.
        if (marker_.begin(
                LoadedSet.ItemName,
                DeliveryMarker::FtpFolder{d.FTPHost, d.FTPPort, d.FTPUser, d.FTPFolder, folder, {folder}},
                &why))
            return;
    } else {
        if (!marker_.holdsFtpMark() || !folder.startsWith(timestamp_ + QLatin1Char('/')))
            return;
        if (marker_.addMade(folder, &why))
            return;
    }
    modGeneral::LogEvent(QStringLiteral("Could not mark the folder ") + folder +
                         QStringLiteral(" on the FTP server as made by this run: ") + why);
}

void BackupRun::deliverEmail(int slot) {
    (void)slot;
    modGeneral::LogEvent(QStringLiteral("Performing Email Backup"));
    testCancel();
    LoadedSet.ActiveDestination = RunDestination{};
    LoadedSet.ActiveDestination.Type = 3;
    window_.DestinationSucceeded = true;

    std::vector<BackupRunStages::PerFileForm> forms;
    QString attachments;
    if (LoadedSet.Compression != 1) {
        BackupFileList::Reader list(listInHand());
        BackupFileList::Reader::Line line;
        while (list.next(line)) {
            testCancel();
            if (line.kind != BackupFileList::Reader::Kind::File)
                continue;
            const QString S = line.path;
            testCancel();
            BackupRunStages::PerFileForm form = perFileForm(S, BackupRunStages::DestinationKind::Email);
            if (form.passedOver) {
                stages_->removePerFileForm(form);
                continue;
            }
            const QFileInfo info(form.delivered);
            if (!info.isFile()) {
                FailureReason = missingForm(form);
                throw CancelPath{true};
            }
            window_.lngFileSize = info.size();
            if (!attachments.isEmpty())
                attachments += QStringLiteral("\r\n");
            attachments += form.delivered;
            forms.push_back(form);
            pump();
            testCancel();
        }
    } else {
        attachments = stages_->archivePath();
        window_.lngFileSize = QFileInfo(attachments).size();
    }

    testCancel();
    window_.setStatus(QStringLiteral("Connecting to mail server"));
    pump();
    modGeneral::LogEvent(QStringLiteral("Sending Mail"));
    // A test mail under way (someone pressed Test) ends within its time-out; the backup
    // mail goes out after it rather than fail.
    while (modMail::SendActive()) {
        waitUntil([] { return !modMail::SendActive() || CancelRequested; }, 1000);
        testCancel();
    }
    // The run reads its own send's end: a test mail that ends meanwhile is not this one.
    const MailSendHandle send = modMail::StartMailSend(false, attachments);
    {
        // However the wait is left (Cancel, an error), a send still under way ends with
        // it: the cancelled mail never reaches the server, and its time-out can never
        // fail or cancel a later run.
        const auto abandonUnfinished = qScopeGuard([&send]() noexcept {
            try {
                modMail::AbandonMailSend(send);
            } catch (...) {
                // runs while the cancel unwinds: nothing may escape
            }
        });
        while (!send->MailDone) {
            waitUntil([&send] { return send->MailDone || CancelRequested; }, 1000);
            testCancel();
        }
    }
    for (const BackupRunStages::PerFileForm& form : forms) {
        stages_->removePerFileForm(form);
        testCancel();
        pump();
    }
    testCancel();
    if (!send->MailSucceeded)
        window_.DestinationSucceeded = false;
}
