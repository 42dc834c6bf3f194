#pragma once
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The file-and-folder picker without its widgets: a tree of the computer's folders and
// files, read one folder at a time when it is first expanded. Each node's key is a running
// number, ":" and its path; a folder gets one placeholder child ("TODO:" and a number)
// until it is read.
class frmFilesAndDirectoriesLogic {
public:
    struct Node {
        QString key;
        QString text;
        bool isFile = false;
        bool placeholder = false;
        int parent = -1;
        QList<int> children;
        bool removed = false;
    };

    // Nodes by their index; removed placeholders stay in the vector, marked removed.
    const QList<Node>& nodes() const { return nodes_; }
    const QList<int>& roots() const { return roots_; }
    qint32 NodeCount() const { return nodeCount_; }
    QString SelectedPath() const { return selectedPath_; }
    bool selectEnabled() const { return selectEnabled_; }

    // The name of the window that opened the picker: "frmSettings" or "frmWizard".
    QString CalledBy;

    // The top level: the given folders (the computer's own places by default: the file
    // system's root and the home folder).
    void Form_Load(const QStringList& topLevel = {});
    // Reads a folder the first time it is expanded; answers whether it was read now.
    bool NodeExpand(int node);
    void SelectedNodeChanged(int node);
    // "Select": the selected folder's path ending in "/", for the opener's source tree;
    // nothing when no folder was selected or the opener is not one of the two editors.
    std::optional<QString> cmdSelectFolder_Click() const;

    // The path of a node: its key after the first ":".
    QString PathOf(int node) const;

private:
    void addItems(int parent, const QString& folder);
    void addItem(int parent, const QString& path, const QString& text, bool isFile);
    int addNode(Node node);

    QList<Node> nodes_;
    QList<int> roots_;
    qint32 nodeCount_ = 0;
    QString selectedPath_;
    bool selectEnabled_ = true;
};
