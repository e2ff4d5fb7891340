// Rectangle mappings for turned images.
#pragma once

#include <QRect>
#include <QSize>

namespace zev
{
// Maps rect in an image of size onto the same image turned clockwise by
// quarter_turns x 90 degrees (taken modulo 4, -1 is three turns). turned_size
// is the turned image's size; with a negative width or height (the default) it
// is size with width and height exchanged.
QRect rotate_rect(const QRect& rect, int quarter_turns, const QSize& size, QSize turned_size = QSize());

// The rectangle with the proportions of rect, centred on (w / 2, h / 2) of
// rect's width and height, that still fits within w x h when turned by
// degrees, cut to rect. The centre is taken from the origin, not from rect's
// corner; callers pass rectangles at (0, 0).
QRect fit_rotated_rect(const QRect& rect, float degrees);
}  // namespace zev
