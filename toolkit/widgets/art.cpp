#include "toolkit/widgets/art.h"

#include <map>
#include <mutex>

#include <QtGlobal>

// Q_INIT_RESOURCE declares the bundle's registration function in the
// enclosing namespace, so it must be called outside zev.
static void register_art_bundle()
{
    Q_INIT_RESOURCE(art);
}

namespace zev
{
void load_art()
{
    static std::once_flag once;
    std::call_once(once, register_art_bundle);
}

QImage art_image(const QString& path)
{
    load_art();
    // A film strip of a fader is a few megabytes decoded, and the window
    // shows dozens of faders.
    static std::map<QString, QImage> decoded;
    const auto found = decoded.find(path);
    if (found != decoded.end())
        return found->second;
    // Only the program's own bundle is read, and only as PNG: a name outside
    // it gives no image rather than a format guessed from a file's content.
    QImage image;
    if (path.startsWith(QLatin1String(":/")))
        image.load(path, "PNG");
    // A path that names no image is tried again next time.
    if (!image.isNull())
        decoded.emplace(path, image);
    return image;
}
}  // namespace zev
