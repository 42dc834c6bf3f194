#pragma once
// For a check that something does NOT happen for a while: lets the events through until a
// timer of `intervalMs`, started now, has fired `ticks` times. Timers of the code under test
// armed before it with an interval no longer than its own have had their turns by then as
// often, however slowly the machine serves them: the check judges after that event, not
// after a length of time. `timeoutMs` only guards against a hang.
#include "core/WaitUntil.h"

#include <QObject>
#include <QTimer>

inline bool passTicks(int intervalMs, int ticks, int timeoutMs = 180000) {
    int fired = 0;
    QTimer witness;
    witness.setTimerType(Qt::PreciseTimer);
    QObject::connect(&witness, &QTimer::timeout, [&fired] { ++fired; });
    witness.start(intervalMs);
    return waitUntil([&fired, ticks] { return fired >= ticks; }, timeoutMs);
}
