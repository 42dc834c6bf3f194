// The MX lookup's pure parts: the query datagram, name reading (compressed, written out,
// malformed), the answer walk and the resolver values, on byte arrays built here.
#include "core/VbError.h"
#include "mail/modMXQuery.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cstring>

namespace {

QByteArray u16(int v) {
    // Big-endian two-byte value as DNS writes it: 0x1234 gives 0x12 then 0x34.
    QByteArray b;
    b.append(static_cast<char>((v >> 8) & 0xFF));
    b.append(static_cast<char>(v & 0xFF));
    return b;
}

// An IPv4 address as in_addr's s_addr holds it (the four parts in memory order).
quint32 htonl_value(int a, int b, int c, int d) {
    // Copies the four parts into an integer in memory order, so the expected value matches on
    // either host byte order.
    const unsigned char bytes[4] = {static_cast<unsigned char>(a), static_cast<unsigned char>(b),
                                    static_cast<unsigned char>(c), static_cast<unsigned char>(d)};
    quint32 v = 0;
    std::memcpy(&v, bytes, 4);
    return v;
}

QByteArray name(const QString& dotted) {
    // EncodeDnsName writes only the labels; the closing zero byte of a written-out name is added
    // here.
    return modMXQuery::EncodeDnsName(dotted) + QByteArray(1, '\0');
}

QByteArray pointer(int offset) {
    // The top two bits mark a compression pointer: pointer(12) is C0 0C, aiming at the question
    // name.
    return u16(0xC000 | offset);
}

// A reply to "example.com" (question name at offset 12) with the given answers.
QByteArray reply(int answers, const QByteArray& answerBytes) {
    // A 12-byte header (id, flags, one question, the answer count, no authority or extra records),
    // then the question name at offset 12 with type 15 and class 1.
    QByteArray r = u16(0x1234) + u16(0x8180) + u16(1) + u16(answers) + u16(0) + u16(0);
    r += name("example.com") + u16(15) + u16(1);
    return r + answerBytes;
}

QByteArray rr(const QByteArray& owner, int type, const QByteArray& data) {
    // Owner name, type, class 1, a TTL of 300 written as two halves, then the data length and the
    // data; the length is taken from data itself.
    return owner + u16(type) + u16(1) + u16(0) + u16(300) + u16(static_cast<int>(data.size())) + data;
}

QByteArray mx(int preference, const QByteArray& exchange, const QByteArray& owner = pointer(12)) {
    // MX data is a preference followed by the exchange name; the owner defaults to a pointer at
    // the question name.
    return rr(owner, 15, u16(preference) + exchange);
}

TEST(MXQueryParser, QueryDatagramHasTheFixedLayout) {
    const QByteArray q = modMXQuery::BuildMxQuery("example.com", 0x11DF);
    // A 12-byte header with the given id and one question, 12 bytes of labels, then the closing
    // zero, type 15 and class 1: 12 + 12 + 5 = 29.
    const QByteArray expected = QByteArray::fromHex("11DF01000001000000000000") +
                                QByteArray("\x07"
                                           "example"
                                           "\x03"
                                           "com",
                                           12) +
                                QByteArray::fromHex("00000F0001");
    EXPECT_EQ(q, expected);
    EXPECT_EQ(q.size(), 29);
    EXPECT_EQ(modMXQuery::EncodeDnsName("a.bc"), QByteArray("\x01"
                                                            "a\x02"
                                                            "bc",
                                                            5));
}

TEST(MXQueryParser, ReadsNamesWrittenOutAndCompressed) {
    // offset 0: "example.com"; 13: "mail" + pointer to 0; 20: pointer to 13; 22: "x" + pointer to 20
    QByteArray b = name("example.com");
    b += modMXQuery::EncodeDnsName("mail") + pointer(0);
    b += pointer(13);
    b += modMXQuery::EncodeDnsName("x") + pointer(20);
    struct Case {
        qsizetype start;
        QString expected;
        qsizetype after;
    } cases[] = {{0, "example.com", 13},
                 {13, "mail.example.com", 20},
                 {20, "mail.example.com", 22},
                 {22, "x.mail.example.com", 26}};
    // after is where reading stops: just past the first pointer met, not where that pointer led.
    for (const Case& c : cases) {
        qsizetype pos = c.start;
        EXPECT_EQ(modMXQuery::ReadDnsName(b, pos), c.expected) << c.start;
        EXPECT_EQ(pos, c.after) << c.start;
    }
}

// Each case must raise MalformedReply rather than loop or read out of range. A pointer must lead
// to a place already passed, and a backward pointer that returns into the name being read is
// refused too. The byte 0x41 has the reserved 01 top bits.
TEST(MXQueryParser, MalformedNamesAreRefusedNotFollowed) {
    const QByteArray head = name("example.com"); // 13 bytes
    struct Case {
        const char* what;
        QByteArray bytes;
        qsizetype start;
    } cases[] = {
        {"pointer to itself", head + pointer(13), 13},
        {"pointer forward", head + pointer(15) + name("a"), 13},
        {"label and pointer back to it", head + modMXQuery::EncodeDnsName("a") + pointer(13), 13},
        {"two pointers in a ring", head + pointer(15) + pointer(13), 15},
        {"label runs past the end",
         head + QByteArray("\x09"
                           "abc",
                           4),
         13},
        {"no closing zero", head + modMXQuery::EncodeDnsName("abc"), 13},
        {"pointer cut in half", head + QByteArray(1, '\xC0'), 13},
        {"reserved label type",
         head + QByteArray("\x41"
                           "a\0",
                           3),
         13},
        {"position past the end", head, 40},
    };
    for (const Case& c : cases) {
        qsizetype pos = c.start;
        EXPECT_THROW(modMXQuery::ReadDnsName(c.bytes, pos), modMXQuery::MalformedReply) << c.what;
    }
    // A name of more than 255 characters built from pointers back to one long label chain.
    QByteArray longName = head;
    const QString label63(63, QLatin1Char('a'));
    longName += modMXQuery::EncodeDnsName(label63 + "." + label63) + QByteArray(1, '\0');         // at 13
    longName += modMXQuery::EncodeDnsName(label63 + "." + label63 + "." + label63) + pointer(13); // at 142
    // The chain at 13 is 63 + 1 + 63 = 127 characters in 129 bytes, so the next name starts at
    // 142. That name adds three 63-letter labels, 191 characters, and its pointer brings the total
    // to 319, over the 255 limit.
    qsizetype pos = 142;
    EXPECT_THROW(modMXQuery::ReadDnsName(longName, pos), modMXQuery::MalformedReply);
}

// The lowest preference wins and a tie keeps the first. Preferences compare as unsigned, so 40000
// is not negative. A CNAME stops the walk, but MX records before it count. A root exchange is
// skipped, and any broken or short reply gives an empty result rather than a partial pick.
TEST(MXQueryParser, AnswerWalkChoosesTheLowestPreference) {
    const QByteArray suffix = pointer(12);
    // In the oversized exchange case the record length is 5, the preference plus a two-letter
    // label. Its closing zero lies after the record, so the exchange name must end within its
    // record's data.
    struct Case {
        const char* what;
        QByteArray reply;
        QString expected;
    } cases[] = {
        {"20, 10, 10: the first 10 wins",
         reply(3, mx(20, modMXQuery::EncodeDnsName("mx20") + suffix) +
                      mx(10, modMXQuery::EncodeDnsName("mx10a") + suffix) +
                      mx(10, modMXQuery::EncodeDnsName("mx10b") + suffix)),
         "mx10a.example.com"},
        {"preferences are unsigned",
         reply(2, mx(40000, name("big.example.com")) + mx(10, name("small.example.com"))),
         "small.example.com"},
        {"names written out in full",
         reply(2, mx(30, name("b.mail.test"), name("example.com")) +
                      mx(5, name("a.mail.test"), name("example.com"))),
         "a.mail.test"},
        {"a CNAME first ends the walk",
         reply(2, rr(pointer(12), 5, name("real.example.com")) + mx(10, name("mx.example.com"))), ""},
        {"an MX after the CNAME is not reached",
         reply(2, mx(10, name("mx1.example.com")) + rr(pointer(12), 5, name("x.example.com"))),
         "mx1.example.com"},
        {"an empty exchange is no candidate",
         reply(2, mx(1, QByteArray(1, '\0')) + mx(9, name("mx.example.com"))), "mx.example.com"},
        {"fewer answers than announced", reply(3, mx(10, name("mx.example.com"))), ""},
        {"a reply cut inside an answer",
         reply(2, mx(10, name("mx.example.com")) + mx(5, name("other.example.com"))).chopped(6), ""},
        {"an exchange longer than its record",
         reply(1, rr(pointer(12), 15,
                     u16(10) + QByteArray("\x02"
                                          "mx",
                                          3)) +
                      QByteArray(1, '\0')),
         ""},
        {"no answers", reply(0, {}), ""},
    };
    for (const Case& c : cases) {
        // The count comes from header bytes 6 and 7, the announced answers, so the short-reply
        // cases claim more answers than they hold.
        const int count = (static_cast<quint8>(c.reply[6]) << 8) | static_cast<quint8>(c.reply[7]);
        EXPECT_EQ(modMXQuery::ParseMxAnswers(c.reply, count), c.expected) << c.what;
        // BestMxHost returns what the last parse stored, so each parse replaces the previous host,
        // even with an empty one.
        EXPECT_EQ(modMXQuery::BestMxHost(), c.expected) << c.what;
    }
}

TEST(MXQueryParser, ResolverValuesGiveServersAndDomains) {
    const auto noLookup = [](const QString&) { return QString(); };
    // Servers split on spaces and commas with empty entries dropped; BaseDomain keeps the last two
    // labels of the local domain.
    modMXQuery::TakeDnsInfo("10.0.0.1 10.0.0.2,", "corp.example.com", noLookup);
    EXPECT_EQ(modMXQuery::DnsServers(), (QStringList{"10.0.0.1", "10.0.0.2"}));
    EXPECT_EQ(modMXQuery::DnsServerCount(), 2);
    EXPECT_EQ(modMXQuery::LocalDomain(), "corp.example.com");
    EXPECT_EQ(modMXQuery::BaseDomain(), "example.com");

    QString asked;
    // With no domain given, the lookup is asked about the first server, and the domain is the
    // returned host name minus its first label.
    modMXQuery::TakeDnsInfo("10.0.0.9,", "", [&](const QString& server) {
        asked = server;
        return QString("ns1.lan.example.org");
    });
    EXPECT_EQ(asked, "10.0.0.9");
    EXPECT_EQ(modMXQuery::LocalDomain(), "lan.example.org");
    EXPECT_EQ(modMXQuery::BaseDomain(), "example.org");

    // A single-label host name leaves no domain.
    modMXQuery::TakeDnsInfo("10.0.0.9", "", [](const QString&) { return QString("gateway"); });
    EXPECT_EQ(modMXQuery::LocalDomain(), "");
    EXPECT_EQ(modMXQuery::BaseDomain(), "");

    // An empty server list gives a count of zero, and a single-label domain is its own base
    // domain.
    modMXQuery::TakeDnsInfo("", "intranet", noLookup);
    EXPECT_EQ(modMXQuery::DnsServerCount(), 0);
    EXPECT_EQ(modMXQuery::BaseDomain(), "intranet");
}

TEST(MXQueryParser, SystemResolverGivesTheServers) {
    // The expected servers are the IPv4 nameserver lines of resolv.conf, in order; entries
    // containing a colon are left out.
    QFile conf("/etc/resolv.conf");
    QStringList expected;
    if (conf.open(QIODevice::ReadOnly))
        for (const QByteArray& line : conf.readAll().split('\n')) {
            const QList<QByteArray> words = line.simplified().split(' ');
            if (words.size() >= 2 && words[0] == "nameserver" && !words[1].contains(':'))
                expected << QString::fromLatin1(words[1]);
        }
    if (expected.isEmpty())
        GTEST_SKIP() << "no IPv4 name server configured";
    // The module keeps its resolver values between calls, as the tests above rely on, so they are
    // reset before the system's own are read.
    modMXQuery::ResetDnsInfo();
    modMXQuery::GetDnsInfo();
    ASSERT_GE(modMXQuery::DnsServerCount(), 1);
    // An all-zero nameserver entry is expected to come back as the loopback address.
    const QString first = expected.first() == "0.0.0.0" ? QString("127.0.0.1") : expected.first();
    EXPECT_EQ(modMXQuery::DnsServers().first(), first);
}

TEST(MXQueryParser, LookupWithoutServersOrDomainFails) {
    // With no servers the query raises error 20000 from source MXQuery with this exact
    // description.
    modMXQuery::UseDnsServers({}, "example.com");
    try {
        modMXQuery::QueryMx("example.com");
        FAIL() << "no error";
    } catch (const VbError& e) {
        EXPECT_EQ(e.number(), 20000);
        EXPECT_EQ(e.source(), "MXQuery");
        EXPECT_EQ(e.description(), "No DNS entries found, MX Query cannot contine.");
    }
    modMXQuery::UseDnsServers({"127.0.0.1"}, "a.b");
    // With a server set, an empty domain and ab.c are both refused with the same description.
    for (const QString& domain : {QString(), QString("ab.c")}) {
        try {
            modMXQuery::QueryMx(domain);
            FAIL() << "no error for " << domain.toStdString();
        } catch (const VbError& e) {
            EXPECT_EQ(e.description(), "No Valid Domain Specified");
        }
    }
}

TEST(MXQueryParser, AddressHelpers) {
    // Resolution returns the address widened to qint64 in memory order, and -1 for an unknown host
    // or an empty name.
    EXPECT_EQ(modMXQuery::ResolveHostAddress("127.0.0.1"), qint64(htonl_value(127, 0, 0, 1)));
    EXPECT_EQ(modMXQuery::ResolveHostAddress("no-such-host.invalid"), -1);
    EXPECT_EQ(modMXQuery::ResolveHostAddress(""), -1);
    // A string that is not an address gives an empty host name.
    EXPECT_EQ(modMXQuery::GetHostNameByAddress("not an address"), "");
    // TrimNull keeps only what comes before the first null and trims the spaces around it; a
    // leading null leaves nothing.
    EXPECT_EQ(modMXQuery::TrimNull(QString(" host ") + QChar(0) + "rest"), "host");
    EXPECT_EQ(modMXQuery::TrimNull(QString(QChar(0)) + "x"), "");
}

} // namespace
