#pragma once
#include <QString>

// Where the program keeps its own files. The program folder holds data/, tmp/,
// status.log and Localization.txt; BREVANT_HOME overrides it (tests use it).
namespace AppPaths {
QString programFolder();                      // no trailing "/"
QString dataFolder();                         // programFolder() + "/data"
QString tmpFolder();                          // programFolder() + "/tmp"
QString configFolder();                       // $XDG_CONFIG_HOME/brevant-backup, created 0700 when missing
QString userTempFolder();                     // the user's temporary folder, no trailing "/"
QString inProgramFolder(const QString& name); // programFolder() + "/" + name
} // namespace AppPaths
