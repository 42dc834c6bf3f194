/*
 * Finds the preferred mail exchanger for a domain by sending one DNS MX query over UDP to the
 * first known IPv4 server and parsing the reply. All settings and results live in one
 * function-local ModuleState; ResetDnsInfo restores its defaults and is registered for process
 * state reset. QueryMx loads the server list on first use through GetDnsInfo, either from the
 * system resolver or from a list set with UseDnsServers, and TakeDnsInfo derives the local and
 * base domains. A reply with no answers moves the query up to the parent domain while that still
 * lies under the base domain. ParseMxAnswers picks the exchange with the lowest preference.
 */
#include "mail/modMXQuery.h"

#include "core/Globals.h"
#include "core/VbError.h"

#include <QDeadlineTimer>
#include <QRandomGenerator>

#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <resolv.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace modMXQuery {
namespace {

// A DNS message header is 12 bytes, and the question section starts right after it.
constexpr qsizetype kHeaderSize = 12;
// A larger datagram is cut to this size by recvfrom.
constexpr qsizetype kReplyBuffer = 2048;
constexpr int kMaxNameLength = 255;
// Upper bound on the compression pointers followed while reading one name.
constexpr int kMaxPointerHops = 127;
constexpr quint16 kTypeMx = 15;

struct ModuleState {
    QStringList dnsServers;
    // Zero means no server list is loaded, which makes QueryMx call GetDnsInfo.
    int dnsServerCount = 0;
    QString localDomain;
    QString baseDomain;
    QString mxQueryDomain;
    QString bestMxHost;
    // Seams
    std::optional<QStringList> overrideServers;
    QString overrideDomain;
    quint16 port = 53;
    // Total wait, in milliseconds, for a matching reply to each query.
    int replyTimeoutMs = 5000;
};

// The state is created on the first call and shared by every function in this module.
ModuleState& state() {
    static ModuleState s;
    return s;
}

// The comma expression registers ResetDnsInfo during static initialization; the bool exists only
// to carry that side effect.
const bool registered = (RegisterProcessStateReset(ResetDnsInfo), true);

// Every failure raised through here has the module's error code and source; only the description
// varies.
[[noreturn]] void fail(const QString& description) {
    throw VbError(kMxQueryError, description, kMxQuerySource);
}

// Owns one IPv4 datagram socket. The descriptor stays negative when creation fails, and the
// destructor closes only a valid one. Copying is deleted, so the descriptor is closed once.
class UdpSocket {
public:
    UdpSocket() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
    ~UdpSocket() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// Reads a big-endian 16-bit field, so the bytes 0x01 0x02 give 258. An offset outside the reply
// throws MalformedReply.
quint16 readU16(const QByteArray& bytes, qsizetype at) {
    if (at < 0 || at + 2 > bytes.size())
        throw MalformedReply("field past the end of the reply");
    return static_cast<quint16>((static_cast<quint8>(bytes[at]) << 8) | static_cast<quint8>(bytes[at + 1]));
}

// The system resolver's servers (IPv4 ones, as dotted texts followed by ",") and domain.
void readResolverConfiguration(QString& serverList, QString& domain) {
    struct __res_state res;
    std::memset(&res, 0, sizeof res);
    // If res_ninit fails, both outputs are left untouched. Server texts are appended to whatever
    // serverList already holds.
    if (res_ninit(&res) != 0)
        return;
    for (int i = 0; i < res.nscount && i < MAXNS; ++i) {
        const sockaddr_in& sa = res.nsaddr_list[i];
        if (sa.sin_family != AF_INET)
            continue; // an IPv6 server: the query socket speaks IPv4 only
        in_addr address = sa.sin_addr;
        if (address.s_addr == htonl(INADDR_ANY))
            address.s_addr = htonl(INADDR_LOOPBACK); // "this host": the reply comes from loopback
        char text[INET_ADDRSTRLEN] = {};
        if (inet_ntop(AF_INET, &address, text, sizeof text))
            serverList += QString::fromLatin1(text) + QLatin1Char(',');
    }
    // defdname is read up to its first NUL, bounded by the buffer size.
    domain = TrimNull(QString::fromLatin1(
        res.defdname, static_cast<qsizetype>(strnlen(res.defdname, sizeof res.defdname))));
    res_nclose(&res);
}

// Waits for the reply of the query with this id from the server; an empty array when the
// wait ends without one. Datagrams from elsewhere and replies to other queries are ignored.
QByteArray receiveReply(int fd, const sockaddr_in& server, quint16 id, int timeoutMs) {
    // The deadline covers the whole wait, so ignored datagrams do not extend it; a timeout of zero
    // returns an empty array at once.
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            return {};
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        // A wait interrupted by a signal is retried with the time still left.
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return {};
        QByteArray buffer(kReplyBuffer, Qt::Uninitialized);
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t got = ::recvfrom(fd, buffer.data(), static_cast<size_t>(buffer.size()), 0,
                                       reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return {};
        // Only a datagram from the queried server's address and port is considered.
        if (from.sin_family != AF_INET || from.sin_addr.s_addr != server.sin_addr.s_addr ||
            from.sin_port != server.sin_port)
            continue;
        buffer.truncate(got);
        if (buffer.size() < kHeaderSize)
            continue;
        const quint16 replyId = readU16(buffer, 0);
        const quint16 flags = readU16(buffer, 2);
        // The top flag bit marks a response, and opcode zero is a standard query.
        const bool isResponse = (flags & 0x8000) != 0;
        const int opcode = (flags >> 11) & 0x0F;
        if (replyId != id || !isResponse || opcode != 0)
            continue; // not the answer to this query
        return buffer;
    }
}

// The part of the domain below its first label, when the domain lies under BaseDomain.
std::optional<QString> parentUnderBase(const QString& domain, const QString& base) {
    // For example, "mail.sub.example.com" under base "example.com" gives "sub.example.com".
    // "example.com" itself does not end in ".example.com", so it gives nullopt, and the walk up
    // stops at the base domain.
    if (base.isEmpty() || !domain.contains(QLatin1Char('.')))
        return std::nullopt;
    if (!domain.endsWith(QLatin1Char('.') + base, Qt::CaseInsensitive))
        return std::nullopt;
    return domain.mid(domain.indexOf(QLatin1Char('.')) + 1);
}

} // namespace

// Cuts the text at its first NUL character, then trims whitespace.
QString TrimNull(const QString& text) {
    const qsizetype nul = text.indexOf(QChar(0));
    return (nul < 0 ? text : text.left(nul)).trimmed();
}

// Each dot-separated label becomes a length byte followed by its Latin-1 bytes, so "a.bc" becomes
// 01 'a' 02 'b' 'c'. No terminating zero is added here; BuildMxQuery appends it.
QByteArray EncodeDnsName(const QString& name) {
    QByteArray out;
    const QStringList labels = name.split(QLatin1Char('.'));
    for (const QString& label : labels) {
        const QByteArray bytes = label.toLatin1();
        out.append(static_cast<char>(bytes.size() & 0xFF));
        out.append(bytes);
    }
    return out;
}

// The 12-byte header holds the id in big-endian order, flags asking for recursion, a question
// count of one and zero answer, authority and additional counts.
QByteArray BuildMxQuery(const QString& domain, quint16 id) {
    QByteArray q;
    q.append(static_cast<char>(id >> 8));
    q.append(static_cast<char>(id & 0xFF));
    q.append("\x01\x00", 2);                         // recursion desired
    q.append("\x00\x01\x00\x00\x00\x00\x00\x00", 8); // one question
    q.append(EncodeDnsName(domain));
    q.append('\0');
    q.append("\x00\x0F\x00\x01", 4); // MX, IN
    return q;
}

// Reads a name that may be compressed. position moves past the name as stored at that spot: after
// the zero terminator, or two bytes past the first pointer, because the rest of the name lies
// elsewhere. Each pointer must point before the labels it continues, so every jump moves strictly
// backward and no loop can form. For example, "mail" followed by a pointer to an earlier
// "example.com" yields "mail.example.com".
QString ReadDnsName(const QByteArray& reply, qsizetype& position) {
    QString name;
    qsizetype p = position;
    qsizetype runStart = p; // where the labels being read began
    bool jumped = false;
    int hops = 0;
    for (;;) {
        if (p < 0 || p >= reply.size())
            throw MalformedReply("name past the end of the reply");
        const quint8 length = static_cast<quint8>(reply[p]);
        if (length == 0) {
            if (!jumped)
                position = p + 1;
            return name;
        }
        if ((length & 0xC0) == 0xC0) {
            const qsizetype target = readU16(reply, p) & 0x3FFF;
            // A pointer leads back to a name that starts before the labels it continues.
            if (target >= runStart || ++hops > kMaxPointerHops)
                throw MalformedReply("compression pointer loop");
            if (!jumped)
                position = p + 2;
            jumped = true;
            p = target;
            runStart = target;
            continue;
        }
        if ((length & 0xC0) != 0)
            throw MalformedReply("unknown label type");
        if (p + 1 + length > reply.size())
            throw MalformedReply("label past the end of the reply");
        name += QString::fromLatin1(reply.constData() + p + 1, length);
        p += 1 + length;
        // A dot joins labels when another label or a pointer follows. None is added at the
        // terminator or at the end of the reply.
        if (p < reply.size() && reply[p] != 0)
            name += QLatin1Char('.');
        if (name.size() > kMaxNameLength)
            throw MalformedReply("name too long");
    }
}

// Skips the question, then walks the answer records: owner name, type, and the data length eight
// bytes past the type (type, class, TTL). The walk stops at the first record that is not MX. The
// lowest preference wins, and a tie keeps the earlier host, so preferences 20 for "b" and 10 for
// "a" give "a". Malformed data clears the result; the result is also kept in bestMxHost.
QString ParseMxAnswers(const QByteArray& reply, int answerCount) {
    ModuleState& s = state();
    s.bestMxHost.clear();
    try {
        qsizetype pos = kHeaderSize;
        ReadDnsName(reply, pos); // the question
        pos += 4;                // QTYPE, QCLASS
        int bestPreference = -1;
        for (int i = 0; i < answerCount; ++i) {
            ReadDnsName(reply, pos); // owner
            const quint16 type = readU16(reply, pos);
            const quint16 dataLength = readU16(reply, pos + 8);
            const qsizetype dataStart = pos + 10;
            if (type != kTypeMx)
                break;
            if (dataStart + dataLength > reply.size())
                throw MalformedReply("record data past the end of the reply");
            const int preference = readU16(reply, dataStart);
            qsizetype namePos = dataStart + 2;
            const QString exchange = ReadDnsName(reply, namePos).trimmed();
            // The exchange name must end inside its own record data.
            if (namePos > dataStart + dataLength)
                throw MalformedReply("exchange name past its record");
            pos = dataStart + dataLength;
            if (exchange.isEmpty())
                continue;
            if (bestPreference < 0 || preference < bestPreference) {
                s.bestMxHost = exchange;
                bestPreference = preference;
            }
        }
    } catch (const MalformedReply&) {
        s.bestMxHost.clear();
    }
    return s.bestMxHost;
}

// Returns the IPv4 address in network byte order, widened so that -1 can mean failure. Dotted text
// is parsed directly, and other text goes through getaddrinfo with the first IPv4 result taken.
qint64 ResolveHostAddress(const QString& text) {
    const QByteArray name = text.trimmed().toLatin1();
    if (name.isEmpty())
        return -1;
    in_addr address{};
    if (inet_aton(name.constData(), &address) != 0)
        return static_cast<qint64>(address.s_addr);
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.constData(), nullptr, &hints, &found) != 0 || !found)
        return -1;
    qint64 result = -1;
    for (addrinfo* a = found; a; a = a->ai_next) {
        if (a->ai_family == AF_INET) {
            result = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
            break;
        }
    }
    freeaddrinfo(found);
    return result;
}

