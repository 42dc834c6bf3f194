#pragma once
#include "core/modLanguageControls.h"

#include <QWidget>

// The help window: an invisible window whose load opens the help file.
class Form8 : public QWidget, public TranslatableControlList {
    Q_OBJECT
public:
    // tellWhenUnopened: the user asked for help (Help > View Help), so a help file the
    // desktop cannot open is said so.
    explicit Form8(QWidget* parent = nullptr, bool tellWhenUnopened = false);
};
