/*
 * Keeps the push button's state and reacts to property changes, host input and life-cycle calls. A
 * typical setter stores the value, re-derives the palette or caption layout, repaints through
 * PaintButton or paintLast, and reports its property-bag key through the host's PropertyChanged.
 * The host supplies ambient values, pointer tests and window changes; without one, a built-in host
 * with empty defaults lets the logic run headless. Input handlers raise the matching event first
 * and then paint. Hover is tracked by a 3 ms timer that polls whether the pointer is still over
 * the window.
 */
#include "controls/ChameleonButtonLogic.h"

#include "controls/AccessKey.h"
#include "controls/ColorMath.h"
#include "controls/VirtualKeys.h"

#include <cmath>

using namespace ColorTranslation;

// A null host is replaced by nullHost_, so host_ is not null after construction; the timer only
// runs once a hover starts it.
ChameleonButtonLogic::ChameleonButtonLogic(ChameleonButtonHost* host)
    : host_(host ? host : &nullHost_), overTimer_(std::make_unique<QTimer>()) {
    overTimer_->setInterval(3);
    overTimer_->callOnTimeout([this] { OverTimerTick(); });
}

ChameleonButtonLogic::~ChameleonButtonLogic() = default;

// Design mode is asked of the host on each call, not cached.
bool ChameleonButtonLogic::designMode() const {
    return !host_->Ambient().UserMode;
}

void ChameleonButtonLogic::mark(const QString& key) {
    host_->PropertyChanged(key);
}

// Applies the current softBevel_ to every offset the painting code requests.
OleColor ChameleonButtonLogic::OffsetColor(OleColor color, int amount, bool gradientMode) const {
    return ColorMath::OffsetColor(color, amount, gradientMode, softBevel_);
}

// ---------------------------------------------------------------- properties

void ChameleonButtonLogic::setBackColor(OleColor value) {
    backColor_ = value;
    // In design mode the hover colour follows the normal one, so setting BackColor there also
    // resets BackOver.
    if (designMode())
        backOver_ = value;
    DerivePalette();
    paintLast(true);
    mark(QStringLiteral("BCOL"));
}

void ChameleonButtonLogic::setBackOver(OleColor value) {
    backOver_ = value;
    DerivePalette();
    paintLast(true);
    mark(QStringLiteral("BCOLO"));
}

void ChameleonButtonLogic::setForeColor(OleColor value) {
    foreColor_ = value;
    if (designMode())
        foreOver_ = value;
    DerivePalette();
    paintLast(true);
    mark(QStringLiteral("FCOL"));
}

void ChameleonButtonLogic::setForeOver(OleColor value) {
    foreOver_ = value;
    DerivePalette();
    paintLast(true);
    mark(QStringLiteral("FCOLO"));
}

void ChameleonButtonLogic::setMaskColor(OleColor value) {
    maskColor_ = value;
    DerivePalette();
    paintLast(true);
    mark(QStringLiteral("MCOL"));
}

void ChameleonButtonLogic::setSoftBevel(bool value) {
    softBevel_ = value;
    DerivePalette();
    paintLast(true);
    mark(QStringLiteral("SOFT"));
}

void ChameleonButtonLogic::setButtonType(int value) {
    buttonType_ = value;
    // ShadedFlat turns the font bold only in design mode; switching to Transparent while shown
    // refreshes the background snapshot before the size change repaints.
    if (value == ShadedFlat && designMode())
        font_.setBold(true);
    else if (value == Transparent && isShown_)
        CaptureBackground();
    // SizeChanged rebuilds the focus rectangle, layout and window region, all of which depend on
    // the look.
    SizeChanged();
    mark(QStringLiteral("BTYPE"));
}

void ChameleonButtonLogic::setCaption(const QString& value) {
    caption_ = value;
    // The access key is taken from the new caption before layout, so the host's key list matches
    // the text.
    UpdateAccessKey();
    LayoutCaption();
    PaintButton(ButtonState::Up, true);
    mark(QStringLiteral("TX"));
}

