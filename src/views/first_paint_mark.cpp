#include "src/views/first_paint_mark.h"
#include "src/views/start_timeline.h"

#include <atomic>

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

void mark_first_paint(const QByteArray& name)
{
    if (marked.exchange(true))
        return;
    mark_start_step("first paint");
    if (asked_for("VELTRIM_MARK_FIRST_PAINT"))
        write_line(first_paint_line(name));
}

static bool each_photo_asked()
{
    static const bool asked = asked_for("VELTRIM_MARK_PHOTO_PAINTS");
    return asked;
}

void mark_photo_paint(const QByteArray& name)
{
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
    // The GUI thread's paints only.
    static QByteArray last_painted;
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
    return !first_paint_marked() || each_photo_asked() || watcher();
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
}
}  // namespace views
