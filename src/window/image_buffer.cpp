#include "src/window/image_buffer.h"

#include <algorithm>

#include <QFileInfo>

#include "src/window/main_window.h"

namespace vel
{
namespace
{
int64_t size_of(const photo_image& image)
{
    return image.size_in_bytes();
}
}  // namespace

void image_buffer::store(const photo_image& image, const QString& path, const QDateTime& modified, int kind,
                         int64_t budget)
{
    if (path.isEmpty() || budget < 1)
        return;
    const auto same_key = std::find_if(records.begin(), records.end(),
                                       [&](const record& r) { return r.kind == kind && r.path == path; });
    if (same_key != records.end())
        records.erase(same_key);

    const zev::memory_status memory = memory_status ? memory_status() : zev::memory_status{};
    const bool memory_short = memory.available_physical < memory.total_physical / 20;
    const int64_t needed = size_of(image);
    if (memory_short)
    {
        records.clear();
        return;
    }
    if (needed > budget || image.empty())
        return;

    int64_t held = bytes();
    std::size_t evicted = 0;
    while (evicted < records.size() && budget - needed < held)
        held -= size_of(records[evicted++].image);
    records.erase(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(evicted));
    records.push_back(record{image, path, modified, kind});
}

photo_image image_buffer::find(const QString& path, QDateTime& modified, int kind, int64_t budget) const
{
    if (path.isEmpty() || budget < 1)
        return photo_image();
    const QDateTime current = QFileInfo(path).lastModified();
    const auto found = std::find_if(records.begin(), records.end(),
                                    [&](const record& r) { return r.kind == kind && r.path == path; });
    if (found == records.end() || found->image.empty() || !current.isValid() || found->modified != current)
        return photo_image();
    modified = current;
    return found->image;
}

int64_t image_buffer::bytes() const
{
    int64_t total = 0;
    for (const record& r : records)
        total += size_of(r.image);
    return total;
}
}  // namespace vel

void MainWindow::store_buffered_image(const vel::photo_image& image, const QString& path, const QDateTime& modified,
                                      int kind)
{
    images_buffer.store(image, path, modified, kind, images_buffer_budget);
}

vel::photo_image MainWindow::find_buffered_image(const QString& path, QDateTime& modified, int kind)
{
    return images_buffer.find(path, modified, kind, images_buffer_budget);
}
