#pragma once
#include "ftp/FtpReplyReader.h"
#include "ftp/clsFtpError.h"
#include "ftp/clsFtpFiles.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>

class clsFtpSocket;
class clsFtpTimeout;
class FtpLocalFile;

// The FTP client: one control connection to one server, one operation at a time.
//
// Set FtpServer, RemotePort, Username, Password and PassiveMode, call Connect, then call
// one operation at a time, letting events run until Busy is false before the next call.
// Every operation returns at once and ends with its completion event: status 0 succeeded,
// 1 failed (LastFtpError tells why), 2 timed out, 3 cancelled. Events are Qt signals,
// delivered synchronously (direct connections); OnStateChange(0) always comes before the
// completion event, so a listener may start the next operation from inside it.
class clsFtpClient : public QObject {
    Q_OBJECT

public:
    // Bytes of the local file read and handed to the data connection at a time by an
    // upload: large enough that the system's send buffer never runs dry between blocks.
    static constexpr qint64 kUploadBlock = 1024 * 1024;

    // Operations.
    enum : qint32 {
        opNone = 0,
        opConnect = 1,
        opGetCurrentDirectory = 2,
        opSetCurrentDirectory = 3,
        opCreateDirectory = 4,
        opRemoveDirectory = 5,
        opRenameFile = 6,
        opDeleteFile = 7,
        opDownloadFile = 8,
        opUploadFile = 9,
        opEnumFiles = 10,
        opQuitSession = 11,
        opGetFileTime = 12,
    };
    // Completion statuses.
    enum : qint32 { ftpSucceeded = 0, ftpFailed = 1, ftpTimedOut = 2, ftpCancelled = 3 };

    explicit clsFtpClient(QObject* parent = nullptr);
    ~clsFtpClient() override;
    clsFtpClient(const clsFtpClient&) = delete;
    clsFtpClient& operator=(const clsFtpClient&) = delete;

    void Connect();
    void SetCurrentDirectory(const QString& strDirectoryPath);
    void GetCurrentDirectory();
    void CreateDirectory(const QString& strDirectoryPath);
    void RemoveDirectory(const QString& strDirectoryPath);
    void DeleteFile(const QString& strFilePath);
    void RenameFile(const QString& strOldFileName, const QString& strNewFileName);
    // Resumes at the local file's length unless OverWrite. The local file takes its name
    // only when the download has completed, and in binary mode only when as many bytes
    // came as the server says the file holds (SIZE, the reply to RETR, or else a listing
    // of the file's folder); otherwise it fails with 16004. A server that tells no size
    // at all has the data taken as it came. The remote path is sent as it is given.
    void DownloadFile(const QString& strRemoteFilePath, const QString& strLocalFilePath, bool OverWrite);
    // withHidden asks the server for the names a plain listing leaves out ("LIST -a").
    void EnumFiles(bool withHidden = false);
    // Asks the server for the modification time of one file (MDTM): OnGetFileTime(0) when
    // it names one (the file is there), 1 with the server's reply in LastFtpError when not.
    void GetFileTime(const QString& strFilePath);
    // Stores the local file from byte lngStartPosition on (REST when above 0). Raises
    // error 5 to the caller when either path is empty.
    void UploadFile(const QString& strLocalFile, const QString& strRemoteFile, qint64 lngStartPosition);
    void QuitSession();
    void CancelAsyncMethod();

    bool DataTransferInProgress() const;
    bool Busy() const;
    // The entries of the last listing; none before the first listing that succeeded and
    // after one that could not be read.
    std::shared_ptr<clsFtpFiles> CurrentDirectoryFiles() const { return m_objFiles; }
    QString CurrentDirectoryListing() const { return m_strListing; }
    QString CurrentDirectory() const { return m_strCurrentDirectory; }
    // The continuation lines of the last reply; reading empties it.
    QString FtpServerMessage();
    QString FtpServer() const { return m_vFtpServer; }
    void setFtpServer(const QVariant& value) { m_vFtpServer = value.toString(); }
    QString Password() const { return m_strPassword; }
    void setPassword(const QString& value) { m_strPassword = value; }
    QString Username() const { return m_strUsername; }
    void setUsername(const QString& value) { m_strUsername = value; }
    bool PassiveMode() const { return m_blnPassiveMode; }
    void setPassiveMode(bool value) { m_blnPassiveMode = value; }
    // Kept and checked for the callers that set it; uploads read and send the local file
    // in blocks of kUploadBlock bytes whatever it holds.
    qint32 SendBufferLenght() const { return m_intSendBufferLenght; }
    // 512 to 8192; error 380 otherwise.
    void setSendBufferLenght(qint32 value);
    qint32 RemotePort() const { return m_lngRemotePort; }
    // 1 to 65535; error 380 otherwise.
    void setRemotePort(qint32 value);
    qint32 TransferMode() const { return m_lngTransferMode; }
    void setTransferMode(qint32 value) { m_lngTransferMode = value; }
    qint32 TimeOut() const;
    void setTimeOut(qint32 intSeconds);
    qint32 FtpSessionState() const { return m_lngSessionState; }
    QString LastServerResponse() const { return m_strLastServerResponse; }
    const clsFtpError& LastFtpError() const { return m_objLastError; }
    // Ends the running operation without its completion event and closes the control
    // connection when it is open.
    void CloseControlConnection();

