/*
 * Estimates what a picture's load will take and how much memory it may plan with, and words the
 * refusal when the two do not fit. The work figures are kept per thread and changed through
 * work_scope, while the count of decoders is shared by all threads and changed by the lifetime of
 * decoder_at_work objects. Sizes saturate at the largest 64-bit number instead of wrapping.
 */
#include "toolkit/image/memory_budget.h"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>
#include <utility>

#include <QRegularExpression>

#include "toolkit/core/misc.h"
#include "toolkit/core/swappable_function.h"
#include "toolkit/image/load.h"

namespace zev
{
namespace
{
swappable_function<physical_memory_source> physical_source;
std::atomic<int> at_work{0};
thread_local picture_work work_now;
constexpr uint64_t megabyte = 1024 * 1024;
}  // namespace

physical_memory_source set_physical_memory_source(physical_memory_source source)
{
    return physical_source.exchange(std::move(source));
}

uint64_t physical_memory()
{
    const physical_memory_source source = physical_source.get();
    return source ? source() : get_memory_status().total_physical;
}

int decoders_at_work()
{
    return at_work.load();
}

decoder_at_work::decoder_at_work()
{
    ++at_work;
}

decoder_at_work::~decoder_at_work()
{
    --at_work;
}

picture_work current_picture_work()
{
    return work_now;
}

uint64_t picture_work_bytes(const picture_work& work, uint64_t width, uint64_t height)
{
    const uint64_t most = std::numeric_limits<uint64_t>::max();
    uint64_t bytes = work.fixed_bytes;
    // Zero factors leave first, because the overflow tests below divide by height and by
    // bytes_per_pixel.
    for (const uint64_t factor : {width, height, work.bytes_per_pixel})
        if (factor == 0)
            return work.fixed_bytes;
    // The second product is formed only after the first test has shown that width * height fits.
    // 6000 x 4000 at 24 bytes passes both and gives 576000000.
    if (width > most / height || width * height > most / work.bytes_per_pixel)
        return most;
    const uint64_t per_pixel = width * height * work.bytes_per_pixel;
    return per_pixel > most - bytes ? most : per_pixel + bytes;
}

work_scope::work_scope(picture_work work) : previous(work_now)
{
    // A caller can raise the figure but not lower it: 10 becomes 24. An inner scope replaces the
    // outer one's figures, it does not add to them.
    work.bytes_per_pixel = std::max(work.bytes_per_pixel, program_bytes_per_pixel);
    work_now = work;
}

work_scope::~work_scope()
{
    // Scopes must end in reverse order and on the thread that made them, or the wrong figures come
    // back.
    work_now = previous;
}

uint64_t memory_for_next_load()
{
    const uint64_t available = available_memory_for_images();
    // The 1 stands for the load about to start: 6000 MB with two decoders at work leaves 2000 MB.
    // An unknown 0 stays 0.
    return available / uint64_t(1 + std::max(0, decoders_at_work()));
}

uint64_t address_space_in_force()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::numeric_limits<uint64_t>::max();
    return uint64_t(limit.rlim_cur);
}

QString address_space_refusal(uint64_t width, uint64_t height, uint64_t needed, uint64_t limit)
{
    // The need is rounded up and the limit down, so a need one byte above 100 MB reads as 101
    // against 100.
    return QStringLiteral("Its picture of %1 x %2 pixels needs about %3 MB of address space; the limit in force "
                          "allows %4 MB.")
        .arg(width)
        .arg(height)
        .arg((needed + megabyte - 1) / megabyte)
        .arg(limit / megabyte);
}

QString memory_refusal(uint64_t width, uint64_t height, uint64_t needed, uint64_t available)
{
    return QStringLiteral("Its picture of %1 x %2 pixels needs about %3 MB; %4 MB are available.")
        .arg(width)
        .arg(height)
        .arg((needed + megabyte - 1) / megabyte)
        .arg(available / megabyte);
}

bool tells_memory_refusal(const QString& failure)
{
    // This must follow the wording of memory_refusal. Only the end is anchored, so other text may
    // come first; an address-space refusal does not match.
    static const QRegularExpression refusal(
        QStringLiteral("Its picture of [0-9]+ x [0-9]+ pixels needs about [0-9]+ MB; [0-9]+ MB are available\\.$"));
    return refusal.match(failure).hasMatch();
}
}  // namespace zev
