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

// The same for files the masks take: for a file for which `fails` answers an errno other
// than 0, the search finds that the file cannot be read. {} ends it.
void setReadFailure(std::function<int(const QString& file)> fails);
// Whether a read hook is set (asked before each file: cheap when none is).
bool readFailureSet();
int readFailure(const QString& file);
} // namespace DirSearchTesting
