#pragma once
#include "ftp/clsFtpClient.h"

#include <QPointer>

// Waiting for the FTP client: events are let through until the client is idle.
namespace FtpWait {

// True once the client is idle; false when it was released meanwhile, when timeoutMs
// (when not negative) passed first or when the process is ending.
bool untilIdle(const QPointer<clsFtpClient>& client, int timeoutMs = -1);

// Waits, letting events through, while the client reports a data transfer in progress.
// True once none is; false when the client was released meanwhile or the process is ending.
bool untilNoTransfer(const QPointer<clsFtpClient>& client);

// Ends the client's session at once and lets it go at the next turn of the event loop;
// nothing of it reports afterwards. Nothing happens for a client already gone.
void release(const QPointer<clsFtpClient>& client);

} // namespace FtpWait
