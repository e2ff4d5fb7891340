/*
 * Draws either QLabel's own text or whatever the owner's function paints.
 */
#include "toolkit/widgets/label.h"

#include <QPainter>

namespace zev
{
label::label(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setStyleSheet(QStringLiteral("QLabel{background:transparent;}QToolTip{border:1px solid "
                                 "rgb(99,99,99);background-image:none;background:rgb(47,47,47);}"));
}

void label::paintEvent(QPaintEvent* event)
{
    // Tested at each paint, so a function assigned later shows only at the next repaint.
    if (!paint_function)
    {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    paint_function(painter);
}
}  // namespace zev
