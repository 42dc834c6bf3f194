#pragma once
// What the benchmarks of the windows share: the offscreen platform unless one is chosen,
// and timings that take in the drawing a step leaves behind.
#include "BenchSupport.h"

#include <QApplication>
#include <QByteArray>
#include <QString>

#include <functional>

namespace bench {

// Before the QApplication: windows draw offscreen unless QT_QPA_PLATFORM says otherwise.
inline void useOffscreenUnlessChosen() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Seconds a step takes, the events it leaves behind (the drawing) included.
inline double timedWithEvents(const std::function<void()>& step) {
    const double t0 = now();
    step();
    QApplication::processEvents();
    return now() - t0;
}

inline QString ms(double seconds) {
    return human(seconds * 1000.0, "ms");
}

} // namespace bench
