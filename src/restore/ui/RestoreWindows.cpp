#include "restore/ui/RestoreWindows.h"

#include "core/WindowRegistry.h"
#include "core/modLanguageForms.h"
#include "restore/PromptPlacement.h"
#include "restore/RestoreGlobals.h"
#include "restore/ui/frmFileTools.h"
#include "restore/ui/frmRestoreToNew.h"
#include "restore/ui/frmRestoring.h"
#include "restore/ui/frmSelectFiles.h"
#include "restore/ui/frmVersions.h"
#include "restore/ui/frmWarning.h"

#include <QPointer>
#include <QPushButton>
#include <QScreen>

namespace {

QPointer<frmVersions> versionsWindow;
QPointer<frmSelectFiles> selectFilesWindow;
QPointer<frmRestoring> restoringWindow;
QPointer<frmExtract> extractWindow;
QPointer<frmDecrypt> decryptWindow;

template <class T> void showModeless(T* window) {
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    window->raise();
    window->activateWindow();
}

// The replace prompt opens where the restore window's Cancel stays in view and in reach.
void keepCancelInView(QWidget* prompt) {
    if (!restoringWindow || !restoringWindow->isVisible() || !restoringWindow->cmdClose)
        return;
    const QPushButton* cancel = restoringWindow->cmdClose;
    const QRect keep(cancel->mapToGlobal(QPoint(0, 0)), cancel->size());
    const QScreen* screen = restoringWindow->screen();
    if (!screen)
        return;
    prompt->adjustSize();
    prompt->move(PromptPlacement::topLeft(screen->availableGeometry(), restoringWindow->frameGeometry(), keep,
                                          prompt->frameGeometry().size()));
}

template <class T> QVariant bringUp(QPointer<T>& slot) {
    if (!slot)
        slot = new T;
    showModeless(slot.data());
    return true;
}

QString text(const QVariantMap& args, const char* key) {
    return args.value(QString::fromLatin1(key)).toString();
}

QVariant openRestoring(const QVariantMap& args) {
    if (restoringWindow) {
        frmRestoringLogic& old = restoringWindow->logic;
        if (old.running())
            return false;
        if (old.closed() || old.runStarted()) {
            old.dismiss();
            restoringWindow.clear();
        }
    }
    if (!restoringWindow) {
        restoringWindow = new frmRestoring;
        restoringWindow->setDeleteWhenClosed(true);
    }
    frmRestoring* window = restoringWindow.data();
    if (args.contains(QStringLiteral("gType")))
        window->logic.setHandOver(RestoreHandOver::fromArgs(args));
    if (!window->logic.closed()) {
        window->show();
        window->raise();
    }
    if (args.value(QStringLiteral("turnOnTimer")).toBool())
        window->logic.turnOnTimer();
    return true;
}

} // namespace

namespace RestoreWindows {

void registerAll() {
    WindowRegistry::add(QStringLiteral("frmVersions"), [](const QVariantMap& args) -> QVariant {
        if (versionsWindow && args.value(QStringLiteral("showExisting")).toBool()) {
            showModeless(versionsWindow.data());
            return true;
        }
        if (versionsWindow)
            versionsWindow->close();
        versionsWindow = new frmVersions(text(args, "setName"));
        showModeless(versionsWindow.data());
        return true;
    });
    WindowRegistry::add(QStringLiteral("frmRestoreToNew"), [](const QVariantMap& args) -> QVariant {
        auto* window = new frmRestoreToNew;
        window->logic.txtType = text(args, "txtType");
        window->logic.txtDetails = text(args, "txtDetails");
        window->logic.txtZip = text(args, "txtZip");
        window->logic.txtEnc = text(args, "txtEnc");
        window->logic.txtBFPass = text(args, "txtBFPass");
        window->logic.setName = text(args, "setName");
        window->logic.archivePath = text(args, "archivePath");
        showModeless(window);
        return true;
    });
    WindowRegistry::add(QStringLiteral("frmSelectFiles"), [](const QVariantMap& args) -> QVariant {
        if (selectFilesWindow)
            selectFilesWindow->accept();
        selectFilesWindow = new frmSelectFiles(RestoreHandOver::fromArgs(args));
        showModeless(selectFilesWindow.data());
        return true;
    });
    WindowRegistry::add(QStringLiteral("frmRestoring"), openRestoring);
    WindowRegistry::add(QStringLiteral("frmWarning"), [](const QVariantMap&) -> QVariant {
        auto* prompt = new frmWarning;
        keepCancelInView(prompt);
        showModeless(prompt);
        return true;
    });
    WindowRegistry::add(QStringLiteral("frmExtract"),
                        [](const QVariantMap&) { return bringUp(extractWindow); });
    WindowRegistry::add(QStringLiteral("frmDecrypt"),
                        [](const QVariantMap&) { return bringUp(decryptWindow); });

    modLanguages::RegisterFormLoader(QStringLiteral("frmDecrypt"),
                                     [] { return std::make_unique<frmDecrypt>(); });
    modLanguages::RegisterFormLoader(QStringLiteral("frmExtract"),
                                     [] { return std::make_unique<frmExtract>(); });
    modLanguages::RegisterFormLoader(QStringLiteral("frmRestoreToNew"),
                                     [] { return std::make_unique<frmRestoreToNew>(); });
    modLanguages::RegisterFormLoader(QStringLiteral("frmRestoring"),
                                     [] { return std::make_unique<frmRestoring>(); });
    modLanguages::RegisterFormLoader(QStringLiteral("frmWarning"),
                                     [] { return std::make_unique<frmWarning>(); });
}

} // namespace RestoreWindows
