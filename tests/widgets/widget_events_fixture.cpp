#include "widget_events.h"

#include <QApplication>
#include <QSpontaneKeyEvent>
#include <QWheelEvent>
#include <QWindow>
#include <QWidget>

void send_window_wheel(QWidget* target, int angle_delta)
{
    const QPoint inside(target->width() / 2, target->height() / 2);
    QWheelEvent wheel(inside, target->mapToGlobal(inside), QPoint(), QPoint(0, angle_delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // sendEvent clears the spontaneous mark; notify is where Qt's own
    // delivery ends up and keeps it.
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    QApplication::instance()->notify(target, &wheel);
}

void send_window_enter(QWidget* window, const QPoint& position)
{
    QEnterEvent enter(position, position, window->mapToGlobal(position));
    QApplication::sendEvent(window->windowHandle(), &enter);
}
