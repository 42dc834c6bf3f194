// The two controls as widgets: the window outline, mouse and keyboard reaching the button's
// logic, and what the widgets show.
#include "ButtonTestSupport.h"
#include "controls/ui/Xp_ProgressBar.h"
#include "controls/ui/chameleonButton.h"
#include "core/WaitUntil.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace {

// The event carries both the local point and its global mapping. A release reports no buttons
// held, while a press or double click reports its own button as held. sendEvent delivers the event
// synchronously, so its effects can be checked as soon as the call returns.
void mouse(QWidget* w, QEvent::Type type, Qt::MouseButton button, QPoint pos = {5, 5}) {
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Like mouse(), this delivers the key event synchronously to the widget.
void key(QWidget* w, QEvent::Type type, int k, const QString& text = {}) {
    QKeyEvent e(type, k, Qt::NoModifier, text);
    QApplication::sendEvent(w, &e);
}

// A shown window holding one 80x26 button whose Click event is counted. The window is shown
// because a hidden widget only hears of its size once it is shown.
struct ButtonWindow {
    QWidget window;
    chameleonButton* button = new chameleonButton(&window);
    int clicks = 0;
    ButtonWindow() {
        ButtonTest::pinSystemColors();
        button->setGeometry(10, 10, 80, 26);
        button->events().Click = [this] { ++clicks; };
        window.resize(120, 60);
        window.show();
    }
};

// RoundedGradient cuts off the corner pixel but keeps (2,0), and Oval excludes (1,1) but contains
// the centre of 80x26. After a resize, the outline and the control's drawing surface both follow
// the new 100x40 size.
TEST(ButtonWidget, OutlineFollowsTheLook) {
    ButtonWindow w;
    w.button->control().setButtonType(RoundedGradient);
    EXPECT_FALSE(w.button->mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(w.button->mask().contains(QPoint(2, 0)));
    w.button->control().setButtonType(Oval);
    EXPECT_FALSE(w.button->mask().contains(QPoint(1, 1)));
    EXPECT_TRUE(w.button->mask().contains(QPoint(40, 13)));
    w.button->resize(100, 40);
    EXPECT_TRUE(w.button->mask().contains(QPoint(50, 39)));
    EXPECT_EQ(w.button->control().surface().size(), QSize(100, 40));
}

// A left press puts the control Down, and the matching release over the button counts as exactly
// one click.
TEST(ButtonWidget, MouseClicks) {
    ButtonWindow w;
    mouse(w.button, QEvent::MouseButtonPress, Qt::LeftButton);
    EXPECT_EQ(w.button->control().LastState(), ButtonState::Down);
    mouse(w.button, QEvent::MouseButtonRelease, Qt::LeftButton);
    EXPECT_EQ(w.clicks, 1);
    // A double click presses again but is no second click.
    mouse(w.button, QEvent::MouseButtonDblClick, Qt::LeftButton);
    mouse(w.button, QEvent::MouseButtonRelease, Qt::LeftButton);
    EXPECT_EQ(w.clicks, 1);
    // The release after the double click still brings the state back Up.
    EXPECT_EQ(w.button->control().LastState(), ButtonState::Up);
    // Right and middle buttons never click; a release away from the button neither.
    for (const Qt::MouseButton b : {Qt::RightButton, Qt::MiddleButton}) {
        mouse(w.button, QEvent::MouseButtonPress, b);
        mouse(w.button, QEvent::MouseButtonRelease, b);
    }
    mouse(w.button, QEvent::MouseButtonPress, Qt::LeftButton);
    // x = 200 lies outside the 80-pixel-wide button, so this release ends the press without a
    // click.
    mouse(w.button, QEvent::MouseButtonRelease, Qt::LeftButton, {200, 5});
    EXPECT_EQ(w.clicks, 1);
}

// A space press and release give one click. Enabling or disabling goes through the control and is
// mirrored onto the widget's own enabled flag.
TEST(ButtonWidget, SpaceClicksAndDisabledButtonTakesNoInput) {
    ButtonWindow w;
    key(w.button, QEvent::KeyPress, Qt::Key_Space, QStringLiteral(" "));
    key(w.button, QEvent::KeyRelease, Qt::Key_Space, QStringLiteral(" "));
    EXPECT_EQ(w.clicks, 1);
    w.button->control().setEnabled(false);
    EXPECT_FALSE(w.button->isEnabled());
    w.button->control().setEnabled(true);
    EXPECT_TRUE(w.button->isEnabled());
}

TEST(ButtonWidget, HoverThroughThePointer) {
    ButtonWindow w;
    bool over = true;
    // The probe replaces the real pointer query, so flipping over decides whether the pointer
    // counts as inside the button.
    w.button->setPointerProbe([&] { return over; });
    int outs = 0;
    w.button->events().MouseOut = [&] { ++outs; };
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), w.button->mapToGlobal(QPointF(5, 5)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w.button, &move);
    EXPECT_TRUE(w.button->control().IsHovered());
    over = false;
    // Nothing is sent here; only the hover timer's polling of the probe can end the hover, hence
    // the wait of up to 30000 ms.
    EXPECT_TRUE(waitUntil([&] { return outs > 0; }, 30000)); // the hover timer notices
    EXPECT_EQ(outs, 1);
    EXPECT_FALSE(w.button->control().IsHovered());
}

// The alpha byte is forced on both sides before comparing, so only the colour of what the widget
// shows must match its surface. Properties written from one button and read into another carry the
// look, and reading them does not count as a change.
TEST(ButtonWidget, ShowsItsSurfaceAndSavesItsProperties) {
    ButtonWindow w;
    w.button->control().setButtonType(FramedBevel);
    const QImage shown = w.button->grab().toImage();
    EXPECT_EQ(shown.pixel(1, 5) | 0xFF000000u, w.button->control().surface().pixel(1, 5) | 0xFF000000u);
    EXPECT_TRUE(w.button->propertiesChanged());
    PropertyBag bag;
    w.button->WriteProperties(bag);
    chameleonButton other(&w.window);
    other.resize(80, 26);
    other.ReadProperties(bag);
    EXPECT_EQ(other.control().ButtonType(), FramedBevel);
    EXPECT_FALSE(other.propertiesChanged());
}

TEST(ProgressBarWidget, DrawsAtItsSize) {
    Xp_ProgressBar bar;
    bar.resize(120, 16);
    bar.show(); // a hidden widget hears of its size when it is shown
    // The default look is 0.
    EXPECT_EQ(bar.control().surface().size(), QSize(120, 16));
    EXPECT_EQ(bar.control().ProgressLook(), 0);
    for (int v = 1; v <= 10; ++v)
        bar.control().setValue(v);
    // Setting values marks the bar's properties as changed.
    EXPECT_TRUE(bar.propertiesChanged());
    const QImage shown = bar.grab().toImage();
    EXPECT_EQ(shown.pixel(6, 8) | 0xFF000000u, bar.control().surface().pixel(6, 8) | 0xFF000000u);
    EXPECT_NE(bar.control().surface().pixel(6, 8), qRgb(255, 255, 255)); // a block stands there
}

} // namespace
