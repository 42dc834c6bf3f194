/*
 * Builds the two file tools, frmExtract and frmDecrypt, on one shared grid and in one order of
 * language bindings, and wires each to its logic object. User edits copy text into the logic. The
 * "..." button passes a picked file to Command1_Click. The logic's changed signal refreshes the
 * widgets. A command run sets a working flag, and a close or Escape that arrives meanwhile cancels
 * the logic and is carried out once the handler returns. Tests can swap the file dialog through
 * setToolFilePicker.
 */
#include "restore/ui/frmFileTools.h"

#include "controls/ui/SkinLabel.h"
#include "core/Globals.h"
#include "core/clsLanguages.h"
#include "core/ui/LanguageBinding.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// A function-local static: it exists from the first pick on, and setToolFilePicker overwrites it
// for every later pick.
ToolFilePicker& picker() {
    static ToolFilePicker p;
    return p;
}

QString pickFile(QWidget* parent, const QString& filter) {
    try {
        // An empty picker, which is the state until setToolFilePicker is called, falls back to the
        // standard open-file dialog.
        if (picker())
            return picker()(parent, filter);
        return QFileDialog::getOpenFileName(parent, QString(), QString(), filter);
    } catch (...) {
        // Command1_Click then receives "", the same answer as for a cancelled dialog.
        return {}; // a failure of the dialog leaves the boxes as they are
    }
}

// Returns the widget it was given, so a widget can be created and named in one expression.
template <class T> T* named(T* widget, const QString& name) {
    widget->setObjectName(name);
    return widget;
}

Qt::WindowFlags toolFlags() {
    // CustomizeWindowHint turns off the default decorations, so only a title and a close button
    // are shown, with no minimize or maximize button.
    return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
}

// The two tools' common shape: the file box with its "..." button, a second box, then
// the status line beside the command button; the controls registered in that order.
struct ToolControls {
    QLabel* label1 = nullptr;
    QLineEdit* text1 = nullptr;
    QPushButton* command1 = nullptr;
    QLabel* label2 = nullptr;
    QLineEdit* text2 = nullptr;
    QPushButton* command2 = nullptr;
    SkinLabel* status = nullptr;
};

struct ToolTexts {
    QString fileCaption;   // Label1
    QString secondNumber;  // "2": Label2 and Text2; "3": Label3 and Text3
    QString secondCaption; // the second box's label
    QString commandCaption;
};

// Row 0 holds the file box with its button, row 1 the second box, and row 2 the status line and
// the command. The second box's object name and binding name come from texts.secondNumber, so each
// tool keeps its own control names.
ToolControls buildTool(QDialog* window, TranslatableControlList& controls, const ToolTexts& texts) {
    ToolControls t;
    const QString secondLabel = QStringLiteral("Label") + texts.secondNumber;
    const QString secondText = QStringLiteral("Text") + texts.secondNumber;
    t.label1 = named(new QLabel(texts.fileCaption, window), QStringLiteral("Label1"));
    t.text1 = named(new QLineEdit(window), QStringLiteral("Text1"));
    t.command1 = named(new QPushButton(QStringLiteral("..."), window), QStringLiteral("Command1"));
    t.label2 = named(new QLabel(texts.secondCaption, window), secondLabel);
    t.text2 = named(new QLineEdit(window), secondText);
    t.command2 = named(new QPushButton(texts.commandCaption, window), QStringLiteral("Command2"));
    t.status = named(new SkinLabel(window), QStringLiteral("lblStatus"));
    t.status->setTextFormat(Qt::PlainText);
    t.status->setWordWrap(true);
    t.text1->setMinimumWidth(360);
    // The "..." button is as wide as its text plus 24 pixels.
    t.command1->setFixedWidth(t.command1->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 24);

    auto* grid = new QGridLayout(window);
    grid->addWidget(t.label1, 0, 0);
    grid->addWidget(t.text1, 0, 1);
    grid->addWidget(t.command1, 0, 2);
    grid->addWidget(t.label2, 1, 0);
    // The second box spans columns 1 and 2, so its right edge lines up with the "..." button above
    // it.
    grid->addWidget(t.text2, 1, 1, 1, 2);
    // The status line spans columns 0 and 1 and wraps, so long messages grow the fixed-size window
    // downwards instead of pushing the command button aside.
    grid->addWidget(t.status, 2, 0, 1, 2);
    grid->addWidget(t.command2, 2, 2);
    grid->setColumnStretch(1, 1);
    grid->setSizeConstraint(QLayout::SetFixedSize); // a fixed border

    controls.addControl(LanguageBinding::label(QStringLiteral("Label1"), t.label1));
    // The text boxes and the common dialog are registered by name only, with no widget, so the
    // language list keeps their entries without setting any text on them.
    controls.addControl(LanguageBinding::untranslated(QStringLiteral("TextBox"), QStringLiteral("Text1")));
    controls.addControl(LanguageBinding::commandButton(QStringLiteral("Command1"), t.command1));
    controls.addControl(LanguageBinding::label(secondLabel, t.label2));
    controls.addControl(LanguageBinding::untranslated(QStringLiteral("TextBox"), secondText));
    controls.addControl(LanguageBinding::commandButton(QStringLiteral("Command2"), t.command2));
    controls.addControl(LanguageBinding::skinLabel(QStringLiteral("lblStatus"), t.status));
    controls.addControl(LanguageBinding::untranslated(QStringLiteral("CommonDialog"), QStringLiteral("CD1")));
    return t;
}

