#include "editors/ui/frmFTPBrowse.h"

#include "controls/ui/SystemIconRegistry.h"
#include "controls/ui/modSkin.h"
#include "core/Globals.h"
#include "core/clsLanguages.h"
#include "core/ui/LanguageBinding.h"
#include "editors/EditorGlobals.h"
#include "editors/ui/frmFTPNewFolder.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

frmFTPBrowse::frmFTPBrowse(const frmFTPBrowseLogic::Connection& connection, QWidget* parent)
    : QDialog(parent), TranslatableControlList(QStringLiteral("frmFTPBrowse")) {
    setObjectName(QStringLiteral("frmFTPBrowse"));
    setWindowTitle(QStringLiteral("Select FTP folder..."));

    lblPrompt = new QLabel(QStringLiteral("Please select the FTP destination folder:"), this);
    lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setRootIsDecorated(false);
    ListView1->setColumnCount(3);
    ListView1->setHeaderLabels(
        {QStringLiteral("File Name"), QStringLiteral("File Size (bytes)"), QStringLiteral("Last Modified")});
    ListView1->setIconSize(QSize(16, 16));
    // The size and date columns are half as wide as the name column, and wide enough
    // for a whole date and time.
    const int dateWidth =
        ListView1->fontMetrics().horizontalAdvance(QStringLiteral("30/12/2026 23:59:59")) + 24;
    ListView1->setMinimumSize(4 * dateWidth + 20, 260);
    ListView1->header()->resizeSection(0, 2 * dateWidth);
    ListView1->header()->resizeSection(1, dateWidth);
    ListView1->header()->resizeSection(2, dateWidth);
    cmdMKDIR = new QPushButton(QStringLiteral("New"), this);
    cmdMKDIR->setObjectName(QStringLiteral("cmdMKDIR"));
    cmdSelect = new QPushButton(QStringLiteral("Ok"), this);
    cmdSelect->setObjectName(QStringLiteral("cmdSelect"));
    cmdSelect->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    stBar = new QLabel(this);
    stBar->setObjectName(QStringLiteral("stBar"));
    stBar->setFrameShape(QFrame::StyledPanel);
    stBar->setFrameShadow(QFrame::Sunken);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setSingleShot(true);
    Timer1->setInterval(100);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdMKDIR);
    buttons->addStretch(1);
    buttons->addWidget(cmdSelect);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblPrompt);
    layout->addWidget(ListView1, 1);
    layout->addLayout(buttons);
    layout->addWidget(stBar);

    addControl(LanguageBinding::label(QStringLiteral("lblPrompt"), lblPrompt));
    addControl(LanguageBinding::listView(QStringLiteral("ListView1"), ListView1));
    addControl(LanguageBinding::commandButton(QStringLiteral("cmdMKDIR"), cmdMKDIR));
    addControl(LanguageBinding::commandButton(QStringLiteral("cmdSelect"), cmdSelect));
    addControl(LanguageBinding::commandButton(QStringLiteral("cmdCancel"), cmdCancel));

    connect(&logic, &frmFTPBrowseLogic::rowsChanged, this, [this] { showRows(); });
    connect(&logic, &frmFTPBrowseLogic::statusChanged, stBar, &QLabel::setText);
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        logic.ListView1_DblClick(ListView1->indexOfTopLevelItem(item));
    });
    connect(cmdMKDIR, &QPushButton::clicked, this, [this] { cmdMKDIR_Click(); });
    connect(cmdSelect, &QPushButton::clicked, this, [this] { cmdSelect_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    connect(Timer1, &QTimer::timeout, this, [this] {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        logic.Start();
        QGuiApplication::restoreOverrideCursor();
    });

    // Load
    Languages.ChangeLanguage(*this, CurrentLanguage);
    setWindowTitle(AppTitle + Languages.getMessages(QStringLiteral("MSG_BROWSE")));
    loaded_ = logic.Form_Load(connection);
    if (loaded_)
        Timer1->start();
    modSkin::SkinBlock(this);
}

std::optional<QString> frmFTPBrowse::Browse(const frmFTPBrowseLogic::Connection& connection,
                                            QWidget* parent) {
    frmFTPBrowse browser(connection, parent);
    if (!browser.loaded())
        return std::nullopt;
    if (browser.exec() != QDialog::Accepted || browser.chosenFolder().isEmpty())
        return std::nullopt;
    return browser.chosenFolder();
}

void frmFTPBrowse::showRows() {
    ListView1->clear();
    auto& icons = SystemIconRegistry::instance();
    for (const frmFTPBrowseLogic::Row& r : logic.rows()) {
        auto* item = new QTreeWidgetItem(ListView1, QStringList{r.text, r.size, r.modified});
        item->setData(0, Qt::UserRole, r.icon);
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        switch (r.icon) {
        case 1:
            item->setIcon(0, style()->standardIcon(QStyle::SP_FileDialogToParent));
            break;
        case 2:
            item->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
            break;
        case 3:
            item->setIcon(0, icons.iconForName(QStringLiteral("a.txt")));
            break;
        default:
            item->setIcon(0, icons.iconForName(r.text));
            break;
        }
    }
}

int frmFTPBrowse::selectedRow() const {
    QTreeWidgetItem* item = ListView1->currentItem();
    return item && item->isSelected() ? ListView1->indexOfTopLevelItem(item) : -1;
}

void frmFTPBrowse::cmdMKDIR_Click() {
    const QString name = frmFTPNewFolder::Ask(this);
    logic.cmdMKDIR_Click(name);
}

void frmFTPBrowse::cmdSelect_Click() {
    if (ended_)
        return;
    ended_ = true;
    chosen_ = logic.cmdSelect_Click(selectedRow());
    Timer1->stop();
    QDialog::accept();
}

void frmFTPBrowse::cmdCancel_Click() {
    if (ended_)
        return;
    ended_ = true;
    Timer1->stop();
    logic.cmdCancel_Click();
    QDialog::reject();
}

void frmFTPBrowse::reject() {
    cmdCancel_Click();
}

void frmFTPBrowse::closeEvent(QCloseEvent* event) {
    cmdCancel_Click();
    event->accept();
}
