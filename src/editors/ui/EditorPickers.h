#pragma once
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// The pickers the editors open: the folder-browse component (one folder of the file
// system, or "" when cancelled) and the open-files dialog of "Files...". Tests put
// choosers of their own in place of the dialogs.
namespace EditorPickers {

// Shows the folder picker owned by `owner`; the chosen folder's full path, "" on cancel.
QString BrowseForFolder(QWidget* owner);
// Shows the open dialog "Select a file or files to backup..." (several existing files);
// the chosen paths, none on cancel.
QStringList OpenFiles(QWidget* owner);

using FolderChooser = std::function<QString(QWidget* owner)>;
using FilesChooser = std::function<QStringList(QWidget* owner)>;
// Replace the dialogs (an empty function puts the real dialog back).
void setFolderChooser(FolderChooser chooser);
void setFilesChooser(FilesChooser chooser);

} // namespace EditorPickers
