#pragma once
#include <functional>

namespace RestoreWork {

// Lets pending events run once (the user interface, timers, sockets).
void pumpEvents();

// Runs a long step that touches no window (copying, decrypting, unpacking) on a worker
// thread while this thread lets events run, so the windows stay alive. Whatever the
// step throws is thrown again here.
void runAside(const std::function<void()>& work);

} // namespace RestoreWork
