#pragma once
#include <QStringList>

// The program from its start to its end: the single-instance check, the windows, the
// splash hand-over, the main loop and what ends it (Exit, the end of the session, a
// termination signal). main() runs it; the tests run it the same way.
namespace AppMain {

// Runs the program in the application object that exists. arguments: the command line
// without the program's name. Returns the exit code once the main loop has ended and the
// windows are gone.
int run(const QStringList& arguments);

} // namespace AppMain
