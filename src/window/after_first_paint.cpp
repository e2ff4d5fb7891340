#include "src/window/after_first_paint.h"

#include <utility>

#include <QEvent>
#include <QMetaObject>
#include <QWidget>

vel::after_first_paint::after_first_paint(QWidget* painted, std::function<void()> call)
    : QObject(painted), call(std::move(call))
{
    painted->installEventFilter(this);
}

bool vel::after_first_paint::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint && !queued)
    {
        // Queued: the paint under way, and the window's showing of it, end
        // before the event loop takes the call.
        queued = true;
        watched->removeEventFilter(this);
        QMetaObject::invokeMethod(
            this, [this] { call(); }, Qt::QueuedConnection);
    }
    return false;
}
