#include "core/WaitUntil.h"

#include "core/Globals.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

bool waitUntil(const std::function<bool()>& predicate, int timeoutMs) {
    if (predicate())
        return true;
    // An ending process serves no more events: the wait ends at once, and its caller
    // finds that what it waited for has not come.
    if (ProcessEnding)
        return false;
    QDeadlineTimer deadline(timeoutMs);
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (predicate() || deadline.hasExpired() || ProcessEnding)
            loop.quit();
    });
    tick.start();
    loop.exec();
    return predicate();
}
