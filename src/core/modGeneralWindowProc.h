#pragma once
#include <QtGlobal>

#include <functional>

// The window procedure that answers the system-wide hot key Ctrl+Shift+B by bringing the
// main window out of the tray. Nothing installs it or registers the hot key; it is kept
// with its two word helpers.
namespace modGeneral {

using WindowProcedure = std::function<qintptr(quintptr hwnd, quint32 uMsg, quintptr wParam, qintptr lParam)>;

constexpr quint32 WM_HOTKEY = 0x312;
constexpr quintptr kHotKeyId = 95;
constexpr qint16 kHotKeyModifiers = 6;   // Ctrl + Shift
constexpr qint16 kHotKeyVirtualKey = 66; // B

// The procedure that was in place before (filled by the main window's HookWindow) and the
// main window's tray command Open.
void SetPreviousWindowProc(WindowProcedure previous);
void SetTrayOpenCommand(std::function<void()> open);

// Runs the tray command Open for the hot key, then passes every message on to the
// previous procedure and returns its result (0 when there is none).
qintptr WindowProc(quintptr hwnd, quint32 uMsg, quintptr wParam, qintptr lParam);

// The low and high 16 bits of a 32-bit value as signed numbers (65535 reads as -1).
qint16 LoWord(qint32 value);
qint16 HiWord(qint32 value);

} // namespace modGeneral
