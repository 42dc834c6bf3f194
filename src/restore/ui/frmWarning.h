#pragma once
#include "core/modLanguageControls.h"
#include "restore/frmWarningLogic.h"

#include <QDialog>

class QLabel;
class QPushButton;

// The replace prompt: shows the existing file and the restored copy and answers through
// ReplaceAnswer (logic in frmWarningLogic). Loaded anew for every question.
class frmWarning : public QDialog, public TranslatableControlList {
    Q_OBJECT
public:
    explicit frmWarning(QWidget* parent = nullptr);

    frmWarningLogic logic;

    QLabel* Label1 = nullptr;
    QLabel* lblFile = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* lblSize1 = nullptr;
    QLabel* lblDate1 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* lblSize2 = nullptr;
    QLabel* lblDate2 = nullptr;
    QPushButton* cmdYes = nullptr;
    QPushButton* cmdYesAll = nullptr;
    QPushButton* cmdNo = nullptr;
    QPushButton* Command1 = nullptr; // No to All
    QPushButton* cmdCancel = nullptr;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override {}

private:
    void refresh();
    bool inClose_ = false;
};
