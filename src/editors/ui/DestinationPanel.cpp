/*
 * Shows a `DestinationList` as a two-column tree with add, details and remove buttons. The list is
 * the model: the panel draws its rows and selection, writes tree selection changes back through
 * `select`, and rebuilds the tree with `Refresh` after an accepted dialog or a removal. Adding
 * opens a menu of folder, FTP and e-mail destinations, and each kind's dialog edits the same list.
 * The editor kind decides whether the dialogs receive version lines and a set name, and it gates
 * e-mail adds through `EmailGuard`.
 */
#include "editors/ui/DestinationPanel.h"

#include "core/BackupSet.h"
#include "core/ui/LanguageBinding.h"
#include "editors/frmSettingsLogic.h"
#include "editors/ui/frmAddFTP.h"
#include "editors/ui/frmEmailAdd.h"
#include "editors/ui/frmLanAdd.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

// `list_` is held by reference and must outlive the panel. The final `Refresh` draws the rows the
// list already holds.
DestinationPanel::DestinationPanel(DestinationList& list, DestinationCommands::Editor editor, QWidget* parent)
    : QWidget(parent), list_(list), editor_(editor) {
    lvDestinations = new QTreeWidget(this);
    lvDestinations->setObjectName(QStringLiteral("lvDestinations"));
    lvDestinations->setRootIsDecorated(false);
    lvDestinations->setColumnCount(2);
    lvDestinations->setHeaderLabels({QStringLiteral("Destination"), QStringLiteral("Details")});
    lvDestinations->header()->resizeSection(0, 140);
    lvDestinations->setSelectionMode(QAbstractItemView::SingleSelection);

    cmdAddNewDest = new QPushButton(QStringLiteral("Add New Destination"), this);
    cmdAddNewDest->setObjectName(QStringLiteral("cmdAddNewDest"));
    cmdDestDetails = new QPushButton(QStringLiteral("Details"), this);
    cmdDestDetails->setObjectName(QStringLiteral("cmdDestDetails"));
    cmdRemoveDest = new QPushButton(QStringLiteral("Remove"), this);
    cmdRemoveDest->setObjectName(QStringLiteral("cmdRemoveDest"));

    // The menu belongs to no menu bar and is shown only by `popup` from the add button.
    mnuSelectDest = new QMenu(QStringLiteral("mnuSelectDest"), this);
    mnuSelectDest->setObjectName(QStringLiteral("mnuSelectDest"));
    mnuLocalLANFolder = mnuSelectDest->addAction(QStringLiteral("Local or LAN folder"));
    mnuLocalLANFolder->setObjectName(QStringLiteral("mnuLocalLANFolder"));
    mnuFTPLocation = mnuSelectDest->addAction(QStringLiteral("FTP Location"));
    mnuFTPLocation->setObjectName(QStringLiteral("mnuFTPLocation"));
    mnuEmailAddress = mnuSelectDest->addAction(QStringLiteral("Email Address"));
    mnuEmailAddress->setObjectName(QStringLiteral("mnuEmailAddress"));

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(cmdAddNewDest);
    buttons->addWidget(cmdDestDetails);
    buttons->addWidget(cmdRemoveDest);
    buttons->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lvDestinations, 1);
    layout->addLayout(buttons);

    connect(cmdAddNewDest, &QPushButton::clicked, this, [this] { cmdAddNewDest_Click(); });
    connect(mnuLocalLANFolder, &QAction::triggered, this, [this] { mnuLocalLANFolder_Click(); });
    connect(mnuFTPLocation, &QAction::triggered, this, [this] { mnuFTPLocation_Click(); });
    connect(mnuEmailAddress, &QAction::triggered, this, [this] { mnuEmailAddress_Click(); });
    connect(cmdDestDetails, &QPushButton::clicked, this, [this] { cmdDestDetails_Click(); });
    connect(cmdRemoveDest, &QPushButton::clicked, this, [this] { cmdRemoveDest_Click(); });
    // A double-click on a row behaves exactly like the Details button.
    connect(lvDestinations, &QTreeWidget::itemDoubleClicked, this, [this] { cmdDestDetails_Click(); });
    // With single selection, the first selected item is the only one, and a cleared selection
    // reports -1.
    connect(lvDestinations, &QTreeWidget::itemSelectionChanged, this, [this] {
        const QList<QTreeWidgetItem*> items = lvDestinations->selectedItems();
        list_.select(items.isEmpty() ? -1 : lvDestinations->indexOfTopLevelItem(items.first()));
    });
    Refresh();
}

