// How the restore run fetches one stored object from the FTP server, with up to ten
// retries, and how the restore window starts the run.
#include "core/FtpLogInPasswords.h"
#include "core/Globals.h"
#include "core/RestoreHandOver.h"
#include "core/VersionFileList.h"
#include "core/WaitUntil.h"
#include "core/modGeneralLog.h"
#include "core/xfileExists.h"
#include "engine/ftp/FtpLeftovers.h"
#include "ftp/clsFtpClient.h"
#include "ftp/clsFtpError.h"
#include "restore/RestoreGlobals.h"
#include "restore/RestoreRunner.h"
#include "restore/frmRestoringLogic.h"

#include <QFile>

#include <algorithm>

namespace {
constexpr int kDownloadRetries = 10;
// The pause before a try that follows a log-in the server did not let through: doubled
// after each, up to the longest (about 12 s over a file's tries).
constexpr int kFirstPauseMs = 250;
constexpr int kLongestPauseMs = 1500;
} // namespace

void RestoreRunner::setUpClient() {
    clsFtpClient* client = w_.mFTP.data();
    if (!client)
        return;
    client->setFtpServer(w_.ftpHost_);
    // The version's own port, 21 where its line names none: never the port of a version
    // fetched before it.
    client->setRemotePort(ftpPortNumber());
    client->setUsername(w_.ftpUser_);
    // The hand-over carries the clear password (the version list turned every stored
    // form back into it), so it is sent as it is; fetch() may go on to another.
    client->setPassword(w_.ftpPassword_);
    client->setTimeOut(60);
}

int RestoreRunner::ftpPortNumber() const {
    return VersionFileList::ftpPortNumber(w_.ftpPort_);
}

QString RestoreRunner::logInKey(const QString& password) const {
    return w_.ftpUser_ + QLatin1Char('@') + w_.ftpHost_.trimmed().toLower() + QLatin1Char(':') +
           QString::number(ftpPortNumber()) + QLatin1Char('\n') + password;
}

std::optional<QString> RestoreRunner::passwordToTry() const {
    for (const QString& password :
         ftpPasswordsToTry(w_.restoreSet_, w_.ftpHost_, ftpPortNumber(), w_.ftpUser_, w_.ftpPassword_))
        if (!refused_.contains(logInKey(password)))
            return password;
    return std::nullopt;
}

QString RestoreRunner::serverKey() const {
    return w_.ftpUser_ + QLatin1Char('@') + w_.ftpHost_.trimmed().toLower() + QLatin1Char(':') +
           QString::number(ftpPortNumber());
}

