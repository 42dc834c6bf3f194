#pragma once
#include <QPoint>
#include <QRect>
#include <QSize>

// Where a prompt that asks during a restore opens: near the restore window, but never over
// the part of it that must stay in reach (its Cancel button). In screen coordinates.
namespace PromptPlacement {

// The top left corner for a prompt of `prompt` size on `screen` (its available area):
// above `keepClear` and centred on `owner` when there is room, else below it, else beside
// `owner`, else at the top of the screen beside `keepClear`. Always inside the screen as
// far as the prompt fits.
QPoint topLeft(const QRect& screen, const QRect& owner, const QRect& keepClear, const QSize& prompt);

} // namespace PromptPlacement
