// The MX lookup against a small DNS server on 127.0.0.1 with canned replies
// (tests/peers/dns_peer.py): preference order, written-out names, CNAME, NXDOMAIN, a
// pointer loop, a truncated reply, replies to other queries, silence, and the climb
// towards the computer's base domain.
#include "PeerProcess.h"
#include "core/VbError.h"
#include "core/WaitUntil.h"
#include "mail/modMXQuery.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

class MXQueryPeer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
        modMXQuery::UseDnsServers({"127.0.0.1"}, "base.test", peer.port());
        modMXQuery::SetReplyTimeout(1500);
    }

    // The questions the peer has received so far, in order.
    QStringList questions(int expected) {
        waitUntil(
            [&] {
                log += peer.output();
                return log.count(QLatin1Char('\n')) >= expected;
            },
            30000);
        QStringList names;
        for (const QString& line : log.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            names << line.section(QLatin1Char(' '), 1, 1);
        return names;
    }

    QString failure(const QString& domain) {
        try {
            modMXQuery::QueryMx(domain);
        } catch (const VbError& e) {
            EXPECT_EQ(e.number(), 20000);
            EXPECT_EQ(e.source(), "MXQuery");
            return e.description();
        }
        return "no error";
    }

    PeerProcess peer{"dns_peer.py"};
    QString log;
};

TEST_F(MXQueryPeer, RepliesGiveTheirPreferredExchange) {
    struct Case {
        const char* domain;
        const char* expected;
    } cases[] = {
        {"pref.example.test", "mx10a.example.test"},     // 20, 10, 10
        {"full.example.test", "a.mail.test"},            // names written out
        {"big.example.test", "near.far.example.test"},   // pointer above offset 255
        {"cname.example.test", ""},                      // CNAME first, no retry
        {"nx.example.test", ""},                         // NXDOMAIN, foreign: asked once
        {"loop.example.test", ""},                       // pointer loop
        {"trunc.example.test", ""},                      // cut inside an answer
        {"wrongid.example.test", "right.example.test"},  // the reply to another id is ignored
        {"stranger.example.test", "right.example.test"}, // a datagram that is no response
        {"none.example.test", ""},                       // no answers, foreign: asked once
    };
    QStringList asked;
    for (const Case& c : cases) {
        EXPECT_EQ(modMXQuery::QueryMx(c.domain), c.expected) << c.domain;
        EXPECT_EQ(modMXQuery::MxQueryDomain(), c.domain);
        asked << c.domain;
    }
    EXPECT_EQ(questions(static_cast<int>(asked.size())), asked);
}

TEST_F(MXQueryPeer, SubdomainOfTheBaseDomainClimbsToIt) {
    EXPECT_EQ(modMXQuery::QueryMx("w.x.base.test"), "mx.base.test");
    EXPECT_EQ(questions(3), (QStringList{"w.x.base.test", "x.base.test", "base.test"}));
    EXPECT_EQ(modMXQuery::MxQueryDomain(), "base.test");
}

TEST_F(MXQueryPeer, ClimbStopsAtTheBaseDomainAndIgnoresLookAlikes) {
    // base.test answers, so make the climb end without answers: a look-alike of the base
    // domain is foreign and asked once.
    EXPECT_EQ(modMXQuery::QueryMx("w.xbase.test"), "");
    EXPECT_EQ(questions(1), QStringList{"w.xbase.test"});
}

TEST_F(MXQueryPeer, EmptyDomainAsksTheLocalDomain) {
    EXPECT_EQ(modMXQuery::QueryMx(""), "mx.base.test");
    EXPECT_EQ(questions(1), QStringList{"base.test"});
    // five characters are enough to be asked
    EXPECT_EQ(modMXQuery::QueryMx("ab.cd"), "");
    EXPECT_EQ(questions(2), (QStringList{"base.test", "ab.cd"}));
}

TEST_F(MXQueryPeer, ErrorRepliesAndSilenceFailTheLookup) {
    EXPECT_EQ(failure("servfail.example.test"), "Problem receiving MX query");
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(failure("silent.example.test"), "Problem receiving MX query");
    EXPECT_GE(t.elapsed(), 1400);
    EXPECT_LT(t.elapsed(), 5000);
}

TEST(MXQueryNoPeer, UnreachableServerEndsWithinTheTimeout) {
    // A port where nobody listens: the refusal or the time-out ends the wait.
    modMXQuery::UseDnsServers({"127.0.0.1"}, "base.test", 9);
    modMXQuery::SetReplyTimeout(500);
    QElapsedTimer t;
    t.start();
    EXPECT_THROW(modMXQuery::QueryMx("example.test"), VbError);
    EXPECT_LT(t.elapsed(), 3000);
    // A server name that does not resolve ends without a result and without an error.
    modMXQuery::UseDnsServers({"no-such-host.invalid"}, "base.test");
    EXPECT_EQ(modMXQuery::QueryMx("example.test"), "");
}

} // namespace
