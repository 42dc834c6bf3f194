#pragma once
#include "core/modLanguageControls.h"
#include "editors/ScheduleForm.h"

#include <QWidget>

#include <array>

class QCheckBox;
class QDateEdit;
class QLabel;
class QListWidget;
class QRadioButton;
class QTimeEdit;

// The schedule page of the two set editors: "Enable Scheduler", the start date and time,
// "Run Schedule" with daily, weekly or monthly repeats, and the week-day and month-day
// lists (one of them shown for weekly or monthly repeats).
class SchedulePanel : public QWidget {
    Q_OBJECT
public:
    explicit SchedulePanel(QWidget* parent = nullptr);

    QCheckBox* chkScheduler = nullptr;
    QLabel* lblStart = nullptr;
    QDateEdit* dtDate = nullptr;
    QTimeEdit* dtTime = nullptr;
    QCheckBox* chkRepeat = nullptr;
    std::array<QRadioButton*, 3> optRepeat{};
    QListWidget* tvScheduleWeek = nullptr;
    QListWidget* tvScheduleMonth = nullptr;

    // The page's values.
    ScheduleForm Read() const;
    // Puts values on the page; each control whose value changes runs its rule, as a
    // user's change does.
    void Show(const ScheduleForm& form);

    void chkScheduler_Click();
    void chkRepeat_Click();
    void optRepeat_Click(int index);

    void RegisterControls(TranslatableControlList& window);
};

// The compression and encryption page of the two set editors.
class QComboBox;
class QGroupBox;
class QLineEdit;

class ZipPanel : public QWidget {
    Q_OBJECT
public:
    explicit ZipPanel(QWidget* parent = nullptr);

    QGroupBox* fraCompression = nullptr;
    std::array<QRadioButton*, 3> optCompressionType{};
    QLabel* lblZIPName = nullptr;
    QLineEdit* txtZIPName = nullptr;
    QGroupBox* fraEncryption = nullptr;
    QLabel* lblMethod = nullptr;
    QComboBox* cmbProtection = nullptr;
    QLabel* lblPassword = nullptr;
    QLineEdit* txtBFPassword = nullptr;
    QLabel* lblRetype = nullptr;
    QLineEdit* txtBFConfirmation = nullptr;
    QLabel* lblPasswordMatch = nullptr;

    void optCompressionType_Click(int index);
    void cmbProtection_Click();
    void ValidatePassword();

    void RegisterControls(TranslatableControlList& window);
};
