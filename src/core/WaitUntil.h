#pragma once
#include <functional>

// Pumps events until the predicate holds or the time runs out; answers the predicate.
// This is how the program waits for a reply, RunFinished or MailDone: never by spinning.
bool waitUntil(const std::function<bool()>& predicate, int timeoutMs);
