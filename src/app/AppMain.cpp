#include "AppMain.h"

#include "core/DefaultMessages.h"
#include "core/Globals.h"
#include "core/modLanguageChooser.h"
#include "core/modQuillet.h"
#include "editors/ui/EditorWindows.h"
#include "engine/run/ui/EngineWindows.h"
#include "mainwindow/SingleInstance.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/ui/MainWindowWindows.h"
#include "mainwindow/ui/frmMainWindow.h"
#include "mainwindow/ui/frmSplash.h"
#include "platform/ui/QtMessageBox.h"
#include "restore/ui/RestoreWindows.h"

#include "RestoreWiring.h"
#include "TerminationSignals.h"

#include <QApplication>
#include <QSessionManager>

#include <memory>

namespace AppMain {

int run(const QStringList& arguments) {
    modQuillet::LoadProductIdentity();
    QApplication::setApplicationName(AppProductName);
    // The program lives on in the tray when its windows are closed.
    QApplication::setQuitOnLastWindowClosed(false);

    // A second copy writes no log line and no setting: it asks the running one to bring
    // its window up (a "/silent" start asks nothing) and ends.
    if (!SingleInstance::process().acquire()) {
        if (arguments.join(QLatin1Char(' ')) != QLatin1String("/silent"))
            SingleInstance::askToShow();
        return 0;
    }
    std::unique_ptr<frmMainWindow> mainWindow;
    SingleInstance::process().listen([&mainWindow] {
        if (mainWindow && !ProcessEnding)
            mainWindow->logic().showRequested();
    });

    QtMessageBox::install();

    // The user's language (English until one is chosen) and the built-in English messages,
    // before any window translates itself.
    CurrentLanguage = modLanguageChooser::SavedLanguage();
    modLanguages::LoadDefaultMessages();

    EngineWindows::registerAll();
    MainWindowWindows::registerAll();
    RestoreWindows::registerAll();
    EditorWindows::registerAll();

    frmSplash splash([&] {
        mainWindow = std::make_unique<frmMainWindow>(arguments);
        RestoreWiring::connectMainWindow();
        mainWindow->loadAndShow();
    });

    // The end of the session and a termination request close the program as its Exit does.
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, qApp, [&](QSessionManager&) {
        if (mainWindow)
            mainWindow->logic().UnloadMainWindow(2);
    });
    TerminationSignals termination([&] {
        if (mainWindow)
            mainWindow->logic().UnloadMainWindow(3);
        else
            QCoreApplication::exit(0);
    });

    splash.start();
    const int code = QApplication::exec();
    mainWindow.reset();
    // What was released while the program ended (a run's FTP client) goes now: no loop
    // runs any more to take it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SingleInstance::process().release();
    return code;
}

} // namespace AppMain