RestoreRunner::Fetch RestoreRunner::fetch(const QString& remote, const QString& local, bool perFile) {
    // A run that did not end may have left only a part under that name: it is named, never
    // placed as the file.
    if (FtpLeftovers::mayHoldPart(FtpLeftovers::Place{w_.ftpHost_, w_.ftpPort_, w_.ftpUser_, QString()},
                                  remote)) {
        fail(remote, QStringLiteral("the copy on the FTP server may hold only a part: an upload over it "
                                    "did not end"));
        return Fetch::Failed;
    }
    // A server that let no log-in of a whole file's tries through is not asked again.
    if (noLogIn_.contains(serverKey()))
        return Fetch::NoLogIn;
    int retries = 0;
    bool loggedIn = false; // a log-in of this file's tries went through
    for (;;) {
        // A file left by an earlier attempt or restore is never taken for this download.
        QFile::remove(local);
        w_.loginFolder_.clear();
        // The version's own password first, then the set's for the same server and user
        // (the account's password may have been changed since); each only until the server
        // refuses it, once in the whole restore.
        const std::optional<QString> password = passwordToTry();
        if (!password) {
            modGeneral::LogEvent(QStringLiteral("FTP: Log-in refused by ") + w_.ftpHost_);
            return Fetch::Refused;
        }
        if (w_.mFTP)
            w_.mFTP->setPassword(*password);
        w_.ConnectFTP();
        if (w_.connectGivenUp_) {
            modGeneral::LogEvent(QStringLiteral("FTP: Connection Failed. Could not connect to ") +
                                 w_.ftpHost_);
            return Fetch::Unreachable;
        }
        // A 530 to a password the server accepted before in this restore says the server
        // is busy (its limit of clients), not that the password is wrong: it is one more
        // failed try.
        const QString logIn = logInKey(*password);
        if (w_.loginRefused_ && !accepted_.contains(logIn)) {
            if (cancelPending())
                return Fetch::Cancelled;
            refused_.insert(logIn);
            continue;
        }
        w_.localWriteError_.clear();
        w_.downloadErrorNumber_ = 0;
        w_.downloadError_.clear();
        if (w_.loggedIn_) {
            accepted_.insert(logIn);
            loggedIn = true;
            // The version's folder is recorded as the run wrote it: a relative folder starts
            // at the folder the server logs in to, not at the destination's folder the
            // connection changes into.
            QString path = remote;
            if (!path.startsWith(QLatin1Char('/')) && w_.loginFolder_.startsWith(QLatin1Char('/')))
                path = RestorePaths::withSlash(w_.loginFolder_) + path;
            w_.DownloadFTPFile(path, local);
        }
        w_.DisconnectFTP();
        // A cancel pending here is the user's (or the program's end): the restore stops.
        if (cancelPending())
            return Fetch::Cancelled;
        if (xfileExists::FileExists(local))
            return Fetch::Fetched;
        if (!w_.localWriteError_.isEmpty()) {
            // The file could not be written here: the server is not at fault, and another
            // attempt would end the same way.
            fail(remote, w_.localWriteError_);
            return Fetch::Failed;
        }
        if (retries < kDownloadRetries) {
            ++retries;
            w_.DisconnectFTP();
            // A server that let no log-in through is busy (its limit of clients, a restart):
            // the next try waits a little longer each time, so that a server busy for a few
            // seconds is waited for. A download that failed once logged in is tried again
            // at once.
            if (!w_.loggedIn_) {
                const int pauseMs = std::min(kFirstPauseMs << std::min(retries - 1, 8), kLongestPauseMs);
                status(QStringLiteral("FTP: Could not log in; trying again (%1 of %2)...")
                           .arg(retries + 1)
                           .arg(kDownloadRetries + 1),
                       false);
                waitUntil([this] { return cancelPending(); }, pauseMs);
                // Events went on during the pause: a Cancel or the end of the program ends it.
                if (cancelPending())
                    return Fetch::Cancelled;
            }
            continue;
        }
        modGeneral::LogEvent(
            perFile ? QStringLiteral("Download Failed (tried 10 times) - Check Login and FTP Server status")
                    : QStringLiteral("Download Failed (tried 10 times) - Check Login and FTP Server Status"));
        if (!loggedIn) {
            // The server refused or dropped every log-in: the files after this one would
            // only wait for it in vain, each with as many log-ins.
            noLogIn_.insert(serverKey(),
                            QStringLiteral("could not log in to ") + w_.ftpHost_ +
                                QStringLiteral(" in %1 tries: ").arg(kDownloadRetries + 1) +
                                (w_.connectError_.isEmpty() ? QStringLiteral("the server did not answer")
                                                            : w_.connectError_));
            return Fetch::NoLogIn;
        }
        // A file the server does not have is listed as not found; any other failure (a
        // download cut short, a log-in that failed at the last try) with the server's or the
        // client's reason.
        const bool notFound = w_.loggedIn_ && (w_.downloadErrorNumber_ == 0 ||
                                               w_.downloadErrorNumber_ == FtpErrors::ftpErrReplyBase + 550);
        if (notFound)
            return Fetch::GivenUp;
        fail(remote, w_.loggedIn_
                         ? QStringLiteral("download failed, tried 10 times: ") + w_.downloadError_
                         : QStringLiteral("could not log in, tried 10 times: ") +
                               (w_.connectError_.isEmpty() ? QStringLiteral("the server did not answer")
                                                           : w_.connectError_));
        return Fetch::Failed;
    }
}

void frmRestoringLogic::RestoreBackup() {
    if (running_)
        return;
    running_ = true;
    starting_ = false;
    runStarted_ = true;
    runEnded_ = false;
    heading_.clear();
    userCancelled_ = false;
    cancelling_ = false;
    RestoreState::setRunning(true);
    try {
        RestoreRunner(*this).run();
    } catch (...) {
        // Every step traps its own failures; nothing leaves the run.
    }
    RestoreState::setRunning(false);
    running_ = false;
    emit runEnded();
}
