#pragma once
#include <QString>

// Process-wide values that belong to the main window.

// What the web-site opener opens: "Website" opens the product's web site (AppComments);
// anything else opens nothing. Set just before the opener loads, cleared by the opener.
extern QString WebsiteMode;

// The main window's state at its last resize that did not find it minimised: 0 normal,
// 2 maximised. The tray's Open, the progress and the restore windows restore it.
extern int MainWindowLastState;

namespace MainWindowState {
constexpr int vbNormal = 0;
constexpr int vbMinimized = 1;
constexpr int vbMaximized = 2;
} // namespace MainWindowState
