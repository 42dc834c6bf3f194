#pragma once
#include "controls/ColorTranslation.h"

#include <QFont>
#include <QString>

// What a control learns from the window that hosts it.
struct AmbientProperties {
    QString DisplayName;           // the name the host gives the instance
    QFont Font;                    // the host's font
    bool UserMode = true;          // false while a designer places the control
    bool DisplayAsDefault = false; // the host shows the control as its default button
    // The background and text colours of the host's drawing surface, as RGB.
    OleColor BackColor = ColorTranslation::rgb(255, 255, 255);
    OleColor ForeColor = ColorTranslation::rgb(0, 0, 0);
};
