#include "restore/RestoreWork.h"

#include <QCoreApplication>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace RestoreWork {

void pumpEvents() {
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void runAside(const std::function<void()>& work) {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard lock(m);
        done = true;
        cv.notify_all();
    });
    for (;;) {
        {
            std::unique_lock lock(m);
            if (cv.wait_for(lock, std::chrono::milliseconds(20), [&] { return done; }))
                break;
        }
        pumpEvents();
    }
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace RestoreWork
