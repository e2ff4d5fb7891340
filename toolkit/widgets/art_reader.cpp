#include "toolkit/widgets/art_reader.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QImageIOHandler>
#include <QImageIOPlugin>
#include <QSize>
#include <QString>
#include <QVariant>
#include <QtPlugin>

#include "toolkit/widgets/built_in_art.h"

// Compiled on its own with QT_STATICPLUGIN (CMakeLists.txt): moc then makes
// the plugin a static one, which Q_IMPORT_PLUGIN registers.

namespace zev
{
namespace
{
thread_local int read_here = 0;

// The bundle's PNGs by resource path, built once. An icon file holds several
// images (rows of one path) and is left to Qt's icon reader.
const QHash<QString, const built_in_art_image*>& built_in_pngs()
{
    static const QHash<QString, const built_in_art_image*> pngs = [] {
        QHash<QString, const built_in_art_image*> table;
        const built_in_art_image* const end = built_in_art_images + built_in_art_image_count;
        for (const built_in_art_image* row = built_in_art_images; row != end; ++row)
        {
            const QString path = QString::fromUtf8(row->path);
            if (path.endsWith(QLatin1String(".png")))
                table.insert(path, row);
        }
        return table;
    }();
    return pngs;
}

// The built-in image of what the reader is about to read: a resource file of
// the bundle, opened and not read yet, asked for as a PNG. Anything else
// (a buffer, a file on disk, a socket, another format, no device at all, as
// when Qt lists the formats it reads) is not this reader's.
const built_in_art_image* built_in_png(QIODevice* device, const QByteArray& format)
{
    if (!format.isEmpty() && format.toLower() != "png")
        return nullptr;
    const auto* file = qobject_cast<QFile*>(device);
    if (file == nullptr || !file->isReadable() || file->pos() != 0)
        return nullptr;
    return built_in_pngs().value(file->fileName(), nullptr);
}

// One image, as Qt's PNG reader gives it (format, size, pixels), mapped on
// the built-in pixels: read-only, shared, a change detaches a copy. Its
// dots per metre are the platform's default rather than those the file
// records, as for every image art_image maps: nothing painted from the art
// depends on them, and setting them would copy the pixels.
class built_in_png_handler final : public QImageIOHandler
{
public:
    explicit built_in_png_handler(const built_in_art_image& row) : row(row)
    {
        setFormat("png");
    }

    bool canRead() const override
    {
        return !read_once;
    }

    bool read(QImage* image) override
    {
        if (read_once)
            return false;
        read_once = true;
        *image = QImage(built_in_art_pixels() + row.offset, row.width, row.height, row.bytes_per_line,
                        static_cast<QImage::Format>(row.format));
        ++read_here;
        return true;
    }

    // The size and format are known without reading, as Qt's PNG reader
    // knows them from the header.
    bool supportsOption(ImageOption option) const override
    {
        return option == Size || option == ImageFormat;
    }

    QVariant option(ImageOption option) const override
    {
        if (option == Size)
            return QSize(row.width, row.height);
        if (option == ImageFormat)
            return row.format;
        return QVariant();
    }

private:
    const built_in_art_image& row;
    bool read_once = false;
};
}  // namespace

// Keyed "png": Qt's reader asks it first about a file whose name ends in
// ".png" and given no format, before the image-format plugins and its own.
class art_reader_plugin : public QImageIOPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "art_reader.json")

public:
    Capabilities capabilities(QIODevice* device, const QByteArray& format) const override
    {
        return built_in_png(device, format) != nullptr ? CanRead : Capabilities();
    }

    QImageIOHandler* create(QIODevice* device, const QByteArray& format) const override
    {
        const built_in_art_image* const row = built_in_png(device, format);
        if (row == nullptr)
            return nullptr;
        auto* handler = new built_in_png_handler(*row);
        handler->setDevice(device);
        return handler;
    }
};

int art_read_by_this_thread()
{
    return read_here;
}
}  // namespace zev

#include "art_reader.moc"
