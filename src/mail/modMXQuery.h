#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

// The mail-exchange lookup of the stand-alone mail class: one UDP query for the MX records
// of a domain to the computer's first DNS server, the exchange with the lowest preference,
// and a climb to the parent domains for a subdomain of the computer's own base domain. The
// DNS servers and the computer's domain come from the system resolver configuration
// (/etc/resolv.conf through glibc's resolver state), once per process.
namespace modMXQuery {

// The error QueryMx raises (VbError): this number, source "MXQuery", and one of the texts.
constexpr qint32 kMxQueryError = 20000;
inline const QString kMxQuerySource = QStringLiteral("MXQuery");
inline const QString kNoDnsServers = QStringLiteral("No DNS entries found, MX Query cannot contine.");
inline const QString kNoValidDomain = QStringLiteral("No Valid Domain Specified");
inline const QString kSendProblem = QStringLiteral("Problem sending MX query");
inline const QString kReceiveProblem = QStringLiteral("Problem receiving MX query");

// A reply that cannot be read: a name or field running past the received bytes, a
// compression pointer that does not point back before the name it continues, a name longer
// than 255 characters. ReadDnsName raises it; ParseMxAnswers turns it into "no result".
class MalformedReply : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The host name of the domain's preferred mail exchanger; empty when there is none. An
// empty domain stands for LocalDomain. Raises VbError kMxQueryError with one of the four
// texts above. Blocks until the reply arrives or the reply time-out has passed.
QString QueryMx(const QString& domain);

// Reverse lookup of a dotted IPv4 address; empty when the text is no address or the address
// has no name.
QString GetHostNameByAddress(const QString& address);

// Fills DnsServers, DnsServerCount, LocalDomain and BaseDomain from the system resolver
// configuration (or from the servers that UseDnsServers gave).
void GetDnsInfo();

// Steps over the question of a reply and walks its answerCount answers: the MX answer with
// the lowest preference (the first of equal ones) becomes BestMxHost. The walk stops at the
// first answer that is no MX record. Empty when there is no candidate or the reply is
// malformed.
QString ParseMxAnswers(const QByteArray& reply, int answerCount);

// The name at position, compressed or written out, labels joined by "."; position moves past
// the name (past the first compression pointer when there is one). Raises MalformedReply.
QString ReadDnsName(const QByteArray& reply, qsizetype& position);

// Each label of a dotted name as its length byte and its characters, without the closing
// zero byte.
QByteArray EncodeDnsName(const QString& name);

// The IPv4 address of a dotted text, else the first IPv4 address the host lookup gives,
// as in_addr's s_addr (network byte order in memory); -1 when neither works.
qint64 ResolveHostAddress(const QString& text);

// The text before its first NUL, blanks trimmed.
QString TrimNull(const QString& text);

// The query datagram: header with identifier id, recursion desired, one question for the MX
// records of domain in class IN.
QByteArray BuildMxQuery(const QString& domain, quint16 id);

// Steps 3 to 5 of GetDnsInfo over what was found: serverList holds the servers separated by
// commas or blanks (a trailing comma allowed), domain the configured domain. When domain is
// empty, hostNameOf(first server) supplies it. Sets the four module values.
void TakeDnsInfo(const QString& serverList, const QString& domain,
                 const std::function<QString(const QString&)>& hostNameOf = GetHostNameByAddress);

// The last two labels of a dotted text joined by "."; the text itself with fewer labels.
QString BaseDomainOf(const QString& domainText);

// The module values.
QStringList DnsServers();
int DnsServerCount();
QString LocalDomain();
QString BaseDomain();
QString MxQueryDomain();
QString BestMxHost();

// In place of the system resolver configuration: these servers (dotted addresses or host
// names, the first is asked), this domain, and the server's UDP port (53). Used by tests
// that run their own DNS server on 127.0.0.1.
void UseDnsServers(const QStringList& servers, const QString& domain, quint16 port = 53);
// How long a query waits for its reply (5000 ms).
void SetReplyTimeout(int ms);
int ReplyTimeout();
// Forgets the servers and domains found and the seams above (the next query looks again).
void ResetDnsInfo();

} // namespace modMXQuery