void ChameleonButtonLogic::setEnabled(bool value) {
    enabled_ = value;
    PaintButton(ButtonState::Up, true);
    host_->SetWindowEnabled(value);
    mark(QStringLiteral("ENAB"));
}

void ChameleonButtonLogic::setFont(const QFont& value) {
    font_ = value;
    LayoutCaption();
    PaintButton(ButtonState::Up, true);
    mark(QStringLiteral("FONT"));
}

// Unlike setFont, the font-part setters report no key to the host.
void ChameleonButtonLogic::setFontBold(bool value) {
    font_.setBold(value);
    LayoutCaption();
    PaintButton(ButtonState::Up, true);
}

void ChameleonButtonLogic::setFontItalic(bool value) {
    font_.setItalic(value);
    LayoutCaption();
    PaintButton(ButtonState::Up, true);
}

void ChameleonButtonLogic::setFontUnderline(bool value) {
    font_.setUnderline(value);
    LayoutCaption();
    PaintButton(ButtonState::Up, true);
}

int ChameleonButtonLogic::FontSize() const {
    // Rounds half to even, so 10.5 points reads 10 and 11.5 reads 12; a pixel-sized font
    // (pointSizeF -1) reads 0.
    return ColorMath::roundHalfEven(font_.pointSizeF() > 0 ? font_.pointSizeF() : 0);
}

void ChameleonButtonLogic::setFontSize(int value) {
    // Zero or negative sizes leave the font unchanged, but layout and repaint still run.
    if (value > 0)
        font_.setPointSize(value);
    LayoutCaption();
    PaintButton(ButtonState::Up, true);
}

void ChameleonButtonLogic::setFontName(const QString& value) {
    font_.setFamily(value);
    LayoutCaption();
    PaintButton(ButtonState::Up, true);
}

void ChameleonButtonLogic::setColorScheme(int value) {
    colorScheme_ = value;
    DerivePalette();
    PaintButton(ButtonState::Up, true);
    mark(QStringLiteral("COLTYPE"));
}

void ChameleonButtonLogic::setShowFocusRect(bool value) {
    showFocusRect_ = value;
    paintLast(true);
    mark(QStringLiteral("FOCUSR"));
}

void ChameleonButtonLogic::setSpecialEffect(int value) {
    specialEffect_ = value;
    paintLast(true);
    mark(QStringLiteral("FX"));
}

void ChameleonButtonLogic::setCheckBoxBehaviour(bool value) {
    checkBoxBehaviour_ = value;
    paintLast(true);
    mark(QStringLiteral("CHECK"));
}

void ChameleonButtonLogic::applyPointer() {
    host_->SetPointer(mousePointer_, mouseIcon_, handPointer_);
}

void ChameleonButtonLogic::setMousePointer(int value) {
    mousePointer_ = value;
    applyPointer();
    mark(QStringLiteral("MPTR"));
}

void ChameleonButtonLogic::setMouseIcon(const StdPicture& value) {
    mouseIcon_ = value;
    applyPointer();
    mark(QStringLiteral("MICON"));
}

void ChameleonButtonLogic::setHandPointer(bool value) {
    // Turning the hand on selects the custom pointer; turning it off also drops any custom icon
    // and returns to the arrow.
    handPointer_ = value;
    if (value) {
        mousePointer_ = VirtualKeys::kCustomPointer;
    } else {
        mouseIcon_ = {};
        mousePointer_ = VirtualKeys::kArrowPointer;
    }
    applyPointer();
    mark(QStringLiteral("HAND"));
}

void ChameleonButtonLogic::setPictureNormal(const StdPicture& value) {
    pictureNormal_ = value;
    MeasurePicture();
    LayoutCaption();
    paintLast(true);
    mark(QStringLiteral("PICN"));
}

void ChameleonButtonLogic::setPictureOver(const StdPicture& value) {
    pictureOver_ = value;
    // The over picture shows only while hovered, so only then is a repaint needed.
    if (isHovered_)
        paintLast(true);
    mark(QStringLiteral("PICH"));
}

