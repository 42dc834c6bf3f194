#include "core/modGeneralWindowProc.h"

#include "core/Globals.h"

namespace {
modGeneral::WindowProcedure& previousProc() {
    static modGeneral::WindowProcedure p;
    return p;
}
std::function<void()>& trayOpen() {
    static std::function<void()> f;
    return f;
}
void resetWindowProc() {
    previousProc() = nullptr;
    trayOpen() = nullptr;
}
struct RegisterReset {
    RegisterReset() { RegisterProcessStateReset(&resetWindowProc); }
} registerReset;
} // namespace

namespace modGeneral {

void SetPreviousWindowProc(WindowProcedure previous) {
    previousProc() = std::move(previous);
}
void SetTrayOpenCommand(std::function<void()> open) {
    trayOpen() = std::move(open);
}

qintptr WindowProc(quintptr hwnd, quint32 uMsg, quintptr wParam, qintptr lParam) {
    const auto l = static_cast<qint32>(lParam);
    if (uMsg == WM_HOTKEY && wParam == kHotKeyId && LoWord(l) == kHotKeyModifiers &&
        HiWord(l) == kHotKeyVirtualKey && trayOpen())
        trayOpen()();
    return previousProc() ? previousProc()(hwnd, uMsg, wParam, lParam) : 0;
}

qint16 LoWord(qint32 value) {
    return static_cast<qint16>(static_cast<quint32>(value) & 0xFFFFu);
}
qint16 HiWord(qint32 value) {
    return static_cast<qint16>((static_cast<quint32>(value) >> 16) & 0xFFFFu);
}

} // namespace modGeneral
