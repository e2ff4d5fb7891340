#include "src/document/side_file_planes.h"

#include <cstring>
#include <new>

#include <QBuffer>
#include <QImage>
#include <QSysInfo>

#include "toolkit/core/png_chunks.h"
#include "toolkit/core/timer.h"
#include "toolkit/image/picture_file.h"
#include "toolkit/image/decoder_client.h"
#include "toolkit/image/picture_header.h"
#include "toolkit/image/png_planes.h"

namespace vel
{
namespace
{
// The grey of a grey file as the grey loader gives it: the mean of the
// colour channels. Grey pixels are that mean already and are taken as they
// are, without a colour picture four times their size in between.
plane grey_plane(const QImage& image)
{
    if (image.format() == QImage::Format_Grayscale8)
    {
        plane grey(zev::image_simple<1>(image.width(), image.height()));
        for (int y = 0; y < image.height(); ++y)
            std::memcpy(grey.scan_line(y), image.constScanLine(y), std::size_t(image.width()));
        return grey;
    }
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    plane grey(zev::image_simple<1>(argb.width(), argb.height()));
    for (int y = 0; y < argb.height(); ++y)
    {
        const unsigned char* from = argb.constScanLine(y);
        unsigned char* to = grey.scan_line(y);
        for (int x = 0; x < argb.width(); ++x, from += 4)
            to[x] = static_cast<unsigned char>((from[0] + from[1] + from[2]) / 3);
    }
    return grey;
}

// The red, green and blue of a colour file as three planes, straight from
// the decoded rows of three or four bytes a pixel; other kinds of picture
// through the colour kind's own unpacking.
void colour_planes(const QImage& image, side_file_planes& planes)
{
    const QImage::Format format = image.format();
    // Byte offsets of red, green and blue within a pixel.
    int step = 0, r = 0, g = 0, b = 0;
    if (format == QImage::Format_RGB888)
        step = 3, r = 0, g = 1, b = 2;
    else if ((format == QImage::Format_RGB32 || format == QImage::Format_ARGB32) &&
             QSysInfo::ByteOrder == QSysInfo::LittleEndian)
        step = 4, r = 2, g = 1, b = 0;
    if (step == 0)
    {
        view_image colour;
        colour.impl = image.convertToFormat(QImage::Format_ARGB32);
        colour.unpack_rgb(planes.brush, planes.ai_mask, planes.ai_shadow);
        return;
    }
    const int width = image.width();
    const int height = image.height();
    planes.brush = plane(zev::image_simple<1>(width, height));
    planes.ai_mask = plane(zev::image_simple<1>(width, height));
    planes.ai_shadow = plane(zev::image_simple<1>(width, height));
    for (int y = 0; y < height; ++y)
    {
        const unsigned char* from = image.constScanLine(y);
        unsigned char* red = planes.brush.scan_line(y);
        unsigned char* green = planes.ai_mask.scan_line(y);
        unsigned char* blue = planes.ai_shadow.scan_line(y);
        for (int x = 0; x < width; ++x, from += step)
        {
            red[x] = from[r];
            green[x] = from[g];
            blue[x] = from[b];
        }
    }
}
// The planes of an 8-bit grey or colour file, read by libpng into them
// (in the decoder process, when there is one) with no picture in between.
bool straight_planes(const QByteArray& png, const QString& name, side_file_planes& planes)
{
    bool out_of_memory = false;
    const zev::png_plane_places places = [&](int width, int height, int count, unsigned char** into) {
        plane* kept[] = {&planes.brush, &planes.ai_mask, &planes.ai_shadow};
        try
        {
            for (int i = 0; i < count; ++i)
            {
                *kept[i] = plane(zev::image_simple<1>(width, height));
                into[i] = kept[i]->scan_line(0);
            }
        }
        catch (const std::bad_alloc&)
        {
            // Not thrown through the PNG library: raised again once it is done.
            out_of_memory = true;
            return false;
        }
        return true;
    };
    bool decoded = false;
    if (!zev::decoder::load_png_planes(png, name, places, decoded))
        decoded = zev::read_png_planes(png, places);
    if (out_of_memory)
        throw std::bad_alloc();
    return decoded;
}
}  // namespace

std::optional<std::string> plain_side_file_description(const QByteArray& bytes)
{
    QBuffer device;
    device.setData(bytes);
    if (!device.open(QIODevice::ReadOnly))
        return std::nullopt;
    std::optional<std::string> found;
    std::optional<QByteArray> xmp;
    bool plain = true;
    const bool walked = zev::for_each_png_chunk(device, [&](const zev::png_chunk& chunk) {
        if (!zev::is_png_text_chunk(chunk))
            return true;
        if (!device.seek(chunk.data_offset()))
        {
            plain = false;
            return false;
        }
        const QByteArray data = device.read(chunk.length);
        const int keyword_end = data.indexOf('\0');
        const QByteArray keyword = data.left(keyword_end);
        // The XMP packet (the fingerprint's) may hold the description too;
        // a compressed packet, a second one, and compressed or a second text
        // are the metadata tool's to tell.
        if (keyword == "XML:com.adobe.xmp")
        {
            const int compressed_at = keyword_end + 1;
            if (chunk.type != "iTXt" || data.size() <= compressed_at || data.at(compressed_at) != 0 ||
                xmp.has_value())
                plain = false;
            else
                xmp = data.mid(compressed_at);
        }
        else if (keyword == "Description" && (chunk.type != "tEXt" || found.has_value()))
            plain = false;
        else if (keyword == "Description" && chunk.type == "tEXt")
        {
            const QByteArray text = data.mid(keyword_end + 1);
            for (const char c : text)
                if (c < 0x20 || c > 0x7e)
                    plain = false;
            found = std::string(text.constData(), std::size_t(text.size()));
        }
        return plain;
    });
    if (!walked || !plain || !found)
        return std::nullopt;
    // Dublin Core in the packet may hold a description, which the metadata
    // tool writes beside the text: it must be the one default-language
    // entry with the same text.
    if (xmp && xmp->contains("http://purl.org/dc/elements/1.1/"))
    {
        const int open = xmp->indexOf("<dc:description>");
        const int close = xmp->indexOf("</dc:description>");
        if (open < 0 || close < open || xmp->indexOf("<dc:description>", open + 1) >= 0 ||
            xmp->contains("<dc:description/>"))
            return std::nullopt;
        const QByteArray entries = xmp->mid(open, close - open);
        const QByteArray entry = "<rdf:li xml:lang='x-default'>" + QByteArray::fromStdString(*found) + "</rdf:li>";
        if (entries.count("<rdf:li") != 1 || !entries.contains(entry))
            return std::nullopt;
    }
    return found;
}

std::optional<side_file_planes> read_side_file_planes(const QString& path, QSize photo_size, planes_size rule,
                                                      QString& refusal)
{
    zev::timer timer("read_side_file_planes");
    QByteArray bytes;
    zev::load_refusal unreadable;
    if (!zev::read_picture_file_aside(path, bytes, unreadable))
    {
        refusal = unreadable.sentence;
        return std::nullopt;
    }
    const std::optional<zev::png_pixel_stream> pixels = zev::png_pixels_only(bytes, refusal);
    std::optional<std::string> description = plain_side_file_description(bytes);
    bytes.clear();
    timer.checkpoint("read the file");
    if (!pixels)
        return std::nullopt;
    const bool fits = rule == planes_size::the_photos
                          ? qint64(pixels->width) == photo_size.width() && qint64(pixels->height) == photo_size.height()
                          : qint64(pixels->width) * pixels->height <= qint64(photo_size.width()) * photo_size.height();
    if (!photo_size.isEmpty() && !fits)
    {
        refusal = QStringLiteral("Its planes are %1 x %2 pixels, its photo %3 x %4.")
                      .arg(pixels->width)
                      .arg(pixels->height)
                      .arg(photo_size.width())
                      .arg(photo_size.height());
        return std::nullopt;
    }
    side_file_planes planes;
    if (zev::png_plane_count(pixels->bytes) > 0)
    {
        if (!straight_planes(pixels->bytes, path, planes))
        {
            refusal = QStringLiteral("Its planes cannot be decoded.");
            return std::nullopt;
        }
        timer.checkpoint("planes");
    }
    else
    {
        const QImage image = zev::read_qimage(pixels->bytes, path);
        timer.checkpoint("decoded");
        if (image.isNull())
        {
            refusal = QStringLiteral("Its planes cannot be decoded.");
            return std::nullopt;
        }
        if (image.depth() >= 8 && image.depth() < 16)
            planes.brush = grey_plane(image);
        else
            colour_planes(image, planes);
        timer.checkpoint("planes");
    }
    if (planes.brush.empty())
    {
        refusal = QStringLiteral("Its planes cannot be decoded.");
        return std::nullopt;
    }
    planes.description = std::move(description);
    return planes;
}
}  // namespace vel
