#pragma once
#include <QImage>

#include <array>

// The pictures the image-strip progress bar is drawn from: a frame stretched around its
// edges in nine pieces, an all-white picture to erase with, and for each of the eight looks
// three segment pictures (index 2 the solid one, 1 lighter, 0 lightest).
struct ProgressBarArt {
    static constexpr int kLooks = 8;
    static constexpr int kSegmentWidth = 8;
    static constexpr int kSegmentHeight = 10;
    static constexpr int kFrameWidth = 59;
    static constexpr int kFrameHeight = 13;

    QImage frame;                                    // 59 x 13
    QImage blank;                                    // 8 x 10, white
    std::array<std::array<QImage, 3>, kLooks> looks; // 8 x 10 each

    // The program's own art: a grey rounded frame on white, and segments in green, blue,
    // metallic dark blue, gold, green, grey, yellow-orange and red-orange.
    static ProgressBarArt standard();
};
