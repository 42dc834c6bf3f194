// The version folder of an FTP delivery with timestamp folders is one the delivery made
// itself, as on a folder destination: a name the server already holds (a folder a failed
// run left, one a user made, a file) is never gone into; the version takes a name of its
// own instead.
#include "core/Globals.h"
#include "core/VbError.h"
#include "core/modGeneralLog.h"
#include "engine/run/frmProcessingLogic.h"
#include "ftp/clsFtpError.h"

namespace {

// What the server answered to the last command, in its own words where it sent a reply.
QString lastReplyOf(const clsFtpClient* client) {
    if (!client)
        return {};
    const qint32 code = FtpErrors::ServerReplyCode(client->LastFtpError());
    if (code != 0) {
        const QString reply =
            client->LastServerResponse().trimmed().section(QLatin1Char('\n'), -1).trimmed().left(200);
        if (reply.startsWith(QString::number(code)))
            return reply;
    }
    return client->LastFtpError().Description.trimmed();
}

// The server answered the MKD with a refusal, and the session goes on.
bool mkdRefused(const clsFtpClient* client, qint32 status) {
    if (!client || status != clsFtpClient::ftpFailed || client->FtpSessionState() == 1)
        return false;
    const qint32 code = FtpErrors::ServerReplyCode(client->LastFtpError());
    return code >= 400 && code != 421;
}

VbError versionFolderClientGone() {
    return VbError(91, QStringLiteral("Object variable or With block variable not set"),
                   QStringLiteral("frmProcessing"));
}

} // namespace

bool frmProcessingLogic::ownVersionFolder(QString& name, qint32& made) {
    // Enough for every name a minute's runs could have taken.
    constexpr int kTries = 100;
    for (int tries = 0;; ++tries) {
        if (made == clsFtpClient::ftpSucceeded || ftpFoldersMade.contains(name))
            return true; // made now, or earlier in this delivery
        // Without a refusal the session broke: entering the folder fails and says so.
        if (!mkdRefused(m_ftpClient, made))
            return true;
        const QString refusal = lastReplyOf(m_ftpClient);
        // Whether the server holds the name: what its listing shows, a folder or a file (a
        // server that takes no "-a" is asked for its plain listing).
        qint32 listed = -1;
        const auto seen =
            connect(m_ftpClient, &clsFtpClient::OnEnumFiles, this, [&listed](qint32 s) { listed = s; });
        for (const bool withHidden : {true, false}) {
            listed = -1;
            m_ftpClient->EnumFiles(withHidden);
            if (!waitForClient() || !m_ftpClient) {
                disconnect(seen);
                throw versionFolderClientGone();
            }
            if (listed == clsFtpClient::ftpSucceeded || m_ftpClient->FtpSessionState() == 1)
                break;
        }
        disconnect(seen);
        bool taken = false;
        const auto files = m_ftpClient->CurrentDirectoryFiles();
        if (listed == clsFtpClient::ftpSucceeded && files)
            for (const clsFtpFile& f : *files)
                taken = taken || f.Filename == name;
        // A folder the server would not make and does not show (a missing right, say) is not
        // gone into either: only a folder this delivery made holds its version.
        const QString next = taken && tries < kTries ? onFtpVersionFolderTaken(name) : QString();
        if (next.isEmpty() || next == name) {
            FailureReason = QStringLiteral("Could not make the FTP folder ") + name +
                            (refusal.isEmpty() ? QString() : QStringLiteral(": ") + refusal);
            if (taken)
                FailureReason += QStringLiteral(" (the server holds that name already)");
            ftpStepFailure = FailureReason;
            DestinationSucceeded = false;
            modGeneral::LogEvent(FailureReason);
            return false;
        }
        modGeneral::LogEvent(QStringLiteral("FTP: the server holds a folder or file named ") + name +
                             QStringLiteral(" that this run did not make: this version goes into ") + next);
        name = next;
        made = -1;
        m_ftpClient->CreateDirectory(name);
        if (!waitForClient())
            throw versionFolderClientGone();
    }
}
