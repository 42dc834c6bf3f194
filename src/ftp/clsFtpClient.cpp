// The FTP client's public operations, properties and the bookkeeping of the running
// operation. The reply state machine is in clsFtpClientControl.cpp, the data connection
// and transfers in clsFtpClientData.cpp.
#include "ftp/clsFtpClient.h"

#include "core/Globals.h"
#include "core/VbError.h"
#include "core/modGeneralLog.h"
#include "core/modSettings.h"
#include "ftp/FtpLocalFile.h"
#include "ftp/clsFtpSocket.h"
#include "ftp/clsFtpTimeout.h"
#include "ftp/modFtpSocketSupport.h"
#include "platform/MessageBox.h"

#include <QCoreApplication>

namespace {

// "Error <number><tail>" in a box with an OK button and the application's title.
void showErrorBox(qint32 number, const QString& tail) {
    MsgBox::show(QStringLiteral("Error ") + QString::number(number) + tail, MsgBox::vbOKOnly, AppProductName);
}

const QString kInvalidCall = QStringLiteral("Invalid procedure call or argument");

} // namespace

clsFtpClient::clsFtpClient(QObject* parent) : QObject(parent) {
    m_objControlSocket = new clsFtpSocket(this);
    m_objDataSocket = new clsFtpSocket(this);
    m_objDataSocket->setLogTraffic(false); // file contents and listings never reach the log
    m_objTimeOut = new clsFtpTimeout(this);
    m_objTimeOut->setTimeOutValue(60);

    connect(m_objControlSocket, &clsFtpSocket::OnConnect, this, &clsFtpClient::m_objControlSocket_OnConnect);
    connect(m_objControlSocket, &clsFtpSocket::OnDataArrival, this,
            &clsFtpClient::m_objControlSocket_OnDataArrival);
    connect(m_objControlSocket, &clsFtpSocket::OnClose, this, &clsFtpClient::m_objControlSocket_OnClose);
    connect(m_objControlSocket, &clsFtpSocket::OnError, this,
            [this](qint32 number, const QString& description, qint32, const QString&, const QString&, qint32,
                   bool) { m_objControlSocket_OnError(number, description); });
    connect(m_objDataSocket, &clsFtpSocket::OnConnect, this, &clsFtpClient::m_objDataSocket_OnConnect);
    connect(m_objDataSocket, &clsFtpSocket::OnConnectionRequest, this,
            &clsFtpClient::m_objDataSocket_OnConnectionRequest);
    connect(m_objDataSocket, &clsFtpSocket::OnDataArrival, this,
            &clsFtpClient::m_objDataSocket_OnDataArrival);
    connect(m_objDataSocket, &clsFtpSocket::OnSendComplete, this,
            &clsFtpClient::m_objDataSocket_OnSendComplete);
    connect(m_objDataSocket, &clsFtpSocket::OnSendProgress, this,
            &clsFtpClient::m_objDataSocket_OnSendProgress);
    connect(m_objDataSocket, &clsFtpSocket::OnClose, this, &clsFtpClient::m_objDataSocket_OnClose);
    connect(m_objDataSocket, &clsFtpSocket::OnError, this,
            [this](qint32 number, const QString& description, qint32, const QString& source, const QString&,
                   qint32, bool) { m_objDataSocket_OnError(number, description, source); });
    connect(m_objTimeOut, &clsFtpTimeout::TimeOut, this, &clsFtpClient::m_objTimeOut_TimeOut);
}

clsFtpClient::~clsFtpClient() {
    m_objTimeOut->StopTimer();
    // No events from here on: the sockets close as they go, an unfinished download is
    // thrown away.
    m_objControlSocket->disconnect(this);
    m_objDataSocket->disconnect(this);
    m_localFile.reset();
}

QString clsFtpClient::AnonymousPassword() {
    // A setting, so that it can be changed without a new build; the default is the
    // conventional anonymous log-in of e-mail form.
    static const QString fallback = QStringLiteral("backup@brevant.local");
    try {
        const QString v = modSettings::GetMachineSetting(AppProductName, QStringLiteral("FTP"),
                                                         QStringLiteral("AnonymousPassword"), fallback);
        return v.isEmpty() ? fallback : v;
    } catch (...) {
        return fallback;
    }
}

// --- bookkeeping -----------------------------------------------------------------------

void clsFtpClient::SetSessionState(qint32 state) {
    m_lngSessionState = state;
    emit OnStateChange(state);
}

void clsFtpClient::BeginOperation(qint32 operation) {
    m_objLastError = clsFtpError{};
    m_lngOperation = operation;
    ResetTransferFlags();
    m_blnDataActive = false;
    m_objTimeOut->Reset(); // an operation that hears nothing for TimeOut seconds times out
}

