/*
 * Gives combo boxes a dark sheet, a clicked() signal and an optional block on the wheel. The
 * constructor applies combobox_style_sheet(), which stands alone so that other combo boxes can use
 * the same look. The event handlers pass their events on to QComboBox, except for a wheel event
 * while ignore_wheel is set.
 */
#include "toolkit/widgets/combobox.h"

#include <QWheelEvent>

#include "toolkit/widgets/art.h"
#include "toolkit/widgets/dark_style.h"

namespace zev
{
QString combobox_style_sheet()
{
    // The sheet styles the popup list and its scroll bar as well as the box, since a widget's
    // sheet also applies to its children.
    return QStringLiteral(
               "QComboBox{padding-left:0.2em;margin-top:0px;margin-bottom:0px;outline:0px;selection-background-color:"
               "rgb(200,210,200);font-size:12px;background-color:rgb(36,36,36);border: 1px solid "
               "rgb(99,99,99);selection-color:#000;}"
               "QComboBox QAbstractItemView{margin-top:0px;margin-bottom:0px;outline:0px;selection-background-color:"
               "rgb(200,210,200);background-color:rgb(36,36,36);border: 1px solid "
               "rgb(99,99,99);selection-color:#000;color:rgb(198,213,210);}"
               "QComboBox QAbstractItemView::item{padding-left:0.5em;}"
               "QComboBox::drop-down{outline:0px;selection-background-color:rgb(200,210,200);border-width:0px;border-"
               "left:1px solid rgb(99,99,99);}"
               "QComboBox::down-arrow{image:url(:/gui/combobox/arrow.png);width:20;}") +
           QLatin1String(tooltip_rule) +
           QStringLiteral(
               "QScrollBar:vertical{border: none; background-color:rgb(47,47,47); width:11px; margin: 0px 0px 0px "
               "0px; }"
               "QScrollBar::handle:vertical{border: 1px solid black; border-radius: 5px; background: rgb(0,0,0); "
               "min-height: 20px;}"
               "QScrollBar::add-line:vertical{background: black; height: 0px; subcontrol-position: bottom; "
               "subcontrol-origin: margin;}"
               "QScrollBar::sub-line:vertical{background: black; height: 0px; subcontrol-position: top; "
               "subcontrol-origin: margin;}");
}

// The parameter hides the member of the same name; the initialiser copies it. wheelEvent() reads
// the member each time, so a later change takes effect at once.
combobox::combobox(bool ignore_wheel, QWidget* parent) : QComboBox(parent), ignore_wheel(ignore_wheel)
{
    load_art();
    setStyleSheet(combobox_style_sheet());
}

void combobox::mouseReleaseEvent(QMouseEvent* event)
{
    QComboBox::mouseReleaseEvent(event);
    emit clicked();
}

void combobox::wheelEvent(QWheelEvent* event)
{
    if (ignore_wheel)
    {
        // Qt offers an ignored wheel event to the parent widget, so accepting it is what keeps a
        // surrounding scroll area still.
        event->accept();
        return;
    }
    QComboBox::wheelEvent(event);
}
}  // namespace zev
