#include "src/views/first_paint_mark.h"
#include "src/views/start_timeline.h"

#include <atomic>

#include <unistd.h>

#include <QtGlobal>

namespace views
{
namespace
{
std::atomic<bool> marked{false};

bool asked_for()
{
    const QByteArray value = qgetenv("VELTRIM_MARK_FIRST_PAINT");
    return !value.isEmpty() && value != "0";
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
    if (!asked_for())
        return;
    const QByteArray line = first_paint_line(name);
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

bool first_paint_marked()
{
    return marked.load();
}

void reset_first_paint_mark()
{
    marked.store(false);
}
}  // namespace views
