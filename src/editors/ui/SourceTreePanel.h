#pragma once
#include "core/modLanguageControls.h"
#include "editors/SourceFileList.h"

#include <QHash>
#include <QWidget>

#include <set>

class QAction;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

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

    // Adds each path (the overlap check may refuse some) and shows the entries added.
    void AddPaths(const QStringList& paths);
    // Shows the list's entries afresh (after the list was filled).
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
    // An entry's row: its path, its icon, its tick and its colour.
    QTreeWidgetItem* makeItem(const SourceEntry& entry);
    // The icon of an existing path is its kind's (each kind is looked up once); a path
    // that does not exist here shows the question mark.
    QIcon iconFor(const QString& path);
    // Shows the list's selected entry as the current row (none when nothing is selected).
    void showSelection();
    int textWidth(const QString& path);
    // The column as wide as the widest row.
    void fitColumn();

    SourceFileList& list_;
    QIcon missingIcon_;
    std::multiset<int> textWidths_;   // of the rows' paths
    QHash<char16_t, qreal> advances_; // each character's width in the tree's font
};