void clsFtpClient::EndOperation() {
    m_objTimeOut->StopTimer();
    m_lngOperation = opNone;
    SetSessionState(0);
}

void clsFtpClient::RaiseOperationFailed(qint32 operation) {
    RaiseCompletion(operation, ftpFailed);
}

void clsFtpClient::RaiseCompletion(qint32 operation, qint32 status) {
    switch (operation) {
    case opConnect:
        emit OnConnect(status);
        break;
    case opGetCurrentDirectory:
        emit OnGetCurrentDirectory(status);
        break;
    case opSetCurrentDirectory:
        emit OnSetCurrentDirectory(status);
        break;
    case opCreateDirectory:
        emit OnCreateDirectory(status);
        break;
    case opRemoveDirectory:
        emit OnRemoveDirectory(status);
        break;
    case opRenameFile:
        emit OnRenameFile(status);
        break;
    case opDeleteFile:
        emit OnDeleteFile(status);
        break;
    case opDownloadFile:
        emit OnDownloadFile(status);
        break;
    case opUploadFile:
        emit OnUploadFile(status);
        break;
    case opEnumFiles:
        emit OnEnumFiles(status);
        break;
    case opGetFileTime:
        emit OnGetFileTime(status);
        break;
    case opQuitSession:
        emit OnQuitSession(status);
        break;
    default:
        break;
    }
}

// Ends the running operation as failed: its transfer is undone, then the error is set and
// the completion event raised.
void clsFtpClient::FailOperation(qint32 number, const QString& description, const QString& source) {
    const qint32 operation = m_lngOperation;
    AbortTransfer();
    EndOperation();
    m_objLastError = clsFtpError{number, description, source};
    RaiseOperationFailed(operation);
}

// Drops the control connection at once, whatever state it is in, without events.
void clsFtpClient::ResetControlSocket() {
    m_objControlSocket->CloseSocket();
    m_objControlSocket->CloseSocket();
}

void clsFtpClient::m_objTimeOut_TimeOut() {
    const qint32 operation = m_lngOperation;
    if (operation == opNone)
        return;
    if (UploadStillDraining())
        return;
    // Nothing was heard for TimeOut seconds: the operation ends, and so does the session,
    // since a late reply must never be taken for the answer to a later command.
    const qint32 seconds = m_objTimeOut->TimeOutValue();
    m_strConnectionLost =
        QStringLiteral("nothing heard for %1 %2 after %3")
            .arg(seconds)
            .arg(seconds == 1 ? QStringLiteral("second") : QStringLiteral("seconds"))
            .arg(m_strLastCommand.isEmpty() ? QStringLiteral("connecting") : m_strLastCommand);
    AbortTransfer();
    EndOperation();
    ResetControlSocket();
    m_objLastError = clsFtpError{10060,
                                 modFtpSocketSupport::GetErrorDescription(10060) + QStringLiteral(" (") +
                                     m_strConnectionLost + QLatin1Char(')'),
                                 QStringLiteral("clsFtpClient.m_objTimeOut_TimeOut")};
    RaiseCompletion(operation, ftpTimedOut);
}

// --- properties ------------------------------------------------------------------------

bool clsFtpClient::DataTransferInProgress() const {
    return m_lngOperation == opDownloadFile || m_lngOperation == opUploadFile ||
           m_lngOperation == opEnumFiles;
}

bool clsFtpClient::Busy() const {
    return m_lngSessionState != 0 && m_lngSessionState != 1;
}

QString clsFtpClient::FtpServerMessage() {
    QString message = m_strFtpServerMessage;
    m_strFtpServerMessage.clear();
    return message;
}

void clsFtpClient::setSendBufferLenght(qint32 value) {
    if (value < 512 || value > 8192)
        throw VbError(380, QStringLiteral("Invalid property value."),
                      QStringLiteral("clsFtpClient.SendBufferLenght"));
    m_intSendBufferLenght = value;
}

void clsFtpClient::setRemotePort(qint32 value) {
    if (value < 1 || value > 65535)
        throw VbError(380, QStringLiteral("Invalid property value."),
                      QStringLiteral("clsFtpClient.RemotePort"));
    m_lngRemotePort = value;
}

qint32 clsFtpClient::TimeOut() const {
    return m_objTimeOut->TimeOutValue();
}

void clsFtpClient::setTimeOut(qint32 intSeconds) {
    m_objTimeOut->setTimeOutValue(intSeconds);
}

// --- operations ------------------------------------------------------------------------

