#include "platform/PauseGate.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {
std::mutex gateMutex;
std::condition_variable gateOpened;
int holds = 0; // under gateMutex
std::atomic<bool> gateClosed{false};
} // namespace

namespace PauseGate {

Hold::Hold() {
    const std::lock_guard lock(gateMutex);
    ++holds;
    gateClosed = true;
}

Hold::~Hold() {
    {
        const std::lock_guard lock(gateMutex);
        if (--holds == 0)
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
    while (holds > 0) {
        if (stop && stop())
            return;
        gateOpened.wait_for(lock, std::chrono::milliseconds(20));
    }
}

} // namespace PauseGate