    // The password Connect uses when Username is empty.
    static QString AnonymousPassword();

signals:
    void OnConnect(qint32 AsyncResultStatus);
    void OnCreateDirectory(qint32 AsyncResultStatus);
    void OnDeleteFile(qint32 AsyncResultStatus);
    void OnGetCurrentDirectory(qint32 AsyncResultStatus);
    void OnSetCurrentDirectory(qint32 AsyncResultStatus);
    void OnRemoveDirectory(qint32 AsyncResultStatus);
    void OnRenameFile(qint32 AsyncResultStatus);
    void OnDownloadFile(qint32 AsyncResultStatus);
    void OnUploadFile(qint32 AsyncResultStatus);
    void OnEnumFiles(qint32 AsyncResultStatus);
    void OnDataTransferProgress(qint64 lngBytesTransferred);
    // MessageType: 0 a command sent, 1 a reply below 400, 2 a reply of 400 or more.
    void SessionProtocolMessage(const QString& strMessage, qint32 MessageType);
    void OnStateChange(qint32 SessionState);
    void OnQuitSession(qint32 AsyncResultStatus);
    void OnGetFileTime(qint32 AsyncResultStatus);

private:
    // Operations (clsFtpClient.cpp)
    void BeginOperation(qint32 operation);
    void EndOperation();
    void RaiseOperationFailed(qint32 operation);
    void RaiseCompletion(qint32 operation, qint32 status);
    void FailOperation(qint32 number, const QString& description, const QString& source);
    void SetSessionState(qint32 state);
    void ResetControlSocket();
    void m_objTimeOut_TimeOut();

    // Control connection (clsFtpClientControl.cpp)
    bool SendFtpCommand(const QString& verb, const QString& argument = {}, bool ansi = false);
    QByteArray EncodeArgument(const QString& verb, const QString& argument, bool ansi = false) const;
    void RememberRawNames(const clsFtpFiles& files);
    void RememberAnsiParts(const QString& path, bool onlyUnknown);
    static QString ChildFolder(const QString& folder, const QString& part);
    QString StartFolder(const QString& path) const;
    QString ResolveFolder(const QString& path) const;
    bool RetryInAnsi(qint32 code);
    bool GetDirFromResponse(const QString& reply, bool utf8 = true);
    void HandleReply(qint32 code, const QString& reply);
    void HandleConnectReply(qint32 code, const QString& reply);
    void HandleTransferReply(qint32 code, const QString& reply);
    static qint64 StatedSize(const QString& reply, bool inParentheses);
    void FailLogIn(qint32 code);
    void RaiseFtpError(qint32 code);
    void m_objControlSocket_OnConnect();
    void m_objControlSocket_OnDataArrival(qint64 bytesTotal);
    void m_objControlSocket_OnClose();
    void m_objControlSocket_OnError(qint32 Number, const QString& Description);

    // Data connection (clsFtpClientData.cpp)
    void SendPORTCommand();
    void EstablishPasvDataConnection(const QString& reply);
    void OpenLocalFile();
    void OpenLocalFileForUpload();
    void UploadData();
    void CloseLocalFile();
    void CloseDataConnection();
    void AbortTransfer();
    void ResetTransferFlags();
    void CompleteDownload();
    QString DownloadShortfall() const;
    void StartSizeListing();
    void SendSizeListing();
    void FinishSizeListing();
    bool SizeListingRefused(qint32 code);
    void CompleteListing();
    void CompleteUpload();
    void FailFromHandler(const std::exception_ptr& error, const QString& source);
    void m_objDataSocket_OnConnect();
    void m_objDataSocket_OnConnectionRequest(qint32 requestID);
    void m_objDataSocket_OnDataArrival(qint64 bytesTotal);
    void m_objDataSocket_OnSendComplete();
    void m_objDataSocket_OnSendProgress();
    void NoteUploadProgress();
    bool UploadStillDraining();
    void m_objDataSocket_OnClose();
    void m_objDataSocket_OnError(qint32 Number, const QString& Description, const QString& Source);