void clsFtpClient::Connect() {
    if (m_vFtpServer.isEmpty()) {
        if (m_lngOperation == opConnect) {
            AbortTransfer();
            EndOperation();
        }
        return;
    }
    try {
        if (m_strUsername.isEmpty()) {
            m_strUsername = QStringLiteral("anonymous");
            m_strPassword = AnonymousPassword();
        }
        // Whatever ran before is dropped with the old connection.
        AbortTransfer();
        ResetControlSocket();
        SetSessionState(2);
        m_strLastCommand.clear();
        m_strConnectionLost.clear();
        m_strReplyBuffer.clear();
        m_rawNames.clear(); // names are the server's own
        m_strWorkingFolder.clear();
        m_blnServerUtf8 = false;
        BeginOperation(opConnect);
        m_objControlSocket->Connect(m_vFtpServer, m_lngRemotePort);
    } catch (const VbError& e) {
        // A connect refused at once is reported like one refused later.
        if (m_lngOperation == opConnect)
            FailOperation(e.number(), e.description(), e.source());
    }
}

void clsFtpClient::SetCurrentDirectory(const QString& strDirectoryPath) {
    if (m_lngOperation != opNone || strDirectoryPath.isEmpty())
        return;
    try {
        BeginOperation(opSetCurrentDirectory);
        SendFtpCommand(QStringLiteral("CWD"), strDirectoryPath);
    } catch (...) {
        if (m_lngOperation == opSetCurrentDirectory)
            EndOperation();
    }
}

void clsFtpClient::GetCurrentDirectory() {
    if (m_lngOperation != opNone) {
        showErrorBox(
            FtpErrors::ftpErrBusy,
            QStringLiteral(": Cannot get current directory.  Waiting for server response on previous "
                           "command.\r\n\r\n"));
        return;
    }
    try {
        BeginOperation(opGetCurrentDirectory);
        SendFtpCommand(QStringLiteral("PWD"));
    } catch (const VbError& e) {
        if (m_lngOperation == opGetCurrentDirectory)
            EndOperation();
        throw VbError(e.number(),
                      QStringLiteral("clsFtpClient.GetCurrentDirectory failed: ") + e.description(),
                      e.source());
    }
}

void clsFtpClient::CreateDirectory(const QString& strDirectoryPath) {
    if (m_lngOperation != opNone) {
        FailureReason = QStringLiteral("Could not write to FTP.  Check username and password.");
        return;
    }
    if (strDirectoryPath.isEmpty())
        return;
    try {
        BeginOperation(opCreateDirectory);
        SendFtpCommand(QStringLiteral("MKD"), strDirectoryPath);
    } catch (const VbError& e) {
        if (m_lngOperation == opCreateDirectory)
            EndOperation();
        throw VbError(e.number(), QStringLiteral("clsFtpClient.CreateDirectory failed: ") + e.description(),
                      e.source());
    }
}

void clsFtpClient::RemoveDirectory(const QString& strDirectoryPath) {
    if (m_lngOperation != opNone) {
        showErrorBox(FtpErrors::ftpErrBusy, QStringLiteral(": Remove Directory Failed"));
        return;
    }
    if (strDirectoryPath.isEmpty()) {
        showErrorBox(5, QStringLiteral(": Remove Directory Failed"));
        return;
    }
    try {
        BeginOperation(opRemoveDirectory);
        SendFtpCommand(QStringLiteral("RMD"), strDirectoryPath);
    } catch (const VbError& e) {
        if (m_lngOperation == opRemoveDirectory)
            EndOperation();
        throw VbError(e.number(), QStringLiteral("clsFtpClient.RemoveDirectory failed: ") + e.description(),
                      e.source());
    }
}

void clsFtpClient::DeleteFile(const QString& strFilePath) {
    if (m_lngOperation != opNone || strFilePath.isEmpty())
        return;
    try {
        BeginOperation(opDeleteFile);
        SendFtpCommand(QStringLiteral("DELE"), strFilePath);
    } catch (const VbError& e) {
        if (m_lngOperation == opDeleteFile)
            EndOperation();
        showErrorBox(e.number(), QStringLiteral(": FTP DeleteFile failed"));
    }
}

void clsFtpClient::GetFileTime(const QString& strFilePath) {
    if (m_lngOperation != opNone || strFilePath.isEmpty())
        return;
    BeginOperation(opGetFileTime);
    SendFtpCommand(QStringLiteral("MDTM"), strFilePath);
}

void clsFtpClient::RenameFile(const QString& strOldFileName, const QString& strNewFileName) {
    if (m_lngOperation != opNone) {
        showErrorBox(FtpErrors::ftpErrBusy, QStringLiteral(": FTP Rename File failed"));
        return;
    }
    if (strOldFileName.isEmpty() || strNewFileName.isEmpty()) {
        showErrorBox(5, QStringLiteral(": FTP RenameFile failed"));
        return;
    }
    try {
        m_strNewFileName = strNewFileName;
        BeginOperation(opRenameFile);
        SendFtpCommand(QStringLiteral("RNFR"), strOldFileName);
    } catch (const VbError& e) {
        if (m_lngOperation == opRenameFile)
            EndOperation();
        showErrorBox(e.number(), QStringLiteral(": FTP Rename File failed"));
    }
}

