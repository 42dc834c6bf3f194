// The restore run: brings back the files of the restore list from one archive version,
// kept in a folder or on an FTP server, to their previous location or into a new folder.
#include "core/BackupSet.h"
#include "core/Globals.h"
#include "core/RestoreHandOver.h"
#include "core/SetFileIO.h"
#include "core/SetFileParser.h"
#include "core/VbError.h"
#include "core/modGeneralLog.h"
#include "core/modGeneralPaths.h"
#include "core/modGeneralSetText.h"
#include "core/xfileExists.h"
#include "crypto/modHEX.h"
#include "engine/ftp/FtpLogIns.h"
#include "engine/run/RunLeftovers.h"
#include "engine/run/RunObserver.h"
#include "engine/versions/DeliveryPaths.h"
#include "engine/versions/VersionReader.h"
#include "ftp/clsFtpClient.h"
#include "platform/AppPaths.h"
#include "platform/ReplacingFile.h"
#include "platform/TextCodec.h"
#include "restore/RestoreGlobals.h"
#include "restore/RestorePorts.h"
#include "restore/RestoreRunner.h"
#include "restore/RestoreWork.h"
#include "restore/VersionChain.h"
#include "restore/cUnzip.h"
#include "restore/frmRestoringLogic.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <sys/stat.h>

namespace {

constexpr int kBucketLines = 500;
const QString kCrLf = QStringLiteral("\r\n");

// A 16-bit number read from a hand-over text; -1 when it is none.
int smallNumber(const QString& text) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok && n >= -32768 && n <= 32767 ? n : -1;
}

} // namespace

RestoreRunner::RestoreRunner(frmRestoringLogic& window) : w_(window) {}

bool RestoreRunner::cancelPending() const {
    return CancelRequested;
}

void RestoreRunner::status(const QString& text, bool pump) {
    w_.setStatus(text);
    if (pump)
        pumpEvents();
}

void RestoreRunner::pumpEvents() {
    // Events run at least every 20 ms, which keeps the window, its buttons and timers
    // alive; a long list of small files is not held up by a repaint for each of them.
    if (sincePump_.isValid() && sincePump_.elapsed() < 20)
        return;
    RestoreWork::pumpEvents();
    sincePump_.restart();
}

void RestoreRunner::archiveNotFound(const QString& stored) {
    for (qsizetype index = partBegin_; index < partEnd_; ++index)
        notRestored_ << entries_.at(index) + QStringLiteral(" (in ") + stored + QLatin1Char(')');
}

void RestoreRunner::fail(const QString& what, const QString& why) {
    failed_ << what + QStringLiteral(" (") + why + QLatin1Char(')');
    modGeneral::LogEvent(QStringLiteral("Restore failed: ") + what + QStringLiteral(" (") + why +
                         QLatin1Char(')'));
}

QString RestoreRunner::chosenNoLongerListed() const {
    const RestoreHandOver chosen = w_.handOver();
    if (chosen.made.isEmpty())
        return {}; // not known which of a place's versions it is: taken as it was handed on
    QList<VersionReader::Row> rows;
    try {
        rows = VersionReader::rowsOf(setName_);
    } catch (...) {
        return {}; // the list cannot be read: the restore goes by the version as handed on
    }
    const QString location = RestorePaths::versionLocation(chosen);
    for (const VersionReader::Row& row : std::as_const(rows)) {
        const RestoreHandOver listed = VersionReader::handOverOf(row, setName_);
        if (listed.made == chosen.made && listed.archivePath == chosen.archivePath &&
            listed.zip == chosen.zip && listed.enc == chosen.enc &&
            RestorePaths::versionLocation(listed) == location)
            return {};
    }
    return QStringLiteral("the version chosen is no longer listed: a run that ended since took its place, or "
                          "it was removed; choose the version again");
}

