// The progress window's FTP upload steps: connect (up to four attempts: under the
// watchdog, and after a pause where the server was busy; a first run into the destination
// makes its folder), make and enter the folder chain and upload, disconnect.
#include "core/BackupSet.h"
#include "core/Globals.h"
#include "core/SetFileParser.h"
#include "core/VbError.h"
#include "core/VersionFileList.h"
#include "core/WaitUntil.h"
#include "core/modErrHandler.h"
#include "core/modGeneralLog.h"
#include "core/modGeneralPaths.h"
#include "core/modGeneralSetText.h"
#include "engine/ftp/FtpLogIns.h"
#include "engine/ftp/FtpNameCheck.h"
#include "engine/ftp/FtpServerHabits.h"
#include "engine/ftp/FtpWait.h"
#include "engine/run/frmProcessingLogic.h"
#include "engine/versions/VersionHolders.h"
#include "ftp/clsFtpError.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <algorithm>

frmProcessingLogic::StorReply::StorReply(clsFtpClient* client, QObject* context) {
    heard_ = QObject::connect(client, &clsFtpClient::SessionProtocolMessage, context,
                              [this](const QString& message, qint32 type) {
                                  if (type == 0)
                                      sent_ = message.section(QLatin1Char(' '), 0, 0);
                                  if (type == 0 && sent_ == QLatin1String("STOR"))
                                      storSent_ = true;
                                  if (type == 2)
                                      refusedVerb_ = sent_;
                                  if (type == 1 && sent_ == QLatin1String("STOR"))
                                      taken_ = true;
                                  else if (type == 2 && sent_ == QLatin1String("STOR") && !taken_)
                                      refused_ = true;
                              });
}

