#include "toolkit/widgets/art.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include <QBuffer>
#include <QImageReader>
#include <QPixmap>
#include <QResource>
#include <QtGlobal>
#include <QtPlugin>

#include "toolkit/widgets/built_in_art.h"

// The bundle's PNGs are read from the built-in pixels whoever asks Qt for
// them by file name (toolkit/widgets/art_reader.h). Registered before main(),
// while one thread runs: Qt's list of static plugins has no lock.
Q_IMPORT_PLUGIN(art_reader_plugin)

// Q_INIT_RESOURCE declares the bundle's registration function in the
// enclosing namespace, so it must be called outside zev.
static void register_art_bundle()
{
    Q_INIT_RESOURCE(art);
}

namespace zev
{
namespace
{
// Resources outside the built-in pixels are decoded once, by whichever
// thread asks first; the others wait for it.
struct decoded_art
{
    std::mutex mutex;
    std::condition_variable done;
    std::map<QString, std::vector<QImage>> images;
    std::set<QString> in_hand;
    QStringList asked;
};

decoded_art& art()
{
    static decoded_art cache;
    return cache;
}

thread_local int decoded_here = 0;

bool is_icon(const QString& path)
{
    return path.endsWith(QLatin1String(".ico"));
}

// The rows of the table that hold path's images (none when the build did not
// decode it): an icon's sizes are neighbours. A hundred-odd rows, searched
// once per widget that asks.
std::pair<const built_in_art_image*, const built_in_art_image*> built_in_rows(const QString& path)
{
    const QByteArray name = path.toUtf8();
    const built_in_art_image* const end = built_in_art_images + built_in_art_image_count;
    const built_in_art_image* first =
        std::find_if(built_in_art_images, end, [&](const built_in_art_image& row) { return name == row.path; });
    const built_in_art_image* last = first;
    while (last != end && name == last->path)
        ++last;
    return {first, last};
}

// The image over the built-in pixels: no copy, no decode. Its bits are
// read-only; a change detaches a copy.
QImage mapped(const built_in_art_image& row)
{
    return QImage(built_in_art_pixels() + row.offset, row.width, row.height, row.bytes_per_line,
                  static_cast<QImage::Format>(row.format));
}

// Every image of the file: one for a PNG, each size of an icon. Only the
// program's own resources are read, from the bytes built into it, and only
// in the format their name gives: a name outside them gives nothing, rather
// than a file read and a format guessed from its content.
std::vector<QImage> decode(const QString& path)
{
    std::vector<QImage> found;
    if (!path.startsWith(QLatin1String(":/")))
        return found;
    const QResource resource(path);
    if (!resource.isValid() || resource.size() <= 0)
        return found;
    QBuffer bytes;
    bytes.setData(resource.uncompressedData());
    if (!bytes.open(QIODevice::ReadOnly))
        return found;
    QImageReader reader(&bytes, is_icon(path) ? "ICO" : "PNG");
    for (;;)
    {
        const QImage image = reader.read();
        if (image.isNull() || !reader.jumpToNextImage())
        {
            if (!image.isNull())
                found.push_back(image);
            break;
        }
        found.push_back(image);
    }
    return found;
}

// The images of path: mapped from the built-in pixels, or decoded here
// unless another thread has them in hand. Every ask is noted (art_asked).
std::vector<QImage> images_of(const QString& path)
{
    load_art();
    decoded_art& cache = art();
    std::unique_lock<std::mutex> lock(cache.mutex);
    if (!cache.asked.contains(path))
        cache.asked << path;
    const auto rows = built_in_rows(path);
    if (rows.first != rows.second)
    {
        std::vector<QImage> images;
        for (auto row = rows.first; row != rows.second; ++row)
            images.push_back(mapped(*row));
        return images;
    }
    for (;;)
    {
        const auto found = cache.images.find(path);
        if (found != cache.images.end())
            return found->second;
        if (cache.in_hand.count(path) == 0)
            break;
        cache.done.wait(lock);
    }
    cache.in_hand.insert(path);
    lock.unlock();
    std::vector<QImage> images = decode(path);
    ++decoded_here;
    lock.lock();
    cache.in_hand.erase(path);
    // A path that names no image is tried again next time.
    if (!images.empty())
        cache.images.emplace(path, images);
    cache.done.notify_all();
    return images;
}
}  // namespace

void load_art()
{
    static std::once_flag once;
    std::call_once(once, register_art_bundle);
}

QImage art_image(const QString& path)
{
    if (is_icon(path))
        return QImage();
    const std::vector<QImage> images = images_of(path);
    return images.empty() ? QImage() : images.front();
}

QIcon art_icon(const QString& path)
{
    QIcon icon;
    if (!is_icon(path))
        return icon;
    for (const QImage& image : images_of(path))
        icon.addPixmap(QPixmap::fromImage(image));
    return icon;
}

bool art_built_in(const QString& path)
{
    const auto rows = built_in_rows(path);
    return rows.first != rows.second;
}

int art_decoded_by_this_thread()
{
    return decoded_here;
}

QStringList art_asked()
{
    decoded_art& cache = art();
    const std::lock_guard<std::mutex> lock(cache.mutex);
    return cache.asked;
}
}  // namespace zev
