/*
 * Turns a MsgBox::Request into a modal Qt message box, and the button pressed back into a MsgBox
 * answer code. ask() maps the request's icon and button set to Qt's and makes the button whose
 * answer is MsgBox::defaultAnswer the default. It then runs the box and maps the pressed standard
 * button back. install() makes ask the handler that MsgBox calls.
 */
#include "platform/ui/QtMessageBox.h"

#include "platform/MessageBox.h"

#include <QApplication>
#include <QMessageBox>

namespace {
int ask(const MsgBox::Request& r) {
    // Parented to the active window so the box stays over it; with no active window the box has no
    // parent.
    QMessageBox box(QApplication::activeWindow());
    // Plain text, so markup inside a message is shown exactly as typed.
    box.setTextFormat(Qt::PlainText);
    box.setText(r.text);
    box.setWindowTitle(r.title.isEmpty() ? QApplication::applicationDisplayName() : r.title);
    switch (r.icon()) {
    case MsgBox::vbCritical:
        box.setIcon(QMessageBox::Critical);
        break;
    case MsgBox::vbQuestion:
        box.setIcon(QMessageBox::Question);
        break;
    case MsgBox::vbExclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    case MsgBox::vbInformation:
        box.setIcon(QMessageBox::Information);
        break;
    // Any other icon value shows the box without an icon.
    default:
        break;
    }
    struct B {
        QMessageBox::StandardButton qt;
        int answer;
    };
    std::vector<B> buttons;
    switch (r.buttons()) {
    case MsgBox::vbOKCancel:
        buttons = {{QMessageBox::Ok, MsgBox::vbOK}, {QMessageBox::Cancel, MsgBox::vbCancel}};
        break;
    case MsgBox::vbAbortRetryIgnore:
        buttons = {{QMessageBox::Abort, MsgBox::vbAbort},
                   {QMessageBox::Retry, MsgBox::vbRetry},
                   {QMessageBox::Ignore, MsgBox::vbIgnore}};
        break;
    case MsgBox::vbYesNoCancel:
        buttons = {{QMessageBox::Yes, MsgBox::vbYes},
                   {QMessageBox::No, MsgBox::vbNo},
                   {QMessageBox::Cancel, MsgBox::vbCancel}};
        break;
    case MsgBox::vbYesNo:
        buttons = {{QMessageBox::Yes, MsgBox::vbYes}, {QMessageBox::No, MsgBox::vbNo}};
        break;
    case MsgBox::vbRetryCancel:
        buttons = {{QMessageBox::Retry, MsgBox::vbRetry}, {QMessageBox::Cancel, MsgBox::vbCancel}};
        break;
    default:
        buttons = {{QMessageBox::Ok, MsgBox::vbOK}};
        break;
    }
    // When no listed button carries this answer, no button is made the default here.
    const int def = MsgBox::defaultAnswer(r);
    for (const B& b : buttons) {
        box.addButton(b.qt);
        if (b.answer == def)
            box.setDefaultButton(b.qt);
    }
    const int code = box.exec();
    for (const B& b : buttons)
        if (b.qt == code)
            return b.answer;
    // A code that matches no listed button gives vbCancel when the set ends with Cancel, and the
    // default answer otherwise.
    return buttons.back().answer == MsgBox::vbCancel ? MsgBox::vbCancel : def;
}
} // namespace

namespace QtMessageBox {
void install() {
    MsgBox::setHandler(ask);
}
} // namespace QtMessageBox
