/*
 * Holds a push button's properties, input handling and painting without owning a window; the host
 * reports life-cycle steps and input through the Host* and life-cycle methods, and handlers in
 * ChameleonButtonEvents see and may change each event's arguments. Painting goes through
 * PaintButton, which picks the up, down or disabled look and draws it into the persistent surface_
 * image. It then tells the host through SurfaceChanged. The look steps read shared drawing state,
 * such as palette_, textRect_, focusRect_ and the picture position, so that state must be current
 * when PaintButton runs. The accessors at the end expose that state to the host and the tests.
 */
#pragma once
#include "controls/ButtonEnums.h"
#include "controls/ButtonGeometry.h"
#include "controls/ButtonPalette.h"
#include "controls/ChameleonButtonHost.h"
#include "controls/PropertyBag.h"
#include "controls/StdPicture.h"

#include <QFont>
#include <QImage>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

// Event arguments: handlers get them by reference and may change them; the control acts on
// the values as the handlers left them.
struct ButtonMouseArgs {
    int Button = 0; // 1 left, 2 right, 4 middle
    int Shift = 0;  // 1 Shift, 2 Ctrl, 4 Alt
    float X = 0;    // pixels from the control's left edge
    float Y = 0;
};
struct ButtonKeyArgs {
    int KeyCode = 0; // virtual-key code
    int Shift = 0;
};
struct ButtonKeyPressArgs {
    int KeyAscii = 0; // character code
};

// Holds one callback slot for each event the control raises; Click, MouseOver and MouseOut take no
// arguments, and the rest take their argument struct by non-const reference.
struct ChameleonButtonEvents {
    std::function<void()> Click;
    std::function<void(ButtonMouseArgs&)> MouseDown;
    std::function<void(ButtonMouseArgs&)> MouseMove;
    std::function<void(ButtonMouseArgs&)> MouseUp;
    std::function<void(ButtonKeyPressArgs&)> KeyPress;
    std::function<void(ButtonKeyArgs&)> KeyDown;
    std::function<void(ButtonKeyArgs&)> KeyUp;
    std::function<void()> MouseOver;
    std::function<void()> MouseOut;
};

// The multi-style push button without its window: properties, saved properties, the
// reaction to mouse, keyboard, focus and hover, and the painting of its fourteen looks into
// a persistent image. The widget (controls/ui/chameleonButton.h) hosts it.
class ChameleonButtonLogic {
public:
    // Colour value of the default mask colour (light grey).
    static constexpr OleColor kDefaultMaskColor = 12632256;

    explicit ChameleonButtonLogic(ChameleonButtonHost* host = nullptr);
    ~ChameleonButtonLogic();
    // Copying is deleted; the object owns its hover timer through a unique_ptr and holds a host
    // pointer.
    ChameleonButtonLogic(const ChameleonButtonLogic&) = delete;
    ChameleonButtonLogic& operator=(const ChameleonButtonLogic&) = delete;

    // Returns a mutable reference, so the host assigns handlers directly into the stored slots.
    ChameleonButtonEvents& events() { return events_; }

