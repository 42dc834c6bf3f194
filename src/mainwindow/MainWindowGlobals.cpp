/*
 * Defines the main window's process-wide values and registers a process-state reset that returns
 * them to their starting values.
 */
#include "mainwindow/MainWindowGlobals.h"

#include "core/Globals.h"

QString WebsiteMode;
int MainWindowLastState = MainWindowState::vbNormal;

namespace {
// The bool exists only so that the registration runs at static initialisation.
[[maybe_unused]] const bool resetRegistered = (RegisterProcessStateReset([] {
                                                   WebsiteMode.clear();
                                                   MainWindowLastState = MainWindowState::vbNormal;
                                               }),
                                               true);
} // namespace
