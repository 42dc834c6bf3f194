#pragma once
#include <Qt>

// Key codes, mouse-button and modifier flags and pointer shapes as the controls' events and
// properties carry them, and their translation from Qt's.
namespace VirtualKeys {

enum : int {
    VK_BACK = 8,
    VK_TAB = 9,
    VK_RETURN = 13,
    VK_SHIFT = 16,
    VK_CONTROL = 17,
    VK_MENU = 18,
    VK_ESCAPE = 27,
    VK_SPACE = 32,
    VK_PRIOR = 33,
    VK_NEXT = 34,
    VK_END = 35,
    VK_HOME = 36,
    VK_LEFT = 37,
    VK_UP = 38,
    VK_RIGHT = 39,
    VK_DOWN = 40,
    VK_INSERT = 45,
    VK_DELETE = 46,
    VK_F1 = 112,
};

// The standard pointer shapes the controls name.
constexpr int kDefaultPointer = 0;
constexpr int kArrowPointer = 1;
constexpr int kCustomPointer = 99;

// The virtual-key code of a Qt key (0 for a key without one).
int FromQtKey(int qtKey);
// Mouse-button flags (1 left, 2 right, 4 middle) of Qt buttons.
int FromQtButtons(Qt::MouseButtons buttons);
// Modifier flags (1 Shift, 2 Ctrl, 4 Alt).
int FromQtModifiers(Qt::KeyboardModifiers modifiers);
// The Qt pointer of a standard shape number (0 and unknown numbers: the arrow).
Qt::CursorShape PointerShape(int shape);

} // namespace VirtualKeys
