#pragma once
#include <QString>

// The address, domain and host checks and lookups of the stand-alone mail class.
// None of them raises: a failed lookup gives an empty text, a failed test False.
namespace SendMailChecks {

// The built-in list of top-level domains: 257 names in capitals joined by single blanks.
const QString& TopLevelDomains();

// Exactly one "@", and a valid domain after it (the part before it is not tested).
bool IsValidEmailAddress(const QString& address);
// An IP address, or at least two labels whose last one occurs in the top-level-domain list
// (searched as text, case ignored).
bool IsValidDomain(const QString& text);
// Four "."-separated numbers, the first at most 239 and the others at most 255.
bool IsIpAddress(const QString& text);
// The 32-bit value whose bytes in memory are the four parts in their order (the address in
// network byte order); 0 for a text without four parts.
qint32 IpToLong(const QString& text);

// The first IPv4 address of a host name as a dotted text; an empty name stands for the
// local machine. Empty when the name does not resolve.
QString GetIPAddress(const QString& hostName);
// The local host name; empty when it cannot be read.
QString GetIPHost();

} // namespace SendMailChecks
