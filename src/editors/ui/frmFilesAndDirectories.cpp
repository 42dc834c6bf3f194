#include "editors/ui/frmFilesAndDirectories.h"

#include "controls/ui/cVBALSysImageList.h"
#include "controls/ui/modSkin.h"
#include "core/Globals.h"
#include "core/clsLanguages.h"
#include "core/ui/LanguageBinding.h"
#include "editors/ui/EditorUi.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
constexpr int kNodeRole = Qt::UserRole + 1;
}

frmFilesAndDirectories::frmFilesAndDirectories(const QString& calledBy, QWidget* parent,
                                               const QStringList& topLevel)
    : QDialog(parent), TranslatableControlList(QStringLiteral("frmFilesAndDirectories")) {
    setObjectName(QStringLiteral("frmFilesAndDirectories"));
    setWindowTitle(QStringLiteral("Browse for folder."));
    EditorUi::NoCloseBox(this);
    resize(380, 440);

    tvwDirs = new QTreeWidget(this);
    tvwDirs->setObjectName(QStringLiteral("tvwDirs"));
    tvwDirs->setHeaderHidden(true);
    tvwDirs->setIconSize(QSize(16, 16));
    cmdSelectFolder = new QPushButton(QStringLiteral("Select"), this);
    cmdSelectFolder->setObjectName(QStringLiteral("cmdSelectFolder"));
    cmdSelectFolder->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdSelectFolder);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tvwDirs, 1);
    layout->addLayout(buttons);

    addControl(LanguageBinding::untranslated(QStringLiteral("TreeView"), QStringLiteral("tvwDirs")));
    addControl(LanguageBinding::commandButton(QStringLiteral("cmdSelectFolder"), cmdSelectFolder));
    addControl(LanguageBinding::commandButton(QStringLiteral("cmdCancel"), cmdCancel));

    connect(tvwDirs, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem* item) { tvwDirs_NodeExpand(item); });
    connect(tvwDirs, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (!item)
            return;
        logic.SelectedNodeChanged(item->data(0, kNodeRole).toInt());
        cmdSelectFolder->setEnabled(logic.selectEnabled());
    });
    connect(cmdSelectFolder, &QPushButton::clicked, this, [this] { cmdSelectFolder_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Load
    Languages.ChangeLanguage(*this, CurrentLanguage);
    logic.CalledBy = calledBy;
    logic.Form_Load(topLevel);
    addChildren(nullptr, logic.roots());
    modSkin::SkinBlock(this);
}

void frmFilesAndDirectories::addChildren(QTreeWidgetItem* parent, const QList<int>& nodes) {
    cVBALSysImageList images;
    images.setIconSizeX(16);
    images.setIconSizeY(16);
    images.Create();
    for (const int n : nodes) {
        const auto& node = logic.nodes().at(n);
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tvwDirs);
        item->setText(0, node.text);
        item->setData(0, kNodeRole, n);
        if (!node.placeholder)
            item->setIcon(0, images.ItemCopyOfIcon(images.ItemIndex(logic.PathOf(n), true)));
        addChildren(item, node.children);
    }
}

void frmFilesAndDirectories::tvwDirs_NodeExpand(QTreeWidgetItem* item) {
    const int node = item->data(0, kNodeRole).toInt();
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    if (logic.NodeExpand(node)) {
        const QSignalBlocker block(tvwDirs);
        qDeleteAll(item->takeChildren());
        addChildren(item, logic.nodes().at(node).children);
    }
    QGuiApplication::restoreOverrideCursor();
}

QTreeWidgetItem* frmFilesAndDirectories::itemOfNode(int node) const {
    QList<QTreeWidgetItem*> pending;
    for (int i = 0; i < tvwDirs->topLevelItemCount(); ++i)
        pending << tvwDirs->topLevelItem(i);
    while (!pending.isEmpty()) {
        QTreeWidgetItem* item = pending.takeFirst();
        if (item->data(0, kNodeRole).toInt() == node)
            return item;
        for (int i = 0; i < item->childCount(); ++i)
            pending << item->child(i);
    }
    return nullptr;
}

void frmFilesAndDirectories::cmdSelectFolder_Click() {
    chosen = logic.cmdSelectFolder_Click();
    accept();
}

std::optional<QString> frmFilesAndDirectories::Pick(const QString& calledBy, QWidget* parent) {
    frmFilesAndDirectories picker(calledBy, parent);
    if (picker.exec() != QDialog::Accepted)
        return std::nullopt;
    return picker.chosen;
}
