/*
 * Builds the five-tab editor for the loaded backup set and runs its load, tab-switch and OK flow.
 * The constructor creates a tab strip over a stacked widget with one page per tab, fills the pages
 * through the shared SetEditorPages builders, registers the controls for translation, wires the
 * buttons and then calls Form_Load. Form_Load translates, copies the loaded set into logic.form
 * and pushes it onto the widgets; when the set is missing, invalid or throws VbError, it keeps a
 * message and leaves loaded_ false for ShowLoadError to report. readForm copies the widgets into
 * logic.form before every check or save.
 */
#include "editors/ui/frmSettings.h"

#include "controls/ui/modSkin.h"
#include "core/Globals.h"
#include "core/VbError.h"
#include "core/clsLanguages.h"
#include "core/ui/LanguageBinding.h"
#include "editors/ui/DestinationPanel.h"
#include "editors/ui/EditorUi.h"
#include "editors/ui/SourceTreePanel.h"
#include "editors/ui/frmTimeStampSettings.h"
#include "platform/MessageBox.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace {
QVBoxLayout* page(QWidget* w) {
    return new QVBoxLayout(w);
}
} // namespace

frmSettings::frmSettings(QWidget* parent)
    : QDialog(parent), TranslatableControlList(QStringLiteral("frmSettings")) {
    setObjectName(QStringLiteral("frmSettings"));
    setWindowTitle(QStringLiteral("Backup Item properties"));
    EditorUi::NoCloseBox(this);
    resize(640, 480);

    TSMenu = new QTabBar(this);
    TSMenu->setObjectName(QStringLiteral("TSMenu"));
    for (const char* tab :
         {"Backup Files", "Backup Locations", "Timestamps", "ZIP and Encryption", "Scheduling"})
        TSMenu->addTab(QString::fromLatin1(tab));
    TSMenu->setExpanding(false);
    pages = new QStackedWidget(this);
    pages->setFrameShape(QFrame::StyledPanel);
    // Five pages named pctStep2 to pctStep6 (i + 2), one per tab in the same order, so a tab index
    // is also the page index.
    for (int i = 0; i < 5; ++i) {
        auto* w = new QWidget(pages);
        w->setObjectName(QStringLiteral("pctStep%1").arg(i + 2));
        pctStep[static_cast<size_t>(i)] = w;
        pages->addWidget(w);
    }

    BuildFilesPage(pctStep[0], page(pctStep[0]), logic.sources);
    BuildDestinationsPage(pctStep[1], page(pctStep[1]), logic.destinations,
                          DestinationCommands::Editor::Settings);
    BuildTimestampsPage(pctStep[2], page(pctStep[2]));
    // The two backup-type options sit on the timestamps page but stay hidden; they only carry
    // logic.form.optBackupType between the form and the widgets, and they start on full backup.
    optBackupType[0] = new QRadioButton(QStringLiteral("F&ull Backup"), pctStep[2]);
    optBackupType[1] = new QRadioButton(QStringLiteral("&Incremental Backup"), pctStep[2]);
    optBackupType[0]->setObjectName(QStringLiteral("optBackupType0"));
    optBackupType[1]->setObjectName(QStringLiteral("optBackupType1"));
    optBackupType[0]->setChecked(true);
    optBackupType[0]->hide();
    optBackupType[1]->hide();
    BuildCompressionPage(pctStep[3], page(pctStep[3]));
    BuildSchedulingPage(pctStep[4], page(pctStep[4]));

    cmdOK = new QPushButton(QStringLiteral("Ok"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->addWidget(TSMenu);
    layout->addWidget(pages, 1);
    layout->addSpacing(8);
    layout->addLayout(buttons);

    using namespace LanguageBinding;
    // Registered in page order: the tab strip, the shared pages up to timestamps, the hidden
    // backup-type options, compression and scheduling, then the buttons.
    addControl(tabStrip(QStringLiteral("TSMenu"), TSMenu));
    RegisterFilesToTimestamps(*this);
    addControl(optionButton(QStringLiteral("optBackupType"), optBackupType[0], 0));
    addControl(optionButton(QStringLiteral("optBackupType"), optBackupType[1], 1));
    RegisterCompressionAndScheduling(*this);
    addControl(commandButton(QStringLiteral("cmdOK"), cmdOK));
    addControl(commandButton(QStringLiteral("cmdCancel"), cmdCancel));

    connect(TSMenu, &QTabBar::currentChanged, this, [this](int index) { TSMenu_Click(index); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    connect(cmdTimestampsSettings, &QPushButton::clicked, this, [this] { cmdTimestampsSettings_Click(); });

    // Runs last, once every widget exists and is registered, because it translates the registered
    // controls and writes values into them.
    Form_Load();
}

void frmSettings::Form_Load() {
    Languages.ChangeLanguage(*this, CurrentLanguage);
    // No set loaded (empty ItemName) or a file marked invalid: keep the message and return before
    // any widget is filled, so loaded_ stays false.
    if (LoadedSet.ItemName.isEmpty() || LoadedSet.InvalidFile) {
        loadError_ = QStringLiteral("The selected backup set could not be loaded, so it can not be edited.");
        return;
    }
    // A VbError from the fill is turned into the message, with its description appended.
    try {
        logic.FillFromLoadedSet();
    } catch (const VbError& e) {
        loadError_ = QStringLiteral("The backup set can not be edited: ") + e.description();
        return;
    }
    // The lists are refreshed only after the fill, so they show the set's own sources and
    // destinations.
    sources->Refresh();
    destinations->Refresh();
    showForm();
    pages->setCurrentIndex(0);
    modSkin::SkinBlock(this);
    // Set last, so only a load that reached this point marks the window as editable.
    loaded_ = true;
}

bool frmSettings::ShowLoadError() const {
    if (loaded_)
        return false;
    MsgBox::show(loadError_, MsgBox::vbExclamation | MsgBox::vbOKOnly, AppTitle);
    return true;
}

void frmSettings::readForm() {
    ReadPages(logic.form);
    // Only the second option means incremental; the first is stored as 0.
    logic.form.optBackupType = optBackupType[1]->isChecked() ? 1 : 0;
}

void frmSettings::showForm() {
    ShowPages(logic.form);
    // Any value other than 1 checks the full-backup option, e.g. 0 or 5 both select index 0.
    optBackupType[static_cast<size_t>(logic.form.optBackupType == 1 ? 1 : 0)]->setChecked(true);
}

// readForm runs first so ValidateStep checks what is on screen. logic.lblStep is the shown page
// plus 2. On failure the tab strip is put back to lblStep - 2 with its signals blocked, so the
// revert does not call this method again, and the stacked page was never changed; e.g. on tab 1
// (lblStep 3), clicking tab 4 with bad input returns to tab 1.
void frmSettings::TSMenu_Click(int index) {
    readForm();
    if (!logic.ValidateStep()) {
        const QSignalBlocker block(TSMenu);
        TSMenu->setCurrentIndex(logic.lblStep - 2);
        return;
    }
    pages->setCurrentIndex(index);
    logic.lblStep = index + 2;
}

void frmSettings::cmdOK_Click() {
    readForm();
    // When Apply answers false the dialog stays open with the edits kept.
    if (logic.Apply())
        accept();
}

void frmSettings::cmdCancel_Click() {
    reject();
}

void frmSettings::cmdTimestampsSettings_Click() {
    // Edit gives nothing on Cancel, so the timestamps change only when the sub-dialog is accepted.
    if (const auto labels = frmTimeStampSettings::Edit(logic.form.timestamps, this))
        logic.form.timestamps = *labels;
}
