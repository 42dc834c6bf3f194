#pragma once
#include <QString>
#include <functional>

// The seam through which logic asks the user something. The widget layer installs a
// handler that shows a real box; tests install one that answers from a script.
// Styles and answers use the classic message-box numbers the program's texts assume.
namespace MsgBox {
enum Style : int {
    vbOKOnly = 0,
    vbOKCancel = 1,
    vbAbortRetryIgnore = 2,
    vbYesNoCancel = 3,
    vbYesNo = 4,
    vbRetryCancel = 5,
    vbCritical = 16,
    vbQuestion = 32,
    vbExclamation = 48,
    vbInformation = 64,
    vbDefaultButton2 = 256,
    vbDefaultButton3 = 512,
};
enum Result : int { vbOK = 1, vbCancel = 2, vbAbort = 3, vbRetry = 4, vbIgnore = 5, vbYes = 6, vbNo = 7 };

struct Request {
    QString text;
    int style = vbOKOnly;
    QString title;
    int buttons() const { return style & 7; }
    int icon() const { return style & 0x70; }
};
using Handler = std::function<int(const Request&)>;

// Shows the box (through the installed handler) and returns the answer.
// Without a handler the box's default button is taken.
int show(const QString& text, int style = vbOKOnly, const QString& title = {});
void setHandler(Handler handler);
Handler handler();
int defaultAnswer(const Request& request);
} // namespace MsgBox
