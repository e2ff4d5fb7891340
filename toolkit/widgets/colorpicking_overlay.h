// The colour picker's magnifier: the sampled square enlarged to blocks of
// 11 pixels on a rounded black ground, framed in the sampled colour.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QPoint>
#include <QSize>
#include <QWidget>

namespace zev
{
class colorpicking_overlay : public QWidget
{
    Q_OBJECT

public:
    colorpicking_overlay();
    ~colorpicking_overlay() override;

    // Shows the square and its colour; the widget grows or shrinks to fit it.
    void set_content(const QPixmap& square, const QColor& sampled);

    // Top-left corner beside the pointer: right of and below it, or left of
    // or above it where the overlay would reach the edge of available.
    static QPoint place(QPoint pointer, QSize overlay, QSize available);

    QPixmap pixmap;
    QColor color;
    int side = 75;
    int cells = 5;
    int margin = 10;
    int cell_size = 11;

protected:
    void paintEvent(QPaintEvent* event) override;
};
}  // namespace zev
