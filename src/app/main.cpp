/*
 * Creates the QApplication and runs AppMain without the program's own name.
 */
#include "AppMain.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    return AppMain::run(arguments);
}
