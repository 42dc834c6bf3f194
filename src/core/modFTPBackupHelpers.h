#pragma once
#include <QString>

namespace modFTPBackup {

// The user's temporary folder with its trailing "/" (callers append file names directly).
QString WinTmpDir();
// The text before the first NUL; empty when the first character is NUL; the whole text
// when it holds none.
QString TrimNull(const QString& S);

} // namespace modFTPBackup

namespace modTreeViewHandler {
// The same as modFTPBackup::TrimNull.
QString StripNulls(const QString& strItem);
} // namespace modTreeViewHandler
