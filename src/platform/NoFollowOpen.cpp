#include "platform/NoFollowOpen.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace NoFollowOpen {

int folderBelow(int from, const QList<QByteArray>& parts) {
    int fd = ::dup(from);
    for (const QByteArray& part : parts) {
        if (fd < 0)
            break;
        const int next = ::openat(fd, part.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(fd);
        fd = next;
        // With O_PATH a link is opened as itself: only a real folder leads on.
        struct stat st {};
        if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode))) {
            ::close(fd);
            fd = -1;
        }
    }
    return fd;
}

} // namespace NoFollowOpen
