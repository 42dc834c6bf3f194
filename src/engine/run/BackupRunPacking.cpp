// Packing and encryption stages of the backup run: the one archive in tmp, and the
// per-file forms that a destination delivers.
#include "core/Globals.h"
#include "core/RunWriteBack.h"
#include "core/VbError.h"
#include "core/modGeneralPaths.h"
#include "crypto/modHEX.h"
#include "engine/run/BackupRunStages.h"
#include "engine/run/FileCopy.h"
#include "engine/run/clsZipFiles.h"
#include "engine/search/BackupFileList.h"
#include "engine/versions/DeliveryPaths.h"
#include "platform/ChangingFiles.h"
#include "platform/ReadTesting.h"
#include "platform/ReplacingFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The longest name a file system takes, in bytes.
constexpr qsizetype kNameBytes = 255;

bool sameState(const struct stat& a, const struct stat& b) {
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

void logZipMessages(RunObserver& obs) {
    if (modZip::ZipMessageBuffer.isEmpty())
        return;
    for (const QString& line : modZip::ZipMessageBuffer.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        obs.log(line);
}

} // namespace

bool BackupRunStages::encryptInto(const QString& source, const QString& target, QString* reason, bool flush,
                                  const QString& shown) {
    std::atomic<double> share{0.0};
    bool written = false;
    QString why;
    try {
        runAside(
            [&] {
                written = modHEX::EncryptFile(
                    source, target, in_.BFPassword,
                    [this, &share](qint64 done, qint64 total) {
                        if (pausedOrStopped())
                            throw VbError(18, QStringLiteral("User interrupt occurred"));
                        share = total > 0 ? double(done) / double(total) : 0.0;
                    },
                    flush);
            },
            [&share] { return share.load(); });
    } catch (const VbError& e) {
        why = e.description();
    } catch (const std::exception& e) {
        why = QString::fromLocal8Bit(e.what());
    }
    if (written)
        return true;
    const QString text =
        QStringLiteral("Could not encrypt ") + (shown.isEmpty() ? source : shown) +
        (why.isEmpty() ? QStringLiteral(": the file is missing") : QStringLiteral(": ") + why);
    obs_.log(text);
    if (reason)
        *reason = text;
    return false;
}

BackupRunStages::Outcome BackupRunStages::packSingleArchive() {
    if (in_.Compression != 1)
        return Outcome::Done;
    obs_.log(QStringLiteral("Compressing Single Zip"));
    if (packsWholeSet())
        obs_.log(QStringLiteral("Packing every file of the set: the archive replaces the only one "
                                "its destination holds"));
    obs_.setStatus(QStringLiteral("[Compressing data... please wait...]"));

    const QString fileName = DeliveryPaths::archiveFileName(in_.ZIPName);
    if (fileName.isEmpty())
        return fail(QStringLiteral("The archive name cannot be used as a file name: ") + in_.ZIPName);
    QDir().mkpath(in_.tmpFolder);
    archivePath_ = in_.tmpFolder + '/' + fileName;
    if (in_.ProtectData == 1) {
        // The plain archive is this run's alone: under a name of its own no journal of
        // another process (another instance sharing the program folder) can ever name.
        const QString token =
            QStringLiteral("%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
        plainArchivePath_ =
            in_.tmpFolder + '/' + ReplacingFile::temporaryName(fileName, token, QStringLiteral(".plain"));
        plainArchive_ = OwnTemporaries::record(OwnTemporaries::Kind::File, plainArchivePath_);
        archivePath_ = plainArchivePath_;
    }

    clsZipFiles zip;
    zip.ZipFileName = archivePath_;
    zip.UpdatingZip = false;
    zip.writerOptions = in_.zipOptions;
    zip.writerOptions.pieceGate = [this] { return pausedOrStopped(); };
    std::atomic<double> share{0.0};
    zip.onProgress = [&share](double p) { share = p; };
    zip.cancelRequested = [this] { return pausedOrStopped(); };
    zip.runBuild = [&](const std::function<void()>& build) {
        runAside(build, [&share] { return share.load(); });
    };

    {
        BackupFileList::Reader list(packedList());
        BackupFileList::Reader::Line line;
        while (list.next(line)) {
            if (line.kind == BackupFileList::Reader::Kind::File)
                zip.AddFile(line.path);
            if (cancelled())
                return Outcome::Cancelled;
            maybePump();
        }
    }
    if (cancelled())
        return Outcome::Cancelled;

    const qint32 result = zip.MakeZipFile();
    logZipMessages(obs_);
    if (result != 0 && cancelled())
        return Outcome::Cancelled;
    // The one archive every destination takes cannot be made: the run fails (no Cancel).
    if (zip.OverLimit())
        return fail(clsZipFiles::kLimitText);
    if (result == ZipWriter::NothingToDo && !zip.LeftOut().isEmpty())
        return fail(QStringLiteral("Nothing to back up: what was found was passed over: ") +
                    RunWriteBack::passedOverList(zip.LeftOut()));
    if (result != 0) {
        // The system's own text, and what went wrong (a full disk, an unreadable file).
        QString text = QStringLiteral("An error occurred while zipping the files, please try again");
        if (!zip.LastError().isEmpty())
            text += QStringLiteral(" (") + zip.LastError() + QLatin1Char(')');
        const Outcome failed = fail(text);
        obs_.setStatus(QStringLiteral("Error Zipping Files - A restart might help"));
        return failed;
    }
    // A listed file that went away or could not be read meanwhile is passed over as the
    // collection passes over what it cannot read: it is not in this run's lists, so the next
    // run takes it again. One written to at every read is in the archive as its last read
    // got it: this run's versions hold it so, and the next run takes it again.
    archiveLeftOut_.clear();
    for (qsizetype i = 0; i < zip.LeftOut().size(); ++i) {
        const QString& path = zip.LeftOutPaths().at(i);
        passOverInPacking(path, zip.LeftOut().at(i).mid(path.size() + 2));
        archiveLeftOut_ << path;
    }
    for (const QString& path : zip.ChangedWhileRead())
        storeAsRead(path);
    if (in_.ProtectData != 1)
        archiveMade_ = madeFile(archivePath_);
    obs_.progress(1.0);
    return Outcome::Done;
}

BackupRunStages::Outcome BackupRunStages::encryptSingleArchive() {
    if (in_.ProtectData != 1 || in_.Compression != 1)
        return Outcome::Done;
    obs_.log(QStringLiteral("Encrypting Single Zip"));
    obs_.setStatus(QStringLiteral("[Encrypting data...]"));
    if (cancelled()) {
        removePlainArchive(); // no plain copy of an encrypted set stays behind
        return Outcome::Cancelled;
    }
    const QString container =
        in_.tmpFolder + '/' + DeliveryPaths::archiveFileName(in_.ZIPName) + QStringLiteral(".bf");
    // Named as the user knows it: the plain archive has a hidden name of this run's own,
    // and is gone once this step ends.
    QString why;
    const bool written =
        encryptInto(archivePath_, container, &why, true,
                    QStringLiteral("the archive ") + DeliveryPaths::archiveFileName(in_.ZIPName));
    // The plain archive never outlives this step: a failed encryption leaves nothing in
    // the clear behind, and nothing is delivered.
    removePlainArchive();
    if (!written && cancelled())
        return Outcome::Cancelled;
    if (!written) {
        // One message: the log has it from the step above.
        failure_ = FailureReason = why;
        return Outcome::Failed;
    }
    archivePath_ = container;
    archiveMade_ = madeFile(archivePath_);
    return Outcome::Done;
}

BackupRunStages::PerFileForm BackupRunStages::makePerFileForm(const QString& source, DestinationKind kind) {
    PerFileForm form;
    form.source = source;
    form.delivered = source;
    if (in_.Compression != 2 && in_.ProtectData != 1)
        return form;

    const QString name = modGeneral::Basename(source);
    // Passed over as the collection passes over what it cannot read: the destination goes
    // on with the other files.
    const auto passOver = [&](const QString& why) {
        form.passedOver = true;
        passOverInPacking(source, why);
        return form;
    };
    const QString storedName = DeliveryPaths::perFileName(name, in_.Compression, in_.ProtectData);
    const qsizetype suffixBytes = QFile::encodeName(storedName).size() - QFile::encodeName(name).size();
    if (QFile::encodeName(storedName).size() > kNameBytes)
        return passOver(
            QStringLiteral("the name has more than %1 bytes, too long to be stored as %2")
                .arg(kNameBytes - suffixBytes)
                .arg(QStringLiteral("<name>") + storedName.right(storedName.size() - name.size())));
    struct stat before {};
    if (const QString why = FileCopy::unreadableText(source, &before); !why.isEmpty())
        return passOver(why);
    if (in_.Compression != 2)
        ReadTesting::opened(source); // the state `before` is what the container is judged by

    form.folder = work_.path() + QStringLiteral("/f") + QString::number(++perFileCounter_);
    if (!work_.isValid() || ::mkdir(QFile::encodeName(form.folder).constData(), 0700) != 0) {
        // The form that could not be made is missing at delivery, which fails; the plain
        // source never goes out in its place (it would leave an encrypted set in the clear).
        form.delivered = form.folder + QLatin1Char('/') +
                         DeliveryPaths::perFileName(name, in_.Compression, in_.ProtectData);
        form.folder.clear();
        form.packFailed = true;
        form.packError = QStringLiteral("Could not make a work folder for ") + source +
                         QStringLiteral(" in ") + (work_.isValid() ? work_.path() : in_.tempRoot);
        obs_.log(form.packError);
        return form;
    }
    const bool folderKind = kind == DestinationKind::Folder;

    if (in_.Compression == 2) {
        const QString zipPath = form.folder + '/' + name + QStringLiteral(".zip");
        obs_.log((folderKind ? QStringLiteral("Zipping ") : QStringLiteral("Compressing ")) + source);
        clsZipFiles zip;
        zip.ZipFileName = zipPath;
        zip.UpdatingZip = false;
        zip.writerOptions = in_.zipOptions;
        // The archive is read once (encrypted or delivered) and removed: the copy that
        // stays is flushed where it is delivered.
        zip.writerOptions.flush = false;
        zip.writerOptions.pieceGate = [this] { return pausedOrStopped(); };
        zip.cancelRequested = [this] { return pausedOrStopped(); };
        zip.runBuild = [this](const std::function<void()>& build) { runAside(build); };
        zip.AddFile(source);
        if (!folderKind && cancelled()) {
            form.outcome = Outcome::Cancelled;
            return form;
        }
        const qint32 zipped = zip.MakeZipFile();
        logZipMessages(obs_);
        form.delivered = zipPath;
        // A source that went away or could not be read meanwhile is passed over; its
        // archive goes with the form's folder. One written to at every read is stored as its
        // last read got it.
        if (!zip.LeftOut().isEmpty())
            return passOver(zip.LeftOut().first().mid(zip.LeftOutPaths().first().size() + 2));
        if (zipped == 0 && !zip.ChangedWhileRead().isEmpty())
            storeAsRead(source);
        if (zipped != 0) {
            form.packFailed = true;
            form.packError =
                QStringLiteral("Could not pack ") + source + QStringLiteral(": ") +
                (zip.LastError().isEmpty() ? QStringLiteral("the archive was not written") : zip.LastError());
        }
    }
    if (cancelled()) {
        form.outcome = Outcome::Cancelled;
        return form;
    }
    if (in_.ProtectData == 1) {
        obs_.setStatus(folderKind ? QStringLiteral("[Encrypting Files]\r\n") + form.delivered
                                  : QStringLiteral("[Encrypting Files]"));
        obs_.pump();
        obs_.log((folderKind ? QStringLiteral("Encryting ") : QStringLiteral("Encrypting ")) +
                 form.delivered);
        const QString container =
            form.folder + '/' + modGeneral::Basename(form.delivered) + QStringLiteral(".bf");
        QString why;
        bool encrypted = false;
        for (int reads = 1;; ++reads) {
            encrypted = encryptInto(form.delivered, container, &why, false);
            if (in_.Compression == 2)
                break;
            // The source itself was read: one that went away or could no longer be read is
            // passed over; one written to meanwhile is read again, and stored as its last
            // read got it when it changed at every read.
            struct stat after {};
            const QString gone = FileCopy::unreadableText(source, &after);
            if (!encrypted && !cancelled() && !gone.isEmpty())
                return passOver(gone);
            // (One replaced by another file meanwhile was read whole as it was.)
            if (!encrypted || !gone.isEmpty() || after.st_dev != before.st_dev ||
                after.st_ino != before.st_ino || sameState(before, after))
                break;
            if (reads >= ChangingFiles::kReadTries || cancelled()) {
                storeAsRead(source);
                break;
            }
            before = after;
            ReadTesting::opened(source);
        }
        if (!encrypted) {
            form.packFailed = true;
            if (form.packError.isEmpty()) // the first failure is the cause
                form.packError = why;
        }
        // The plain archive is not needed beyond this step: only the container waits for
        // its delivery.
        if (in_.Compression == 2)
            QFile::remove(form.delivered);
        form.delivered = container;
    }
    form.bytes = QFileInfo(form.delivered).size();
    if (cancelled())
        form.outcome = Outcome::Cancelled;
    return form;
}

qint64 BackupRunStages::perFileWorkBytes(const QString& source) const {
    if (in_.Compression != 2 && in_.ProtectData != 1)
        return 0;
    struct stat st {};
    const qint64 size =
        ::stat(QFile::encodeName(source).constData(), &st) == 0 ? static_cast<qint64>(st.st_size) : 0;
    // A stored or deflated entry of data that does not shrink, with its headers and a name
    // of at most a few kilobytes; a container adds at most 19 bytes to what it holds.
    const qint64 zipped = in_.Compression == 2 ? size + size / 1024 + (qint64(16) << 10) : size;
    return in_.ProtectData == 1 ? (in_.Compression == 2 ? zipped : 0) + zipped + 24 : zipped;
}

void BackupRunStages::removePerFileForm(const PerFileForm& form) {
    // Only the run's own folder of this file goes; the source is never in it.
    if (!form.folder.isEmpty() && work_.isValid() && form.folder.startsWith(work_.path() + '/'))
        modGeneral::DeleteFolder(form.folder);
}
