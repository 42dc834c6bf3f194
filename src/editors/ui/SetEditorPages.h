#pragma once
#include "editors/DestinationDialogsLogic.h"

#include <array>

class DestinationPanel;
class DestinationList;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QVBoxLayout;
class QWidget;
class SchedulePanel;
class SourceFileList;
class SourceTreePanel;
class TranslatableControlList;
class ZipPanel;

// The pages the new-set wizard and the set editor have in common: the files with their
// masks, the destinations with the rotation, the timestamps, ZIP and encryption, and the
// schedule. Each window builds them onto its own page widgets and layouts.
class SetEditorPages {
public:
    // Backup Files
    QLabel* lblAddHint = nullptr;
    QLabel* lblUncheckHint = nullptr;
    SourceTreePanel* sources = nullptr;
    QLabel* lblIncludeMasks = nullptr;
    QLineEdit* txtIncludeMasks = nullptr;
    QLabel* lblExcludeMasks = nullptr;
    QLineEdit* txtExcludeMasks = nullptr;
    QLabel* lblMaskHint = nullptr;
    QCheckBox* chkToFolders = nullptr; // hidden
    // Backup Locations
    QLabel* lblDestinations = nullptr;
    DestinationPanel* destinations = nullptr;
    QGroupBox* fraRotation = nullptr;
    std::array<QRadioButton*, 2> optRotation{};
    // Timestamps
    QLabel* lblTimestamps = nullptr;
    QCheckBox* chkTimestamps = nullptr;
    QPushButton* cmdTimestampsSettings = nullptr;
    // ZIP and Encryption
    QLabel* lblCompression = nullptr;
    ZipPanel* zip = nullptr;
    // Scheduling
    QLabel* lblScheduling = nullptr;
    SchedulePanel* schedule = nullptr;

protected:
    // Each builds one page's controls onto `page` and lays them out in `layout`.
    void BuildFilesPage(QWidget* page, QVBoxLayout* layout, SourceFileList& list);
    void BuildDestinationsPage(QWidget* page, QVBoxLayout* layout, DestinationList& list,
                               DestinationCommands::Editor editor);
    void BuildTimestampsPage(QWidget* page, QVBoxLayout* layout);
    void BuildCompressionPage(QWidget* page, QVBoxLayout* layout);
    void BuildSchedulingPage(QWidget* page, QVBoxLayout* layout);

    // The pages' translatable controls, in their fixed order: the files, destinations and
    // timestamps pages, then (after what a window adds there) the ZIP and scheduling pages.
    void RegisterFilesToTimestamps(TranslatableControlList& window);
    void RegisterCompressionAndScheduling(TranslatableControlList& window);

    // The shared pages' values into a window's form, and back (SettingsForm, WizardForm).
    template <class Form> void ReadPages(Form& f) const;
    template <class Form> void ShowPages(const Form& f);
};
