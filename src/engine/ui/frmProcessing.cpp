#include "engine/ui/frmProcessing.h"

#include "core/Globals.h"
#include "core/clsLanguages.h"
#include "core/ui/LanguageBinding.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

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
    // Only a changed text is set again and scrolled to its end: an unchanged one keeps the
    // place the user scrolled to.
    if (shownStatus_ != logic_->statusText()) {
        shownStatus_ = logic_->statusText();
        QString text = shownStatus_;
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        lblStatus->setPlainText(text);
        lblStatus->verticalScrollBar()->setValue(lblStatus->verticalScrollBar()->maximum());
    }
    QPalette palette = lblStatus->palette();
    palette.setColor(QPalette::Text, logic_->statusRed() ? QColor(192, 0, 0)
                                                         : QGuiApplication::palette().color(QPalette::Text));
    lblStatus->setPalette(palette);
    cmdClose->setText(logic_->closeCaption());
    cmdClose->setVisible(logic_->closeVisible());
    cmdClose->setEnabled(logic_->cancelEnabled());
    lblTime->setText(QString::number(logic_->countdown()));

    const bool show = logic_->loaded() && logic_->isVisible();
    if (!show) {
        if (isVisible())
            hide();
    } else {
        const Qt::WindowModality modality = logic_->isModal() ? Qt::ApplicationModal : Qt::NonModal;
        if (windowModality() != modality) {
            const bool wasShown = isVisible();
            if (wasShown)
                hide();
            setWindowModality(modality);
        }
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

void frmProcessing::reject() {
    // Escape does not close the window.
}
