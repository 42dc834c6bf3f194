/*
 * Opens the main window's side windows when the window registry asks for them by name. Each
 * reusable window has a static weak pointer. The pointer empties when the window deletes itself on
 * close, so the next request builds a fresh window. The help window is the exception: it is built
 * on the stack for each request. registerAll adds each opener under its window name, and also
 * gives the language module a way to build fresh Form8, frmAbout and frmWebsite instances.
 */
#include "mainwindow/ui/MainWindowWindows.h"

#include "core/WindowRegistry.h"
#include "core/modLanguageForms.h"
#include "core/ui/frmLanguage.h"
#include "mainwindow/ui/Form8.h"
#include "mainwindow/ui/frmAbout.h"
#include "mainwindow/ui/frmMainWindow.h"
#include "mainwindow/ui/frmStillRunning.h"
#include "mainwindow/ui/frmWebsite.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

// Function-local statics create each slot on first use, whatever order static objects are
// initialised in.
QPointer<frmAbout>& aboutBox() {
    static QPointer<frmAbout> box;
    return box;
}
QPointer<frmWebsite>& websiteOpener() {
    static QPointer<frmWebsite> opener;
    return opener;
}
QPointer<frmStillRunning>& reminder() {
    static QPointer<frmStillRunning> window;
    return window;
}
QPointer<frmLanguage>& chooser() {
    static QPointer<frmLanguage> window;
    return window;
}

bool modalArg(const QVariantMap& args) {
    return args.value(QStringLiteral("modal")).toBool();
}

// A window the registry loaded ends when it is closed.
template <class W> W* loaded(QPointer<W>& slot, std::function<W*()> make) {
    // A slot is empty before the first request and again once its window has been deleted, so a
    // closed window is rebuilt here. WA_DeleteOnClose is what makes closing delete it.
    if (!slot) {
        slot = make();
        slot->setAttribute(Qt::WA_DeleteOnClose);
    }
    return slot.data();
}

QVariant openAbout(const QVariantMap& args) {
    frmAbout* box = loaded<frmAbout>(aboutBox(), [] { return new frmAbout(frmMainWindow::current()); });
    // When modal, exec runs a local event loop and its dialog result becomes the answer. When
    // modeless, the answer is an empty QVariant.
    if (modalArg(args))
        return box->exec();
    box->show();
    box->raise();
    box->activateWindow();
    return {};
}

QVariant openWebsite(const QVariantMap&) {
    // A second request while the opener is still loaded opens nothing.
    if (websiteOpener())
        return false;
    loaded<frmWebsite>(websiteOpener(), [] { return new frmWebsite; });
    return true;
}

QVariant openHelp(const QVariantMap& args) {
    // Built on the stack: processEvents lets pending events for the shown window run once, then
    // close and the end of scope destroy it before the answer returns.
    Form8 help(nullptr, args.value(QStringLiteral("fromMenu")).toBool());
    help.show();
    QCoreApplication::processEvents();
    help.close();
    return {};
}

QVariant openReminder(const QVariantMap&) {
    // A reminder that is still loaded is shown again rather than rebuilt, and its stays check is
    // not repeated.
    if (reminder()) {
        reminder()->show();
        return {};
    }
    auto* window = new frmStillRunning;
    window->setAttribute(Qt::WA_DeleteOnClose);
    // The slot is filled before the stays check. When stays answers false, the window is closed
    // without being shown, which deletes it and empties the slot again.
    reminder() = window;
    if (window->stays())
        window->show();
    else
        window->close();
    return {};
}

QVariant openLanguageChooser(const QVariantMap& args) {
    frmLanguage* window = loaded<frmLanguage>(
        chooser(), [] { return new frmLanguage(frmMainWindow::current(), frmMainWindow::current()); });
    if (modalArg(args))
        return window->exec();
    window->show();
    window->raise();
    return {};
}

} // namespace

namespace MainWindowWindows {

void registerAll() {
    WindowRegistry::add(QStringLiteral("frmAbout"), openAbout);
    WindowRegistry::add(QStringLiteral("frmWebsite"), openWebsite);
    WindowRegistry::add(QStringLiteral("Form8"), openHelp);
    WindowRegistry::add(QStringLiteral("frmStillRunning"), openReminder);
    WindowRegistry::add(QStringLiteral("frmLanguage"), openLanguageChooser);

    // These loaders build separate, unshown instances for the language module; they do not touch
    // the slots above.
    modLanguages::RegisterFormLoader(QStringLiteral("Form8"), [] { return std::make_unique<Form8>(); });
    modLanguages::RegisterFormLoader(QStringLiteral("frmAbout"), [] { return std::make_unique<frmAbout>(); });
    modLanguages::RegisterFormLoader(QStringLiteral("frmWebsite"),
                                     [] { return std::make_unique<frmWebsite>(); });
}

} // namespace MainWindowWindows
