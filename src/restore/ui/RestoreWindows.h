#pragma once

// Registers the restore windows with the window registry and their loaders with the
// language-file writer. Window names and the arguments of their openers (all texts unless
// said otherwise; every opener shows its window without blocking and answers true):
//
// - "frmVersions": the archive-version list of the set "setName" (when it is not given,
//   of the set selected in the main window); an open one is closed first, unless
//   "showExisting" (bool) asks to bring an open one to the front. The caller clears
//   CancelRequested before, as the main window's Restore command does, so that the
//   restore window does not close at once.
// - "frmRestoreToNew": "txtType", "txtDetails", "txtZip", "txtEnc", "txtBFPass", and
//   "setName", "archivePath" and "made" (see RestoreHandOver).
// - "frmSelectFiles": "gType", "gDetals", "gNewFolder", "txtZip", "txtEnc", "txtBFPass",
//   and the same three (RestoreHandOver::toArgs).
// - "frmRestoring": the restore progress window (the open one when its run has not
//   started yet). Optional: the six values of "frmSelectFiles" and "turnOnTimer" (bool),
//   which arms the start tick. Answers false while a restore is running. With "toFront"
//   (bool) alone: brings the restore window and its open replace prompt in front of the
//   other windows (the prompt takes the keyboard) and answers whether one was in view.
//   With "holdPrompt" (bool) alone: true while a message of another window is shown over
//   the replace prompt, false once it is gone (each true has its false); the prompt's
//   countdown waits in between.
// - "frmWarning": the replace prompt for ReplaceTargetPath .. ReplaceNewDate; its answer
//   comes through ReplaceAnswer. Its frame, as the window manager draws it, leaves the
//   restore window's buttons in view.
// - "frmExtract", "frmDecrypt": the two tools; an open one is brought to the front.
namespace RestoreWindows {
void registerAll();
} // namespace RestoreWindows
