// The push button's behaviour: access keys, clicks from mouse and keyboard, hover, focus
// moves, setters and the saved properties.
#include "ButtonTestSupport.h"
#include "controls/AccessKey.h"
#include "controls/VirtualKeys.h"

#include <gtest/gtest.h>

using namespace ButtonTest;

namespace {

// Each caption maps to the key that follows a single ampersand, lower-cased. A doubled ampersand
// is a literal and is skipped as a pair, so "R&&D &Lab" gives 'l' and "&&&X" gives 'x' (the pair,
// then the marker). A trailing marker gives the null QChar, as in "A&" and "a&&b&". So does a
// caption with only pairs, such as "&&" or "Q&&&&A", an empty caption, or a caption with no
// ampersand. Digits count as keys: "&1st" gives '1'.
TEST(ButtonAccessKey, CaptionsAndTheirKeys) {
    struct Case {
        const char* caption;
        QChar key;
    };
    const Case cases[] = {
        {"&Save", QChar('s')}, {"Save &&more", QChar()}, {"A&", QChar()}, {"R&&D &Lab", QChar('l')},
        {"&&&X", QChar('x')},  {"Q&&&&A", QChar()},      {"", QChar()},   {"&", QChar()},
        {"x", QChar()},        {"No key", QChar()},      {"&&", QChar()}, {"E&xit", QChar('x')},
        {"&1st", QChar('1')},  {"a&&b&", QChar()},
    };
    // The caption is streamed after each failed check, so a failure names its table row.
    for (const auto& c : cases)
        EXPECT_EQ(AccessKey::FromCaption(QString::fromUtf8(c.caption)), c.key) << c.caption;
}

// Setting a caption registers its key with the host in lower case ("&Open" gives "o"). A caption
// without a marker clears the registration. The access-key press raises Click even after a right
// press. It also leaves LastButton as the left button.
TEST(ButtonAccessKey, RegisteredWithTheHostInLowerCaseAndClicks) {
    Fixture f;
    int clicks = 0;
    f.b().events().Click = [&] { ++clicks; };
    f.b().setCaption(QStringLiteral("&Open"));
    EXPECT_EQ(f.host.accessKeys, QStringLiteral("o"));
    // A right press is recorded first so the test shows the access key replacing it.
    f.b().HostMouseDown(vbRightButton, 0, 1, 1); // the last button was the right one
    f.b().HostAccessKeyPress();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(f.b().LastButton(), vbLeftButton);
    f.b().setCaption(QStringLiteral("Plain"));
    EXPECT_TRUE(f.host.accessKeys.isEmpty());
}

// What one press and release of each mouse button does.
TEST(ButtonClickRules, MouseButtons) {
    struct Case {
        int button;
        bool paintedDown;
        int clicks;
    };
    const Case cases[] = {{vbLeftButton, true, 1}, {vbRightButton, false, 0}, {vbMiddleButton, true, 0}};
    for (const auto& c : cases) {
        Fixture f(FramedBevel);
        int clicks = 0;
        f.b().events().Click = [&] { ++clicks; };
        f.b().HostMouseDown(c.button, 0, 5, 5);
        EXPECT_EQ(f.b().LastState() == ButtonState::Down, c.paintedDown) << c.button;
        f.b().HostMouseUp(c.button, 0, 5, 5);
        EXPECT_EQ(f.b().LastState(), ButtonState::Up) << c.button;
        f.b().HostClick(); // the host reports a click; only a left press lets it through
        EXPECT_EQ(clicks, c.clicks) << c.button;
    }
}

// Disabling is passed on to the host window. After that, a left press followed by a host click
// still raises no Click.
TEST(ButtonClickRules, DisabledButtonRaisesNoClick) {
    Fixture f;
    int clicks = 0;
    f.b().events().Click = [&] { ++clicks; };
    f.b().setEnabled(false);
    EXPECT_FALSE(f.host.windowEnabled);
    f.b().HostMouseDown(vbLeftButton, 0, 1, 1);
    f.b().HostClick();
    EXPECT_EQ(clicks, 0);
}

// MouseDown hands its arguments to the handler by reference, and the control uses what the handler
// leaves. Changing Button to right makes the press count as a right one: it is recorded as right
// and never painted Down.
TEST(ButtonClickRules, MouseDownHandlerCanChangeTheButton) {
    Fixture f;
    f.b().events().MouseDown = [](ButtonMouseArgs& a) { a.Button = vbRightButton; };
    f.b().HostMouseDown(vbLeftButton, 0, 1, 1);
    EXPECT_EQ(f.b().LastButton(), vbRightButton);
    EXPECT_EQ(f.b().LastState(), ButtonState::Up);
}

// The double click replays a press. MouseDown is raised a second time with the left button, the
// host records one capture across the sequence, and the button is painted Down. Click is not
// raised a second time.
TEST(ButtonClickRules, DoubleClickPressesAgainAndCapturesWithoutClick) {
    Fixture f;
    int clicks = 0;
    int downs = 0;
    f.b().events().Click = [&] { ++clicks; };
    f.b().events().MouseDown = [&](ButtonMouseArgs& a) {
        ++downs;
        EXPECT_EQ(a.Button, vbLeftButton);
    };
    f.b().HostMouseDown(vbLeftButton, 0, 3, 3);
    f.b().HostMouseUp(vbLeftButton, 0, 3, 3);
    f.b().HostClick();
    f.b().HostDblClick();
    EXPECT_EQ(downs, 2);
    EXPECT_EQ(f.host.captures, 1);
    EXPECT_EQ(f.b().LastState(), ButtonState::Down);
    EXPECT_EQ(clicks, 1);
    // After a right press a double click does nothing.
    f.b().events().MouseDown = nullptr;
    f.b().HostMouseDown(vbRightButton, 0, 3, 3);
    f.b().HostDblClick();
    // The capture count stays at one: a double click after a right press neither presses nor
    // captures.
    EXPECT_EQ(f.host.captures, 1);
}

// The space key drives a click on its own. Key down paints Down, and key up raises Click and
// paints Up.
TEST(ButtonClickRules, SpaceKey) {
    Fixture f(FramedBevel);
    int clicks = 0;
    f.b().events().Click = [&] { ++clicks; };
    f.b().HostKeyDown(VirtualKeys::VK_SPACE, 0);
    EXPECT_EQ(f.b().LastState(), ButtonState::Down);
    f.b().HostKeyUp(VirtualKeys::VK_SPACE, 0);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(f.b().LastState(), ButtonState::Up);

    // Another key between the press and the release cancels the click.
    f.b().HostKeyDown(VirtualKeys::VK_SPACE, 0);
    // Any other key down while space is held cancels the pending click, so the next space release
    // raises nothing.
    f.b().HostKeyDown('A', 0);
    f.b().HostKeyUp(VirtualKeys::VK_SPACE, 0);
    EXPECT_EQ(clicks, 1);

    // A release alone, or of another key, clicks nothing.
    f.b().HostKeyUp('A', 0);
    EXPECT_EQ(clicks, 1);
}

// Each arrow key adds one entry to host.focusMoves: false for left and up, true for right and
// down.
TEST(ButtonClickRules, ArrowKeysMoveTheFocusUnlessTheHandlerClearsTheKey) {
    Fixture f;
    f.b().HostKeyDown(VirtualKeys::VK_LEFT, 0);
    f.b().HostKeyDown(VirtualKeys::VK_UP, 0);
    f.b().HostKeyDown(VirtualKeys::VK_RIGHT, 0);
    f.b().HostKeyDown(VirtualKeys::VK_DOWN, 0);
    EXPECT_EQ(f.host.focusMoves, (QList<bool>{false, false, true, true}));

    // A KeyDown handler that sets KeyCode to zero cancels the key. No focus move is recorded (the
    // count stays at four), and space no longer presses the button.
    f.b().events().KeyDown = [](ButtonKeyArgs& a) { a.KeyCode = 0; };
    f.b().HostKeyDown(VirtualKeys::VK_RIGHT, 0);
    f.b().HostKeyDown(VirtualKeys::VK_SPACE, 0);
    EXPECT_EQ(f.host.focusMoves.size(), 4);
    EXPECT_EQ(f.b().LastState(), ButtonState::Up);
}

// KeyPress passes the character code through to the handler unchanged.
TEST(ButtonClickRules, KeyPressPassesTheCharacter) {
    Fixture f;
    int seen = 0;
    f.b().events().KeyPress = [&](ButtonKeyPressArgs& a) { seen = a.KeyAscii; };
    f.b().HostKeyPress('q');
    EXPECT_EQ(seen, 'q');
}

// With check-box behaviour and Value set, the button stays painted Down through hover, gaining and
// losing focus, and a full left press and release. Only the host click toggles Value, which paints
// Up and asks the host for at least one immediate refresh.
TEST(ButtonCheckBox, StaysDownUntilClicked) {
    Fixture f(FramedBevel);
    f.b().setCheckBoxBehaviour(true);
    f.b().setValue(true);
    EXPECT_EQ(f.b().LastState(), ButtonState::Down);
    f.host.pointerOver = true;
    f.b().HostMouseMove(0, 0, 2, 2); // hover
    EXPECT_EQ(f.b().LastState(), ButtonState::Down);
    f.b().HostGotFocus();
    f.b().HostLostFocus();
    EXPECT_EQ(f.b().LastState(), ButtonState::Down);
    f.b().HostMouseDown(vbLeftButton, 0, 2, 2);
    f.b().HostMouseUp(vbLeftButton, 0, 2, 2);
    EXPECT_EQ(f.b().LastState(), ButtonState::Down);
    f.b().HostClick();
    EXPECT_FALSE(f.b().Value());
    EXPECT_EQ(f.b().LastState(), ButtonState::Up);
    EXPECT_GE(f.host.immediateRefreshes, 1);
}

// Without check-box behaviour, setting Value leaves the surface untouched. Turning the behaviour
// on afterwards picks up the stored value and paints Down.
TEST(ButtonCheckBox, ValueWithoutCheckBoxBehaviourShowsNothingUntilSwitchedOn) {
    Fixture f(FramedBevel);
    const QImage before = f.b().surface();
    f.b().setValue(true);
    EXPECT_EQ(f.b().surface(), before);
    f.b().setCheckBoxBehaviour(true);
    EXPECT_EQ(f.b().LastState(), ButtonState::Down);
}

// MouseOver is raised once however many moves follow, and the first move starts the over timer.
// Each tick asks the host whether the pointer is still over the button. The first tick that finds
// it gone raises MouseOut, clears the hover state and stops the timer.
TEST(ButtonHover, OverOnceOutOnTheTimerTick) {
    Fixture f;
    int over = 0;
    int out = 0;
    f.b().events().MouseOver = [&] { ++over; };
    f.b().events().MouseOut = [&] { ++out; };
    f.host.pointerOver = true;
    f.b().HostMouseMove(0, 0, 1, 1);
    f.b().HostMouseMove(0, 0, 2, 1);
    EXPECT_EQ(over, 1);
    EXPECT_TRUE(f.b().IsHovered());
    EXPECT_TRUE(f.b().overTimerEnabled());
    f.b().OverTimerTick(); // still over: nothing
    EXPECT_EQ(out, 0);
    f.host.pointerOver = false; // left, or a window opened on top
    f.b().OverTimerTick();
    EXPECT_EQ(out, 1);
    EXPECT_FALSE(f.b().IsHovered());
    EXPECT_FALSE(f.b().overTimerEnabled());
}

// A move with the left button held, while over the button, paints it Down without setting hover.
// Once the host reports the pointer outside, the next move paints it Up.
TEST(ButtonHover, DraggingBackWithTheLeftButtonShowsDownWithoutHover) {
    Fixture f;
    f.host.pointerOver = true;
    f.b().HostMouseMove(vbLeftButton, 0, 1, 1);
    EXPECT_EQ(f.b().LastState(), ButtonState::Down);
    EXPECT_FALSE(f.b().IsHovered());
    f.host.pointerOver = false;
    f.b().HostMouseMove(vbLeftButton, 0, 50, 1);
    EXPECT_EQ(f.b().LastState(), ButtonState::Up);
    // Two or more buttons held: nothing at all.
    f.host.pointerOver = true;
    f.b().HostMouseMove(vbRightButton, 0, 1, 1);
    EXPECT_EQ(f.b().LastState(), ButtonState::Up);
    EXPECT_FALSE(f.b().IsHovered());
}

// The first block sets the ambient UserMode to false. There, setting the back and fore colours
// copies them into the over colours, and choosing ShadedFlat makes the font bold. The default
// fixture keeps the over colours and the font weight. It also reports the changed saved keys
// (BCOL, BTYPE) to the host through marks.
TEST(ButtonSetters, DesignModeCouplesOverColoursAndBoldensShadedFlat) {
    {
        Fixture f;
        f.host.ambient.UserMode = false;
        f.b().setBackColor(rgb(1, 2, 3));
        f.b().setForeColor(rgb(4, 5, 6));
        EXPECT_EQ(f.b().BackOver(), rgb(1, 2, 3));
        EXPECT_EQ(f.b().ForeOver(), rgb(4, 5, 6));
        f.b().setButtonType(ShadedFlat);
        EXPECT_TRUE(f.b().FontBold());
    }
    {
        Fixture f;
        const OleColor over = f.b().BackOver();
        f.b().setBackColor(rgb(1, 2, 3));
        f.b().setForeColor(rgb(4, 5, 6));
        EXPECT_EQ(f.b().BackOver(), over);
        EXPECT_NE(f.b().ForeOver(), rgb(4, 5, 6));
        f.b().setButtonType(ShadedFlat);
        EXPECT_FALSE(f.b().FontBold());
        EXPECT_TRUE(f.host.marks.contains(QStringLiteral("BCOL")));
        EXPECT_TRUE(f.host.marks.contains(QStringLiteral("BTYPE")));
    }
}

// PaintButton skips the surface when the state is unchanged and the call is not forced. Two equal
// calls therefore cost one surface change, and a forced call adds one more.
TEST(ButtonSetters, PaintOnlyWhenSomethingChangedOrForced) {
    Fixture f;
    const int before = f.host.surfaceChanges;
    f.b().PaintButton(ButtonState::Down, false);
    f.b().PaintButton(ButtonState::Down, false);
    EXPECT_EQ(f.host.surfaceChanges, before + 1);
    f.b().PaintButton(ButtonState::Down, true);
    EXPECT_EQ(f.host.surfaceChanges, before + 2);

    // While refresh is off setters store without painting; Refresh brings the look up.
    f.b().DisableRefresh();
    f.b().setCaption(QStringLiteral("Later"));
    f.b().setButtonType(FlatRaised);
    EXPECT_EQ(f.host.surfaceChanges, before + 2);
    f.b().Refresh();
    EXPECT_EQ(f.host.surfaceChanges, before + 3);
    EXPECT_TRUE(f.b().IsShown());
}

// The hand pointer is mirrored to the host and switches MousePointer between the custom and the
// arrow pointer constants.
TEST(ButtonSetters, HandPointerAndFontSize) {
    Fixture f;
    f.b().setHandPointer(true);
    EXPECT_TRUE(f.host.handPointer);
    EXPECT_EQ(f.b().MousePointer(), VirtualKeys::kCustomPointer);
    f.b().setHandPointer(false);
    EXPECT_FALSE(f.host.handPointer);
    EXPECT_EQ(f.b().MousePointer(), VirtualKeys::kArrowPointer);
    QFont font = f.b().Font();
    font.setPointSizeF(10.5);
    f.b().setFont(font);
    // FontSize takes the nearest integer and sends halves to the even neighbour: 10.5 gives 10,
    // and 11.5 gives 12.
    EXPECT_EQ(f.b().FontSize(), 10); // halves to even
    font.setPointSizeF(11.5);
    f.b().setFont(font);
    EXPECT_EQ(f.b().FontSize(), 12);
    EXPECT_EQ(ChameleonButtonLogic::version(), QStringLiteral("2.0.6"));
}

// Expected focus rectangles for each look: FramedBevel and StandardBevel use one rectangle,
// FlatRaised and Oval another, and GradientBands a third. The unknown look 99 gets the same
// rectangle as the bevelled looks. For every look, the region given to the host must equal what
// BuildRegion computes.
TEST(ButtonSizeChange, FocusInsetAndRegionPerLook) {
    struct Case {
        int look;
        WinRect focus;
    };
    const Case cases[] = {{FramedBevel, {4, 4, 36, 16}},   {StandardBevel, {4, 4, 36, 16}},
                          {FlatRaised, {3, 3, 37, 17}},    {Oval, {3, 3, 37, 17}},
                          {GradientBands, {6, 6, 36, 16}}, {99, {4, 4, 36, 16}}};
    for (const auto& c : cases) {
        Fixture f(c.look);
        EXPECT_EQ(f.b().focusRect(), c.focus) << c.look;
        EXPECT_EQ(f.host.region, f.b().BuildRegion()) << c.look;
    }
}

// ---------------------------------------------------------------- saved properties

TEST(ButtonProperties, NewInstanceTakesTheHostsValues) {
    // A new instance takes its caption from the ambient DisplayName and its font from the ambient
    // Font. It starts enabled, with a focus rectangle and the mask colour in use. Both over
    // colours start equal to their normal colours.
    pinSystemColors();
    RecordingHost host;
    host.ambient.DisplayName = QStringLiteral("chameleonButton1");
    QFont font(QStringLiteral("Serif"), 13);
    host.ambient.Font = font;
    ChameleonButtonLogic b(&host);
    b.InitProperties();
    EXPECT_EQ(b.Caption(), QStringLiteral("chameleonButton1"));
    EXPECT_EQ(b.Font(), font);
    EXPECT_EQ(b.ButtonType(), StandardBevel);
    EXPECT_EQ(b.ColorScheme(), SystemColors);
    EXPECT_TRUE(b.Enabled());
    EXPECT_TRUE(b.ShowFocusRect());
    EXPECT_TRUE(b.UseMaskColor());
    EXPECT_EQ(b.BackColor(), kFace);
    EXPECT_EQ(b.BackOver(), kFace);
    EXPECT_EQ(b.ForeColor(), kText);
    EXPECT_EQ(b.ForeOver(), kText);
    EXPECT_EQ(b.MaskColor(), 12632256u);
}

// An empty bag yields an empty caption, unlike InitProperties, which takes the display name. It
// also yields no pictures or mouse icon, check-box behaviour off and Value false.
TEST(ButtonProperties, LoadingAnEmptyBagGivesTheDefaults) {
    pinSystemColors();
    RecordingHost host;
    ChameleonButtonLogic b(&host);
    b.ReadProperties(PropertyBag());
    EXPECT_EQ(b.ButtonType(), 2);
    EXPECT_EQ(b.Caption(), QString());
    EXPECT_TRUE(b.Enabled());
    EXPECT_EQ(b.ColorScheme(), 1);
    EXPECT_TRUE(b.ShowFocusRect());
    EXPECT_EQ(b.BackColor(), kFace);
    EXPECT_EQ(b.BackOver(), kFace);
    EXPECT_EQ(b.ForeColor(), kText);
    EXPECT_EQ(b.ForeOver(), kText);
    EXPECT_EQ(b.MaskColor(), 12632256u);
    EXPECT_EQ(b.MousePointer(), 0);
    EXPECT_TRUE(b.MouseIcon().isNone());
    EXPECT_TRUE(b.PictureNormal().isNone());
    EXPECT_TRUE(b.PictureOver().isNone());
    EXPECT_TRUE(b.UseMaskColor());
    EXPECT_FALSE(b.SoftBevel());
    EXPECT_EQ(b.PicturePosition(), 0);
    EXPECT_FALSE(b.UseGreyscale());
    EXPECT_EQ(b.SpecialEffect(), 0);
    EXPECT_FALSE(b.HandPointer());
    EXPECT_FALSE(b.CheckBoxBehaviour());
    EXPECT_FALSE(b.Value());

    // BCOLO and FCOLO follow the colours just read.
    PropertyBag bag;
    bag.WriteProperty(QStringLiteral("BCOL"), rgb(1, 2, 3));
    bag.WriteProperty(QStringLiteral("FCOL"), rgb(4, 5, 6));
    b.ReadProperties(bag);
    EXPECT_EQ(b.BackOver(), rgb(1, 2, 3));
    EXPECT_EQ(b.ForeOver(), rgb(4, 5, 6));
}

// The bag's key list must match all 23 keys in a fixed order. The list includes MICON, PICH and
// HAND, which this test never sets before saving.
TEST(ButtonProperties, SaveWritesEveryKeyInOrderAndLoadsBack) {
    pinSystemColors();
    RecordingHost host;
    ChameleonButtonLogic a(&host);
    a.InitProperties();
    QImage pic(5, 4, QImage::Format_RGB32);
    pic.fill(qRgb(9, 99, 199));
    QFont font(QStringLiteral("Monospace"), 11);
    font.setItalic(true);
    a.setButtonType(Oval);
    a.setCaption(QStringLiteral("&Go"));
    a.setEnabled(false);
    a.setFont(font);
    a.setColorScheme(CustomColors);
    a.setShowFocusRect(false);
    a.setBackColor(rgb(10, 20, 30));
    a.setBackOver(rgb(40, 50, 60));
    // The fore colour is a system colour reference, so the save and load round trip covers that
    // form as well as plain RGB values.
    a.setForeColor(systemColorRef(COLOR_BTNTEXT));
    a.setForeOver(rgb(70, 80, 90));
    a.setMaskColor(rgb(255, 0, 255));
    a.setPictureNormal(StdPicture::fromImage(pic));
    a.setUseMaskColor(false);
    a.setSoftBevel(true);
    a.setPicturePosition(PictureTop);
    a.setUseGreyscale(true);
    a.setSpecialEffect(Sunken);
    a.setCheckBoxBehaviour(true);
    a.setValue(true);
    a.setMousePointer(11);

    PropertyBag bag;
    a.WriteProperties(bag);
    EXPECT_EQ(bag.keys(),
              (QStringList{"BTYPE", "TX",     "ENAB",  "FONT", "COLTYPE", "FOCUSR", "BCOL", "BCOLO",
                           "FCOL",  "FCOLO",  "MCOL",  "MPTR", "MICON",   "PICN",   "PICH", "UMCOL",
                           "SOFT",  "PICPOS", "NGREY", "FX",   "HAND",    "CHECK",  "VALUE"}));

    // Loading into a fresh host replays the side effects as well as storing the values. The access
    // key "g" is registered, the window is disabled, and pointer shape 11 is applied.
    RecordingHost host2;
    ChameleonButtonLogic b(&host2);
    b.ReadProperties(bag);
    EXPECT_EQ(b.ButtonType(), Oval);
    EXPECT_EQ(b.Caption(), QStringLiteral("&Go"));
    EXPECT_EQ(host2.accessKeys, QStringLiteral("g"));
    EXPECT_FALSE(b.Enabled());
    EXPECT_FALSE(host2.windowEnabled);
    EXPECT_EQ(b.Font(), font);
    EXPECT_EQ(b.ColorScheme(), CustomColors);
    EXPECT_FALSE(b.ShowFocusRect());
    EXPECT_EQ(b.BackColor(), rgb(10, 20, 30));
    EXPECT_EQ(b.BackOver(), rgb(40, 50, 60));
    EXPECT_EQ(b.ForeColor(), systemColorRef(COLOR_BTNTEXT));
    EXPECT_EQ(b.ForeOver(), rgb(70, 80, 90));
    EXPECT_EQ(b.MaskColor(), rgb(255, 0, 255));
    EXPECT_EQ(b.PictureNormal(), StdPicture::fromImage(pic));
    // The picture size is taken from the loaded picture, 5 by 4 pixels.
    EXPECT_EQ(b.pictureSize(), QSize(5, 4));
    EXPECT_FALSE(b.UseMaskColor());
    EXPECT_TRUE(b.SoftBevel());
    EXPECT_EQ(b.PicturePosition(), PictureTop);
    EXPECT_TRUE(b.UseGreyscale());
    EXPECT_EQ(b.SpecialEffect(), Sunken);
    EXPECT_TRUE(b.CheckBoxBehaviour());
    EXPECT_TRUE(b.Value());
    EXPECT_EQ(b.MousePointer(), 11); // kept: the hand pointer is off
    EXPECT_EQ(host2.pointerShape, 11);

    // With the hand pointer on, loading shows the hand.
    a.setHandPointer(true);
    PropertyBag bag2;
    a.WriteProperties(bag2);
    RecordingHost host3;
    ChameleonButtonLogic c(&host3);
    c.ReadProperties(bag2);
    EXPECT_TRUE(c.HandPointer());
    EXPECT_TRUE(host3.handPointer);
}

// Writing a value equal to its given default stores nothing, and it removes a key that was stored
// before. Reads match keys in any letter case and return the default when the key is absent.
TEST(PropertyBag, KeysIgnoreCaseAndDefaultsAreNotStored) {
    PropertyBag bag;
    bag.WriteProperty(QStringLiteral("Max"), 100, 100);
    EXPECT_FALSE(bag.contains(QStringLiteral("Max")));
    EXPECT_EQ(bag.ReadProperty(QStringLiteral("MAX"), 100).toInt(), 100);
    bag.WriteProperty(QStringLiteral("Max"), 50, 100);
    EXPECT_EQ(bag.ReadProperty(QStringLiteral("max"), 100).toInt(), 50);
    bag.WriteProperty(QStringLiteral("Max"), 100, 100);
    EXPECT_FALSE(bag.contains(QStringLiteral("Max")));
    // A stored string "False" is read back as false by readBool.
    bag.WriteProperty(QStringLiteral("ENAB"), QStringLiteral("False"));
    EXPECT_FALSE(bag.readBool(QStringLiteral("enab"), true));
    // readColor returns the stored signed value as unsigned: 2^32 − 2147483633 = 2147483663, which
    // is 0x80000000 + 15 = 0x8000000F.
    bag.WriteProperty(QStringLiteral("BCOL"), qint64(-2147483633)); // a system colour, saved signed
    EXPECT_EQ(bag.readColor(QStringLiteral("BCOL"), 0), 0x8000000Fu);
    // A bag rebuilt from toMap keeps its values and its case-insensitive lookup.
    const PropertyBag copy(bag.toMap());
    EXPECT_EQ(copy.readColor(QStringLiteral("bcol"), 0), 0x8000000Fu);
}

} // namespace
