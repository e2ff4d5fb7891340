#include "toolkit/image/colour_identity.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include <QThreadPool>

namespace zev::colour_transforms
{
namespace
{
enum class colour_verdict
{
    waiting,  // asked while the checks were held: begun once they are let go
    checking,
    keeps,
    changes,
};

struct checked_transform
{
    std::weak_ptr<void> held;  // a live holder makes the address below its own
    const void* address = nullptr;
    colour_verdict verdict = colour_verdict::checking;
};

struct colour_checks
{
    std::mutex mutex;
    std::condition_variable ended;
    std::vector<checked_transform> known;
    int running = 0;
    int begun = 0;
    bool held = false;
};

colour_checks& checks()
{
    static colour_checks* const all = new colour_checks;
    return *all;
}

bool converts_blue_first_bytes(cmsHTRANSFORM transform)
{
    // Little CMS marks optimised transforms in the format word; the layout is the rest.
    const cmsUInt32Number optimised = OPTIMIZED_SH(1);
    return (cmsGetTransformInputFormat(transform) & ~optimised) == TYPE_BGRA_8 &&
           (cmsGetTransformOutputFormat(transform) & ~optimised) == TYPE_BGRA_8;
}

// Every colour, in blocks converted in place as the views convert, each
// block's alpha bytes varied; stops at the first pixel that changes.
bool every_colour_kept(cmsHTRANSFORM transform)
{
    constexpr uint32_t colours = uint32_t(1) << 24;
    constexpr uint32_t block = uint32_t(1) << 16;
    std::vector<uint32_t> pixels(block), before(block);
    for (uint32_t first = 0; first < colours; first += block)
    {
        for (uint32_t i = 0; i < block; ++i)
        {
            const uint32_t alpha = ((first >> 16) * 97u + i * 31u) & 0xffu;
            before[i] = pixels[i] = (first + i) | (alpha << 24);
        }
        cmsDoTransform(transform, pixels.data(), pixels.data(), block);
        if (pixels != before)
            return false;
    }
    return true;
}

// Begins the check of the transform on a pool thread; all.mutex is held.
void begin_check(colour_checks& all, const shared_transform& transform)
{
    ++all.running;
    ++all.begun;
    // The check holds the transform while it runs; the application's end
    // waits for the pool.
    QThreadPool::globalInstance()->start([transform] {
        bool kept = false;
        try
        {
            kept = every_colour_kept(transform.get());
        }
        catch (...)
        {
            kept = false;
        }
        colour_checks& all = checks();
        std::lock_guard<std::mutex> lock(all.mutex);
        for (checked_transform& checked : all.known)
            if (checked.address == transform.get() && !checked.held.expired())
                checked.verdict = kept ? colour_verdict::keeps : colour_verdict::changes;
        --all.running;
        all.ended.notify_all();
    });
}

// Forgets the transforms that ended; all.mutex is held.
void forget_ended(colour_checks& all)
{
    std::vector<checked_transform>& known = all.known;
    for (auto it = known.begin(); it != known.end();)
        it = it->held.expired() ? known.erase(it) : it + 1;
}
}  // namespace

bool keeps_every_colour(const shared_transform& transform)
{
    if (transform == nullptr || !converts_blue_first_bytes(transform.get()))
        return false;
    colour_checks& all = checks();
    std::lock_guard<std::mutex> lock(all.mutex);
    forget_ended(all);
    std::vector<checked_transform>& known = all.known;
    for (const checked_transform& checked : known)
        if (checked.address == transform.get())
            return checked.verdict == colour_verdict::keeps;
    const bool held = all.held;
    known.push_back({transform, transform.get(), held ? colour_verdict::waiting : colour_verdict::checking});
    if (!held)
        begin_check(all, transform);
    return false;
}

void hold_colour_checks()
{
    colour_checks& all = checks();
    std::lock_guard<std::mutex> lock(all.mutex);
    all.held = true;
}

void release_colour_checks()
{
    colour_checks& all = checks();
    std::lock_guard<std::mutex> lock(all.mutex);
    all.held = false;
    forget_ended(all);
    for (checked_transform& checked : all.known)
        if (checked.verdict == colour_verdict::waiting)
        {
            const shared_transform alive = checked.held.lock();
            if (alive == nullptr)
                continue;
            checked.verdict = colour_verdict::checking;
            begin_check(all, alive);
        }
}

int colour_checks_begun()
{
    colour_checks& all = checks();
    std::lock_guard<std::mutex> lock(all.mutex);
    return all.begun;
}

void wait_for_colour_checks()
{
    colour_checks& all = checks();
    std::unique_lock<std::mutex> lock(all.mutex);
    all.ended.wait(lock, [&] { return all.running == 0; });
}
}  // namespace zev::colour_transforms
