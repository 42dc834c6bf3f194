#pragma once
#include "core/LanguageDownload.h"
#include "core/modLanguageControls.h"

#include <QString>
#include <QStringList>

// What the language chooser does, apart from its widgets: the list of languages, the
// choice of one, the download of the language file and opening it for translation.
namespace modLanguageChooser {

// The list's text until the user picks a language.
QString ChooseLanguageHere(); // "Choose Language Here"

// The chooser's title: the message "MSG_TITLELANGUAGE", or the laid-out title
// "Language Selection" while the table has no text for it.
QString Title();

// The per-user "Language" setting, "English" when it is absent.
QString SavedLanguage();

// The language names of the language file, in file order (duplicates kept); empty when
// the file is missing or cannot be read.
QStringList LanguageNames();

// A language picked in the list: saved as the per-user "Language" setting, then the main
// window (when there is one) and the chooser are translated into it. The placeholder text
// changes nothing. Answers whether the choice was taken.
bool PickLanguage(const QString& text, TranslatableWindow* mainWindow, TranslatableWindow& chooser);

// "Check for language updates": the download; the list is filled again by the caller when
// the file was replaced, then ReportDownload tells the user.
LanguageDownload::Outcome CheckForUpdates(const LanguageDownload::Limits& limits = {});
void ReportDownload(const LanguageDownload::Outcome& outcome);

// "Translate this program": opens the language file with the desktop's handler for its
// type; nothing happens when it is missing.
bool OpenLanguageFile();

} // namespace modLanguageChooser
