#pragma once
#include <QString>

#include <functional>

// Process-wide values of the set editors and the preferences.

// Set by the FTP destination dialog just before it shows the FTP folder browser; the
// browser connects only when it finds it set, and clears it when it closes.
extern bool FtpBrowseRequested;

// What the editors need to know of the rest of the program without depending on it.
namespace EditorHost {

// Whether a backup run or a restore is under way. The run and the restore own the loaded
// set's text until they end, so the set editor refuses to save meanwhile. The main window
// answers it (LoadedSetHold) from the time it has built its scheduler; a check installed
// here answers as well.
void setRunActiveCheck(std::function<bool()> check);
bool runOrRestoreActive();

// The title of the boxes that the windows show with "the application's title": the
// product name.
QString ApplicationTitle();

} // namespace EditorHost
