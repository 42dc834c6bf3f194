/*
 * Keeps one test hook under a mutex; an atomic flag lets opened() skip the lock when none is set.
 * opened() copies the hook under the lock and calls it afterwards, so the call holds no lock.
 */
#include "platform/ReadTesting.h"

#include <atomic>
#include <mutex>

namespace ReadTesting {

namespace {
std::mutex lock;
std::function<void(const QString&)> hook;
std::atomic<bool> hooked{false};
} // namespace

void setOpened(std::function<void(const QString& path)> opened) {
    std::lock_guard guard(lock);
    hook = std::move(opened);
    hooked = static_cast<bool>(hook);
}

bool set() {
    return hooked.load(std::memory_order_relaxed);
}

void opened(const QString& path) {
    if (!set())
        return;
    std::function<void(const QString&)> call;
    {
        std::lock_guard guard(lock);
        call = hook;
    }
    if (call)
        call(path);
}

} // namespace ReadTesting
