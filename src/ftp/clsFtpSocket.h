#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>

// One IPv4 socket wrapped in an object with properties, methods and events. Every method
// returns at once; what happens on the network later arrives as events from the event
// loop (modFtpSocketSupport delivers them). A host given by name is looked up
// asynchronously first. Outgoing bytes are kept until the system has taken them all;
// incoming bytes are kept until the owner reads them as text, bytes or a number.
//
// Failures are raised as VbError with the Winsock-style numbers and texts of
// modFtpSocketSupport::GetErrorDescription.
class clsFtpSocket : public QObject {
    Q_OBJECT

public:
    // Connection states.
    enum : qint32 {
        sckClosed = 0,
        sckListening = 2,
        sckResolvingHost = 4,
        sckHostResolved = 5,
        sckConnecting = 6,
        sckConnected = 7,
        sckClosing = 8,
        sckError = 9,
    };
    enum : qint32 { sckTCPProtocol = 0, sckUDPProtocol = 1 };
    // Type codes of SendData values and of GetData/PeekData results.
    enum : int {
        vbInteger = 2,
        vbLong = 3,
        vbSingle = 4,
        vbDouble = 5,
        vbCurrency = 6,
        vbDate = 7,
        vbString = 8,
        vbBoolean = 11,
        vbByte = 17,
        vbByteArray = 8209,
    };

    explicit clsFtpSocket(QObject* parent = nullptr);
    ~clsFtpSocket() override;
    clsFtpSocket(const clsFtpSocket&) = delete;
    clsFtpSocket& operator=(const clsFtpSocket&) = delete;

    // "Send data to remote computer". A QString goes as UTF-8; a QByteArray as it stands;
    // numbers, Booleans and dates in their little-endian forms (currency: a qint64 count of
    // ten-thousandths). A value that yields no bytes sends nothing and raises nothing.
    void SendData(const QVariant& varData);
    // "Look at incoming data without removing it from the buffer"
    void PeekData(QVariant& varData, int varType = vbString, qint64 maxLen = 0);
    // "Listen for incoming connection requests"
    void Listen();
    // "Retrieve data sent by the remote computer"
    void GetData(QVariant& varData, int varType = vbString, qint64 maxLen = 0);
    // "Connect to the remote computer"
    void Connect(const QString& strRemoteHost = {}, std::optional<qint32> lngRemotePort = std::nullopt);
    // "Close current connection"
    void CloseSocket();
    // "Binds socket to specific port and adapter". After a bind the local port the system
    // chose can be read from LocalPort.
    void Bind(qint32 lngLocalPort = 0, const QString& strLocalIP = {});
    // "Accept an incoming connection request"
    void Accept(qint32 requestID);

    qint32 State() const { return m_lngState; }
    qint32 SocketHandle() const { return m_lngSocketHandle; }
    qint32 RemotePort() const { return m_lngRemotePort; }
    void setRemotePort(qint32 value) { m_lngRemotePort = value; }
    QString RemoteHostIP() const { return m_strRemoteHostIP; }
    QString RemoteHost() const { return m_strRemoteHost; }
    void setRemoteHost(const QString& value);
    qint32 protocol() const { return m_lngProtocol; }
    void setProtocol(qint32 value);
    qint32 LocalPort() const { return m_lngLocalPort; }
    void setLocalPort(qint32 value) { m_lngLocalPort = value; }
    QString LocalIP() const { return m_strLocalIP; }
    QString LocalHostName() const { return m_strLocalHostName; }
    qint64 BytesReceived() const { return m_lngBytesReceived; }
    // Bytes handed to SendData that the peer has not taken yet: those still waiting here
    // and those in the system's send queue (sent but not acknowledged included). It falls
    // while the peer reads, also after the last byte was handed to the system. -1 when
    // there is no connection to ask.
    qint64 UnsentBytes() const;

    // Makes a new socket of the object's protocol and registers it; -1 when that fails.
    qint32 vbSocket();

    // Dotted address of the connected peer as the system reports it; empty when there is
    // none. (RemoteHostIP holds what the object was told, which may be a name's address.)
    QString PeerIP() const;
    // Whether sends and reads write "FTP Send: " / "FTP Recv: " lines to the status log.
    // A data connection turns it off: file contents never reach the log.
    void setLogTraffic(bool on) { m_blnLogTraffic = on; }

    // Internal to the socket layer: called by modFtpSocketSupport only.
    void ReadReady();
    void WriteReady();
    void PostSocketEvent(qint32 eventCode, qint32 errorCode);
    void PostGetHostEvent(qint32 handle, quint32 address, const QString& hostName, qint32 errorCode);

signals:
    // "Occurs when the connection has been closed"
    void OnClose();
    // "Occurs connect operation is completed"
    void OnConnect();
    void OnConnectionRequest(qint32 requestID);
    void OnDataArrival(qint64 bytesTotal);
    void OnError(qint32 Number, const QString& Description, qint32 Scode, const QString& Source,
                 const QString& HelpFile, qint32 HelpContext, bool CancelDisplay);
    void OnSendComplete();
    void OnSendProgress(qint64 bytesSent, qint64 bytesRemaining);

private:
    bool EnsureSocket();
    void ReadBufferSizes();
    qint64 RecvToBuffer();
    void RecvData(QVariant& varData, bool peek, int varType, qint64 maxLen);
    void DestroySocket();
    void SendBufferedData();
    qsizetype PendingSend() const { return m_strSendBuffer.size() - m_sendOffset; }
    void ClearSendBuffer();
    void ConnectTo(quint32 address);
    void HandleClose();
    void SetState(qint32 value);
    void UpdateWatch();
    void LogSend(const QVariant& varData) const;
    void LogReceive(const QVariant& varData) const;

    qint32 m_lngState = sckClosed;
    qint32 m_lngSocketHandle = -1;
    qint32 m_lngProtocol = sckTCPProtocol;
    QString m_strRemoteHost;
    QString m_strRemoteHostIP;
    qint32 m_lngRemotePort = 0;
    QString m_strLocalIP;
    qint32 m_lngLocalPort = 0;
    QString m_strLocalHostName;
    qint64 m_lngBytesReceived = 0;

    // Bytes to send: those from m_sendOffset on are still to go. The front that the system
    // took is dropped when the buffer empties or gets more, never moved for each send.
    QByteArray m_strSendBuffer;
    qsizetype m_sendOffset = 0;
    QByteArray m_strRecvBuffer;
    qint32 m_lngRecvBufferSize = 8192;
    qint32 m_lngMaxDatagram = 0;
    qint32 m_lngResolveHandle = 0;
    qint32 m_lngAfterResolve = 0;
    bool m_blnBound = false;
    bool m_blnSendPending = false;
    bool m_blnBroadcast = false;
    bool m_blnWaitWritable = false; // the system refused bytes; the next write readiness sends them
    bool m_blnHandlingClose = false;
    bool m_blnLogTraffic = true;
};
