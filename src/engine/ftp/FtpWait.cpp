/*
 * Waits on an FTP client by letting events through in bounded slices and checking after each
 * whether the client is idle or released (its QPointer goes null), a deadline passed, `stop` holds
 * or the process is ending. untilIdleBy goes through untilBy, which takes events itself. release
 * cuts the client's signals before ending its session.
 */
#include "engine/ftp/FtpWait.h"

#include "core/Globals.h"
#include "core/ProcessEnd.h"
#include "core/WaitUntil.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

namespace FtpWait {

bool untilIdle(const QPointer<clsFtpClient>& client, int timeoutMs) {
    const auto idle = [&client] { return !client || !client->Busy(); };
    const QDeadlineTimer deadline =
        timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs);
    while (!idle()) {
        if (deadline.hasExpired() || ProcessEnding)
            return false;
        // Slices last at most one second, so ProcessEnding and the deadline are looked at each
        // second: with 2500 ms left the slices are 1000, 1000 and 500 ms.
        const qint64 left = deadline.isForever() ? 1000 : std::min<qint64>(1000, deadline.remainingTime());
        waitUntil(idle, static_cast<int>(std::max<qint64>(left, 1)));
    }
    return !client.isNull();
}

bool untilIdleBy(const QPointer<clsFtpClient>& client, const QDeadlineTimer& deadline,
                 const std::function<bool()>& stop) {
    untilBy([&client] { return !client || !client->Busy(); }, deadline, stop);
    // Checked again here, since the deadline or `stop` may end the wait while the client is still
    // busy.
    return !client.isNull() && !client->Busy();
}

bool untilBy(const std::function<bool()>& done, const QDeadlineTimer& deadline,
             const std::function<bool()>& stop) {
    // No event loop may run once the program ends, so the events are taken here; the wait
    // for them always comes back within this interval.
    QTimer wake;
    wake.start(20);
    while (!done()) {
        if (deadline.hasExpired() || (stop && stop()))
            return false;
        if (ProcessEnding) {
            // Once the process is ending, the end's own deadline bounds the wait as well as the
            // caller's.
            if (ProcessEndDeadline().hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                            QEventLoop::WaitForMoreEvents);
        } else {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        }
    }
    return true;
}

bool untilNoTransfer(const QPointer<clsFtpClient>& client) {
    const auto free = [&client] { return !client || !client->DataTransferInProgress(); };
    while (!free()) {
        if (ProcessEnding)
            return false;
        waitUntil(free, 1000);
    }
    return !client.isNull();
}

void release(const QPointer<clsFtpClient>& client) {
    if (!client)
        return;
    // Signals go first, so the cancel and the close below report to no one.
    client->disconnect();
    // Errors from ending the session are swallowed, so the client is still deleted.
    try {
        client->CancelAsyncMethod();
        client->CloseControlConnection();
    } catch (...) {
    }
    client->deleteLater();
}

} // namespace FtpWait
