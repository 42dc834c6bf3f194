/*
 * Ties each clsFtpSocket to the Qt event loop: RegisterSocket makes a descriptor non-blocking and
 * gives it read and write notifiers, which stay disabled until WatchRead or WatchWrite turns them
 * on. The notifiers, pending lookups and queued write notifications all hang off one dispatcher
 * that is created on demand and deleted once it has neither sockets nor lookups. Each notification
 * carries a handle and a serial, so one that arrives after its handle was unregistered or reused
 * finds no match and is dropped. Host names are resolved through QHostInfo, and errno values are
 * mapped to the Winsock-style numbers whose texts GetErrorDescription returns.
 */
#include "ftp/modFtpSocketSupport.h"

#include "core/VbError.h"
#include "ftp/clsFtpSocket.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr qint32 kMaxDatagram = 65507; // largest IPv4 UDP payload

// One registered descriptor: the object to notify, the serial that tells this registration apart
// from an earlier one under the same reused handle, and its two notifiers.
struct Registration {
    clsFtpSocket* socket = nullptr;
    quint64 serial = 0;
    QSocketNotifier* read = nullptr;  // owned by the dispatcher (Qt parent)
    QSocketNotifier* write = nullptr; // owned by the dispatcher (Qt parent)
};

// A pending name lookup: the object whose PostGetHostEvent gets the result, and QHostInfo's id for
// aborting it, -1 until lookupHost has returned.
struct Lookup {
    clsFtpSocket* socket = nullptr;
    int qtId = -1;
};

// The dispatcher: parent of the notifiers and context of lookups and posted notifications.
class Dispatcher : public QObject {
public:
    // Keyed by descriptor; a handle appears at most once because RegisterSocket refuses
    // duplicates.
    std::map<qint32, Registration> sockets;
    // Keyed by this module's own lookup handle, not by QHostInfo's id.
    std::map<qint32, Lookup> lookups;
};

// nextSerial starts at 1 and only grows; nextLookup is put back to 1 when it stops being positive,
// so 0 stays free as ResolveHost's failure result.
struct ServiceState {
    bool started = false;
    Dispatcher* dispatcher = nullptr;
    quint64 nextSerial = 1;
    qint32 nextLookup = 1;
};

ServiceState& state() {
    static ServiceState s;
    return s;
}

// Creates the dispatcher on demand, so any caller that needs it brings back one that
// dropDispatcherWhenIdle released.
Dispatcher* dispatcher() {
    auto& s = state();
    if (!s.dispatcher)
        s.dispatcher = new Dispatcher; // released by dropDispatcherWhenIdle()
    return s.dispatcher;
}

// The dispatcher goes when nothing needs it. It may be in the middle of delivering a
// notification, so it is deleted from the event loop; anything still queued for it is
// dropped with it.
void dropDispatcherWhenIdle() {
    auto& s = state();
    if (s.dispatcher && s.dispatcher->sockets.empty() && s.dispatcher->lookups.empty()) {
        s.dispatcher->deleteLater();
        s.dispatcher = nullptr;
    }
}

// Disabling first keeps a notifier that waits for deleteLater from firing again, and the caller's
// pointer is cleared through the reference.
void dropNotifier(QSocketNotifier*& n) {
    if (!n)
        return;
    n->setEnabled(false);
    n->deleteLater(); // may be the notifier being delivered right now
    n = nullptr;
}

// Matching the serial as well as the handle stops a notification meant for an unregistered socket
// from reaching a new object that got the same descriptor number.
Registration* findRegistration(qint32 handle, quint64 serial) {
    auto& s = state();
    if (!s.dispatcher)
        return nullptr;
    auto it = s.dispatcher->sockets.find(handle);
    if (it == s.dispatcher->sockets.end() || it->second.serial != serial)
        return nullptr;
    return &it->second;
}

