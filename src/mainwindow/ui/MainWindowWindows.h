#pragma once

// Registers the main window's windows with the window registry and their loaders with the
// language-file writer. Windows by name and what they take and give:
//   "frmAbout"        the About box; args {"modal": bool}; shows the loaded one if any.
//   "frmWebsite"      the web-site opener; opens what WebsiteMode names; nothing while
//                     one is still loaded (it closes itself after a second).
//   "Form8"           the help window: opens Help.chm when it exists, then closes.
//   "frmStillRunning" the tray reminder, modeless.
//   "frmLanguage"     the language chooser for the main window; args {"modal": bool}.
// The main window itself opens these through the registry (registered elsewhere):
//   "frmWizard" (modal; returns true when it wrote a new set), "frmSettings" (modal;
//   returns true when Apply saved the set), "frmVersions" (args {"setName": the selected
//   set} for a freshly loaded dialog, or {"showExisting": true} to show the one there is),
//   "frmPrefs2", "frmExtract", "frmDecrypt" (modeless, no args).
namespace MainWindowWindows {
void registerAll();
} // namespace MainWindowWindows
