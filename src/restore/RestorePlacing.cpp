// Placing a restored file: the file waits in the staging folder and is put at its target,
// asking before it replaces an existing file. "Yes to All" and "No to All" hold for the
// rest of the run.
#include "core/modGeneralLog.h"
#include "core/modGeneralPaths.h"
#include "core/xfileExists.h"
#include "platform/ReplacingFile.h"
#include "restore/RestoreGlobals.h"
#include "restore/RestorePorts.h"
#include "restore/RestoreRunner.h"
#include "restore/RestoreWork.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {
QString dateText(const QString& path) {
    try {
        return modGeneral::GetFileDateModified(path);
    } catch (...) {
        return {};
    }
}

// The first folder above the last part of `path` that is not there as a folder (after
// MakeFolderChain, which says nothing of what it could not make), with why: "" when
// every one is there.
QString folderNotMade(const QString& path) {
    const QStringList parts = path.split(QLatin1Char('/'));
    QString folder = parts.first();
    for (qsizetype i = 1; i + 1 < parts.size(); ++i) {
        folder += QLatin1Char('/') + parts[i];
        if (parts[i].isEmpty())
            continue;
        const QByteArray native = QFile::encodeName(folder);
        struct stat st {};
        if (::stat(native.constData(), &st) == 0) {
            if (S_ISDIR(st.st_mode))
                continue;
            return QStringLiteral("could not make the folder %1: a file of that name is there").arg(folder);
        }
        // Made once more, for the reason of its own.
        if (::mkdir(native.constData(), 0777) == 0)
            continue;
        const int code = errno;
        if (code == EEXIST)
            continue;
        return QStringLiteral("could not make the folder %1: %2")
            .arg(folder, QString::fromLocal8Bit(std::strerror(code)));
    }
    return {};
}
} // namespace

bool RestoreRunner::place(const QString& staging, const QString& target, const QString& label, bool ownTime) {
    if (!xfileExists::FileExists(staging)) {
        fail(target, QStringLiteral("the file is not in the archive or could not be unpacked"));
        return true;
    }
    // The move of a large file stops at a cancel; the target then stays as it was (a
    // file is put in place whole or not at all) and the staging file goes with the work
    // folder. False only for such a stop.
    //
    // A file put at a free name on the work folder's own file system is only renamed, here
    // at once; the run flushes such files together before it tells how it ended. Whatever
    // else (a file replaced, which is flushed first, or a copy to another file system) is
    // done aside while the windows stay alive.
    const auto move = [&] {
        if (FileReplace::renameToFreeName(staging, target)) {
            ++placed_;
            notePlaced(target);
            return true;
        }
        QString error;
        bool ok = false;
        RestoreWork::runAside(
            [&](const std::atomic<bool>& stop) {
                ok = FileReplace::moveFile(
                    staging, target, &error, [&stop] { return RestoreWork::holdOrStop(stop); },
                    FileReplace::Flush::NewFilesAtEnd);
            },
            [this] { return cancelPending(); });
        if (ok) {
            ++placed_;
            notePlaced(target);
            return true;
        }
        if (cancelPending())
            return false;
        fail(target, error);
        QFile::remove(staging);
        return true;
    };
    if (!FileReplace::pathExists(target)) {
        modGeneral::MakeFolderChain(target);
        if (const QString notMade = folderNotMade(target); !notMade.isEmpty()) {
            fail(target, notMade);
            QFile::remove(staging);
            return true;
        }
        modGeneral::LogEvent(label + staging + QStringLiteral(" > ") + target);
        return move();
    }
    if (ReplaceAnswer == ReplaceAnswers::kNoToAll) {
        QFile::remove(staging);
        kept_ << target;
        return true;
    }
    if (ReplaceAnswer == ReplaceAnswers::kYesToAll)
        return move();
    ReplaceQuery query;
    query.targetPath = target;
    query.existingSize = QString::number(QFileInfo(target).size());
    query.existingDate = dateText(target);
    query.newSize = QString::number(QFileInfo(staging).size());
    query.newDate = ownTime ? dateText(staging) : QString();
    switch (RestorePorts::askReplace(query)) {
    case ReplaceAnswers::kNone: // no answer: the restore was cancelled while it asked
        modGeneral::LogEvent(QStringLiteral("Skipping File (Cancelled): ") + target);
        QFile::remove(staging);
        return false;
    case ReplaceAnswers::kCancel:
        modGeneral::LogEvent(QStringLiteral("========Replace File Cancel Button Pressed by User=========="));
        promptCancelled_ = true;
        return false;
    case ReplaceAnswers::kYes:
    case ReplaceAnswers::kYesToAll:
        modGeneral::LogEvent(QStringLiteral("Copying File: ") + staging + QStringLiteral(" > ") + target);
        if (!move())
            return false;
        break;
    case ReplaceAnswers::kNoToAll:
        modGeneral::LogEvent(QStringLiteral("Skipping File (NoToAll): ") + target);
        QFile::remove(staging);
        kept_ << target;
        break;
    default: // No, and any answer it does not know
        modGeneral::LogEvent(QStringLiteral("Skipping File (User): ") + target);
        QFile::remove(staging);
        (ReplaceAnsweredByDefault ? unanswered_ : kept_) << target;
        break;
    }
    if (ReplaceAnswer != ReplaceAnswers::kYesToAll && ReplaceAnswer != ReplaceAnswers::kNoToAll)
        ReplaceAnswer = ReplaceAnswers::kNone;
    return true;
}
