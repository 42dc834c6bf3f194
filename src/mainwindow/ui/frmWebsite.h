#pragma once
#include "core/modLanguageControls.h"

#include <QTimer>
#include <QWidget>

// The web-site opener: an invisible window whose load opens what WebsiteMode names and
// which closes itself a second after it was created.
class frmWebsite : public QWidget, public TranslatableControlList {
    Q_OBJECT
public:
    explicit frmWebsite(QWidget* parent = nullptr);
    QTimer Timer1;
    void Timer1_Timer();
};
