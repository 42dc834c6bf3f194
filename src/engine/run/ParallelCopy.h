#pragma once
#include "platform/ReplacingFile.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Copies many files on a few worker threads while the calling thread goes on preparing the
// next ones. Each copy is the one of FileCopy (temporary file beside the target, renamed
// into place, time and access bits kept; with Flush::NewFilesAtEnd new files wait for one
// flush of the caller's). Most of the time of a small copy goes to the file system's own
// bookkeeping, which runs side by side for several files.
//
// Copies end in any order, but takeDone() hands them back in the order they were added,
// so the caller reports failures in its own order. Whatever the caller does while it
// waits (whileWaiting, about every 20 ms) runs on its own thread.
//
// A copy may hold bytes of the caller's until it is taken back (the file it reads, made
// for it in a work folder). Those are bounded as well as the number of copies: the caller
// asks waitForRoom() before it makes such a file, and together the files of the copies
// not yet taken back and the one being made stay within byteBound().
class ParallelCopy {
public:
    struct Done {
        std::uint64_t tag = 0; // the caller's, as given to add()
        bool ok = false;
        QString why; // the failure, as FileCopy::replace says it
        // The source could not be taken as it was (FileCopy::copyNow's passedOver): "" when
        // the copy succeeded or failed otherwise.
        QString passedOver;
        // The source was written to at every read: the copy holds what the last read got.
        bool changedWhileRead = false;
    };

    explicit ParallelCopy(int workers = defaultWorkers(),
                          FileReplace::Flush flush = FileReplace::Flush::NewFilesAtEnd);
    // Stops the copies under way and waits for the workers; what they had not copied is
    // left as it was (its target untouched).
    ~ParallelCopy();
    ParallelCopy(const ParallelCopy&) = delete;
    ParallelCopy& operator=(const ParallelCopy&) = delete;

    // Queues one copy, which holds heldBytes of the caller's until it is taken back. While
    // the queue is full this waits for room, calling whileWaiting.
    void add(std::uint64_t tag, const QString& source, const QString& target,
             const std::function<void()>& whileWaiting, qint64 heldBytes = 0);
    // Waits, calling whileWaiting, until a file of up to `bytes` may be made beside those
    // the copies not yet taken back hold: together within byteBound(), or none is left.
    // False when it stops early because the oldest copy has ended: the caller takes it
    // back (which frees its bytes) and asks again.
    bool waitForRoom(qint64 bytes, const std::function<void()>& whileWaiting);
    // kHeldPerLargest times the largest `bytes` asked room for so far, at least kMinHeld.
    qint64 byteBound() const;
    static constexpr qint64 kHeldPerLargest = 3;
    static constexpr qint64 kMinHeld = qint64(8) << 20;
    // The copies that have ended, in the order they were added: up to the first one still
    // waiting or running.
    std::vector<Done> takeDone();
    // Waits until every queued copy has ended, calling whileWaiting.
    void waitAll(const std::function<void()>& whileWaiting);
    // The copies under way stop between pieces and the queued ones end unstarted, each as
    // "Cancelled". Safe from any thread.
    void stop() { stop_ = true; }

    static int defaultWorkers();

private:
    struct Job {
        std::uint64_t tag = 0;
        QString source;
        QString target;
        qint64 held = 0;
        bool started = false;
        bool finished = false;
        Done done;
    };

    void work();
    void waitUntil(const std::function<bool()>& ready, const std::function<void()>& whileWaiting);

    const FileReplace::Flush flush_;
    const std::size_t capacity_;
    std::atomic<bool> stop_{false};
    std::mutex m_;
    std::condition_variable workAdded_;
    std::condition_variable workEnded_;
    std::deque<std::shared_ptr<Job>> jobs_; // in the order added, until taken back
    qint64 held_ = 0;                       // what jobs_ hold of the caller's bytes
    qint64 largest_ = 0;                    // the largest room asked for
    bool closing_ = false;
    std::vector<std::thread> workers_;
};
