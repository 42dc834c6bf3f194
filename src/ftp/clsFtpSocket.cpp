#include "ftp/clsFtpSocket.h"

#include "core/Globals.h"
#include "core/VbError.h"
#include "core/modGeneralLog.h"
#include "ftp/modFtpSocketSupport.h"
#include "platform/DateFormat.h"
#include "platform/SocketSendQueue.h"
#include "platform/TextCodec.h"

#include <QDateTime>
#include <QPointer>
#include <QtEndian>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mss = modFtpSocketSupport;

namespace {

const QString kSrcConnect = QStringLiteral("clsFtpSocket.clsFtpSocket.Connect");
const QString kSrcSendData = QStringLiteral("clsFtpSocket.SendData");
const QString kWrongState =
    QStringLiteral("Wrong protocol or connection state for the requested transaction or request.");
constexpr qint32 kErrWrongState = 40006;

[[noreturn]] void raiseSocketError(qint32 number, const QString& source = {}) {
    throw VbError(number, mss::GetErrorDescription(number), source);
}

// The same error with another source.
[[noreturn]] void reraise(const VbError& e, const QString& source) {
    throw VbError(e.number(), e.description(), source);
}

qint32 lastSocketError() {
    return mss::ErrorFromErrno(errno);
}

bool wouldBlock(int err) {
    return err == EAGAIN || err == EWOULDBLOCK;
}

QString dottedAddress(quint32 networkOrder) {
    in_addr a{};
    a.s_addr = networkOrder;
    char text[INET_ADDRSTRLEN] = {};
    if (!::inet_ntop(AF_INET, &a, text, sizeof text))
        return {};
    return QString::fromLatin1(text);
}

// A dotted IPv4 address in the forms inet_addr() reads; false for anything else.
bool parseDotted(const QString& text, quint32& networkOrder) {
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c.unicode() > 127 || c.isSpace())
            return false;
    const QByteArray latin = text.toLatin1();
    const in_addr_t a = ::inet_addr(latin.constData());
    if (a == INADDR_NONE)
        return false;
    networkOrder = a;
    return true;
}

void readName(qint32 handle, bool peer, QString& ip, qint32& port) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    const int rc = peer ? ::getpeername(handle, reinterpret_cast<sockaddr*>(&sa), &len)
                        : ::getsockname(handle, reinterpret_cast<sockaddr*>(&sa), &len);
    if (rc == 0 && sa.sin_family == AF_INET) {
        ip = dottedAddress(sa.sin_addr.s_addr);
        port = ntohs(sa.sin_port);
    }
}

template <typename T> QByteArray littleEndian(T value) {
    QByteArray b(sizeof(T), Qt::Uninitialized);
    qToLittleEndian(value, b.data());
    return b;
}

template <typename T> T fromLittleEndian(const QByteArray& bytes) {
    QByteArray b = bytes.left(sizeof(T));
    b.resize(sizeof(T), '\0'); // fewer bytes than the type needs read as zeros
    return qFromLittleEndian<T>(b.constData());
}

QByteArray bytesOf(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::QByteArray:
        return v.toByteArray();
    case QMetaType::QString:
        return TextCodec::encode(v.toString());
    case QMetaType::UChar:
    case QMetaType::Char:
    case QMetaType::SChar:
        return QByteArray(1, static_cast<char>(v.toUInt() & 0xFF));
    case QMetaType::Short:
    case QMetaType::UShort:
        return littleEndian<qint16>(static_cast<qint16>(v.toInt()));
    case QMetaType::Bool:
        return littleEndian<qint16>(v.toBool() ? -1 : 0);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
        return littleEndian<qint32>(static_cast<qint32>(v.toLongLong()));
    case QMetaType::Float:
        return littleEndian<float>(v.toFloat());
    case QMetaType::Double:
        return littleEndian<double>(v.toDouble());
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return littleEndian<qint64>(v.toLongLong()); // currency count
    case QMetaType::QDateTime:
        return littleEndian<double>(DateFormat::toDateNumber(v.toDateTime()));
    default:
        return {};
    }
}

