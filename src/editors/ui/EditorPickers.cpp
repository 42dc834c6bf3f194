/*
 * Opens the editors' folder and file pickers. A chooser set through `setFolderChooser` or
 * `setFilesChooser` answers in place of the real dialog, and the registered process-state reset
 * sets both back to empty so the real dialogs return.
 */
#include "editors/ui/EditorPickers.h"

#include "core/Globals.h"
#include "core/ui/modBrowseFolder.h"

#include <QDir>
#include <QFileDialog>

namespace {
// Function-local statics are built on first use, so they exist before the reset registration below
// touches them.
EditorPickers::FolderChooser& folderChooser() {
    static EditorPickers::FolderChooser chooser;
    return chooser;
}
EditorPickers::FilesChooser& filesChooser() {
    static EditorPickers::FilesChooser chooser;
    return chooser;
}
// Registration runs during this file's static initialization; the comma expression only yields a
// value for the constant.
[[maybe_unused]] const bool resetRegistered = (RegisterProcessStateReset([] {
                                                   folderChooser() = nullptr;
                                                   filesChooser() = nullptr;
                                               }),
                                               true);
} // namespace

namespace EditorPickers {

// Without a chooser, browses from the desktop root for file-system folders only.
QString BrowseForFolder(QWidget* owner) {
    if (folderChooser())
        return folderChooser()(owner);
    QString folder;
    modBrowseFolder::BrowseForFolder(modBrowseFolder::CSIDL_DESKTOP,
                                     modBrowseFolder::BIF_RETURNONLYFSDIRS |
                                         modBrowseFolder::BIF_NEWDIALOGSTYLE,
                                     folder, owner, QString());
    return folder;
}

QStringList OpenFiles(QWidget* owner) {
    if (filesChooser())
        return filesChooser()(owner);
    // Starts in the home folder and allows several existing files. Cancel returns an empty list.
    QFileDialog dialog(owner, QStringLiteral("Select a file or files to backup..."), QDir::homePath(),
                       QStringLiteral("All files (*)"));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

void setFolderChooser(FolderChooser chooser) {
    folderChooser() = std::move(chooser);
}

void setFilesChooser(FilesChooser chooser) {
    filesChooser() = std::move(chooser);
}

} // namespace EditorPickers
