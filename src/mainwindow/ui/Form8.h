#pragma once
#include "core/modLanguageControls.h"

#include <QWidget>

// The help window: an invisible window whose load opens the help file.
class Form8 : public QWidget, public TranslatableControlList {
    Q_OBJECT
public:
    explicit Form8(QWidget* parent = nullptr);
};
