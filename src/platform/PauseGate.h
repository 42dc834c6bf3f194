#pragma once
#include <functional>

// Holds the work of a run on its worker threads while the user has paused it. The thread
// that shows the pause (the user-interface thread) closes the gate for as long as a Hold
// lives; the worker threads pass the gate between their pieces of work and wait there
// while it is closed. With no Hold alive, passing costs one atomic read.
namespace PauseGate {

// Closes the gate while it lives (holds may nest: the gate opens when the last ends).
class Hold {
public:
    Hold();
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
};

bool closed();

// Waits while the gate is closed. `stop`, when given, is asked about every 20 ms meanwhile
// and ends the wait once it answers true. Safe from any thread; on the thread that holds
// the gate it returns at once.
void pass(const std::function<bool()>& stop = {});

} // namespace PauseGate
