#pragma once
#include "core/modLanguageControls.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

// The reminder that the program goes on running in the tray, with the choices not to be
// reminded again and to exit completely from now on.
class frmStillRunning : public QDialog, public TranslatableControlList {
    Q_OBJECT
public:
    explicit frmStillRunning(QWidget* parent = nullptr);

    QLabel* Label1 = nullptr; // "Still Running"
    QLabel* Label2 = nullptr; // the explanation
    QCheckBox* chkNoShow = nullptr;
    QCheckBox* chkAlwaysExit = nullptr;
    QPushButton* cmdOK = nullptr;

    // Whether the reminder stays after its load (false: the program is exiting).
    bool stays() const { return stays_; }
    void cmdOK_Click();

private:
    bool stays_ = true;
};
