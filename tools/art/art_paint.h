// Drawing helpers shared by the painter functions of the art generator.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>

namespace art
{
// A fully transparent ARGB32 image (straight alpha, as PNG stores it).
QImage transparent_image(int width, int height);

// A painter on the image with antialiasing and smooth scaling on.
void prepare_painter(QPainter& painter);

// The 9 x 9 nine-slice frame of the dark buttons: a one-pixel black outline,
// a lighter bevel on the inner top and left edge and a flat fill; rounded
// leaves the four corner pixels transparent.
QImage button_frame(QColor fill, bool rounded);

enum class arrow_direction
{
    up,
    down,
    left,
    right
};

// A transparent image with a prepared painter on it, its pen one pixel of
// the colour with round caps and joins, no brush; done() ends the painting.
struct stroke_canvas
{
    stroke_canvas(int width, int height, QColor colour);
    QImage done();

    QImage image;
    QPainter painter;
};

// A filled triangle pointing in the direction, its corners inset from the
// image's edges by the inset.
QImage arrow_icon(int width, int height, arrow_direction direction, QColor colour, double inset);
}  // namespace art
