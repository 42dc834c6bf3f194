/*
 * Reads and writes the machine and per-user INI settings stores. Every write goes through
 * writeWithPermissionBox, which loads the whole store, sets one text and saves it. On failure it
 * asks Abort, Retry or Ignore; Ignore silences the box for the rest of the process and is also
 * stored in the per-user store. Machine reads check the names and raise VbError on store problems,
 * while per-user reads fall back to the default. Passwords pass through SecretStore on both the
 * write and the read side.
 */
#include "core/modSettings.h"

#include "core/Globals.h"
#include "core/SecretStore.h"
#include "core/VbError.h"
#include "platform/AppPaths.h"
#include "platform/IniStore.h"
#include "platform/MessageBox.h"
#include "platform/TextCodec.h"

#include <functional>
#include <optional>

namespace {

// The per-user section and value name under which Ignore is stored; permissionBoxSilenced reads
// them back.
const QString kSettings = QStringLiteral("Settings");
const QString kIgnoreKey = QStringLiteral("IgnorePermissionDeniedError");

// Ignore, once chosen, silences the box for the rest of the process even when the
// choice itself could not be stored (the per-user store may sit in the same folder).
bool ignoreChosen = false;

// Registers a reset hook during static initialisation, so a process-state reset clears
// ignoreChosen and the box can show again.
[[maybe_unused]] const bool registered = [] {
    RegisterProcessStateReset([] { ignoreChosen = false; });
    return true;
}();

// True only when both the load and the save return Ok; the one value is set inside the full loaded
// contents.
bool tryWrite(const QString& file, const QString& section, const QString& key, const QString& value) {
    IniStore store(file);
    if (store.load() != IniStore::Ok)
        return false; // never rewrite a store that could not be read: its other values would be lost
    store.setText(section, key, value);
    return store.save() == IniStore::Ok;
}

// Silenced for a hidden start, for Ignore chosen in this process, or when the per-user store holds
// exactly "1"; any other stored text, or none, lets the box show.
bool permissionBoxSilenced() {
    if (StartHidden || ignoreChosen)
        return true;
    return modSettings::GetUserSetting(AppProductName, kSettings, kIgnoreKey, QStringLiteral("0")) ==
           QLatin1String("1");
}

QString permissionText() {
    return AppProductName +
           QStringLiteral(
               " requires read/write access to the system registry and hard drive in order to run "
               "properly.  This user account does not have the proper permissions set.  As a result "
               "some or all of your settings may not be properly saved.  Please contact your system "
               "administrator or change the permission settings for this account.") +
           QStringLiteral("\r\n\r\n") +
           QStringLiteral(
               "If you would like to prevent this error message from being displayed again, please "
               "press 'Ignore'.");
}

// Writes one value, made by `value` (nothing when it cannot be made); a failure asks the
// user (Abort, Retry, Ignore) unless silenced.
void writeWithPermissionBox(const QString& file, const QString& section, const QString& key,
                            const std::function<std::optional<QString>()>& value) {
    for (;;) {
        // The value is made again on each turn, so Retry also retries making it, for a password
        // protecting it again.
        const std::optional<QString> text = value();
        if (text && tryWrite(file, section, key, *text))
            return;
        if (permissionBoxSilenced())
            return;
        const int answer =
            MsgBox::show(permissionText(), MsgBox::vbAbortRetryIgnore, QStringLiteral("Permission Denied"));
        // Retry loops. Abort and Ignore both return, and Ignore also tries to store the choice,
        // ignoring whether that write succeeds.
        if (answer == MsgBox::vbRetry)
            continue;
        if (answer == MsgBox::vbIgnore) {
            ignoreChosen = true;
            tryWrite(modSettings::userStoreFile(), modSettings::userSection(AppProductName, kSettings),
                     kIgnoreKey, QStringLiteral("1"));
        }
        return;
    }
}

} // namespace

