/*
 * Keeps decoded pictures in one vector, oldest first, so a picture can be copied out again without
 * reading its file. The store overloads wrap their pixels in a record and pass it to insert, which
 * alone adds records and makes room for them. Both find calls go through lookup, which compares
 * the caller's view of the file with the stored identity. A hit does not move its record, so
 * eviction follows the order of storing, not of use.
 */
#include "src/window/image_buffer.h"

#include <algorithm>

namespace vel
{
namespace
{
int64_t size_of(const plane& p)
{
    return p.empty() ? 0 : p.size_in_bytes();
}

int64_t size_of(const image_buffer::record& entry)
{
    return entry.image.size_in_bytes() + size_of(entry.planes.brush) + size_of(entry.planes.ai_mask) +
           size_of(entry.planes.ai_shadow);
}

// A record with only ai_mask or ai_shadow planes does not count: it is neither stored nor found.
bool holds_pixels(const image_buffer::record& entry)
{
    return !entry.image.empty() || size_of(entry.planes.brush) > 0;
}
}  // namespace

void image_buffer::store(const photo_image& image, const QString& path, const picture_identity& identity, int kind,
                         int64_t budget)
{
    insert(record{image, brush_planes(), path, identity, kind}, budget);
}

void image_buffer::store(photo_image&& image, const QString& path, const picture_identity& identity, int kind,
                         int64_t budget)
{
    insert(record{std::move(image), brush_planes(), path, identity, kind}, budget);
}

void image_buffer::store(brush_planes planes, const QString& path, const picture_identity& identity, int kind,
                         int64_t budget)
{
    insert(record{photo_image(), std::move(planes), path, identity, kind}, budget);
}

void image_buffer::insert(record entry, int64_t budget)
{
    if (entry.path.isEmpty() || budget < 1)
        return;
    const auto same_key = std::find_if(records.begin(), records.end(), [&](const record& r) {
        return r.kind == entry.kind && r.path == entry.path;
    });
    // The old record goes before the checks below, so a store they refuse still leaves no outdated
    // pixels under this key.
    if (same_key != records.end())
        records.erase(same_key);

    const zev::memory_status memory = memory_status ? memory_status() : zev::memory_status{};
    const bool memory_short = memory.available_physical < memory.total_physical / 20;
    const int64_t needed = size_of(entry);
    if (memory_short)
    {
        records.clear();
        return;
    }
    if (needed > budget || !holds_pixels(entry))
        return;

    // With a budget of 100, 30 needed and records of 40, 25 and 20, held starts at 85. As 70 < 85,
    // the 40 is dropped; 45 then fits, and the total becomes 75. needed is at most budget here, so
    // the loop ends at the latest when held reaches 0.
    int64_t held = bytes();
    std::size_t evicted = 0;
    while (evicted < records.size() && budget - needed < held)
        held -= size_of(records[evicted++]);
    records.erase(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(evicted));
    records.push_back(std::move(entry));
}

// The pointer leads into records and is good only until the next store or clear, so callers copy
// from it at once. identity is written only on a hit.
const image_buffer::record* image_buffer::lookup(const QString& path, const file_identity& now,
                                                 picture_identity& identity, int kind, int64_t budget) const
{
    if (path.isEmpty() || budget < 1)
        return nullptr;
    const auto found = std::find_if(records.begin(), records.end(),
                                    [&](const record& r) { return r.kind == kind && r.path == path; });
    if (found == records.end() || !holds_pixels(*found))
        return nullptr;
    // A mismatch leaves the record in place, until a store replaces or evicts it.
    if (!now.exists() || found->identity.file != now)
        return nullptr;
    identity = found->identity;
    return &*found;
}

photo_image image_buffer::find(const QString& path, const file_identity& now, picture_identity& identity, int kind,
                               int64_t budget) const
{
    const record* found = lookup(path, now, identity, kind, budget);
    return found != nullptr ? found->image : photo_image();
}

image_buffer::brush_planes image_buffer::find_planes(const QString& path, const file_identity& now,
                                                     picture_identity& identity, int kind, int64_t budget) const
{
    const record* found = lookup(path, now, identity, kind, budget);
    return found != nullptr ? found->planes : brush_planes();
}

bool image_buffer::holds(const QString& path, int kind) const
{
    return std::any_of(records.begin(), records.end(),
                       [&](const record& r) { return r.kind == kind && r.path == path && holds_pixels(r); });
}

int64_t image_buffer::bytes() const
{
    int64_t total = 0;
    for (const record& r : records)
        total += size_of(r);
    return total;
}

void image_buffer::replace_current_photo(photo_image& current, QString& current_path,
                                         picture_identity& current_identity, photo_image&& incoming,
                                         const QString& path, const picture_identity& identity)
{
    // Must run before the assignments below, since the outgoing photo is filed under its own path
    // and identity.
    if (!current.empty() && !current_path.isEmpty())
        store(std::move(current), current_path, current_identity, photo, byte_budget);
    current = std::move(incoming);
    current_path = path;
    current_identity = identity;
}
}  // namespace vel