bool RestoreRunner::readRestoreList() {
    status(QStringLiteral("[Building Restore List]"), false);
    const QString path = RestorePaths::restoreListPath(setName_);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(path, QStringLiteral("the restore list could not be read"));
        return true;
    }
    QElapsedTimer sincePump;
    sincePump.start();
    int lineCount = 0;
    // Every line is taken, however long the list: each chosen file is restored or named.
    while (!file.atEnd()) {
        ++lineCount;
        QByteArray bytes = file.readLine();
        if (bytes.endsWith('\n'))
            bytes.chop(1);
        if (bytes.endsWith('\r'))
            bytes.chop(1);
        const QString line = TextCodec::decode(bytes);
        if (!line.isEmpty() && line != QLatin1String(" "))
            entries_ << line;
        if (cancelPending())
            return false;
        if (sincePump.elapsed() >= 20) {
            RestoreWork::pumpEvents();
            sincePump.restart();
        }
        if (lineCount == kBucketLines) {
            w_.setStatus(advanceStatusDots(w_.statusText()));
            lineCount = 0;
        }
    }
    return !cancelPending();
}

void RestoreRunner::run() {
    if (cancelPending()) {
        cancelExit();
        return;
    }
    setName_ = w_.setName;
    takeSet();
    started_ = true;
    modGeneral::LogEvent(QStringLiteral("======================Performing Restore======================"));
    modGeneral::LogEvent(QStringLiteral("Name: ") + setName_);
    modGeneral::LogEvent(QStringLiteral("Type: ") + w_.gType);
    modGeneral::LogEvent(QStringLiteral("Compression: ") + w_.txtZip);
    modGeneral::LogEvent(QStringLiteral("Encryption: ") + w_.txtEnc);
    ReplaceAnswer = ReplaceAnswers::kNone;
    if (w_.gType == QLatin1String("2")) {
        const FtpDetails::Parts p = FtpDetails::split(w_.gDetals);
        modGeneral::LogEvent(QStringLiteral("Host: ") + p.host);
        modGeneral::LogEvent(QStringLiteral("User: ") + p.user);
        modGeneral::LogEvent(QStringLiteral("Folder: ") + p.folder);
        modGeneral::LogEvent(QStringLiteral("Port: ") + p.port);
    } else if (w_.gType == QLatin1String("1")) {
        modGeneral::LogEvent(QStringLiteral("Backup Folder: ") + w_.gDetals);
    }

    if (!readRestoreList()) {
        cancelExit();
        return;
    }

    // The files come from the version the user chose, or from none: a run that ended
    // meanwhile may have replaced its line, and its place without timestamp folders then
    // holds that run's copies.
    if (const QString gone = chosenNoLongerListed(); !gone.isEmpty()) {
        modGeneral::LogEvent(QStringLiteral("The version chosen is no longer listed"));
        for (const QString& entry : std::as_const(entries_))
            fail(entry, gone);
        end();
        return;
    }

    previousLocation_ = w_.gNewFolder.isEmpty();
    targetFolder_ = RestorePaths::withSlash(w_.gNewFolder);
    if (!makeWorkFolder()) {
        end();
        return;
    }

    // An incremental version stands for the set as it was: each file comes from the newest
    // version up to the chosen one that holds it. The entries are taken part by part.
    const VersionChain::Plan plan = VersionChain::plan(w_.handOver(), entries_);
    entries_.clear();
    for (const VersionChain::Part& part : plan.parts)
        entries_ << part.entries;
    unavailable_ = plan.unavailable;
    writtenOver_ = plan.writtenOver;
    qsizetype begin = 0;
    for (qsizetype i = 0; i < plan.parts.size(); ++i) {
        const VersionChain::Part& part = plan.parts[i];
        partBegin_ = begin;
        partEnd_ = begin + part.entries.size();
        begin = partEnd_;
        // The chosen version alone is taken even with nothing to restore, as it always was.
        if (part.entries.isEmpty() &&
            (i > 0 || plan.parts.size() > 1 || !plan.unavailable.isEmpty() || !plan.writtenOver.isEmpty()))
            continue;
        if (!part.unreadable.isEmpty()) {
            for (const QString& entry : part.entries)
                fail(entry, part.unreadable);
            current_ = partEnd_;
            continue;
        }
        const Step step = restorePart(part.version, i == 0);
        if (step == Step::Cancel) {
            cancelExit();
            return;
        }
        if (promptCancelled_)
            break;
    }
    end();
}

