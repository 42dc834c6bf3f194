#include "core/modLanguageChooser.h"

#include "core/Globals.h"
#include "core/clsLanguages.h"
#include "core/modLanguageFile.h"
#include "core/modSettings.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"

namespace {

const QString kSettings = QStringLiteral("Settings");
const QString kLanguage = QStringLiteral("Language");

QString boxTitle() {
    return AppTitle.isEmpty() ? AppProductName : AppTitle;
}

} // namespace

namespace modLanguageChooser {

QString ChooseLanguageHere() {
    return QStringLiteral("Choose Language Here");
}

QString Title() {
    const QString title = Languages.getMessages(QStringLiteral("MSG_TITLELANGUAGE"));
    return title.isEmpty() ? QStringLiteral("Language Selection") : title;
}

QString SavedLanguage() {
    try {
        return modSettings::GetUserSetting(AppProductName, kSettings, kLanguage, QStringLiteral("English"));
    } catch (...) {
        return QStringLiteral("English");
    }
}

QStringList LanguageNames() {
    const QString path = modLanguages::LanguageFilePath();
    if (!modLanguages::LangFileExists(path))
        return {};
    const auto text = modLanguages::ReadLanguageFileText(path);
    if (!text)
        return {};
    return modLanguages::ReadGroupNames(*text).names;
}

bool PickLanguage(const QString& text, TranslatableWindow* mainWindow, TranslatableWindow& chooser) {
    if (text == ChooseLanguageHere())
        return false;
    try {
        modSettings::SaveUserSetting(AppProductName, kSettings, kLanguage, text);
        if (mainWindow)
            Languages.ChangeLanguage(*mainWindow, text);
        Languages.ChangeLanguage(chooser, text);
    } catch (...) {
        return false;
    }
    return true;
}

LanguageDownload::Outcome CheckForUpdates(const LanguageDownload::Limits& limits) {
    return LanguageDownload::DownloadLanguageFile(limits);
}

void ReportDownload(const LanguageDownload::Outcome& outcome) {
    if (outcome.replaced)
        MsgBox::show(Languages.getMessages(QStringLiteral("MSG_DOWNLOADED")), MsgBox::vbOKOnly, boxTitle());
    else
        MsgBox::show(outcome.reason, MsgBox::vbOKOnly | MsgBox::vbExclamation, boxTitle());
}

bool OpenLanguageFile() {
    const QString path = modLanguages::LanguageFilePath();
    if (!modLanguages::LangFileExists(path))
        return false;
    return Shell::openLocalFile(path);
}

} // namespace modLanguageChooser
