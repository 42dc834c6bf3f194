#pragma once
#include <QString>

// The program's two settings stores. The machine store holds the preferences, the log
// switches, the SMTP account and the defaults for new destinations; the per-user store
// holds the language, list column widths, the attachment encoding, whether the help was
// shown and the choice to silence the permission box. Both hold texts only ("0"/"1" for
// flags). They live in machine.ini and user.ini of the configuration folder.
namespace modSettings {

// Error numbers raised by GetMachineSetting (base vbObjectError = 0x80040000).
constexpr qint32 errAppNameEmpty = static_cast<qint32>(0x80040000u + 1000u); // "AppName may not be empty"
constexpr qint32 errSectionEmpty = static_cast<qint32>(0x80040000u + 1001u); // "Section may not be empty"
constexpr qint32 errKeyEmpty = static_cast<qint32>(0x80040000u + 1002u);     // "Key may not be empty"
constexpr qint32 errStoreBase = static_cast<qint32>(0x80040000u + 2000u);    // + status or + value type

// Stores Value under SOFTWARE\<company>\<AppName>\<Section>, value name Key (compared
// without case). A failed write shows the "Permission Denied" box (Abort, Retry, Ignore)
// unless the start was hidden or Ignore was chosen before; the caller learns nothing.
void SaveMachineSetting(const QString& AppName, const QString& Section, const QString& Key,
                        const QString& Value);

// The stored text, or Default when the section or the value does not exist. Raises a
// VbError for empty names (errAppNameEmpty..errKeyEmpty), for a store that cannot be read
// (errStoreBase + status, "Could not open registry section") and for a value that is not a
// text (errStoreBase + its type, "Registry data not a string").
QString GetMachineSetting(const QString& AppName, const QString& Section, const QString& Key,
                          const QString& Default);

// The per-user store: Default when the value is absent (or the store cannot be read).
QString GetUserSetting(const QString& AppName, const QString& Section, const QString& Key,
                       const QString& Default);
// A failed write is handled as for the machine store (the permission box).
void SaveUserSetting(const QString& AppName, const QString& Section, const QString& Key,
                     const QString& Value);

// Passwords in the machine store (txtPassword2, txtFTPPassword). The write stores only the
// protected form (SecretStore::protect) of the clear password; when no protected form can be
// made it is handled as a failed write (the permission box) and nothing is stored. The read
// gives the clear password from the protected form or from the scrambled or clear form that
// older values hold; the default is the empty text. It raises what GetMachineSetting raises,
// and SecretStore's errors for a protected value that cannot be recovered.
void SaveMachinePassword(const QString& AppName, const QString& Section, const QString& Key,
                         const QString& ClearPassword);
QString GetMachinePassword(const QString& AppName, const QString& Section, const QString& Key);

// The self-inverse transform found on passwords of older set files and settings: flips
// bit 7 of each character's Windows-1252 code (codes 1..127 and 129..255); code 128 stays,
// code 0 becomes 128; a character that Windows-1252 lacks counts as "?". Keeps the length.
QString ScrambleText(const QString& Text);

// Paths of the two store files (in the configuration folder).
QString machineStoreFile();
QString userStoreFile();
// The section that a machine setting lives in: SOFTWARE\<company>\<app>\<section>.
QString machineSection(const QString& AppName, const QString& Section);
// The section that a per-user setting lives in: <app>\<section>.
QString userSection(const QString& AppName, const QString& Section);

} // namespace modSettings
