#include "src/document/file_size_wait.h"

#include <functional>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include "src/document/document_wait_clock.h"
#include "src/document/path_look.h"
#include "toolkit/core/log_excerpt.h"
#include "toolkit/core/scope.h"

namespace vel
{
bool file_size_wait::run(const QString& path, int max_growth_ms, const seen_file* seen_before)
{
    if (running())
    {
        qDebug("A photo is already being waited for; the request for '%s' is refused.",
               qUtf8Printable(zev::log_excerpt(path)));
        return false;
    }
    look_unanswered = false;
    ended = false;
    waiting = true;
    const zev::scope_exit stop_waiting([this] {
        waiting = false;
        loop = nullptr;
    });
    const QString what =
        QCoreApplication::translate("MainWindow", "Waiting for \"%1\" to arrive.").arg(QFileInfo(path).fileName());
    bool cancelled = false;
    const path_look first = look_at_path(path, what, &cancelled);
    if (ended)
        return false;
    if (!first.answered)
    {
        look_unanswered = !cancelled;
        return false;
    }
    // Folders, missing paths, FIFOs and devices are never waited for.
    if (first.is_dir || !first.is_file)
        return true;
    const document_wait_clock clock = installed_document_wait_clock();
    const std::function<qint64()> now = clock.now_ms;
    const qint64 start = now();
    // The size the growth is measured from is taken once the clock started.
    const path_look at_start = look_at_path(path, what, &cancelled);
    if (ended)
        return false;
    if (!at_start.answered)
    {
        look_unanswered = !cancelled;
        return false;
    }
    // A file seen unchanged since a look taken before is waited for only
    // until that look is one interval old: the same look again then tells
    // that it stood still for a whole interval.
    const bool seen_unchanged = seen_before != nullptr && seen_before->path == path &&
                                seen_before->stamp.size >= 0 && at_start.stamp == seen_before->stamp;
    const qint64 seen_age = seen_unchanged ? start - seen_before->seen_at_ms : 0;
    if (seen_unchanged && seen_age >= clock.check_interval_ms)
        return true;
    bool settles_by_seen = seen_unchanged;
    qint64 size = at_start.stamp.size;

    QEventLoop local_loop;
    bool done = false;
    QTimer check;
    // Not before its time, where a coarse timer may come a little early.
    check.setTimerType(Qt::PreciseTimer);
    check.setInterval(settles_by_seen ? int(clock.check_interval_ms - seen_age) : clock.check_interval_ms);
    QObject::connect(&check, &QTimer::timeout, &local_loop, [&] {
        const bool rest_of_seen = settles_by_seen;
        if (rest_of_seen)
        {
            // Otherwise the size is watched from here, a whole interval at a time.
            settles_by_seen = false;
            check.setInterval(clock.check_interval_ms);
        }
        const qint64 reading = now();
        if (ended)
            return;
        bool look_cancelled = false;
        const path_look again = look_at_path(path, what, &look_cancelled);
        if (ended)
            return;
        if (!again.answered)
        {
            look_unanswered = !look_cancelled;
            local_loop.quit();
            return;
        }
        if (rest_of_seen)
        {
            const qint64 seen_age_now = reading - seen_before->seen_at_ms;
            if (again.stamp == seen_before->stamp)
            {
                if (seen_age_now >= clock.check_interval_ms)
                {
                    done = true;
                    local_loop.quit();
                    return;
                }
                // The check came a moment before the look was an interval
                // old (a timer may, by a millisecond): the rest of it is
                // waited for, not a whole interval more.
                settles_by_seen = true;
                check.setInterval(int(clock.check_interval_ms - seen_age_now));
                return;
            }
            size = again.stamp.size;
            return;
        }
        const qint64 elapsed = reading - start;
        // A file gone meanwhile has size -1: it did not grow.
        const qint64 grown_to = again.stamp.size;
        if (grown_to <= size || elapsed >= max_growth_ms)
        {
            done = true;
            local_loop.quit();
        }
        size = grown_to;
    });
    loop = &local_loop;
    check.start();
    local_loop.exec();
    // Without its own end the loop was left by end(), by a look not
    // answered, or by the application quitting, which ends every running
    // event loop.
    return done && !ended;
}

void file_size_wait::end()
{
    if (!waiting)
        return;
    ended = true;
    if (loop != nullptr)
        loop->quit();
}

bool wait_until_file_stops_growing(const QString& path, int max_growth_ms)
{
    file_size_wait wait;
    return wait.run(path, max_growth_ms);
}
}  // namespace vel
