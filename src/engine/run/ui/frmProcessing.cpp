#include "engine/run/ui/frmProcessing.h"

#include "core/Globals.h"
#include "core/clsLanguages.h"
#include "core/ui/LanguageBinding.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QWindow>

namespace {
// The window was laid out in twips; 15 twips make one pixel at 96 dots per inch.
int px(int twips) {
    return (twips + 7) / 15;
}

QFont verdana(bool bold) {
    QFont font(QStringLiteral("Verdana"));
    font.setPointSizeF(8.25);
    font.setBold(bold);
    return font;
}
} // namespace

frmProcessing::frmProcessing(frmProcessingLogic* logic, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      TranslatableControlList(QStringLiteral("frmProcessing")), logic_(logic) {
    setObjectName(QStringLiteral("frmProcessing"));
    setWindowTitle(QStringLiteral("Please wait..."));

    lblLabel = new QLabel(QStringLiteral("Please wait while processing the backup set..."), this);
    lblLabel->setObjectName(QStringLiteral("lblLabel"));
    lblLabel->setAlignment(Qt::AlignCenter);
    lblLabel->setFont(verdana(false));

    lblStatus = new QPlainTextEdit(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setReadOnly(true);
    lblStatus->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    lblStatus->setFixedHeight(std::max(px(795), 4 * lblStatus->fontMetrics().lineSpacing() + 8));

    cmdMin = new QPushButton(QStringLiteral("Minimize"), this);
    cmdMin->setObjectName(QStringLiteral("cmdMin"));
    cmdMin->setFont(verdana(true));
    cmdPause = new QPushButton(QStringLiteral("Pause"), this);
    cmdPause->setObjectName(QStringLiteral("cmdPause"));
    cmdClose = new QPushButton(QStringLiteral("Cancel"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    for (QPushButton* b : {cmdMin, cmdPause, cmdClose}) {
        b->setMinimumSize(px(1395), px(735));
        b->setAutoDefault(false);
    }

    lblTime = new QLabel(QStringLiteral("15"), this);
    lblTime->setObjectName(QStringLiteral("lblTime"));
    lblTime->setAlignment(Qt::AlignCenter);
    lblTime->setFrameShape(QFrame::Box);
    lblTime->setStyleSheet(QStringLiteral("color: white; background-color: rgb(128, 0, 0);"));
    lblTime->hide();

    List1 = new QListWidget(this);
    List1->setObjectName(QStringLiteral("List1"));
    List1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    List1->hide();

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdMin);
    buttons->addWidget(cmdPause);
    buttons->addStretch(1);
    buttons->addWidget(lblTime);
    buttons->addWidget(cmdClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(px(45), px(120), px(45), px(60));
    layout->addWidget(lblLabel);
    layout->addWidget(lblStatus, 1);
    layout->addLayout(buttons);
    setMinimumWidth(px(8070));
    setFixedSize(px(8070), std::max(px(2115), sizeHint().height()));
    baseBoxHeight_ = lblStatus->height();
    baseWindowHeight_ = height();

    addControl(LanguageBinding::label(QStringLiteral("lblLabel"), lblLabel));
    addControl(LanguageBinding::untranslated(QStringLiteral("TextBox"), QStringLiteral("lblStatus")));
    addControl(LanguageBinding::commandButton(QStringLiteral("cmdMin"), cmdMin));
    addControl(LanguageBinding::commandButton(QStringLiteral("cmdPause"), cmdPause));
    addControl(LanguageBinding::commandButton(QStringLiteral("cmdClose"), cmdClose));
    addControl(LanguageBinding::label(QStringLiteral("lblTime"), lblTime));
    addControl(LanguageBinding::untranslated(QStringLiteral("ListBox"), QStringLiteral("List1")));

    if (logic_) {
        connect(cmdClose, &QPushButton::clicked, this, [this] { logic_->cmdClose_Click(); });
        connect(cmdPause, &QPushButton::clicked, this, [this] { logic_->cmdPause_Click(); });
        connect(cmdMin, &QPushButton::clicked, this, [this] { logic_->cmdMin_Click(); });
    }
}

frmProcessing::~frmProcessing() = default;

void frmProcessing::translate() {
    Languages.ChangeLanguage(*this, CurrentLanguage);
    if (logic_)
        logic_->setDefaultLabel(lblLabel->text());
}

void frmProcessing::refresh() {
    if (!logic_ || refreshing_)
        return;
    refreshing_ = true;
    setWindowTitle(logic_->caption());
    lblLabel->setText(logic_->labelText());
    // Only a changed text is set again and scrolled to its end (while the run goes on) or
    // shown from its first line (once it has ended): an unchanged one keeps the place the
    // user scrolled to.
    const bool ended = logic_->runEnded();
    if (shownStatus_ != logic_->statusText() || shownEnded_ != ended) {
        if (shownStatus_ != logic_->statusText()) {
            shownStatus_ = logic_->statusText();
            QString text = shownStatus_;
            text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            lblStatus->setPlainText(text);
        }
        fitStatusBox(ended);
        shownEnded_ = ended;
        QScrollBar* bar = lblStatus->verticalScrollBar();
        bar->setValue(ended ? bar->minimum() : bar->maximum());
    }
    QPalette palette = lblStatus->palette();
    palette.setColor(QPalette::Text, logic_->statusRed() ? QColor(192, 0, 0)
                                                         : QGuiApplication::palette().color(QPalette::Text));
    lblStatus->setPalette(palette);
    cmdClose->setText(logic_->closeCaption());
    cmdClose->setVisible(logic_->closeVisible());
    cmdClose->setEnabled(logic_->cancelEnabled());
    cmdPause->setEnabled(logic_->pauseEnabled());
    lblTime->setText(QString::number(logic_->countdown()));

    const bool show = logic_->loaded() && logic_->isVisible();
    if (!show) {
        if (isVisible())
            hide();
    } else {
        // Modal to the main window only: an application-modal window would close every
        // other window of the program to clicks, the tray icon's too where the tray embeds
        // it as a window of ours, and the tray menu's Exit must stay reachable during a run.
        const Qt::WindowModality modality = logic_->isModal() ? Qt::WindowModal : Qt::NonModal;
        if (windowModality() != modality) {
            const bool wasShown = isVisible();
            if (wasShown)
                hide();
            setWindowModality(modality);
        }
        if (modality == Qt::WindowModal && !isVisible())
            holdMainWindow();
        if (logic_->isMinimized()) {
            if (!isMinimized())
                showMinimized();
        } else if (!isVisible() || isMinimized()) {
            if (const QScreen* screen = QGuiApplication::primaryScreen(); screen && !isVisible())
                move(screen->availableGeometry().center() - rect().center());
            showNormal();
        }
    }
    refreshing_ = false;
}

void frmProcessing::holdMainWindow() {
    // The main window is the one this window is modal to; it is not this window's parent,
    // so that its end never takes this window with it.
    QWindow* main = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && w->objectName() == QLatin1String("frmMain") && w->windowHandle())
            main = w->windowHandle();
    winId();
    if (QWindow* own = windowHandle())
        own->setTransientParent(main);
}

void frmProcessing::fitStatusBox(bool ended) {
    int boxHeight = baseBoxHeight_;
    if (ended) {
        // The lines the text takes at the box's width, as the box wraps them (measured
        // from the box itself: a hidden window's scroll area is not laid out yet).
        if (QLayout* l = layout())
            l->activate();
        const qreal margin = lblStatus->document()->documentMargin();
        const qreal width = lblStatus->contentsRect().width() -
                            lblStatus->verticalScrollBar()->sizeHint().width() - 2 * margin;
        QTextOption option;
        option.setWrapMode(lblStatus->wordWrapMode());
        int lines = 0;
        for (const QString& paragraph : lblStatus->toPlainText().split(QLatin1Char('\n'))) {
            QTextLayout layout(paragraph, lblStatus->font());
            layout.setTextOption(option);
            layout.beginLayout();
            int taken = 0;
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(width);
                ++taken;
            }
            layout.endLayout();
            lines += std::max(1, taken);
        }
        constexpr int kMostLines = 12; // the window stays well inside a small screen
        const int frame = lblStatus->height() - lblStatus->contentsRect().height();
        const int spacing = lblStatus->fontMetrics().lineSpacing();
        const int wanted = std::min(lines, kMostLines) * spacing + int(2 * margin) + frame + spacing / 2;
        boxHeight = std::max(baseBoxHeight_, wanted);
    }
    if (boxHeight == lblStatus->height())
        return;
    const int grow = boxHeight - baseBoxHeight_;
    lblStatus->setFixedHeight(boxHeight);
    setFixedSize(width(), baseWindowHeight_ + grow);
    // The layout places the box at once, so its scroll range is that of the new height.
    if (QLayout* l = layout())
        l->activate();
}

void frmProcessing::bringToFront() {
    if (!isVisible())
        return;
    raise();
    activateWindow();
}

void frmProcessing::closeEvent(QCloseEvent* event) {
    // Closed only through its button or its countdown.
    event->ignore();
}

void frmProcessing::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && logic_ && !refreshing_)
        logic_->setMinimized(isMinimized());
}

void frmProcessing::keyPressEvent(QKeyEvent* event) {
    // Once the run has ended, Enter and Escape close the window as its Close button does;
    // while it runs, no key cancels it.
    const int key = event->key();
    if (logic_ && logic_->runEnded() && logic_->cancelEnabled() &&
        (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        logic_->cmdClose_Click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void frmProcessing::reject() {
    // Escape during the run does not close the window.
}
