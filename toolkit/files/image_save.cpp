// Saving every image kind: the pixels, then the tags.
#include "toolkit/files/image_save.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include <QBuffer>
#include <QFile>
#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>
#include <QImage>
#include <QImageWriter>

#include "toolkit/core/fast_png.h"
#include "toolkit/core/replace_file.h"
#include "toolkit/files/uniform_encoding_impl.h"
#include "toolkit/image/image_unified.h"
#include "toolkit/image/save_impl.h"
#include "toolkit/metadata/exiftool.h"

namespace zev
{
namespace
{
std::mutex writer_mutex;
tag_writer current_writer;

bool write_tags(const QString& path, const exif_tag_map& tags)
{
    tag_writer writer;
    {
        std::lock_guard<std::mutex> lock(writer_mutex);
        writer = current_writer;
    }
    if (!writer)
        return exiftool::write_tags(path, tags);
    // An installed writer belongs to the application's thread, as its
    // installer does: a write beside it hands the call over and waits, while
    // that thread's wait for the write lets it through.
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr || QThread::currentThread() == application->thread())
        return writer(path, tags);
    bool written = false;
    QMetaObject::invokeMethod(
        application, [&] { written = writer(path, tags); }, Qt::BlockingQueuedConnection);
    return written;
}

// The format a save writes: an empty one is taken from the file name, as
// QImage::save does.
QByteArray format_name_for(const QString& path, const QString& format)
{
    return format.isEmpty() ? QFileInfo(path).suffix().toLower().toUtf8() : format.toUtf8();
}

// Qt's writer into memory; empty when it fails.
QByteArray encode_qimage(const QImage& image, const QByteArray& format_name, int quality)
{
    if (image.isNull())
        return {};
    QBuffer encoded;
    encoded.open(QIODevice::WriteOnly);
    QImageWriter writer(&encoded, format_name);
    writer.setQuality(quality);
    if (!writer.write(image))
        return {};
    return encoded.data();
}

// A QImage of the format holding the pixels' rows as they are.
template <int Channels>
QImage image_of_rows(const image_simple<Channels>& pixels, QImage::Format format)
{
    QImage image(pixels.width, pixels.height, format);
    if (image.isNull())
        return image;
    const auto* bytes = reinterpret_cast<const unsigned char*>(pixels.data);
    const std::size_t row_bytes = std::size_t(pixels.width) * Channels;
    for (int y = 0; y < pixels.height; ++y)
        std::memcpy(image.scanLine(y), bytes + std::size_t(y) * row_bytes, row_bytes);
    return image;
}

void give_grey_palette(QImage& image)
{
    if (image.isNull())
        return;
    QVector<QRgb> palette(256);
    for (int i = 0; i < 256; ++i)
        palette[i] = qRgb(i, i, i);
    image.setColorTable(palette);
}

QImage grey_palette_image(const image_simple<1>& pixels)
{
    QImage image = image_of_rows(pixels, QImage::Format_Indexed8);
    give_grey_palette(image);
    return image;
}

// A grey plane through Qt's writer. A plane of one value (the untouched
// brush of a photo nobody edited) takes the bytes the writer gave the last
// plane of its size and value, which are the bytes it would give again.
QByteArray encode_grey_plane(const image_simple<1>& pixels, const QByteArray& format_name, int quality)
{
    const int value = detail::uniform_value(reinterpret_cast<const uint8_t*>(pixels.data), pixels.pixel_count);
    if (value < 0)
        return encode_qimage(grey_palette_image(pixels), format_name, quality);
    const detail::uniform_encoding_key key{pixels.width, pixels.height, value, format_name, quality};
    QByteArray encoded = detail::kept_uniform_encoding(key);
    if (encoded.isEmpty())
    {
        encoded = encode_qimage(grey_palette_image(pixels), key.format, quality);
        if (encoded.isEmpty())
            return {};
        detail::keep_uniform_encoding(key, encoded);
    }
    return encoded;
}

// The plane of one value as grey_palette_image makes it of a plane.
QImage uniform_grey_image(int width, int height, int value)
{
    QImage image(width, height, QImage::Format_Indexed8);
    give_grey_palette(image);
    if (!image.isNull())
        image.fill(uint(value));
    return image;
}

// The bytes of the kinds Qt's writer encodes.
template <typename Impl>
QByteArray encode_with_qt(const image_unified<Impl>& image, const QByteArray& format_name, int quality)
{
    if constexpr (std::is_same_v<Impl, image_crossbreed>)
        return encode_qimage(image.impl, format_name, quality);
    else if constexpr (Impl::channels == 1)
        return encode_grey_plane(image.impl, format_name, quality);
    else if constexpr (Impl::channels == 3)
        return encode_qimage(image_of_rows(image.impl, QImage::Format_RGB888), format_name, quality);
    else
        return encode_qimage(image_of_rows(image.impl, QImage::Format_ARGB32), format_name, quality);
}

template <typename Impl>
bool write_pixels(const image_unified<Impl>& image, const QString& path, const QString& format, int quality, int mode)
{
    if constexpr (std::is_same_v<Impl, image_freeimage>)
        return image.impl.save(path, quality, mode, format);
    else
    {
        const QByteArray encoded = encode_with_qt(image, format_name_for(path, format), quality);
        return !encoded.isEmpty() && write_file_replacing(path, encoded);
    }
}

// Red, green, blue (and alpha) rows for the PNG encoder.
template <typename Impl>
bool png_rows(const image_unified<Impl>& image, std::vector<uint8_t>& rows, uint32_t& channels)
{
    const int width = image.width(), height = image.height();
    const int depth = image.bytes_per_pixel();
    if constexpr (!std::is_same_v<Impl, image_freeimage> && !std::is_same_v<Impl, image_crossbreed>)
        if (Impl::channels == 3)
        {
            channels = 3;
            const auto* bytes = reinterpret_cast<const uint8_t*>(image.impl.data);
            rows.assign(bytes, bytes + std::size_t(width) * height * 3);
            return true;
        }
    if (depth != 1 && depth != 4)
        return false;
    channels = depth == 1 ? 3 : 4;
    rows.resize(std::size_t(width) * height * channels);
    for (int y = 0; y < height; ++y)
    {
        const uint8_t* in = image.scan_line(y);
        uint8_t* out = rows.data() + std::size_t(y) * width * channels;
        for (int x = 0; x < width; ++x, out += channels)
            if (depth == 1)
                out[0] = out[1] = out[2] = in[x];
            else
            {
                out[0] = in[4 * x + 2];
                out[1] = in[4 * x + 1];
                out[2] = in[4 * x];
                out[3] = in[4 * x + 3];
            }
    }
    return true;
}
}  // namespace