void ChameleonButtonLogic::setPicturePosition(int value) {
    picturePosition_ = value;
    mark(QStringLiteral("PICPOS"));
    LayoutCaption();
    paintLast(true);
}

void ChameleonButtonLogic::setUseMaskColor(bool value) {
    useMaskColor_ = value;
    // The mask and greyscale flags affect only the normal picture; without one there is nothing to
    // repaint.
    if (!pictureNormal_.isNone())
        paintLast(true);
    mark(QStringLiteral("UMCOL"));
}

void ChameleonButtonLogic::setUseGreyscale(bool value) {
    useGreyscale_ = value;
    if (!pictureNormal_.isNone())
        paintLast(true);
    mark(QStringLiteral("NGREY"));
}

void ChameleonButtonLogic::setValue(bool value) {
    value_ = value;
    // The stored value is drawn only in check-box mode.
    if (checkBoxBehaviour_)
        PaintButton(ButtonState::Up, true);
    mark(QStringLiteral("VALUE"));
}

// ---------------------------------------------------------------- methods

void ChameleonButtonLogic::DisableRefresh() {
    isShown_ = false;
}

void ChameleonButtonLogic::Refresh() {
    // Re-snapshots the background for Transparent, re-derives and lays out, and marks the control
    // shown again after DisableRefresh before repainting.
    if (buttonType_ == Transparent)
        CaptureBackground();
    DerivePalette();
    LayoutCaption();
    isShown_ = true;
    paintLast(true);
}

void ChameleonButtonLogic::UpdateAccessKey() {
    accessKey_ = AccessKey::FromCaption(caption_);
    host_->SetAccessKeys(accessKey_.isNull() ? QString() : QString(accessKey_));
}

// ---------------------------------------------------------------- life cycle

void ChameleonButtonLogic::InitProperties() {
    // Defaults for a new instance: caption and font come from the host, and the four colours are
    // read from the system-colour palette, so DerivePalette must run before they are set.
    const AmbientProperties ambient = host_->Ambient();
    enabled_ = true;
    showFocusRect_ = true;
    useMaskColor_ = true;
    caption_ = ambient.DisplayName;
    font_ = ambient.Font;
    buttonType_ = StandardBevel;
    colorScheme_ = SystemColors;
    DerivePalette();
    backColor_ = palette_.FaceColor;
    backOver_ = palette_.FaceColor;
    foreColor_ = palette_.TextColor;
    foreOver_ = palette_.TextColor;
    maskColor_ = kDefaultMaskColor;
    UpdateAccessKey();
    LayoutCaption();
}