// NI_NAMEREQD makes an address with no name fail instead of returning numeric text; every failure
// gives an empty string.
QString GetHostNameByAddress(const QString& address) {
    const QByteArray text = address.trimmed().toLatin1();
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    if (text.isEmpty() || inet_aton(text.constData(), &sa.sin_addr) == 0)
        return {};
    char host[NI_MAXHOST] = {};
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&sa), sizeof sa, host, sizeof host, nullptr, 0,
                    NI_NAMEREQD) != 0)
        return {};
    return TrimNull(QString::fromLatin1(host, static_cast<qsizetype>(strnlen(host, 256))));
}

// Keeps the last two labels, so "mail.example.com" gives "example.com"; text with no dot comes
// back unchanged.
QString BaseDomainOf(const QString& domainText) {
    const QStringList labels = domainText.split(QLatin1Char('.'));
    if (labels.size() < 2)
        return domainText;
    return labels[labels.size() - 2] + QLatin1Char('.') + labels.last();
}

// Spaces count as separators like commas, and one trailing comma is dropped, so "s1 s2," gives two
// servers. With no domain given, the first server's host name supplies it: "ns1.corp.example.com"
// sets the local domain to "corp.example.com" and the base domain to "example.com". A host name
// with no dot leaves the local domain empty.
void TakeDnsInfo(const QString& serverList, const QString& domain,
                 const std::function<QString(const QString&)>& hostNameOf) {
    ModuleState& s = state();
    QString list = serverList;
    list.replace(QLatin1Char(' '), QLatin1Char(','));
    if (list.endsWith(QLatin1Char(',')))
        list.chop(1);
    s.dnsServers = list.isEmpty() ? QStringList() : list.split(QLatin1Char(','));
    s.dnsServerCount = static_cast<int>(s.dnsServers.size());
    s.localDomain = domain;
    QString domainText = domain;
    if (domain.isEmpty() && s.dnsServerCount > 0 && hostNameOf) {
        const QString host = hostNameOf(s.dnsServers.first());
        const qsizetype dot = host.indexOf(QLatin1Char('.'));
        if (dot >= 0) {
            s.localDomain = host.mid(dot + 1);
            domainText = host;
        }
    }
    s.baseDomain = BaseDomainOf(domainText);
}

