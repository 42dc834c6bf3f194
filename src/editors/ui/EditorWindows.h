#pragma once

// The windows of the set editors and the preferences, registered by name with the window
// registry (WindowRegistry::open) and with the language-file writer, and the mail
// transport's "show preferences" hook.
//
// Every argument map may carry "parent" (a QObject* of the window to centre on). Windows
// and what they answer:
//   "frmWizard"       modal new-set wizard; true when a set file was written (the main
//                     window then reloads its list: its newItem).
//   "frmSettings"     modal editor of the loaded set (LoadedSet / LoadedSetText); true when
//                     the set file was saved (the main window then sets Modified and
//                     reloads its list). false when nothing was saved or the set cannot
//                     be edited.
//   "frmPrefs2"       the preferences window; "modal" (bool, default false) blocks until
//                     it closes. Answers true.
//   "frmLanAdd", "frmAddFTP", "frmEmailAdd"
//                     a destination dialog on its own; "tag" (optional) opens it on an
//                     existing row's tag. Answers a map {"text", "details", "tag"} of the
//                     row written, nothing on Cancel.
//   "frmFTPBrowse"    the FTP folder browser; "host", "port", "user", "password" (clear),
//                     "folder", "passive" (bool), "runsWentThere" (bool: the set's runs
//                     went to that place). Answers the chosen folder, nothing on Cancel.
//   "frmFTPNewFolder" answers the folder name typed ("" on Cancel).
//   "frmTimeStampSettings"
//                     the seven values by their label names ("lblTSAccurancy" ...); answers
//                     the map of the chosen values, nothing on Cancel.
//   "frmFilesAndDirectories"
//                     "CalledBy" ("frmWizard" or "frmSettings"); answers the chosen folder
//                     ending in "/", nothing otherwise.
namespace EditorWindows {
void registerAll();
} // namespace EditorWindows