    // ---- properties
    OleColor BackColor() const { return backColor_; }
    void setBackColor(OleColor value);
    OleColor BackOver() const { return backOver_; }
    void setBackOver(OleColor value);
    OleColor ForeColor() const { return foreColor_; }
    void setForeColor(OleColor value);
    OleColor ForeOver() const { return foreOver_; }
    void setForeOver(OleColor value);
    OleColor MaskColor() const { return maskColor_; }
    void setMaskColor(OleColor value);
    int ButtonType() const { return buttonType_; }
    void setButtonType(int value);
    QString Caption() const { return caption_; }
    void setCaption(const QString& value);
    bool Enabled() const { return enabled_; }
    void setEnabled(bool value);
    QFont Font() const { return font_; }
    void setFont(const QFont& value);
    // The font style getters read straight from font_, so they always agree with Font().
    bool FontBold() const { return font_.bold(); }
    void setFontBold(bool value);
    bool FontItalic() const { return font_.italic(); }
    void setFontItalic(bool value);
    bool FontUnderline() const { return font_.underline(); }
    void setFontUnderline(bool value);
    int FontSize() const;
    void setFontSize(int value);
    QString FontName() const { return font_.family(); }
    void setFontName(const QString& value);
    int ColorScheme() const { return colorScheme_; }
    void setColorScheme(int value);
    bool ShowFocusRect() const { return showFocusRect_; }
    void setShowFocusRect(bool value);
    int MousePointer() const { return mousePointer_; }
    void setMousePointer(int value);
    StdPicture MouseIcon() const { return mouseIcon_; }
    void setMouseIcon(const StdPicture& value);
    bool HandPointer() const { return handPointer_; }
    void setHandPointer(bool value);
    bool SoftBevel() const { return softBevel_; }
    void setSoftBevel(bool value);
    StdPicture PictureNormal() const { return pictureNormal_; }
    void setPictureNormal(const StdPicture& value);
    StdPicture PictureOver() const { return pictureOver_; }
    void setPictureOver(const StdPicture& value);
    int PicturePosition() const { return picturePosition_; }
    void setPicturePosition(int value);
    bool UseMaskColor() const { return useMaskColor_; }
    void setUseMaskColor(bool value);
    bool UseGreyscale() const { return useGreyscale_; }
    void setUseGreyscale(bool value);
    int SpecialEffect() const { return specialEffect_; }
    void setSpecialEffect(int value);
    bool CheckBoxBehaviour() const { return checkBoxBehaviour_; }
    void setCheckBoxBehaviour(bool value);
    // While CheckBoxBehaviour is on, PaintButton draws the down look whenever this is true,
    // whatever state it was asked for.
    bool Value() const { return value_; }
    void setValue(bool value);
    static QString version() { return QStringLiteral("2.0.6"); }

    // ---- methods
    void DisableRefresh();
    void Refresh();

    // ---- life cycle, as the host reports it
    void InitProperties(); // a new instance without saved properties
    void ReadProperties(const PropertyBag& bag);
    void WriteProperties(PropertyBag& bag) const;
    void Resize(int width, int height);
    void Show();
    void Hide();
    void Terminate();

    // ---- host notifications
    void HostMouseDown(int button, int shift, float x, float y);
    void HostMouseMove(int button, int shift, float x, float y);
    void HostMouseUp(int button, int shift, float x, float y);
    void HostClick();
    void HostDblClick();
    void HostAccessKeyPress();
    void HostKeyDown(int keyCode, int shift);
    void HostKeyPress(int keyAscii);
    void HostKeyUp(int keyCode, int shift);
    void HostGotFocus();
    void HostLostFocus();
    void HostAmbientChanged();
    void OverTimerTick();

    // ---- drawing
    void PaintButton(ButtonState state, bool force);
    void DerivePalette();
    void LayoutCaption();
    void MeasurePicture();
    void CaptureBackground();
    QRegion BuildRegion() const;
    // gradientMode selects the shading used by the RoundedGradient look; the frame and face shades
    // use the default.
    OleColor OffsetColor(OleColor color, int amount, bool gradientMode = false) const;

    // ---- state, for the host and the tests
    const QImage& surface() const { return surface_; }
    const ButtonPalette& palette() const { return palette_; }
    bool IsShown() const { return isShown_; }
    bool IsHovered() const { return isHovered_; }
    bool HasFocus() const { return hasFocus_; }
    ButtonState LastState() const { return lastState_; }
    int LastButton() const { return lastButton_; }
    // Dereferences overTimer_, so the timer must exist for the whole life of the object.
    bool overTimerEnabled() const { return overTimer_->isActive(); }
    QChar accessKey() const { return accessKey_; }
    WinRect focusRect() const { return focusRect_; }
    WinRect textRect() const { return textRect_; }
    WinRect downTextRect() const { return downTextRect_; }
    QSize pictureSize() const { return {picW_, picH_}; }
    QPoint picturePos() const { return {picX_, picY_}; }
    int width() const { return w_; }
    int height() const { return h_; }
    // The Transparent look copies this snapshot as its background only when it is present.
    bool hasBackgroundSnapshot() const { return !snapshot_.isNull(); }

private:
    void UpdateAccessKey();
    void SizeChanged();
    void PlacePicture();
    void mark(const QString& key);
    // Repaints with the state recorded by the last PaintButton that got past its guards.
    void paintLast(bool force) { PaintButton(lastState_, force); }
    void applyPointer();
    bool designMode() const;

