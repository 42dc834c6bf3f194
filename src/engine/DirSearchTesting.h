#pragma once
#include <QString>

#include <functional>

// A hook for tests: makes the file search's opening of a folder fail as a stale mount or a
// folder without permission does (a test running as root cannot take a folder's permission).
namespace DirSearchTesting {
// For a folder (as the search spells it, with its trailing "/") for which `fails` answers an
// errno other than 0, the search sees that error instead of opening the folder. {} ends it.
void setOpenFailure(std::function<int(const QString& folder)> fails);

// The errno the hook gives for folder, or 0 when the folder is to be opened as usual.
int openFailure(const QString& folder);
} // namespace DirSearchTesting
