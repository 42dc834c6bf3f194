#pragma once
#include "controls/ColorTranslation.h"
#include "core/modSkinVersion.h"

#include <QList>
#include <QPointer>
#include <QString>

class QWidget;
class SkinLabel;

// A skin that windows can wear: three colours and a way to hand it a window to draw.
class SkinObjectInterface {
public:
    virtual ~SkinObjectInterface() = default;
    virtual OleColor BackColor() const = 0;
    virtual OleColor ForeColor() const = 0;
    virtual OleColor PictureBackColor() const = 0;
    // From now on the window is drawn in the skin.
    virtual void Window(QWidget* window) = 0;
};

// The program's skin: the system's colours, and nothing is drawn differently.
class NullSkin : public SkinObjectInterface {
public:
    OleColor BackColor() const override;
    OleColor ForeColor() const override;
    OleColor PictureBackColor() const override;
    void Window(QWidget* window) override { (void)window; }
};

// The process-wide skin object; set only at start-up and only when SkinEnabled is on.
extern SkinObjectInterface* SkinObject;

// A window's skin labels: element 0 is the hidden template placed in the window's design
// (it names the container whose labels the main window mirrors); loaded labels follow.
struct SkinLabelArray {
    QPointer<SkinLabel> templateLabel;
    QList<QPointer<SkinLabel>> loaded;
    int UBound() const { return static_cast<int>(loaded.size()); }
};

// Skin application. Nothing here runs unless SkinEnabled is on; the product switches it
// off, so windows keep their own look.
namespace modSkin {

// Colours the window's controls with the skin object's colours, gives the window a
// rectangular outline on systems that need one and hands it to the skin object. Never
// fails toward the caller.
void ApplySkin(QWidget* frm);

// Colours each control by its type name: command buttons get the back colour; text boxes,
// combo boxes, file, folder and drive lists, list boxes and list views the back and fore
// colours; picture boxes the picture back colour. A colour that does not translate ends the
// colouring of the window.
void ColorControls(QWidget* frm, OleColor lngBackColor, OleColor lngForeColor, OleColor lngPicBackColor);

// Gives the window a rectangular outline of its own size.
void SetWindowRectRegion(QWidget* frm);

// The type name a control goes by ("CommandButton", "TextBox", "Label", ...): a widget's
// "controlType" property when it has one, otherwise the name its class stands for.
QString ControlTypeName(const QWidget* control);

// The window's controls in the order of its control collection: every control below the
// window, without the parts that make up a compound control.
QList<QWidget*> Controls(QWidget* frm);

// Loads a skin label over each label of the window (only those in `container` when it is
// given), with the label's place, size, font, text and visibility.
void MirrorLabels(QWidget* frm, SkinLabelArray& SkinLabel1, QWidget* container = nullptr);

// The skin block that ends a window's load: labels mirrored (when `SkinLabel1` is given),
// then ApplySkin. Does nothing unless SkinEnabled is on.
void SkinBlock(QWidget* frm, SkinLabelArray* SkinLabel1 = nullptr, QWidget* container = nullptr);

} // namespace modSkin
