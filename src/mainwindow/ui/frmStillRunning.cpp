/*
 * Builds the reminder dialog shown when the program goes on running in the tray. It lays out two
 * labels, two check boxes and an OK button, registers each for translation, and then passes the
 * load and the OK click to frmStillRunningLogic. Both calls get unloadMainWindow as the callback
 * that unloads the current main window.
 */
#include "mainwindow/ui/frmStillRunning.h"

#include "controls/ui/modSkin.h"
#include "core/Globals.h"
#include "core/clsLanguages.h"
#include "core/modQuillet.h"
#include "core/ui/LanguageBinding.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmStillRunningLogic.h"
#include "mainwindow/ui/MainWindowPictures.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {
// Does nothing while no frmMain exists.
void unloadMainWindow() {
    if (frmMain* main = frmMain::current())
        main->UnloadMainWindow(1);
}
} // namespace

frmStillRunning::frmStillRunning(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      TranslatableControlList(QStringLiteral("frmStillRunning")) {
    setObjectName(QStringLiteral("frmStillRunning"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(8);
    Label1 = new QLabel(QStringLiteral("Still Running"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont bold = Label1->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    Label1->setFont(bold);
    Label2 = new QLabel(QStringLiteral("will continue to run in the system tray, so that scheduled backup "
                                       "sets will be executed in time."),
                        this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setWordWrap(true);
    chkNoShow = new QCheckBox(QStringLiteral("Don't show this reminder again"), this);
    chkNoShow->setObjectName(QStringLiteral("chkNoShow"));
    chkAlwaysExit = new QCheckBox(
        QStringLiteral("Always exit completely when I close the program, don't run scheduled events."), this);
    chkAlwaysExit->setObjectName(QStringLiteral("chkAlwaysExit"));
    cmdOK = new QPushButton(QStringLiteral("Ok"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    // Plain text, so the program's name or a translated string is never read as rich text.
    for (QLabel* l : {Label1, Label2})
        l->setTextFormat(Qt::PlainText);
    column->addWidget(Label1);
    column->addWidget(Label2);
    column->addWidget(chkNoShow);
    column->addWidget(chkAlwaysExit);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    column->addLayout(buttons);

    // The names match the object names so the language file can find each control.
    addControl(LanguageBinding::label(QStringLiteral("Label1"), Label1));
    addControl(LanguageBinding::label(QStringLiteral("Label2"), Label2));
    addControl(LanguageBinding::checkBox(QStringLiteral("chkNoShow"), chkNoShow));
    addControl(LanguageBinding::checkBox(QStringLiteral("chkAlwaysExit"), chkAlwaysExit));
    addControl(LanguageBinding::commandButton(QStringLiteral("cmdOK"), cmdOK));
    connect(cmdOK, &QPushButton::clicked, this, &frmStillRunning::cmdOK_Click);

    // Starts from the twips size and grows to the size hint, so longer translated texts still fit.
    setFixedSize(
        QSize(MainWindowPictures::twipsToPixels(this, 7845), MainWindowPictures::twipsToPixels(this, 3165))
            .expandedTo(sizeHint()));
    if (const QScreen* s = QGuiApplication::primaryScreen())
        move(s->geometry().center() - rect().center());

    // The load.
    Languages.ChangeLanguage(*this, CurrentLanguage);
    setWindowTitle(frmStillRunningLogic::Caption());
    // The explanation goes on from the program's name.
    Label2->setText(AppProductName + QLatin1Char(' ') + Label2->text());
    // Whether the dialog stays up is decided by the logic's load, which may unload the main window
    // through the callback.
    stays_ = frmStillRunningLogic::Form_Load(unloadMainWindow);
    if (SkinEnabled)
        modSkin::SkinBlock(this);
}

void frmStillRunning::cmdOK_Click() {
    // The check boxes are read before close(), and the logic may unload the main window through
    // the callback.
    frmStillRunningLogic::cmdOK_Click(chkNoShow->isChecked(), chkAlwaysExit->isChecked(), unloadMainWindow);
    close();
}
