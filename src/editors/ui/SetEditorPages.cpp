/*
 * Builds the shared pages of the two set editors into widgets and layouts the caller supplies,
 * keeping each control in a SetEditorPages member. It also registers those controls for
 * translation and copies values between the pages and a form. Each Build method fills one page.
 * The Register methods dereference the members, so they must run after the pages they cover are
 * built. ReadPages and ShowPages are templates over the form type, instantiated here for
 * SettingsForm and WizardForm; ShowPages goes through setters, so the pages' signal-driven rules
 * run as they do on user input.
 */
#include "editors/ui/SetEditorPages.h"

#include "core/modLanguageControls.h"
#include "core/ui/LanguageBinding.h"
#include "editors/frmSettingsLogic.h"
#include "editors/frmWizardLogic.h"
#include "editors/ui/DestinationPanel.h"
#include "editors/ui/EditorUi.h"
#include "editors/ui/SchedulePanel.h"
#include "editors/ui/SourceTreePanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

// chkToFolders is created hidden and never added to the layout, yet ReadPages, ShowPages and
// RegisterFilesToTimestamps all use it, so it must exist.
void SetEditorPages::BuildFilesPage(QWidget* p, QVBoxLayout* l, SourceFileList& list) {
    lblAddHint =
        EditorUi::Text(QStringLiteral("lblAddHint"),
                       QStringLiteral("Use the \"Add\" button to choose files/folders to backup."), p);
    lblUncheckHint =
        EditorUi::Text(QStringLiteral("lblUncheckHint"),
                       QStringLiteral("Remove checkmarks to exclude selected files/folders."), p);
    sources = new SourceTreePanel(list, p);
    lblIncludeMasks =
        EditorUi::Text(QStringLiteral("lblIncludeMasks"),
                       QStringLiteral("Include masks: the program will process only these files"), p);
    txtIncludeMasks = new QLineEdit(p);
    txtIncludeMasks->setObjectName(QStringLiteral("txtIncludeMasks"));
    // Masks are capped at 250 characters, and QLineEdit also truncates longer texts passed to
    // setText by ShowPages.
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

    l->addWidget(lblAddHint);
    l->addWidget(lblUncheckHint);
    l->addWidget(sources, 1);
    l->addWidget(lblIncludeMasks);
    l->addWidget(txtIncludeMasks);
    l->addWidget(lblExcludeMasks);
    l->addWidget(txtExcludeMasks);
    l->addWidget(lblMaskHint);
}

void SetEditorPages::BuildDestinationsPage(QWidget* p, QVBoxLayout* l, DestinationList& list,
                                           DestinationCommands::Editor editor) {
    // Word wrap is on for the long explanatory texts so they fit the page width.
    lblDestinations = EditorUi::Text(
        QStringLiteral("lblDestinations"),
        QStringLiteral(
            "Select destination(s) for the backup set. You can backup your data locally, at a remote FTP "
            "server or at an email address.  Note that files that are backed up to an email address must "
            "be restored manually."),
        p, true);
    destinations = new DestinationPanel(list, editor, p);
    fraRotation = new QGroupBox(QStringLiteral("Rotation"), p);
    fraRotation->setObjectName(QStringLiteral("fraRotation"));
    // Index 0 rotates and index 1 backs up to all destinations, the same indexes that ReadPages
    // and ShowPages use.
    optRotation[0] = new QRadioButton(QStringLiteral("Rotate destinations each time this item is backed up."),
                                      fraRotation);
    optRotation[1] = new QRadioButton(QStringLiteral("Backup to all destinations every time."), fraRotation);
    optRotation[0]->setObjectName(QStringLiteral("optRotation0"));
    optRotation[1]->setObjectName(QStringLiteral("optRotation1"));
    optRotation[0]->setChecked(true);

    auto* r = new QVBoxLayout(fraRotation);
    r->addWidget(optRotation[0]);
    r->addWidget(optRotation[1]);
    l->addWidget(lblDestinations);
    l->addWidget(destinations, 1);
    l->addWidget(fraRotation);
}

void SetEditorPages::BuildTimestampsPage(QWidget* p, QVBoxLayout* l) {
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
    // setEnabled is wired straight to toggled, so the button's state changes only when the check
    // changes, including changes made by ShowPages.
    QObject::connect(chkTimestamps, &QCheckBox::toggled, cmdTimestampsSettings, &QPushButton::setEnabled);

    l->addWidget(lblTimestamps);
    l->addSpacing(12);
    l->addWidget(chkTimestamps);
    auto* row = new QHBoxLayout;
    row->addWidget(cmdTimestampsSettings);
    row->addStretch(1);
    l->addLayout(row);
    l->addStretch(1);
}

void SetEditorPages::BuildCompressionPage(QWidget* p, QVBoxLayout* l) {
    lblCompression = EditorUi::Text(
        QStringLiteral("lblCompression"),
        QStringLiteral(
            "Your files can be compressed in .ZIP format and/or encrypted to conserve space and provide "
            "extra security, or stored in their original format for added convenience."),
        p, true);
    zip = new ZipPanel(p);
    l->addWidget(lblCompression);
    l->addWidget(zip, 1);
}

void SetEditorPages::BuildSchedulingPage(QWidget* p, QVBoxLayout* l) {
    lblScheduling = EditorUi::Text(
        QStringLiteral("lblScheduling"),
        QStringLiteral(
            "You can have the program perform a backup at scheduled intervals by using the scheduler (you "
            "must leave this program running to use the scheduler, but it may be minimized to the system "
            "tray)"),
        p, true);
    schedule = new SchedulePanel(p);
    l->addWidget(lblScheduling);
    l->addWidget(schedule, 1);
}