// The two tools' guard around their command: the handler lets events through while it
// works, so a close arriving then only cancels the work and is carried out afterwards.
template <class Window> void runCommand(Window* window, bool& working, bool& closeWhenDone) {
    // A second click delivered by the events the handler lets through is ignored, so runs never
    // nest.
    if (working)
        return;
    working = true;
    window->logic.Command2_Click();
    // Cleared before the deferred close, so closeEvent goes through deferClose answering false and
    // the close is not deferred again.
    working = false;
    if (closeWhenDone) {
        closeWhenDone = false;
        window->close(); // a deleting close is carried out once this handler has returned
    }
}

// Answers true when the caller must suppress the close. In that case the close is remembered and
// the logic is asked to cancel.
template <class Window> bool deferClose(Window* window, bool working, bool& closeWhenDone) {
    if (!working)
        return false;
    closeWhenDone = true;
    window->logic.cancel();
    return true;
}

} // namespace

void setToolFilePicker(ToolFilePicker p) {
    picker() = std::move(p);
}

frmExtract::frmExtract(QWidget* parent)
    : QDialog(parent, toolFlags()), TranslatableControlList(QStringLiteral("frmExtract")) {
    setObjectName(QStringLiteral("frmExtract"));
    setWindowTitle(QStringLiteral("File Extractor"));
    const ToolControls built = buildTool(this, *this,
                                         {QStringLiteral("Zip File:"), QStringLiteral("2"),
                                          QStringLiteral("Save To:"), QStringLiteral("Extract")});
    Label1 = built.label1;
    Text1 = built.text1;
    Command1 = built.command1;
    Label2 = built.label2;
    Text2 = built.text2;
    Command2 = built.command2;
    lblStatus = built.status;

    // textEdited fires only on user edits, so refresh's setText calls do not echo back into the
    // logic.
    connect(Text1, &QLineEdit::textEdited, this, [this](const QString& t) { logic.Text1 = t; });
    connect(Text2, &QLineEdit::textEdited, this, [this](const QString& t) { logic.Text2 = t; });
    connect(Command1, &QPushButton::clicked, this,
            [this] { logic.Command1_Click(pickFile(this, frmExtractLogic::fileFilter())); });
    connect(Command2, &QPushButton::clicked, this, &frmExtract::commandClicked);
    connect(&logic, &frmExtractLogic::changed, this, &frmExtract::refresh);

    // The language is applied first. The translated status text is then copied into the logic, so
    // the first refresh shows it instead of the untranslated caption.
    Languages.ChangeLanguage(*this, CurrentLanguage);
    logic.lblStatus = lblStatus->text();
}

void frmExtract::commandClicked() {
    runCommand(this, working_, closeWhenDone_);
}

void frmExtract::closeEvent(QCloseEvent* event) {
    if (deferClose(this, working_, closeWhenDone_)) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Escape arrives through reject and not closeEvent, so it needs the same guard.
void frmExtract::reject() {
    if (!deferClose(this, working_, closeWhenDone_))
        QDialog::reject();
}

void frmExtract::refresh() {
    // Compared first, because setText on a box the user is typing in would move the cursor to the
    // end.
    if (Text1->text() != logic.Text1)
        Text1->setText(logic.Text1);
    if (Text2->text() != logic.Text2)
        Text2->setText(logic.Text2);
    lblStatus->setText(logic.lblStatus);
    // Command2 is disabled while the logic reports it is busy.
    Command2->setEnabled(!logic.busy());
}

frmDecrypt::frmDecrypt(QWidget* parent)
    : QDialog(parent, toolFlags()), TranslatableControlList(QStringLiteral("frmDecrypt")) {
    setObjectName(QStringLiteral("frmDecrypt"));
    setWindowTitle(QStringLiteral("File Decryptor"));
    const ToolControls built = buildTool(this, *this,
                                         {QStringLiteral("Encrypted File:"), QStringLiteral("3"),
                                          QStringLiteral("Password:"), QStringLiteral("Decrypt")});
    Label1 = built.label1;
    Text1 = built.text1;
    Command1 = built.command1;
    Label3 = built.label2;
    Text3 = built.text2;
    Text3->setEchoMode(QLineEdit::Password);
    Command2 = built.command2;
    lblStatus = built.status;

    connect(Text1, &QLineEdit::textEdited, this, [this](const QString& t) { logic.Text1 = t; });
    connect(Text3, &QLineEdit::textEdited, this, [this](const QString& t) { logic.Text3 = t; });
    connect(Command1, &QPushButton::clicked, this,
            [this] { logic.Command1_Click(pickFile(this, frmDecryptLogic::fileFilter())); });
    connect(Command2, &QPushButton::clicked, this, &frmDecrypt::commandClicked);
    connect(&logic, &frmDecryptLogic::changed, this, &frmDecrypt::refresh);

    Languages.ChangeLanguage(*this, CurrentLanguage);
    logic.lblStatus = lblStatus->text();
}

void frmDecrypt::commandClicked() {
    runCommand(this, working_, closeWhenDone_);
}

void frmDecrypt::closeEvent(QCloseEvent* event) {
    if (deferClose(this, working_, closeWhenDone_)) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void frmDecrypt::reject() {
    if (!deferClose(this, working_, closeWhenDone_))
        QDialog::reject();
}

// Text3 is not written back, so the password only flows from the box into the logic.
void frmDecrypt::refresh() {
    if (Text1->text() != logic.Text1)
        Text1->setText(logic.Text1);
    lblStatus->setText(logic.lblStatus);
    Command2->setEnabled(!logic.busy());
}