namespace modSettings {

QString machineStoreFile() {
    return AppPaths::configFolder() + QStringLiteral("/machine.ini");
}
QString userStoreFile() {
    return AppPaths::configFolder() + QStringLiteral("/user.ini");
}

// Parts are trimmed here but not in userSection. For example, app " X " with section "Prefs" gives
// SOFTWARE\<company>\X\Prefs.
QString machineSection(const QString& AppName, const QString& Section) {
    return QStringLiteral("SOFTWARE\\") + AppCompanyName.trimmed() + QLatin1Char('\\') + AppName.trimmed() +
           QLatin1Char('\\') + Section.trimmed();
}

QString userSection(const QString& AppName, const QString& Section) {
    return AppName + QLatin1Char('\\') + Section;
}

void SaveMachineSetting(const QString& AppName, const QString& Section, const QString& Key,
                        const QString& Value) {
    writeWithPermissionBox(machineStoreFile(), machineSection(AppName, Section), Key,
                           [&Value]() -> std::optional<QString> { return Value; });
}

void SaveMachinePassword(const QString& AppName, const QString& Section, const QString& Key,
                         const QString& ClearPassword) {
    writeWithPermissionBox(machineStoreFile(), machineSection(AppName, Section), Key,
                           [&ClearPassword] { return SecretStore::tryProtect(ClearPassword); });
}

QString GetMachinePassword(const QString& AppName, const QString& Section, const QString& Key) {
    // When nothing is stored, the empty default is what reaches recover.
    return SecretStore::recover(GetMachineSetting(AppName, Section, Key, QString()),
                                SecretStore::ScrambledOrClear);
}

QString GetMachineSetting(const QString& AppName, const QString& Section, const QString& Key,
                          const QString& Default) {
    const QString source = QStringLiteral("modSettings.GetMachineSetting");
    // The name checks come before any file access, so a blank name raises even when the store
    // cannot be read.
    if (AppName.trimmed().isEmpty())
        throw VbError(errAppNameEmpty, QStringLiteral("AppName may not be empty"), source);
    if (Section.trimmed().isEmpty())
        throw VbError(errSectionEmpty, QStringLiteral("Section may not be empty"), source);
    if (Key.trimmed().isEmpty())
        throw VbError(errKeyEmpty, QStringLiteral("Key may not be empty"), source);

    IniStore store(machineStoreFile());
    const int status = store.load();
    // The load status is added to the base: a status of 3 raises errStoreBase + 3.
    if (status != IniStore::Ok)
        throw VbError(errStoreBase + status, QStringLiteral("Could not open registry section"), source);
    const QString section = machineSection(AppName, Section);
    if (!store.hasSection(section))
        return Default;
    const auto value = store.value(section, Key);
    if (!value)
        return Default;
    // A value of another type raises rather than falling back to Default; the error number is
    // errStoreBase plus the type code.
    if (value->type != IniStore::Text)
        throw VbError(errStoreBase + value->type, QStringLiteral("Registry data not a string"), source);
    return value->text;
}

QString GetUserSetting(const QString& AppName, const QString& Section, const QString& Key,
                       const QString& Default) {
    IniStore store(userStoreFile());
    // Unlike the machine read, an unreadable store or a non-text value gives Default instead of
    // raising.
    if (store.load() != IniStore::Ok)
        return Default;
    const auto value = store.value(userSection(AppName, Section), Key);
    if (!value || value->type != IniStore::Text)
        return Default;
    return value->text;
}

void SaveUserSetting(const QString& AppName, const QString& Section, const QString& Key,
                     const QString& Value) {
    writeWithPermissionBox(userStoreFile(), userSection(AppName, Section), Key,
                           [&Value]() -> std::optional<QString> { return Value; });
}

QString ScrambleText(const QString& Text) {
    QString out = Text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        int code = TextCodec::ansiCode(out.at(i));
        // A character missing from Windows-1252 is treated as '?' (63), so it comes back as the
        // character of code 191, not as itself.
        if (code < 0)
            code = '?';
        // Code 128 has no partner and is left as it is.
        if (code == 128)
            continue;
        // Codes below 128 gain 128 and higher codes lose it: 65 becomes 193, 193 becomes 65, and 0
        // becomes 128.
        out[i] = TextCodec::ansiChar(code < 128 ? code + 128 : code - 128);
    }
    return out;
}

} // namespace modSettings
