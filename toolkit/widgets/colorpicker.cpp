/*
 * Runs a screen colour pick from the grab to the final signal. colorpicker passes its calls to
 * colorpicker_details, which installs the event filter on the parent widget and takes the mouse
 * and keyboard. Mouse events reach sample() through the filter and pointer positions outside the
 * widget reach it through poll(); it stores the mean colour and emits hovering().
 * finish_with_colour() or Escape then emits the closing signal, and stop() undoes what
 * start_pick() set up. The flag sampled ties the stored colour to the running pick.
 */
#include "toolkit/widgets/colorpicker.h"

#include <cstdint>

#include <QApplication>
#include <QCursor>
#include <QDesktopWidget>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QtGlobal>

#include "toolkit/widgets/colorpicking_overlay.h"

namespace zev
{
namespace
{
// One source shared by all pickers. It starts as an empty function, which cursor_position() takes
// to mean QCursor::pos().
std::function<QPoint()>& cursor_source()
{
    static std::function<QPoint()> source;
    return source;
}

// The mean of the picture's pixels; invalid for a picture without pixels
// (a failed screen grab).
QColor mean_colour(const QPixmap& picture)
{
    // Format_RGB32 stores each pixel as one 32-bit QRgb, which the cast of the scan lines below
    // relies on.
    const QImage image = picture.toImage().convertToFormat(QImage::Format_RGB32);
    const uint64_t n = static_cast<uint64_t>(image.width()) * static_cast<uint64_t>(image.height());
    if (n == 0)
        return {};
    uint64_t red = 0, green = 0, blue = 0;
    for (int y = 0; y < image.height(); ++y)
    {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
        {
            red += static_cast<uint64_t>(qRed(row[x]));
            green += static_cast<uint64_t>(qGreen(row[x]));
            blue += static_cast<uint64_t>(qBlue(row[x]));
        }
    }
    // The division rounds down: a red sum of 1000 over 9 pixels gives 111.
    return QColor(static_cast<int>(red / n), static_cast<int>(green / n), static_cast<int>(blue / n), 255);
}
}  // namespace

// The picker.

colorpicker::colorpicker(QObject* parent) : QObject(parent), details(new colorpicker_details(this))
{
}

colorpicker::~colorpicker()
{
    // details is also a child of this object; deleting it here takes it off the child list, so
    // ~QObject does not delete it a second time.
    delete details;
}

void colorpicker::start_pick(int size)
{
    details->start_pick(size <= 0 ? 1 : size);
}

void colorpicker::set_show_overlay(bool on)
{
    details->show_overlay = on;
}

bool colorpicker::is_picking() const
{
    return details->picking;
}

std::function<QPoint()> colorpicker::set_cursor_source(std::function<QPoint()> source)
{
    // The moved-from function has no defined content until the next line assigns the new source.
    std::function<QPoint()> previous = std::move(cursor_source());
    cursor_source() = std::move(source);
    return previous;
}

QPoint colorpicker::cursor_position()
{
    const std::function<QPoint()>& source = cursor_source();
    return source ? source() : QCursor::pos();
}

// The event filter on the grab widget.

colorpicking_event_filter::colorpicking_event_filter(colorpicker_details* details) : details(details)
{
}

colorpicking_event_filter::~colorpicking_event_filter() = default;

bool colorpicking_event_filter::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type())
    {
    case QEvent::MouseMove:
        details->sample(static_cast<QMouseEvent*>(event)->screenPos().toPoint());
        return true;
    case QEvent::MouseButtonRelease:
        details->sample(static_cast<QMouseEvent*>(event)->screenPos().toPoint());
        details->finish_with_colour();
        return true;
    case QEvent::KeyPress:
    {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape)
        {
            emit details->owner->cancelled();
            details->stop();
        }
        else if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
        {
            // A key event carries no pointer position, so it is asked for here, and the colour
            // delivered is the one under the pointer now.
            details->sample(colorpicker::cursor_position());
            details->finish_with_colour();
        }
        // Other keys end here as well: during a pick none of them reaches the grab widget.
        key->accept();
        return true;
    }
    case QEvent::ShortcutOverride:
        // Accepted, the key arrives as a key press instead of firing a shortcut.
        event->accept();
        return false;
    default:
        return QObject::eventFilter(watched, event);
    }
}

// The picker's work.

