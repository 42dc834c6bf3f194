/*
 * Resolves stored 32-bit colour values to plain RGB. translate dispatches on the top byte and
 * hands system colour references to systemColor. systemColor looks first in a process-wide
 * override table and otherwise maps the index to a role of the current application palette. The
 * table is a function-local static. It is emptied by clearSystemColorOverrides and by the reset
 * hook that registerReset registers during static initialisation.
 */
#include "controls/ColorTranslation.h"

#include "core/Globals.h"

#include <QGuiApplication>
#include <QPalette>

#include <map>

namespace ColorTranslation {
namespace {

// Built on first use, so it exists even when reached from another static initialiser.
std::map<int, OleColor>& overrides() {
    static std::map<int, OleColor> table;
    return table;
}

QPalette currentPalette() {
    // Without a QGuiApplication, a default QPalette stands in.
    if (qGuiApp)
        return QGuiApplication::palette();
    return QPalette();
}

// The palette role that stands for each system colour index.
QColor paletteColor(const QPalette& p, int index) {
    using R = QPalette::ColorRole;
    // Several indexes share a role, for example 2, 13, 27 and 29 all give Highlight. Index 25 is
    // always black.
    switch (index) {
    case 0:
        return p.color(R::Button); // scroll bar
    case 1:
        return p.color(R::Dark); // desktop
    case 2:
        return p.color(R::Highlight); // active caption
    case 3:
        return p.color(R::Mid); // inactive caption
    case 4:
        return p.color(R::Window); // menu
    case 5:
        return p.color(R::Base); // window
    case 6:
        return p.color(R::Shadow); // window frame
    case 7:
        return p.color(R::WindowText); // menu text
    case 8:
        return p.color(R::Text); // window text
    case 9:
        return p.color(R::HighlightedText); // caption text
    case 10:                                // active border
    case 11:
        return p.color(R::Window); // inactive border
    case 12:
        return p.color(R::Mid); // application workspace
    case 13:
        return p.color(R::Highlight); // selection
    case 14:
        return p.color(R::HighlightedText); // selected text
    case 15:
        return p.color(R::Button); // button face
    case 16:
        return p.color(R::Dark); // button shadow
    case 17:
        return p.color(QPalette::Disabled, R::Text); // grey text
    case 18:
        return p.color(R::ButtonText); // button text
    case 19:
        return p.color(QPalette::Disabled, R::WindowText);
    case 20:
        return p.color(R::Light); // button highlight
    case 21:
        return p.color(R::Shadow); // 3-D dark shadow
    case 22:
        return p.color(R::Midlight); // 3-D light
    case 23:
        return p.color(R::ToolTipText);
    case 24:
        return p.color(R::ToolTipBase);
    case 25:
        return QColor(0, 0, 0);
    case 26:
        return p.color(R::Link); // hot-tracked item
    case 27:
        return p.color(R::Highlight); // gradient of the active caption
    case 28:
        return p.color(R::Mid); // gradient of the inactive caption
    case 29:
        return p.color(R::Highlight); // menu highlight
    case 30:
        return p.color(R::Window); // menu bar
    // systemColor admits only 0..30, so that path never reaches this branch.
    default:
        return {};
    }
}

void resetOverrides() {
    overrides().clear();
}

struct RegisterReset {
    // Runs during static initialisation, so the hook is in place before any override is set.
    RegisterReset() { RegisterProcessStateReset(&resetOverrides); }
} registerReset;

} // namespace

QColor toQColor(OleColor v) {
    return QColor(red(v), green(v), blue(v));
}

OleColor fromQColor(const QColor& c) {
    return rgb(c.red(), c.green(), c.blue());
}

OleColor fromQRgb(QRgb v) {
    return rgb(qRed(v), qGreen(v), qBlue(v));
}

QRgb toQRgb(OleColor v) {
    return qRgb(red(v), green(v), blue(v));
}

bool systemColor(int index, OleColor& out) {
    // COLOR_MENUBAR is 30, the highest index the switch covers.
    if (index < 0 || index > COLOR_MENUBAR)
        return false;
    const auto it = overrides().find(index);
    if (it != overrides().end()) {
        // The top byte is masked off, so an override stored with flag bits still comes out as RGB.
        out = it->second & 0xFFFFFFu;
        return true;
    }
    // The palette is read on every call, nothing is cached, so a palette change shows at the next
    // lookup.
    out = fromQColor(paletteColor(currentPalette(), index));
    return true;
}

bool translate(OleColor value, OleColor& out) {
    // Example: 0x80000005 has top byte 0x80 and goes to systemColor(5), which gives the palette's
    // Base colour. 0x02123456 becomes 0x123456.
    switch (value >> 24) {
    case 0x00:
        out = value;
        return true;
    case 0x02:
        out = value & 0xFFFFFFu;
        return true;
    case 0x80:
        return systemColor(static_cast<int>(value & 0xFFFFFFu), out);
    default:
        return false;
    }
}

OleColor ToRgb(OleColor value) {
    OleColor out = 0;
    // A failed translation and real black both give 0, so callers cannot tell them apart.
    return translate(value, out) ? out : 0;
}

void setSystemColorOverride(int index, OleColor rgbValue) {
    // The index is not range-checked. One outside 0..30 is stored but never read, because
    // systemColor rejects it first.
    overrides()[index] = rgbValue;
}

void clearSystemColorOverrides() {
    // Does the same as the process reset hook.
    resetOverrides();
}

} // namespace ColorTranslation
