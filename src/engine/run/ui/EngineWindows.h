#pragma once

// Registers the engine's windows at start-up:
// - "frmProcessing" with WindowRegistry: opens the progress window for a manual run of
//   the loaded set through the main window's scheduler, shown modally; no arguments;
//   returns true when the window was opened (false while a run or restore is active or
//   when no scheduler exists).
// - the progress window's widget for every progress window the scheduler loads
//   (ProgressWindow::setViewFactory), and its loader for the language-file writer.
namespace EngineWindows {
void registerAll();
} // namespace EngineWindows