    qint32 m_lngOperation = opNone;
    FtpReplyReader m_strReplyBuffer;
    QString m_strNewFileName;
    QString m_strRemoteFile;
    QString m_strLocalFile;
    bool m_blnOverWrite = false;
    std::unique_ptr<FtpLocalFile> m_localFile; // the open local file of a transfer
    QString m_strUsername;
    QString m_strPassword;
    QString m_vFtpServer;
    qint32 m_lngRemotePort = 21;
    QString m_strCurrentDirectory;
    bool m_blnPassiveMode = false;
    QString m_strFtpServerMessage;
    QString m_strLastCommand;
    // Why the control connection ended when the client did not end it (a time-out, the
    // server closing it, a socket error); added to the text of a command that finds no
    // connection. Cleared by Connect.
    QString m_strConnectionLost;
    qint32 m_lngTransferMode = 1;
    qint64 m_lngBytesReceived = 0;
    qint64 m_lngUploadPosition = 0;
    QByteArray m_strListingBuffer;
    bool m_blnListHidden = false; // the listing under way is "LIST -a"
    qint64 m_lngListingChars = 0;
    std::shared_ptr<clsFtpFiles> m_objFiles;
    QString m_strListing;
    qint64 m_lngStartPosition = 0;
    qint64 m_lngFileLength = 0;
    qint32 m_lngSessionState = 1;
    QString m_strLastServerResponse;
    // Names the server listed in bytes other than their UTF-8 form (another encoding, such
    // as Windows-1252), by folder and decoded text: a path part that is one of them in its
    // folder goes back to the server in the bytes it came in. The same name in another
    // folder is another entry.
    QHash<QString, QHash<QString, QByteArray>> m_rawNames;
    // The folder the session is in, as the client follows it (the start directory, then
    // each CWD the server took); "/a/b" form. Empty before the log-in's PWD.
    QString m_strWorkingFolder;
    bool m_blnServerUtf8 = false;   // FEAT listed UTF8
    bool m_blnReplyUtf8 = true;     // every line of the reply being handled was UTF-8
    QString m_strLastArgument;      // the argument of the last command sent
    bool m_blnAnsiArgument = false; // it went out in Windows-1252
    qint32 m_intSendBufferLenght = 1460;
    QByteArray m_abytSendBuffer; // an upload's block, one buffer for the whole upload
    clsFtpError m_objLastError;
    clsFtpSocket* m_objControlSocket = nullptr; // child object
    clsFtpSocket* m_objDataSocket = nullptr;    // child object
    clsFtpTimeout* m_objTimeOut = nullptr;      // child object

    // The transfer under way: its data connection is the one set up for it (events of an
    // earlier connection are dropped); a download or listing completes when both its data
    // connection has closed and the server has confirmed the transfer.
    bool m_blnDataActive = false;
    bool m_blnDataClosed = false;
    bool m_blnTransferReplied = false;
    bool m_blnUploadReplied = false; // the server answered STOR with 110, 125 or 150
    bool m_blnUploadStarted = false;
    bool m_blnUploadSent = false;
    // An upload's bytes the server had not taken when the time-out was last re-armed; -1
    // when unknown. Fewer at the time-out means the data still flows.
    qint64 m_lngUnsentAtProgress = -1;
    QElapsedTimer m_uploadClock;  // from the start of the upload
    bool m_blnDrainGrace = false; // the server was given time to read what it holds
    // A download's length as the server states it: the answer to SIZE (the whole file), or
    // else the "(N bytes)" of its reply to RETR (the whole file, or what follows the
    // resume offset), or else the size a listing of the file's folder gives (the whole
    // file); -1 when none of them tells. What arrived must match it.
    qint64 m_lngExpectedSize = -1;
    qint64 m_lngStatedSize = -1;
    qint64 m_lngResumeOffset = 0;
    // A binary download whose server stated no size: once its data has come, a listing of
    // the file's folder is asked for (LIST over a data connection of its own) and the size
    // it gives becomes m_lngExpectedSize. Meanwhile the data waits unnamed.
    bool m_blnSizeListing = false;
    bool m_blnSizeListingTooLong = false; // more listing than one listing may bring
};
