/*
 * Builds the help window frameless and sized to nothing so that nothing appears, then runs the
 * help-opening logic from inside the constructor with the caller's flag.
 */
#include "mainwindow/ui/Form8.h"

#include "mainwindow/HelpAndWebsite.h"

Form8::Form8(QWidget* parent, bool tellWhenUnopened)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint), TranslatableControlList(QStringLiteral("Form8")) {
    setObjectName(QStringLiteral("Form8"));
    resize(0, 0);
    Form8Logic::Form_Load(tellWhenUnopened);
}
