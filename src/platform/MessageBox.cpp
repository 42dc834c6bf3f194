/*
 * Answers message-box requests through one process-wide handler; with none installed it logs the
 * text and returns the default button that defaultAnswer derives from the style's button set and
 * default-button flags.
 */
#include "platform/MessageBox.h"

#include <QDebug>

namespace {
// A function-local static holds the handler, and an empty one means none is installed.
MsgBox::Handler& current() {
    static MsgBox::Handler h;
    return h;
}

int firstButton(int buttons) {
    switch (buttons) {
    case MsgBox::vbOKOnly:
    case MsgBox::vbOKCancel:
        return MsgBox::vbOK;
    case MsgBox::vbAbortRetryIgnore:
        return MsgBox::vbAbort;
    case MsgBox::vbYesNoCancel:
    case MsgBox::vbYesNo:
        return MsgBox::vbYes;
    case MsgBox::vbRetryCancel:
        return MsgBox::vbRetry;
    default:
        return MsgBox::vbOK;
    }
}
} // namespace

namespace MsgBox {

int defaultAnswer(const Request& r) {
    const int b = r.buttons();
    // Button three exists only in three-button sets; otherwise the checks fall through, so
    // vbYesNo|vbDefaultButton3 (4|512) has no 256 bit and yields firstButton, vbYes.
    if (r.style & vbDefaultButton3) {
        if (b == vbAbortRetryIgnore)
            return vbIgnore;
        if (b == vbYesNoCancel)
            return vbCancel;
    }
    if (r.style & vbDefaultButton2) {
        switch (b) {
        case vbOKCancel:
        case vbRetryCancel:
        case vbYesNoCancel:
            return b == vbYesNoCancel ? vbNo : vbCancel;
        case vbAbortRetryIgnore:
            return vbRetry;
        case vbYesNo:
            return vbNo;
        default:
            break;
        }
    }
    return firstButton(b);
}

int show(const QString& text, int style, const QString& title) {
    const Request r{text, style, title};
    // The installed handler's answer is returned unchecked.
    if (current())
        return current()(r);
    qInfo().noquote() << "message box:" << title << "-" << text;
    return defaultAnswer(r);
}

void setHandler(Handler h) {
    current() = std::move(h);
}
Handler handler() {
    return current();
}

} // namespace MsgBox
