#pragma once
#include "core/modLanguageControls.h"
#include "editors/frmWizardLogic.h"
#include "editors/ui/SetEditorPages.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

// The new-set wizard: seven steps from the set's name to its schedule; "Finish" writes the
// set file. Modal; exec() answers Accepted when the set was written.
class frmWizard : public QDialog, public TranslatableControlList, public SetEditorPages {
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
    // Steps 2 to 6: the pages shared with the set editor (SetEditorPages)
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
