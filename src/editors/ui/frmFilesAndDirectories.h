#pragma once
#include "core/modLanguageControls.h"
#include "editors/frmFilesAndDirectoriesLogic.h"

#include <QDialog>

#include <optional>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// "Browse for folder.": a tree of the computer's folders and files, each folder read when
// it is first opened; "Select" hands the chosen folder to the editor that opened it.
class frmFilesAndDirectories : public QDialog, public TranslatableControlList {
    Q_OBJECT
public:
    explicit frmFilesAndDirectories(const QString& calledBy = {}, QWidget* parent = nullptr,
                                    const QStringList& topLevel = {});

    // Shows the picker modally: the folder for the opener's source tree (ending in "/"),
    // nothing on "Cancel".
    static std::optional<QString> Pick(const QString& calledBy, QWidget* parent);

    frmFilesAndDirectoriesLogic logic;
    std::optional<QString> chosen;

    QTreeWidget* tvwDirs = nullptr;
    QPushButton* cmdSelectFolder = nullptr;
    QPushButton* cmdCancel = nullptr;

    void tvwDirs_NodeExpand(QTreeWidgetItem* item);
    void cmdSelectFolder_Click();

    // The tree item of a node (tests).
    QTreeWidgetItem* itemOfNode(int node) const;

private:
    void addChildren(QTreeWidgetItem* parent, const QList<int>& nodes);
};
