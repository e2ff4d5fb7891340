#include "src/window/image_buffer.h"

#include <algorithm>

#include "src/window/main_window.h"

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

void image_buffer::store(const brush_planes& planes, const QString& path, const picture_identity& identity, int kind,
                         int64_t budget)
{
    insert(record{photo_image(), planes, path, identity, kind}, budget);
}

void image_buffer::insert(record entry, int64_t budget)
{
    if (entry.path.isEmpty() || budget < 1)
        return;
    const auto same_key = std::find_if(records.begin(), records.end(), [&](const record& r) {
        return r.kind == entry.kind && r.path == entry.path;
    });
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

    int64_t held = bytes();
    std::size_t evicted = 0;
    while (evicted < records.size() && budget - needed < held)
        held -= size_of(records[evicted++]);
    records.erase(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(evicted));
    records.push_back(std::move(entry));
}

const image_buffer::record* image_buffer::lookup(const QString& path, picture_identity& identity, int kind,
                                                 int64_t budget) const
{
    if (path.isEmpty() || budget < 1)
        return nullptr;
    const auto found = std::find_if(records.begin(), records.end(),
                                    [&](const record& r) { return r.kind == kind && r.path == path; });
    if (found == records.end() || !holds_pixels(*found))
        return nullptr;
    const file_identity current = file_identity::of(path);
    if (!current.exists() || found->identity.file != current)
        return nullptr;
    identity = found->identity;
    return &*found;
}

photo_image image_buffer::find(const QString& path, picture_identity& identity, int kind, int64_t budget) const
{
    const record* found = lookup(path, identity, kind, budget);
    return found != nullptr ? found->image : photo_image();
}

image_buffer::brush_planes image_buffer::find_planes(const QString& path, picture_identity& identity, int kind,
                                                     int64_t budget) const
{
    const record* found = lookup(path, identity, kind, budget);
    return found != nullptr ? found->planes : brush_planes();
}

int64_t image_buffer::bytes() const
{
    int64_t total = 0;
    for (const record& r : records)
        total += size_of(r);
    return total;
}
}  // namespace vel

void MainWindow::store_buffered_image(const vel::photo_image& image, const QString& path,
                                      const vel::picture_identity& identity, int kind)
{
    images_buffer.store(image, path, identity, kind, images_buffer_budget);
}

vel::photo_image MainWindow::find_buffered_image(const QString& path, vel::picture_identity& identity, int kind)
{
    return images_buffer.find(path, identity, kind, images_buffer_budget);
}

void MainWindow::replace_current_photo(vel::photo_image&& incoming, const QString& path,
                                       const vel::picture_identity& identity)
{
    if (!pipeline.image_input.empty() && !pipeline.current_photo_path.isEmpty())
        images_buffer.store(std::move(pipeline.image_input), pipeline.current_photo_path, shown.image_input_identity,
                            vel::image_buffer::photo, images_buffer_budget);
    pipeline.image_input = std::move(incoming);
    pipeline.current_photo_path = path;
    shown.image_input_identity = identity;
}
