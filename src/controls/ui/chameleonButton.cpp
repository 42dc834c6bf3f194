/*
 * Wraps ChameleonButtonLogic in a QWidget. Each Qt event (mouse, key, focus, resize, show and
 * hide, shortcut, ambient change) is turned into the matching Host call on the logic. The widget
 * paints only the logic's surface image. In the other direction, the logic calls the private
 * ChameleonButtonHost overrides to repaint, set the mask, cursor, access key and focus, grab the
 * mouse or copy the parent's background. A left click is put together here from press and release
 * flags before HostClick is called.
 */
#include "controls/ui/chameleonButton.h"

#include "controls/VirtualKeys.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcutEvent>

using namespace ColorTranslation;

chameleonButton::chameleonButton(QWidget* parent) : QWidget(parent), logic_(this) {
    // paintEvent covers the whole widget with the surface, so Qt need not clear the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Tracking sends moves with no button held to HostMouseMove, so hover can be followed.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    logic_.InitProperties();
    // Reset after initialisation, so a new button reports no property changes.
    changed_ = false;
}

chameleonButton::~chameleonButton() {
    // The logic outlives nothing of the widget: no notification may come back to it.
    logic_.Terminate();
}

void chameleonButton::ReadProperties(const PropertyBag& bag) {
    logic_.ReadProperties(bag);
    // The logic is resized after loading so its surface matches the widget's current size.
    logic_.Resize(width(), height());
    changed_ = false;
}

void chameleonButton::setDisplayAsDefault(bool value) {
    if (displayAsDefault_ == value)
        return;
    displayAsDefault_ = value;
    logic_.HostAmbientChanged();
}

// ---------------------------------------------------------------- host side

AmbientProperties chameleonButton::Ambient() const {
    AmbientProperties a;
    a.DisplayName = objectName();
    const QWidget* host = parentWidget();
    // Without a parent, the font and later the palette come from the application.
    a.Font = host ? host->font() : QApplication::font();
    a.UserMode = !designMode_;
    a.DisplayAsDefault = displayAsDefault_;
    const QPalette pal = host ? host->palette() : QApplication::palette();
    a.BackColor = fromQColor(pal.color(QPalette::Window));
    a.ForeColor = fromQColor(pal.color(QPalette::WindowText));
    return a;
}

bool chameleonButton::PointerIsOver() const {
    if (pointerProbe_)
        return pointerProbe_();
    // widgetAt returns the topmost widget, so the pointer over a child or an overlapping widget
    // counts as not over.
    return QApplication::widgetAt(QCursor::pos()) == this;
}

void chameleonButton::SurfaceChanged(bool immediate) {
    // An immediate repaint is only possible while shown; otherwise an update is queued.
    if (immediate && isVisible())
        repaint();
    else
        update();
}

void chameleonButton::SetWindowRegion(const QRegion& region) {
    // An empty region removes the mask so the whole rectangle shows.
    if (region.isEmpty())
        clearMask();
    else
        setMask(region);
}

void chameleonButton::SetWindowEnabled(bool enabled) {
    QWidget::setEnabled(enabled);
}

void chameleonButton::PropertyChanged(const QString& key) {
    (void)key;
    changed_ = true;
}

void chameleonButton::MoveFocus(bool forward) {
    focusNextPrevChild(forward);
}

void chameleonButton::CaptureMouse() {
    // The flag prevents a second grab; mouseReleaseEvent releases the grab and clears the flag.
    if (!mouseCaptured_ && isVisible()) {
        grabMouse();
        mouseCaptured_ = true;
    }
}

void chameleonButton::SetAccessKeys(const QString& keys) {
    // Any earlier shortcut is released first, so at most one access key is registered.
    if (shortcutId_ != 0) {
        releaseShortcut(shortcutId_);
        shortcutId_ = 0;
    }
    if (!keys.isEmpty())
        shortcutId_ = grabShortcut(QKeySequence::mnemonic(QStringLiteral("&") + keys.left(1)));
}

void chameleonButton::SetPointer(int shape, const StdPicture& customIcon, bool hand) {
    // The hand cursor takes precedence over shape and any custom picture.
    if (hand) {
        setCursor(Qt::PointingHandCursor);
        return;
    }
    if (shape == VirtualKeys::kCustomPointer) {
        QPixmap pm;
        if (customIcon.kind() == StdPicture::Icon)
            pm = customIcon.icon().pixmap(customIcon.size());
        else if (customIcon.kind() == StdPicture::Bitmap)
            pm = QPixmap::fromImage(customIcon.image());
        // A custom pointer with neither an icon nor a bitmap falls back to the arrow.
        if (pm.isNull())
            setCursor(Qt::ArrowCursor);
        else
            setCursor(QCursor(pm));
        return;
    }
    if (shape == VirtualKeys::kDefaultPointer)
        unsetCursor();
    else
        setCursor(VirtualKeys::PointerShape(shape));
}

