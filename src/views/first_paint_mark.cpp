#include "src/views/first_paint_mark.h"
#include "src/views/start_timeline.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>

#include <unistd.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QtGlobal>

namespace views
{
namespace
{
std::atomic<bool> marked{false};
std::atomic<bool> mark_asked{false};

using clock = std::chrono::steady_clock;
// What the GUI thread's paints have shown. The start's view on the screen: the
// transform last painted and since when the screen shows it (unset until
// that paint is shown), and the view the start settled at.
struct start_view_record
{
    clock::time_point first_paint;
    bool painted = false;
    QTransform shown;
    bool shown_since_known = false;
    clock::time_point shown_since;
    bool settled_asked = false;
    QTransform settled;
    bool settled_marked = false;
    double settled_after_ms = 0;
    // The photo of the last "photo paint" line.
    QByteArray last_photo_painted;
};
start_view_record& start_view()
{
    static start_view_record record;
    return record;
}
photo_paint_watcher& watcher()
{
    static photo_paint_watcher installed;
    return installed;
}
bool asked_for(const char* variable)
{
    const QByteArray value = qgetenv(variable);
    return !value.isEmpty() && value != "0";
}

void write_line(const QByteArray& line)
{
    const char* rest = line.constData();
    qsizetype left = line.size();
    while (left > 0)
    {
        const ssize_t written = ::write(STDOUT_FILENO, rest, size_t(left));
        if (written <= 0)
            return;
        rest += written;
        left -= written;
    }
}
}  // namespace

QByteArray first_paint_line(const QByteArray& name)
{
    return QByteArrayLiteral("first paint: ") + name + '\n';
}

QByteArray settled_view_line(double milliseconds_after_first_paint)
{
    char line[64];
    std::snprintf(line, sizeof line, "settled view: +%.1f ms\n", milliseconds_after_first_paint);
    return QByteArray(line);
}

// Once the first paint is marked, the settled view asked for and a paint of
// that view shown.
static void mark_settled_when_shown()
{
    start_view_record& record = start_view();
    if (record.settled_marked || !record.settled_asked || !marked.load() || !record.painted ||
        !record.shown_since_known || record.shown != record.settled)
        return;
    record.settled_marked = true;
    record.settled_after_ms =
        std::max(0.0, std::chrono::duration<double, std::milli>(record.shown_since - record.first_paint).count());
    mark_start_step("settled view");
    if (asked_for("VELTRIM_MARK_FIRST_PAINT"))
        write_line(settled_view_line(record.settled_after_ms));
}

void mark_first_paint(const QByteArray& name)
{
    if (marked.exchange(true))
        return;
    start_view_record& record = start_view();
    record.first_paint = clock::now();
    if (record.painted && !record.shown_since_known)
    {
        record.shown_since = record.first_paint;
        record.shown_since_known = true;
    }
    mark_start_step("first paint");
    if (asked_for("VELTRIM_MARK_FIRST_PAINT"))
        write_line(first_paint_line(name));
    mark_settled_when_shown();
}

void mark_start_view_settled(const QTransform& view)
{
    start_view_record& record = start_view();
    if (record.settled_asked)
        return;
    record.settled_asked = true;
    record.settled = view;
    mark_settled_when_shown();
}

bool start_view_settled_marked()
{
    return start_view().settled_marked;
}

double start_view_settled_after_ms()
{
    return start_view().settled_after_ms;
}

static bool each_photo_asked()
{
    static const bool asked = asked_for("VELTRIM_MARK_PHOTO_PAINTS");
    return asked;
}

// A paint showing the view, first or changed: since when the screen shows
// it is known once the paint is (from the event loop, as the first paint's
// mark).
static void note_view_painted(const QTransform& view)
{
    start_view_record& record = start_view();
    if (record.settled_marked || (record.painted && record.shown == view))
        return;
    // Painted after the start settled: what settling left (a restored
    // view may still move as the scroll bars come or go) is this.
    if (record.settled_asked)
        record.settled = view;
    const bool first = !record.painted;
    record.painted = true;
    record.shown = view;
    record.shown_since_known = false;
    if (first)
        return;  // the first paint's mark sets the time
    const auto shown = [view] {
        start_view_record& now = start_view();
        if (now.shown_since_known || now.shown != view)
            return;
        now.shown_since = clock::now();
        now.shown_since_known = true;
        mark_settled_when_shown();
    };
    if (QCoreApplication::instance() != nullptr)
        QMetaObject::invokeMethod(QCoreApplication::instance(), shown, Qt::QueuedConnection);
    else
        shown();
}

void mark_photo_paint(const QByteArray& name, const QTransform& view)
{
    note_view_painted(view);
    // The paint under way is on the screen once its window is flushed, at
    // the end of this round of painting: the mark comes after that, from
    // the event loop, asked for once.
    if (!first_paint_marked() && !mark_asked.exchange(true))
    {
        if (QCoreApplication::instance() != nullptr)
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [name] { mark_first_paint(name); }, Qt::QueuedConnection);
        else
            mark_first_paint(name);
    }
    if (!each_photo_asked() && !watcher())
        return;
    QByteArray& last_painted = start_view().last_photo_painted;
    if (name == last_painted)
        return;
    last_painted = name;
    const QByteArray line = QByteArrayLiteral("photo paint: ") + name + '\n';
    if (watcher())
        watcher()(line);
    if (each_photo_asked())
        write_line(line);
}

bool photo_paint_wanted()
{
    return !first_paint_marked() || !start_view().settled_marked || each_photo_asked() || watcher();
}

photo_paint_watcher set_photo_paint_watcher(photo_paint_watcher next)
{
    photo_paint_watcher before = std::move(watcher());
    watcher() = std::move(next);
    return before;
}

bool first_paint_marked()
{
    return marked.load();
}

void reset_first_paint_mark()
{
    marked.store(false);
    mark_asked.store(false);
    start_view() = start_view_record();
}
}  // namespace views
