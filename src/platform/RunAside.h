#pragma once
#include <functional>

// Long work that touches no window (copying, packing, encrypting, unpacking) runs on a
// worker thread while the calling thread keeps its user interface alive.
namespace RunAside {

// Runs `work` on a worker thread and calls `whileWaiting` on this thread about every
// 20 ms until the work has ended (letting events through, showing progress, passing a
// cancel on to the work). Whatever the work throws, or else whatever `whileWaiting`
// throws, is thrown again here once the work has ended.
void run(const std::function<void()>& work, const std::function<void()>& whileWaiting);

} // namespace RunAside