    // looks (ChameleonButtonPaint.cpp)
    void paintUp();
    void paintDown();
    void paintDisabled();
    void paintFocus();
    void framedLightFrame();
    void gradientBandsFrame();
    void captionFrame();
    void paintRows(OleColor base, int span, bool gradient, bool bottomUp);
    void corners(OleColor color);
    void paintBoldDefaultCaption(int mode);

    // caption and pictures (ChameleonButtonCaption.cpp)
    void PaintCaption(int mode);
    void PaintCaptionRelief(const WinRect& rect);
    void PaintPictures(int mode);
    void PaintPictureRelief(int k, const StdPicture& picture);
    void BlitPicture(int x, int y, const StdPicture& picture, qint64 color, bool darkOnly, bool grey,
                     bool fade);
    void drawText(const WinRect& rect, OleColor color);
    // Caption mode for the up looks: 1 while hovered, 0 otherwise; the down and disabled looks
    // pass fixed modes 2 to 7 instead.
    int hoverMode() const { return isHovered_ ? 1 : 0; }

    // Host used for ambient properties and surface-change notices; painting calls through it
    // without checking it.
    ChameleonButtonHost* host_;
    // Host object owned by the logic itself.
    ChameleonButtonHost nullHost_;
    ChameleonButtonEvents events_;
    // Hover timer; its active state is reported by overTimerEnabled.
    std::unique_ptr<QTimer> overTimer_;

    // properties
    OleColor backColor_ = 0;
    OleColor backOver_ = 0;
    OleColor foreColor_ = 0;
    OleColor foreOver_ = 0;
    OleColor maskColor_ = 0;
    int buttonType_ = 0;
    QString caption_;
    bool enabled_ = false;
    QFont font_;
    int colorScheme_ = 0;
    bool showFocusRect_ = false;
    int mousePointer_ = 0;
    StdPicture mouseIcon_;
    bool handPointer_ = false;
    bool softBevel_ = false;
    StdPicture pictureNormal_;
    StdPicture pictureOver_;
    int picturePosition_ = 0;
    bool useMaskColor_ = false;
    bool useGreyscale_ = false;
    int specialEffect_ = 0;
    bool checkBoxBehaviour_ = false;
    bool value_ = false;

    // control state
    bool isShown_ = true;
    bool isHovered_ = false;
    bool hasFocus_ = false;
    // Last state and caption painted; PaintButton compares them with the current ones to skip
    // redundant repaints.
    ButtonState lastState_ = ButtonState::Up;
    QString lastCaption_;
    int lastButton_ = 0;
    int lastKey_ = 0;
    bool inResize_ = false;
    int clientW_ = 0;
    int clientH_ = 0;
    int w_ = 0;
    int h_ = 0;
    QChar accessKey_;

    // drawing state
    ButtonPalette palette_;
    // Rectangles filled in by caption layout and read by the looks: focusRect_ for the inverted
    // focus rectangle, textRect_ for captions and the ShadedFlat caption frame.
    WinRect focusRect_;
    WinRect textRect_;
    WinRect downTextRect_;
    // Caption size in pixels; captionFrame pads it by 2 on each side and 1 above and below.
    int captionW_ = 0;
    int captionH_ = 0;
    int picX_ = 0;
    int picY_ = 0;
    int picW_ = 0;
    int picH_ = 0;
    int lastCaptionMode_ = 0;
    OleColor currentTextColor_ = 0;
    // Persistent image that every look paints into; the host reads it through surface().
    QImage surface_;
    // Background copy used by the Transparent look; null until captured.
    QImage snapshot_;
};