RestoreRunner::Step RestoreRunner::restorePart(const RestoreHandOver& version, bool chosen) {
    part_ = version;
    current_ = partBegin_;
    mode_ = smallNumber(version.zip);
    encrypted_ = smallNumber(version.enc) == 1;
    password_ = version.bfPass;
    if (!chosen) {
        modGeneral::LogEvent(
            QStringLiteral("Restoring %1 file(s) from an older version").arg(partEnd_ - partBegin_));
        modGeneral::LogEvent(QStringLiteral("Compression: ") + version.zip);
        modGeneral::LogEvent(QStringLiteral("Encryption: ") + version.enc);
    }
    if (version.type == QLatin1String("2")) {
        const FtpDetails::Parts p = FtpDetails::split(version.details);
        w_.ftpHost_ = p.host;
        w_.ftpUser_ = p.user;
        w_.ftpPassword_ = p.password;
        w_.ftpFolder_ = p.folder;
        w_.ftpPort_ = p.port;
        if (!chosen) {
            modGeneral::LogEvent(QStringLiteral("Host: ") + p.host);
            modGeneral::LogEvent(QStringLiteral("Folder: ") + p.folder);
        }
    } else if (!chosen) {
        modGeneral::LogEvent(QStringLiteral("Backup Folder: ") + version.details);
    }

    if (smallNumber(version.type) == 1) {
        status(QStringLiteral("[Restoring from Local/Lan]"), true);
        if (cancelPending())
            return Step::Cancel;
        modGeneral::LogEvent(QStringLiteral("---------Restoring from Local/LAN---------"));
        versionFolder_ = RestorePaths::withSlash(version.details);
        ftp_ = false;
    } else {
        status(QStringLiteral("[Restoring from FTP]"), true);
        modGeneral::LogEvent(QStringLiteral("-----------Performing FTP Restore--------------"));
        if (cancelPending())
            return Step::Cancel;
        if (chosen || !w_.mFTP) {
            if (w_.mFTP)
                w_.mFTP->deleteLater();
            w_.mFTP = new clsFtpClient(&w_);
        }
        versionFolder_ = RestorePaths::withSlash(w_.ftpFolder_);
        ftp_ = true;
    }

    if (mode_ == 0 || mode_ == 2)
        return perFileRoad();
    if (mode_ == 1)
        return singleArchiveRoad();
    if (partEnd_ > partBegin_)
        fail(version.details, QStringLiteral("the version's packing is not known: ") + version.zip);
    current_ = partEnd_;
    return Step::End;
}

void RestoreRunner::takeSet() {
    // The set's record as it stands now: never another set that the main window loaded
    // after the version was chosen.
    if (LoadedSet.ItemName == setName_ && !LoadedSet.InvalidFile) {
        w_.restoreSet_ = LoadedSet;
        return;
    }
    w_.restoreSet_ = BackupSet{};
    w_.restoreSet_.ItemName = setName_;
    try {
        const SetFileIO::ReadResult r = SetFileIO::readText(SetFileIO::setFilePath(setName_));
        if (r.ok && !r.text.isEmpty())
            w_.restoreSet_ = ParseSetText(r.text).set;
    } catch (...) {
        // A set file that cannot be read: the version's own values carry the restore.
    }
}

void RestoreRunner::releaseClient() {
    w_.timStatus.stop();
    w_.timFTP.stop();
    if (w_.mFTP) {
        clsFtpClient* client = w_.mFTP.data();
        w_.mFTP.clear();
        client->deleteLater();
    }
}

bool RestoreRunner::makeWorkFolder() {
    // What a run or restore that ended with its process left goes first; then this
    // restore's own folder, which nobody else can enter.
    RunLeftovers::remove([](const std::function<void()>& walk) { RestoreWork::runAside(walk); });
    if (!work_.create(AppPaths::tmpFolder(), QString::fromLatin1(PrivateWorkFolder::kRestorePrefix))) {
        fail(AppPaths::tmpFolder(), work_.errorString());
        return false;
    }
    tmp_ = work_.path();
    return true;
}

void RestoreRunner::resetTmp() {
    // This restore's work folder with every copy in it; then the program's tmp folder,
    // only when nothing is left in it.
    work_.remove();
    QDir().rmdir(AppPaths::tmpFolder());
    QDir().mkpath(AppPaths::tmpFolder());
}