// The text form of a value for the log lines.
QString textForm(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::QString:
        return v.toString();
    case QMetaType::QByteArray:
        return TextCodec::decode(v.toByteArray());
    default:
        return v.toString();
    }
}

// Download status: "FTP: Downloading " and 0 to 14 dots, one step per read.
void stepDownloadStatus() {
    static const QString base = QStringLiteral("FTP: Downloading ");
    if (!FtpDownloadStatus.contains(QLatin1String("FTP: Downloading"), Qt::CaseInsensitive))
        FtpDownloadStatus = base;
    qsizetype dots = -1;
    if (FtpDownloadStatus.startsWith(base)) {
        const QString rest = FtpDownloadStatus.mid(base.size());
        if (rest.size() <= 14 && rest.count(QLatin1Char('.')) == rest.size())
            dots = rest.size();
    }
    FtpDownloadStatus = base + QString(dots < 0 || dots == 14 ? 0 : dots + 1, QLatin1Char('.'));
}

} // namespace

clsFtpSocket::clsFtpSocket(QObject* parent) : QObject(parent) {
    m_lngMaxDatagram = mss::InitWinsockService();
}

clsFtpSocket::~clsFtpSocket() {
    mss::CancelLookups(this);
    try {
        DestroySocket();
    } catch (...) {
    }
    mss::CleanupWinsockService();
}

// --- making and releasing the socket ---------------------------------------------------

