/*
 * Test support for the push-button logic: it pins eight system colours, records the host requests
 * a button makes, and builds a ready button for each test. `RecordingHost` answers ambient and
 * pointer queries from plain fields and keeps counters or last values for every other call.
 * `Fixture` pins the colours, then creates the button against its host and runs `InitProperties`,
 * `setColorScheme`, `setButtonType`, `Resize` and `Show` in that order, so a test starts from a
 * painted surface. The free helpers read pixels and express colour offsets and colours as
 * comparable text.
 */
#pragma once
// A host for the push button's logic that records what the button asks of it, with system
// colours pinned so that every look's colours are known.
#include "controls/ChameleonButtonLogic.h"
#include "controls/ColorMath.h"
#include "controls/ColorTranslation.h"

#include <QStringList>

#include <memory>

namespace ButtonTest {

using namespace ColorTranslation;

// The pinned system colours.
constexpr OleColor kFace = rgb(210, 200, 190);
constexpr OleColor kLight = rgb(230, 225, 220);
constexpr OleColor kHighlight = rgb(255, 250, 245);
constexpr OleColor kShadow = rgb(120, 110, 100);
constexpr OleColor kDarkShadow = rgb(20, 15, 10);
constexpr OleColor kText = rgb(5, 6, 7);
constexpr OleColor kSelection = rgb(0, 0, 128);
constexpr OleColor kWindow = rgb(250, 251, 252);

// Fixture calls this before the button is built, so the palette the button reads starts from these
// values.
inline void pinSystemColors() {
    setSystemColorOverride(COLOR_BTNFACE, kFace);
    setSystemColorOverride(COLOR_3DLIGHT, kLight);
    setSystemColorOverride(COLOR_BTNHIGHLIGHT, kHighlight);
    setSystemColorOverride(COLOR_BTNSHADOW, kShadow);
    setSystemColorOverride(COLOR_3DDKSHADOW, kDarkShadow);
    setSystemColorOverride(COLOR_BTNTEXT, kText);
    setSystemColorOverride(COLOR_HIGHLIGHT, kSelection);
    setSystemColorOverride(COLOR_WINDOW, kWindow);
}

struct RecordingHost : ChameleonButtonHost {
    AmbientProperties ambient;
    bool pointerOver = false;
    int surfaceChanges = 0;
    int immediateRefreshes = 0;
    QRegion region;
    int regionsSet = 0;
    bool windowEnabled = true;
    QStringList marks;
    QList<bool> focusMoves;
    int captures = 0;
    QString accessKeys;
    int pointerShape = -1;
    bool handPointer = false;
    QImage background;

    AmbientProperties Ambient() const override { return ambient; }
    bool PointerIsOver() const override { return pointerOver; }
    // Counts every surface change, and separately those asked to be shown immediately.
    void SurfaceChanged(bool immediate) override {
        ++surfaceChanges;
        if (immediate)
            ++immediateRefreshes;
    }
    void SetWindowRegion(const QRegion& r) override {
        region = r;
        ++regionsSet;
    }
    void SetWindowEnabled(bool e) override { windowEnabled = e; }
    void PropertyChanged(const QString& key) override { marks.append(key); }
    void MoveFocus(bool forward) override { focusMoves.append(forward); }
    void CaptureMouse() override { ++captures; }
    void SetAccessKeys(const QString& keys) override { accessKeys = keys; }
    void SetPointer(int shape, const StdPicture&, bool hand) override {
        pointerShape = shape;
        handPointer = hand;
    }
    // Fails while no background has been given, so a host without one yields no snapshot.
    // Otherwise it copies the top-left part of the background at the target's current size, so the
    // target must already be sized.
    bool CaptureBackground(QImage& target) override {
        if (background.isNull())
            return false;
        target = background.copy(0, 0, target.width(), target.height());
        return true;
    }
};

// A shown button of that look and size, with an empty caption, system colours pinned.
struct Fixture {
    RecordingHost host;
    std::unique_ptr<ChameleonButtonLogic> button;

    // The colour scheme and look are set before `Resize` and `Show`, so the first paint already
    // uses them.
    explicit Fixture(int look = StandardBevel, int w = 40, int h = 20, int scheme = SystemColors) {
        pinSystemColors();
        host.ambient.DisplayName = QString();
        button = std::make_unique<ChameleonButtonLogic>(&host);
        button->InitProperties();
        button->setColorScheme(scheme);
        button->setButtonType(look);
        button->Resize(w, h);
        button->Show();
    }
    ChameleonButtonLogic& b() { return *button; }
    // Reads one pixel of the button's current surface as an `OleColor`.
    OleColor at(int x, int y) const { return fromQRgb(button->surface().pixel(x, y)); }
};

// `Off` shifts a colour without the gradient flag; `OffG` sets the third OffsetColor argument,
// which the drawing tests call gradient mode.
inline OleColor Off(OleColor c, int n) {
    return ColorMath::OffsetColor(c, n, false, false);
}
inline OleColor OffG(OleColor c, int n) {
    return ColorMath::OffsetColor(c, n, true, false);
}

// Prints a colour as "(r, g, b)" so failed comparisons show the channels.
inline std::string colorText(OleColor c) {
    return "(" + std::to_string(red(c)) + ", " + std::to_string(green(c)) + ", " + std::to_string(blue(c)) +
           ")";
}

} // namespace ButtonTest
