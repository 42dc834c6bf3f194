#pragma once
#include <QString>

// The check of the ZIP and Encryption page that the set editor and the new-set wizard share:
// an encrypted set needs a password of its own (a container keyed with nothing protects
// nothing), typed the same twice. Answers the warning to show, or "" when the page may be
// left (always so when `protection` is not 1, Blowfish).
QString EncryptionPasswordProblem(int protection, const QString& password, const QString& confirmation);
