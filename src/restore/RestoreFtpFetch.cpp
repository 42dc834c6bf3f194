// The FTP fetch of the restore: the connection with its watchdog and retries, one
// download with its status display, and the disconnection.
#include "core/BackupSet.h"
#include "core/Globals.h"
#include "core/VersionFileList.h"
#include "core/WaitUntil.h"
#include "core/modGeneralLog.h"
#include "engine/ftp/FtpWait.h"
#include "ftp/FtpLocalFile.h"
#include "ftp/clsFtpClient.h"
#include "restore/RestoreWork.h"
#include "restore/frmRestoringLogic.h"

#include <QScopeGuard>

namespace {
const DestinationSlot& currentSlot(const BackupSet& set) {
    static const DestinationSlot none;
    const int i = set.CurrentDestination;
    return i >= 1 && i <= kMaxDestinations ? set.Destinations[static_cast<size_t>(i)] : none;
}

// The destination the version was delivered to: an FTP slot of the version's server, port
// and log-in (two accounts on one server are two destinations), else of its server and
// port; the current slot first. None when the set has no such slot any longer (taken out,
// or moved to another server): another slot's passive flag (off for a folder slot) says
// nothing about this server. Ports are compared as the client takes them: a line's "" is 21.
const DestinationSlot* slotForVersion(const BackupSet& set, const QString& host, const QString& port,
                                      const QString& user) {
    const auto matches = [&](const DestinationSlot& s, bool byUser) {
        return s.Type == 2 && s.FTPHost.trimmed().compare(host.trimmed(), Qt::CaseInsensitive) == 0 &&
               VersionFileList::ftpPortNumber(s.FTPPort) == VersionFileList::ftpPortNumber(port) &&
               (!byUser || s.FTPUser == user);
    };
    const DestinationSlot& current = currentSlot(set);
    for (bool byUser : {true, false}) {
        if (matches(current, byUser))
            return &current;
        for (int i = 1; i <= kMaxDestinations; ++i) {
            const DestinationSlot& slot = set.Destinations[static_cast<size_t>(i)];
            if (matches(slot, byUser))
                return &slot;
        }
    }
    return nullptr;
}
} // namespace

void frmRestoringLogic::waitClientIdle() {
    FtpWait::untilIdle(mFTP);
}

void frmRestoringLogic::waitWhileTransferring() {
    FtpWait::untilNoTransfer(mFTP);
}

void frmRestoringLogic::timFTP_Timer() {
    ++watchdog_;
    setStatus(QStringLiteral("FTP: Connecting... (%1)").arg(watchdog_));
    // The attempt's own end: never the restore's Cancel, which only the user and the end of
    // the program set.
    if (watchdog_ > 30)
        connectTimedOut_ = true;
}

void frmRestoringLogic::timStatus_Timer() {
    setStatus(FtpDownloadStatus);
}

