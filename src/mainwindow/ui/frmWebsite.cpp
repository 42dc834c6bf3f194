#include "mainwindow/ui/frmWebsite.h"

#include "mainwindow/HelpAndWebsite.h"

frmWebsite::frmWebsite(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint),
      TranslatableControlList(QStringLiteral("frmWebsite")) {
    setObjectName(QStringLiteral("frmWebsite"));
    setWindowState(Qt::WindowMinimized);
    Timer1.setSingleShot(true);
    Timer1.setInterval(1000);
    connect(&Timer1, &QTimer::timeout, this, &frmWebsite::Timer1_Timer);
    frmWebsiteLogic::Form_Load();
    // The second counts from the end of the load: had the load's message box (no
    // browser) stayed open longer, the timer would close the opener before the registry
    // has set it to be released on closing, and it would stay loaded for good.
    Timer1.start();
}

void frmWebsite::Timer1_Timer() {
    close();
}
