/*
 * Keeps one process-wide answer to whether the loaded set is held: held() is false while no answer
 * is installed, and a registered process-state reset clears it.
 */
#include "core/LoadedSetHold.h"

#include "core/Globals.h"

namespace {

std::function<bool()>& check() {
    static std::function<bool()> answer;
    return answer;
}

[[maybe_unused]] const bool resetRegistered = (RegisterProcessStateReset([] { check() = nullptr; }), true);

} // namespace

namespace LoadedSetHold {

void setCheck(std::function<bool()> answer) {
    check() = std::move(answer);
}

bool held() {
    return check() && check()();
}

} // namespace LoadedSetHold