// Runs a notification for the object registered under handle/serial. A failure inside the
// object's handling, or one its listeners raise back into it, ends the handling and is
// dropped here: a notification never fails towards the event loop.
template <typename F> void deliver(qint32 handle, quint64 serial, F&& f) {
    Registration* r = findRegistration(handle, serial);
    if (!r)
        return;
    // The object pointer is taken before the call because f may unregister the socket, which
    // erases the entry r points to.
    clsFtpSocket* socket = r->socket;
    try {
        f(socket);
    } catch (...) {
    }
}

// Fills the shared error record that callers read after a false or 0 result; it is cleared first
// so no field of an earlier error is left.
void failWith(qint32 number, const QString& source) {
    ErrInfo& e = Err();
    e.clear();
    e.number = number;
    e.description = modFtpSocketSupport::GetErrorDescription(number);
    e.source = source;
}

} // namespace

namespace modFtpSocketSupport {

// Only marks the service as started; the caller gets the largest datagram size.
qint32 InitWinsockService() {
    state().started = true;
    return kMaxDatagram;
}

// The started flag stays set while any socket is still registered.
void CleanupWinsockService() {
    auto& s = state();
    if (s.started && (!s.dispatcher || s.dispatcher->sockets.empty()))
        s.started = false;
}

bool WinsockStarted() {
    return state().started;
}

// Fails with a recorded error for a negative handle, a null object or a handle already registered.
// The notifiers are children of the dispatcher and start disabled, so nothing is delivered until
// WatchRead or WatchWrite enables them. Each notifier's lambda captures handle and serial by value
// and looks the registration up again on every activation.
bool RegisterSocket(qint32 handle, clsFtpSocket* socket) {
    try {
        if (handle < 0 || !socket) {
            failWith(10038, QStringLiteral("MSocketSupport.RegisterSocket"));
            return false;
        }
        Dispatcher* d = dispatcher();
        if (d->sockets.count(handle)) {
            failWith(10022, QStringLiteral("MSocketSupport.RegisterSocket"));
            return false;
        }
        // Non-blocking mode lets the object's reads and writes return at once instead of stalling
        // the event loop; on failure the dispatcher created above is dropped again if it is idle.
        const int flags = ::fcntl(handle, F_GETFL);
        if (flags < 0 || ::fcntl(handle, F_SETFL, flags | O_NONBLOCK) < 0) {
            failWith(ErrorFromErrno(errno), QStringLiteral("MSocketSupport.RegisterSocket"));
            dropDispatcherWhenIdle();
            return false;
        }
        Registration r;
        r.socket = socket;
        r.serial = state().nextSerial++;
        r.read = new QSocketNotifier(handle, QSocketNotifier::Read, d);
        r.write = new QSocketNotifier(handle, QSocketNotifier::Write, d);
        r.read->setEnabled(false);
        r.write->setEnabled(false);
        const quint64 serial = r.serial;
        QObject::connect(r.read, &QSocketNotifier::activated, d, [handle, serial] {
            deliver(handle, serial, [](clsFtpSocket* s) { s->ReadReady(); });
        });
        QObject::connect(r.write, &QSocketNotifier::activated, d, [handle, serial] {
            deliver(handle, serial, [](clsFtpSocket* s) { s->WriteReady(); });
        });
        d->sockets.emplace(handle, r);
        return true;
    } catch (...) {
        return false;
    }
}

// Returns false for -1, for no dispatcher or for a handle that is not registered. The descriptor
// itself is left open; CloseHandle closes it.
bool UnregisterSocket(qint32 handle) {
    auto& s = state();
    if (!s.dispatcher || handle == -1)
        return false;
    auto it = s.dispatcher->sockets.find(handle);
    if (it == s.dispatcher->sockets.end())
        return false;
    dropNotifier(it->second.read);
    dropNotifier(it->second.write);
    // From here on, a queued write notification or a pending activation for this handle finds no
    // match in findRegistration and is dropped.
    s.dispatcher->sockets.erase(it);
    dropDispatcherWhenIdle();
    return true;
}

// Does nothing for an unknown handle, and setEnabled is called only when the state actually
// changes.
void WatchRead(qint32 handle, bool on) {
    auto& s = state();
    if (!s.dispatcher)
        return;
    auto it = s.dispatcher->sockets.find(handle);
    if (it != s.dispatcher->sockets.end() && it->second.read && it->second.read->isEnabled() != on)
        it->second.read->setEnabled(on);
}

void WatchWrite(qint32 handle, bool on) {
    auto& s = state();
    if (!s.dispatcher)
        return;
    auto it = s.dispatcher->sockets.find(handle);
    if (it != s.dispatcher->sockets.end() && it->second.write && it->second.write->isEnabled() != on)
        it->second.write->setEnabled(on);
}

// Queues an FD_WRITE event as a posted call on the dispatcher, so it arrives from the event loop
// and not inside the caller. The serial is taken now, so a re-registration before delivery drops
// it, and it goes with the dispatcher if that is deleted first.
void PostWriteNotification(qint32 handle) {
    auto& s = state();
    if (!s.dispatcher)
        return;
    auto it = s.dispatcher->sockets.find(handle);
    if (it == s.dispatcher->sockets.end())
        return;
    const quint64 serial = it->second.serial;
    QMetaObject::invokeMethod(
        s.dispatcher,
        [handle, serial] {
            deliver(handle, serial, [](clsFtpSocket* sk) { sk->PostSocketEvent(FD_WRITE, 0); });
        },
        Qt::QueuedConnection);
}

// Returns a positive lookup handle, or 0 when the name or the object is missing (with a recorded
// error) or when something throws. The result reaches the object later through PostGetHostEvent.
qint32 ResolveHost(const QString& name, clsFtpSocket* socket) {
    try {
        if (name.isEmpty() || !socket) {
            failWith(11001, QStringLiteral("MSocketSupport.ResolveHost"));
            return 0;
        }
        // One lookup per object: an older one's completion must not reach it any more.
        CancelLookups(socket);
        Dispatcher* d = dispatcher();
        const qint32 handle = state().nextLookup++;
        if (state().nextLookup <= 0)
            state().nextLookup = 1;
        // The entry exists before lookupHost is called so the callback can find it; the id is
        // stored afterwards only if the entry is still there.
        d->lookups[handle] = Lookup{socket, -1};
        const int qtId = QHostInfo::lookupHost(name, d, [handle](const QHostInfo& info) {
            auto& st = state();
            if (!st.dispatcher)
                return;
            auto it = st.dispatcher->lookups.find(handle);
            if (it == st.dispatcher->lookups.end())
                return; // forgotten: its object ended or started another lookup
            clsFtpSocket* target = it->second.socket;
            st.dispatcher->lookups.erase(it);
            qint32 error = 0;
            quint32 address = 0;
            // QHostInfo's not-found gives 11001 and any other failure 11002; a successful lookup
            // with no IPv4 address gives 11004. The first IPv4 address found wins and is kept in
            // network byte order.
            if (info.error() == QHostInfo::HostNotFound) {
                error = 11001;
            } else if (info.error() != QHostInfo::NoError) {
                error = 11002;
            } else {
                error = 11004; // a name without an IPv4 address
                for (const QHostAddress& a : info.addresses()) {
                    bool ok = false;
                    const quint32 v4 = a.toIPv4Address(&ok);
                    if (ok) {
                        address = htonl(v4);
                        error = 0;
                        break;
                    }
                }
            }
            try {
                // A failed lookup reports handle 0, address 0 and no host name together with the
                // error number.
                if (error)
                    target->PostGetHostEvent(0, 0, QString(), error);
                else
                    target->PostGetHostEvent(handle, address, info.hostName(), 0);
            } catch (...) {
            }
            // The entry was erased above, so the dispatcher can go if this was its last job.
            dropDispatcherWhenIdle();
        });
        auto it = d->lookups.find(handle);
        if (it != d->lookups.end())
            it->second.qtId = qtId;
        return handle;
    } catch (...) {
        return 0;
    }
}

// Forgets every pending lookup of the object and aborts those that already have a QHostInfo id, so
// no result reaches an object that has ended or asked again.
void CancelLookups(clsFtpSocket* socket) {
    auto& s = state();
    if (!s.dispatcher)
        return;
    for (auto it = s.dispatcher->lookups.begin(); it != s.dispatcher->lookups.end();) {
        if (it->second.socket == socket) {
            if (it->second.qtId >= 0)
                QHostInfo::abortHostLookup(it->second.qtId);
            it = s.dispatcher->lookups.erase(it);
        } else {
            ++it;
        }
    }
    dropDispatcherWhenIdle();
}

// True while the dispatcher exists; it is made on demand and removed once it is idle.
bool NotificationWindowExists() {
    return state().dispatcher != nullptr;
}

// Text for the Winsock-style numbers used here; any number not listed, 0 included, gives "Unknown
// error.".
QString GetErrorDescription(qint32 number) {
    switch (number) {
    case 10004:
        return QStringLiteral("Interrupted function call.");
    case 10013:
        return QStringLiteral("Permission denied.");
    case 10014:
        return QStringLiteral("Bad address.");
    case 10022:
        return QStringLiteral("Invalid argument.");
    case 10024:
        return QStringLiteral("Too many open files.");
    case 10035:
        return QStringLiteral("Resource temporarily unavailable.");
    case 10036:
        return QStringLiteral("Operation now in progress.");
    case 10037:
        return QStringLiteral("Operation already in progress.");
    case 10038:
        return QStringLiteral("Socket operation on nonsocket.");
    case 10039:
        return QStringLiteral("Destination address required.");
    case 10040:
        return QStringLiteral("Message too long.");
    case 10041:
        return QStringLiteral("Protocol wrong type for socket.");
    case 10042:
        return QStringLiteral("Bad protocol option.");
    case 10043:
        return QStringLiteral("Protocol not supported.");
    case 10044:
        return QStringLiteral("Socket type not supported.");
    case 10045:
        return QStringLiteral("Operation not supported.");
    case 10046:
        return QStringLiteral("Protocol family not supported.");
    case 10047:
        return QStringLiteral("Address family not supported by protocol family.");
    case 10048:
        return QStringLiteral("Address already in use.");
    case 10049:
        return QStringLiteral("Cannot assign requested address.");
    case 10050:
        return QStringLiteral("Network is down.");
    case 10051:
        return QStringLiteral("Network is unreachable.");
    case 10052:
        return QStringLiteral("Network dropped connection on reset.");
    case 10053:
        return QStringLiteral("Software caused connection abort.");
    case 10054:
        return QStringLiteral("Connection reset by peer.");
    case 10055:
        return QStringLiteral("No buffer space available.");
    case 10056:
        return QStringLiteral("Socket is already connected.");
    case 10057:
        return QStringLiteral("Socket is not connected.");
    case 10058:
        return QStringLiteral("Cannot send after socket shutdown.");
    case 10060:
        return QStringLiteral("Connection timed out.");
    case 10061:
        return QStringLiteral("Connection refused.");
    case 10064:
        return QStringLiteral("Host is down.");
    case 10065:
        return QStringLiteral("No route to host.");
    case 10067:
        return QStringLiteral("Too many processes.");
    case 10091:
        return QStringLiteral("Network subsystem is unavailable.");
    case 10092:
        return QStringLiteral("Winsock.dll version out of range.");
    case 10093:
        return QStringLiteral("Successful WSAStartup not yet performed.");
    case 10101:
        return QStringLiteral("Graceful shutdown in progress.");
    case 10107:
        return QStringLiteral("System call failure.");
    case 10109:
        return QStringLiteral("Class type not found.");
    case 11001:
        return QStringLiteral("Host not found.");
    case 11002:
        return QStringLiteral("Nonauthoritative host not found.");
    case 11003:
        return QStringLiteral("This is a nonrecoverable error.");
    case 11004:
        return QStringLiteral("Valid name, no data record of requested type.");
    default:
        return QStringLiteral("Unknown error.");
    }
}

// 0 stays 0, several errno values can share one number, and any value not listed becomes 10107.
qint32 ErrorFromErrno(int err) {
    switch (err) {
    case 0:
        return 0;
    case EINTR:
        return 10004;
    case EACCES:
    case EPERM:
        return 10013;
    case EFAULT:
        return 10014;
    case EINVAL:
        return 10022;
    case EMFILE:
    case ENFILE:
        return 10024;
#if EAGAIN != EWOULDBLOCK
    case EWOULDBLOCK:
#endif
    case EAGAIN:
        return 10035;
    case EINPROGRESS:
        return 10036;
    case EALREADY:
        return 10037;
    case EBADF:
    case ENOTSOCK:
        return 10038;
    case EDESTADDRREQ:
        return 10039;
    case EMSGSIZE:
        return 10040;
    case EPROTOTYPE:
        return 10041;
    case ENOPROTOOPT:
        return 10042;
    case EPROTONOSUPPORT:
        return 10043;
    case ESOCKTNOSUPPORT:
        return 10044;
    case EOPNOTSUPP:
        return 10045;
    case EPFNOSUPPORT:
        return 10046;
    case EAFNOSUPPORT:
        return 10047;
    case EADDRINUSE:
        return 10048;
    case EADDRNOTAVAIL:
        return 10049;
    case ENETDOWN:
        return 10050;
    case ENETUNREACH:
        return 10051;
    case ENETRESET:
        return 10052;
    case ECONNABORTED:
        return 10053;
    case ECONNRESET:
        return 10054;
    case ENOBUFS:
    case ENOMEM:
        return 10055;
    case EISCONN:
        return 10056;
    case ENOTCONN:
        return 10057;
    case ESHUTDOWN:
    case EPIPE:
        return 10058;
    case ETIMEDOUT:
        return 10060;
    case ECONNREFUSED:
        return 10061;
    case EHOSTDOWN:
        return 10064;
    case EHOSTUNREACH:
        return 10065;
    default:
        return 10107;
    }
}

// Gives a port from 0 to 65535 the signed 16-bit form it has as a short, raising Overflow (error
// 6) outside that range: 65535 gives -1 and 32768 gives -32768.
qint16 PortToShort(qint32 port) {
    if (port < 0 || port > 65535)
        throw VbError(6, QStringLiteral("Overflow"));
    return static_cast<qint16>(port > 32767 ? port - 65536 : port);
}

// Inverse of PortToShort: -1 gives 65535, and values of 0 or more pass through unchanged.
qint32 ShortToPort(qint16 value) {
    return value < 0 ? value + 65536 : value;
}

// Empty for a negative handle, a socket with no peer, a peer that is not IPv4 or a failed
// conversion; otherwise the dotted address that getpeername reports.
QString PeerAddress(qint32 handle) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (handle < 0 || ::getpeername(handle, reinterpret_cast<sockaddr*>(&sa), &len) != 0 ||
        sa.sin_family != AF_INET)
        return {};
    char text[INET_ADDRSTRLEN] = {};
    if (!::inet_ntop(AF_INET, &sa.sin_addr, text, sizeof text))
        return {};
    return QString::fromLatin1(text);
}

// Negative handles, such as the -1 the socket object keeps when it has no socket, are ignored.
void CloseHandle(qint32 handle) {
    if (handle >= 0)
        ::close(handle);
}

} // namespace modFtpSocketSupport
