/*
 * Checks addresses and domains by their text alone, and turns host names into IPv4 addresses
 * through the system resolver. IsValidEmailAddress hands the part after the "@" to IsValidDomain,
 * which accepts a dotted address at once and otherwise looks up the last label in TopLevelDomains.
 * IsIpAddress parses each part strictly with numericPart. IpToLong reads parts loosely with
 * leadingNumber, so a text can be converted without passing the check. None of the functions keeps
 * state.
 */
#include "mail/SendMailChecks.h"

#include <QHostInfo>
#include <QStringList>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <limits>
#include <optional>

namespace SendMailChecks {
namespace {

// A part of a dotted address as a number: blanks around it, an optional sign, digits.
std::optional<qint64> numericPart(const QString& part) {
    // Only ASCII digits may follow the optional sign. A sign alone, an empty part or any other
    // character gives no number, and IsIpAddress then rejects the address.
    const QString t = part.trimmed();
    qsizetype i = 0;
    if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+')))
        ++i;
    if (i == t.size())
        return std::nullopt;
    for (qsizetype j = i; j < t.size(); ++j)
        if (!t[j].isDigit() || t[j].unicode() > 127)
            return std::nullopt;
    bool ok = false;
    const qint64 v = t.toLongLong(&ok);
    if (!ok) // more digits than a number holds: far above any limit
        return t.startsWith(QLatin1Char('-')) ? std::numeric_limits<qint64>::min()
                                              : std::numeric_limits<qint64>::max();
    return v;
}

// The number at the start of a text (blanks, sign, digits); 0 when there is none.
qint64 leadingNumber(const QString& text) {
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+')))
        negative = t[i++] == QLatin1Char('-');
    qint64 v = 0;
    // Reading stops at the first non-digit and each step keeps only the low 32 bits, so "12abc"
    // reads as 12 and "abc" as 0. IpToLong then keeps only the low byte, which turns 300 into 44.
    for (; i < t.size() && t[i].unicode() >= '0' && t[i].unicode() <= '9'; ++i)
        v = (v * 10 + (t[i].unicode() - '0')) & 0xFFFFFFFF;
    return negative ? -v : v;
}

} // namespace

const QString& TopLevelDomains() {
    static const QString list = QStringLiteral("AERO BIZ COM COOP EDU GOV INFO INT MIL MUSEUM NAME NET ORG "
                                               "PRO AC AD AE AF AG AI AL AM AN AO AQ AR AS AT "
                                               "AU AW AZ BA BB BD BE BF BG BH BI BJ BM BN BO BR BS BT BV BW "
                                               "BY BZ CA CC CD CF CG CH CI CK CL CM CN CO CR "
                                               "CU CV CX CY CZ DE DJ DK DM DO DZ EC EE EG EH ER ES ET FI FJ "
                                               "FK FM FO FR GA GD GE GF GG GH GI GL GM GN GP "
                                               "GQ GR GS GT GU GW GY HK HM HN HR HT HU ID IE IL IM IN IO IQ "
                                               "IR IS IT JE JM JO JP KE KG KH KI KM KN KP KR "
                                               "KW KY KZ LA LB LC LI LK LR LS LT LU LV LY MA MC MD MG MH MK "
                                               "ML MM MN MO MP MQ MR MS MT MU MV MW MX MY MZ "
                                               "NA NC NE NF NG NI NL NO NP NR NU NZ OM PA PE PF PG PH PK PL "
                                               "PM PN PR PS PT PW PY QA RE RO RU RW SA SB SC "
                                               "SD SE SG SH SI SJ SK SL SM SN SO SR ST SV SY SZ TC TD TF TG "
                                               "TH TJ TK TM TN TO TP TR TT TV TW TZ UA UG UK "
                                               "UM US UY UZ VA VC VE VG VI VN VU WF WS YE YT YU ZA ZM ZW");
    return list;
}

bool IsValidEmailAddress(const QString& address) {
    const QStringList parts = address.split(QLatin1Char('@'));
    if (parts.size() != 2)
        return false;
    return IsValidDomain(parts[1]);
}

bool IsValidDomain(const QString& text) {
    // Upper-casing makes the list search independent of case. An IP address is tested before the
    // labels are split, because its last part is digits and would not be found in the list.
    const QString domain = text.trimmed().toUpper();
    if (domain.isEmpty())
        return false;
    if (IsIpAddress(domain))
        return true;
    const QStringList labels = domain.split(QLatin1Char('.'));
    // A bare name such as "localhost" has one label and is refused.
    if (labels.size() < 2)
        return false;
    return TopLevelDomains().contains(labels.last(), Qt::CaseInsensitive);
}

bool IsIpAddress(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (int i = 0; i < 4; ++i) {
        const std::optional<qint64> v = numericPart(parts[i]);
        if (!v || *v > (i == 0 ? 239 : 255))
            return false;
    }
    return true;
}

qint32 IpToLong(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return 0;
    unsigned char bytes[4];
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<unsigned char>(leadingNumber(parts[i]) & 0xFF);
    qint32 value = 0;
    std::memcpy(&value, bytes, 4);
    return value;
}

QString GetIPHost() {
    return QHostInfo::localHostName();
}

QString GetIPAddress(const QString& hostName) {
    QString name = hostName.trimmed();
    // An empty or blank name falls back to the local host name, and if that is empty too, no
    // lookup is made.
    if (name.isEmpty())
        name = GetIPHost();
    if (name.isEmpty())
        return {};
    const QByteArray host = name.toUtf8();
    addrinfo hints{};
    // Only IPv4 answers are requested, and the stream socket type limits the results to one socket
    // type per address.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.constData(), nullptr, &hints, &found) != 0 || !found)
        return {};
    QString result;
    // Only the first IPv4 entry is converted. The loop ends there whether or not inet_ntop
    // succeeds.
    for (addrinfo* a = found; a; a = a->ai_next) {
        if (a->ai_family != AF_INET)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        if (inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr, text,
                      sizeof text))
            result = QString::fromLatin1(text);
        break;
    }
    // The list is released before returning. The early return above is taken only when getaddrinfo
    // failed or gave no list.
    freeaddrinfo(found);
    return result;
}

} // namespace SendMailChecks
