#include "restore/PromptPlacement.h"

#include <algorithm>

namespace PromptPlacement {

namespace {
constexpr int kGap = 8;

int clampTo(int value, int low, int high) {
    return high < low ? low : std::clamp(value, low, high);
}
} // namespace

QPoint topLeft(const QRect& screen, const QRect& owner, const QRect& keepClear, const QSize& prompt) {
    const int w = prompt.width(), h = prompt.height();
    const int centredX = clampTo(owner.center().x() - w / 2, screen.left(), screen.right() + 1 - w);
    // Above the part to keep clear, over the owner's upper part.
    const int above = keepClear.top() - kGap - h;
    if (above >= screen.top())
        return {centredX, clampTo(std::min(above, owner.top() + kGap), screen.top(), above)};
    // Below it.
    const int below = keepClear.bottom() + 1 + kGap;
    if (below + h <= screen.bottom() + 1)
        return {centredX, below};
    // Beside the owner, on the side with room.
    const int y = clampTo(owner.top(), screen.top(), screen.bottom() + 1 - h);
    if (owner.left() - kGap - w >= screen.left())
        return {owner.left() - kGap - w, y};
    if (owner.right() + 1 + kGap + w <= screen.right() + 1)
        return {owner.right() + 1 + kGap, y};
    // A small screen: beside the part to keep clear, wherever it leaves room.
    const int leftOf = keepClear.left() - kGap - w;
    const int x = leftOf >= screen.left()
                      ? leftOf
                      : clampTo(keepClear.right() + 1 + kGap, screen.left(), screen.right() + 1 - w);
    return {x, screen.top()};
}

} // namespace PromptPlacement
