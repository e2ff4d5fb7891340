// A fader moved as a user moves it: its handle pressed, dragged in a few
// moves and released, with mouse events sent to the fader.
#pragma once

#include <QCoreApplication>
#include <QMouseEvent>
#include <QScrollArea>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

#include "toolkit/widgets/fader.h"

namespace test_support
{
inline void send_fader_mouse(zev::fader& fader, QEvent::Type type, QPoint at, Qt::MouseButton button,
                             Qt::MouseButtons held)
{
    QMouseEvent event(type, at, fader.mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&fader, &event);
}

// The style's description of the fader as it stands, the one the fader
// itself hands its style when it places its handle and maps a drag to a
// position: its orientation is among the states a style sheet's rules match
// (a "::handle:horizontal" rule sizes the handle only for it).
inline QStyleOptionSlider fader_option(const zev::fader& fader)
{
    struct option_of : QSlider
    {
        using QSlider::initStyleOption;
    };
    QStyleOptionSlider option;
    (fader.*&option_of::initStyleOption)(&option);
    option.subControls = QStyle::SC_All;
    return option;
}

// A drag of the fader's handle to where the fader stands at position, as
// near as its pixels come, in moves, the events processed after each (a
// shown fader reports a move when it paints), and a release there unless
// release is false (release_fader then lets go).
inline void drag_fader(zev::fader& fader, int position, int moves = 4, bool release = true)
{
    const QStyleOptionSlider option = fader_option(fader);
    const QStyle* style = fader.style();
    const QRect handle = style->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &fader);
    const QRect groove = style->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, &fader);
    const int to_x = groove.x() + QStyle::sliderPositionFromValue(option.minimum, option.maximum, position,
                                                                  groove.width() - handle.width(), option.upsideDown);
    const QPoint grip = handle.center();
    send_fader_mouse(fader, QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
    QPoint at = grip;
    for (int move = 1; move <= moves; ++move)
    {
        at = QPoint(grip.x() + (to_x - handle.x()) * move / moves, grip.y());
        send_fader_mouse(fader, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    if (release)
        send_fader_mouse(fader, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

// The widget scrolled into the view of each scroll area it lies in, the
// innermost first, as a user scrolls to it, and painted there: a fader
// paints the moves it reports only where it is seen.
inline void scroll_into_view(QWidget& widget)
{
    for (QWidget* above = widget.parentWidget(); above != nullptr; above = above->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(above))
            area->ensureWidgetVisible(&widget);
    QCoreApplication::processEvents();
}

// The left button let go over the fader's handle.
inline void release_fader(zev::fader& fader)
{
    const QStyleOptionSlider option = fader_option(fader);
    const QRect handle =
        fader.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &fader);
    send_fader_mouse(fader, QEvent::MouseButtonRelease, handle.center(), Qt::LeftButton, Qt::NoButton);
}
}  // namespace test_support
