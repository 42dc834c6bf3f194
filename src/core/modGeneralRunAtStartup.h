#pragma once
#include <QString>

namespace modGeneral {

// Keeps the autostart entry named after the product (followed by "-1") in line with the
// machine setting chkRunAtStart (stored under the same name): "1" writes the entry for
// this program's absolute path, anything else removes it. Failures pass silently.
void ApplyRunAtStartup();

// The program path the entry runs: the absolute path of the running executable.
QString RunAtStartupProgramPath();

} // namespace modGeneral
