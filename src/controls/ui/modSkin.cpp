/*
 * Applies a skin to a window's controls. Controls walks the widget tree depth-first, does not
 * descend into compound widgets, and lists each control with its parent before its children.
 * ControlTypeName maps each control to a type name, and ColorControls uses that name to decide
 * which palette roles take the skin's colours. SkinBlock mirrors the labels and then calls
 * ApplySkin, which colours the controls, sets the window mask and hands the window to the global
 * SkinObject. The public entry points return at once unless SkinEnabled is on, except Controls,
 * ControlTypeName and MirrorLabels.
 */
#include "controls/ui/modSkin.h"

#include "controls/ui/SkinLabel.h"
#include "controls/ui/Xp_ProgressBar.h"
#include "controls/ui/chameleonButton.h"
#include "core/modQuillet.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeView>

using namespace ColorTranslation;

// Stays null until set; ApplySkin then skips both colouring and the hand-over.
SkinObjectInterface* SkinObject = nullptr;

OleColor NullSkin::BackColor() const {
    return ToRgb(systemColorRef(COLOR_BTNFACE));
}
OleColor NullSkin::ForeColor() const {
    return ToRgb(systemColorRef(COLOR_BTNTEXT));
}
OleColor NullSkin::PictureBackColor() const {
    return ToRgb(systemColorRef(COLOR_BTNFACE));
}