QString RestoreRunner::summaryLists(bool stopped) const {
    QString text;
    const auto add = [&text](const QString& header, const QStringList& lines) {
        if (lines.isEmpty())
            return;
        QString list;
        for (const QString& line : lines)
            list += line + kCrLf;
        text += kCrLf + header + kCrLf + list;
        modGeneral::LogEvent(header + kCrLf + list);
    };
    // The reasons first: they must be in view when the window shows the outcome.
    add(QStringLiteral("The following files could not be restored:"), failed_);
    add(QStringLiteral("The following files could not be restored (file not found error):"), notRestored_);
    add(QStringLiteral("The following files are not available: no version up to the chosen one "
                       "holds them any longer:"),
        unavailable_);
    add(QStringLiteral("The following files are not available: a later run was writing over their copies:"),
        writtenOver_);
    add(QStringLiteral("The following files were not replaced: the question whether to replace them was "
                       "not answered:"),
        unanswered_);
    add(QStringLiteral("The following files were kept as they were (not replaced), as chosen:"), kept_);
    if (stopped)
        add(QStringLiteral("The following files were not restored (the restore was cancelled):"),
            entries_.mid(std::min(current_, entries_.size())));
    return text;
}

void RestoreRunner::notePlaced(const QString& target) {
    struct stat st {};
    if (::lstat(QFile::encodeName(target).constData(), &st) == 0 && !unflushed_.contains(quint64(st.st_dev)))
        unflushed_.insert(quint64(st.st_dev), QFileInfo(target).path());
}

void RestoreRunner::flushPlaced() {
    for (auto it = unflushed_.cbegin(); it != unflushed_.cend(); ++it) {
        QString error;
        bool ok = false;
        const QString folder = it.value();
        RestoreWork::runAside([&] { ok = FileReplace::syncFileSystemOf(folder, &error); });
        if (!ok)
            fail(folder, error);
    }
    unflushed_.clear();
}

void RestoreRunner::cancelExit() {
    resetTmp();
    flushPlaced();
    releaseClient();
    if (!started_)
        return; // cancelled before it began: nothing to tell
    // What was and was not restored, where the user looks: the window (when the cancel
    // did not close it) and the log.
    const QString head =
        QStringLiteral("Restore cancelled: %1 of %2 files were restored.").arg(placed_).arg(chosenCount());
    modGeneral::LogEvent(head);
    w_.setStatus(head + summaryLists(true));
    modGeneral::LogEvent(QStringLiteral("================Restore Cancelled=============="));
    w_.showRunCancelled();
}

QString RestoreRunner::finishedHead() const {
    QString text = QStringLiteral("Finished: %1 of %2 files were restored").arg(placed_).arg(chosenCount());
    if (const qsizetype notReplaced = kept_.size() + unanswered_.size())
        text += QStringLiteral("; %1 kept as they were (not replaced)").arg(notReplaced);
    return text + QLatin1Char('.');
}

void RestoreRunner::end() {
    resetTmp();
    flushPlaced();
    // Success: every chosen file was placed, or kept as it was because the user said so.
    const bool whole = failed_.isEmpty() && notRestored_.isEmpty() && unavailable_.isEmpty() &&
                       writtenOver_.isEmpty() && !promptCancelled_ && unanswered_.isEmpty();
    QString text;
    if (whole && kept_.isEmpty()) {
        text = QStringLiteral("Done!");
    } else {
        text = finishedHead();
        modGeneral::LogEvent(text);
        text += summaryLists(promptCancelled_);
    }
    w_.setStatus(text);
    modGeneral::LogEvent(QStringLiteral("================Restore Complete=============="));
    w_.showRunEnded(whole, !kept_.isEmpty());
    w_.tmrClose_Timer();
    releaseClient();
}

RestoreRunner::Paths RestoreRunner::pathsFor(const QString& entry, bool perFileArchive) const {
    Paths p;
    p.relative = RestorePaths::relativePart(entry);
    if (p.relative.isEmpty())
        return p;
    p.stored = versionFolder_ + p.relative;
    p.staging = tmp_ + QLatin1Char('/') + p.relative;
    p.target = previousLocation_ ? entry : targetFolder_ + p.relative;
    if (perFileArchive) {
        p.stored += QStringLiteral(".zip");
        p.staging += QStringLiteral(".zip");
        p.target += QStringLiteral(".zip");
    }
    if (encrypted_) {
        p.stored += QStringLiteral(".bf");
        p.staging += QStringLiteral(".bf");
        p.target += QStringLiteral(".bf");
    }
    return p;
}

