/*
 * Reads the Linux SIOCOUTQ count of a socket's unsent bytes, giving -1 for a negative descriptor,
 * a failed ioctl or a negative count.
 */
#include "platform/SocketSendQueue.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>

namespace SocketSendQueue {

qint64 unsentBytes(qintptr descriptor) {
    if (descriptor < 0)
        return -1;
    int queued = 0;
    if (::ioctl(int(descriptor), SIOCOUTQ, &queued) != 0 || queued < 0)
        return -1;
    return queued;
}

} // namespace SocketSendQueue
