// The mail class's checks and lookups: addresses and domains against the built-in list of
// top-level domains, dotted addresses, host lookups, the ICMP echo and the MX lookup wrapper.
#include "mail/SendMailChecks.h"
#include "PeerProcess.h"
#include "mail/SendMailPing.h"
#include "mail/clsSendMail.h"
#include "mail/modMXQuery.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <cstring>

namespace {
using namespace SendMailChecks;

// Runs the address, domain and host checks of the mail code against fixed inputs, then the lookups
// that use the network stack: resolving names, the ICMP echo through the mail object's Ping, and
// the MX lookup against a local DNS peer. The checks are free functions. Ping and MXQuery go
// through a clsSendMail object. MXQuery needs modMXQuery::UseDnsServers called first so that it
// asks the peer and not the system resolvers.
TEST(SendMailChecks, TopLevelDomainList) {
    const QString& list = TopLevelDomains();
    // The 791 characters break down as follows: 14 long names with 49 letters, 243 two-letter
    // codes with 486 letters, and 256 separating blanks, so 49 + 486 + 256 = 791.
    EXPECT_EQ(list.size(), 791);
    const QStringList names = list.split(' ');
    EXPECT_EQ(names.size(), 257);
    EXPECT_EQ(names.mid(0, 14), (QStringList{"AERO", "BIZ", "COM", "COOP", "EDU", "GOV", "INFO", "INT", "MIL",
                                             "MUSEUM", "NAME", "NET", "ORG", "PRO"}));
    EXPECT_EQ(names.last(), "ZW");
    for (const QString& n : names.mid(14))
        EXPECT_EQ(n.size(), 2) << n.toStdString();
}

TEST(SendMailChecks, AddressesAndDomains) {
    const struct {
        const char* address;
        bool valid;
    } addresses[] = {
        {"someone@example.com", true},
        {"someone@EXAMPLE.De", true},
        {"@example.com", true},
        {"someone.example.com", false},
        {"a@b@example.com", false},
        {"someone@localhost", false},
        {"someone@10.0.0.1", true},
        {"someone@240.1.1.1", false},
        {"someone@example.c", true},
        {"someone@example.", true},
        {"someone@example.xyz", false},
        {"someone@ example.org ", true},
        {"", false},
    };
    // The table shows these rules. An empty local part is accepted and a second '@' is not. A
    // one-label domain is rejected, and so is a top-level domain missing from the built-in list.
    // Blanks around the domain are ignored. A dotted-address domain passes only where IsIpAddress
    // accepts it.
    for (const auto& a : addresses)
        EXPECT_EQ(IsValidEmailAddress(a.address), a.valid) << a.address;
    // A domain made only of blanks is rejected, while a host ending in one of the long names such
    // as MUSEUM is accepted.
    EXPECT_FALSE(IsValidDomain("   "));
    EXPECT_TRUE(IsValidDomain("mail.example.museum"));
}

TEST(SendMailChecks, DottedAddresses) {
    const struct {
        const char* text;
        bool ip;
    } cases[] = {{"1.2.3.4", true},
                 {"239.255.255.255", true},
                 {"240.0.0.1", false},
                 {"1.2.3", false},
                 {"1.2.3.256", false},
                 {"1.2.3.4.5", false},
                 {"-4.1.1.1", true},
                 {"a.b.c.d", false},
                 {"1..3.4", false},
                 {" 1. 2.3.4", true},
                 {"99999999999999999999.1.1.1", false}};
    // A text counts as an address only when it has exactly four numeric parts, each at most 255
    // and the first below 240. A sign or blanks in a part are tolerated. An empty part, letters,
    // or a part too large to parse as a number are not.
    for (const auto& c : cases)
        EXPECT_EQ(IsIpAddress(c.text), c.ip) << c.text;

    // Copies the packed value into bytes in memory order, so the checks below see where each octet
    // lands and not just the integer's value.
    const auto bytesOf = [](qint32 v) {
        unsigned char b[4];
        std::memcpy(b, &v, 4);
        return QList<int>{b[0], b[1], b[2], b[3]};
    };
    EXPECT_EQ(bytesOf(IpToLong("192.168.0.1")), (QList<int>{192, 168, 0, 1}));
    EXPECT_EQ(bytesOf(IpToLong("10.0.0.255")), (QList<int>{10, 0, 0, 255}));
    // Parts outside 0..255 wrap to their low byte with no range check: -4 becomes 252 and 256
    // becomes 0.
    EXPECT_EQ(bytesOf(IpToLong("-4.256.1.1")), (QList<int>{252, 0, 1, 1}));
    // Fewer than four parts give 0.
    EXPECT_EQ(IpToLong("1.2.3"), 0);
}

TEST(SendMailChecks, HostLookups) {
    EXPECT_FALSE(GetIPHost().isEmpty());
    // An empty name resolves to this machine's own address, which must itself pass IsIpAddress.
    // Blanks around a name are trimmed, a dotted address comes back unchanged, and a name that
    // does not resolve gives an empty string.
    EXPECT_TRUE(IsIpAddress(GetIPAddress(""))) << GetIPAddress("").toStdString();
    EXPECT_EQ(GetIPAddress(" localhost "), "127.0.0.1");
    EXPECT_EQ(GetIPAddress("127.0.0.1"), "127.0.0.1");
    EXPECT_EQ(GetIPAddress("no-such-host.invalid"), "");
}

TEST(SendMailChecks, PingAnswersOnlyWithAnEchoSocket) {
    clsSendMail mail;
    QString address = "127.0.0.1";
    QString roundTrip = "unchanged";
    QString size = "unchanged";
    bool match = false;
    // Without an ICMP socket Ping fails at once, so the remaining checks run only where
    // EchoAvailable reports one.
    if (!SendMailPing::EchoAvailable()) {
        EXPECT_FALSE(mail.Ping(address, roundTrip, size, match));
        GTEST_SKIP() << "no permission for an ICMP socket";
    }
    EXPECT_TRUE(mail.Ping(address, roundTrip, size, match));
    EXPECT_EQ(address, "127.0.0.1");
    // Ping fills its outputs through the references: the address that answered, the payload size
    // as text, whether the echoed data matched, and the round trip as a whole number of at least
    // zero.
    EXPECT_EQ(size, "32 bytes");
    EXPECT_TRUE(match);
    bool ok = false;
    EXPECT_GE(roundTrip.toInt(&ok), 0);
    EXPECT_TRUE(ok);

    // A name that does not resolve: False, the outputs as they were.
    QString unknown = "no-such-host.invalid";
    QString rt = "keep", sz = "keep";
    bool dm = true;
    EXPECT_FALSE(mail.Ping(unknown, rt, sz, dm));
    EXPECT_EQ(unknown, "no-such-host.invalid");
    EXPECT_EQ(rt, "keep");
    EXPECT_TRUE(dm);

    // "This host": the answer comes from another address, so the echo does not count.
    QString anyHost = "0.0.0.0";
    QElapsedTimer t;
    t.start();
    // The unspecified address is overwritten with the loopback address that answered, and the call
    // must still return within the timer's 1.5 seconds.
    EXPECT_FALSE(mail.Ping(anyHost, rt, sz, dm));
    EXPECT_EQ(anyHost, "127.0.0.1");
    EXPECT_LT(t.elapsed(), 1500);
}

TEST(SendMailChecks, MXQueryReportsAndReturnsTheExchange) {
    // Starts a local DNS peer. UseDnsServers then points lookups at it on its port, with base.test
    // as the domain used when none is given.
    PeerProcess dns("dns_peer.py");
    ASSERT_TRUE(dns.started());
    modMXQuery::UseDnsServers({"127.0.0.1"}, "base.test", dns.port());
    clsSendMail mail;
    QStringList status;
    QObject::connect(&mail, &clsSendMail::Status, [&](const QString& t) { status << t; });
    // The domain is trimmed both for the lookup and in the status text. An empty domain falls back
    // to base.test and reports without a domain. A one-label name gets a second status message and
    // an empty result, so four messages arrive in call order.
    EXPECT_EQ(mail.MXQuery("pref.example.test "), "mx10a.example.test");
    EXPECT_EQ(mail.MXQuery(""), "mx.base.test");
    EXPECT_EQ(mail.MXQuery("abc"), "");
    EXPECT_EQ(status, (QStringList{"Performing MX Query, Domain: pref.example.test", "Performing MX Query",
                                   "Performing MX Query, Domain: abc", "No Valid Domain Specified"}));
}

} // namespace