namespace {

// Ends a connection made for one step when the step is left, however it is left.
struct ConnectionGuard {
    QMetaObject::Connection c;
    ~ConnectionGuard() { QObject::disconnect(c); }
};

// The step's client is gone (a Cancel released it): the step ends.
VbError clientReleased() {
    return VbError(91, QStringLiteral("Object variable or With block variable not set"),
                   QStringLiteral("frmProcessing"));
}

// The server answered the last command with a refusal and the session goes on (421 and
// the socket's errors end the session: no answer about the command).
bool refusedAndOpen(const clsFtpClient* client, qint32 status) {
    if (!client || status != clsFtpClient::ftpFailed || client->FtpSessionState() == 1)
        return false;
    const qint32 code = FtpErrors::ServerReplyCode(client->LastFtpError());
    return code >= 400 && code != 421;
}

// A text that begins a sentence: its first letter a capital.
QString sentence(QString text) {
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

// A reason followed by a sentence of advice, with one full stop between them whether or
// not the reason (a server's own words, say) ends with one.
QString withSentence(const QString& reason, const QString& advice) {
    return reason + (reason.endsWith(QLatin1Char('.')) ? QStringLiteral(" ") : QStringLiteral(". ")) + advice;
}

QString lastErrorText(const clsFtpClient* client) {
    if (!client)
        return {};
    const clsFtpError& e = client->LastFtpError();
    if (e.Number == 0 && e.Description.isEmpty())
        return {};
    // A refusal of the server says why in its own words ("550 Overwrite permission
    // denied"), which tell the user more than the code's general text.
    const qint32 code = FtpErrors::ServerReplyCode(e);
    if (code != 0) {
        const QString reply =
            client->LastServerResponse().trimmed().section(QLatin1Char('\n'), -1).trimmed().left(200);
        if (reply.startsWith(QString::number(code)))
            return reply;
    }
    // The client's own numbers (a reply code it did not accept, a connection the server
    // closed, a listing it could not read) mean nothing to the user: their text alone.
    if (e.Number >= FtpErrors::ftpErrReplyBase)
        return e.Description;
    return QString::number(e.Number) + QLatin1Char(' ') + e.Description;
}

} // namespace

bool frmProcessingLogic::waitForClient() {
    return FtpWait::untilIdle(m_ftpClient);
}

QString frmProcessingLogic::ftpFolderAdvice() {
    return QStringLiteral("If the folder was moved or deleted on the server, create it again there, or take "
                          "the destination out of the set's destinations in its settings.");
}

void frmProcessingLogic::failStep(const QString& text, const QString& advice) {
    const QString why = lastErrorText(m_ftpClient);
    const QString reason = why.isEmpty() ? text : text + QStringLiteral(": ") + why;
    failStepWith(advice.isEmpty() ? reason : withSentence(reason, advice));
}

void frmProcessingLogic::failStepWith(const QString& reason) {
    FailureReason = reason;
    ftpStepFailure = FailureReason;
    DestinationSucceeded = false;
    modGeneral::LogEvent(FailureReason);
}

void frmProcessingLogic::ConnectFTP() {
    modGeneral::LogEvent(QStringLiteral("Upload File: Connect"));
    ftpStepFailure.clear();
    int attempts = 0;
    for (;;) {
        try {
            if (CancelRequested)
                return;
            QCoreApplication::processEvents();
            if (!waitForClient())
                throw clientReleased();
            FailureReason = QStringLiteral("Could not connect to ") + m_ftpClient->FtpServer();
            const QString account = FtpLogIns::account(m_ftpClient->Username(), m_ftpClient->FtpServer(),
                                                       m_ftpClient->RemotePort());
            const QString password = m_ftpClient->Password();
            if (FtpLogIns::refused(account, password)) {
                // A server may lock the account after a few wrong passwords: it is not sent
                // again, and the failure says what the server answered to it.
                modGeneral::LogEvent(QStringLiteral("FTP: the password is not sent again: ") +
                                     m_ftpClient->FtpServer() +
                                     QStringLiteral(" refused it earlier in this run"));
                const QString answer = FtpLogIns::refusedAnswer(account, password);
                failStepWith(withSentence(
                    sentence(FtpLogIns::refusedBy(m_ftpClient->Username(), m_ftpClient->FtpServer(),
                                                  QString::number(m_ftpClient->RemotePort()))) +
                        QStringLiteral(": ") +
                        (answer.isEmpty()
                             ? QStringLiteral("the server refused this password earlier in this run")
                             : answer),
                    sentence(FtpLogIns::newPasswordAdvice()) + QLatin1Char('.')));
                return;
            }
            ConnectTicks = 0;
            ConnectTimedOut = false;
            timFTP.start();
            ftpLoggedIn = false;
            // Once the password has gone out, the server's answer to it is waited for (the
            // client's own time-out bounds the wait): a try the watchdog cut there would send
            // it again, and a server that answers a wrong one slowly locks the account after a
            // few, or its refusal would never be heard.
            bool passwordSent = false;
            const ConnectionGuard sending{connect(m_ftpClient, &clsFtpClient::SessionProtocolMessage, this,
                                                  [&passwordSent](const QString& message, qint32 type) {
                                                      if (type == 0 &&
                                                          message.startsWith(QLatin1String("PASS")))
                                                          passwordSent = true;
                                                  })};
            m_ftpClient->Connect();
            const auto attemptOver = [this, &passwordSent] {
                return !m_ftpClient || !m_ftpClient->Busy() || CancelRequested ||
                       (ConnectTimedOut && !passwordSent);
            };
            while (!attemptOver())
                waitUntil(attemptOver, 1000);
            if (m_ftpClient && !m_ftpClient->Busy()) {
                // The attempt has completed, whatever the server answered.
                bool refusedNow = false;
                if (ftpLoggedIn)
                    FtpLogIns::accepted(account, password);
                else if (FtpErrors::ServerReplyCode(m_ftpClient->LastFtpError()) == 530)
                    refusedNow = FtpLogIns::refusedNow(account, password, FtpLogIns::answerOf(*m_ftpClient));
                if (!ftpLoggedIn) {
                    timFTP.stop();
                    if (refusedNow) {
                        // The server and user it refused, and the way on.
                        failStep(
                            sentence(FtpLogIns::refusedBy(m_ftpClient->Username(), m_ftpClient->FtpServer(),
                                                          QString::number(m_ftpClient->RemotePort()))),
                            sentence(FtpLogIns::newPasswordAdvice()) + QLatin1Char('.'));
                        return;
                    }
                    // A server busy for a moment (at its limit of clients it answers 421, drops
                    // the connection or refuses it) is asked again after a pause, as the look
                    // at the servers when the run began asks it.
                    const QString answer = FtpLogIns::answerOf(*m_ftpClient);
                    FtpLogIns::failedNow(account, answer);
                    const int tries = attempts + 1;
                    const QString server = m_ftpClient->FtpServer();
                    const QString notReached =
                        QStringLiteral("Could not connect to ") + server +
                        (tries > 1 ? QStringLiteral(" in %1 tries").arg(tries) : QString());
                    if (CancelPressed || ProcessEnding) {
                        FailureReason.clear(); // the run says it was cancelled
                        return;
                    }
                    if (tries >= FtpLogIns::kLogInAttempts) {
                        failStep(notReached);
                        return;
                    }
                    const QString said =
                        withSentence(QStringLiteral("FTP: ") + server +
                                         (answer.isEmpty() ? QStringLiteral(" let no log-in through")
                                          : answer.front().isDigit() ? QStringLiteral(" answered: ") + answer
                                                                     : QStringLiteral(": ") + answer),
                                     QStringLiteral("Trying again in %1 s (try %2 of %3)...")
                                         .arg(FtpLogIns::pauseMs(tries) / 1000)
                                         .arg(tries + 1)
                                         .arg(FtpLogIns::kLogInAttempts));
                    setStatus(said);
                    modGeneral::LogEvent(said);
                    // A Cancel or the end of the program ends the pause.
                    if (!FtpLogIns::pauseBeforeNextTry(tries,
                                                       [] { return CancelRequested || ProcessEnding; })) {
                        // Cancelled: the run says so, not that the server was not reached.
                        FailureReason.clear();
                        return;
                    }
                    ++attempts;
                    continue;
                }
                FailureReason.clear();
                FtpConnected = true;
                const int slot = LoadedSet.CurrentDestination;
                if (slot < 0 || slot > kMaxDestinations)
                    throw VbError(9, QStringLiteral("Subscript out of range"),
                                  QStringLiteral("frmProcessing.ConnectFTP"));
                const DestinationSlot& d = LoadedSet.Destinations[size_t(slot)];
                m_ftpClient->setPassiveMode(d.FTPPassive);
                modGeneral::LogEvent(d.FTPPassive ? QStringLiteral("FTP Passive Mode: True")
                                                  : QStringLiteral("FTP Passive Mode: False"));
                if (!d.FTPFolder.isEmpty()) {
                    qint32 cwd = -1;
                    const auto seen = connect(m_ftpClient, &clsFtpClient::OnSetCurrentDirectory, this,
                                              [&cwd](qint32 status) { cwd = status; });
                    m_ftpClient->SetCurrentDirectory(d.FTPFolder);
                    const bool idle = waitForClient();
                    disconnect(seen);
                    if (!idle)
                        throw clientReleased();
                    const bool missing = cwd != clsFtpClient::ftpSucceeded &&
                                         refusedAndOpen(m_ftpClient, cwd) &&
                                         FtpErrors::ServerReplyCode(m_ftpClient->LastFtpError()) == 550;
                    if (missing && mayMakeDestinationFolder(d)) {
                        // A first run into the destination makes its folder.
                        if (makeDestinationFolder(d.FTPFolder))
                            ftpFolderEntered = true;
                    } else if (cwd != clsFtpClient::ftpSucceeded) {
                        // The files would land elsewhere than the version records.
                        failStep(QStringLiteral("Could not open the FTP folder ") + d.FTPFolder);
                        // A folder the server does not have: the user is told the way on.
                        if (m_ftpClient && FtpErrors::ServerReplyCode(m_ftpClient->LastFtpError()) == 550) {
                            FailureReason = withSentence(FailureReason, ftpFolderAdvice());
                            ftpStepFailure = FailureReason;
                        }
                    } else {
                        ftpFolderEntered = true;
                    }
                }
                QCoreApplication::processEvents();
                timFTP.stop();
                return;
            }
            // The watchdog or a Cancel ended the attempt.
        } catch (...) {
            // A run-time error counts as a failed attempt.
        }
        // A Cancel or the end of the program ends the run (its cancel path); the watchdog
        // and a run-time error end this attempt alone.
        if (CancelRequested || CancelPressed || ProcessEnding) {
            FailureReason.clear(); // the run says it was cancelled
            return;
        }
        if (m_ftpClient)
            m_ftpClient->CancelAsyncMethod(); // the attempt does not go on in the background
        if (attempts >= FtpLogIns::kLogInAttempts - 1) {
            timFTP.stop();
            const bool timedOut = ConnectTimedOut;
            ConnectTimedOut = false;
            const QString server =
                m_ftpClient ? m_ftpClient->FtpServer() : LoadedSet.ActiveDestination.FTPHost;
            // A server that stays silent fails this destination alone, and says so.
            failStepWith(
                timedOut
                    ? QStringLiteral("%1 did not answer in %2 tries of %3 s")
                          .arg(server)
                          .arg(attempts + 1)
                          .arg((qint64(timings.ftpWatchLimit) * timings.ftpWatchMs + 999) / 1000)
                    : QStringLiteral("Could not connect to %1 in %2 tries").arg(server).arg(attempts + 1));
            return;
        }
        ++attempts;
    }
}

bool frmProcessingLogic::mayMakeDestinationFolder(const DestinationSlot& d) const {
    if (ftpFolderEntered)
        return false; // it was there earlier in this run
    // A destination that had runs of the set and whose folder is not there is away (the
    // folder was moved, or the server is another one now): made anew, it would take the
    // backup while the versions the set lists are elsewhere. Only a first run makes it.
    const QString at = VersionHolders::destinationLocation(d);
    return !VersionFileList::hadRunAt(LoadedSet.ItemName, at) &&
           !VersionFileList::namesPlace(at, SplitLines(CutSection(LoadedSetText, QStringLiteral("<VERSIONS>"),
                                                                  QStringLiteral("</VERSIONS>"))));
}

bool frmProcessingLogic::makeDestinationFolder(const QString& folder) {
    qint32 cwd = -1;
    const ConnectionGuard seen{connect(m_ftpClient, &clsFtpClient::OnSetCurrentDirectory, this,
                                       [&cwd](qint32 status) { cwd = status; })};
    const auto enter = [&](const QString& part) {
        cwd = -1;
        m_ftpClient->SetCurrentDirectory(part);
        if (!waitForClient())
            throw clientReleased();
        return cwd == clsFtpClient::ftpSucceeded;
    };
    const QString cannot = QStringLiteral("Could not make the FTP folder ") + folder;
    // A folder from the server's root is made from there; any other below the log-in folder,
    // where the session is.
    if (folder.startsWith(QLatin1Char('/')) && !enter(QStringLiteral("/"))) {
        failStep(cannot);
        return false;
    }
    for (const QString& part : folder.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (enter(part))
            continue;
        // Only a folder the server says it does not have is made.
        if (!refusedAndOpen(m_ftpClient, cwd) ||
            FtpErrors::ServerReplyCode(m_ftpClient->LastFtpError()) != 550) {
            failStep(cannot);
            return false;
        }
        qint32 made = -1;
        const ConnectionGuard madeGuard{connect(m_ftpClient, &clsFtpClient::OnCreateDirectory, this,
                                                [&made](qint32 status) { made = status; })};
        m_ftpClient->CreateDirectory(part);
        if (!waitForClient())
            throw clientReleased();
        // What the server answered to the folder's making tells more than its answer to
        // the entry after it.
        const QString refusal = made == clsFtpClient::ftpSucceeded ? QString() : lastErrorText(m_ftpClient);
        if (!enter(part)) {
            if (refusal.isEmpty()) {
                failStep(cannot);
            } else {
                FailureReason = cannot + QStringLiteral(": ") + refusal;
                ftpStepFailure = FailureReason;
                DestinationSucceeded = false;
                modGeneral::LogEvent(FailureReason);
            }
            return false;
        }
    }
    const QString note = QStringLiteral("FTP: made the folder ") + folder +
                         QStringLiteral(" on the server, the first run into it");
    modGeneral::LogEvent(note);
    return true;
}

void frmProcessingLogic::UploadFile(const QString& FileName, const QString& NewFolder) {
    timFTP.stop();
    if (CancelRequested)
        return;
    // Nothing is sent over a session that did not start (the connect step said why).
    if (!ftpStepFailure.isEmpty())
        return;
    try {
        UploadStartTime = QTime(0, 0).msecsTo(Clock::now().time()) / 1000.0;
        if (!waitForClient())
            throw clientReleased();
        // In the destination's folder, before the first file: what earlier runs found of the
        // server is tried again where it is due.
        probeHabits();
        if (!waitForClient())
            throw clientReleased();
        qint32 cwd = -1;
        const auto seen = connect(m_ftpClient, &clsFtpClient::OnSetCurrentDirectory, this,
                                  [&cwd](qint32 status) { cwd = status; });
        const ConnectionGuard guard{seen};
        qint32 made = -1;
        const ConnectionGuard madeGuard{connect(m_ftpClient, &clsFtpClient::OnCreateDirectory, this,
                                                [&made](qint32 status) { made = status; })};
        QStringList chainSoFar;
        // A folder the server made anew is this run's own.
        const auto noteMade = [&](const QString& folder) {
            chainSoFar << folder;
            if (made == clsFtpClient::ftpSucceeded) {
                ftpFoldersMade << chainSoFar.join(QLatin1Char('/'));
                if (onFtpFolderMade)
                    onFtpFolderMade(ftpFoldersMade.constLast());
            }
        };
        const auto enter = [&](const QString& folder) {
            cwd = -1;
            m_ftpClient->SetCurrentDirectory(folder);
            if (!waitForClient())
                throw clientReleased();
            if (cwd != clsFtpClient::ftpSucceeded) {
                failStep(QStringLiteral("Could not open the FTP folder ") + folder);
                return false;
            }
            return true;
        };

        // The chain as it is made: a version folder whose name is taken on the server goes
        // under another.
        QStringList chain = NewFolder.split(QLatin1Char('/'));
        const bool versionFolder = bool(onFtpVersionFolderTaken);
        if (NewFolder.isEmpty()) {
            LoadedSet.LastFolder.clear();
        } else if (NewFolder.contains(QLatin1Char('/'))) {
            for (qsizetype i = 0; i < chain.size(); ++i) {
                QString& part = chain[i];
                FailureReason.clear();
                if (!part.isEmpty()) {
                    made = -1;
                    m_ftpClient->CreateDirectory(part);
                    if (!FailureReason.isEmpty()) {
                        ftpStepFailure = FailureReason;
                        DestinationSucceeded = false;
                        return;
                    }
                    if (!waitForClient())
                        throw clientReleased();
                    if (i == 0 && versionFolder && !ownVersionFolder(part, made))
                        return;
                    noteMade(part);
                    if (!enter(part))
                        return;
                }
                LoadedSet.LastFolder = part;
            }
        } else {
            QString& single = chain[0];
            made = -1;
            m_ftpClient->CreateDirectory(single);
            if (!waitForClient())
                throw clientReleased();
            if (versionFolder && !ownVersionFolder(single, made))
                return;
            noteMade(single);
            if (!enter(single))
                return;
            LoadedSet.LastFolder = single;
        }

        if (!waitForClient())
            throw clientReleased();
        // The file goes up under a name of its own and takes its real name only once it
        // is complete (frmProcessingFtpNaming.cpp), so an earlier copy of the same name is
        // never lost to a broken transfer. That name carries a random part made for this upload: no file a
        // user keeps on the server holds it, so the upload writes, and a failure
        // deletes, only the upload's own file.
        const QString name = modGeneral::Basename(FileName);
        // The same, seen from the destination's folder: what is left to delete when the
        // session breaks before the upload is done with.
        chain.removeAll(QString());
        const QString remoteFolder = chain.join(QLatin1Char('/'));
        const QString namePath = remoteFolder.isEmpty() ? name : remoteFolder + QLatin1Char('/') + name;
        const auto step = [this](auto&& command) {
            command();
            if (!waitForClient())
                throw clientReleased();
        };
        setStatus(QStringLiteral("FTP: Uploading ") + FileName + QStringLiteral("..."));
        modGeneral::LogEvent(QStringLiteral("FTP: Uploading ") + FileName);
        if (!FtpWait::untilNoTransfer(m_ftpClient))
            throw clientReleased();
        // Up under its own name, closing the session afterwards as the hidden way does.
        const auto underOwnName = [&](const QString& why) {
            if (uploadUnderOwnName(FileName, name, remoteFolder, nameHeld(name, QString()), why) !=
                OwnName::Declined)
                ftpFilesWritten << namePath + QLatin1Char('\n') + namePath;
            if (!m_ftpClient)
                throw clientReleased();
            m_ftpClient->CloseControlConnection();
            if (!waitForClient())
                throw clientReleased();
        };
        if (ftpNoRename || ftpKeepsHidden) {
            // A server that renames nothing, or keeps every hidden copy: the file goes up under
            // its own name.
            underOwnName(ftpNoRename ? QStringLiteral("The FTP server allows no rename")
                                     : QStringLiteral("The FTP server keeps the hidden copies it is "
                                                      "asked to delete"));
            return;
        }
        // The file goes up under a name of its own and takes its real name only once it
        // is complete (frmProcessingFtpNaming.cpp), so an earlier copy of the same name is
        // never lost to a broken transfer. That name carries a random part made for this
        // upload: no file a user keeps on the server holds it, so the upload writes, and a
        // failure deletes, only the upload's own file.
        QString partial;
        QString stranded;
        bool storSent = false;
        QString refusedVerb;
        for (;;) {
            partial = hiddenNameFor(name, FtpLeftovers::Kind::Upload);
            stranded = remoteFolder.isEmpty() ? partial : remoteFolder + QLatin1Char('/') + partial;
            ftpUploadCompleted = false;
            if (!strandedParts.contains(stranded))
                strandedParts << stranded;
            hiddenMade(FtpLeftovers::Kind::Upload, stranded, namePath);
            // Whether the server took the STOR, or refused the name before it wrote anything.
            const StorReply stor(m_ftpClient, this);
            m_ftpClient->UploadFile(FileName, partial, 0);
            FtpUploaded = true;
            if (!waitForClient())
                throw clientReleased();
            storSent = stor.storSent();
            refusedVerb = stor.refusedVerb();
            if (ftpUploadCompleted || stor.taken() || !stor.refused() || !m_ftpClient ||
                m_ftpClient->FtpSessionState() == 1 ||
                FtpErrors::ServerReplyCode(m_ftpClient->LastFtpError()) != 553)
                break;
            // The server allows no such name, and wrote nothing.
            partGone(stranded);
            FailureReason.clear();
            if (!ftpPlainHidden && partial.startsWith(QLatin1Char('.'))) {
                // Names that begin with ".": the hidden names of this destination go without
                // it, and the upload takes its name as before.
                ftpPlainHidden = true;
                modGeneral::LogEvent(QStringLiteral("The FTP server refuses the name ") + partial +
                                     QStringLiteral(" (") + lastErrorText(m_ftpClient) +
                                     QStringLiteral("), which begins with \".\": uploads go up under "
                                                    "hidden names without it"));
                continue;
            }
            // Not even such a name: the file's own name tells whether the server takes it.
            modGeneral::LogEvent(QStringLiteral("The FTP server refuses the name ") + partial +
                                 QStringLiteral(" (") + lastErrorText(m_ftpClient) +
                                 QStringLiteral("): the file goes up under its own name"));
            underOwnName(QStringLiteral("The FTP server refuses the upload's own name for it"));
            return;
        }
        if (!ftpUploadCompleted && !storSent && !refusedVerb.isEmpty()) {
            // The server refused a command before any STOR went out: nothing of the file was
            // written on the server. A refused
            // PORT or EPRT is a server that allows no active mode: passive mode is the way on.
            partGone(stranded);
            const bool activeRefused =
                refusedVerb == QLatin1String("PORT") || refusedVerb == QLatin1String("EPRT");
            failStep(QStringLiteral("FTP upload of ") + FileName + QStringLiteral(" failed"),
                     activeRefused
                         ? QStringLiteral("The FTP server does not allow active mode (it refused ") +
                               refusedVerb +
                               QStringLiteral("): tick Passive Mode in the set's FTP "
                                              "destination. Nothing was uploaded.")
                         : QString());
        } else if (!ftpUploadCompleted) {
            // The server did not take the whole file: no success for this destination.
            failStep(QStringLiteral("FTP upload of ") + FileName + QStringLiteral(" failed"));
            // The clean-up finds no session after a stall; its text must not take the
            // place of the reason just given.
            const QString reason = FailureReason;
            qint32 deleted = -1;
            const auto seenDelete = connect(m_ftpClient, &clsFtpClient::OnDeleteFile, this,
                                            [&deleted](qint32 status) { deleted = status; });
            const ConnectionGuard deleteGuard{seenDelete};
            step([&] { m_ftpClient->DeleteFile(partial); });
            FailureReason = reason;
            if (deleted == clsFtpClient::ftpSucceeded)
                partGone(stranded);
        } else {
            // This run's file: by its name, or by the upload's own name until the renaming
            // is known to be done.
            ftpFilesWritten << stranded.left(stranded.size() - partial.size()) + name + QLatin1Char('\n') +
                                   stranded;
            giveUploadItsName(FileName, partial, name, remoteFolder);
        }
        // A Cancel may have come once the last command was answered.
        if (!m_ftpClient)
            throw clientReleased();
        m_ftpClient->CloseControlConnection();
        if (!waitForClient())
            throw clientReleased();
    } catch (...) {
        DestinationSucceeded = false;
        modErrHandler::ErrorInCaught(QStringLiteral("frmProcessing.UploadFile(FileName,NewFolder)"),
                                     {FileName, NewFolder});
        if (ftpStepFailure.isEmpty())
            ftpStepFailure = Err().description;
        if (!FtpConnected) {
            setStatus(QStringLiteral("FTP: Connection failed."));
            modGeneral::LogEvent(QStringLiteral("FTP: Connection Failed. ") + lastErrorText(m_ftpClient));
        }
    }
}

void frmProcessingLogic::beginFtpDestination() {
    strandedParts.clear();
    asideCopies.clear();
    wholeCopies.clear();
    partNotes.clear();
    ftpPlainHidden = false;
    ftpPileNoted = false;
    ftpSourceFile.clear();
    ftpRefusedSources.clear();
    ftpProbes.clear();
    ftpFolderEntered = false;
    // What earlier runs found of this destination holds until it is tried again: with the
    // copy the server kept then, which goes first (probeHabits), or the ordinary way.
    const FtpLeftovers::Place place = ftpPlace();
    const auto holds = [this, &place](FtpServerHabits::Habit habit) {
        const FtpServerHabits::Mark mark = FtpServerHabits::find(place, habit);
        if (mark.retry && !mark.kept.isEmpty())
            ftpProbes << HabitProbe{habit, mark.kept};
        return mark.set && !(mark.retry && mark.kept.isEmpty());
    };
    ftpKeepsAside = holds(FtpServerHabits::Habit::KeepsAside);
    ftpKeepsHidden = holds(FtpServerHabits::Habit::KeepsHidden) && ftpKeepsAside;
    const FtpServerHabits::Mark renames =
        FtpServerHabits::find(place, FtpServerHabits::Habit::RenamesNothing);
    ftpRenameNoted = renames.set;
    if (renames.retry && !renames.kept.isEmpty())
        ftpProbes << HabitProbe{FtpServerHabits::Habit::RenamesNothing, renames.kept};
    ftpNoRename = renames.set && !(renames.retry && renames.kept.isEmpty());
    if (ftpNoRename)
        modGeneral::LogEvent(QStringLiteral("The FTP server was found to allow no rename: files go up under "
                                            "their own names"));
    // What the clean-up of earlier runs' leftovers let go of, or found kept for good, is said
    // once, in this run.
    for (const QString& note : FtpLeftovers::takeGivenUp()) {
        ftpNotes << note;
        ftpLeft << note;
    }
    // A name that an upload which did not end may have left part-written stays named until
    // a whole upload holds it.
    for (const QString& line : FtpLeftovers::inFlightAt(place)) {
        const QString name = line.section(QLatin1Char('\n'), 0, 0);
        const QString whole = line.section(QLatin1Char('\n'), 1);
        const QString note =
            QStringLiteral("The copy of ") + name +
            QStringLiteral(" on the FTP server may hold only a part: an upload over it did not end") +
            (whole.isEmpty() ? QString() : QStringLiteral("; the whole copy is kept as ") + whole);
        modGeneral::LogEvent(note);
        ftpNotes << note;
        ftpLeft << note;
        partNotes.insert(name, note);
    }
}

void frmProcessingLogic::RemoveStrandedParts(int budgetMs) {
    if (strandedParts.isEmpty() && asideCopies.isEmpty() && wholeCopies.isEmpty())
        return;
    const QString reason = FailureReason;
    const QString stepFailure = ftpStepFailure;
    const bool succeeded = DestinationSucceeded;
    const int slot = LoadedSet.CurrentDestination;
    // A session of its own, also after a Cancel released the run's client and while the
    // program ends, with one short try: a server that does not answer keeps what it has,
    // and the journal keeps it for a later run. The window answers meanwhile: a Cancel or
    // an Exit that comes during a clean-up ends it (the cancel path does its own within
    // its own budget).
    constexpr qint32 kTimeOut = 15;
    constexpr int kWaitMs = (kTimeOut + 5) * 1000;
    const QDeadlineTimer overall =
        budgetMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(budgetMs);
    const bool cancelledBefore = CancelRequested;
    const auto stopped = [cancelledBefore] { return !cancelledBefore && CancelRequested; };
    const auto wait = [&overall, &stopped](const QPointer<clsFtpClient>& c) {
        return FtpWait::untilIdleBy(c, std::min(QDeadlineTimer(kWaitMs), overall), stopped);
    };
    QPointer<clsFtpClient> client;
    try {
        if (slot < 1 || slot > kMaxDestinations)
            throw VbError(9, QStringLiteral("Subscript out of range"),
                          QStringLiteral("frmProcessing.RemoveStrandedParts"));
        const DestinationSlot d = LoadedSet.Destinations[size_t(slot)];
        client = new clsFtpClient; // released below (deleteLater)
        client->setFtpServer(d.FTPHost);
        bool isNumber = false;
        const int port = d.FTPPort.trimmed().toInt(&isNumber);
        if (isNumber && port > 0)
            client->setRemotePort(port);
        client->setUsername(d.FTPUser);
        client->setPassword(d.FTPUser.isEmpty() ? QString() : d.FTPPass);
        client->setTimeOut(budgetMs < 0 ? kTimeOut : std::clamp(budgetMs / 1000, 1, int(kTimeOut)));
        client->setPassiveMode(d.FTPPassive);
        qint32 connected = -1;
        qint32 cwd = -1;
        qint32 deleted = -1;
        connect(client, &clsFtpClient::OnConnect, client,
                [&connected](qint32 status) { connected = status; });
        connect(client, &clsFtpClient::OnSetCurrentDirectory, client,
                [&cwd](qint32 status) { cwd = status; });
        connect(client, &clsFtpClient::OnDeleteFile, client, [&deleted](qint32 status) { deleted = status; });
        const auto deleteFile = [&](const QString& name) {
            deleted = -1;
            client->DeleteFile(name);
            return wait(client) && deleted == clsFtpClient::ftpSucceeded;
        };
        client->Connect();
        if (wait(client) && connected == clsFtpClient::ftpSucceeded) {
            bool inFolder = true;
            if (!d.FTPFolder.isEmpty()) {
                client->SetCurrentDirectory(d.FTPFolder);
                inFolder = wait(client) && cwd == clsFtpClient::ftpSucceeded;
            }
            const auto open = [&] { return inFolder && client && !overall.hasExpired() && !stopped(); };
            // An earlier copy moved aside goes back under its name first, while the new one
            // does not hold it (a server that renames nothing onto an existing name refuses).
            for (const AsideCopy& a : QList<AsideCopy>(asideCopies)) {
                if (!open())
                    break;
                if (a.replaced) {
                    // The new one holds the name: the earlier copy only waited for its delete.
                    if (deleteFile(a.aside)) {
                        const FtpLeftovers::Place place = ftpPlace();
                        FtpServerHabits::cleared(place, FtpServerHabits::Habit::KeepsAside);
                        const QString note = QStringLiteral("The new copy of ") + a.name +
                                             QStringLiteral(" holds its name on the FTP server; the earlier "
                                                            "copy was deleted");
                        modGeneral::LogEvent(note);
                        ftpNotes << note;
                        forgetAside(a.aside);
                        hiddenGone(a.aside);
                    }
                    continue;
                }
                qint32 renamed = -1;
                QString refused; // the command the server refused
                QString sent;
                const auto seen = connect(client, &clsFtpClient::OnRenameFile, client,
                                          [&renamed](qint32 status) { renamed = status; });
                const auto heard = connect(client, &clsFtpClient::SessionProtocolMessage, client,
                                           [&sent, &refused](const QString& message, qint32 type) {
                                               if (type == 0)
                                                   sent = message.section(QLatin1Char(' '), 0, 0);
                                               else if (type == 2)
                                                   refused = sent;
                                           });
                client->RenameFile(a.aside, a.name);
                const bool idle = wait(client);
                disconnect(seen);
                disconnect(heard);
                if (!idle)
                    break;
                if (renamed == clsFtpClient::ftpSucceeded) {
                    modGeneral::LogEvent(QStringLiteral("Put the earlier copy of ") + a.name +
                                         QStringLiteral(" back under its name"));
                    forgetAside(a.aside);
                    hiddenGone(a.aside);
                } else if (!a.moved && refused == QLatin1String("RNFR")) {
                    // The move never went through: the earlier copy kept its name.
                    forgetAside(a.aside);
                    hiddenGone(a.aside);
                }
            }
            // An upload under a name broke off over the whole copy uploaded first: the whole
            // copy takes the name in place of the part.
            for (const WholeCopy& w : QList<WholeCopy>(wholeCopies)) {
                if (!open())
                    break;
                const bool cleared = deleteFile(w.name);
                if (!cleared && !refusedAndOpen(client, deleted))
                    break; // no answer
                qint32 renamed = -1;
                const auto seen = connect(client, &clsFtpClient::OnRenameFile, client,
                                          [&renamed](qint32 status) { renamed = status; });
                client->RenameFile(w.hidden, w.name);
                const bool idle = wait(client);
                disconnect(seen);
                if (renamed == clsFtpClient::ftpSucceeded) {
                    modGeneral::LogEvent(QStringLiteral("The upload over ") + w.name +
                                         QStringLiteral(" broke off: its whole copy ") + w.hidden +
                                         QStringLiteral(" took the name"));
                    wholeCopies.removeIf([&w](const WholeCopy& c) { return c.hidden == w.hidden; });
                    hiddenGone(w.hidden);
                    noteNameWhole(w.name);
                    ftpFilesWritten.removeIf([&w](const QString& written) {
                        return written.section(QLatin1Char('\n'), -1) == w.hidden;
                    });
                    ftpFilesWritten << w.name + QLatin1Char('\n') + w.name;
                }
                if (!idle)
                    break;
            }
            for (const QString& part : QStringList(strandedParts)) {
                if (!open())
                    break;
                modGeneral::LogEvent(QStringLiteral("FTP: Removing the broken upload ") + part);
                const bool removed = deleteFile(part);
                if (!removed && !refusedAndOpen(client, deleted))
                    break; // no answer: it stays on the list
                if (removed) {
                    strandedParts.removeAll(part);
                    hiddenGone(part);
                    FtpLeftovers::nameSettled(ftpPlace(), part); // a name no longer holds a part
                    modGeneral::LogEvent(QStringLiteral("Deleted the broken upload ") + part);
                    // What the run wrote under that name is no longer on the server.
                    ftpFilesWritten.removeIf([&part](const QString& written) {
                        return written.section(QLatin1Char('\n'), -1) == part;
                    });
                    continue;
                }
                // Refused: the upload may never have begun, or the server keeps it. Only a
                // server that says the name is free has nothing left of it.
                const FtpNameCheck::State state =
                    FtpNameCheck::checkPath(client, part, [&] { return wait(client); });
                if (state == FtpNameCheck::State::Lost)
                    break;
                if (state == FtpNameCheck::State::Free)
                    partGone(part);
            }
            if (client && !client->Busy() && !overall.hasExpired() && !stopped()) {
                client->QuitSession();
                wait(client);
            }
        }
    } catch (...) {
        // What could not be seen to now stays on the server.
    }
    FtpWait::release(client);
    for (const WholeCopy& w : wholeCopies) {
        // Kept: the journal lists it, and a later run puts it under its name.
        const QString note =
            QStringLiteral("The copy of ") + w.name +
            QStringLiteral(" on the FTP server may hold only a part: the upload over it broke "
                           "off; the whole copy is kept as ") +
            w.hidden;
        modGeneral::LogEvent(note);
        ftpNotes << note;
        ftpLeft << note;
        partNotes.insert(w.name, note);
    }
    wholeCopies.clear();
    for (const AsideCopy& a : asideCopies) {
        const QString note = QStringLiteral("The earlier copy of ") + a.name +
                             (a.moved ? QStringLiteral(" is kept on the FTP server as ")
                                      : QStringLiteral(" may be kept on the FTP server as ")) +
                             a.aside;
        modGeneral::LogEvent(note);
        ftpNotes << note;
        ftpLeft << note;
    }
    asideCopies.clear();
    FailureReason = reason;
    ftpStepFailure = stepFailure;
    DestinationSucceeded = succeeded;
}

void frmProcessingLogic::noteLeftParts() {
    for (const QString& part : strandedParts) {
        const QString note = QStringLiteral("The broken upload ") + part +
                             QStringLiteral(" may be left on the FTP server: it could not be deleted");
        modGeneral::LogEvent(note);
        ftpNotes << note;
        ftpLeft << note;
    }
    strandedParts.clear();
}

void frmProcessingLogic::DisconnectFTP() {
    modGeneral::LogEvent(QStringLiteral("Upload File: Disconnect"));
    endSession(true);
}

void frmProcessingLogic::ForceDisconnectFTP() {
    modGeneral::LogEvent(QStringLiteral("Upload File: Greater Disconnect"));
    endSession(false);
}

void frmProcessingLogic::endSession(bool waitForClose) {
    if (CancelRequested)
        return;
    try {
        if (!waitForClient())
            return;
        // A session the upload step already closed cannot take its QUIT; what the client
        // says about that is no failure of the run.
        const QString reason = FailureReason;
        m_ftpClient->QuitSession();
        FailureReason = reason;
        if (!waitForClient())
            return;
        m_ftpClient->CancelAsyncMethod();
        m_ftpClient->CloseControlConnection();
        if (waitForClose)
            waitForClient();
    } catch (...) {
    }
}

void frmProcessingLogic::ShowUploadRate(qint64 bytes, qint64 total) {
    const QTime now = Clock::now().time();
    double elapsed = now.msecsSinceStartOfDay() / 1000.0 - UploadStartTime;
    if (elapsed < 0)
        elapsed += 24 * 60 * 60; // past midnight
    const double kb = static_cast<double>(bytes) / 1024.0;
    const double rate = elapsed > 0 ? kb / elapsed : 0.0;
    // "####.00": no digit before the point for a rate below 1.
    UploadRate = QString::number(rate, 'f', 2);
    if (UploadRate.startsWith(QLatin1String("0.")))
        UploadRate.remove(0, 1);
    setStatus(QStringLiteral("Uploading file... (") + QString::number(bytes / 1024) +
              QStringLiteral("Kb of ") + QString::number(total / 1024) + QStringLiteral("Kb)"));
}

void frmProcessingLogic::ShowFtpError(qint32 code, const QString& text) {
    MsgBox::show(QStringLiteral("FTP Error:-\r\nError Code ") + QString::number(code) +
                     QStringLiteral("\r\n Description ") + text,
                 MsgBox::vbCritical, AppProductName);
    FailureReason = QStringLiteral("FTP Error");
}
