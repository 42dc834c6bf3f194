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

#include <QEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <algorithm>

namespace {

QPointer<frmVersions> versionsWindow;
QPointer<frmSelectFiles> selectFilesWindow;
QPointer<frmRestoring> restoringWindow;
QPointer<frmExtract> extractWindow;
QPointer<frmDecrypt> decryptWindow;
QPointer<frmWarning> promptWindow;

template <class T> void showModeless(T* window) {
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    window->raise();
    window->activateWindow();
}

// The restore window's buttons (Minimize, Pause, Cancel) in screen coordinates: what the
// replace prompt leaves in view and in reach.
QRect buttonRow() {
    QRect row;
    for (const QPushButton* button :
         {restoringWindow->cmdMin, restoringWindow->cmdPause, restoringWindow->cmdClose})
        if (button && button->isVisible())
            row |= QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
    return row;
}

// Puts the prompt, by the frame it has now, where the restore window's buttons stay in view.
// Answers the frame size it went by; an invalid size when there is nothing to keep clear.
QSize placeClearOfButtons(QWidget* prompt) {
    if (!restoringWindow || !restoringWindow->isVisible())
        return {};
    const QRect keep = buttonRow();
    const QScreen* screen = restoringWindow->screen();
    if (keep.isEmpty() || !screen)
        return {};
    const QSize frame = prompt->frameGeometry().size();
    prompt->move(
        PromptPlacement::topLeft(screen->availableGeometry(), restoringWindow->frameGeometry(), keep, frame));
    return frame;
}

// A window manager draws the prompt's frame (title bar, borders) only once the prompt is
// shown: until then its frame is its inside, and a place worked out from that lets the
// title bar reach over the buttons. So the prompt is placed again whenever its frame size
// differs from the one it was placed by, which also leaves it where the user drags it.
class FramePlacement : public QObject {
public:
    explicit FramePlacement(QWidget* prompt) : QObject(prompt), prompt_(prompt) {
        prompt->installEventFilter(this);
    }
    void place() { placedBy_ = placeClearOfButtons(prompt_); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == prompt_) {
            switch (event->type()) {
            case QEvent::Show:
            case QEvent::Move:
            case QEvent::Resize:
                // The manager may frame the window after these: look again once it has.
                QTimer::singleShot(0, this, [this] { follow(); });
                follow();
                break;
            default:
                break;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void follow() {
        if (prompt_->isVisible() && placedBy_.isValid() && prompt_->frameGeometry().size() != placedBy_)
            place();
    }
    QWidget* prompt_;
    QSize placedBy_;
};

// The replace prompt opens where the restore window's buttons stay in view and in reach.
void keepButtonsInView(QWidget* prompt) {
    prompt->adjustSize();
    (new FramePlacement(prompt))->place();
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

// The restore window, and the replace prompt when it asks, in front of the other windows;
// the prompt (else the restore window) takes the keyboard. False when neither is in view.
bool bringRestoreToFront() {
    bool inFront = false;
    if (restoringWindow && restoringWindow->isVisible() &&
        !(restoringWindow->windowState() & Qt::WindowMinimized)) {
        restoringWindow->raise();
        inFront = true;
    }
    if (promptWindow && promptWindow->isVisible()) {
        promptWindow->raise();
        promptWindow->activateWindow();
        return true;
    }
    if (inFront)
        restoringWindow->activateWindow();
    return inFront;
}

// How many messages of other windows are shown over the replace prompt: its countdown
// waits while there is one, also for a prompt that opens meanwhile.
int promptHolds = 0;

QVariant openRestoring(const QVariantMap& args) {
    if (args.value(QStringLiteral("toFront")).toBool())
        return bringRestoreToFront();
    if (args.contains(QStringLiteral("holdPrompt"))) {
        promptHolds = std::max(0, promptHolds + (args.value(QStringLiteral("holdPrompt")).toBool() ? 1 : -1));
        if (promptWindow)
            promptWindow->logic.holdCountdown(promptHolds > 0);
        return true;
    }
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
        window->logic.made = text(args, "made");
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
        prompt->logic.holdCountdown(promptHolds > 0);
        promptWindow = prompt;
        keepButtonsInView(prompt);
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
