/*
 * Builds the prompt that asks whether a restored file replaces an existing one. The five buttons
 * forward to the logic. The logic answers through its signals: changed makes refresh copy its
 * texts into the labels, beepRequested beeps, and closeRequested accepts. closeEvent handles a
 * close that comes without an answer. inClose_ keeps the closeRequested emitted during that
 * handling from calling accept() inside the close already under way.
 */
#include "restore/ui/frmWarning.h"

#include "core/Globals.h"
#include "core/clsLanguages.h"
#include "core/ui/LanguageBinding.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QLabel* boldLabel(const QString& text, const QString& name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}
// Plain text format shows file names and dates as written, never read as markup.
QLabel* plainLabel(const QString& name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    return label;
}
QPushButton* button(const QString& text, const QString& name, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    // With no auto-default button and no default set, Enter clicks no button, so no key answers
    // the question.
    b->setAutoDefault(false);
    return b;
}
} // namespace

frmWarning::frmWarning(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      TranslatableControlList(QStringLiteral("frmWarning")) {
    setObjectName(QStringLiteral("frmWarning"));
    // The title starts as the logic's message text until refresh sets its caption.
    setWindowTitle(frmWarningLogic::messageText());

    Label1 = boldLabel(QStringLiteral("The following file already exists:"), QStringLiteral("Label1"), this);
    lblFile = plainLabel(QStringLiteral("lblFile"), this);
    lblFile->setWordWrap(true);
    // Three lines are kept for a long path, top-aligned so a short one sits at the top.
    lblFile->setMinimumHeight(lblFile->fontMetrics().lineSpacing() * 3);
    lblFile->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label3 = boldLabel(QStringLiteral("Would you like to replace the existing file:"),
                       QStringLiteral("Label3"), this);
    lblSize1 = plainLabel(QStringLiteral("lblSize1"), this);
    lblDate1 = plainLabel(QStringLiteral("lblDate1"), this);
    Label4 = boldLabel(QStringLiteral("with this one:"), QStringLiteral("Label4"), this);
    lblSize2 = plainLabel(QStringLiteral("lblSize2"), this);
    lblDate2 = plainLabel(QStringLiteral("lblDate2"), this);
    cmdYes = button(QStringLiteral("Yes"), QStringLiteral("cmdYes"), this);
    cmdYesAll = button(QStringLiteral("Yes to All"), QStringLiteral("cmdYesAll"), this);
    cmdNo = button(QStringLiteral("No"), QStringLiteral("cmdNo"), this);
    Command1 = button(QStringLiteral("No to All"), QStringLiteral("Command1"), this);
    cmdCancel = button(QStringLiteral("Cancel"), QStringLiteral("cmdCancel"), this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(lblFile);
    layout->addWidget(Label3);
    layout->addWidget(lblSize1);
    layout->addWidget(lblDate1);
    layout->addSpacing(6);
    layout->addWidget(Label4);
    layout->addWidget(lblSize2);
    layout->addWidget(lblDate2);
    layout->addSpacing(10);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {cmdYes, cmdYesAll, cmdNo, Command1, cmdCancel})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    setMinimumWidth(520);
    // With a fixed size constraint, the dialog takes its layout's size hint and cannot be resized,
    // though it is never narrower than 520.
    layout->setSizeConstraint(QLayout::SetFixedSize); // a fixed border

    addControl(LanguageBinding::label(QStringLiteral("Label1"), Label1));
    // The value labels are registered by name only, so language changes leave their texts alone.
    addControl(LanguageBinding::untranslated(QStringLiteral("Label"), QStringLiteral("lblFile")));
    addControl(LanguageBinding::label(QStringLiteral("Label3"), Label3));
    addControl(LanguageBinding::untranslated(QStringLiteral("Label"), QStringLiteral("lblSize1")));
    addControl(LanguageBinding::untranslated(QStringLiteral("Label"), QStringLiteral("lblDate1")));
    addControl(LanguageBinding::label(QStringLiteral("Label4"), Label4));
    addControl(LanguageBinding::untranslated(QStringLiteral("Label"), QStringLiteral("lblSize2")));
    addControl(LanguageBinding::untranslated(QStringLiteral("Label"), QStringLiteral("lblDate2")));
    addControl(LanguageBinding::commandButton(QStringLiteral("cmdYes"), cmdYes));
    addControl(LanguageBinding::commandButton(QStringLiteral("cmdYesAll"), cmdYesAll));
    addControl(LanguageBinding::commandButton(QStringLiteral("cmdNo"), cmdNo));
    addControl(LanguageBinding::commandButton(QStringLiteral("Command1"), Command1));
    addControl(LanguageBinding::commandButton(QStringLiteral("cmdCancel"), cmdCancel));

    connect(cmdYes, &QPushButton::clicked, this, [this] { logic.cmdYes_Click(); });
    connect(cmdYesAll, &QPushButton::clicked, this, [this] { logic.cmdYesAll_Click(); });
    connect(cmdNo, &QPushButton::clicked, this, [this] { logic.cmdNo_Click(); });
    connect(Command1, &QPushButton::clicked, this, [this] { logic.Command1_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { logic.cmdCancel_Click(); });
    connect(&logic, &frmWarningLogic::changed, this, &frmWarning::refresh);
    connect(&logic, &frmWarningLogic::beepRequested, this, [] { QApplication::beep(); });
    connect(&logic, &frmWarningLogic::closeRequested, this, [this] {
        // While closeEvent is answering, it accepts the close itself, so accept() is skipped here.
        if (!inClose_)
            accept();
    });

    Languages.ChangeLanguage(*this, CurrentLanguage);
    logic.Form_Load();
}

void frmWarning::refresh() {
    setWindowTitle(logic.caption);
    lblFile->setText(logic.lblFile);
    lblSize1->setText(logic.lblSize1);
    lblDate1->setText(logic.lblDate1);
    lblSize2->setText(logic.lblSize2);
    lblDate2->setText(logic.lblDate2);
    cmdNo->setText(logic.cmdNoCaption);
    // repaint shows the new caption of No at once.
    cmdNo->repaint();
}

void frmWarning::mousePressEvent(QMouseEvent* event) {
    QDialog::mousePressEvent(event);
    // A click on the dialog's own area, outside its controls, reaches the logic after the base
    // handling.
    logic.Form_Click();
}

void frmWarning::closeEvent(QCloseEvent* event) {
    // Only an answer closes the prompt. The program's own close (at its end) answers for
    // nobody: the question is withdrawn, and the waiting restore ends as a cancel does,
    // keeping the existing file.
    if (!logic.answered()) {
        // A close from the window system without an answer is refused.
        if (event->spontaneous()) {
            event->ignore();
            return;
        }
        inClose_ = true;
        // At the program's end the question is withdrawn with programEnding; any other close
        // without an answer counts as Cancel.
        if (ProcessEnding)
            logic.programEnding();
        else
            logic.cmdCancel_Click();
        inClose_ = false;
    }
    // The close goes ahead once an answer was given or the question was withdrawn.
    event->accept();
}
