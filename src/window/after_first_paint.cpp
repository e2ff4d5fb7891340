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
        // Queued twice: the paint under way, the window's showing of it and
        // what that paint queued in turn (the first-paint mark, which would
        // otherwise be written only after this call's work) all come first.
        queued = true;
        watched->removeEventFilter(this);
        QMetaObject::invokeMethod(
            this,
            [this] { QMetaObject::invokeMethod(
                         this, [this] { call(); }, Qt::QueuedConnection); },
            Qt::QueuedConnection);
    }
    return false;
}
