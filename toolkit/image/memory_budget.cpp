#include "toolkit/image/memory_budget.h"

#include <atomic>
#include <mutex>
#include <utility>

#include "toolkit/core/misc.h"
#include "toolkit/core/swappable_function.h"
#include "toolkit/image/load.h"

namespace zev
{
namespace
{
swappable_function<physical_memory_source> physical_source;
std::atomic<int> at_work{0};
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

uint64_t memory_for_next_load()
{
    const uint64_t available = available_memory_for_images();
    return available / uint64_t(1 + std::max(0, decoders_at_work()));
}

QString memory_refusal(uint64_t width, uint64_t height, uint64_t needed, uint64_t available)
{
    return QStringLiteral("Its picture of %1 x %2 pixels needs about %3 MB; %4 MB are available.")
        .arg(width)
        .arg(height)
        .arg((needed + megabyte - 1) / megabyte)
        .arg(available / megabyte);
}
}  // namespace zev
