/*
 * Draws the magnifier that the picker moves along with the pointer. set_content() takes the
 * sampled square and its colour, derives the cell count from the square's width and resizes the
 * widget when needed. paintEvent() then layers ground, frame, enlarged pixels and grid, in that
 * order, from those stored values.
 */
#include "toolkit/widgets/colorpicking_overlay.h"

#include <QPainter>

namespace zev
{
colorpicking_overlay::colorpicking_overlay() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Closing or hiding this window must not count towards quitting the application.
    setAttribute(Qt::WA_QuitOnClose, false);
    setObjectName(QStringLiteral("colorpicking_overlay"));
    side = cells * cell_size + 2 * margin;
    setFixedSize(side, side);
}

colorpicking_overlay::~colorpicking_overlay() = default;

void colorpicking_overlay::set_content(const QPixmap& square, const QColor& sampled)
{
    pixmap = square;
    color = sampled;
    cells = square.width();
    const int wanted = cells * cell_size + 2 * margin;
    if (wanted != side)
    {
        side = wanted;
        setFixedSize(side, side);
    }
    update();
}

QPoint colorpicking_overlay::place(QPoint pointer, QSize overlay, QSize available)
{
    // With a width of 75 and 1920 available, a pointer at 100 gives 110; at 1900 the sum 1985 is
    // too large and gives 1825.
    const int x = pointer.x() + overlay.width() + 10 > available.width() ? pointer.x() - overlay.width() : pointer.x() + 10;
    const int y = pointer.y() + overlay.height() + 10 > available.height() ? pointer.y() - overlay.height() : pointer.y() + 10;
    return {x, y};
}

void colorpicking_overlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawRoundedRect(QRect(0, 0, side - 1, side - 1), margin, margin, Qt::AbsoluteSize);

    painter.setPen(QPen(color, 5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRect(margin / 2, margin / 2, side - margin - 1, side - margin - 1), margin / 2, margin / 2,
                            Qt::AbsoluteSize);

    const int square = cells * cell_size;
    // Without smoothing each sampled pixel stays a block with hard edges.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawPixmap(QRect(margin, margin, square, square), pixmap);

    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(Qt::black, 1));
    for (int i = 0; i < cells; ++i)
    {
        // The last pixel column or row of block i: with the default margin and cell size, block 0
        // spans 10 to 20 and its line lies at 20.
        const int q = margin + cell_size * (i + 1) - 1;
        painter.drawLine(q, margin, q, margin + square - 1);
        painter.drawLine(margin, q, margin + square - 1, q);
    }
}
}  // namespace zev
