#pragma once
#include <functional>

// What a run or a restore that ended with its process (killed, crashed, power lost) left
// behind, and its removal at the start of the next run or restore: the temporaries the
// journals of processes that ended list (work folders, part-written copies at the
// destinations, the plain archive of a set that encrypts it). Nothing is taken for its
// name alone, and nothing of a run that still goes.
namespace RunLeftovers {

// Removes the leftovers; `runLong` runs the removal (a long step: it may run it on a
// worker thread). A journal line naming anything that has not the form of the program's
// temporaries removes nothing: the log names it. Returns how many were removed.
int remove(const std::function<void(const std::function<void()>&)>& runLong = {});

} // namespace RunLeftovers
