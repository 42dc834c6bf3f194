/*
 * Translates Qt key codes, mouse buttons and modifiers into the controls' numeric codes and flags,
 * and maps standard pointer-shape numbers to Qt cursor shapes. Input without a counterpart gives
 * 0, or the arrow for pointers.
 */
#include "controls/VirtualKeys.h"

namespace VirtualKeys {

int FromQtKey(int k) {
    // Letters, digits and function keys map by offset within their runs: Qt::Key_C gives 'A' + 2 =
    // 67, and Qt::Key_F5 gives VK_F1 + 4 = 116.
    if (k >= Qt::Key_A && k <= Qt::Key_Z)
        return 'A' + (k - Qt::Key_A);
    if (k >= Qt::Key_0 && k <= Qt::Key_9)
        return '0' + (k - Qt::Key_0);
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24)
        return VK_F1 + (k - Qt::Key_F1);
    switch (k) {
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Tab:
    // Shift+Tab arrives as Backtab and still reports the Tab key. Keypad Enter and main Return
    // both give VK_RETURN.
    case Qt::Key_Backtab:
        return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Control:
        return VK_CONTROL;
    case Qt::Key_Alt:
        return VK_MENU;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Insert:
        return VK_INSERT;
    case Qt::Key_Delete:
        return VK_DELETE;
    default:
        return 0;
    }
}

int FromQtButtons(Qt::MouseButtons b) {
    // Any other button sets no flag; left plus middle gives 5.
    int flags = 0;
    if (b & Qt::LeftButton)
        flags |= 1;
    if (b & Qt::RightButton)
        flags |= 2;
    if (b & Qt::MiddleButton)
        flags |= 4;
    return flags;
}

int FromQtModifiers(Qt::KeyboardModifiers m) {
    // Meta and keypad modifiers are ignored; Shift with Alt gives 5.
    int flags = 0;
    if (m & Qt::ShiftModifier)
        flags |= 1;
    if (m & Qt::ControlModifier)
        flags |= 2;
    if (m & Qt::AltModifier)
        flags |= 4;
    return flags;
}

Qt::CursorShape PointerShape(int shape) {
    // Numbers 0, 1 and any number not listed fall to the default arrow; 15 gives the same shape as
    // 5.
    switch (shape) {
    case 2:
        return Qt::CrossCursor;
    case 3:
        return Qt::IBeamCursor;
    case 4:
        return Qt::ArrowCursor; // icon
    case 5:
        return Qt::SizeAllCursor;
    case 6:
        return Qt::SizeBDiagCursor;
    case 7:
        return Qt::SizeVerCursor;
    case 8:
        return Qt::SizeFDiagCursor;
    case 9:
        return Qt::SizeHorCursor;
    case 10:
        return Qt::UpArrowCursor;
    case 11:
        return Qt::WaitCursor;
    case 12:
        return Qt::ForbiddenCursor;
    case 13:
        return Qt::BusyCursor;
    case 14:
        return Qt::WhatsThisCursor;
    case 15:
        return Qt::SizeAllCursor;
    case kCustomPointer:
        return Qt::BitmapCursor;
    default:
        return Qt::ArrowCursor;
    }
}

} // namespace VirtualKeys