qint32 clsFtpSocket::vbSocket() {
    const bool tcp = m_lngProtocol == sckTCPProtocol;
    const int fd = ::socket(AF_INET, (tcp ? SOCK_STREAM : SOCK_DGRAM) | SOCK_NONBLOCK | SOCK_CLOEXEC,
                            tcp ? IPPROTO_TCP : IPPROTO_UDP);
    if (fd < 0)
        return -1;
    if (!mss::RegisterSocket(fd, this)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool clsFtpSocket::EnsureSocket() {
    if (m_lngSocketHandle != -1)
        return true;
    const qint32 handle = vbSocket();
    if (handle == -1)
        return false;
    m_lngSocketHandle = handle;
    ReadBufferSizes();
    UpdateWatch();
    return true;
}

void clsFtpSocket::ReadBufferSizes() {
    if (m_lngProtocol == sckTCPProtocol) {
        int size = 0;
        socklen_t len = sizeof size;
        if (::getsockopt(m_lngSocketHandle, SOL_SOCKET, SO_RCVBUF, &size, &len) == 0 && size > 0)
            m_lngRecvBufferSize = size;
    } else {
        m_lngRecvBufferSize = m_lngMaxDatagram > 0 ? m_lngMaxDatagram : 65507;
    }
}

void clsFtpSocket::DestroySocket() {
    if (m_lngSocketHandle == -1)
        return;
    mss::CancelLookups(this);
    m_lngResolveHandle = 0;
    mss::UnregisterSocket(m_lngSocketHandle);
    if (::close(m_lngSocketHandle) != 0 && errno != EINTR) {
        const qint32 number = lastSocketError();
        raiseSocketError(number, QStringLiteral("clsFtpSocket.DestroySocket"));
    }
    m_lngSocketHandle = -1;
    m_blnBound = false;
    m_blnBroadcast = false;
    // Bytes that were never taken belong to the connection that just ended: a later
    // connection of this object must not send them.
    ClearSendBuffer();
    m_blnSendPending = false;
    m_blnWaitWritable = false;
}

void clsFtpSocket::SetState(qint32 value) {
    m_lngState = value;
    UpdateWatch();
}

// Which readiness of the handle matters in the current state.
void clsFtpSocket::UpdateWatch() {
    if (m_lngSocketHandle == -1)
        return;
    bool read = false;
    if (m_lngProtocol == sckUDPProtocol)
        read = true;
    else
        read = (m_lngState == sckListening || m_lngState == sckConnected || m_lngState == sckClosing) &&
               !m_blnHandlingClose;
    const bool write = m_lngState == sckConnecting || m_blnWaitWritable;
    mss::WatchRead(m_lngSocketHandle, read);
    mss::WatchWrite(m_lngSocketHandle, write);
}

// --- properties with effects -----------------------------------------------------------

void clsFtpSocket::setRemoteHost(const QString& value) {
    m_strRemoteHost = value;
    quint32 address = 0;
    if (value.isEmpty() || !parseDotted(value, address))
        return;
    m_strRemoteHostIP = value;
    if (m_lngProtocol != sckUDPProtocol || !EnsureSocket())
        return;
    const bool broadcast = value.endsWith(QLatin1String(".255"));
    if (broadcast == m_blnBroadcast)
        return;
    const int on = broadcast ? 1 : 0;
    if (::setsockopt(m_lngSocketHandle, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0)
        raiseSocketError(lastSocketError(), QStringLiteral("clsFtpSocket.RemoteHost"));
    m_blnBroadcast = broadcast;
}

void clsFtpSocket::setProtocol(qint32 value) {
    if (m_lngSocketHandle == -1)
        m_lngProtocol = value;
}

QString clsFtpSocket::PeerIP() const {
    return mss::PeerAddress(m_lngSocketHandle);
}

// --- connecting ------------------------------------------------------------------------

void clsFtpSocket::Connect(const QString& strRemoteHost, std::optional<qint32> lngRemotePort) {
    try {
        if (!EnsureSocket())
            return;
        if (!strRemoteHost.isEmpty())
            m_strRemoteHost = strRemoteHost;
        if (lngRemotePort)
            m_lngRemotePort = *lngRemotePort;
        if (m_strRemoteHost.isEmpty())
            raiseSocketError(10049);
        // Bytes left over from an earlier connection are not this connection's.
        m_strRecvBuffer.clear();
        m_lngAfterResolve = 0;
        quint32 address = 0;
        if (!parseDotted(m_strRemoteHost, address)) {
            SetState(sckResolvingHost);
            m_lngResolveHandle = 0;
            m_lngResolveHandle = mss::ResolveHost(m_strRemoteHost, this);
            if (m_lngResolveHandle != 0)
                return;
            const ErrInfo e = Err();
            DestroySocket();
            throw VbError(e.number, e.description, e.source);
        }
        ConnectTo(address);
    } catch (const VbError& e) {
        reraise(e, kSrcConnect);
    }
}

void clsFtpSocket::ConnectTo(quint32 address) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<quint16>(mss::PortToShort(m_lngRemotePort)));
    sa.sin_addr.s_addr = address;
    if (::connect(m_lngSocketHandle, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0 ||
        errno == EINPROGRESS || wouldBlock(errno)) {
        // Under way (or already done): the write readiness brings the connect notification.
        SetState(sckConnecting);
        return;
    }
    const qint32 number = lastSocketError();
    // A socket whose connect failed cannot connect again; the next call makes a new one.
    try {
        DestroySocket();
    } catch (...) {
    }
    raiseSocketError(number);
}

void clsFtpSocket::PostGetHostEvent(qint32 handle, quint32 address, const QString& hostName,
                                    qint32 errorCode) {
    if (errorCode > 0) {
        m_lngResolveHandle = 0;
        SetState(sckError);
        QString text = mss::GetErrorDescription(errorCode);
        // The lookup answers 11004 for a name that has addresses, none of them IPv4: the
        // number alone reads as if the name had none.
        if (errorCode == 11004)
            text += QStringLiteral(" The host has no IPv4 address.");
        emit OnError(errorCode, text, 0, QString(), QString(), 0, false);
        return;
    }
    if (handle == 0 || handle != m_lngResolveHandle)
        return;
    m_lngResolveHandle = 0;
    SetState(sckHostResolved);
    m_strRemoteHost = hostName;
    m_strRemoteHostIP = dottedAddress(address);
    if (m_lngAfterResolve == 0) {
        try {
            ConnectTo(address);
        } catch (const VbError& e) {
            emit OnError(e.number(), e.description(), 0, QStringLiteral("clsFtpSocket.PostGetHostEvent"),
                         QString(), 0, false);
        }
    } else {
        SendBufferedData();
    }
}

// --- listening and accepting -----------------------------------------------------------

void clsFtpSocket::Bind(qint32 lngLocalPort, const QString& strLocalIP) {
    try {
        if (!EnsureSocket())
            return;
        if (!strLocalIP.isEmpty())
            m_strLocalIP = strLocalIP;
        if (lngLocalPort > 0)
            m_lngLocalPort = lngLocalPort;
        quint32 address = htonl(INADDR_ANY);
        if (!m_strLocalIP.isEmpty() && !parseDotted(m_strLocalIP, address))
            raiseSocketError(10022);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(static_cast<quint16>(mss::PortToShort(m_lngLocalPort)));
        sa.sin_addr.s_addr = address;
        if (::bind(m_lngSocketHandle, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0)
            raiseSocketError(lastSocketError());
        m_blnBound = true;
        // The port the system chose for port 0.
        QString ip;
        qint32 port = m_lngLocalPort;
        readName(m_lngSocketHandle, false, ip, port);
        m_lngLocalPort = port;
    } catch (const VbError& e) {
        reraise(e, QStringLiteral("clsFtpSocket.Bind"));
    }
}

void clsFtpSocket::Listen() {
    try {
        if (!EnsureSocket())
            return;
        if (!m_blnBound)
            Bind(0, QString());
        if (::listen(m_lngSocketHandle, 5) != 0) {
            const qint32 number = lastSocketError();
            SetState(sckError);
            raiseSocketError(number);
        }
        m_strRecvBuffer.clear();
        SetState(sckListening);
    } catch (const VbError& e) {
        reraise(e, QStringLiteral("clsFtpSocket.Listen"));
    }
}

void clsFtpSocket::Accept(qint32 requestID) {
    try {
        m_lngSocketHandle = requestID;
        readName(requestID, false, m_strLocalIP, m_lngLocalPort);
        m_strLocalHostName = m_strLocalIP;
        if (mss::PeerAddress(requestID).size()) {
            readName(requestID, true, m_strRemoteHostIP, m_lngRemotePort);
            m_strRemoteHost = m_strRemoteHostIP;
        }
        int type = 0;
        socklen_t len = sizeof type;
        if (::getsockopt(requestID, SOL_SOCKET, SO_TYPE, &type, &len) == 0)
            m_lngProtocol = type == SOCK_STREAM ? sckTCPProtocol : sckUDPProtocol;
        ReadBufferSizes();
        m_strRecvBuffer.clear();
        ClearSendBuffer();
        m_blnSendPending = false;
        m_blnWaitWritable = false;
        if (mss::RegisterSocket(requestID, this))
            SetState(sckConnected);
    } catch (const VbError& e) {
        reraise(e, QStringLiteral("clsFtpSocket.Accept"));
    }
}

// --- sending ---------------------------------------------------------------------------

void clsFtpSocket::LogSend(const QVariant& varData) const {
    if (!m_blnLogTraffic)
        return;
    QString text = textForm(varData);
    if (text.size() >= 50)
        return;
    text = text.trimmed();
    // A password never reaches the log: a PASS command is shown by its verb alone.
    if (text.startsWith(QLatin1String("PASS"), Qt::CaseInsensitive) &&
        (text.size() == 4 || text.at(4).isSpace()))
        text = QStringLiteral("PASS");
    if (!text.isEmpty())
        modGeneral::LogEvent(QStringLiteral("FTP Send: ") + text);
}

void clsFtpSocket::SendData(const QVariant& varData) {
    LogSend(varData);
    try {
        if (m_lngProtocol == sckUDPProtocol) {
            if (!EnsureSocket())
                return;
        } else if (m_lngSocketHandle == -1) {
            throw VbError(kErrWrongState, kWrongState, kSrcSendData);
        }
        const QByteArray bytes = bytesOf(varData);
        if (bytes.isEmpty())
            return;
        if (PendingSend() == 0) {
            m_strSendBuffer = bytes; // shared with the caller's bytes, not copied
            m_sendOffset = 0;
        } else {
            m_strSendBuffer.remove(0, m_sendOffset);
            m_sendOffset = 0;
            m_strSendBuffer.append(bytes);
        }
        m_blnSendPending = true;
        SendBufferedData();
    } catch (const VbError& e) {
        if (e.number() == 10038)
            throw VbError(kErrWrongState, kWrongState, kSrcSendData);
        FailureReason += QLatin1Char(' ') + e.description();
    } catch (const std::exception& e) {
        FailureReason += QLatin1Char(' ') + QString::fromLocal8Bit(e.what());
    }
}

qint64 clsFtpSocket::UnsentBytes() const {
    if (m_lngSocketHandle == -1 || m_lngProtocol != sckTCPProtocol)
        return -1;
    const qint64 queued = SocketSendQueue::unsentBytes(m_lngSocketHandle);
    if (queued < 0)
        return -1;
    return static_cast<qint64>(PendingSend()) + queued;
}

void clsFtpSocket::ClearSendBuffer() {
    m_strSendBuffer.clear(); // lets go of bytes shared with the caller
    m_sendOffset = 0;
}

// Hands the system as much of the buffer as it takes now: a stream socket in as many
// calls as that needs, a datagram in one. What is left goes at the next write readiness.
void clsFtpSocket::SendBufferedData() {
    m_blnSendPending = true;
    const bool tcp = m_lngProtocol == sckTCPProtocol;
    if (!tcp && m_strRemoteHostIP.isEmpty()) {
        // A datagram to a host name goes once the name is resolved.
        m_lngAfterResolve = 1;
        m_lngResolveHandle = mss::ResolveHost(m_strRemoteHost, this);
        emit OnSendProgress(0, PendingSend());
        return;
    }
    sockaddr_in sa{};
    if (!tcp) {
        quint32 address = 0;
        if (!parseDotted(m_strRemoteHostIP, address))
            raiseSocketError(10049, kSrcSendData);
        sa.sin_family = AF_INET;
        sa.sin_port = htons(static_cast<quint16>(mss::PortToShort(m_lngRemotePort)));
        sa.sin_addr.s_addr = address;
    }
    const QPointer<clsFtpSocket> self(this);
    for (;;) {
        const char* from = m_strSendBuffer.constData() + m_sendOffset;
        const auto count = static_cast<size_t>(PendingSend());
        ssize_t n = -1;
        do {
            n = tcp ? ::send(m_lngSocketHandle, from, count, MSG_NOSIGNAL)
                    : ::sendto(m_lngSocketHandle, from, count, MSG_NOSIGNAL,
                               reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            if (wouldBlock(errno)) {
                m_blnWaitWritable = true;
                UpdateWatch();
                return;
            }
            raiseSocketError(lastSocketError(), kSrcSendData);
        }
        m_sendOffset += n;
        if (PendingSend() == 0) {
            ClearSendBuffer();
            // The completion always arrives later from the event loop, never inside SendData.
            mss::PostWriteNotification(m_lngSocketHandle);
            emit OnSendProgress(n, 0);
            return;
        }
        emit OnSendProgress(n, PendingSend());
        if (!self || m_lngSocketHandle == -1 || PendingSend() == 0)
            return; // a listener closed the connection
        if (!tcp) {
            m_blnWaitWritable = true;
            UpdateWatch();
            return;
        }
    }
}

// --- receiving -------------------------------------------------------------------------

// One receive of at most m_lngRecvBufferSize bytes, straight onto the end of the
// receive buffer.
qint64 clsFtpSocket::RecvToBuffer() {
    if (m_lngSocketHandle == -1)
        return 0;
    const qsizetype kept = m_strRecvBuffer.size();
    m_strRecvBuffer.resize(kept + m_lngRecvBufferSize);
    char* into = m_strRecvBuffer.data() + kept;
    const auto room = static_cast<size_t>(m_lngRecvBufferSize);
    ssize_t n = -1;
    sockaddr_in from{};
    do {
        if (m_lngProtocol == sckTCPProtocol) {
            n = ::recv(m_lngSocketHandle, into, room, 0);
        } else {
            socklen_t len = sizeof from;
            n = ::recvfrom(m_lngSocketHandle, into, room, 0, reinterpret_cast<sockaddr*>(&from), &len);
        }
    } while (n < 0 && errno == EINTR);
    const int err = errno;
    m_strRecvBuffer.resize(kept + (n > 0 ? n : 0));
    if (n < 0) {
        if (wouldBlock(err))
            return 0;
        raiseSocketError(mss::ErrorFromErrno(err), QStringLiteral("clsFtpSocket.RecvToBuffer"));
    }
    if (m_lngProtocol == sckUDPProtocol && from.sin_family == AF_INET) {
        m_lngRemotePort = ntohs(from.sin_port);
        m_strRemoteHostIP = dottedAddress(from.sin_addr.s_addr);
        m_strRemoteHost = m_strRemoteHostIP; // no blocking reverse lookup on this thread
    }
    return n;
}

void clsFtpSocket::LogReceive(const QVariant& varData) const {
    if (!m_blnLogTraffic)
        return;
    const QString text = textForm(varData);
    if (text.size() < 100)
        modGeneral::LogEvent(QStringLiteral("FTP Recv: ") + text);
}

void clsFtpSocket::RecvData(QVariant& varData, bool peek, int varType, qint64 maxLen) {
    if (m_strRecvBuffer.isEmpty())
        return;
    const qint64 take = (maxLen > 0 && maxLen <= m_strRecvBuffer.size()) ? maxLen : m_strRecvBuffer.size();
    QByteArray bytes;
    if (take == m_strRecvBuffer.size()) {
        bytes = m_strRecvBuffer;
        if (!peek)
            m_strRecvBuffer.clear();
    } else {
        bytes = m_strRecvBuffer.left(take);
        if (!peek)
            m_strRecvBuffer.remove(0, take);
    }
    switch (varType) {
    case vbString:
        varData = TextCodec::decode(bytes);
        break;
    case vbByteArray:
        varData = bytes;
        break;
    case vbByte:
        varData = QVariant::fromValue<uchar>(static_cast<uchar>(bytes.at(0)));
        break;
    case vbInteger:
        varData = QVariant::fromValue<qint16>(fromLittleEndian<qint16>(bytes));
        break;
    case vbBoolean:
        varData = fromLittleEndian<qint16>(bytes) != 0;
        break;
    case vbLong:
        varData = fromLittleEndian<qint32>(bytes);
        break;
    case vbSingle:
        varData = fromLittleEndian<float>(bytes);
        break;
    case vbDouble:
        varData = fromLittleEndian<double>(bytes);
        break;
    case vbCurrency:
        varData = fromLittleEndian<qint64>(bytes);
        break;
    case vbDate:
        varData = DateFormat::fromDateNumber(fromLittleEndian<double>(bytes));
        break;
    default:
        break;
    }
    LogReceive(varData);
    m_lngBytesReceived = m_strRecvBuffer.size();
    stepDownloadStatus();
}

void clsFtpSocket::GetData(QVariant& varData, int varType, qint64 maxLen) {
    try {
        RecvData(varData, false, varType, maxLen);
    } catch (const VbError& e) {
        reraise(e, QStringLiteral("clsFtpSocket.GetData"));
    }
}

void clsFtpSocket::PeekData(QVariant& varData, int varType, qint64 maxLen) {
    try {
        RecvData(varData, true, varType, maxLen);
    } catch (const VbError& e) {
        reraise(e, QStringLiteral("clsFtpSocket.PeekData"));
    }
}

// --- closing ---------------------------------------------------------------------------

void clsFtpSocket::CloseSocket() {
    if (m_lngSocketHandle == -1)
        return;
    try {
        if (m_lngState == sckConnected) {
            SetState(sckClosing);
            ::shutdown(m_lngSocketHandle, SHUT_WR);
        } else {
            DestroySocket();
            SetState(sckClosed);
        }
    } catch (...) {
    }
}

// The peer closed: what is still waiting is read, what is still to send goes once, then
// the handle is released and OnClose raised.
void clsFtpSocket::HandleClose() {
    QPointer<clsFtpSocket> self(this);
    m_blnHandlingClose = true;
    UpdateWatch();
    try {
        for (;;) {
            const qint64 n = RecvToBuffer();
            if (n <= 0)
                break;
            emit OnDataArrival(m_strRecvBuffer.size());
            if (!self)
                return;
        }
    } catch (const VbError& e) {
        if (!self)
            return;
        m_blnHandlingClose = false;
        SetState(sckError);
        DestroySocket();
        emit OnError(e.number(), e.description(), 0, QString(), QString(), 0, false);
        return;
    }
    m_blnHandlingClose = false;
    if (m_lngState != sckClosing) {
        SetState(sckClosing);
        if (PendingSend() > 0) {
            try {
                SendBufferedData();
            } catch (...) {
                // the peer is gone; what could not be sent is dropped with the connection
            }
            if (!self)
                return;
        }
    }
    DestroySocket();
    SetState(sckClosed);
    emit OnClose();
}

// --- notifications ---------------------------------------------------------------------

void clsFtpSocket::ReadReady() {
    if (m_lngSocketHandle == -1 || m_blnHandlingClose)
        return;
    if (m_lngProtocol == sckUDPProtocol) {
        PostSocketEvent(mss::FD_READ, 0);
        return;
    }
    switch (m_lngState) {
    case sckListening:
        PostSocketEvent(mss::FD_ACCEPT, 0);
        return;
    case sckConnected:
    case sckClosing: {
        char probe = 0;
        ssize_t n = -1;
        do {
            n = ::recv(m_lngSocketHandle, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
        } while (n < 0 && errno == EINTR);
        if (n > 0)
            PostSocketEvent(mss::FD_READ, 0);
        else if (n == 0)
            PostSocketEvent(mss::FD_CLOSE, 0);
        else if (!wouldBlock(errno))
            PostSocketEvent(mss::FD_CLOSE, lastSocketError());
        return;
    }
    default:
        UpdateWatch();
        return;
    }
}

void clsFtpSocket::WriteReady() {
    if (m_lngSocketHandle == -1)
        return;
    if (m_lngState == sckConnecting) {
        int err = 0;
        socklen_t len = sizeof err;
        if (::getsockopt(m_lngSocketHandle, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
            err = errno;
        PostSocketEvent(mss::FD_CONNECT, mss::ErrorFromErrno(err));
        return;
    }
    m_blnWaitWritable = false;
    UpdateWatch();
    PostSocketEvent(mss::FD_WRITE, 0);
}

void clsFtpSocket::PostSocketEvent(qint32 eventCode, qint32 errorCode) {
    if (errorCode > 0) {
        SetState(sckError);
        DestroySocket();
        emit OnError(errorCode, mss::GetErrorDescription(errorCode), 0, QString(), QString(), 0, false);
        return;
    }
    switch (eventCode) {
    case mss::FD_READ: {
        const qint64 n = RecvToBuffer();
        m_lngBytesReceived += n;
        if (n > 0)
            emit OnDataArrival(m_strRecvBuffer.size());
        break;
    }
    case mss::FD_WRITE:
        if (PendingSend() > 0) {
            SendBufferedData();
        } else if (m_blnSendPending) {
            m_blnSendPending = false;
            emit OnSendComplete();
        }
        break;
    case mss::FD_ACCEPT: {
        int handle = -1;
        do {
            handle = ::accept4(m_lngSocketHandle, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        } while (handle < 0 && errno == EINTR);
        if (handle < 0 && wouldBlock(errno))
            break; // nobody is waiting after all
        emit OnConnectionRequest(handle < 0 ? -1 : handle);
        break;
    }
    case mss::FD_CONNECT: {
        QString ip;
        qint32 port = m_lngLocalPort;
        readName(m_lngSocketHandle, false, ip, port);
        if (!ip.isEmpty()) {
            m_strLocalIP = ip;
            m_lngLocalPort = port;
            // No reverse lookup here: it would block the user-interface thread.
            m_strLocalHostName = ip;
        }
        SetState(sckConnected);
        emit OnConnect();
        break;
    }
    case mss::FD_CLOSE:
        HandleClose();
        break;
    default:
        break;
    }
}
