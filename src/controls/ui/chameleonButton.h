#pragma once
#include "controls/ChameleonButtonLogic.h"

#include <QWidget>

#include <functional>

// The multi-style push button as a widget: it hosts ChameleonButtonLogic, hands it the mouse,
// keyboard, focus, size and ambient notifications, shows its persistent image, and gives
// it the window's outline, pointer, access key and focus moves. Properties, methods and
// events are those of control() and events().
class chameleonButton : public QWidget, private ChameleonButtonHost {
    Q_OBJECT
public:
    // A new instance takes its first properties from its host (name, font, system colours);
    // ReadProperties() loads saved ones instead.
    explicit chameleonButton(QWidget* parent = nullptr);
    ~chameleonButton() override;

    ChameleonButtonLogic& control() { return logic_; }
    const ChameleonButtonLogic& control() const { return logic_; }
    ChameleonButtonEvents& events() { return logic_.events(); }

    void ReadProperties(const PropertyBag& bag);
    void WriteProperties(PropertyBag& bag) const { logic_.WriteProperties(bag); }
    // The saved properties changed since the last WriteProperties (or creation).
    bool propertiesChanged() const { return changed_; }
    void clearPropertiesChanged() { changed_ = false; }

    // Ambient values the window sets: shown as its default button; placed by a designer.
    void setDisplayAsDefault(bool value);
    bool displayAsDefault() const { return displayAsDefault_; }
    void setDesignMode(bool value) { designMode_ = value; }

    // Replaces the check whether the pointer is over the button (tests drive hover with it).
    void setPointerProbe(std::function<bool()> probe) { pointerProbe_ = std::move(probe); }

    QSize sizeHint() const override { return {75, 25}; }

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void changeEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    // ChameleonButtonHost
    AmbientProperties Ambient() const override;
    bool PointerIsOver() const override;
    void SurfaceChanged(bool immediate) override;
    void SetWindowRegion(const QRegion& region) override;
    void SetWindowEnabled(bool enabled) override;
    void PropertyChanged(const QString& key) override;
    void MoveFocus(bool forward) override;
    void CaptureMouse() override;
    void SetAccessKeys(const QString& keys) override;
    void SetPointer(int shape, const StdPicture& customIcon, bool hand) override;
    bool CaptureBackground(QImage& target) override;

    ChameleonButtonLogic logic_;
    bool changed_ = false;
    bool displayAsDefault_ = false;
    bool designMode_ = false;
    bool afterDoubleClick_ = false;
    bool leftPressed_ = false;
    bool mouseCaptured_ = false;
    int shortcutId_ = 0;
    std::function<bool()> pointerProbe_;
};
