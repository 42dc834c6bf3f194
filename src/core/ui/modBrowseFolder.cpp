/*
 * Shows a folder-only dialog rooted at the user's home folder and, on a choice, writes the cleaned
 * path into the caller's string; only the desktop root code is accepted, and any other code
 * returns the not-found code.
 */
#include "core/ui/modBrowseFolder.h"

#include "core/modErrHandler.h"

#include <QDir>
#include <QFileDialog>

namespace modBrowseFolder {

qint32 BrowseForFolder(qint32 lngCSIDL, qint32 lngBiFlags, QString& strFolder, QWidget* hwnd,
                       const QString& pszTitle) {
    try {
        // Any root other than the desktop code gives kRootNotFound before a dialog appears, and
        // strFolder is left as it was.
        if (lngCSIDL != CSIDL_DESKTOP)
            return kRootNotFound;
        const QString root = QDir::homePath();
        if (!QDir(root).exists())
            return kRootNotFound;
        QFileDialog dialog(hwnd, pszTitle, root);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        if (lngBiFlags & BIF_RETURNONLYFSDIRS)
            dialog.setOption(QFileDialog::ShowDirsOnly);
        // A cancel also returns 0, so the caller can tell it from a choice only because strFolder
        // is unchanged.
        if (dialog.exec() != QDialog::Accepted)
            return 0;
        const QStringList chosen = dialog.selectedFiles();
        if (!chosen.isEmpty() && !chosen.first().isEmpty())
            strFolder = QDir::cleanPath(chosen.first());
        return 0;
    } catch (...) {
        // An exception is reported through the error handler together with the call's arguments,
        // and the function still returns 0.
        modErrHandler::ErrorInCaught(
            QStringLiteral("modBrowseFolder.BrowseForFolder(lngCSIDL,lngBiFlags,strFolder,hwnd,pszTitle)"),
            {lngCSIDL, lngBiFlags, strFolder, QVariant::fromValue(static_cast<QObject*>(hwnd)), pszTitle});
        return 0;
    }
}

} // namespace modBrowseFolder
