#include "editors/ui/frmSettings.h"

#include "controls/ui/modSkin.h"
#include "core/Globals.h"
#include "core/VbError.h"
#include "core/clsLanguages.h"
#include "core/ui/LanguageBinding.h"
#include "editors/ui/DestinationPanel.h"
#include "editors/ui/EditorUi.h"
#include "editors/ui/SchedulePanel.h"
#include "editors/ui/SourceTreePanel.h"
#include "editors/ui/frmTimeStampSettings.h"
#include "platform/MessageBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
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
    for (int i = 0; i < 5; ++i) {
        auto* w = new QWidget(pages);
        w->setObjectName(QStringLiteral("pctStep%1").arg(i + 2));
        pctStep[static_cast<size_t>(i)] = w;
        pages->addWidget(w);
    }

    // Backup Files
    QWidget* p = pctStep[0];
    lblAddHint =
        EditorUi::Text(QStringLiteral("lblAddHint"),
                       QStringLiteral("Use the \"Add\" button to choose files/folders to backup."), p);
    lblUncheckHint =
        EditorUi::Text(QStringLiteral("lblUncheckHint"),
                       QStringLiteral("Remove checkmarks to exclude selected files/folders."), p);
    sources = new SourceTreePanel(logic.sources, p);
    lblIncludeMasks =
        EditorUi::Text(QStringLiteral("lblIncludeMasks"),
                       QStringLiteral("Include masks: the program will process only these files"), p);
    txtIncludeMasks = new QLineEdit(p);
    txtIncludeMasks->setObjectName(QStringLiteral("txtIncludeMasks"));
    txtIncludeMasks->setMaxLength(250);
    EditorUi::SelectAllOnFocus(txtIncludeMasks);
    lblExcludeMasks = EditorUi::Text(QStringLiteral("lblExcludeMasks"),
                                     QStringLiteral("Exclude masks: the program will ignore these files"), p);
    txtExcludeMasks = new QLineEdit(p);
    txtExcludeMasks->setObjectName(QStringLiteral("txtExcludeMasks"));
    txtExcludeMasks->setMaxLength(250);
    EditorUi::SelectAllOnFocus(txtExcludeMasks);
    lblMaskHint =
        EditorUi::Text(QStringLiteral("lblMaskHint"),
                       QStringLiteral("Separate multiple masks with a coma (i.e. *.bak, *.old)"), p);
    chkToFolders = new QCheckBox(QStringLiteral("Include Subfolders"), p);
    chkToFolders->setObjectName(QStringLiteral("chkToFolders"));
    chkToFolders->hide();
    {
        QVBoxLayout* l = page(p);
        l->addWidget(lblAddHint);
        l->addWidget(lblUncheckHint);
        l->addWidget(sources, 1);
        l->addWidget(lblIncludeMasks);
        l->addWidget(txtIncludeMasks);
        l->addWidget(lblExcludeMasks);
        l->addWidget(txtExcludeMasks);
        l->addWidget(lblMaskHint);
    }

    // Backup Locations
    p = pctStep[1];
    lblDestinations = EditorUi::Text(
        QStringLiteral("lblDestinations"),
        QStringLiteral(
            "Select destination(s) for the backup set. You can backup your data locally, at a remote FTP "
            "server or at an email address.  Note that files that are backed up to an email address must "
            "be restored manually."),
        p, true);
    destinations = new DestinationPanel(logic.destinations, DestinationCommands::Editor::Settings, p);
    fraRotation = new QGroupBox(QStringLiteral("Rotation"), p);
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
        QVBoxLayout* l = page(p);
        l->addWidget(lblDestinations);
        l->addWidget(destinations, 1);
        l->addWidget(fraRotation);
    }

    // Timestamps
    p = pctStep[2];
    lblTimestamps = EditorUi::Text(
        QStringLiteral("lblTimestamps"),
        QStringLiteral(
            "Timestamps can be added to your backup file name in order to keep multiple copies of your "
            "backups organized by date.  If you have available disk space to keep multiple copies of "
            "your backup files, this is highly recommended."),
        p, true);
    chkTimestamps = new QCheckBox(QStringLiteral("Store Backups With Timestamps"), p);
    chkTimestamps->setObjectName(QStringLiteral("chkTimestamps"));
    cmdTimestampsSettings = new QPushButton(QStringLiteral("Time Stamp Settings"), p);
    cmdTimestampsSettings->setObjectName(QStringLiteral("cmdTimestampsSettings"));
    optBackupType[0] = new QRadioButton(QStringLiteral("F&ull Backup"), p);
    optBackupType[1] = new QRadioButton(QStringLiteral("&Incremental Backup"), p);
    optBackupType[0]->setObjectName(QStringLiteral("optBackupType0"));
    optBackupType[1]->setObjectName(QStringLiteral("optBackupType1"));
    optBackupType[0]->setChecked(true);
    optBackupType[0]->hide();
    optBackupType[1]->hide();
    {
        QVBoxLayout* l = page(p);
        l->addWidget(lblTimestamps);
        l->addSpacing(12);
        l->addWidget(chkTimestamps);
        auto* row = new QHBoxLayout;
        row->addWidget(cmdTimestampsSettings);
        row->addStretch(1);
        l->addLayout(row);
        l->addStretch(1);
    }

    // ZIP and Encryption
    p = pctStep[3];
    lblCompression = EditorUi::Text(
        QStringLiteral("lblCompression"),
        QStringLiteral(
            "Your files can be compressed in .ZIP format and/or encrypted to conserve space and provide "
            "extra security, or stored in their original format for added convenience."),
        p, true);
    zip = new ZipPanel(p);
    {
        QVBoxLayout* l = page(p);
        l->addWidget(lblCompression);
        l->addWidget(zip, 1);
    }

    // Scheduling
    p = pctStep[4];
    lblScheduling = EditorUi::Text(
        QStringLiteral("lblScheduling"),
        QStringLiteral(
            "You can have the program perform a backup at scheduled intervals by using the scheduler (you "
            "must leave this program running to use the scheduler, but it may be minimized to the system "
            "tray)"),
        p, true);
    schedule = new SchedulePanel(p);
    {
        QVBoxLayout* l = page(p);
        l->addWidget(lblScheduling);
        l->addWidget(schedule, 1);
    }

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
    addControl(tabStrip(QStringLiteral("TSMenu"), TSMenu));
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
    addControl(optionButton(QStringLiteral("optBackupType"), optBackupType[0], 0));
    addControl(optionButton(QStringLiteral("optBackupType"), optBackupType[1], 1));
    addControl(skinLabel(QStringLiteral("lblCompression"), lblCompression));
    zip->RegisterControls(*this);
    addControl(skinLabel(QStringLiteral("lblScheduling"), lblScheduling));
    schedule->RegisterControls(*this);
    addControl(commandButton(QStringLiteral("cmdOK"), cmdOK));
    addControl(commandButton(QStringLiteral("cmdCancel"), cmdCancel));

    connect(TSMenu, &QTabBar::currentChanged, this, [this](int index) { TSMenu_Click(index); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    connect(chkTimestamps, &QCheckBox::toggled, cmdTimestampsSettings, &QPushButton::setEnabled);
    connect(cmdTimestampsSettings, &QPushButton::clicked, this, [this] { cmdTimestampsSettings_Click(); });

    Form_Load();
}

void frmSettings::Form_Load() {
    Languages.ChangeLanguage(*this, CurrentLanguage);
    if (LoadedSet.ItemName.isEmpty() || LoadedSet.InvalidFile) {
        loadError_ = QStringLiteral("The selected backup set could not be loaded, so it can not be edited.");
        return;
    }
    try {
        logic.FillFromLoadedSet();
    } catch (const VbError& e) {
        loadError_ = QStringLiteral("The backup set can not be edited: ") + e.description();
        return;
    }
    sources->Refresh();
    destinations->Refresh();
    showForm();
    pages->setCurrentIndex(0);
    modSkin::SkinBlock(this);
    loaded_ = true;
}

bool frmSettings::ShowLoadError() const {
    if (loaded_)
        return false;
    MsgBox::show(loadError_, MsgBox::vbExclamation | MsgBox::vbOKOnly, AppTitle);
    return true;
}

void frmSettings::readForm() {
    SettingsForm& f = logic.form;
    f.txtIncludeMasks = txtIncludeMasks->text();
    f.txtExcludeMasks = txtExcludeMasks->text();
    f.chkToFolders = chkToFolders->isChecked();
    f.optRotation = optRotation[1]->isChecked() ? 1 : 0;
    f.chkTimestamps = chkTimestamps->isChecked();
    f.optBackupType = optBackupType[1]->isChecked() ? 1 : 0;
    for (int i = 0; i < 3; ++i)
        if (zip->optCompressionType[static_cast<size_t>(i)]->isChecked())
            f.optCompressionType = i;
    f.txtZIPName = zip->txtZIPName->text();
    f.cmbProtection = zip->cmbProtection->currentIndex();
    f.txtBFPassword = zip->txtBFPassword->text();
    f.txtBFConfirmation = zip->txtBFConfirmation->text();
    f.schedule = schedule->Read();
}

void frmSettings::showForm() {
    const SettingsForm& f = logic.form;
    txtExcludeMasks->setText(f.txtExcludeMasks);
    txtIncludeMasks->setText(f.txtIncludeMasks);
    chkToFolders->setChecked(f.chkToFolders);
    optRotation[static_cast<size_t>(f.optRotation == 1 ? 1 : 0)]->setChecked(true);
    chkTimestamps->setChecked(f.chkTimestamps);
    optBackupType[static_cast<size_t>(f.optBackupType == 1 ? 1 : 0)]->setChecked(true);
    zip->optCompressionType[static_cast<size_t>(std::clamp(f.optCompressionType, 0, 2))]->setChecked(true);
    zip->cmbProtection->setCurrentIndex(f.cmbProtection);
    zip->txtBFPassword->setText(f.txtBFPassword);
    zip->txtBFConfirmation->setText(f.txtBFConfirmation);
    zip->txtZIPName->setText(f.txtZIPName);
    schedule->Show(f.schedule);
}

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
    if (logic.Apply())
        accept();
}

void frmSettings::cmdCancel_Click() {
    reject();
}

void frmSettings::cmdTimestampsSettings_Click() {
    if (const auto labels = frmTimeStampSettings::Edit(logic.form.timestamps, this))
        logic.form.timestamps = *labels;
}