// Missing keys fall back to defaults; BCOLO and FCOLO default to the values just read for BCOL and
// FCOL, so those reads must come first. Only a stored QFont replaces the current font.
void ChameleonButtonLogic::ReadProperties(const PropertyBag& bag) {
    buttonType_ = bag.readInt(QStringLiteral("BTYPE"), StandardBevel);
    caption_ = bag.readString(QStringLiteral("TX"));
    enabled_ = bag.readBool(QStringLiteral("ENAB"), true);
    const QVariant font = bag.ReadProperty(QStringLiteral("FONT"));
    if (font.typeId() == QMetaType::QFont)
        font_ = font.value<QFont>();
    colorScheme_ = bag.readInt(QStringLiteral("COLTYPE"), SystemColors);
    showFocusRect_ = bag.readBool(QStringLiteral("FOCUSR"), true);
    backColor_ = bag.readColor(QStringLiteral("BCOL"), ToRgb(systemColorRef(COLOR_BTNFACE)));
    backOver_ = bag.readColor(QStringLiteral("BCOLO"), backColor_);
    foreColor_ = bag.readColor(QStringLiteral("FCOL"), ToRgb(systemColorRef(COLOR_BTNTEXT)));
    foreOver_ = bag.readColor(QStringLiteral("FCOLO"), foreColor_);
    maskColor_ = bag.readColor(QStringLiteral("MCOL"), kDefaultMaskColor);
    // The saved pointer is narrowed to 16 bits.
    mousePointer_ = static_cast<qint16>(bag.readInt(QStringLiteral("MPTR"), 0));
    mouseIcon_ = StdPicture::fromVariant(bag.ReadProperty(QStringLiteral("MICON")));
    pictureNormal_ = StdPicture::fromVariant(bag.ReadProperty(QStringLiteral("PICN")));
    pictureOver_ = StdPicture::fromVariant(bag.ReadProperty(QStringLiteral("PICH")));
    useMaskColor_ = bag.readBool(QStringLiteral("UMCOL"), true);
    softBevel_ = bag.readBool(QStringLiteral("SOFT"), false);
    picturePosition_ = bag.readInt(QStringLiteral("PICPOS"), 0);
    useGreyscale_ = bag.readBool(QStringLiteral("NGREY"), false);
    specialEffect_ = bag.readInt(QStringLiteral("FX"), 0);
    // The hand pointer goes through its setter; without it the saved pointer is kept.
    if (bag.readBool(QStringLiteral("HAND"), false)) {
        setHandPointer(true);
    } else {
        handPointer_ = false;
        applyPointer();
    }
    checkBoxBehaviour_ = bag.readBool(QStringLiteral("CHECK"), false);
    value_ = bag.readBool(QStringLiteral("VALUE"), false);

    // Unlike the setters, nothing is repainted or marked here.
    host_->SetWindowEnabled(enabled_);
    MeasurePicture();
    LayoutCaption();
    UpdateAccessKey();
}

// Writes the same keys ReadProperties reads; the two lists have to stay in step.
void ChameleonButtonLogic::WriteProperties(PropertyBag& bag) const {
    bag.WriteProperty(QStringLiteral("BTYPE"), buttonType_);
    bag.WriteProperty(QStringLiteral("TX"), caption_);
    bag.WriteProperty(QStringLiteral("ENAB"), enabled_);
    bag.WriteProperty(QStringLiteral("FONT"), font_);
    bag.WriteProperty(QStringLiteral("COLTYPE"), colorScheme_);
    bag.WriteProperty(QStringLiteral("FOCUSR"), showFocusRect_);
    bag.WriteProperty(QStringLiteral("BCOL"), backColor_);
    bag.WriteProperty(QStringLiteral("BCOLO"), backOver_);
    bag.WriteProperty(QStringLiteral("FCOL"), foreColor_);
    bag.WriteProperty(QStringLiteral("FCOLO"), foreOver_);
    bag.WriteProperty(QStringLiteral("MCOL"), maskColor_);
    bag.WriteProperty(QStringLiteral("MPTR"), mousePointer_);
    bag.WriteProperty(QStringLiteral("MICON"), mouseIcon_.toVariant());
    bag.WriteProperty(QStringLiteral("PICN"), pictureNormal_.toVariant());
    bag.WriteProperty(QStringLiteral("PICH"), pictureOver_.toVariant());
    bag.WriteProperty(QStringLiteral("UMCOL"), useMaskColor_);
    bag.WriteProperty(QStringLiteral("SOFT"), softBevel_);
    bag.WriteProperty(QStringLiteral("PICPOS"), picturePosition_);
    bag.WriteProperty(QStringLiteral("NGREY"), useGreyscale_);
    bag.WriteProperty(QStringLiteral("FX"), specialEffect_);
    bag.WriteProperty(QStringLiteral("HAND"), handPointer_);
    bag.WriteProperty(QStringLiteral("CHECK"), checkBoxBehaviour_);
    bag.WriteProperty(QStringLiteral("VALUE"), value_);
}

void ChameleonButtonLogic::Resize(int width, int height) {
    // Negative sizes clamp to 0.
    clientW_ = qMax(width, 0);
    clientH_ = qMax(height, 0);
    SizeChanged();
}

