/*
 * Builds the list of archive versions of one backup set. Form_Load(setName) fills logic.rows, and
 * fillList shows them in five columns. The selected row index is copied into logic.selectedRow
 * before the two restore buttons call the logic and on every selection change. On a selection
 * change, GetSelectedArchive(-1) also fills logic.kept for the label below the list. Each button's
 * logic call returns an Outcome, and only Close accepts the dialog.
 */
#include "restore/ui/frmVersions.h"

#include "core/Globals.h"
#include "core/clsLanguages.h"
#include "core/ui/LanguageBinding.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

frmVersions::frmVersions(const QString& setName, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      TranslatableControlList(QStringLiteral("frmVersions")) {
    setObjectName(QStringLiteral("frmVersions"));
    setWindowTitle(QStringLiteral("Backup versions"));

    lblException = new QLabel(QStringLiteral("Backup archives."), this);
    lblException->setObjectName(QStringLiteral("lblException"));
    QFont bold = lblException->font();
    bold.setBold(true);
    lblException->setFont(bold);
    Label1 = new QLabel(
        QStringLiteral(
            "Please select a backup archive to restore from (you cannot restore from email backups)."),
        this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    lvArchives = new QTreeWidget(this);
    lvArchives->setObjectName(QStringLiteral("lvArchives"));
    lvArchives->setRootIsDecorated(false);
    lvArchives->setHeaderLabels({QStringLiteral("Type"), QStringLiteral("Created Date"),
                                 QStringLiteral("Details"), QStringLiteral("Compression"),
                                 QStringLiteral("Encryption")});
    lvArchives->setSelectionMode(QAbstractItemView::SingleSelection);
    lvArchives->setMinimumSize(640, 220);
    // Every column stays in view: the folder column takes what the others leave and shows
    // a long folder shortened in its middle (whole in its tip).
    lvArchives->header()->setStretchLastSection(false);
    // Every column sizes to its content except Details, which stretches. With no last-section
    // stretch, the columns never push past the view.
    lvArchives->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    lvArchives->header()->setSectionResizeMode(2, QHeaderView::Stretch);
    lvArchives->setTextElideMode(Qt::ElideMiddle);
    lblKept = new QLabel(this);
    lblKept->setObjectName(QStringLiteral("lblKept"));
    lblKept->setWordWrap(true);
    lblKept->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblKept->hide();
    cmdRestoreToNewLocation = new QPushButton(QStringLiteral("Restore to New Location"), this);
    cmdRestoreToNewLocation->setObjectName(QStringLiteral("cmdRestoreToNewLocation"));
    cmdContinue = new QPushButton(QStringLiteral("Restore to Previous Location"), this);
    cmdContinue->setObjectName(QStringLiteral("cmdContinue"));
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdRestoreToNewLocation);
    buttons->addWidget(cmdContinue);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblException);
    layout->addWidget(Label1);
    layout->addWidget(lvArchives, 1);
    layout->addWidget(lblKept);
    layout->addLayout(buttons);

    addControl(LanguageBinding::label(QStringLiteral("lblException"), lblException));
    addControl(LanguageBinding::label(QStringLiteral("Label1"), Label1));
    addControl(LanguageBinding::listView(QStringLiteral("lvArchives"), lvArchives));
    // lstPass is registered by name only, with no widget.
    addControl(LanguageBinding::untranslated(QStringLiteral("ListBox"), QStringLiteral("lstPass")));
    addControl(
        LanguageBinding::commandButton(QStringLiteral("cmdRestoreToNewLocation"), cmdRestoreToNewLocation));
    addControl(LanguageBinding::commandButton(QStringLiteral("cmdContinue"), cmdContinue));
    addControl(LanguageBinding::commandButton(QStringLiteral("cmdCancel"), cmdCancel));

    // The selection is copied before the logic call so the logic sees the row now selected. Cancel
    // does not need it.
    connect(cmdContinue, &QPushButton::clicked, this, [this] {
        syncSelection();
        act(logic.cmdContinue_Click());
    });
    connect(cmdRestoreToNewLocation, &QPushButton::clicked, this, [this] {
        syncSelection();
        act(logic.cmdRestoreToNewLocation_Click());
    });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { act(logic.cmdCancel_Click()); });
    connect(lvArchives, &QTreeWidget::itemSelectionChanged, this, &frmVersions::showSelected);

    Languages.ChangeLanguage(*this, CurrentLanguage);
    logic.Form_Load(setName);
    fillList();
    // Wide enough for every cell in full where the screen allows, and resizable.
    setSizeGripEnabled(true);
    // Example: a frame of 1 and a scroll bar of 15 give 17. Columns wanting 700 bring this to 717,
    // and margins of 11 and 11 to 739. That is raised to the floor of 760. On a 1920-wide screen
    // the cap is 1728, and it never falls below 760.
    int columns = 2 * lvArchives->frameWidth() + lvArchives->verticalScrollBar()->sizeHint().width();
    const QAbstractItemView* view = lvArchives;
    for (int c = 0; c < lvArchives->columnCount(); ++c)
        columns += std::max(view->sizeHintForColumn(c), lvArchives->header()->sectionSizeHint(c));
    const QMargins margins = layout->contentsMargins();
    int width = std::max(760, columns + margins.left() + margins.right());
    if (const QScreen* shown = screen())
        width = std::min(width, std::max(760, shown->availableGeometry().width() * 9 / 10));
    resize(width, std::max(340, sizeHint().height()));
}

void frmVersions::fillList() {
    lvArchives->clear();
    for (const frmVersionsLogic::Row& row : logic.rows) {
        auto* item = new QTreeWidgetItem(
            QStringList{row.type, row.created, row.details, row.compression, row.encryption});
        // The tooltip shows the whole Details text when the cell shortens it in its middle.
        item->setToolTip(2, row.details);
        lvArchives->addTopLevelItem(item);
    }
}

void frmVersions::syncSelection() {
    const QList<QTreeWidgetItem*> chosen = lvArchives->selectedItems();
    // With nothing selected, selectedRow is -1.
    logic.selectedRow = chosen.isEmpty() ? -1 : lvArchives->indexOfTopLevelItem(chosen.first());
}

void frmVersions::showSelected() {
    syncSelection();
    QString text;
    // The reason is read only with a selection. An empty text hides the label.
    if (logic.selectedRow >= 0) {
        logic.GetSelectedArchive(-1);
        text = logic.kept;
    }
    lblKept->setText(text);
    lblKept->setVisible(!text.isEmpty());
}

void frmVersions::act(frmVersionsLogic::Outcome outcome) {
    // Any other outcome leaves the dialog open.
    if (outcome == frmVersionsLogic::Outcome::Close)
        accept();
}
