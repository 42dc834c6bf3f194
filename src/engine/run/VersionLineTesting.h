#pragma once
#include <functional>

// A hook for tests: what a process that ends right after a destination's version line was
// saved to the set file leaves (the run calls lineSaved() at that moment, before anything
// else of the destination).
namespace VersionLineTesting {
// `saved` is called with the destination's slot; {} ends it.
void setLineSaved(std::function<void(int slot)> saved);

void lineSaved(int slot);
} // namespace VersionLineTesting
