#pragma once
#include <functional>

// Pumps events until the predicate holds or the time runs out; answers the predicate.
// This is how the program waits for a reply, RunFinished or MailDone: never by spinning.
// Once the process is ending (ProcessEnding) it returns at once without serving events;
// a caller that waits in a loop ends its loop then.
bool waitUntil(const std::function<bool()>& predicate, int timeoutMs);