void frmRestoringLogic::ConnectFTP() {
    int retries = 0;
    connectGivenUp_ = false;
    connectError_.clear();
    loginRefused_ = false;
    loggedIn_ = false;
    // The last attempt has failed without a cancel of the user's: the fetch says so.
    const auto giveUp = [this] {
        timFTP.stop();
        if (!CancelRequested)
            connectGivenUp_ = true;
    };
    for (;;) {
        if (CancelRequested || !mFTP)
            return;
        bool failed = false;
        try {
            RestoreWork::pumpEvents();
            waitClientIdle();
            if (!mFTP)
                return;
            FailureReason = QStringLiteral("Could not connect to ") + mFTP->FtpServer();
            timFTP.start();
            watchdog_ = 0;
            connectTimedOut_ = false;
            connectError_.clear();
            loggedIn_ = false;
            clsFtpClient* client = mFTP.data();
            const QMetaObject::Connection ended =
                connect(client, &clsFtpClient::OnConnect, this, [this, client](qint32 status) {
                    loggedIn_ = status == clsFtpClient::ftpSucceeded;
                    if (status == clsFtpClient::ftpFailed) {
                        connectError_ = client->LastFtpError().Description;
                        loginRefused_ = FtpErrors::ServerReplyCode(client->LastFtpError()) == 530;
                    }
                });
            const auto forget = qScopeGuard([ended] { disconnect(ended); });
            mFTP->Connect();
            while (mFTP && mFTP->Busy()) {
                if (CancelRequested) {
                    // A cancel of the user's own (or the end of the program) ends the fetch at
                    // once.
                    timFTP.stop();
                    return;
                }
                if (connectTimedOut_) {
                    // The watchdog gave up on this attempt: try again, up to three times.
                    mFTP->CancelAsyncMethod();
                    if (retries < 3) {
                        ++retries;
                        failed = true;
                        break;
                    }
                    giveUp();
                    return;
                }
                waitUntil([this] { return !mFTP || !mFTP->Busy() || CancelRequested || connectTimedOut_; },
                          100);
            }
            if (failed)
                continue;
            if (!mFTP || !loggedIn_) {
                timFTP.stop();
                return;
            }
            FailureReason.clear();
            connected_ = true;
            loginFolder_ = mFTP->CurrentDirectory();
            // Passive, unless the version's own destination says otherwise: passive data
            // connections reach a server behind any router, active ones often do not.
            const DestinationSlot* slot = slotForVersion(restoreSet_, ftpHost_, ftpPort_, ftpUser_);
            mFTP->setPassiveMode(slot ? slot->FTPPassive : true);
            if (slot && !slot->FTPFolder.isEmpty())
                mFTP->SetCurrentDirectory(slot->FTPFolder);
            waitClientIdle();
            RestoreWork::pumpEvents();
            timFTP.stop();
            return;
        } catch (...) {
            // A failed attempt: tried again like a time-out.
            if (mFTP && mFTP->Busy())
                mFTP->CancelAsyncMethod();
            if (CancelRequested) {
                timFTP.stop();
                return;
            }
            if (retries >= 3) {
                giveUp();
                return;
            }
            ++retries;
        }
    }
}

// A download that failed on the local side (the disk full, the folder not writable) is
// told apart from one the server did not deliver: trying it again cannot help, and the
// user needs the system's reason.
void frmRestoringLogic::noteLocalWriteError() {
    if (!mFTP)
        return;
    const clsFtpError& e = mFTP->LastFtpError();
    if (FtpLocalFile::isLocalFileError(e.Number))
        localWriteError_ = e.Description;
}

void frmRestoringLogic::DownloadFTPFile(const QString& remotePath, const QString& localPath) {
    localWriteError_.clear();
    downloadErrorNumber_ = 0;
    downloadError_.clear();
    QMetaObject::Connection ended;
    try {
        waitClientIdle();
        if (!mFTP)
            return;
        setStatus(QStringLiteral("FTP: Downloading ") + remotePath + QStringLiteral("..."));
        waitWhileTransferring();
        if (!mFTP)
            return;
        timStatus.start();
        modGeneral::LogEvent(QStringLiteral("Downloading File: ") + remotePath + QStringLiteral(" > ") +
                             localPath);
        // Why this download failed, if it does, as the client tells it at its end.
        clsFtpClient* client = mFTP.data();
        ended = connect(client, &clsFtpClient::OnDownloadFile, this, [this, client](qint32 status) {
            if (status == clsFtpClient::ftpFailed) {
                downloadErrorNumber_ = client->LastFtpError().Number;
                downloadError_ = client->LastFtpError().Description;
            } else if (status == clsFtpClient::ftpTimedOut) {
                downloadErrorNumber_ = -1;
                downloadError_ = QStringLiteral("the server did not answer in time");
            }
        });
        mFTP->DownloadFile(remotePath, localPath, true);
        if (!CancelRequested) {
            waitClientIdle();
            noteLocalWriteError();
            if (mFTP)
                mFTP->CloseControlConnection();
            waitClientIdle();
            timStatus.stop();
        }
        disconnect(ended);
    } catch (...) {
        disconnect(ended);
        if (!connected_) {
            setStatus(QStringLiteral("FTP: Connection failed."));
            modGeneral::LogEvent(QStringLiteral("FTP: Connection Failed. ") +
                                 (mFTP ? mFTP->LastFtpError().Description : QString()));
        }
    }
}

void frmRestoringLogic::DisconnectFTP() {
    if (CancelRequested)
        return;
    try {
        waitClientIdle();
        if (mFTP)
            mFTP->QuitSession();
        waitClientIdle();
    } catch (...) {
        // An error while quitting leaves nothing to undo.
    }
}