void ChameleonButtonLogic::SizeChanged() {
    // inResize_ is set while the host takes a background snapshot, so a size change reported
    // during that capture is ignored.
    if (inResize_)
        return;
    w_ = clientW_;
    h_ = clientH_;
    // The surface is recreated, black, only when the size differs, so an unchanged size keeps its
    // pixels.
    if (surface_.size() != QSize(w_, h_)) {
        surface_ = QImage(w_, h_, QImage::Format_RGB32);
        surface_.fill(Qt::black);
    }
    focusRect_ = ButtonGeometry::FocusRect(buttonType_, w_, h_);
    LayoutCaption();
    host_->SetWindowRegion(BuildRegion());
    // A zero-height button is not painted, though its region is still set.
    if (h_ != 0)
        PaintButton(ButtonState::Up, true);
}

QRegion ChameleonButtonLogic::BuildRegion() const {
    return ButtonGeometry::BuildRegion(buttonType_, w_, h_);
}

void ChameleonButtonLogic::Show() {
    if (buttonType_ == Transparent) {
        // CaptureBackground does nothing while the snapshot is null, so a Transparent button first
        // gets an image of its own size.
        if (snapshot_.isNull() && w_ > 0 && h_ > 0) {
            snapshot_ = QImage(w_, h_, QImage::Format_RGB32);
            snapshot_.fill(Qt::black);
        }
        CaptureBackground();
    }
    isShown_ = true;
    DerivePalette();
    PaintButton(ButtonState::Up, true);
}

void ChameleonButtonLogic::Hide() {
    isShown_ = false;
}

void ChameleonButtonLogic::Terminate() {
    isShown_ = false;
    overTimer_->stop();
    // With the snapshot released, later CaptureBackground calls do nothing.
    snapshot_ = QImage();
}

void ChameleonButtonLogic::CaptureBackground() {
    if (snapshot_.isNull())
        return;
    inResize_ = true;
    host_->CaptureBackground(snapshot_);
    inResize_ = false;
}

// ---------------------------------------------------------------- mouse

void ChameleonButtonLogic::HostMouseDown(int button, int shift, float x, float y) {
    // The event runs before the button paints itself; a right-button press never draws the pressed
    // state.
    ButtonMouseArgs a{button, shift, x, y};
    if (events_.MouseDown)
        events_.MouseDown(a);
    // HostClick and HostDblClick act only when this was the left button.
    lastButton_ = a.Button;
    if (a.Button != vbRightButton)
        PaintButton(ButtonState::Down, false);
}

void ChameleonButtonLogic::HostMouseUp(int button, int shift, float x, float y) {
    ButtonMouseArgs a{button, shift, x, y};
    if (events_.MouseUp)
        events_.MouseUp(a);
    if (a.Button != vbRightButton)
        PaintButton(ButtonState::Up, false);
}

void ChameleonButtonLogic::HostMouseMove(int button, int shift, float x, float y) {
    ButtonMouseArgs a{button, shift, x, y};
    if (events_.MouseMove)
        events_.MouseMove(a);
    // Button values 2 and up (right, middle or combinations) skip hover handling.
    if (a.Button >= 2)
        return;
    // Off the window the button repaints up without clearing isHovered_; OverTimerTick clears it.
    if (!host_->PointerIsOver()) {
        PaintButton(ButtonState::Up, false);
        return;
    }
    // Entering with no button starts the poll and raises MouseOver once, until OverTimerTick sees
    // the pointer leave.
    if (a.Button == 0 && !isHovered_) {
        overTimer_->start();
        isHovered_ = true;
        PaintButton(ButtonState::Up, true);
        if (events_.MouseOver)
            events_.MouseOver();
    } else if (a.Button == 1) {
        // Dragging with the left button draws the pressed state with hover set for that paint
        // only.
        isHovered_ = true;
        PaintButton(ButtonState::Down, false);
        isHovered_ = false;
    }
}

// Polled every 3 ms; once the pointer has left it stops itself, clears hover, repaints up and
// raises MouseOut.
void ChameleonButtonLogic::OverTimerTick() {
    if (host_->PointerIsOver())
        return;
    overTimer_->stop();
    isHovered_ = false;
    PaintButton(ButtonState::Up, true);
    if (events_.MouseOut)
        events_.MouseOut();
}

