/*
 * Runs the seven-step wizard that creates a new backup item. Step 1 takes the name and the
 * incremental flag, steps 2 to 6 are built with the SetEditorPages builders that the settings
 * editor also uses, and step 7 shows a read-only report. frmWizardLogic holds the current step and
 * the form: each Next or Back first copies the widgets into logic.form through readForm, lets the
 * logic decide, and then showStep sets the visible page, title, Next caption and Back state from
 * it. Next answering Finished accepts the dialog; Stayed leaves every widget as it was.
 */
#include "editors/ui/frmWizard.h"

#include "controls/ui/modSkin.h"
#include "core/Globals.h"
#include "core/clsLanguages.h"
#include "core/ui/LanguageBinding.h"
#include "editors/ui/EditorUi.h"
#include "editors/ui/SchedulePanel.h"
#include "editors/ui/SourceTreePanel.h"
#include "editors/ui/frmTimeStampSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
// Page layouts have no margins, so each page fills its place in the stack.
QVBoxLayout* page(QWidget* w) {
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}
} // namespace

frmWizard::frmWizard(QWidget* parent)
    : QDialog(parent), TranslatableControlList(QStringLiteral("frmWizard")) {
    setObjectName(QStringLiteral("frmWizard"));
    EditorUi::NoCloseBox(this);
    setModal(true);
    resize(640, 470);

    steps = new QStackedWidget(this);
    // Pages pctStep1 to pctStep7; the page index is the step minus 1, which showStep relies on.
    for (int i = 0; i < 7; ++i) {
        auto* w = new QWidget(steps);
        w->setObjectName(QStringLiteral("pctStep%1").arg(i + 1));
        pctStep[static_cast<size_t>(i)] = w;
        steps->addWidget(w);
    }

    // Step 1: name
    lblWelcome =
        EditorUi::Text(QStringLiteral("lblWelcome"),
                       QStringLiteral("Welcome to the New Item Wizard. It will help you set up a new backup "
                                      "item with step-by-step instructions."),
                       pctStep[0], true);
    QFont bold = lblWelcome->font();
    bold.setBold(true);
    lblWelcome->setFont(bold);
    lblIntro =
        EditorUi::Text(QStringLiteral("lblIntro"),
                       QStringLiteral("This software organizes data into items.  To backup or restore your "
                                      "data, you need to create an item defining which files to operate "
                                      "with, where to transfer them, and when to update the content."),
                       pctStep[0], true);
    lblItemName = EditorUi::Text(QStringLiteral("lblItemName"),
                                 QStringLiteral("Enter a name for your new item:"), pctStep[0]);
    txtItemName = new QLineEdit(pctStep[0]);
    txtItemName->setObjectName(QStringLiteral("txtItemName"));
    txtItemName->setToolTip(QStringLiteral("Enter a non-empty unique name for your item"));
    EditorUi::SelectAllOnFocus(txtItemName);
    chkIncremental =
        new QCheckBox(QStringLiteral("Incremental Backup - only backup files that have changed since "
                                     "the last backup.  This property cannot be edited later."),
                      pctStep[0]);
    chkIncremental->setObjectName(QStringLiteral("chkIncremental"));
    {
        QVBoxLayout* l = page(pctStep[0]);
        l->addWidget(lblWelcome);
        l->addSpacing(8);
        l->addWidget(lblIntro);
        l->addSpacing(16);
        l->addWidget(lblItemName);
        l->addWidget(txtItemName);
        l->addSpacing(8);
        l->addWidget(chkIncremental);
        l->addStretch(1);
    }

    // Steps 2 to 6: files, destinations, timestamps, compression and encryption, scheduling
    BuildFilesPage(pctStep[1], page(pctStep[1]), logic.sources);
    // The tooltips and the default go on controls that BuildFilesPage has just created, so they
    // must follow it.
    txtIncludeMasks->setToolTip(QStringLiteral("This pattern defines files to be included."));
    txtExcludeMasks->setToolTip(QStringLiteral("This pattern defines files to exclude from backup set"));
    chkToFolders->setChecked(true);
    BuildDestinationsPage(pctStep[2], page(pctStep[2]), logic.destinations,
                          DestinationCommands::Editor::Wizard);
    BuildTimestampsPage(pctStep[3], page(pctStep[3]));
    BuildCompressionPage(pctStep[4], page(pctStep[4]));
    BuildSchedulingPage(pctStep[5], page(pctStep[5]));

    // Step 7: summary
    lblComplete =
        EditorUi::Text(QStringLiteral("lblComplete"),
                       QStringLiteral("You have set all properties of the new item. Push 'Finish' button to "
                                      "create the item, or 'Back' button to change properties."),
                       pctStep[6], true);
    txtReport = new QPlainTextEdit(pctStep[6]);
    txtReport->setObjectName(QStringLiteral("txtReport"));
    txtReport->setReadOnly(true);
    txtReport->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtReport->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    {
        QVBoxLayout* l = page(pctStep[6]);
        l->addWidget(lblComplete);
        l->addWidget(txtReport, 1);
    }

    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdBack = new QPushButton(QStringLiteral("Back"), this);
    cmdBack->setObjectName(QStringLiteral("cmdBack"));
    cmdNext = new QPushButton(QStringLiteral("Next"), this);
    cmdNext->setObjectName(QStringLiteral("cmdNext"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdCancel);
    buttons->addStretch(1);
    buttons->addWidget(cmdBack);
    buttons->addWidget(cmdNext);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(steps, 1);
    layout->addWidget(line);
    layout->addLayout(buttons);

    // The controls the language file translates, in their fixed order.
    using namespace LanguageBinding;
    addControl(skinLabel(QStringLiteral("lblWelcome"), lblWelcome));
    addControl(skinLabel(QStringLiteral("lblIntro"), lblIntro));
    addControl(skinLabel(QStringLiteral("lblItemName"), lblItemName));
    addControl(checkBox(QStringLiteral("chkIncremental"), chkIncremental));
    RegisterFilesToTimestamps(*this);
    RegisterCompressionAndScheduling(*this);
    addControl(skinLabel(QStringLiteral("lblComplete"), lblComplete));
    addControl(commandButton(QStringLiteral("cmdCancel"), cmdCancel));
    addControl(commandButton(QStringLiteral("cmdBack"), cmdBack));
    addControl(commandButton(QStringLiteral("cmdNext"), cmdNext));

    connect(cmdNext, &QPushButton::clicked, this, [this] { cmdNext_Click(); });
    connect(cmdBack, &QPushButton::clicked, this, [this] { cmdBack_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    connect(cmdTimestampsSettings, &QPushButton::clicked, this, [this] { cmdTimestampsSettings_Click(); });

    // Runs once every widget is built and registered, since it translates and fills them.
    Form_Load();
}

void frmWizard::Form_Load() {
    Languages.ChangeLanguage(*this, CurrentLanguage);
    logic.Form_Load();
    // The protection combo starts on its first entry before the form is shown.
    zip->cmbProtection->setCurrentIndex(0);
    showForm();
    steps->setCurrentIndex(0);
    // Next is the default button, so Enter in a field moves on; Back starts disabled because step
    // 1 has no previous step.
    cmdNext->setDefault(true);
    cmdNext->setAutoDefault(true);
    cmdBack->setEnabled(false);
    setWindowTitle(logic.title());
    modSkin::SkinBlock(this);
    txtItemName->setFocus();
}

void frmWizard::readForm() {
    logic.form.txtItemName = txtItemName->text();
    logic.form.chkIncremental = chkIncremental->isChecked();
    ReadPages(logic.form);
}

// The report is rebuilt from the logic on each call, so step 7 shows the values as they stand
// after the latest Next.
void frmWizard::showForm() {
    txtItemName->setText(logic.form.txtItemName);
    chkIncremental->setChecked(logic.form.chkIncremental);
    ShowPages(logic.form);
    txtReport->setPlainText(logic.txtReport());
}

void frmWizard::showStep() {
    // logic.step() counts from 1; e.g. step 3 shows page index 2, the destinations page.
    steps->setCurrentIndex(logic.step() - 1);
    setWindowTitle(logic.title());
    cmdNext->setText(logic.nextCaption());
    cmdBack->setEnabled(logic.backEnabled());
}

void frmWizard::cmdNext_Click() {
    // The widgets are read first so the logic checks the current input. Stayed returns without
    // redrawing, keeping the edits on screen; otherwise showForm rewrites the widgets and report
    // from the logic before showStep, and arriving at step 2 puts the focus on the source list's
    // Add button.
    readForm();
    const frmWizardLogic::NextResult result = logic.cmdNext_Click();
    if (result == frmWizardLogic::NextResult::Finished) {
        accept();
        return;
    }
    if (result == frmWizardLogic::NextResult::Stayed)
        return;
    showForm();
    showStep();
    if (logic.step() == 2)
        sources->cmdAdd->setFocus();
}

void frmWizard::cmdBack_Click() {
    readForm();
    // The step left is saved before moving. Back does not call showForm, so the widgets keep what
    // readForm just read. The focus depends on the step left: the name box from step 2, the source
    // list's Add button from step 3, and the checked compression-type option from step 6.
    const int from = logic.step();
    logic.cmdBack_Click();
    showStep();
    if (from == 2)
        txtItemName->setFocus();
    else if (from == 3)
        sources->cmdAdd->setFocus();
    else if (from == 6)
        for (QRadioButton* opt : zip->optCompressionType)
            if (opt->isChecked())
                opt->setFocus();
}

void frmWizard::cmdCancel_Click() {
    reject();
}

void frmWizard::cmdTimestampsSettings_Click() {
    // Edit gives nothing on Cancel, so the timestamps change only when the sub-dialog is accepted.
    if (const auto labels = frmTimeStampSettings::Edit(logic.form.timestamps, this))
        logic.form.timestamps = *labels;
}
