#include "editors/SetPasswordCheck.h"

QString EncryptionPasswordProblem(int protection, const QString& password, const QString& confirmation) {
    if (protection != 1)
        return {};
    if (password.isEmpty())
        return QStringLiteral("Please enter your password.");
    if (password != confirmation)
        return QStringLiteral("Password and confirmation do not match.");
    return {};
}