// Controls are added in page order: files, destinations, then timestamps. The source and
// destination panels add their own controls in place, so both must already be built.
void SetEditorPages::RegisterFilesToTimestamps(TranslatableControlList& window) {
    using namespace LanguageBinding;
    window.addControl(skinLabel(QStringLiteral("lblAddHint"), lblAddHint));
    window.addControl(skinLabel(QStringLiteral("lblUncheckHint"), lblUncheckHint));
    sources->RegisterControls(window);
    window.addControl(skinLabel(QStringLiteral("lblIncludeMasks"), lblIncludeMasks));
    window.addControl(skinLabel(QStringLiteral("lblExcludeMasks"), lblExcludeMasks));
    window.addControl(skinLabel(QStringLiteral("lblMaskHint"), lblMaskHint));
    window.addControl(checkBox(QStringLiteral("chkToFolders"), chkToFolders));
    window.addControl(skinLabel(QStringLiteral("lblDestinations"), lblDestinations));
    destinations->RegisterControls(window);
    window.addControl(frame(QStringLiteral("fraRotation"), fraRotation));
    window.addControl(optionButton(QStringLiteral("optRotation"), optRotation[0], 0));
    window.addControl(optionButton(QStringLiteral("optRotation"), optRotation[1], 1));
    window.addControl(skinLabel(QStringLiteral("lblTimestamps"), lblTimestamps));
    window.addControl(checkBox(QStringLiteral("chkTimestamps"), chkTimestamps));
    window.addControl(commandButton(QStringLiteral("cmdTimestampsSettings"), cmdTimestampsSettings));
}

// Needs BuildCompressionPage and BuildSchedulingPage to have run, because zip and schedule are
// dereferenced.
void SetEditorPages::RegisterCompressionAndScheduling(TranslatableControlList& window) {
    using namespace LanguageBinding;
    window.addControl(skinLabel(QStringLiteral("lblCompression"), lblCompression));
    zip->RegisterControls(window);
    window.addControl(skinLabel(QStringLiteral("lblScheduling"), lblScheduling));
    schedule->RegisterControls(window);
}

template <class Form> void SetEditorPages::ReadPages(Form& f) const {
    f.txtIncludeMasks = txtIncludeMasks->text();
    f.txtExcludeMasks = txtExcludeMasks->text();
    f.chkToFolders = chkToFolders->isChecked();
    // Only 0 or 1 is stored; any state other than the second radio being checked reads as rotate.
    f.optRotation = optRotation[1]->isChecked() ? 1 : 0;
    f.chkTimestamps = chkTimestamps->isChecked();
    // The compression radios are auto-exclusive, so one index is stored. If none were checked, the
    // form's own value would stay.
    for (int i = 0; i < 3; ++i)
        if (zip->optCompressionType[static_cast<size_t>(i)]->isChecked())
            f.optCompressionType = i;
    f.txtZIPName = zip->txtZIPName->text();
    f.cmbProtection = zip->cmbProtection->currentIndex();
    // Both password boxes are copied as plain text, so the form holds the typed password and its
    // confirmation.
    f.txtBFPassword = zip->txtBFPassword->text();
    f.txtBFConfirmation = zip->txtBFConfirmation->text();
    f.schedule = schedule->Read();
}

template <class Form> void SetEditorPages::ShowPages(const Form& f) {
    txtIncludeMasks->setText(f.txtIncludeMasks);
    txtExcludeMasks->setText(f.txtExcludeMasks);
    chkToFolders->setChecked(f.chkToFolders);
    // Any optRotation other than 1 (for example 0, -1 or 7) checks rotate.
    optRotation[static_cast<size_t>(f.optRotation == 1 ? 1 : 0)]->setChecked(true);
    chkTimestamps->setChecked(f.chkTimestamps);
    // Clamped, so 3 selects the third type and -2 the first. A change of radio runs
    // optCompressionType_Click, which sets the name box's enabled state.
    zip->optCompressionType[static_cast<size_t>(std::clamp(f.optCompressionType, 0, 2))]->setChecked(true);
    zip->txtZIPName->setText(f.txtZIPName);
    // A changed index runs cmbProtection_Click, so the password boxes are enabled or disabled
    // before their texts are set below.
    zip->cmbProtection->setCurrentIndex(f.cmbProtection);
    // Each setText fires textChanged, so ValidatePassword runs after each of the two boxes is
    // filled.
    zip->txtBFPassword->setText(f.txtBFPassword);
    zip->txtBFConfirmation->setText(f.txtBFConfirmation);
    // This is compiled only for form types that have lockedBFPassword; for the others, the
    // placeholder is left untouched.
    if constexpr (requires { f.lockedBFPassword; }) {
        // A stored password this computer cannot read: the box is empty, and says so.
        zip->txtBFPassword->setPlaceholderText(f.lockedBFPassword.isEmpty() ? QString()
                                                                            : EditorUi::kUnreadablePassword);
    }
    // The schedule goes last, through SchedulePanel::Show, which runs the schedule handlers on
    // each changed check.
    schedule->Show(f.schedule);
}

// The template bodies live only in this file, so any other form type needs its own explicit
// instantiation here.
template void SetEditorPages::ReadPages<SettingsForm>(SettingsForm&) const;
template void SetEditorPages::ReadPages<WizardForm>(WizardForm&) const;
template void SetEditorPages::ShowPages<SettingsForm>(const SettingsForm&);
template void SetEditorPages::ShowPages<WizardForm>(const WizardForm&);
