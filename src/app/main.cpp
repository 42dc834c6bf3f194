#include "core/DefaultMessages.h"
#include "core/Globals.h"
#include "core/modLanguageChooser.h"
#include "core/modQuillet.h"
#include "platform/ui/QtMessageBox.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    modQuillet::LoadProductIdentity();
    QApplication::setApplicationName(AppProductName);
    QApplication::setQuitOnLastWindowClosed(false);
    QtMessageBox::install();

    // The user's language (English until one is chosen) and the built-in English messages,
    // before any window translates itself.
    CurrentLanguage = modLanguageChooser::SavedLanguage();
    modLanguages::LoadDefaultMessages();

    AppTitle = QStringLiteral("%1 %2.%3").arg(AppProductName).arg(AppMajor).arg(AppMinor);
    QMainWindow window;
    window.setWindowTitle(AppTitle);
    window.resize(800, 500);
    window.show();
    QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QApplication::quit);
    return app.exec();
}
