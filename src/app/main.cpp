#include "core/Globals.h"
#include "platform/ui/QtMessageBox.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral(BREVANT_PRODUCT_NAME));
    QApplication::setQuitOnLastWindowClosed(false);
    QtMessageBox::install();

    AppTitle = QStringLiteral("%1 %2.%3")
                   .arg(QStringLiteral(BREVANT_PRODUCT_NAME))
                   .arg(BREVANT_VERSION_MAJOR)
                   .arg(BREVANT_VERSION_MINOR);
    QMainWindow window;
    window.setWindowTitle(AppTitle);
    window.resize(800, 500);
    window.show();
    QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QApplication::quit);
    return app.exec();
}
