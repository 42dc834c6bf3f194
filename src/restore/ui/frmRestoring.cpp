/*
 * Builds the restore progress window and answers the RestoringView calls that frmRestoringLogic
 * makes on it. The constructor wires the three buttons to the logic's click handlers and calls
 * Form_Load last. Status texts pass through showStatus. Before the run ends, it shows at most one
 * text per 20 ms and keeps only the newest, and a single-shot timer flushes it. showRunEnded
 * flushes that text, marks the end, and grows the heading and status box to fit. A close hides the
 * window and, when deletion is on, deletes it at once, or on runEnded if the logic still runs.
 */
#include "restore/ui/frmRestoring.h"

#include "core/Globals.h"
#include "core/clsLanguages.h"
#include "core/ui/LanguageBinding.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>

// A customized frame with only the title hint has no close box, so the window closes through
// Cancel, its countdown or the program.
frmRestoring::frmRestoring(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      TranslatableControlList(QStringLiteral("frmRestoring")), logic(*this) {
    setObjectName(QStringLiteral("frmRestoring"));
    setWindowTitle(QStringLiteral("Restoring backup, please wait..."));

    lblLabel = new QLabel(QStringLiteral("Please wait while restoring the backup set..."), this);
    lblLabel->setObjectName(QStringLiteral("lblLabel"));
    lblLabel->setAlignment(Qt::AlignCenter);
    lblLabel->setWordWrap(true); // a long heading takes lines of its own, never cut at its ends
    lblStatus = new QPlainTextEdit(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    // When the timer fires after putStatus has already shown the held text, statusPending_ is
    // false and the timeout does nothing.
    statusTimer_.setSingleShot(true);
    statusTimer_.setInterval(20);
    connect(&statusTimer_, &QTimer::timeout, this, [this] {
        if (statusPending_)
            putStatus(pendingStatus_);
    });
    lblStatus->setReadOnly(true);
    lblStatus->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    lblStatus->setMinimumSize(420, 140);
    cmdMin = new QPushButton(QStringLiteral("Minimize"), this);
    cmdMin->setObjectName(QStringLiteral("cmdMin"));
    cmdPause = new QPushButton(QStringLiteral("Pause"), this);
    cmdPause->setObjectName(QStringLiteral("cmdPause"));
    cmdClose = new QPushButton(QStringLiteral("Cancel"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    // With no auto-default button, a focused button does not take Enter, so the key reaches
    // keyPressEvent, which acts on it only after the run has ended.
    cmdMin->setAutoDefault(false);
    cmdPause->setAutoDefault(false);
    cmdClose->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdMin);
    buttons->addWidget(cmdPause);
    buttons->addWidget(cmdClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblLabel);
    layout->addWidget(lblStatus, 1);
    layout->addLayout(buttons);
    // The window starts at no less than 460 by 260 and stays fixed; only fitHeading and
    // fitStatusBox make it taller.
    setFixedSize(sizeHint().expandedTo(QSize(460, 260)));

    addControl(LanguageBinding::label(QStringLiteral("lblLabel"), lblLabel));
    // These names are registered without a widget, so their text is not changed by the language.
    addControl(LanguageBinding::untranslated(QStringLiteral("TextBox"), QStringLiteral("lblStatus")));
    addControl(LanguageBinding::commandButton(QStringLiteral("cmdMin"), cmdMin));
    addControl(LanguageBinding::commandButton(QStringLiteral("cmdPause"), cmdPause));
    addControl(LanguageBinding::commandButton(QStringLiteral("cmdClose"), cmdClose));
    addControl(LanguageBinding::untranslated(QStringLiteral("TextBox"), QStringLiteral("txtZip")));
    addControl(LanguageBinding::untranslated(QStringLiteral("TextBox"), QStringLiteral("txtEnc")));
    addControl(LanguageBinding::untranslated(QStringLiteral("TextBox"), QStringLiteral("txtBFPass")));

    connect(cmdMin, &QPushButton::clicked, this, [this] { logic.cmdMin_Click(); });
    connect(cmdPause, &QPushButton::clicked, this, [this] { logic.cmdPause_Click(); });
    connect(cmdClose, &QPushButton::clicked, this, [this] { logic.cmdClose_Click(); });
    // A close during the run only hid the window and set deletePending_, so deletion waits until
    // the run has returned.
    connect(&logic, &frmRestoringLogic::runEnded, this, [this] {
        if (deletePending_)
            deleteLater();
    });

    // The language is applied before Form_Load, so the captions are already set when the logic
    // starts.
    Languages.ChangeLanguage(*this, CurrentLanguage);
    logic.Form_Load();
}

frmRestoring::~frmRestoring() = default;

void frmRestoring::showStatus(const QString& text) {
    // Example: texts arrive at 0, 5 and 12 ms. The first is shown and starts sinceStatus_. The
    // second is held and starts the 20 ms timer. The third replaces it without restarting the
    // timer, and it shows at 25 ms. After the end, every text is shown at once.
    if (!ended_ && sinceStatus_.isValid() && sinceStatus_.elapsed() < 20) {
        pendingStatus_ = text;
        statusPending_ = true;
        if (!statusTimer_.isActive())
            statusTimer_.start();
        return;
    }
    putStatus(text);
}

// Every put clears the held text, stops the timer and restarts the 20 ms clock, even when the text
// is unchanged.
void frmRestoring::putStatus(QString text) {
    statusPending_ = false;
    pendingStatus_.clear();
    statusTimer_.stop();
    sinceStatus_.start();
    // The same text again keeps the place the user scrolled to.
    if (text == shownStatus_)
        return;
    shownStatus_ = text;
    QString shown = text;
    // shownStatus_ keeps the CR LF text for the comparison above, while the box is given LF line
    // ends.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lblStatus->setPlainText(shown);
    // While the run goes on the newest line is in view; its outcome shows from the top.
    lblStatus->moveCursor(ended_ ? QTextCursor::Start : QTextCursor::End);
}

// The held text is shown before ended_ is set. From then on, showStatus no longer holds texts
// back.
void frmRestoring::showRunEnded(const QString& heading) {
    if (statusPending_)
        putStatus(pendingStatus_);
    ended_ = true;
    lblLabel->setText(heading);
    cmdPause->setEnabled(false);
    fitHeading();
    fitStatusBox();
    // The fits may have resized the box, so both the cursor and the scroll bar are set to the top
    // afterwards.
    lblStatus->moveCursor(QTextCursor::Start);
    lblStatus->verticalScrollBar()->setValue(lblStatus->verticalScrollBar()->minimum());
}

// Pause and Cancel are both disabled so neither can be pressed again while the cancel takes
// effect.
void frmRestoring::showCancelling(const QString& heading) {
    lblLabel->setText(heading);
    cmdPause->setEnabled(false);
    cmdClose->setEnabled(false);
    fitHeading();
}

// The layout is activated first so the label's width is current. The window only grows. Example: a
// label 24 high that wants 48 gets a minimum of 48, and the window grows by 24.
void frmRestoring::fitHeading() {
    if (QLayout* l = layout())
        l->activate();
    const int wanted = lblLabel->heightForWidth(lblLabel->width());
    const int grow = wanted - lblLabel->height();
    if (grow <= 0)
        return;
    lblLabel->setMinimumHeight(wanted);
    setFixedSize(width(), height() + grow);
    if (QLayout* l = layout())
        l->activate();
}

void frmRestoring::fitStatusBox() {
    if (QLayout* l = layout())
        l->activate();
    const qreal margin = lblStatus->document()->documentMargin();
    // Lines are measured at the box's text width: the contents width less the scroll bar's width
    // and both document margins. Each paragraph counts its wrapped lines, and an empty paragraph
    // counts as one.
    const qreal textWidth =
        lblStatus->contentsRect().width() - lblStatus->verticalScrollBar()->sizeHint().width() - 2 * margin;
    QTextOption option;
    option.setWrapMode(lblStatus->wordWrapMode());
    int lines = 0;
    for (const QString& paragraph : lblStatus->toPlainText().split(QLatin1Char('\n'))) {
        QTextLayout measured(paragraph, lblStatus->font());
        measured.setTextOption(option);
        measured.beginLayout();
        int taken = 0;
        for (QTextLine line = measured.createLine(); line.isValid(); line = measured.createLine()) {
            line.setLineWidth(textWidth);
            ++taken;
        }
        measured.endLayout();
        lines += std::max(1, taken);
    }
    constexpr int kMostLines = 12; // the window stays well inside a small screen
    const int frame = lblStatus->height() - lblStatus->contentsRect().height();
    const int spacing = lblStatus->fontMetrics().lineSpacing();
    // Example: 10 lines, spacing 16, margin 4, frame 2 gives 160 + 8 + 2 + 8 = 178. A box 140 high
    // then grows by 38. Beyond 12 lines the scroll bar shows the rest.
    const int wanted = std::min(lines, kMostLines) * spacing + int(2 * margin) + frame + spacing / 2;
    const int grow = wanted - lblStatus->height();
    if (grow <= 0)
        return;
    lblStatus->setFixedHeight(wanted);
    setFixedSize(width(), height() + grow);
    if (QLayout* l = layout())
        l->activate();
}

void frmRestoring::showTitle(const QString& title) {
    setWindowTitle(title);
}

void frmRestoring::showCloseButton(const QString& caption) {
    cmdClose->setVisible(true);
    cmdClose->setEnabled(true);
    cmdClose->setText(caption);
    // repaint paints the caption at once instead of at the next pass of the event loop.
    cmdClose->repaint();
}

// The window always hides. It is deleted only when setDeleteWhenClosed(true) was called, and while
// the logic runs the deletion is deferred to runEnded.
void frmRestoring::closeWindow() {
    hide();
    if (!deleteWhenClosed_)
        return;
    if (logic.running())
        deletePending_ = true;
    else
        deleteLater();
}

bool frmRestoring::isMinimized() const {
    return windowState() & Qt::WindowMinimized;
}

void frmRestoring::setMinimized(bool minimized) {
    if (minimized)
        showMinimized();
    else
        showNormal();
}

void frmRestoring::bringToFront() {
    if (!isVisible())
        return;
    raise();
    activateWindow();
}

// Every window state change, such as minimize or restore, reaches the logic. showEvent sends the
// first show too.
void frmRestoring::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        logic.Form_Resize();
}

void frmRestoring::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (firstShow_) {
        firstShow_ = false;
        logic.Form_Resize();
    }
}

void frmRestoring::closeEvent(QCloseEvent* event) {
    // No close box: the user closes the window through Cancel or its countdown. The
    // program's own close (at its end) stops a run that is still going.
    if (logic.closed()) {
        event->accept();
        return;
    }
    // The event is always ignored here. A spontaneous close, from the window system, does nothing.
    // A close by the program requests a cancel if the run is still going, then leaves the rest to
    // logic.dismiss().
    event->ignore();
    if (event->spontaneous())
        return;
    if (logic.running())
        CancelRequested = true;
    logic.dismiss();
}

void frmRestoring::keyPressEvent(QKeyEvent* event) {
    // Once the restore has ended, Enter and Escape close the window as its Close button
    // does; while it runs, no key cancels it.
    const int key = event->key();
    if (logic.ended() && !logic.closed() &&
        (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        logic.cmdClose_Click();
        return;
    }
    QDialog::keyPressEvent(event);
}
