#pragma once
#include <QString>

#include <functional>

// Where the mail transport shows itself. The windows that own these places install the
// handlers: the main window (status bar, its preferences window, the Test buttons) and
// the progress window (status box). Without a handler nothing is shown.
namespace MailHooks {
using TextHandler = std::function<void(const QString&)>;

// The first panel of the main window's status bar.
void setStatusBar(TextHandler handler);
// The progress window's multi-line status box: the text replaces its whole content.
void setProgressStatus(TextHandler handler);
// Shows the preferences window without blocking.
void setShowPreferences(std::function<void()> handler);
// Runs at the end of every send (the mail sockets closed): the Test buttons enable again.
void setSendEnded(std::function<void()> handler);

void statusBar(const QString& text);
void progressStatus(const QString& text);
void showPreferences();
void sendEnded();

void clear();
} // namespace MailHooks
