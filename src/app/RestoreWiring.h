#pragma once

// Connects the restore to the main window: the restore windows ask the main window for
// the selected set and follow its state, and the main window asks whether a restore runs.
namespace RestoreWiring {
void connectMainWindow();
} // namespace RestoreWiring
