/*
 * Holds one process-wide set of optional callbacks that windows install and the mail code calls.
 * Each forwarding function passes its text or event to the installed handler, and does nothing
 * when none is set. The set lives in a function-local static, and clear() replaces it with an
 * empty one; clear() is registered as a process state reset during static initialization.
 */
#include "mail/MailHooks.h"

#include "core/Globals.h"

namespace MailHooks {
namespace {
struct Handlers {
    TextHandler statusBar;
    TextHandler progressStatus;
    std::function<void()> showPreferences;
    std::function<void()> sendEnded;
};
Handlers& handlers() {
    // A function-local static, so the set is constructed on first use, even when the first call
    // comes from another static initializer.
    static Handlers h;
    return h;
}
// The comma expression runs the registration once while this file's statics initialize; the bool
// exists only to carry that side effect.
const bool registered = (RegisterProcessStateReset(clear), true);
} // namespace

void setStatusBar(TextHandler handler) {
    handlers().statusBar = std::move(handler);
}
void setProgressStatus(TextHandler handler) {
    handlers().progressStatus = std::move(handler);
}
void setShowPreferences(std::function<void()> handler) {
    handlers().showPreferences = std::move(handler);
}
void setSendEnded(std::function<void()> handler) {
    handlers().sendEnded = std::move(handler);
}

void statusBar(const QString& text) {
    if (handlers().statusBar)
        handlers().statusBar(text);
}
void progressStatus(const QString& text) {
    if (handlers().progressStatus)
        handlers().progressStatus(text);
}
void showPreferences() {
    if (handlers().showPreferences)
        handlers().showPreferences();
}
void sendEnded() {
    if (handlers().sendEnded)
        handlers().sendEnded();
}
void clear() {
    // Assigning a value-initialized set empties all four handlers at once, so every forwarding
    // call afterwards finds its handler empty and returns.
    handlers() = Handlers{};
}
} // namespace MailHooks
