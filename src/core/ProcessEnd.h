#pragma once
#include <QDeadlineTimer>

// The program ends within kProcessEndBudgetMs of its Exit (or of a termination signal):
// what a cut-off run still puts right on a server is done by ProcessEndDeadline(), which
// leaves the rest of the budget for the run's last lines and the windows. Forever while
// the process is not ending (BeginProcessEnd starts it).
constexpr int kProcessEndBudgetMs = 5000;
QDeadlineTimer ProcessEndDeadline();
