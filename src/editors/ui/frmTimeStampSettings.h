#pragma once
#include "core/modLanguageControls.h"
#include "editors/TimeStampFormats.h"

#include <QDialog>

#include <array>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

// "Timestamp Format Settings": the timestamp accuracy and format of a set and how many old
// versions it keeps. It starts from the caller's seven values and hands them back on
// "Ok".
class frmTimeStampSettings : public QDialog, public TranslatableControlList {
    Q_OBJECT
public:
    explicit frmTimeStampSettings(const TimeStampLabels& frmParent, QWidget* parent = nullptr);

    // Shows the dialog modally over `parent`: the chosen values on "Ok", nothing on
    // "Cancel".
    static std::optional<TimeStampLabels> Edit(const TimeStampLabels& labels, QWidget* parent);

    frmTimeStampSettingsLogic logic;

    QLabel* lblAccurancy = nullptr;
    QComboBox* cmbAccurancy = nullptr;
    QLabel* lblFormat = nullptr;
    QComboBox* cmbTimestampFormat = nullptr;
    std::array<QRadioButton*, 3> optRemoveVersions{};
    QSpinBox* txtVersions = nullptr; // with its up-down
    QSpinBox* txtPeriod = nullptr;   // hidden, with its up-down
    QComboBox* cmbPeriod = nullptr;  // hidden
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    TimeStampLabels result() const { return logic.Ok(); }

private:
    void showValues();
};
