/*
 * Turns a label into a link by swapping its whole style sheet on enter and leave, and gives combo
 * boxes a line edit that selects its text on focus.
 */
#include "toolkit/widgets/clickable_label.h"

#include <QMouseEvent>
#include <QTimer>

namespace zev
{
clickable_label::clickable_label(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    set_decoration("none");
}

void clickable_label::set_decoration(const char* decoration)
{
    setStyleSheet(QStringLiteral("QLabel { text-decoration: %1; }QToolTip { border:1px solid "
                                 "rgb(99,99,99);background-image:none;background-color:rgb(47,47,47); }")
                      .arg(QLatin1String(decoration)));
}

void clickable_label::enterEvent(QEvent*)
{
    if (underline_on_hover)
        set_decoration("underline");
}

void clickable_label::leaveEvent(QEvent*)
{
    set_decoration("none");
}

void clickable_label::mousePressEvent(QMouseEvent* event)
{
    // Stored before clicked() goes out, so that a slot can read the modifiers of this press.
    press_modifiers = static_cast<int>(event->modifiers());
    if (event->button() == Qt::LeftButton)
        emit clicked();
}

void clickable_label::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    press_modifiers = 0;
}

void combobox_lineedit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // Runs from the event loop, after the mouse press that may have given the focus; that press
    // would clear a selection made here.
    QTimer::singleShot(0, this, &QLineEdit::selectAll);
}
}  // namespace zev
