#pragma once
#include "core/modLanguageControls.h"
#include "editors/frmWizardLogic.h"

#include <QDialog>

#include <array>

class DestinationPanel;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class SchedulePanel;
class SourceTreePanel;
class ZipPanel;

// The new-set wizard: seven steps from the set's name to its schedule; "Finish" writes the
// set file. Modal; exec() answers Accepted when the set was written.
class frmWizard : public QDialog, public TranslatableControlList {
    Q_OBJECT
public:
    explicit frmWizard(QWidget* parent = nullptr);

    frmWizardLogic logic;

    QStackedWidget* steps = nullptr;
    std::array<QWidget*, 7> pctStep{};
    // Step 1
    QLabel* lblWelcome = nullptr;
    QLabel* lblIntro = nullptr;
    QLabel* lblItemName = nullptr;
    QLineEdit* txtItemName = nullptr;
    QCheckBox* chkIncremental = nullptr;
    // Step 2
    QLabel* lblAddHint = nullptr;
    QLabel* lblUncheckHint = nullptr;
    SourceTreePanel* sources = nullptr;
    QLabel* lblIncludeMasks = nullptr;
    QLineEdit* txtIncludeMasks = nullptr;
    QLabel* lblExcludeMasks = nullptr;
    QLineEdit* txtExcludeMasks = nullptr;
    QLabel* lblMaskHint = nullptr;
    QCheckBox* chkToFolders = nullptr; // hidden
    // Step 3
    QLabel* lblDestinations = nullptr;
    DestinationPanel* destinations = nullptr;
    QGroupBox* fraRotation = nullptr;
    std::array<QRadioButton*, 2> optRotation{};
    // Step 4
    QLabel* lblTimestamps = nullptr;
    QCheckBox* chkTimestamps = nullptr;
    QPushButton* cmdTimestampsSettings = nullptr;
    // Step 5
    QLabel* lblCompression = nullptr;
    ZipPanel* zip = nullptr;
    // Step 6
    QLabel* lblScheduling = nullptr;
    SchedulePanel* schedule = nullptr;
    // Step 7
    QLabel* lblComplete = nullptr;
    QPlainTextEdit* txtReport = nullptr;

    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdBack = nullptr;
    QPushButton* cmdNext = nullptr;

    void cmdNext_Click();
    void cmdBack_Click();
    void cmdCancel_Click();
    void cmdTimestampsSettings_Click();

private:
    void Form_Load();
    // The controls' values into the logic, and back.
    void readForm();
    void showForm();
    void showStep();
};
