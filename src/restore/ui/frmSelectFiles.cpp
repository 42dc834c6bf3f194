/*
 * Builds the checklist of files to restore for the version named in the hand-over. The ticks live
 * in logic.rows and the tree mirrors them by position. fillList builds the items once after
 * Form_Load. pullTicks copies the user's ticks into the rows before each logic call, and pushTicks
 * copies them back after the select buttons. Ok accepts only when the logic's check passes, and
 * Cancel always accepts.
 */
#include "restore/ui/frmSelectFiles.h"

#include "core/Globals.h"
#include "core/clsLanguages.h"
#include "core/ui/LanguageBinding.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

// The window has minimize and maximize buttons but no close box.
frmSelectFiles::frmSelectFiles(const RestoreHandOver& handOver, QWidget* parent)
    : QDialog(parent,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint),
      TranslatableControlList(QStringLiteral("frmSelectFiles")) {
    setObjectName(QStringLiteral("frmSelectFiles"));
    setWindowTitle(QStringLiteral("Select the files you would like to restore"));

    List1 = new QTreeWidget(this);
    List1->setObjectName(QStringLiteral("List1"));
    List1->setRootIsDecorated(false);
    List1->setHeaderLabels({QStringLiteral("File")});
    List1->setUniformRowHeights(true);
    cmdSelectAll = new QPushButton(QStringLiteral("Select All"), this);
    cmdSelectAll->setObjectName(QStringLiteral("cmdSelectAll"));
    cmdSelInv = new QPushButton(QStringLiteral("Select Inverse"), this);
    cmdSelInv->setObjectName(QStringLiteral("cmdSelInv"));
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdOK = new QPushButton(QStringLiteral("Ok"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    // Enter starts the restore; another button takes it only while it has the focus.
    cmdOK->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdSelectAll);
    buttons->addWidget(cmdSelInv);
    buttons->addStretch();
    buttons->addWidget(cmdCancel);
    buttons->addWidget(cmdOK);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(List1, 1);
    layout->addLayout(buttons);

    addControl(LanguageBinding::listView(QStringLiteral("List1"), List1));
    addControl(LanguageBinding::commandButton(QStringLiteral("cmdSelectAll"), cmdSelectAll));
    addControl(LanguageBinding::commandButton(QStringLiteral("cmdSelInv"), cmdSelInv));
    addControl(LanguageBinding::commandButton(QStringLiteral("cmdCancel"), cmdCancel));
    addControl(LanguageBinding::commandButton(QStringLiteral("cmdOK"), cmdOK));

    // Ticks are pulled before and pushed after, so ticks the user set by hand are not lost when
    // the logic recomputes them.
    connect(cmdSelectAll, &QPushButton::clicked, this, [this] {
        pullTicks();
        logic.cmdSelectAll_Click();
        pushTicks();
    });
    connect(cmdSelInv, &QPushButton::clicked, this, [this] {
        pullTicks();
        logic.cmdSelInv_Click();
        pushTicks();
    });
    // Cancel also accepts, so the dialog's result is Accepted either way.
    connect(cmdCancel, &QPushButton::clicked, this, [this] { accept(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] {
        pullTicks();
        if (logic.cmdOK_Click())
            accept();
    });

    Languages.ChangeLanguage(*this, CurrentLanguage);
    // The hand-over is set before Form_Load, which reads the list of the version it names.
    // fillList then shows the rows as Form_Load left them.
    logic.setHandOver(handOver);
    logic.Form_Load();
    fillList();
    resize(720, 460);
}

void frmSelectFiles::fillList() {
    List1->clear();
    // The items are collected first and added in one call instead of one at a time.
    QList<QTreeWidgetItem*> items;
    items.reserve(logic.rows.size());
    for (const frmSelectFilesLogic::Row& row : logic.rows) {
        auto* item = new QTreeWidgetItem(QStringList{row.text});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, row.checked ? Qt::Checked : Qt::Unchecked);
        items.append(item);
    }
    List1->addTopLevelItems(items);
}

void frmSelectFiles::pullTicks() {
    // Both loops stop at the shorter of the tree and the rows, so a count mismatch copies only the
    // common leading part.
    for (int i = 0; i < List1->topLevelItemCount() && i < logic.rows.size(); ++i)
        logic.rows[i].checked = List1->topLevelItem(i)->checkState(0) == Qt::Checked;
}

void frmSelectFiles::pushTicks() {
    for (int i = 0; i < List1->topLevelItemCount() && i < logic.rows.size(); ++i)
        List1->topLevelItem(i)->setCheckState(0, logic.rows[i].checked ? Qt::Checked : Qt::Unchecked);
}

void frmSelectFiles::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The single column is set to the viewport's width so file names fill the list.
    List1->header()->resizeSection(0, List1->viewport()->width());
}

void frmSelectFiles::reject() {
    // Escape takes the same path as clicking Cancel.
    cmdCancel->click();
}

void frmSelectFiles::closeEvent(QCloseEvent* event) {
    // No close box: the window's own buttons close it, and the program at its end.
    if (event->spontaneous())
        event->ignore();
    else
        event->accept();
}
