#pragma once
#include "core/MainWindowPort.h"

#include <QString>

// Makes one backup set the loaded set: reads data/<name>.tvx, parses it into a fresh
// record and, only when it parsed, commits it to LoadedSet, LoadedSetText and the main
// window's lists; fills the file pane, writes the set's next start into its row, prunes
// old versions when the set asks for it and enables the set commands.
namespace SetLoader {

// When strBackupname is not empty, that set's row is selected first; otherwise the
// selected row's text is the name and is written back into strBackupname. bFromFile
// fills the file pane from the set's cache (data/<name>.tvq) when it exists.
//
// Returns true when the set loaded and false for an empty set file. Any other failure
// (no name, missing or unreadable file, a text that does not parse) raises a VbError
// to the caller. Whenever the set did not load, LoadedSet holds a fresh record marked
// InvalidFile (with the set's name), LoadedSetText and the lists are emptied, the set's
// row shows "Invalid file" in red and the Backup, Restore and Settings commands are off,
// so nothing can run on another set's values.
bool LoadBackup(MainWindowPort& frmMain, bool& bFromFile, QString& strBackupname);

// The form every caller uses: bFromFile false.
bool LoadBackup(MainWindowPort& frmMain, const QString& name = {});

// Every set whose file was renamed outside the program (its set name is one no set file has)
// takes the name of its file now, as at its first read: the name saved in its file, and its
// lists taken along. The set list calls it as it is read, so a new set never takes a
// renamed set's old name while that set's records and lists still stand under it.
void TakeUpRenamedSets();

// The set whose file still carries `name` as its set name though it is another set's file
// (one renamed outside the program since the set list was read); "" when there is none.
// Names compared without case, as the set names of the data folder are.
QString SetCarryingName(const QString& name);

} // namespace SetLoader