void clsFtpClient::DownloadFile(const QString& strRemoteFilePath, const QString& strLocalFilePath,
                                bool OverWrite) {
    while (m_lngOperation != opNone)
        CancelAsyncMethod();
    if (strRemoteFilePath.isEmpty() || strLocalFilePath.isEmpty()) {
        FailureReason = QStringLiteral("Download Failed: Invalid Procedure Call or Argument");
        return;
    }
    try {
        // The path goes out as it is given, as UploadFile sends its own: a backslash is a
        // character of a name, and a file uploaded under such a name comes back only under it.
        m_strRemoteFile = strRemoteFilePath;
        m_strLocalFile = strLocalFilePath;
        m_blnOverWrite = OverWrite;
        m_lngBytesReceived = 0;
        BeginOperation(opDownloadFile);
        SendFtpCommand(QStringLiteral("TYPE"),
                       m_lngTransferMode == 0 ? QStringLiteral("A") : QStringLiteral("I"));
    } catch (...) {
        if (m_lngOperation == opDownloadFile) {
            AbortTransfer();
            EndOperation();
        }
        FailureReason = QStringLiteral("FTP Download File Failed");
        modGeneral::LogEvent(FailureReason);
    }
}

void clsFtpClient::EnumFiles(bool withHidden) {
    if (m_lngOperation != opNone) {
        if (m_lngOperation == opEnumFiles) {
            AbortTransfer();
            EndOperation();
        }
        showErrorBox(FtpErrors::ftpErrBusy, QStringLiteral(": FTP Enumerate File failed"));
        return;
    }
    try {
        BeginOperation(opEnumFiles);
        m_blnListHidden = withHidden;
        m_strListingBuffer.clear();
        m_lngListingChars = 0;
        SendFtpCommand(QStringLiteral("TYPE"), QStringLiteral("A"));
    } catch (const VbError& e) {
        if (m_lngOperation == opEnumFiles) {
            AbortTransfer();
            EndOperation();
        }
        showErrorBox(e.number(), QStringLiteral(": FTP Enumerate File failed"));
    }
}

void clsFtpClient::UploadFile(const QString& strLocalFile, const QString& strRemoteFile,
                              qint64 lngStartPosition) {
    while (m_lngOperation != opNone) {
        CancelAsyncMethod();
        QCoreApplication::processEvents();
    }
    if (strLocalFile.isEmpty() || strRemoteFile.isEmpty())
        throw VbError(5, kInvalidCall, QStringLiteral("clsFtpClient.UploadFile"));
    m_strRemoteFile = strRemoteFile;
    m_strLocalFile = strLocalFile;
    m_lngStartPosition = lngStartPosition;
    BeginOperation(opUploadFile);
    m_uploadClock.start();
    SendFtpCommand(QStringLiteral("TYPE"),
                   m_lngTransferMode == 0 ? QStringLiteral("A") : QStringLiteral("I"));
}

void clsFtpClient::QuitSession() {
    if (m_lngOperation != opNone)
        return;
    try {
        BeginOperation(opQuitSession);
        SendFtpCommand(QStringLiteral("QUIT"));
    } catch (...) {
    }
}

void clsFtpClient::CancelAsyncMethod() {
    try {
        const qint32 operation = m_lngOperation;
        AbortTransfer();
        EndOperation();
        switch (operation) {
        case opConnect:
            // A cancelled log-in does not go on in the background.
            ResetControlSocket();
            RaiseCompletion(operation, ftpCancelled);
            break;
        case opGetCurrentDirectory:
        case opSetCurrentDirectory:
        case opCreateDirectory:
        case opRemoveDirectory:
        case opRenameFile:
        case opDeleteFile:
        case opGetFileTime:
        case opDownloadFile:
        case opUploadFile:
        case opEnumFiles:
            RaiseCompletion(operation, ftpCancelled);
            break;
        default:
            break;
        }
    } catch (const VbError& e) {
        showErrorBox(e.number(), QStringLiteral(": FTP CancelAsyncMethod failed"));
    }
}

void clsFtpClient::CloseControlConnection() {
    try {
        AbortTransfer();
        EndOperation();
        if (m_objControlSocket->State() != 0)
            m_objControlSocket->CloseSocket();
    } catch (const VbError& e) {
        throw VbError(e.number(),
                      QStringLiteral("clsFtpClient.CloseControlConnection failed: ") + e.description(),
                      e.source());
    }
}