void DestinationPanel::RegisterControls(TranslatableControlList& window) {
    window.addControl(LanguageBinding::listView(QStringLiteral("lvDestinations"), lvDestinations));
    window.addControl(LanguageBinding::commandButton(QStringLiteral("cmdAddNewDest"), cmdAddNewDest));
    window.addControl(LanguageBinding::commandButton(QStringLiteral("cmdDestDetails"), cmdDestDetails));
    window.addControl(LanguageBinding::commandButton(QStringLiteral("cmdRemoveDest"), cmdRemoveDest));
    window.addControl(LanguageBinding::menu(QStringLiteral("mnuLocalLANFolder"), mnuLocalLANFolder));
    window.addControl(LanguageBinding::menu(QStringLiteral("mnuFTPLocation"), mnuFTPLocation));
    window.addControl(LanguageBinding::menu(QStringLiteral("mnuEmailAddress"), mnuEmailAddress));
}

void DestinationPanel::Refresh() {
    // Blocking signals keeps `clear()` and the reselection from firing the selection handler,
    // which would otherwise write -1 into the list mid-rebuild and lose the selection.
    const QSignalBlocker block(lvDestinations);
    lvDestinations->clear();
    for (const DestinationRow& row : list_.rows())
        new QTreeWidgetItem(lvDestinations, QStringList{row.text, row.details});
    // Restores the list's selection. The selected index must lie within the rows just drawn.
    if (list_.selected() >= 0) {
        QTreeWidgetItem* item = lvDestinations->topLevelItem(list_.selected());
        lvDestinations->setCurrentItem(item);
        item->setSelected(true);
    }
}

void DestinationPanel::cmdAddNewDest_Click() {
    // Opens the menu just below the button's bottom-left corner.
    mnuSelectDest->popup(cmdAddNewDest->mapToGlobal(QPoint(0, cmdAddNewDest->height())));
}

void DestinationPanel::mnuLocalLANFolder_Click() {
    // Opens nothing when the list has no room. The dialog edits `list_` directly, and the tree is
    // redrawn only when the dialog is accepted.
    if (!DestinationCommands::RoomForAnother(list_))
        return;
    frmLanAdd dialog(&list_, window());
    dialog.logic.versionLines = versionLines();
    dialog.logic.setName = editedSetName();
    if (dialog.exec() == QDialog::Accepted)
        Refresh();
}

void DestinationPanel::mnuFTPLocation_Click() {
    if (!DestinationCommands::RoomForAnother(list_))
        return;
    frmAddFTP dialog(&list_, window());
    dialog.logic.versionLines = versionLines();
    dialog.logic.setName = editedSetName();
    if (dialog.exec() == QDialog::Accepted)
        Refresh();
}

void DestinationPanel::mnuEmailAddress_Click() {
    // E-mail also needs this editor's `EmailGuard`. Its dialog takes no version lines or set name.
    if (!DestinationCommands::RoomForAnother(list_) || !DestinationCommands::EmailGuard(editor_))
        return;
    frmEmailAdd dialog(&list_, window());
    if (dialog.exec() == QDialog::Accepted)
        Refresh();
}

// Does nothing on an empty list. `GetDestinationType(-1)` picks the dialog: 1 for folder, 2 for
// FTP, 3 for e-mail, and any other value opens nothing.
void DestinationPanel::cmdDestDetails_Click() {
    if (list_.count() == 0)
        return;
    // A generic lambda, so the same steps serve all three dialog types: load the row's values,
    // then clear the "New" flag so the dialog edits instead of adding.
    const auto open = [this](auto& dialog) {
        dialog.LoadDetails();
        dialog.chkNew->setChecked(false);
        if (dialog.exec() == QDialog::Accepted)
            Refresh();
    };
    switch (list_.GetDestinationType(-1)) {
    case 1: {
        frmLanAdd dialog(&list_, window());
        dialog.logic.versionLines = versionLines();
        dialog.logic.setName = editedSetName();
        open(dialog);
        break;
    }
    case 2: {
        frmAddFTP dialog(&list_, window());
        dialog.logic.versionLines = versionLines();
        dialog.logic.setName = editedSetName();
        open(dialog);
        break;
    }
    case 3: {
        frmEmailAdd dialog(&list_, window());
        open(dialog);
        break;
    }
    default:
        break;
    }
}

// Only the set editor passes the loaded set's name. The wizard passes an empty name.
QString DestinationPanel::editedSetName() const {
    return editor_ == DestinationCommands::Editor::Settings ? LoadedSet.ItemName : QString();
}

QStringList DestinationPanel::versionLines() const {
    // The set editor edits the loaded set; the wizard makes a new one.
    if (editor_ != DestinationCommands::Editor::Settings)
        return {};
    return frmSettingsLogic::VersionLines(LoadedSetText);
}

// Redraws only when a row was actually removed.
void DestinationPanel::cmdRemoveDest_Click() {
    if (list_.count() > 0 && list_.removeSelected())
        Refresh();
}
