#pragma once
#include <QString>

#include <optional>

// Stored passwords. Everything that writes a password to a set file, a version line, a
// setting or a destination tag writes protect(password): "enc1:" followed by the base64 of
// an AES-256-GCM nonce, ciphertext and tag under a random per-user key kept in
// secret.key of the configuration folder (0600). The form holds no "|", "~", "=" or line
// break. Readers turn a stored text back with recover(), which also accepts the forms that
// older files hold: the scrambled form (modSettings::ScrambleText) and the clear form.
namespace SecretStore {

// Which older forms a field may hold besides the protected one.
enum LegacyForms : int {
    NoLegacy = 0,
    Scrambled = 1, // only the scrambled form
    // BFPassword of set files and the archive password of version lines: older files hold
    // them clear, and a clear password of accented letters must not be taken for a
    // scrambled one.
    Clear = 2,
    // FTPPass of set files, field 2 of FTP version lines, txtPassword2 and txtFTPPassword:
    // older files hold them scrambled; a text is read as scrambled when it looks like one
    // (looksScrambled), else as clear.
    ScrambledOrClear = 3,
};

// Errors raised (VbError). Their texts never hold the password or its stored form.
constexpr qint32 errCannotRecover = static_cast<qint32>(0x80040000u + 3001u);
constexpr qint32 errKeyUnavailable = static_cast<qint32>(0x80040000u + 3002u);

// The protected form of a password; the empty password stays empty (so "nothing stored"
// still reads as empty). Creates the key file on first use. Raises errKeyUnavailable when
// no key can be read or made; it never falls back to a weaker form.
QString protect(const QString& clear);
std::optional<QString> tryProtect(const QString& clear);

// The clear password from a stored text: the protected form, or one of the legacy forms
// the field may hold. recover(stored) accepts both legacy forms. A protected text that
// cannot be opened (another user's key, a changed text) raises errCannotRecover;
// errKeyUnavailable when the key file is missing or unreadable.
QString recover(const QString& stored);
QString recover(const QString& stored, int legacyForms);
// As recover(), but nothing on failure.
std::optional<QString> tryRecover(const QString& stored, int legacyForms = ScrambledOrClear);

// True when the text is in the protected form (begins with "enc1:").
bool isProtected(const QString& stored);
// The guess used when a field may hold either legacy form: every character exists in
// Windows-1252, none is a control character or would turn into one, and more characters
// lie above code 128 than below it (a typed password is mostly ASCII; its scrambled form
// mostly above 128).
bool looksScrambled(const QString& stored);

// secret.key of the configuration folder.
QString keyFilePath();

// Why a run or restore cannot use a stored password (`what`, such as "encryption
// password") that this computer cannot open, and what the user can do about it.
QString unreadableReason(const QString& what);

} // namespace SecretStore
