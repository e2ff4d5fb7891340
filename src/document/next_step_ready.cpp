#include "src/document/next_step_ready.h"

#include <atomic>
#include <chrono>
#include <vector>

#include <QThreadPool>

#include "src/document/after_open_idle.h"
#include "toolkit/core/aside_child.h"
#include "toolkit/core/path_aside.h"
#include "toolkit/core/timer.h"
#include "toolkit/files/image_save.h"
#include "toolkit/image/aligned_buffer.h"
#include "toolkit/image/block_pool.h"
#include "toolkit/image/decoder_client.h"

namespace
{
// Bumped by every drop: a readying scheduled before it is not begun.
std::atomic<unsigned> generation{0};
// Set by a drop: a readying under way stops.
std::atomic<bool> stopping{false};
std::atomic<bool> running{false};
std::atomic<int> begun{0};
// A decoder busy with other pictures is not waited for long: the readying
// is of use only before the next step.
constexpr int decoder_seconds = 2;
// Nor is an encoding ahead that takes this long (a busy pool).
constexpr std::chrono::milliseconds encoding_wait{5000};
// The children for file calls a step asks at once (the look at the side
// file left, its write's steps, the strip's looks): the open leaves fewer
// kept, and the first step would wait for the others' starts.
constexpr int step_path_children = 3;
// The children that read files for a step at once (the photo's own tags,
// the tag reader's look at its text, the look whether its drive answers a
// read): the open may leave fewer kept, and the step would start the others
// after the key.
constexpr int step_read_children = 3;

void ready_now(std::size_t photo_bytes, int width, int height)
{
    // What a step takes while the photo it leaves still holds its own: the
    // decoder's memory for the pixels, and two planes of the photo's size
    // (the new photo's brush and stain); its other blocks come from those the
    // photo left gives back on the way.
    const std::size_t plane_bytes = zev::aligned_allocation_bytes(std::size_t(width) * std::size_t(height), 1);
    // A block of the heap (a view's image let go) is no memory a decoder
    // writes into: only a memory file kept for the pixels makes it needless.
    if (zev::block_pool::kept_shared_fitting(photo_bytes) > 0 || running.exchange(true))
        return;
    stopping = false;
    ++begun;
    QThreadPool::globalInstance()->start([photo_bytes, plane_bytes] {
        zev::timer timer("ready next step");
        try
        {
            const int helpers = zev::keep_path_children_ready(step_path_children) +
                                zev::keep_aside_children_ready(zev::aside_read_service, step_read_children);
            if (helpers > 0)
                timer.checkpoint("helpers");
            // The untouched brush's bytes, encoded ahead from the same moment
            // after the open, hold a plane of the photo's size until they are
            // made: the memory is readied once that plane is gone, so that
            // the two are never held at once.
            if (!zev::wait_for_uniform_encodings_ahead(encoding_wait, &stopping))
                timer.checkpoint("encoding ahead not waited for");
            else
                timer.checkpoint("encoding ahead");
            // The planes are written while the decoder writes the pages of
            // the pixels' memory in its own process, and given back before
            // that memory, so that it is the last the pool lets go.
            if (!stopping &&
                !zev::decoder::ready_destination(photo_bytes, decoder_seconds, &stopping, [plane_bytes, &timer] {
                    if (!stopping)
                        zev::block_pool::ready({plane_bytes, plane_bytes}, &stopping);
                    timer.checkpoint("planes");
                }))
                timer.name += stopping ? " (stopped)" : " (without the decoder's memory)";
        }
        catch (...)
        {
            // Readying is an aid: the step makes what is missing itself.
        }
        running = false;
    });
}
}  // namespace

namespace vel::next_step
{
void ready_after_open(std::size_t photo_bytes, int width, int height)
{
    if (photo_bytes < zev::block_pool::image_bytes || width <= 0 || height <= 0)
        return;
    const unsigned scheduled = generation.load();
    vel::after_photo_opened([scheduled, photo_bytes, width, height] {
        if (scheduled == generation.load())
            ready_now(photo_bytes, width, height);
    });
}

void drop()
{
    ++generation;
    stopping = true;
}

bool under_way()
{
    return running.load();
}

int begun_count()
{
    return begun.load();
}
}  // namespace vel::next_step
