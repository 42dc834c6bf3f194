#pragma once
#include <atomic>
#include <functional>

namespace RestoreWork {

// Lets pending events run once (the user interface, timers, sockets).
void pumpEvents();

// Runs a long step that touches no window (copying, decrypting, unpacking) on a worker
// thread while this thread lets events run, so the windows stay alive. Whatever the
// step throws is thrown again here.
void runAside(const std::function<void()>& work);

// The same for a step that can end early: once `cancelled` answers true (asked here between
// rounds of events) `stop` is raised, and the step, polling it between its pieces, ends.
void runAside(const std::function<void(const std::atomic<bool>& stop)>& work,
              const std::function<bool()>& cancelled);

// For such a step between its pieces, on whatever thread it runs: waits while the restore
// is paused (its Pause box is open), then answers whether `stop` is raised. A stop raised
// meanwhile ends the wait.
bool holdOrStop(const std::atomic<bool>& stop);

} // namespace RestoreWork
