/*
 * Checks the password and archive-name fields of the encryption page, returning the first warning
 * found.
 */
#include "editors/SetPasswordCheck.h"

#include "core/SetFileIO.h"

QString EncryptionPasswordProblem(int protection, const QString& password, const QString& confirmation) {
    if (protection != 1)
        return {};
    // Emptiness is tested first, so two empty boxes ask for a password instead of reporting a
    // mismatch.
    if (password.isEmpty())
        return QStringLiteral("Please enter your password.");
    if (password != confirmation)
        return QStringLiteral("Password and confirmation do not match.");
    return {};
}

QString ZipNameProblem(const QString& zipName) {
    if (!SetFileIO::fitsVersionLine(zipName))
        return SetFileIO::versionLineRefusedText();
    if (!SetFileIO::fitsNameLength(zipName, SetFileIO::kMaxArchiveNameBytes))
        return SetFileIO::nameTooLongText(QStringLiteral("archive"), SetFileIO::kMaxArchiveNameBytes);
    return {};
}
