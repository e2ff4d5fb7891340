#include "x11_keys.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QThread>
#include <QWindow>

#include <functional>

#include "x11_child.h"

namespace
{
// A key that means nothing to the program, pressed after the keys: the
// server hands keys over in the order pressed, so once a window of the
// program is handed this one, the keys before it have been handled (keys
// that are shortcuts never reach a window as key events, so they cannot be
// counted themselves).
constexpr Qt::Key marker_key = Qt::Key_Pause;
const char marker_name[] = "Pause";

// Sees the marker handed to a window. A key event goes to a window first,
// then to the widget with the focus.
class marker_watch : public QObject
{
public:
    bool seen = false;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (receiver->isWindowType() && event->type() == QEvent::KeyRelease &&
            static_cast<QKeyEvent*>(event)->key() == marker_key)
            seen = true;
        return false;
    }
};

bool wait_until(const std::function<bool()>& done, int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (!done())
    {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

bool xdotool_key(const QString& keys)
{
    return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}) == 0;
}
}  // namespace

namespace x11_keys
{
bool press(const QString& keys)
{
    marker_watch watch;
    QCoreApplication::instance()->installEventFilter(&watch);
    // Keys that closed the window they went to leave the marker to no
    // window of the program: once it is hidden, they have been handled.
    // Only a window shown now counts (the focus may still name one hidden
    // a moment ago, its losing the keyboard not yet heard of).
    QWindow* const focus = QGuiApplication::focusWindow();
    const bool shown = focus != nullptr && focus->isVisible();
    const QPointer<QWindow> focused = shown ? focus : nullptr;
    const auto handled = [&] { return watch.seen || (shown && (focused.isNull() || !focused->isVisible())); };
    // Keys that opened a modal box or window have the marker pressed behind
    // them dropped: a window a modal one blocks is handed no keys. So it is
    // pressed again each second until one reaches a window of the program.
    bool taken = false;
    const QDeadlineTimer deadline(20000);
    for (bool pressed = xdotool_key(keys); pressed && !taken && !deadline.hasExpired();)
    {
        pressed = xdotool_key(QLatin1String(marker_name));
        taken = pressed && wait_until(handled, 1000);
    }
    QCoreApplication::instance()->removeEventFilter(&watch);
    return taken;
}

bool wait_for_keyboard(unsigned long window)
{
    return wait_until([window] { return x11_child::keyboard_focus() == window; }, 5000);
}
}  // namespace x11_keys