bool RestoreRunner::targetFolderUsable(const QString& entry) {
    if (previousLocation_ || targetFolder_.startsWith(QLatin1Char('/')))
        return true;
    fail(entry, QStringLiteral("the folder to restore into is not an absolute path: ") + w_.gNewFolder);
    return false;
}

bool RestoreRunner::storedExists(const QString& stored) const {
    // A version folder of the Windows program (D:\Backups\...) is no path here.
    return versionFolder_.startsWith(QLatin1Char('/')) && xfileExists::FileExists(stored);
}

bool RestoreRunner::copyStored(const QString& stored, const QString& staging) {
    modGeneral::LogEvent(QStringLiteral("Restoring File: ") + stored + QStringLiteral(" > ") + staging);
    QString error;
    bool ok = false;
    RestoreWork::runAside(
        [&](const std::atomic<bool>& stop) {
            // A staging copy is flushed only where it ends up (see place()).
            ok = FileReplace::copyFile(
                stored, staging, &error, [&stop] { return RestoreWork::holdOrStop(stop); },
                FileReplace::Flush::NewFilesAtEnd);
        },
        [this] { return cancelPending(); });
    if (!ok && !cancelPending())
        fail(stored, error);
    return ok;
}

bool RestoreRunner::decrypt(QString& staging, QString* target, const QString& what) {
    modGeneral::LogEvent(QStringLiteral("Decrypting File"));
    QString plain = staging;
    plain.chop(3);
    try {
        bool found = true;
        const QString source = staging;
        const QString key = password_;
        RestoreWork::runAside(
            [&](const std::atomic<bool>& stop) {
                found = modHEX::DecryptFile(source, plain, key, [&stop](qint64, qint64) {
                    if (RestoreWork::holdOrStop(stop))
                        throw VbError(18, QStringLiteral("User interrupt occurred"));
                });
            },
            [this] { return cancelPending(); });
        if (!found)
            throw VbError(53, QStringLiteral("File not found"));
    } catch (...) {
        if (!cancelPending())
            fail(what, SetText::currentExceptionText());
        QFile::remove(staging);
        return false;
    }
    QFile::remove(staging);
    staging = plain;
    if (target)
        target->chop(3);
    return true;
}

bool RestoreRunner::unpack(const QString& archive, bool perFile, const QString& what,
                           const QStringList& chosen) {
    cUnzip unzip;
    unzip.setZipFile(archive);
    unzip.setUnzipFolder(QFileInfo(archive).path());
    unzip.setUseFolderNames(!perFile);
    unzip.setOverwriteExisting(true);
    unzip.FlushWritten = false; // staging copies: flushed only where they end up
    status(QStringLiteral("Status: Unzipping Files..."), true);
    modGeneral::LogEvent(perFile && !ftp_ ? QStringLiteral("Unzipping File")
                                          : QStringLiteral("Unzipping Files"));
    const auto failed = [&] {
        fail(what, unzip.LastError().isEmpty()
                       ? QStringLiteral("the archive could not be unpacked")
                       : unzip.LastError().replace(QLatin1Char('\n'), QLatin1String("; ")));
    };
    bool ok = true;
    try {
        // A cancel seen while the layer works stops it between entries; a stopped unpack is
        // the cancel, not a failure.
        const auto unzipStoppable = [&] {
            RestoreWork::runAside(
                [&](const std::atomic<bool>& stop) {
                    unzip.StopRequested = [&stop] { return RestoreWork::holdOrStop(stop); };
                    unzip.Unzip();
                },
                [this] { return cancelPending(); });
            if (unzip.LastResult() == 0)
                return true;
            if (!cancelPending())
                failed();
            return false;
        };
        if (perFile) {
            ok = unzipStoppable();
        } else {
            // Of the single archive only the chosen files: the others never leave it, so
            // no copy of them, decrypted or not, is ever written here. The layer takes a
            // bounded list of names, so a long choice goes in parts.
            RestoreWork::runAside([&] { unzip.Directory(); });
            if (unzip.LastResult() != 0) {
                failed();
                ok = false;
            }
            const QSet<QString> wanted(chosen.cbegin(), chosen.cend());
            QList<qint32> picked;
            for (qint32 i = 1; ok && i <= unzip.FileCount(); ++i) {
                const QString folder = unzip.FileDirectory(i);
                const QString name =
                    folder.isEmpty() ? unzip.Filename(i) : folder + QLatin1Char('/') + unzip.Filename(i);
                if (wanted.contains(name))
                    picked << i;
            }
            constexpr qsizetype kPart = mUnzip::kNameSlots - 1;
            for (qsizetype from = 0; ok && from < picked.size(); from += kPart) {
                for (qint32 i = 1; i <= unzip.FileCount(); ++i)
                    unzip.setFileSelected(i, false);
                for (qsizetype k = from; k < std::min(picked.size(), from + kPart); ++k)
                    unzip.setFileSelected(picked[k], true);
                ok = unzipStoppable();
            }
        }
    } catch (...) {
        fail(what, SetText::currentExceptionText());
        ok = false;
    }
    status(QStringLiteral("Status: Finished Extracting ") + modGeneral::GetPathLeaf(archive), false);
    QFile::remove(archive);
    return ok;
}