void ChameleonButtonLogic::HostClick() {
    // Clicks count only after a left-button press and only while enabled; in check-box mode each
    // click toggles value_.
    if (lastButton_ != vbLeftButton || !enabled_)
        return;
    if (checkBoxBehaviour_) {
        value_ = !value_;
        mark(QStringLiteral("VALUE"));
    }
    PaintButton(ButtonState::Up, true);
    // The repaint is pushed to the screen before Click runs.
    host_->SurfaceChanged(true);
    if (events_.Click)
        events_.Click();
}

void ChameleonButtonLogic::HostDblClick() {
    if (lastButton_ != vbLeftButton)
        return;
    // A double click replays a left press at (0, 0) and captures the mouse for the following
    // release.
    HostMouseDown(vbLeftButton, 0, 0, 0);
    host_->CaptureMouse();
}

void ChameleonButtonLogic::HostAccessKeyPress() {
    // An access key acts as a left click, so HostClick's enabled check applies.
    lastButton_ = vbLeftButton;
    HostClick();
}

// ---------------------------------------------------------------- keyboard and focus

void ChameleonButtonLogic::HostKeyDown(int keyCode, int shift) {
    ButtonKeyArgs a{keyCode, shift};
    if (events_.KeyDown)
        events_.KeyDown(a);
    lastKey_ = a.KeyCode;
    // Left and Up move focus back, Right and Down forward.
    switch (a.KeyCode) {
    case VirtualKeys::VK_SPACE:
        PaintButton(ButtonState::Down, false);
        break;
    case VirtualKeys::VK_LEFT:
    case VirtualKeys::VK_UP:
        host_->MoveFocus(false);
        break;
    case VirtualKeys::VK_RIGHT:
    case VirtualKeys::VK_DOWN:
        host_->MoveFocus(true);
        break;
    default:
        break;
    }
}

void ChameleonButtonLogic::HostKeyPress(int keyAscii) {
    ButtonKeyPressArgs a{keyAscii};
    if (events_.KeyPress)
        events_.KeyPress(a);
}

void ChameleonButtonLogic::HostKeyUp(int keyCode, int shift) {
    ButtonKeyArgs a{keyCode, shift};
    if (events_.KeyUp)
        events_.KeyUp(a);
    // A keyboard click needs Space both pressed and released; lastKey_ holds the last key pressed,
    // so another key pressed in between cancels it.
    if (lastKey_ != VirtualKeys::VK_SPACE || a.KeyCode != VirtualKeys::VK_SPACE)
        return;
    if (checkBoxBehaviour_) {
        value_ = !value_;
        mark(QStringLiteral("VALUE"));
    }
    PaintButton(ButtonState::Up, false);
    host_->SurfaceChanged(true);
    if (events_.Click)
        events_.Click();
}

void ChameleonButtonLogic::HostGotFocus() {
    hasFocus_ = true;
    paintLast(true);
}

void ChameleonButtonLogic::HostLostFocus() {
    hasFocus_ = false;
    paintLast(true);
}

void ChameleonButtonLogic::HostAmbientChanged() {
    // Custom colours ignore ambient values, so their palette is kept.
    if (colorScheme_ != CustomColors)
        DerivePalette();
    paintLast(true);
}

// Feeds the current properties and the host's ambient colours to the free function; the ambient
// colours matter only for ContainerColors.
void ChameleonButtonLogic::DerivePalette() {
    const AmbientProperties ambient = host_->Ambient();
    PaletteInputs in;
    in.colorScheme = colorScheme_;
    in.buttonType = buttonType_;
    in.softBevel = softBevel_;
    in.backColor = backColor_;
    in.foreColor = foreColor_;
    in.foreOver = foreOver_;
    in.maskColor = maskColor_;
    in.containerBack = ambient.BackColor;
    in.containerText = ambient.ForeColor;
    palette_ = ::DerivePalette(in);
}
