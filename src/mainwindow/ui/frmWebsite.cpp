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
    Timer1.start();
    frmWebsiteLogic::Form_Load();
}

void frmWebsite::Timer1_Timer() {
    close();
}
