/*
 * Keeps one process-wide callback in a function-local static; lineSaved calls it with the slot
 * only while one is set.
 */
#include "engine/run/VersionLineTesting.h"

#include <utility>

namespace {
std::function<void(int)>& hook() {
    static std::function<void(int)> saved;
    return saved;
}
} // namespace

namespace VersionLineTesting {

void setLineSaved(std::function<void(int slot)> saved) {
    hook() = std::move(saved);
}

void lineSaved(int slot) {
    if (hook())
        hook()(slot);
}

} // namespace VersionLineTesting
