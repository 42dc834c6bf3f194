/*
 * Small string helpers: the user's temp folder with a trailing "/" added when missing, and two
 * NUL-trimming functions that share one helper cutting text at its first NUL.
 */
#include "core/modFTPBackupHelpers.h"

#include "platform/AppPaths.h"

namespace {
QString beforeFirstNul(const QString& text) {
    const qsizetype nul = text.indexOf(QChar(0));
    // indexOf gives -1 when there is no NUL, so the text comes back whole.
    return nul < 0 ? text : text.left(nul);
}
} // namespace

namespace modFTPBackup {

QString WinTmpDir() {
    const QString dir = AppPaths::userTempFolder();
    if (dir.isEmpty())
        return {};
    return dir.endsWith('/') ? dir : dir + '/';
}

QString TrimNull(const QString& S) {
    return beforeFirstNul(S);
}

} // namespace modFTPBackup

namespace modTreeViewHandler {
QString StripNulls(const QString& strItem) {
    return beforeFirstNul(strItem);
}
} // namespace modTreeViewHandler
