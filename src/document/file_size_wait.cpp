#include "src/document/file_size_wait.h"

#include <functional>

#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include "src/document/document_wait_clock.h"
#include "src/document/photo_path_kind.h"
#include "toolkit/core/log_excerpt.h"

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
    if (kind_of_photo_path(path) != photo_path_kind::file)
        return true;
    const document_wait_clock clock = installed_document_wait_clock();
    const std::function<qint64()> now = clock.now_ms;
    const qint64 start = now();
    if (seen_before != nullptr && seen_before->path == path && seen_before->stamp.size >= 0 &&
        start - seen_before->seen_at_ms >= clock.check_interval_ms && file_stamp::of(path) == seen_before->stamp)
        return true;
    QFileInfo info(path);
    qint64 size = info.size();

    QEventLoop local_loop;
    bool done = false;
    QTimer check;
    check.setInterval(clock.check_interval_ms);
    QObject::connect(&check, &QTimer::timeout, &local_loop, [&] {
        const qint64 elapsed = now() - start;
        info.refresh();
        const qint64 grown_to = info.size();
        if (grown_to <= size || elapsed >= max_growth_ms)
        {
            done = true;
            local_loop.quit();
        }
        size = grown_to;
    });
    ended = false;
    loop = &local_loop;
    check.start();
    local_loop.exec();
    loop = nullptr;
    // Without its own end the loop was left by end() or by the application
    // quitting, which ends every running event loop.
    return done && !ended;
}

void file_size_wait::end()
{
    if (loop == nullptr)
        return;
    ended = true;
    loop->quit();
}

bool wait_until_file_stops_growing(const QString& path, int max_growth_ms)
{
    file_size_wait wait;
    return wait.run(path, max_growth_ms);
}
}  // namespace vel
