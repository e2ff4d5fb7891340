/*
 * Steers the pixels of decoded photos, per thread, either to pool memory or into a file lent by a
 * caller. A written_to scope installs the lender, lend_file asks it for a descriptor, and
 * written_file hands that descriptor to later steps. A band_writer then passes filled bands
 * through a queue to its own thread, and rewrite_in_bands can afterwards read the rows back and
 * change them in place.
 */
#include "toolkit/image/decode_destination.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "toolkit/core/descriptor_io.h"

#include "toolkit/image/block_pool.h"

namespace zev::decode_destination
{
namespace
{
thread_local file_lender current;
thread_local int current_file = -1;

constexpr std::size_t band_bytes = std::size_t(1) << 20;
}  // namespace

// Swapping out the previous lender and file lets scopes nest; they must end on the thread that
// began them, innermost first, because the state is thread local.
written_to::written_to(file_lender lend)
    : before(std::exchange(current, std::move(lend))), file_before(std::exchange(current_file, -1))
{
}

written_to::~written_to()
{
    current = std::move(before);
    current_file = file_before;
}

bool writes_to_file()
{
    return bool(current);
}

int lend_file(std::size_t bytes)
{
    current_file = current ? current(bytes) : -1;
    return current_file;
}

int written_file()
{
    return current_file;
}

// Rows of 16000 bytes give 1048576 / 16000 = 65 rows; a row longer than a megabyte divides to 0
// and is raised to 1.
int band_rows(std::size_t row_bytes)
{
    return int(std::max<std::size_t>(1, band_bytes / std::max<std::size_t>(row_bytes, 1)));
}

struct band_writer::state
{
    struct queued
    {
        unsigned char* band;
        std::vector<piece> pieces;
    };

    int file;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::vector<unsigned char>> buffers;
    std::vector<unsigned char*> free;
    std::deque<queued> waiting;
    bool writing = false;
    bool failed = false;
    bool ending = false;
    std::thread writer;

    void run()
    {
        std::unique_lock<std::mutex> held(lock);
        for (;;)
        {
            // The queue is checked before leaving, so bands handed over before the end are still
            // taken.
            changed.wait(held, [this] { return ending || !waiting.empty(); });
            if (waiting.empty())
                return;
            queued next = std::move(waiting.front());
            waiting.pop_front();
            writing = true;
            // After one failure later bands are not written, but they still return to the free
            // list.
            const bool skip = failed;
            // Writing without the lock lets the decoding thread take and queue other bands
            // meanwhile.
            held.unlock();
            bool written = true;
            for (const piece& part : next.pieces)
                written = written && (skip || zev::write_all_at(file, next.band + part.at, part.bytes, part.offset));
            held.lock();
            writing = false;
            failed = failed || !written;
            free.push_back(next.band);
            changed.notify_all();
        }
    }
};

// Three bands: one being filled, one being written, one spare so that
// neither side waits for the other on a band of uneven cost.
band_writer::band_writer(int file, std::size_t band_bytes) : shared(std::make_unique<state>())
{
    shared->file = file;
    shared->buffers.resize(3);
    for (std::vector<unsigned char>& buffer : shared->buffers)
    {
        buffer.resize(std::max<std::size_t>(band_bytes, 1));
        shared->free.push_back(buffer.data());
    }
    // Started last, since the thread reads the file and buffers set above.
    shared->writer = std::thread([this] { shared->run(); });
}

band_writer::~band_writer()
{
    finish();
}

unsigned char* band_writer::band()
{
    std::unique_lock<std::mutex> held(shared->lock);
    shared->changed.wait(held, [this] { return shared->failed || !shared->free.empty(); });
    if (shared->failed)
        return nullptr;
    unsigned char* taken = shared->free.back();
    shared->free.pop_back();
    return taken;
}

// The piece list is copied, but the band is not: the caller must leave it alone from here on.
void band_writer::write(unsigned char* band, const piece* pieces, int count)
{
    const std::lock_guard<std::mutex> held(shared->lock);
    shared->waiting.push_back({band, std::vector<piece>(pieces, pieces + count)});
    shared->changed.notify_all();
}

bool band_writer::finish()
{
    {
        std::unique_lock<std::mutex> held(shared->lock);
        shared->ending = true;
        shared->changed.notify_all();
    }
    // The destructor calls this again, and joining twice would throw.
    if (shared->writer.joinable())
        shared->writer.join();
    return !shared->failed;
}

// Reads the file itself, so a band_writer on it must have finished first. With 65 rows a band, a
// height of 150 goes in steps of 65, 65 and 20; a failure leaves the earlier bands already
// changed.
bool rewrite_in_bands(std::size_t pitch, int height, const std::function<void(unsigned char* rows, int count)>& step)
{
    const int file = written_file();
    if (file < 0 || pitch == 0)
        return false;
    const int rows = band_rows(pitch);
    std::vector<unsigned char> band(pitch * std::size_t(std::min(rows, std::max(height, 1))));
    for (int first = 0; first < height; first += rows)
    {
        const int count = std::min(rows, height - first);
        const std::size_t bytes = pitch * std::size_t(count);
        const std::size_t offset = pitch * std::size_t(first);
        if (!zev::read_all_at(file, band.data(), bytes, offset))
            return false;
        step(band.data(), count);
        if (!zev::write_all_at(file, band.data(), bytes, offset))
            return false;
    }
    return true;
}

unsigned char* take(std::size_t bytes)
{
    return block_pool::take(bytes);
}
}  // namespace zev::decode_destination