colorpicker_details::colorpicker_details(colorpicker* owner)
    : QObject(owner), owner(owner), grab_widget(qobject_cast<QWidget*>(owner->parent())), poll_timer(this)
{
    // Release builds drop the assertion, so the methods below test grab_widget themselves. The
    // QPointer also turns null when the widget is destroyed.
    Q_ASSERT(grab_widget != nullptr);
    tracker_window.setFlags(Qt::Tool | Qt::FramelessWindowHint);
    tracker_window.resize(1, 1);
    poll_timer.setInterval(30);
    connect(&poll_timer, &QTimer::timeout, this, &colorpicker_details::poll);
}

colorpicker_details::~colorpicker_details()
{
    // A picker destroyed in the middle of a pick must give the grabs back, or the widget would
    // keep mouse and keyboard.
    if (picking && grab_widget != nullptr)
    {
        grab_widget->releaseMouse();
        grab_widget->releaseKeyboard();
        grab_widget->setMouseTracking(false);
    }
    if (event_filter != nullptr)
    {
        if (grab_widget != nullptr)
            grab_widget->removeEventFilter(event_filter);
        delete event_filter;
    }
    // The overlay is a top-level widget without a parent, so nothing else deletes it.
    if (overlay != nullptr)
        overlay->deleteLater();
    tracker_window.destroy();
}

void colorpicker_details::start_pick(int size)
{
    if (grab_widget == nullptr)
        return;
    if (event_filter == nullptr)
        event_filter = new colorpicking_event_filter(this);
    // Only an odd size has a middle pixel to put under the pointer, so 4 becomes 5.
    if (size % 2 != 0)
        pick_size = size;
    else
    {
        pick_size = size + 1;
        qWarning("%s: Pick size %d is even. Increasing to %d to make it odd.", Q_FUNC_INFO, size, size + 1);
    }
    // Installing a filter that is already installed only moves it to the front, so a second start
    // during a pick does not make events arrive twice.
    grab_widget->installEventFilter(event_filter);
    grab_widget->grabMouse(Qt::CrossCursor);
    grab_widget->grabKeyboard();
    poll_timer.start(30);
    tracker_window.show();
    grab_widget->setMouseTracking(true);
    // Cleared before the first sample, so that a colour left from an earlier pick cannot be
    // delivered if every grab of this one fails.
    sampled = false;
    last_cursor = colorpicker::cursor_position();
    sample(last_cursor);
    picking = true;
}

void colorpicker_details::sample(QPoint global_position)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary == nullptr || !screens.contains(primary))
        return;
    // Integer division centres the square: size 5 gives 2 and covers x - 2 to x + 2.
    const int half = pick_size / 2;
    const QPixmap square = primary->grabWindow(QApplication::desktop()->winId(), global_position.x() - half,
                                               global_position.y() - half, pick_size, pick_size);
    const QColor mean = mean_colour(square);
    if (!mean.isValid())
        return;
    color = mean;
    sampled = true;

    // A single pixel gets no magnifier. The overlay is created at the first sample that needs it
    // and then reused by later picks.
    if (show_overlay && pick_size > 1)
    {
        if (overlay == nullptr)
            overlay = new colorpicking_overlay;
        overlay->show();
        overlay->move(colorpicking_overlay::place(global_position, overlay->size(), primary->availableVirtualSize()));
        overlay->set_content(square, color);
    }
    else if (overlay != nullptr)
        overlay->hide();
    emit owner->hovering(color);
}

void colorpicker_details::finish_with_colour()
{
    // The signal goes out before stop(), so a directly connected slot still finds is_picking()
    // true and the grabs held.
    if (sampled)
        emit owner->picked(color);
    else
        emit owner->cancelled();
    stop();
}

void colorpicker_details::stop()
{
    if (grab_widget != nullptr)
    {
        grab_widget->removeEventFilter(event_filter);
        grab_widget->releaseMouse();
        grab_widget->releaseKeyboard();
        grab_widget->setMouseTracking(false);
    }
    poll_timer.stop();
    tracker_window.hide();
    picking = false;
    if (overlay != nullptr)
        overlay->hide();
}

void colorpicker_details::poll()
{
    const QPoint position = colorpicker::cursor_position();
    if (position == last_cursor)
        return;
    // Updated before the test below, so positions inside the widget count as seen too.
    last_cursor = position;
    // Inside the widget the mouse events do the sampling; a poll there would sample the same move
    // twice.
    if (grab_widget == nullptr || grab_widget->rect().contains(grab_widget->mapFromGlobal(position)))
        return;
    sample(position);
    tracker_window.setPosition(position);
}
}  // namespace zev