void GetDnsInfo() {
    ModuleState& s = state();
    QString servers;
    QString domain;
    // A list set through UseDnsServers takes precedence over the system resolver.
    if (s.overrideServers) {
        for (const QString& server : *s.overrideServers)
            servers += server + QLatin1Char(',');
        domain = s.overrideDomain;
    } else {
        readResolverConfiguration(servers, domain);
    }
    TakeDnsInfo(servers, domain);
}

// Each pass clears the last result, loads servers when none are known and throws if still none.
// Only the first server is asked. A domain of four characters or fewer is rejected, so "a.io"
// fails. Socket or address failures return an empty string. A failed send, no matching reply in
// time, or a response code other than success or no-such-name throws.
QString QueryMx(const QString& domainIn) {
    ModuleState& s = state();
    QString domain = domainIn;
    for (;;) {
        s.bestMxHost.clear();
        if (s.dnsServerCount == 0)
            GetDnsInfo();
        if (s.dnsServerCount == 0)
            fail(kNoDnsServers);
        if (domain.isEmpty())
            domain = s.localDomain;
        if (domain.size() <= 4)
            fail(kNoValidDomain);
        s.mxQueryDomain = domain;

        UdpSocket socket;
        if (socket.fd() < 0)
            return {};
        const qint64 address = ResolveHostAddress(s.dnsServers.first());
        if (address < 0)
            return {};
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(s.port);
        server.sin_addr.s_addr = static_cast<in_addr_t>(address);

        const quint16 id = static_cast<quint16>(QRandomGenerator::system()->bounded(0x10000));
        const QByteArray query = BuildMxQuery(domain, id);
        const ssize_t sent = ::sendto(socket.fd(), query.constData(), static_cast<size_t>(query.size()), 0,
                                      reinterpret_cast<const sockaddr*>(&server), sizeof server);
        if (sent <= 0)
            fail(kSendProblem);

        const QByteArray reply = receiveReply(socket.fd(), server, id, s.replyTimeoutMs);
        if (reply.isEmpty())
            fail(kReceiveProblem);
        // The response code is the low four bits of the fourth header byte, and the answer count
        // sits at offset 6.
        const int responseCode = static_cast<quint8>(reply[3]) & 0x0F;
        int answers = readU16(reply, 6);
        if (responseCode == ns_r_nxdomain)
            answers = 0; // the name does not exist: as a reply without answers
        else if (responseCode != ns_r_noerror)
            fail(kReceiveProblem);

        if (answers > 0)
            return ParseMxAnswers(reply, answers);
        // With no answers, the query repeats one level up until it would leave the base domain,
        // and then an empty string is returned.
        const std::optional<QString> parent = parentUnderBase(s.mxQueryDomain, s.baseDomain);
        if (!parent)
            return {};
        domain = *parent;
    }
}

// These accessors return copies of the state as left by the last load or query.
QStringList DnsServers() {
    return state().dnsServers;
}
int DnsServerCount() {
    return state().dnsServerCount;
}
QString LocalDomain() {
    return state().localDomain;
}
QString BaseDomain() {
    return state().baseDomain;
}
QString MxQueryDomain() {
    return state().mxQueryDomain;
}
QString BestMxHost() {
    return state().bestMxHost;
}

// Clearing the server list makes the next QueryMx reload from this list; the port applies to every
// later query.
void UseDnsServers(const QStringList& servers, const QString& domain, quint16 port) {
    ModuleState& s = state();
    s.overrideServers = servers;
    s.overrideDomain = domain;
    s.port = port;
    s.dnsServers.clear();
    s.dnsServerCount = 0;
}

// Sets the per-query wait for a reply, in milliseconds.
void SetReplyTimeout(int ms) {
    state().replyTimeoutMs = ms;
}
int ReplyTimeout() {
    return state().replyTimeoutMs;
}

// Restores every default, which also drops any override servers and the custom port.
void ResetDnsInfo() {
    state() = ModuleState{};
}

} // namespace modMXQuery
