#pragma once
#include <functional>

// Whether the loaded set is held by a run that is pending or under way, a restore, or a load
// that prunes versions: until they end, nothing else may rewrite LoadedSetText or the set's
// file. The main window answers it from the time it has built its scheduler; windows of
// later subsystems (the set editor) ask before they write.
namespace LoadedSetHold {

// Installs the answer (an empty function: nothing holds the set).
void setCheck(std::function<bool()> check);
bool held();

} // namespace LoadedSetHold
