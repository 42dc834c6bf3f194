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
    QObject::connect(&t, &clsFtpTimeout::TimeOut, [&] { ++fired; });

    t.Reset(); // 0 or less never times out
    EXPECT_FALSE(t.IsArmed());

    t.setTimeOutValue(1);
    QElapsedTimer clock;
    clock.start();
    t.Reset();
    waitUntil([] { return false; }, 600);
    t.Reset(); // progress: the second starts again
    ASSERT_TRUE(waitUntil([&] { return fired > 0; }, 3000));
    EXPECT_GE(clock.elapsed(), 1500);
    waitUntil([] { return false; }, 1200);
    EXPECT_EQ(fired, 1);

    t.Reset();
    t.StopTimer();
    waitUntil([] { return false; }, 1200);
    EXPECT_EQ(fired, 1);
}
