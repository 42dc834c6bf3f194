#include "editors/ui/SourceTreePanel.h"

#include "controls/ui/SystemIconRegistry.h"
#include "core/ui/LanguageBinding.h"
#include "editors/ui/EditorPickers.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

SourceTreePanel::SourceTreePanel(SourceFileList& list, QWidget* parent) : QWidget(parent), list_(list) {
    tvBackupList = new QTreeWidget(this);
    tvBackupList->setObjectName(QStringLiteral("tvBackupList"));
    tvBackupList->setHeaderHidden(true);
    tvBackupList->setRootIsDecorated(false);
    tvBackupList->setColumnCount(1);
    tvBackupList->setSelectionMode(QAbstractItemView::SingleSelection);
    tvBackupList->setIconSize(QSize(16, 16));
    tvBackupList->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tvBackupList->header()->setStretchLastSection(false);
    tvBackupList->setAcceptDrops(true);
    tvBackupList->viewport()->setAcceptDrops(true);
    tvBackupList->viewport()->installEventFilter(this);

    cmdAdd = new QPushButton(QStringLiteral("Add"), this);
    cmdAdd->setObjectName(QStringLiteral("cmdAdd"));
    cmdRemove = new QPushButton(QStringLiteral("Remove"), this);
    cmdRemove->setObjectName(QStringLiteral("cmdRemove"));

    mnuSelectSource = new QMenu(QStringLiteral("mnuSelectSource"), this);
    mnuSelectSource->setObjectName(QStringLiteral("mnuSelectSource"));
    mnuFolder = mnuSelectSource->addAction(QStringLiteral("Fol&der..."));
    mnuFolder->setObjectName(QStringLiteral("mnuFolder"));
    mnuFiles = mnuSelectSource->addAction(QStringLiteral("&Files..."));
    mnuFiles->setObjectName(QStringLiteral("mnuFiles"));

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(cmdAdd);
    buttons->addWidget(cmdRemove);
    buttons->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tvBackupList, 1);
    layout->addLayout(buttons);

    connect(cmdAdd, &QPushButton::clicked, this, [this] { cmdAdd_Click(); });
    connect(cmdRemove, &QPushButton::clicked, this, [this] { cmdRemove_Click(); });
    connect(mnuFolder, &QAction::triggered, this, [this] { mnuFolder_Click(); });
    connect(mnuFiles, &QAction::triggered, this, [this] { mnuFiles_Click(); });
    connect(tvBackupList, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
        const int index = tvBackupList->indexOfTopLevelItem(item);
        const bool on = item->checkState(0) == Qt::Checked;
        if (index < 0 || index >= list_.count() || list_.entries().at(index).checked == on)
            return;
        list_.SetChecked(index, on);
        paintEntry(index);
    });
    connect(tvBackupList, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        list_.select(item ? tvBackupList->indexOfTopLevelItem(item) : -1);
    });
    Refresh();
}

void SourceTreePanel::RegisterControls(TranslatableControlList& window) {
    window.addControl(
        LanguageBinding::untranslated(QStringLiteral("TreeView"), QStringLiteral("tvBackupList")));
    window.addControl(LanguageBinding::commandButton(QStringLiteral("cmdAdd"), cmdAdd));
    window.addControl(LanguageBinding::commandButton(QStringLiteral("cmdRemove"), cmdRemove));
    window.addControl(LanguageBinding::menu(QStringLiteral("mnuFolder"), mnuFolder));
    window.addControl(LanguageBinding::menu(QStringLiteral("mnuFiles"), mnuFiles));
}

void SourceTreePanel::paintEntry(int index) {
    QTreeWidgetItem* item = tvBackupList->topLevelItem(index);
    if (!item)
        return;
    const bool on = list_.entries().at(index).checked;
    const QSignalBlocker block(tvBackupList);
    item->setForeground(0, palette().brush(on ? QPalette::Active : QPalette::Disabled, QPalette::Text));
}

void SourceTreePanel::Refresh() {
    {
        const QSignalBlocker block(tvBackupList);
        tvBackupList->clear();
        for (const SourceEntry& e : list_.entries()) {
            auto* item = new QTreeWidgetItem(tvBackupList, QStringList{e.path});
            const QFileInfo info(e.path);
            const QIcon icon = info.exists() ? SystemIconRegistry::instance().iconForPath(e.path)
                                             : style()->standardIcon(QStyle::SP_MessageBoxQuestion);
            item->setIcon(0, icon);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setCheckState(0, e.checked ? Qt::Checked : Qt::Unchecked);
        }
        if (list_.selected() >= 0)
            tvBackupList->setCurrentItem(tvBackupList->topLevelItem(list_.selected()));
    }
    for (int i = 0; i < list_.count(); ++i)
        paintEntry(i);
    tvBackupList->horizontalScrollBar()->setValue(0);
}

void SourceTreePanel::AddPaths(const QStringList& paths) {
    bool added = false;
    for (const QString& path : paths)
        added = list_.StickIconOntoListView(path) || added;
    Refresh();
    if (added)
        cmdRemove->setEnabled(true);
}

void SourceTreePanel::cmdAdd_Click() {
    mnuSelectSource->popup(cmdAdd->mapToGlobal(QPoint(0, cmdAdd->height())));
}

void SourceTreePanel::cmdRemove_Click() {
    if (!list_.RemoveSelected())
        return;
    Refresh();
    if (list_.isEmpty())
        cmdRemove->setEnabled(false);
}

void SourceTreePanel::mnuFiles_Click() {
    const QStringList files = EditorPickers::OpenFiles(window());
    if (!files.isEmpty())
        AddPaths(files);
}

void SourceTreePanel::mnuFolder_Click() {
    const QString folder = EditorPickers::BrowseForFolder(window());
    if (!folder.isEmpty())
        AddPaths({folder});
}

bool SourceTreePanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tvBackupList->viewport()) {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (drag->mimeData()->hasUrls()) {
                drag->acceptProposedAction();
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            QStringList paths;
            for (const QUrl& url : drop->mimeData()->urls())
                if (url.isLocalFile())
                    paths << url.toLocalFile();
            if (!paths.isEmpty()) {
                AddPaths(paths);
                drop->acceptProposedAction();
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
