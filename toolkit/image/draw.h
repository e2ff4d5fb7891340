// Clipping of segments to an image, used by the drawing operations of the
// image value (fill_polygon, draw_line, draw_stroke, draw_polyline).
#pragma once

namespace zev
{
// The Cohen-Sutherland region code of (x, y) against columns 0..x_max and
// rows 0..y_max: 0 inside, else the sum of 1 (left), 2 (right), 4 (above)
// and 8 (below).
int clip_region_code(int x, int y, int x_max, int y_max);

// Cuts the segment in place to columns 0..x_max and rows 0..y_max. True when
// nothing of it is inside (the ends may have moved), false when the possibly
// shortened segment is to be drawn.
bool clip_line(int& x0, int& y0, int& x1, int& y1, int x_max, int y_max);
}  // namespace zev
