/*
 * Runs a task on a worker thread while the calling thread waits in 20 ms slices and calls a
 * waiting callback between slices. runStoppable builds on run by adding a stop flag that the work
 * polls. The flag is raised when the cancel query answers true or when the waiting callback
 * throws. Exceptions from either side are caught and thrown again on the calling thread only after
 * the worker has been joined, and the work's exception comes first.
 */
#include "platform/RunAside.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace RunAside {

void run(const std::function<void()>& work, const std::function<void()>& whileWaiting) {
    std::mutex m;
    std::condition_variable cv;
    // done is only touched under m, and the worker sets it before notifying, so the wait predicate
    // cannot miss the end of the work.
    bool done = false;
    std::exception_ptr failure;
    std::exception_ptr waitingFailure;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            // failure is written only by the worker and read only after join, so it is not locked.
            failure = std::current_exception();
        }
        std::lock_guard lock(m);
        done = true;
        cv.notify_all();
    });
    for (;;) {
        {
            std::unique_lock lock(m);
            // Returns true once done is seen; on a timeout the loop calls whileWaiting and waits
            // again, so calls are about 20 ms apart plus the callback's own run time.
            if (cv.wait_for(lock, std::chrono::milliseconds(20), [&] { return done; }))
                break;
        }
        // The worker is never left running on its own: a failure here waits for it too.
        if (whileWaiting && !waitingFailure) {
            try {
                whileWaiting();
            } catch (...) {
                waitingFailure = std::current_exception();
            }
        }
    }
    // The worker's lambda refers to these locals, so it must be joined before any of them go out
    // of scope.
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
    if (waitingFailure)
        std::rethrow_exception(waitingFailure);
}

void runStoppable(const std::function<void(const std::atomic<bool>& stop)>& work,
                  const std::function<void()>& whileWaiting, const std::function<bool()>& cancelled) {
    // If cancelled already answers true, the work sees stop raised on its first poll.
    std::atomic<bool> stop{cancelled && cancelled()};
    run([&] { work(stop); },
        [&] {
            // A failure here ends the waiting, so the work is told to stop as well.
            try {
                if (whileWaiting)
                    whileWaiting();
                if (!stop && cancelled && cancelled())
                    stop = true;
            } catch (...) {
                stop = true;
                throw;
            }
        });
}

} // namespace RunAside
