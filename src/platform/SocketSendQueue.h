#pragma once
#include <QtGlobal>

// What the system still holds of what was written to a connected stream socket: bytes not
// yet sent and bytes the peer has not yet acknowledged. They shrink while the link moves.
namespace SocketSendQueue {

// -1 when the system cannot say (no socket, or not a stream socket).
qint64 unsentBytes(qintptr descriptor);

} // namespace SocketSendQueue
