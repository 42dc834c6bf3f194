#pragma once
#include <QString>

class QWidget;

namespace modBrowseFolder {

constexpr qint32 CSIDL_DESKTOP = 0;
constexpr qint32 BIF_RETURNONLYFSDIRS = 1;
constexpr qint32 BIF_NEWDIALOGSTYLE = 64;
constexpr qint32 kRootNotFound = 1208;

// Shows the folder-browse dialog below the root `lngCSIDL` (0: the desktop, that is the
// user's home folder) with the title `pszTitle`. A choice goes into strFolder; a cancel
// leaves it as it was. Returns 0, or 1208 when the root is unknown (strFolder unchanged).
qint32 BrowseForFolder(qint32 lngCSIDL, qint32 lngBiFlags, QString& strFolder, QWidget* hwnd,
                       const QString& pszTitle);

} // namespace modBrowseFolder
