#pragma once
#include <QString>

// The check of the ZIP and Encryption page that the set editor and the new-set wizard share:
// an encrypted set needs a password of its own (a container keyed with nothing protects
// nothing), typed the same twice. Answers the warning to show, or "" when the page may be
// left (always so when `protection` is not 1, Blowfish).
QString EncryptionPasswordProblem(int protection, const QString& password, const QString& confirmation);

// The check of the archive name on the same page: no "|" (it would split the version
// lines that name the archive) and no more bytes than a name may have (the archive's
// file, its .bf container and the temporary files beside them must fit a file name).
// Answers the warning to show, or "" when the name may be kept.
QString ZipNameProblem(const QString& zipName);
