#include "platform/PauseGate.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {
std::mutex gateMutex;
std::condition_variable gateOpened;
int gateHolds = 0;            // under gateMutex
std::thread::id gateHolder{}; // the thread that shows the pause (under gateMutex)
std::atomic<bool> gateClosed{false};
} // namespace

namespace PauseGate {

Hold::Hold() {
    const std::lock_guard lock(gateMutex);
    ++gateHolds;
    gateHolder = std::this_thread::get_id();
    gateClosed = true;
}

Hold::~Hold() {
    {
        const std::lock_guard lock(gateMutex);
        if (--gateHolds == 0)
            gateClosed = false;
    }
    gateOpened.notify_all();
}

bool closed() {
    return gateClosed.load();
}

void pass(const std::function<bool()>& stop) {
    if (!gateClosed.load())
        return;
    std::unique_lock lock(gateMutex);
    // The thread that shows the pause never waits for itself (work it does meanwhile, inside
    // the box's own event loop, goes on).
    if (std::this_thread::get_id() == gateHolder)
        return;
    while (gateHolds > 0) {
        if (stop && stop())
            return;
        gateOpened.wait_for(lock, std::chrono::milliseconds(20));
    }
}

} // namespace PauseGate
