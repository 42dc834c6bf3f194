#pragma once
#include <atomic>
#include <functional>

// Long work that touches no window (copying, packing, encrypting, unpacking) runs on a
// worker thread while the calling thread keeps its user interface alive.
namespace RunAside {

// Runs `work` on a worker thread and calls `whileWaiting` on this thread about every
// 20 ms until the work has ended (letting events through, showing progress, passing a
// cancel on to the work). Whatever the work throws, or else whatever `whileWaiting`
// throws, is thrown again here once the work has ended.
void run(const std::function<void()>& work, const std::function<void()>& whileWaiting);

// The same for work that can end early. `cancelled` is asked here, before the work starts
// and after each call of `whileWaiting`; once it answers true, `stop` is raised. The work
// polls `stop` between its pieces, from whatever thread it runs on, and ends as soon as it
// can; this call returns when it has ended.
void runStoppable(const std::function<void(const std::atomic<bool>& stop)>& work,
                  const std::function<void()>& whileWaiting, const std::function<bool()>& cancelled);

} // namespace RunAside
