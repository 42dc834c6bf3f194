// The operation time-out: a stored value in seconds and a timer that raises TimeOut once
// when nothing re-arms it in time.
#include "ftp/clsFtpTimeout.h"
#include "core/WaitUntil.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

TEST(FtpTimeout, StoresItsValueAndFiresOnceWhenNotReArmed) {
    clsFtpTimeout t;
    EXPECT_EQ(t.TimeOutValue(), 0);
    t.setTimeOutValue(-5);
    EXPECT_EQ(t.TimeOutValue(), -5);
    int fired = 0;
    qint64 firedAt = -1;
    QElapsedTimer clock;
    QObject::connect(&t, &clsFtpTimeout::TimeOut, [&] {
        if (++fired == 1)
            firedAt = clock.elapsed();
    });
    // A second time-out armed after the first one's, for twice its value: had the first gone
    // on (or stayed armed), it would have fired again before this one.
    const auto witnessed = [] {
        clsFtpTimeout witness;
        witness.setTimeOutValue(2);
        bool done = false;
        QObject::connect(&witness, &clsFtpTimeout::TimeOut, [&] { done = true; });
        witness.Reset();
        return waitUntil([&] { return done; }, 60000);
    };

    t.Reset(); // 0 or less never times out
    EXPECT_FALSE(t.IsArmed());

    // Progress within the second starts it again: re-armed after 600 ms, it times out a whole
    // second after the re-arm. Should a loaded machine let the first second pass before the
    // re-arm, the round goes again.
    t.setTimeOutValue(1);
    qint64 rearmedAt = -1;
    for (int round = 0; round < 5 && rearmedAt < 0; ++round) {
        fired = 0;
        clock.start();
        t.Reset();
        waitUntil([&] { return fired > 0 || clock.elapsed() >= 600; }, 60000);
        if (fired == 0) {
            t.Reset(); // progress: the second starts again
            rearmedAt = clock.elapsed();
        }
    }
    ASSERT_GE(rearmedAt, 600) << "no round re-armed the time-out before it fired";
    ASSERT_TRUE(waitUntil([&] { return fired > 0; }, 60000));
    EXPECT_GE(firedAt - rearmedAt, 900);
    ASSERT_TRUE(witnessed());
    EXPECT_EQ(fired, 1);

    t.Reset();
    t.StopTimer();
    ASSERT_TRUE(witnessed());
    EXPECT_EQ(fired, 1);
}
