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
// The file's absolute path, time of change, size and the kind of pixmap (a
// plain one), as Qt's file loader puts them together.
QString load_key(const QFileInfo& file)
{
    return QLatin1String("qt_pixmap") + file.absoluteFilePath() +
           key_digits<uint>(uint(file.lastModified().toSecsSinceEpoch())) + key_digits<quint64>(quint64(file.size())) +
           key_digits<uint>(0u);
}
}  // namespace

QString file_load_key(const QString& path)
{
    return load_key(QFileInfo(path));
}

int serve_art_to_file_loads()
{
    load_art();
    int served = 0;
    const built_in_art_image* const end = built_in_art_images + built_in_art_image_count;
    for (const built_in_art_image* row = built_in_art_images; row != end; ++row)
    {
        // Only the images a sheet can name have their pixels as a pixmap
        // holds them: not the icon files (Qt's file loader reads only an
        // icon's first size, art_icon all of them), nor the film strips and
        // the colour cone, which would only crowd the cache.
        if (row->pixmap_format == QImage::Format_Invalid)
            continue;
        // One look-up of the resource for the test and the key.
        const QFileInfo file(QString::fromUtf8(row->path));
        if (!file.exists())
            continue;
        // The pixmap shares these pixels: on a display of 24 or 32 bits
        // nothing is converted or copied. Elsewhere Qt converts them, the
        // same as it converts a decoded file.
        const QImage image(built_in_art_pixels() + row->pixmap_offset, row->width, row->height, row->bytes_per_line,
                           static_cast<QImage::Format>(row->pixmap_format));
        if (QPixmapCache::insert(load_key(file), QPixmap::fromImage(image)))
            ++served;
    }
    return served;
}
}  // namespace zev
