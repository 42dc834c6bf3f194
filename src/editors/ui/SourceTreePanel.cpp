#include "editors/ui/SourceTreePanel.h"

#include "controls/ui/SystemIconRegistry.h"
#include "core/ui/LanguageBinding.h"
#include "editors/ui/EditorPickers.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

SourceTreePanel::SourceTreePanel(SourceFileList& list, QWidget* parent) : QWidget(parent), list_(list) {
    tvBackupList = new QTreeWidget(this);
    tvBackupList->setObjectName(QStringLiteral("tvBackupList"));
    tvBackupList->setHeaderHidden(true);
    tvBackupList->setRootIsDecorated(false);
    tvBackupList->setColumnCount(1);
    tvBackupList->setSelectionMode(QAbstractItemView::SingleSelection);
    tvBackupList->setIconSize(QSize(16, 16));
    tvBackupList->setUniformRowHeights(true); // one line each: long lists lay out at once
    // The column is as wide as the longest path (a wider list scrolls sideways). The panel
    // keeps that width itself as rows come and go: a header that measures its rows on
    // every change would take longer the longer the list.
    tvBackupList->header()->setSectionResizeMode(QHeaderView::Interactive);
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

QIcon SourceTreePanel::iconFor(const QString& path) {
    if (!QFileInfo::exists(path)) {
        if (missingIcon_.isNull())
            missingIcon_ = style()->standardIcon(QStyle::SP_MessageBoxQuestion);
        return missingIcon_;
    }
    return SystemIconRegistry::instance().iconForPath(path);
}

QTreeWidgetItem* SourceTreePanel::makeItem(const SourceEntry& entry) {
    auto* item = new QTreeWidgetItem(QStringList{entry.path});
    item->setIcon(0, iconFor(entry.path));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(0, entry.checked ? Qt::Checked : Qt::Unchecked);
    item->setForeground(
        0, palette().brush(entry.checked ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    return item;
}

int SourceTreePanel::textWidth(const QString& path) {
    // The sum of the characters' advances, each measured once: measuring every path whole
    // would take seconds for a long list. The advances are summed unrounded, as the text is
    // laid out (rounded ones fall short by up to half a pixel a character, a column short of
    // a long path). Kerning may take a pixel or two off the real width, which the margins of
    // fitColumn cover.
    const QFontMetricsF metrics(tvBackupList->font(), tvBackupList);
    qreal width = 0;
    for (const QChar c : path) {
        if (c.isSurrogate())
            return int(std::ceil(metrics.horizontalAdvance(path)));
        auto it = advances_.constFind(c.unicode());
        if (it == advances_.constEnd())
            it = advances_.insert(c.unicode(), metrics.horizontalAdvance(c));
        width += it.value();
    }
    return int(std::ceil(width));
}

void SourceTreePanel::fitColumn() {
    // Tick box, icon and the item's margins beside the text.
    const QStyle* st = tvBackupList->style();
    const int beside = st->pixelMetric(QStyle::PM_IndicatorWidth) + tvBackupList->iconSize().width() +
                       6 * (st->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1) + 4;
    const int widest = textWidths_.empty() ? 0 : *textWidths_.rbegin();
    tvBackupList->header()->resizeSection(0, widest + beside);
}

void SourceTreePanel::showSelection() {
    const QSignalBlocker block(tvBackupList);
    const int selected = list_.selected();
    tvBackupList->setCurrentItem(selected >= 0 ? tvBackupList->topLevelItem(selected) : nullptr);
}

void SourceTreePanel::Refresh() {
    {
        const QSignalBlocker block(tvBackupList);
        tvBackupList->clear();
        textWidths_.clear();
        advances_.clear(); // the font may have changed since
        QList<QTreeWidgetItem*> items;
        items.reserve(list_.count());
        for (const SourceEntry& e : list_.entries()) {
            items.append(makeItem(e));
            textWidths_.insert(textWidth(e.path));
        }
        tvBackupList->addTopLevelItems(items);
    }
    fitColumn();
    showSelection();
    tvBackupList->horizontalScrollBar()->setValue(0);
}

void SourceTreePanel::AddPaths(const QStringList& paths) {
    const int before = list_.count();
    bool added = false;
    for (const QString& path : paths)
        added = list_.StickIconOntoListView(path) || added;
    if (tvBackupList->topLevelItemCount() != before) {
        Refresh(); // the tree no longer matches the list: show it whole
    } else if (added) {
        // Only the new entries get rows; the rows above them stay as they are.
        QList<QTreeWidgetItem*> items;
        for (int i = before; i < list_.count(); ++i) {
            items.append(makeItem(list_.entries().at(i)));
            textWidths_.insert(textWidth(list_.entries().at(i).path));
        }
        {
            const QSignalBlocker block(tvBackupList);
            tvBackupList->addTopLevelItems(items);
        }
        fitColumn();
        showSelection();
    }
    tvBackupList->horizontalScrollBar()->setValue(0);
    if (added)
        cmdRemove->setEnabled(true);
}

void SourceTreePanel::cmdAdd_Click() {
    mnuSelectSource->popup(cmdAdd->mapToGlobal(QPoint(0, cmdAdd->height())));
}

void SourceTreePanel::cmdRemove_Click() {
    const int index = list_.selected();
    const QString path = index >= 0 && index < list_.count() ? list_.entries().at(index).path : QString();
    if (!list_.RemoveSelected())
        return;
    if (tvBackupList->topLevelItemCount() != list_.count() + 1) {
        Refresh();
    } else {
        // Only the removed entry's row goes; nothing is selected afterwards.
        {
            const QSignalBlocker block(tvBackupList);
            delete tvBackupList->takeTopLevelItem(index);
            tvBackupList->setCurrentItem(nullptr);
        }
        if (const auto width = textWidths_.find(textWidth(path)); width != textWidths_.end())
            textWidths_.erase(width);
        fitColumn();
    }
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
