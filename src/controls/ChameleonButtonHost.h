#pragma once
#include "controls/AmbientProperties.h"
#include "controls/StdPicture.h"

#include <QImage>
#include <QRegion>
#include <QString>

// What the push button needs of the window that hosts it. The widget implements it; the
// defaults describe a host that shows nothing (headless use and tests).
class ChameleonButtonHost {
public:
    virtual ~ChameleonButtonHost() = default;

    // The host's ambient values (name, font, design or user mode, default button, colours).
    virtual AmbientProperties Ambient() const { return {}; }
    // The window under the pointer is the control's own window.
    virtual bool PointerIsOver() const { return false; }
    // The drawing surface changed; `immediate` asks for it to reach the screen now.
    virtual void SurfaceChanged(bool immediate) { (void)immediate; }
    // The window's outline; the window keeps it.
    virtual void SetWindowRegion(const QRegion& region) { (void)region; }
    virtual void SetWindowEnabled(bool enabled) { (void)enabled; }
    // A saved property changed (its key in the property bag).
    virtual void PropertyChanged(const QString& key) { (void)key; }
    // Moves the focus to the next (or previous) control of the host's tab order.
    virtual void MoveFocus(bool forward) { (void)forward; }
    // Sends the mouse's release to the control's window.
    virtual void CaptureMouse() {}
    // The control's access keys (lower case; empty for none).
    virtual void SetAccessKeys(const QString& keys) { (void)keys; }
    // The pointer shape (the standard shape numbers; 99 custom) and the custom pointer;
    // `hand` shows the platform's hand pointer as the custom one.
    virtual void SetPointer(int shape, const StdPicture& customIcon, bool hand) {
        (void)shape;
        (void)customIcon;
        (void)hand;
    }
    // Copies what the parent window shows under the control into `target` (the control's
    // size when the snapshot was made). False leaves `target` as it was.
    virtual bool CaptureBackground(QImage& target) {
        (void)target;
        return false;
    }
};
