/*
 * Numeric values of the push button's enumerations; they are written to the property bag and
 * compared as plain ints, so existing numbers must stay as they are, and ButtonGeometry::FocusRect
 * treats FlatRaised through Oval as a consecutive range.
 */
#pragma once

// The values the push button's enumerations store and save.
enum ButtonLook : int {
    FramedBevel = 1,
    StandardBevel = 2,
    RoundedGradient = 3,
    FramedLight = 4,
    ShadedFlat = 5,
    ThinBevel = 6,
    FlatRaised = 7,
    FlatHoverRaised = 8,
    HighlightBox = 9,
    PictureOnly = 10,
    Transparent = 11,
    FlatHoverBevel = 12,
    Oval = 13,
    GradientBands = 14,
};

enum ColorSource : int {
    SystemColors = 1,
    CustomColors = 2,
    FixedGrey = 3,
    ContainerColors = 4,
};

enum PictureSide : int {
    PictureLeft = 0,
    PictureRight = 1,
    PictureTop = 2,
    PictureBottom = 3,
    PictureBehind = 4,
};

enum Relief : int {
    NoRelief = 0,
    Raised = 1,
    Sunken = 2,
    Shadowed = 3,
};

// The two states PaintButton is asked to draw.
enum class ButtonState { Up, Down };

// Mouse-button and modifier flags as events carry them.
enum MouseButtonFlag : int { vbLeftButton = 1, vbRightButton = 2, vbMiddleButton = 4 };
enum ShiftFlag : int { vbShiftMask = 1, vbCtrlMask = 2, vbAltMask = 4 };
