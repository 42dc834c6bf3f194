/*
 * Holds the one test hook in a function-local static, and guards both setting it and calling it
 * with one mutex.
 */
#include "engine/DirSearchTesting.h"

#include <mutex>
#include <utility>

namespace {
std::mutex guard;
std::function<int(const QString&)>& hook() {
    static std::function<int(const QString&)> fails;
    return fails;
}
} // namespace

namespace DirSearchTesting {

void setOpenFailure(std::function<int(const QString& folder)> fails) {
    const std::lock_guard lock(guard);
    hook() = std::move(fails);
}

int openFailure(const QString& folder) {
    const std::lock_guard lock(guard);
    // The hook runs with the lock held, so it must not call setOpenFailure or openFailure itself.
    return hook() ? hook()(folder) : 0;
}

} // namespace DirSearchTesting