void RestoreRunner::serverUnreachable(const QString& stored, qsizetype next, bool perFileArchive,
                                      Fetch fetched) {
    const QString why = fetched == Fetch::NoLogIn ? noLogIn_.value(serverKey())
                        : fetched == Fetch::Refused
                            ? FtpLogIns::refusedText(w_.ftpUser_, w_.ftpHost_, w_.ftpPort_)
                            : QStringLiteral("could not connect to ") + w_.ftpHost_;
    fail(stored, why);
    for (qsizetype i = next; i < partEnd_; ++i) {
        const Paths later = pathsFor(entries_.at(i), perFileArchive);
        fail(later.relative.isEmpty() ? entries_.at(i) : later.stored, why);
    }
}

RestoreRunner::Step RestoreRunner::perFileRoad() {
    const bool perFileArchive = mode_ == 2;
    for (qsizetype index = partBegin_; index < partEnd_; ++index) {
        current_ = index;
        const QString& entry = entries_.at(index);
        if (cancelPending())
            return Step::Cancel;
        status(QStringLiteral("[Restoring Files]") + kCrLf + entry, true);
        if (cancelPending())
            return Step::Cancel;
        Paths p = pathsFor(entry, perFileArchive);
        if (p.relative.isEmpty()) {
            notRestored_ << entry;
            continue;
        }
        if (!targetFolderUsable(entry))
            continue;
        if (cancelPending())
            return Step::Cancel;
        modGeneral::MakeFolderChain(p.staging);
        if (cancelPending())
            return Step::Cancel;

        if (ftp_) {
            setUpClient();
            const Fetch fetched = fetch(p.stored, p.staging, true);
            if (fetched == Fetch::Cancelled)
                return Step::Cancel;
            if (fetched == Fetch::Unreachable || fetched == Fetch::Refused || fetched == Fetch::NoLogIn) {
                serverUnreachable(p.stored, index + 1, perFileArchive, fetched);
                current_ = partEnd_;
                return Step::End;
            }
            if (fetched == Fetch::GivenUp) {
                notRestored_ << p.stored;
                continue;
            }
            if (fetched == Fetch::Failed)
                continue;
        } else {
            if (!storedExists(p.stored)) {
                notRestored_ << p.stored;
                continue;
            }
            if (!copyStored(p.stored, p.staging)) {
                if (cancelPending()) // the copy was stopped by the cancel
                    return Step::Cancel;
                continue;
            }
        }
        // A folder copy keeps the stored copy's modified time; a download, and a decrypted
        // container, have the time they were written here.
        bool ownTime = !ftp_ && !encrypted_;
        if (encrypted_ && !decrypt(p.staging, &p.target, p.stored)) {
            if (cancelPending())
                return Step::Cancel;
            continue;
        }
        if (ftp_ && cancelPending())
            return Step::Cancel;

        QString label = QStringLiteral("Copying File: ");
        if (perFileArchive) {
            QString unpacked = p.staging;
            unpacked.chop(4);
            QFile::remove(unpacked); // never an earlier restore's copy
            const bool ok = unpack(p.staging, true, p.stored);
            ownTime = true; // the archive's entry keeps the file's time
            p.staging = unpacked;
            p.target.chop(4);
            if (!ok) {
                QFile::remove(unpacked);
                if (cancelPending())
                    return Step::Cancel;
                continue;
            }
            if (!ftp_) {
                status(QStringLiteral("[Restoring Files]") + kCrLf + p.target, true);
                label = QStringLiteral("Final Copy: ");
            }
        } else if (!ftp_) {
            status(QStringLiteral("[Restoring Files]") + kCrLf + entry, true);
        }
        if (!place(p.staging, p.target, label, ownTime))
            return cancelPending() ? Step::Cancel : Step::End;
    }
    current_ = partEnd_;
    return Step::End;
}

