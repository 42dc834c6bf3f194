#pragma once
#include "controls/ColorTranslation.h"

// The colours one push button paints with, all RGB.
struct ButtonPalette {
    OleColor FaceColor = 0;
    OleColor LightColor = 0;
    OleColor HighlightColor = 0;
    OleColor ShadowColor = 0;
    OleColor DarkShadowColor = 0;
    OleColor TextColor = 0;
    OleColor HoverTextColor = 0;
    OleColor MaskRgb = 0;
    OleColor GradientFaceColor = 0;
    OleColor SelectionColor = 0;
    OleColor PaleSelectionColor = 0;
};

// What the palette is derived from.
struct PaletteInputs {
    int colorScheme = 1; // ColorSource; any value but 2 to 4 gives the system colours
    int buttonType = 2;
    bool softBevel = false;
    OleColor backColor = 0;
    OleColor foreColor = 0;
    OleColor foreOver = 0;
    OleColor maskColor = 0;
    // Background and text colours of the host's drawing surface (ContainerColors).
    OleColor containerBack = 0;
    OleColor containerText = 0;
};

ButtonPalette DerivePalette(const PaletteInputs& in);
