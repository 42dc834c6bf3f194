#pragma once
#include "ftp/clsFtpClient.h"

#include <QDeadlineTimer>
#include <QPointer>

#include <functional>

// Waiting for the FTP client: events are let through until the client is idle.
namespace FtpWait {

// True once the client is idle; false when it was released meanwhile, when timeoutMs
// (when not negative) passed first or when the process is ending.
bool untilIdle(const QPointer<clsFtpClient>& client, int timeoutMs = -1);

// For the clean-up sessions that take back or put back what a run did: until the client
// is idle, the deadline has passed or `stop` holds. While the program runs, events are let
// through, the user's too, so the windows answer (and a Cancel, a close or an Exit can run
// inside the wait). Once the process is ending no loop may run: events are taken one batch
// at a time, no input of the user among them, and the wait ends by the end's own deadline
// (ProcessEndDeadline) too. True once the client is idle.
bool untilIdleBy(const QPointer<clsFtpClient>& client, const QDeadlineTimer& deadline,
                 const std::function<bool()>& stop = {});

// The same for several clients at once: until `done` holds, with events let through as
// untilIdleBy lets them. True once `done` holds.
bool untilBy(const std::function<bool()>& done, const QDeadlineTimer& deadline,
             const std::function<bool()>& stop = {});

// Waits, letting events through, while the client reports a data transfer in progress.
// True once none is; false when the client was released meanwhile or the process is ending.
bool untilNoTransfer(const QPointer<clsFtpClient>& client);

// Ends the client's session at once and lets it go at the next turn of the event loop;
// nothing of it reports afterwards. Nothing happens for a client already gone.
void release(const QPointer<clsFtpClient>& client);

} // namespace FtpWait
