#include "toolkit/widgets/sheet_art.h"

#include <QDateTime>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QPixmapCache>
#include <QString>
#include <QtGlobal>

#include "toolkit/widgets/art.h"
#include "toolkit/widgets/built_in_art.h"

namespace zev
{
namespace
{
// The film strips of the faders and dials and the colour cone are larger
// than this; every image a sheet names is smaller.
constexpr int largest_served_bytes = 512 * 1024;

// A value as Qt's file loader writes it into its cache key: each byte in
// memory order, low hex digit first.
template <typename T>
QString key_digits(T value)
{
    static const char digits[] = "0123456789abcdef";
    const auto* byte = reinterpret_cast<const unsigned char*>(&value);
    QString text;
    text.reserve(int(sizeof(T)) * 2);
    for (std::size_t i = 0; i < sizeof(T); ++i, ++byte)
    {
        text += QLatin1Char(digits[*byte & 0xf]);
        text += QLatin1Char(digits[*byte >> 4]);
    }
    return text;
}
}  // namespace

// The file's absolute path, time of change, size and the kind of pixmap (a
// plain one), as Qt's file loader puts them together.
QString file_load_key(const QString& path)
{
    const QFileInfo file(path);
    return QLatin1String("qt_pixmap") + file.absoluteFilePath() +
           key_digits<uint>(uint(file.lastModified().toSecsSinceEpoch())) + key_digits<quint64>(quint64(file.size())) +
           key_digits<uint>(0u);
}

int serve_art_to_file_loads()
{
    load_art();
    int served = 0;
    const built_in_art_image* const end = built_in_art_images + built_in_art_image_count;
    for (const built_in_art_image* row = built_in_art_images; row != end; ++row)
    {
        const QString path = QString::fromUtf8(row->path);
        // An icon file holds several sizes: Qt's file loader reads only the
        // first, so icons are left to art_icon.
        if (path.endsWith(QLatin1String(".ico")) || row->height * row->bytes_per_line > largest_served_bytes)
            continue;
        if (!QFileInfo::exists(path))
            continue;
        const QImage image(built_in_art_pixels() + row->offset, row->width, row->height, row->bytes_per_line,
                           static_cast<QImage::Format>(row->format));
        if (QPixmapCache::insert(file_load_key(path), QPixmap::fromImage(image)))
            ++served;
    }
    return served;
}
}  // namespace zev
