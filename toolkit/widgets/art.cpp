#include "toolkit/widgets/art.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include <QBuffer>
#include <QImageReader>
#include <QPixmap>
#include <QResource>
#include <QThreadPool>
#include <QtGlobal>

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
// A film strip of a fader is a few megabytes decoded, and the window shows
// dozens of faders: each image is decoded once, by whichever thread asks
// first, and the others wait for it.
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

// The images of path, decoded here unless another thread has them in hand;
// a widget's ask is noted (for art_asked), a preload's is not.
std::vector<QImage> images_of(const QString& path, bool widget_asks = true)
{
    load_art();
    decoded_art& cache = art();
    std::unique_lock<std::mutex> lock(cache.mutex);
    if (widget_asks && !cache.asked.contains(path))
        cache.asked << path;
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

void preload_art(const QStringList& paths)
{
    load_art();
    // One worker for them all, in the order given: a task each would put
    // as many threads beside the caller, which builds the window meanwhile
    // and is the start's longest path; on two cores they took the window's
    // thread's processor from it.
    QThreadPool::globalInstance()->start([paths] {
        for (const QString& path : paths)
            images_of(path, false);
    });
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
}  // namespace zev
