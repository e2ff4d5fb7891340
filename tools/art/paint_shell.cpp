// The application's own pictures: the about dialog's header band and logo, and
// the program icon in its five sizes.
#include <algorithm>

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include "apple_icon_file.h"
#include "art.h"
#include "art_paint.h"
#include "icon_file.h"

namespace art
{
namespace
{
const QColor background(47, 47, 47);
const QColor text_colour(198, 213, 210);
const QColor accent(114, 138, 132);  // the link colour

// The program's mark: a photo frame whose subject is cut free by a diagonal
// blade, on transparency, filling a square of the given side.
void draw_mark(QPainter& painter, const QRectF& square)
{
    const double side = square.width();
    const QRectF frame = square.adjusted(side * 0.08, side * 0.16, -side * 0.08, -side * 0.16);
    painter.setPen(QPen(text_colour, std::max(1.0, side * 0.06)));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(frame, side * 0.06, side * 0.06);

    // The subject: a round shape in the accent colour, half lifted out of the frame.
    QPainterPath subject;
    subject.addEllipse(QPointF(square.center().x() + side * 0.06, square.center().y() - side * 0.02), side * 0.24,
                       side * 0.24);
    painter.setPen(Qt::NoPen);
    painter.setBrush(accent);
    painter.drawPath(subject);

    // The cut: a light diagonal line across the subject.
    painter.setPen(QPen(text_colour, std::max(1.0, side * 0.05), Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(square.left() + side * 0.22, square.bottom() - side * 0.12),
                     QPointF(square.right() - side * 0.12, square.top() + side * 0.1));
}

QImage icon_image(int side)
{
    QImage image = transparent_image(side, side);
    QPainter painter(&image);
    prepare_painter(painter);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRoundedRect(QRectF(0, 0, side, side), side * 0.18, side * 0.18);
    draw_mark(painter, QRectF(side * 0.1, side * 0.1, side * 0.8, side * 0.8));
    return image;
}

// The about dialog's header: a dark band with a soft light from the middle.
QImage shell_header_band(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    QPainter painter(&image);
    prepare_painter(painter);
    QLinearGradient vertical(0, 0, 0, height);
    vertical.setColorAt(0, QColor(62, 66, 65));
    vertical.setColorAt(1, QColor(38, 39, 39));
    painter.fillRect(image.rect(), vertical);
    QRadialGradient glow(width / 2.0, height * 0.45, width * 0.4);
    glow.setColorAt(0, QColor(114, 138, 132, 70));
    glow.setColorAt(1, QColor(114, 138, 132, 0));
    painter.fillRect(image.rect(), glow);
    painter.setPen(QColor(99, 99, 99));
    painter.drawLine(0, height - 1, width, height - 1);
    return image;
}

// The logo: the mark and the name, on transparency.
QImage logo(int width, int height)
{
    QImage image = transparent_image(width, height);
    QPainter painter(&image);
    prepare_painter(painter);
    draw_mark(painter, QRectF(2, 2, height - 4, height - 4));
    QFont font(QStringLiteral("FreeSans"));
    font.setPixelSize(height * 0.5);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(text_colour);
    painter.drawText(QRectF(height + 4, 0, width - height - 4, height), Qt::AlignVCenter | Qt::AlignLeft,
                     QStringLiteral("Veltrim"));
    return image;
}
}  // namespace

std::vector<art_image> paint_shell()
{
    std::vector<art_image> images = {
        {"images/Head.png", shell_header_band(800, 97)},
        {"images/logo.png", logo(230, 70)},
    };
    std::vector<QImage> icons;
    for (int side : {16, 32, 48, 64, 256})
        icons.push_back(icon_image(side));
    images.push_back({"app.ico", icons.front(), icon_file(icons)});
    images.push_back({"icons.icns", icons.front(), apple_icon_file(icons)});
    return images;
}
}  // namespace art
