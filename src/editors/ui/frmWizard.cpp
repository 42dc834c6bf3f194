#include "editors/ui/frmWizard.h"

#include "controls/ui/modSkin.h"
#include "core/Globals.h"
#include "core/clsLanguages.h"
#include "core/ui/LanguageBinding.h"
#include "editors/ui/DestinationPanel.h"
#include "editors/ui/EditorUi.h"
#include "editors/ui/SchedulePanel.h"
#include "editors/ui/SourceTreePanel.h"
#include "editors/ui/frmTimeStampSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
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

    // Step 2: files
    lblAddHint = EditorUi::Text(QStringLiteral("lblAddHint"),
                                QStringLiteral("Use the \"Add\" button to choose files/folders to backup."),
                                pctStep[1]);
    lblUncheckHint =
        EditorUi::Text(QStringLiteral("lblUncheckHint"),
                       QStringLiteral("Remove checkmarks to exclude selected files/folders."), pctStep[1]);
    sources = new SourceTreePanel(logic.sources, pctStep[1]);
    lblIncludeMasks = EditorUi::Text(
        QStringLiteral("lblIncludeMasks"),
        QStringLiteral("Include masks: the program will process only these files"), pctStep[1]);
    txtIncludeMasks = new QLineEdit(pctStep[1]);
    txtIncludeMasks->setObjectName(QStringLiteral("txtIncludeMasks"));
    txtIncludeMasks->setMaxLength(250);
    txtIncludeMasks->setToolTip(QStringLiteral("This pattern defines files to be included."));
    EditorUi::SelectAllOnFocus(txtIncludeMasks);
    lblExcludeMasks =
        EditorUi::Text(QStringLiteral("lblExcludeMasks"),
                       QStringLiteral("Exclude masks: the program will ignore these files"), pctStep[1]);
    txtExcludeMasks = new QLineEdit(pctStep[1]);
    txtExcludeMasks->setObjectName(QStringLiteral("txtExcludeMasks"));
    txtExcludeMasks->setMaxLength(250);
    txtExcludeMasks->setToolTip(QStringLiteral("This pattern defines files to exclude from backup set"));
    EditorUi::SelectAllOnFocus(txtExcludeMasks);
    lblMaskHint =
        EditorUi::Text(QStringLiteral("lblMaskHint"),
                       QStringLiteral("Separate multiple masks with a coma (i.e. *.bak, *.old)"), pctStep[1]);
    chkToFolders = new QCheckBox(QStringLiteral("Include Subfolders"), pctStep[1]);
    chkToFolders->setObjectName(QStringLiteral("chkToFolders"));
    chkToFolders->setChecked(true);
    chkToFolders->hide();
    {
        QVBoxLayout* l = page(pctStep[1]);
        l->addWidget(lblAddHint);
        l->addWidget(lblUncheckHint);
        l->addWidget(sources, 1);
        l->addWidget(lblIncludeMasks);
        l->addWidget(txtIncludeMasks);
        l->addWidget(lblExcludeMasks);
        l->addWidget(txtExcludeMasks);
        l->addWidget(lblMaskHint);
    }

    // Step 3: destinations
    lblDestinations = EditorUi::Text(
        QStringLiteral("lblDestinations"),
        QStringLiteral(
            "Select destination(s) for the backup set. You can backup your data locally, at a remote FTP "
            "server or at an email address.  Note that files that are backed up to an email address must "
            "be restored manually."),
        pctStep[2], true);
    destinations = new DestinationPanel(logic.destinations, DestinationCommands::Editor::Wizard, pctStep[2]);
    fraRotation = new QGroupBox(QStringLiteral("Rotation"), pctStep[2]);
    fraRotation->setObjectName(QStringLiteral("fraRotation"));
    optRotation[0] = new QRadioButton(QStringLiteral("Rotate destinations each time this item is backed up."),
                                      fraRotation);
    optRotation[1] = new QRadioButton(QStringLiteral("Backup to all destinations every time."), fraRotation);
    optRotation[0]->setObjectName(QStringLiteral("optRotation0"));
    optRotation[1]->setObjectName(QStringLiteral("optRotation1"));
    optRotation[0]->setChecked(true);
    {
        auto* r = new QVBoxLayout(fraRotation);
        r->addWidget(optRotation[0]);
        r->addWidget(optRotation[1]);
        QVBoxLayout* l = page(pctStep[2]);
        l->addWidget(lblDestinations);
        l->addWidget(destinations, 1);
        l->addWidget(fraRotation);
    }

    // Step 4: timestamps
    lblTimestamps = EditorUi::Text(
        QStringLiteral("lblTimestamps"),
        QStringLiteral(
            "Timestamps can be added to your backup file name in order to keep multiple copies of your "
            "backups organized by date.  If you have available disk space to keep multiple copies of "
            "your backup files, this is highly recommended."),
        pctStep[3], true);
    chkTimestamps = new QCheckBox(QStringLiteral("Store Backups With Timestamps"), pctStep[3]);
    chkTimestamps->setObjectName(QStringLiteral("chkTimestamps"));
    cmdTimestampsSettings = new QPushButton(QStringLiteral("Time Stamp Settings"), pctStep[3]);
    cmdTimestampsSettings->setObjectName(QStringLiteral("cmdTimestampsSettings"));
    {
        QVBoxLayout* l = page(pctStep[3]);
        l->addWidget(lblTimestamps);
        l->addSpacing(12);
        l->addWidget(chkTimestamps);
        auto* row = new QHBoxLayout;
        row->addWidget(cmdTimestampsSettings);
        row->addStretch(1);
        l->addLayout(row);
        l->addStretch(1);
    }

    // Step 5: compression and encryption
    lblCompression = EditorUi::Text(
        QStringLiteral("lblCompression"),
        QStringLiteral(
            "Your files can be compressed in .ZIP format and/or encrypted to conserve space and provide "
            "extra security, or stored in their original format for added convenience."),
        pctStep[4], true);
    zip = new ZipPanel(pctStep[4]);
    {
        QVBoxLayout* l = page(pctStep[4]);
        l->addWidget(lblCompression);
        l->addWidget(zip, 1);
    }

    // Step 6: scheduling
    lblScheduling = EditorUi::Text(
        QStringLiteral("lblScheduling"),
        QStringLiteral(
            "You can have the program perform a backup at scheduled intervals by using the scheduler (you "
            "must leave this program running to use the scheduler, but it may be minimized to the system "
            "tray)"),
        pctStep[5], true);
    schedule = new SchedulePanel(pctStep[5]);
    {
        QVBoxLayout* l = page(pctStep[5]);
        l->addWidget(lblScheduling);
        l->addWidget(schedule, 1);
    }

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
    addControl(skinLabel(QStringLiteral("lblAddHint"), lblAddHint));
    addControl(skinLabel(QStringLiteral("lblUncheckHint"), lblUncheckHint));
    sources->RegisterControls(*this);
    addControl(skinLabel(QStringLiteral("lblIncludeMasks"), lblIncludeMasks));
    addControl(skinLabel(QStringLiteral("lblExcludeMasks"), lblExcludeMasks));
    addControl(skinLabel(QStringLiteral("lblMaskHint"), lblMaskHint));
    addControl(checkBox(QStringLiteral("chkToFolders"), chkToFolders));
    addControl(skinLabel(QStringLiteral("lblDestinations"), lblDestinations));
    destinations->RegisterControls(*this);
    addControl(frame(QStringLiteral("fraRotation"), fraRotation));
    addControl(optionButton(QStringLiteral("optRotation"), optRotation[0], 0));
    addControl(optionButton(QStringLiteral("optRotation"), optRotation[1], 1));
    addControl(skinLabel(QStringLiteral("lblTimestamps"), lblTimestamps));
    addControl(checkBox(QStringLiteral("chkTimestamps"), chkTimestamps));
    addControl(commandButton(QStringLiteral("cmdTimestampsSettings"), cmdTimestampsSettings));
    addControl(skinLabel(QStringLiteral("lblCompression"), lblCompression));
    zip->RegisterControls(*this);
    addControl(skinLabel(QStringLiteral("lblScheduling"), lblScheduling));
    schedule->RegisterControls(*this);
    addControl(skinLabel(QStringLiteral("lblComplete"), lblComplete));
    addControl(commandButton(QStringLiteral("cmdCancel"), cmdCancel));
    addControl(commandButton(QStringLiteral("cmdBack"), cmdBack));
    addControl(commandButton(QStringLiteral("cmdNext"), cmdNext));

    connect(cmdNext, &QPushButton::clicked, this, [this] { cmdNext_Click(); });
    connect(cmdBack, &QPushButton::clicked, this, [this] { cmdBack_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    connect(chkTimestamps, &QCheckBox::toggled, cmdTimestampsSettings, &QPushButton::setEnabled);
    connect(cmdTimestampsSettings, &QPushButton::clicked, this, [this] { cmdTimestampsSettings_Click(); });

    Form_Load();
}

void frmWizard::Form_Load() {
    Languages.ChangeLanguage(*this, CurrentLanguage);
    logic.Form_Load();
    zip->cmbProtection->setCurrentIndex(0);
    showForm();
    steps->setCurrentIndex(0);
    cmdNext->setDefault(true);
    cmdNext->setAutoDefault(true);
    cmdBack->setEnabled(false);
    setWindowTitle(logic.title());
    modSkin::SkinBlock(this);
    txtItemName->setFocus();
}

void frmWizard::readForm() {
    WizardForm& f = logic.form;
    f.txtItemName = txtItemName->text();
    f.chkIncremental = chkIncremental->isChecked();
    f.txtIncludeMasks = txtIncludeMasks->text();
    f.txtExcludeMasks = txtExcludeMasks->text();
    f.chkToFolders = chkToFolders->isChecked();
    f.optRotation = optRotation[1]->isChecked() ? 1 : 0;
    f.chkTimestamps = chkTimestamps->isChecked();
    for (int i = 0; i < 3; ++i)
        if (zip->optCompressionType[static_cast<size_t>(i)]->isChecked())
            f.optCompressionType = i;
    f.txtZIPName = zip->txtZIPName->text();
    f.cmbProtection = zip->cmbProtection->currentIndex();
    f.txtBFPassword = zip->txtBFPassword->text();
    f.txtBFConfirmation = zip->txtBFConfirmation->text();
    f.schedule = schedule->Read();
}

void frmWizard::showForm() {
    const WizardForm& f = logic.form;
    txtItemName->setText(f.txtItemName);
    chkIncremental->setChecked(f.chkIncremental);
    txtIncludeMasks->setText(f.txtIncludeMasks);
    txtExcludeMasks->setText(f.txtExcludeMasks);
    chkToFolders->setChecked(f.chkToFolders);
    optRotation[static_cast<size_t>(f.optRotation == 1 ? 1 : 0)]->setChecked(true);
    chkTimestamps->setChecked(f.chkTimestamps);
    zip->optCompressionType[static_cast<size_t>(std::clamp(f.optCompressionType, 0, 2))]->setChecked(true);
    zip->txtZIPName->setText(f.txtZIPName);
    zip->cmbProtection->setCurrentIndex(f.cmbProtection);
    zip->txtBFPassword->setText(f.txtBFPassword);
    zip->txtBFConfirmation->setText(f.txtBFConfirmation);
    schedule->Show(f.schedule);
    txtReport->setPlainText(logic.txtReport());
}

void frmWizard::showStep() {
    steps->setCurrentIndex(logic.step() - 1);
    setWindowTitle(logic.title());
    cmdNext->setText(logic.nextCaption());
    cmdBack->setEnabled(logic.backEnabled());
}

void frmWizard::cmdNext_Click() {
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
    if (const auto labels = frmTimeStampSettings::Edit(logic.form.timestamps, this))
        logic.form.timestamps = *labels;
}
