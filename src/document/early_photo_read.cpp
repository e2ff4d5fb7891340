#include "src/document/early_photo_read.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <QCoreApplication>
#include <QFileInfo>

#include "src/document/path_look.h"
#include "src/document/wait_beside.h"
#include "toolkit/core/detached_thread.h"
#include "toolkit/core/file_read_aside.h"
#include "toolkit/image/decoder_client.h"
#include "toolkit/image/load.h"

struct vel::early_photo_read::state
{
    QString path;
    bool ignore_orientation = false;
    bool tags_may_wait = false;

    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    photo_image image;
    picture_identity identity;
    bool tags_provisional = false;
};

void vel::early_photo_read::start(const QString& path, bool ignore_orientation, bool tags_may_wait)
{
    read = std::make_shared<state>();
    read->path = path;
    read->ignore_orientation = ignore_orientation;
    read->tags_may_wait = tags_may_wait;
    // The thread holds the state it fills: a read given up ends unobserved.
    // Where no thread can start (an address-space limit), it reads here.
    const auto run = [read = read] {
        // The photo a step is about to open: the memory readied ahead is its.
        const zev::decoder::takes_readied_memory readied;
        photo_image image;
        picture_identity identity;
        bool provisional = false;
        image.load(read->path, false, false, !read->ignore_orientation, &identity,
                   read->tags_may_wait ? &provisional : nullptr);
        std::lock_guard<std::mutex> lock(read->mutex);
        read->image = std::move(image);
        read->identity = identity;
        read->tags_provisional = provisional;
        read->done = true;
        read->changed.notify_all();
    };
    if (!zev::start_detached(run))
        run();
}

namespace
{
// Whether the drive of path answers a read of the file's first bytes within
// a few seconds (done; timed_out when it did not, cancelled when the wait
// box was), waited for as the read was. The read is a helper child's:
// one stuck on a stalled share holds no thread of this program.
zev::decoder::work_wait drive_answers(const QString& path, const QString& name)
{
    struct probe
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
        bool answered = false;
    };
    const auto look = std::make_shared<probe>();
    const std::chrono::seconds patience(3);
    const auto run = [look, path, patience] {
        zev::file_read_aside file(path, patience);
        char first[4096];
        const bool answered = file.open(QIODevice::ReadOnly) && file.read(first, sizeof first) >= 0;
        std::lock_guard<std::mutex> lock(look->mutex);
        look->answered = answered;
        look->done = true;
        look->changed.notify_all();
    };
    if (!zev::start_detached(run))
        return zev::decoder::work_wait::timed_out;
    const zev::decoder::work_wait ended = zev::decoder::wait_for_work(
        name, std::chrono::steady_clock::now() + patience,
        [&look](std::chrono::milliseconds slice) {
            std::unique_lock<std::mutex> lock(look->mutex);
            return look->changed.wait_for(lock, slice, [&look] { return look->done; });
        },
        zev::decoder::unanswered_wait::alone);
    std::lock_guard<std::mutex> lock(look->mutex);
    return ended == zev::decoder::work_wait::done && !look->answered ? zev::decoder::work_wait::timed_out : ended;
}
}  // namespace

bool vel::early_photo_read::holds(const QString& path) const
{
    return read != nullptr && read->path == path;
}

bool vel::early_photo_read::finished() const
{
    if (read == nullptr)
        return false;
    std::lock_guard<std::mutex> lock(read->mutex);
    return read->done;
}

vel::early_take vel::early_photo_read::take(const QString& path, bool ignore_orientation, bool tags_may_wait,
                                 photo_image& image, picture_identity& identity, bool* tags_provisional)
{
    if (!holds(path))
        return early_take::not_taken;
    const std::shared_ptr<state> taken = std::move(read);
    if (taken->ignore_orientation != ignore_orientation || taken->tags_may_wait != tags_may_wait)
        return early_take::not_taken;
    // The deadline the box that follows tells.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(std::max(vel::outside_read_seconds(), 0));
    const QString name = QCoreApplication::translate("vel::photo_browser", "Looking at \"%1\".")
                             .arg(QFileInfo(path).fileName());
    const auto read_ended = [&taken](std::chrono::milliseconds slice) {
        std::unique_lock<std::mutex> lock(taken->mutex);
        return taken->changed.wait_for(lock, slice, [&taken] { return taken->done; });
    };
    zev::decoder::work_wait ended = zev::decoder::wait_for_work(name, deadline, read_ended);
    // The drive answered: the read is slow of itself, and every part of it
    // ends within the load's own bounds, which tell what took the time.
    if (ended == zev::decoder::work_wait::timed_out)
    {
        ended = drive_answers(path, name);
        if (ended == zev::decoder::work_wait::done)
            ended = zev::decoder::wait_for_work(
                name, std::chrono::steady_clock::now() + std::chrono::seconds(zev::load_outside_seconds()),
                read_ended, zev::decoder::unanswered_wait::alone);
    }
    if (ended == zev::decoder::work_wait::cancelled)
        return early_take::cancelled;
    if (ended != zev::decoder::work_wait::done)
        return early_take::unanswered;
    std::lock_guard<std::mutex> lock(taken->mutex);
    if (taken->image.empty() || !taken->identity.pinned())
        return early_take::not_taken;
    // The file now at the path, after the load's size wait: the one read.
    bool cancelled = false;
    const vel::path_look now = vel::look_at_path(path, name, &cancelled);
    if (!now.answered)
        return cancelled ? early_take::cancelled : early_take::unanswered;
    if (now.identity != taken->identity.file)
        return early_take::not_taken;
    image = std::move(taken->image);
    identity = taken->identity;
    if (tags_provisional != nullptr)
        *tags_provisional = taken->tags_provisional;
    return early_take::taken;
}