bool chameleonButton::CaptureBackground(QImage& target) {
    QWidget* host = parentWidget();
    if (!host || target.isNull())
        return false;
    // What the parent draws of itself under the button, without its child windows.
    QImage whole(host->size(), QImage::Format_RGB32);
    whole.fill(host->palette().color(QPalette::Window));
    // DrawWindowBackground without DrawChildren renders the parent alone; the prior fill gives any
    // area it leaves unpainted the window colour.
    host->render(&whole, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    QPainter p(&target);
    // Source mode replaces the target's pixels instead of blending over old content.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    // geometry() is in parent coordinates, so this copies the part of the parent lying under the
    // button, at the target's size.
    p.drawImage(QPoint(0, 0), whole, QRect(geometry().topLeft(), target.size()));
    return true;
}

// ---------------------------------------------------------------- widget events

bool chameleonButton::event(QEvent* e) {
    if (e->type() == QEvent::Shortcut) {
        auto* se = static_cast<QShortcutEvent*>(e);
        // Id 0 means no shortcut is held, so it never matches.
        if (se->shortcutId() == shortcutId_ && shortcutId_ != 0) {
            logic_.HostAccessKeyPress();
            return true;
        }
    }
    return QWidget::event(e);
}

void chameleonButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, logic_.surface());
}

void chameleonButton::resizeEvent(QResizeEvent*) {
    logic_.Resize(width(), height());
}

void chameleonButton::showEvent(QShowEvent*) {
    logic_.Show();
}

void chameleonButton::hideEvent(QHideEvent*) {
    logic_.Hide();
}

void chameleonButton::changeEvent(QEvent* e) {
    switch (e->type()) {
    case QEvent::FontChange:
    case QEvent::PaletteChange:
    case QEvent::ParentChange:
    case QEvent::StyleChange:
        // Each of these changes what Ambient() reports, so the logic is told to read it again.
        logic_.HostAmbientChanged();
        break;
    default:
        break;
    }
    QWidget::changeEvent(e);
}

namespace {
int buttonFlag(Qt::MouseButton b) {
    return VirtualKeys::FromQtButtons(b);
}
} // namespace

void chameleonButton::mousePressEvent(QMouseEvent* e) {
    // A new press ends any double-click sequence, so its release can be a click again.
    afterDoubleClick_ = false;
    if (e->button() == Qt::LeftButton)
        leftPressed_ = true;
    const QPointF p = e->position();
    logic_.HostMouseDown(buttonFlag(e->button()), VirtualKeys::FromQtModifiers(e->modifiers()),
                         static_cast<float>(p.x()), static_cast<float>(p.y()));
}

void chameleonButton::mouseReleaseEvent(QMouseEvent* e) {
    const QPointF p = e->position();
    // The grab is released before the logic sees the release.
    if (mouseCaptured_) {
        releaseMouse();
        mouseCaptured_ = false;
    }
    logic_.HostMouseUp(buttonFlag(e->button()), VirtualKeys::FromQtModifiers(e->modifiers()),
                       static_cast<float>(p.x()), static_cast<float>(p.y()));
    // A left press and release on the button is a click; the release after a double click
    // is not.
    const bool click =
        e->button() == Qt::LeftButton && leftPressed_ && !afterDoubleClick_ && rect().contains(p.toPoint());
    if (e->button() == Qt::LeftButton) {
        leftPressed_ = false;
        afterDoubleClick_ = false;
    }
    if (click)
        logic_.HostClick();
}

void chameleonButton::mouseMoveEvent(QMouseEvent* e) {
    const QPointF p = e->position();
    logic_.HostMouseMove(VirtualKeys::FromQtButtons(e->buttons()),
                         VirtualKeys::FromQtModifiers(e->modifiers()), static_cast<float>(p.x()),
                         static_cast<float>(p.y()));
}

void chameleonButton::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        // A double click with another button is handled as a plain press.
        mousePressEvent(e);
        return;
    }
    // Marks the following release as not a click; leftPressed_ is set because Qt sends no separate
    // press here.
    afterDoubleClick_ = true;
    leftPressed_ = true;
    logic_.HostDblClick();
}

void chameleonButton::keyPressEvent(QKeyEvent* e) {
    const int shift = VirtualKeys::FromQtModifiers(e->modifiers());
    logic_.HostKeyDown(VirtualKeys::FromQtKey(e->key()), shift);
    const QString text = e->text();
    // KeyPress follows KeyDown only for keys that produce a non-null character.
    if (!text.isEmpty() && text.at(0).unicode() != 0)
        logic_.HostKeyPress(text.at(0).unicode());
}

void chameleonButton::keyReleaseEvent(QKeyEvent* e) {
    // Auto-repeat releases are dropped, so holding a key gives one KeyUp.
    if (e->isAutoRepeat())
        return;
    logic_.HostKeyUp(VirtualKeys::FromQtKey(e->key()), VirtualKeys::FromQtModifiers(e->modifiers()));
}

void chameleonButton::focusInEvent(QFocusEvent*) {
    logic_.HostGotFocus();
}

void chameleonButton::focusOutEvent(QFocusEvent*) {
    logic_.HostLostFocus();
}