bool write_file_tags(const QString& path, const exif_tag_map& tags)
{
    return write_tags(path, tags);
}

bool tags_written_with_the_bytes()
{
    std::lock_guard<std::mutex> lock(writer_mutex);
    return !current_writer;
}

tag_writer set_tag_writer(tag_writer writer)
{
    std::lock_guard<std::mutex> lock(writer_mutex);
    std::swap(current_writer, writer);
    return writer;
}

exif_tag_map saved_file_tags(const exif_tag_map& image_tags, int width, int height, bool copy_tags,
                             bool reset_orientation)
{
    exif_tag_map tags;
    if (copy_tags)
        tags = image_tags;
    if (reset_orientation)
    {
        tags.erase("Orientation");
        tags["Orientation#"] = "1";
    }
    tags["ExifImageWidth"] = QString::number(width);
    tags["ExifImageHeight"] = QString::number(height);
    return exiftool::strip_tags(tags, false);
}

template <typename Impl>
bool image_unified<Impl>::save(const QString& path, const QString& format, int quality, int mode, bool copy_tags,
                               bool reset_orientation, bool skip_tags) const
{
    if (width() <= 0 && height() <= 0)
        return false;
    if (!write_pixels(*this, path, format, quality, mode))
        return false;
    if (!skip_tags)
        write_tags(path, saved_file_tags(tags, width(), height(), copy_tags, reset_orientation));
    return true;
}

template <typename Impl>
QByteArray encode_image(const image_unified<Impl>& image, const QString& format, int quality, int mode)
{
    if (image.width() <= 0 || image.height() <= 0 || format.isEmpty())
        return {};
    if constexpr (std::is_same_v<Impl, image_freeimage>)
        return mode == 2 && image.bytes_per_pixel() == 4 ? QByteArray()
                                                         : detail::encode_freeimage(image.impl, quality, format);
    else
        return encode_with_qt(image, format.toUtf8(), quality);
}

void encode_uniform_plane_ahead(int width, int height, int value, const QString& format, int quality)
{
    if (width <= 0 || height <= 0 || value < 0 || value > 255 || format.isEmpty())
        return;
    const detail::uniform_encoding_key key{width, height, value, format.toUtf8(), quality};
    // Marked under way only once it runs: a save never waits for an
    // encoding that still waits for a pool thread (the pool serves other
    // work too). The pool is waited for when the application ends: an
    // encoding under way then finishes first.
    detail::uniform_encoding_asked();
    QThreadPool::globalInstance()->start([key] {
        if (!detail::begin_uniform_encoding(key))
        {
            detail::uniform_encoding_done();
            return;
        }
        try
        {
            detail::keep_uniform_encoding(
                key, encode_qimage(uniform_grey_image(key.width, key.height, key.value), key.format, key.quality));
        }
        catch (const std::exception& error)
        {
            qWarning("A plane of one value was not encoded ahead: %s", error.what());
        }
        catch (...)
        {
            qWarning("A plane of one value was not encoded ahead.");
        }
        // A save waiting for it finds the bytes, or none and compresses the
        // plane itself.
        detail::end_uniform_encoding(key);
        detail::uniform_encoding_done();
    });
}

template <typename Impl>
typename image_unified<Impl>::encoded_bytes image_unified<Impl>::encode_png() const
{
    if (empty() || size_in_bytes() <= 0)
        return {};
    std::vector<uint8_t> rows;
    uint32_t channels = 0;
    if (!png_rows(*this, rows, channels))
        return {};
    std::vector<uint8_t> png;
    if (!fast_png_encode(rows.data(), uint32_t(width()), uint32_t(height()), channels, png, 0))
        return {};
    auto* block = static_cast<unsigned char*>(std::malloc(png.size()));
    if (block == nullptr)
        return {};
    std::memcpy(block, png.data(), png.size());
    return {block, png.size()};
}

#define ZEV_SAVE_KIND(Kind)                                                                                         \
    template bool image_unified<Kind>::save(const QString&, const QString&, int, int, bool, bool, bool) const;      \
    template image_unified<Kind>::encoded_bytes image_unified<Kind>::encode_png() const;                          \
    template QByteArray encode_image(const image_unified<Kind>&, const QString&, int, int);
ZEV_SAVE_KIND(image_simple<1>)
ZEV_SAVE_KIND(image_simple<3>)
ZEV_SAVE_KIND(image_simple<4>)
ZEV_SAVE_KIND(image_freeimage)
ZEV_SAVE_KIND(image_crossbreed)
#undef ZEV_SAVE_KIND
}  // namespace zev