RestoreRunner::Step RestoreRunner::singleArchiveRoad() {
    if (cancelPending())
        return Step::Cancel;
    // The archive under the name the version was made with (the set's archive may have
    // been renamed since); the set's own name for versions whose line names none here.
    QString name = RestorePaths::versionArchiveName(part_);
    if (name.isEmpty())
        name = DeliveryPaths::archiveFileName(w_.restoreSet_.ZIPName);
    if (name.isEmpty()) {
        // A name that is no plain file name would fetch, unpack and delete outside the
        // version folder and the work folder.
        fail(w_.restoreSet_.ZIPName, QStringLiteral("the archive name cannot be used as a file name"));
        return Step::End;
    }
    QString stored = versionFolder_ + name;
    QString staging = tmp_ + QLatin1Char('/') + name;
    if (encrypted_) {
        stored += QStringLiteral(".bf");
        staging += QStringLiteral(".bf");
    }
    if (cancelPending())
        return Step::Cancel;
    modGeneral::MakeFolderChain(staging);

    if (ftp_) {
        setUpClient();
        const Fetch fetched = fetch(stored, staging, false);
        if (fetched == Fetch::Cancelled)
            return Step::Cancel;
        if (fetched == Fetch::Unreachable || fetched == Fetch::Refused || fetched == Fetch::NoLogIn) {
            serverUnreachable(stored, partEnd_, false, fetched);
            current_ = partEnd_;
            return Step::End;
        }
        if (fetched == Fetch::GivenUp) {
            archiveNotFound(stored);
            return Step::End;
        }
        if (fetched == Fetch::Failed)
            return Step::End;
        if (cancelPending())
            return Step::Cancel;
        if (encrypted_ && !decrypt(staging, nullptr, stored))
            return cancelPending() ? Step::Cancel : Step::End;
    } else {
        if (!storedExists(stored)) {
            archiveNotFound(stored);
            return Step::End;
        }
        if (!copyStored(stored, staging))
            return cancelPending() ? Step::Cancel : Step::End;
        if (cancelPending())
            return Step::Cancel;
        if (encrypted_) {
            status(QStringLiteral("Status: Decrypting File"), true);
            if (!decrypt(staging, nullptr, stored))
                return cancelPending() ? Step::Cancel : Step::End;
        }
    }

    QStringList chosen;
    for (const QString& entry : entries_.mid(partBegin_, partEnd_ - partBegin_)) {
        const QString relative = RestorePaths::relativePart(entry);
        if (!relative.isEmpty())
            chosen << relative;
    }
    unpack(staging, false, stored, chosen);
    if (cancelPending())
        return Step::Cancel;

    for (qsizetype index = partBegin_; index < partEnd_; ++index) {
        current_ = index;
        const QString& entry = entries_.at(index);
        // Cancel and the end of the program stop the placing between two files.
        if (cancelPending())
            return Step::Cancel;
        status(QStringLiteral("[Restoring Files]") + kCrLf + entry, true);
        if (cancelPending())
            return Step::Cancel;
        const QString relative = RestorePaths::relativePart(entry);
        if (relative.isEmpty()) {
            notRestored_ << entry;
            continue;
        }
        if (!targetFolderUsable(entry))
            continue;
        const QString entryStaging = tmp_ + QLatin1Char('/') + relative;
        const QString target = previousLocation_ ? entry : targetFolder_ + relative;
        if (!place(entryStaging, target, QStringLiteral("Copying File: "), true))
            return cancelPending() ? Step::Cancel : Step::End;
        if (!ftp_)
            pumpEvents();
    }
    current_ = partEnd_;
    return Step::End;
}
