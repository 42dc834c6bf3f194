/*
 * Runs file copies on a fixed pool of worker threads that share one deque of jobs, kept in the
 * order they were added. add() queues a job under the mutex and wakes one worker. Each worker
 * claims the first job not yet started, runs FileCopy::copyNow outside the lock, then marks the
 * job finished and wakes the caller. The caller waits through waitUntil, which rechecks its
 * condition at least every 20 ms and runs whileWaiting between checks. takeDone() pops only the
 * finished front of the deque, and held_ with largest_ bound the caller's bytes for waitForRoom().
 */
#include "engine/run/ParallelCopy.h"

#include "engine/run/FileCopy.h"

#include <algorithm>
#include <chrono>

namespace {
// Queued copies per worker: enough that a worker never waits for the caller, few enough
// that a cancel leaves little unstarted work behind.
constexpr std::size_t kQueuedPerWorker = 8;
} // namespace

// hardware_concurrency() may return 0 when it cannot tell; the max with 1 keeps one worker.
// Example: 8 cores give 4 workers, 2 cores give 2.
int ParallelCopy::defaultWorkers() {
    // Beyond four the file system's own locks, not the processors, set the pace.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return int(std::min(4u, cores));
}

// capacity_ is computed from the clamped count before the body clamps workers again: 0 workers
// gives 1 worker and capacity 8, and 3 workers give capacity 24.
ParallelCopy::ParallelCopy(int workers, FileReplace::Flush flush)
    : flush_(flush), capacity_(std::size_t(std::max(1, workers)) * kQueuedPerWorker) {
    workers = std::max(1, workers);
    workers_.reserve(std::size_t(workers));
    for (int i = 0; i < workers; ++i)
        workers_.emplace_back([this] { work(); });
}

ParallelCopy::~ParallelCopy() {
    // stop_ is set first, so copyNow, which watches stop_, ends copies under way and the workers
    // reach their wait soon.
    stop_ = true;
    {
        std::lock_guard lock(m_);
        // closing_ is set under the lock so a worker that has just checked the predicate cannot go
        // to sleep and miss the notify below.
        closing_ = true;
    }
    workAdded_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
}

void ParallelCopy::work() {
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock lock(m_);
            // Once closing_ is set, a worker still takes any job not yet started and runs it with
            // stop_ already set. It returns only when none is left, so no queued job stays
            // unfinished.
            workAdded_.wait(lock, [&] {
                if (closing_)
                    return true;
                return std::any_of(jobs_.begin(), jobs_.end(), [](const auto& j) { return !j->started; });
            });
            const auto next =
                std::find_if(jobs_.begin(), jobs_.end(), [](const auto& j) { return !j->started; });
            if (next == jobs_.end())
                return; // closing, nothing left to start
            job = *next;
            // started is set under the lock, so no two workers take the same job.
            job->started = true;
        }
        // The result is built on the worker's own stack and moved into the job only under the
        // lock, so a reader never sees half of it.
        Done done;
        done.tag = job->tag;
        // A stopped copy ends at once as "Cancelled".
        try {
            done.ok = FileCopy::copyNow(job->source, job->target, done.why, &stop_, flush_, &done.passedOver,
                                        &done.changedWhileRead);
        } catch (const std::exception& e) {
            done.why = QString::fromLocal8Bit(e.what());
        } catch (...) {
            done.why = QStringLiteral("Unexpected failure");
        }
        {
            std::lock_guard lock(m_);
            job->done = std::move(done);
            // finished is set in the same locked block as done, so takeDone never reads done
            // before it is complete.
            job->finished = true;
        }
        workEnded_.notify_all();
    }
}

void ParallelCopy::waitUntil(const std::function<bool()>& ready, const std::function<void()>& whileWaiting) {
    for (;;) {
        {
            std::unique_lock lock(m_);
            // The predicate runs with m_ held, and wait_for gives back its value after at most 20
            // ms. The lock is released before whileWaiting runs, so whileWaiting may call takeDone
            // or anything else that locks m_.
            if (workEnded_.wait_for(lock, std::chrono::milliseconds(20), ready))
                return;
        }
        if (whileWaiting)
            whileWaiting();
    }
}

void ParallelCopy::add(std::uint64_t tag, const QString& source, const QString& target,
                       const std::function<void()>& whileWaiting, qint64 heldBytes) {
    // A finished copy at the front makes room too: the caller takes it back right after.
    waitUntil([this] { return jobs_.size() < capacity_ || jobs_.front()->finished; }, whileWaiting);
    auto job = std::make_shared<Job>();
    job->tag = tag;
    job->source = source;
    job->target = target;
    // A negative heldBytes counts as 0, so held_ never shrinks on add.
    job->held = std::max<qint64>(0, heldBytes);
    {
        std::lock_guard lock(m_);
        // held_ changes under the lock because takeDone subtracts from it on the caller's side of
        // the same mutex.
        held_ += job->held;
        jobs_.push_back(std::move(job));
    }
    workAdded_.notify_one();
}

qint64 ParallelCopy::byteBound() const {
    return std::max(kMinHeld, kHeldPerLargest * largest_);
}

bool ParallelCopy::waitForRoom(qint64 bytes, const std::function<void()>& whileWaiting) {
    bytes = std::max<qint64>(0, bytes);
    // The request raises the bound before it is checked. Example: largest_ 0 and a 10 MiB request
    // give bound max(8 MiB, 30 MiB) = 30 MiB.
    largest_ = std::max(largest_, bytes);
    const qint64 bound = byteBound();
    bool room = false;
    waitUntil(
        [&] {
            // With nothing queued, room is granted even past the bound. Example: held_ 20 MiB plus
            // 12 MiB exceeds 30 MiB, so this waits.
            room = jobs_.empty() || held_ + bytes <= bound;
            // jobs_.front() is read only when room is false, which implies the deque is not empty.
            return room || jobs_.front()->finished;
        },
        whileWaiting);
    return room;
}

std::vector<ParallelCopy::Done> ParallelCopy::takeDone() {
    std::vector<Done> done;
    std::lock_guard lock(m_);
    // This stops at the first unfinished job even when later ones have ended, which keeps results
    // in the order they were added.
    while (!jobs_.empty() && jobs_.front()->finished) {
        done.push_back(std::move(jobs_.front()->done));
        held_ -= jobs_.front()->held;
        jobs_.pop_front();
    }
    return done;
}

void ParallelCopy::waitAll(const std::function<void()>& whileWaiting) {
    // all_of over an empty deque is true, so this returns at once when nothing is queued. It takes
    // nothing back, so the caller still calls takeDone.
    waitUntil(
        [this] { return std::all_of(jobs_.begin(), jobs_.end(), [](const auto& j) { return j->finished; }); },
        whileWaiting);
}