namespace modSkin {

QString ControlTypeName(const QWidget* c) {
    const QVariant declared = c->property("controlType");
    // A declared type wins over the widget's class.
    if (declared.isValid())
        return declared.toString();
    if (qobject_cast<const SkinLabel*>(c))
        return QStringLiteral("SkinLabel");
    if (qobject_cast<const chameleonButton*>(c))
        return QStringLiteral("chameleonButton");
    if (qobject_cast<const Xp_ProgressBar*>(c))
        return QStringLiteral("Xp_ProgressBar");
    if (qobject_cast<const QCheckBox*>(c))
        return QStringLiteral("CheckBox");
    if (qobject_cast<const QRadioButton*>(c))
        return QStringLiteral("OptionButton");
    if (qobject_cast<const QPushButton*>(c) || qobject_cast<const QToolButton*>(c))
        return QStringLiteral("CommandButton");
    if (qobject_cast<const QLineEdit*>(c) || qobject_cast<const QTextEdit*>(c) ||
        qobject_cast<const QPlainTextEdit*>(c))
        return QStringLiteral("TextBox");
    if (qobject_cast<const QComboBox*>(c))
        return QStringLiteral("ComboBox");
    if (qobject_cast<const QTreeView*>(c) || qobject_cast<const QTableView*>(c))
        return QStringLiteral("ListView");
    if (qobject_cast<const QListView*>(c))
        return QStringLiteral("ListBox");
    // QDateTimeEdit derives from QAbstractSpinBox, so it must be tested first or it would read as
    // "UpDown".
    if (qobject_cast<const QDateTimeEdit*>(c))
        return QStringLiteral("DTPicker");
    if (qobject_cast<const QAbstractSpinBox*>(c))
        return QStringLiteral("UpDown");
    if (qobject_cast<const QProgressBar*>(c))
        return QStringLiteral("ProgressBar");
    if (qobject_cast<const QTabWidget*>(c) || qobject_cast<const QTabBar*>(c))
        return QStringLiteral("TabStrip");
    if (qobject_cast<const QGroupBox*>(c))
        return QStringLiteral("Frame");
    if (const auto* label = qobject_cast<const QLabel*>(c))
        return label->text().isEmpty() && !label->pixmap().isNull() ? QStringLiteral("Image")
                                                                    : QStringLiteral("Label");
    // Any other widget goes by its class name, so it matches none of the colouring types.
    return QString::fromLatin1(c->metaObject()->className());
}

namespace {

// Widgets whose children are their own parts, not controls of the window.
bool isCompound(const QWidget* w) {
    // QScrollArea is itself a QAbstractScrollArea, so it is excluded before the general test.
    if (qobject_cast<const QScrollArea*>(w))
        return false; // a scrolling container holds real controls
    return qobject_cast<const QAbstractScrollArea*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QAbstractButton*>(w) ||
           qobject_cast<const QLabel*>(w) || qobject_cast<const QProgressBar*>(w) ||
           qobject_cast<const QTabBar*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const chameleonButton*>(w) || qobject_cast<const Xp_ProgressBar*>(w);
}

void collect(QWidget* parent, QList<QWidget*>& out) {
    for (QObject* o : parent->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        // Child top-level windows belong to no control collection and are skipped together with
        // their subtrees.
        if (!w || w->isWindow())
            continue;
        out.append(w);
        // A compound widget is listed, but its inner parts are not.
        if (!isCompound(w))
            collect(w, out);
    }
}

// Sets a role of the control's palette; false when the colour does not translate.
bool setColor(QWidget* c, std::initializer_list<QPalette::ColorRole> roles, OleColor value) {
    OleColor rgbValue = 0;
    // Nothing is changed when the colour does not translate.
    if (!translate(value, rgbValue))
        return false;
    QPalette pal = c->palette();
    // Every given role gets the same colour; the palette is copied, edited and set back whole.
    for (const QPalette::ColorRole role : roles)
        pal.setColor(role, toQColor(rgbValue));
    c->setPalette(pal);
    return true;
}

} // namespace

QList<QWidget*> Controls(QWidget* frm) {
    QList<QWidget*> out;
    if (frm)
        collect(frm, out);
    return out;
}

void ColorControls(QWidget* frm, OleColor lngBackColor, OleColor lngForeColor, OleColor lngPicBackColor) {
    if (!SkinEnabled || !frm)
        return;
    // Built once on first call; types outside these lists and the two names tested separately keep
    // their colours.
    static const QStringList kListTypes = {QStringLiteral("TextBox"),      QStringLiteral("ComboBox"),
                                           QStringLiteral("FileListBox"),  QStringLiteral("DirListBox"),
                                           QStringLiteral("DriveListBox"), QStringLiteral("ListBox"),
                                           QStringLiteral("ListView")};
    for (QWidget* c : Controls(frm)) {
        const QString type = ControlTypeName(c);
        bool ok = true;
        if (type == QLatin1String("CommandButton")) {
            ok = setColor(c, {QPalette::Button}, lngBackColor);
        } else if (kListTypes.contains(type)) {
            ok = setColor(c, {QPalette::Base, QPalette::Button}, lngBackColor) &&
                 setColor(c, {QPalette::Text, QPalette::ButtonText}, lngForeColor);
        } else if (type == QLatin1String("PictureBox")) {
            ok = setColor(c, {QPalette::Window}, lngPicBackColor);
            // Without auto-fill, a plain widget would not paint its Window colour.
            if (ok)
                c->setAutoFillBackground(true);
        }
        if (!ok)
            return; // the controls after it keep their colours
    }
}

void SetWindowRectRegion(QWidget* frm) {
    if (!SkinEnabled || !frm)
        return;
    frm->setMask(QRegion(0, 0, frm->width(), frm->height()));
}

void ApplySkin(QWidget* frm) {
    if (!SkinEnabled || !frm)
        return;
    // Without a skin object there are no colours to read and nobody to hand the window to.
    if (SkinObject)
        ColorControls(frm, SkinObject->BackColor(), SkinObject->ForeColor(), SkinObject->PictureBackColor());
    // The rectangular mask is set only on systems IsVistaOrLater reports, after the colouring.
    if (IsVistaOrLater() && SkinEnabled)
        SetWindowRectRegion(frm);
    if (SkinObject)
        SkinObject->Window(frm);
}

void MirrorLabels(QWidget* frm, SkinLabelArray& SkinLabel1, QWidget* container) {
    if (!frm)
        return;
    // The labels are gathered in a first pass before any mirror is created.
    QList<QLabel*> labels;
    for (QWidget* c : Controls(frm)) {
        // Labels that hold only a pixmap read as "Image" and get no mirror.
        if (ControlTypeName(c) != QLatin1String("Label"))
            continue;
        if (container && c->parentWidget() != container)
            continue;
        labels.append(static_cast<QLabel*>(c));
    }
    for (QLabel* label : labels) {
        auto* mirror = new SkinLabel(label->parentWidget()); // owned by the label's parent
        // Numbered from the count before appending: with 2 loaded, the next is "SkinLabel1_3".
        mirror->setObjectName(QStringLiteral("SkinLabel1_%1").arg(SkinLabel1.UBound() + 1));
        mirror->setGeometry(label->geometry());
        mirror->setFont(label->font());
        mirror->setText(label->text());
        // isHidden rather than isVisible, so a label in a window not yet shown is still mirrored
        // as visible.
        mirror->setVisible(!label->isHidden());
        // Raised so the mirror covers the label it copies.
        mirror->raise();
        SkinLabel1.loaded.append(mirror);
    }
}

void SkinBlock(QWidget* frm, SkinLabelArray* SkinLabel1, QWidget* container) {
    if (!SkinEnabled || !frm)
        return;
    if (SkinLabel1)
        MirrorLabels(frm, *SkinLabel1, container);
    ApplySkin(frm);
}

} // namespace modSkin
