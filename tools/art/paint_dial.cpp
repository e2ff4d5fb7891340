// The dial's film strip: 61 knob frames 69 rows apart, frame n turned to
// position n of 0 (minimum, lower left) to 60 (maximum, lower right) over the
// dial's 300 degrees. The dial shows the top left 44 x 46 of the cutout at
// (13, 69 n + 12), so the knob is centred there.
#include <cmath>

#include <QRadialGradient>

#include "art.h"
#include "art_paint.h"

namespace art
{
std::vector<art_image> paint_dial()
{
    const int frame_count = 61;
    const int pitch = 69;
    QImage strip = transparent_image(69, pitch * frame_count);
    QPainter painter(&strip);
    prepare_painter(painter);
    const double radius = 19.0;
    for (int n = 0; n < frame_count; ++n)
    {
        const QPointF centre(13 + 22, pitch * n + 12 + 23);
        QRadialGradient body(centre - QPointF(5, 6), radius * 1.6);
        body.setColorAt(0.0, QColor(92, 94, 93));
        body.setColorAt(1.0, QColor(34, 35, 35));
        painter.setPen(QPen(QColor(12, 12, 12), 1.5));
        painter.setBrush(body);
        painter.drawEllipse(centre, radius, radius);
        painter.setPen(QPen(QColor(70, 72, 71), 1.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(centre, radius - 3, radius - 3);

        // Angles as the dial measures them: 240 degrees at the minimum down to
        // -60 at the maximum, counter-clockwise from three o'clock.
        const double angle = (8 * M_PI - n / double(frame_count - 1) * 10 * M_PI) / 6;
        const QPointF direction(std::cos(angle), -std::sin(angle));
        painter.setPen(QPen(QColor(250, 250, 250), 2.5, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(centre + direction * 5, centre + direction * (radius - 4));
    }
    painter.end();
    return {{"gui/poti/gui.png", strip}};
}
}  // namespace art
