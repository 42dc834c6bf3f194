/*
 * Keeps two test hooks behind one mutex: one makes opening a folder fail and one makes reading a
 * file fail. Each hook lives in a function-local static, so it exists from its first use. The
 * setters replace a hook under the lock. The query functions call the hook under the same lock and
 * answer 0 when no hook is set.
 */
#include "engine/search/DirSearchTesting.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace {
std::mutex guard;
std::function<int(const QString&)>& openHook() {
    static std::function<int(const QString&)> fails;
    return fails;
}
std::function<int(const QString&)>& readHook() {
    static std::function<int(const QString&)> fails;
    return fails;
}
std::atomic<bool> readHookSet{false};
} // namespace

namespace DirSearchTesting {

void setOpenFailure(std::function<int(const QString& folder)> fails) {
    const std::lock_guard lock(guard);
    openHook() = std::move(fails);
}

int openFailure(const QString& folder) {
    const std::lock_guard lock(guard);
    return openHook() ? openHook()(folder) : 0;
}

void setReadFailure(std::function<int(const QString& file)> fails) {
    const std::lock_guard lock(guard);
    // The flag is set under the lock together with the hook, and an empty function clears it, so
    // readFailureSet can answer without taking the lock.
    readHookSet = bool(fails);
    readHook() = std::move(fails);
}

bool readFailureSet() {
    return readHookSet.load(std::memory_order_relaxed);
}

int readFailure(const QString& file) {
    const std::lock_guard lock(guard);
    return readHook() ? readHook()(file) : 0;
}

} // namespace DirSearchTesting
