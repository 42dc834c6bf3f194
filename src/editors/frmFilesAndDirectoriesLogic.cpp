#include "editors/frmFilesAndDirectoriesLogic.h"

#include <QDir>
#include <QFileInfo>

int frmFilesAndDirectoriesLogic::addNode(Node node) {
    nodes_.append(std::move(node));
    const int index = static_cast<int>(nodes_.size()) - 1;
    const int parent = nodes_.at(index).parent;
    if (parent < 0)
        roots_.append(index);
    else
        nodes_[parent].children.append(index);
    return index;
}

void frmFilesAndDirectoriesLogic::addItem(int parent, const QString& path, const QString& text, bool isFile) {
    ++nodeCount_;
    Node item;
    item.key = QString::number(nodeCount_) + QLatin1Char(':') + path;
    item.text = text;
    item.isFile = isFile;
    item.parent = parent;
    const int index = addNode(item);
    if (isFile)
        return;
    ++nodeCount_;
    Node todo;
    todo.key = QStringLiteral("TODO:") + QString::number(nodeCount_);
    todo.text = QStringLiteral("Unexpanded");
    todo.placeholder = true;
    todo.parent = index;
    addNode(todo);
}

void frmFilesAndDirectoriesLogic::addItems(int parent, const QString& folder) {
    const QDir dir(folder);
    if (!dir.exists())
        return;
    const QFileInfoList items = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot,
                                                  QDir::DirsFirst | QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& info : items)
        addItem(parent, info.absoluteFilePath(), info.fileName(), !info.isDir());
}

void frmFilesAndDirectoriesLogic::Form_Load(const QStringList& topLevel) {
    nodes_.clear();
    roots_.clear();
    nodeCount_ = 0;
    selectedPath_.clear();
    selectEnabled_ = true;
    const QStringList places =
        topLevel.isEmpty() ? QStringList{QDir::rootPath(), QDir::homePath()} : topLevel;
    for (const QString& place : places) {
        const QFileInfo info(place);
        QString text = info.fileName();
        if (text.isEmpty())
            text = place;
        addItem(-1, place, text, !info.isDir());
    }
}

QString frmFilesAndDirectoriesLogic::PathOf(int node) const {
    if (node < 0 || node >= nodes_.size())
        return {};
    const QString& key = nodes_.at(node).key;
    return key.mid(key.indexOf(QLatin1Char(':')) + 1);
}

bool frmFilesAndDirectoriesLogic::NodeExpand(int node) {
    if (node < 0 || node >= nodes_.size() || nodes_.at(node).children.isEmpty())
        return false;
    const int first = nodes_.at(node).children.first();
    if (!nodes_.at(first).key.startsWith(QLatin1String("TODO:")))
        return false;
    nodes_[first].removed = true;
    nodes_[node].children.removeFirst();
    addItems(node, PathOf(node));
    return true;
}

void frmFilesAndDirectoriesLogic::SelectedNodeChanged(int node) {
    if (node < 0 || node >= nodes_.size() || nodes_.at(node).placeholder)
        return;
    selectedPath_ = PathOf(node);
    selectEnabled_ = !nodes_.at(node).isFile;
}

std::optional<QString> frmFilesAndDirectoriesLogic::cmdSelectFolder_Click() const {
    if (CalledBy != QLatin1String("frmSettings") && CalledBy != QLatin1String("frmWizard"))
        return std::nullopt;
    if (selectedPath_.isEmpty() || !selectEnabled_)
        return std::nullopt;
    QString path = selectedPath_;
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}
