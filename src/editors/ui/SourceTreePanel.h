#pragma once
#include "core/modLanguageControls.h"
#include "editors/SourceFileList.h"

#include <QWidget>

class QAction;
class QMenu;
class QPushButton;
class QTreeWidget;

// The source-file tree of the two set editors with its "Add" and "Remove" buttons: the
// entries of a SourceFileList, each with its file or folder icon and a tick box (unticked
// entries greyed). Files and folders dropped from the desktop are added too.
class SourceTreePanel : public QWidget {
    Q_OBJECT
public:
    SourceTreePanel(SourceFileList& list, QWidget* parent = nullptr);

    QTreeWidget* tvBackupList = nullptr;
    QPushButton* cmdAdd = nullptr;
    QPushButton* cmdRemove = nullptr;
    QMenu* mnuSelectSource = nullptr;
    QAction* mnuFolder = nullptr;
    QAction* mnuFiles = nullptr;

    // Adds each path (the overlap check may refuse some), then shows the list again.
    void AddPaths(const QStringList& paths);
    // Shows the list's entries.
    void Refresh();

    void cmdAdd_Click();
    void cmdRemove_Click();
    void mnuFiles_Click();
    void mnuFolder_Click();

    // Adds the panel's controls to the window's translatable controls.
    void RegisterControls(TranslatableControlList& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void paintEntry(int index);

    SourceFileList& list_;
};
