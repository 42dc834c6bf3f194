// The data side of the FTP client: passive and active data connections, moving bytes
// between the data connection and the local file, and gathering listing text.
#include "ftp/clsFtpClient.h"

#include "core/Globals.h"
#include "core/VbError.h"
#include "ftp/FtpListingParser.h"
#include "ftp/FtpLocalFile.h"
#include "ftp/clsFtpSocket.h"
#include "ftp/clsFtpTimeout.h"
#include "ftp/modFtpSocketSupport.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/TextCodec.h"

#include <sys/socket.h>

namespace mss = modFtpSocketSupport;

namespace {

// The most listing text one listing may bring; more fails it as unreadable.
constexpr qsizetype kMaxListing = 64 * 1024 * 1024;

[[noreturn]] void prefixed(const VbError& e, const QString& prefix) {
    throw VbError(e.number(), prefix + e.description(), e.source());
}

// Characters of UTF-8 text: every byte that does not continue a character.
qint64 characterCount(const QByteArray& bytes) {
    qint64 n = 0;
    for (char c : bytes)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++n;
    return n;
}

// The size a listing gives the plain file `name`; -1 when it cannot be read, lists no such
// file, or lists it more than once with different sizes. A link's listed size is its own,
// not its target's: it tells nothing.
qint64 listedSize(const QByteArray& listing, const QString& name) {
    if (name.isEmpty())
        return -1;
    const std::shared_ptr<clsFtpFiles> files = FtpListingParser::ParseDirectoryListing(listing, Clock::now());
    if (!files)
        return -1;
    qint64 size = -1;
    for (const clsFtpFile& f : *files) {
        const QString listed = f.Filename.mid(f.Filename.lastIndexOf(QLatin1Char('/')) + 1);
        if (f.IsDirectory || f.Permissions.startsWith(QLatin1Char('l')) || listed != name)
            continue;
        if (size >= 0 && size != f.FileSize)
            return -1;
        size = f.FileSize;
    }
    return size;
}

bool isDecimal(const QString& text) {
    if (text.isEmpty() || text.size() > 3)
        return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

} // namespace

// --- setting up the data connection ----------------------------------------------------

void clsFtpClient::ResetTransferFlags() {
    m_lngUnsentAtProgress = -1;
    m_blnDrainGrace = false;
    m_lngExpectedSize = -1;
    m_lngStatedSize = -1;
    m_lngResumeOffset = 0;
    m_blnSizeListing = false;
    m_blnSizeListingTooLong = false;
    m_blnDataClosed = false;
    m_blnTransferReplied = false;
    m_blnUploadReplied = false;
    m_blnUploadStarted = false;
    m_blnUploadSent = false;
}

// Passive mode. The numbers of the 227 reply give the port; the data connection goes to
// the address the control connection is connected to, whatever address the reply names,
// so that a server cannot point the client at another machine.
void clsFtpClient::EstablishPasvDataConnection(const QString& reply) {
    try {
        SetSessionState(11);
        const qsizetype open = reply.indexOf(QLatin1Char('('));
        const qsizetype close = reply.indexOf(QLatin1Char(')'));
        if (open < 0 || close < open)
            throw VbError(5, QStringLiteral("Invalid procedure call or argument"));
        const QStringList parts = reply.mid(open + 1, close - open - 1).split(QLatin1Char(','));
        if (parts.size() < 6)
            throw VbError(9, QStringLiteral("Subscript out of range"));
        int numbers[6] = {};
        for (int i = 0; i < 6; ++i) {
            const QString t = parts.at(i).trimmed();
            if (!isDecimal(t) || t.toInt() > 255)
                throw VbError(13, QStringLiteral("Type mismatch"));
            numbers[i] = t.toInt();
        }
        const qint32 port = numbers[4] * 256 + numbers[5];
        if (port < 1)
            throw VbError(5, QStringLiteral("Invalid procedure call or argument"));
        const QString host = m_objControlSocket->PeerIP();
        if (host.isEmpty())
            throw VbError(10057, mss::GetErrorDescription(10057));
        CloseDataConnection();
        m_objDataSocket->setLocalPort(0);
        m_blnDataActive = true;
        m_objDataSocket->Connect(host, port);
    } catch (const VbError& e) {
        m_blnDataActive = false;
        prefixed(e, QStringLiteral("clsFtpClient.EstablishPasvDataConnection failed: "));
    }
}

// Active mode: listen on the address the control connection uses, on a port the system
// chooses, and tell the server with PORT.
void clsFtpClient::SendPORTCommand() {
    QString argument;
    try {
        SetSessionState(11);
        CloseDataConnection();
        const QString localIP = m_objControlSocket->LocalIP();
        m_objDataSocket->setLocalPort(0);
        m_objDataSocket->Bind(0, localIP);
        m_objDataSocket->Listen();
        const qint32 port = m_objDataSocket->LocalPort();
        m_blnDataActive = true;
        argument = QString(localIP).replace(QLatin1Char('.'), QLatin1Char(',')) + QLatin1Char(',') +
                   QString::number(port / 256) + QLatin1Char(',') + QString::number(port % 256);
    } catch (const VbError& e) {
        m_blnDataActive = false;
        prefixed(e, QStringLiteral("clsFtpClient.SendPORTCommand failed: "));
    }
    SendFtpCommand(QStringLiteral("PORT"), argument);
}

void clsFtpClient::OpenLocalFile() {
    try {
        qint64 offset = 0;
        m_localFile = FtpLocalFile::openDownload(m_strLocalFile, m_blnOverWrite, offset);
        m_lngResumeOffset = offset;
        if (offset > 0) {
            m_lngBytesReceived = offset;
            SendFtpCommand(QStringLiteral("REST"), QString::number(offset));
        }
    } catch (const VbError& e) {
        prefixed(e, QStringLiteral("clsFtpClient.OpenLocalFile failed: "));
    }
}

void clsFtpClient::OpenLocalFileForUpload() {
    try {
        m_lngUploadPosition = m_lngStartPosition;
        qint64 length = 0;
        m_localFile = FtpLocalFile::openUpload(m_strLocalFile, length);
        m_lngFileLength = length;
        if (m_lngStartPosition > 0)
            SendFtpCommand(QStringLiteral("REST"), QString::number(m_lngStartPosition));
    } catch (const VbError& e) {
        prefixed(e, QStringLiteral("clsFtpClient.OpenLocalFileForUpload failed: "));
    }
}

// --- moving the bytes ------------------------------------------------------------------

// Sends the next block, one at a time: the next is read into the same buffer when the
// system has taken the last one.
void clsFtpClient::UploadData() {
    if (m_lngOperation != opUploadFile)
        return;
    try {
        if (m_lngUploadPosition >= m_lngFileLength) {
            CloseLocalFile();
            m_blnUploadSent = true;
            m_objDataSocket->CloseSocket(); // the server sees the end of the data
            return;
        }
        const qint64 count = qMin(kUploadBlock, m_lngFileLength - m_lngUploadPosition);
        if (!m_localFile)
            throw VbError(52, QStringLiteral("Bad file name or number"));
        m_localFile->read(m_lngUploadPosition, count, m_abytSendBuffer);
        m_lngUploadPosition += count;
        m_objDataSocket->SendData(m_abytSendBuffer);
    } catch (const VbError& e) {
        prefixed(e, QStringLiteral("clsFtpClient.UploadData failed: "));
    }
}

void clsFtpClient::CloseLocalFile() {
    if (m_localFile) {
        m_localFile->discard(); // nothing after a completed download
        m_localFile.reset();
    }
    m_abytSendBuffer.clear();
    m_strLocalFile.clear();
    m_strRemoteFile.clear();
    m_lngBytesReceived = 0;
    m_lngUploadPosition = 0;
    m_lngFileLength = 0;
    m_lngStartPosition = 0;
    m_blnOverWrite = false;
}

// Drops the data connection at once (also a listening socket); its events stop.
void clsFtpClient::CloseDataConnection() {
    try {
        if (m_objDataSocket->State() != clsFtpSocket::sckClosed) {
            if (m_objDataSocket->SocketHandle() != -1)
                ::shutdown(m_objDataSocket->SocketHandle(), SHUT_RDWR);
            m_objDataSocket->CloseSocket();
            if (m_objDataSocket->State() != clsFtpSocket::sckClosed)
                m_objDataSocket->CloseSocket();
        }
        m_blnDataActive = false;
    } catch (const VbError& e) {
        MsgBox::show(QStringLiteral("Error ") + QString::number(e.number()) +
                         QStringLiteral(": FTP CloseDataConnection failed"),
                     MsgBox::vbOKOnly, AppProductName);
    }
}

// Undoes whatever transfer runs: the local file (a download leaves nothing behind under
// its target name), the data connection and any listing text.
void clsFtpClient::AbortTransfer() {
    CloseLocalFile();
    CloseDataConnection();
    m_strListingBuffer.clear();
    m_lngListingChars = 0;
    ResetTransferFlags();
}

// Empty when what arrived is as long as the server said the file is (or it told nothing);
// otherwise why the download counts as failed. A server or a middlebox that ends the data
// connection early and still reports the transfer complete must not replace a good file
// with the front part of it.
QString clsFtpClient::DownloadShortfall() const {
    const auto text = [this](qint64 stated) {
        return QStringLiteral("Incomplete download: %1 of %2 bytes arrived")
            .arg(m_lngBytesReceived)
            .arg(stated);
    };
    if (m_lngExpectedSize >= 0)
        return m_lngBytesReceived == m_lngExpectedSize ? QString() : text(m_lngExpectedSize);
    if (m_lngStatedSize >= 0) {
        // Servers differ in what the reply to a resumed RETR counts: the whole file or the
        // part after the offset.
        if (m_lngBytesReceived == m_lngStatedSize ||
            m_lngBytesReceived - m_lngResumeOffset == m_lngStatedSize)
            return QString();
        return text(m_lngStatedSize);
    }
    return QString();
}

void clsFtpClient::CompleteDownload() {
    if (m_localFile && !m_blnSizeListing && m_lngTransferMode != 0 && m_lngExpectedSize < 0 &&
        m_lngStatedSize < 0) {
        StartSizeListing();
        return;
    }
    try {
        if (!m_localFile)
            throw VbError(FtpErrors::ftpErrBadReply, FtpErrors::kBadReplyText);
        const QString shortfall = DownloadShortfall();
        if (!shortfall.isEmpty()) {
            FailOperation(FtpErrors::ftpErrIncomplete, shortfall,
                          QStringLiteral("clsFtpClient.m_objDataSocket_OnClose"));
            return;
        }
        m_localFile->commit();
    } catch (const VbError& e) {
        FailOperation(e.number(), QStringLiteral("clsFtpClient.CloseLocalFile failed: ") + e.description(),
                      QStringLiteral("clsFtpClient.m_objDataSocket_OnClose"));
        return;
    }
    EndOperation();
    CloseLocalFile();
    CloseDataConnection();
    emit OnDownloadFile(ftpSucceeded);
}

// The server stated no size for the file: a listing of its folder may. The data that came
// waits unnamed until the listed size, when there is one, has been held against it.
void clsFtpClient::StartSizeListing() {
    m_blnSizeListing = true;
    m_blnSizeListingTooLong = false;
    m_blnDataClosed = false;
    m_blnTransferReplied = false;
    m_strListingBuffer.clear();
    if (m_blnPassiveMode)
        SendFtpCommand(QStringLiteral("PASV"));
    else
        SendPORTCommand();
}

// LIST of the folder the file lies in; the session's folder for a bare name.
void clsFtpClient::SendSizeListing() {
    const qsizetype slash = m_strRemoteFile.lastIndexOf(QLatin1Char('/'));
    QString folder = slash < 0 ? QString() : slash == 0 ? QStringLiteral("/") : m_strRemoteFile.left(slash);
    if (folder.startsWith(QLatin1Char('-')))
        folder.prepend(QStringLiteral("./")); // never taken for an option of the server's ls
    SendFtpCommand(QStringLiteral("LIST"), folder);
}

void clsFtpClient::FinishSizeListing() {
    const QString name = m_strRemoteFile.mid(m_strRemoteFile.lastIndexOf(QLatin1Char('/')) + 1);
    m_lngExpectedSize = m_blnSizeListingTooLong ? -1 : listedSize(m_strListingBuffer, name);
    m_strListingBuffer.clear();
    CompleteDownload();
}

// A refusal while the size is looked up. A server that will not list (a 5xx reply) leaves
// the size unknown: the download is taken as it came. A passing trouble (4xx) is not
// taken for that: the download fails and may be tried again.
bool clsFtpClient::SizeListingRefused(qint32 code) {
    if (m_lngOperation != opDownloadFile || !m_blnSizeListing || code < 500)
        return false;
    CloseDataConnection();
    m_lngExpectedSize = -1;
    CompleteDownload();
    return true;
}

void clsFtpClient::CompleteUpload() {
    EndOperation();
    CloseLocalFile();
    CloseDataConnection();
    emit OnUploadFile(ftpSucceeded);
}

void clsFtpClient::CompleteListing() {
    EndOperation();
    CloseDataConnection();
    m_strListing = FtpListingParser::DecodeListing(m_strListingBuffer);
    m_objFiles = FtpListingParser::ParseDirectoryListing(m_strListingBuffer, Clock::now());
    if (m_objFiles)
        RememberRawNames(*m_objFiles);
    m_strListingBuffer.clear();
    m_lngListingChars = 0;
    if (!m_objFiles) {
        m_objLastError = clsFtpError{FtpErrors::ftpErrListingFormat, FtpErrors::kListingFormatText,
                                     QStringLiteral("clsFtpClient.m_objDataSocket_OnClose")};
        emit OnEnumFiles(ftpFailed);
    } else {
        emit OnEnumFiles(ftpSucceeded);
    }
}

void clsFtpClient::FailFromHandler(const std::exception_ptr& error, const QString& source) {
    try {
        std::rethrow_exception(error);
    } catch (const VbError& e) {
        FailOperation(e.number(), e.description(), source);
    } catch (const std::exception& e) {
        FailOperation(5, QString::fromLocal8Bit(e.what()), source);
    } catch (...) {
        FailOperation(5, QStringLiteral("Invalid procedure call or argument"), source);
    }
}

// --- data socket events ----------------------------------------------------------------

void clsFtpClient::m_objDataSocket_OnConnect() {
    if (!m_blnDataActive)
        return;
    try {
        const qint32 operation = m_lngOperation;
        m_objTimeOut->Reset();
        switch (operation) {
        case opDownloadFile:
            if (m_blnSizeListing) {
                SendSizeListing();
                break;
            }
            OpenLocalFile();
            if (m_lngOperation == operation && m_strLastCommand != QLatin1String("REST"))
                SendFtpCommand(QStringLiteral("RETR"), m_strRemoteFile);
            break;
        case opUploadFile:
            OpenLocalFileForUpload();
            if (m_lngOperation == operation && m_strLastCommand != QLatin1String("REST"))
                SendFtpCommand(QStringLiteral("STOR"), m_strRemoteFile);
            break;
        case opEnumFiles:
            SendFtpCommand(QStringLiteral("LIST"), m_blnListHidden ? QStringLiteral("-a") : QString());
            break;
        default:
            break;
        }
    } catch (...) {
        FailFromHandler(std::current_exception(), QStringLiteral("clsFtpClient.m_objDataSocket_OnConnect"));
    }
}

// Active mode: the server connects. Only a connection from the server the control
// connection talks to, and only the first, is taken; the listener closes with it.
void clsFtpClient::m_objDataSocket_OnConnectionRequest(qint32 requestID) {
    if (requestID < 0)
        return;
    try {
        const QString controlPeer = m_objControlSocket->PeerIP();
        const bool expected = m_blnDataActive && DataTransferInProgress() &&
                              m_objDataSocket->State() == clsFtpSocket::sckListening &&
                              !controlPeer.isEmpty() && mss::PeerAddress(requestID) == controlPeer;
        if (!expected) {
            mss::CloseHandle(requestID);
            return;
        }
        m_objDataSocket->CloseSocket(); // the listener
        m_objDataSocket->Accept(requestID);
        m_objTimeOut->Reset();
        // An upload's data goes only once the server has taken STOR: a server that sees
        // data on a connection it does not read yet may drop the connection.
        if (m_lngOperation == opUploadFile && m_localFile && m_blnUploadReplied && !m_blnUploadStarted) {
            m_blnUploadStarted = true;
            m_lngUploadPosition = m_lngStartPosition;
            UploadData();
        }
    } catch (...) {
        FailFromHandler(std::current_exception(),
                        QStringLiteral("clsFtpClient.m_objDataSocket_OnConnectionRequest"));
    }
}

void clsFtpClient::m_objDataSocket_OnDataArrival(qint64 bytesTotal) {
    if (m_lngOperation != opNone)
        m_objTimeOut->Reset();
    if (bytesTotal <= 0)
        return;
    try {
        QVariant data;
        m_objDataSocket->GetData(data, clsFtpSocket::vbByteArray);
        const QByteArray bytes = data.toByteArray();
        if (!m_blnDataActive)
            return; // an earlier connection's leftovers
        switch (m_lngOperation) {
        case opDownloadFile:
            if (m_blnSizeListing) {
                // What a listing holds beyond the most one may bring is not read: the size
                // stays unknown.
                if (m_blnSizeListingTooLong || m_strListingBuffer.size() + bytes.size() > kMaxListing) {
                    m_blnSizeListingTooLong = true;
                    m_strListingBuffer.clear();
                } else {
                    m_strListingBuffer.append(bytes);
                }
                break;
            }
            if (!m_localFile) // data before the transfer was set up
                throw VbError(FtpErrors::ftpErrBadReply, FtpErrors::kBadReplyText);
            m_localFile->write(bytes);
            m_lngBytesReceived += bytes.size();
            emit OnDataTransferProgress(m_lngBytesReceived);
            break;
        case opEnumFiles:
            if (m_strListingBuffer.size() + bytes.size() > kMaxListing) {
                m_objFiles.reset();
                throw VbError(FtpErrors::ftpErrListingFormat, FtpErrors::kListingFormatText);
            }
            m_strListingBuffer.append(bytes);
            m_lngListingChars += characterCount(bytes);
            emit OnDataTransferProgress(m_lngListingChars);
            break;
        default:
            break;
        }
    } catch (...) {
        FailFromHandler(std::current_exception(),
                        QStringLiteral("clsFtpClient.m_objDataSocket_OnDataArrival"));
    }
}

// An upload makes headway whenever the system takes a piece of it, and while what it took
// reaches the server: either re-arms the time-out. Only an upload whose server takes
// nothing for the whole time-out has stalled.
void clsFtpClient::NoteUploadProgress() {
    m_objTimeOut->Reset();
    m_lngUnsentAtProgress = m_objDataSocket->UnsentBytes();
}

void clsFtpClient::m_objDataSocket_OnSendProgress() {
    if (m_lngOperation == opUploadFile && m_blnDataActive)
        NoteUploadProgress();
}

// At the time-out of an upload: whether the upload may still be under way. Then the
// time-out starts afresh.
bool clsFtpClient::UploadStillDraining() {
    if (m_lngOperation != opUploadFile || !m_blnDataActive)
        return false;
    // The server took some of the data since the time-out was last armed: the system's
    // buffers drain slowly, also after the last block went to them.
    const qint64 unsent = m_objDataSocket->UnsentBytes();
    if (unsent >= 0 && m_lngUnsentAtProgress >= 0 && unsent < m_lngUnsentAtProgress) {
        NoteUploadProgress();
        return true;
    }
    // The server's system has taken every byte, and the server still reads what that holds
    // for it before it closes the data connection; nothing of that can be seen from here.
    // A server that reads slowly may take a while for it: it gets as long again as the
    // upload has taken so far, once.
    if (m_blnUploadSent && unsent == 0 && !m_blnDrainGrace) {
        m_blnDrainGrace = true;
        m_objTimeOut->ResetAfter(m_uploadClock.elapsed());
        return true;
    }
    return false;
}

void clsFtpClient::m_objDataSocket_OnSendComplete() {
    if (m_lngOperation != opUploadFile || !m_blnDataActive)
        return;
    try {
        NoteUploadProgress();
        emit OnDataTransferProgress(m_lngUploadPosition);
        UploadData();
    } catch (...) {
        FailFromHandler(std::current_exception(),
                        QStringLiteral("clsFtpClient.m_objDataSocket_OnSendComplete"));
    }
}

void clsFtpClient::m_objDataSocket_OnClose() {
    if (!m_blnDataActive)
        return;
    m_blnDataActive = false;
    try {
        switch (m_lngOperation) {
        case opDownloadFile:
            m_blnDataClosed = true;
            if (m_blnTransferReplied) {
                if (m_blnSizeListing)
                    FinishSizeListing();
                else
                    CompleteDownload();
            }
            break;
        case opEnumFiles:
            m_blnDataClosed = true;
            if (m_blnTransferReplied)
                CompleteListing();
            break;
        case opUploadFile:
            // The server has read the data to its end: its reply is due from now.
            m_objTimeOut->Reset();
            break;
        default:
            break; // an upload completes on the server's reply
        }
    } catch (...) {
        FailFromHandler(std::current_exception(), QStringLiteral("clsFtpClient.m_objDataSocket_OnClose"));
    }
}

void clsFtpClient::m_objDataSocket_OnError(qint32 Number, const QString& Description, const QString& Source) {
    if (!m_blnDataActive)
        return;
    m_blnDataActive = false;
    if (!DataTransferInProgress())
        return;
    FailOperation(Number, Description, Source);
}
