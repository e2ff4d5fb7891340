/*
 * Converts ARGB32 pictures from one screen's colours to another's through a table with one entry
 * for each 24-bit colour. A transform, such as one from create_display_transform, is run over the
 * whole table by build_colour_table; convert_through_table then needs only the filled table, not
 * the transform. The caller owns the table and the output picture. Both passes are split into
 * bands, each writing only its own rows.
 */
#include "src/views/display_colour.h"

#include <cstdint>
#include <cstring>

#include <QRect>

#include "toolkit/image/image_threaded_process.h"

namespace views
{
namespace
{
// 4096 * 4096 is 2^24, so the square cut into bands has exactly one cell for each of the
// colour_table_entries. The two constants must change together.
constexpr int table_width = 4096;
}  // namespace

void build_colour_table(std::vector<zev::pixel_argb>& table, cmsHTRANSFORM transform)
{
    table.resize(colour_table_entries);
    zev::pixel_argb* entries = table.data();
    // Bands of whole lines of 4096 entries; each fills and converts its own.
    zev::image_threaded_process<0>(QRect(0, 0, table_width, table_width), [entries, transform](QRect band) {
        const int64_t first = static_cast<int64_t>(band.top()) * table_width;
        const int64_t count = static_cast<int64_t>(band.height()) * table_width;
        auto* words = reinterpret_cast<uint32_t*>(entries + first);
        for (int64_t i = 0; i < count; ++i)
            words[i] = 0xFF000000u + static_cast<uint32_t>(first + i);
        // Works in place over the identity colours just written. The plane strides are 0 because
        // BGRA pixels are interleaved.
        if (transform != nullptr)
            cmsDoTransformLineStride(transform, words, words, table_width, static_cast<cmsUInt32Number>(band.height()),
                                     4 * table_width, 4 * table_width, 0, 0);
    });
}

zev::colour_transforms::shared_transform create_display_transform(cmsHPROFILE from, cmsHPROFILE to)
{
    // BGRA pixels need RGB profiles on both sides (a grey or CMYK profile
    // would only make Little CMS report an error).
    if (from == nullptr || to == nullptr || cmsGetColorSpace(from) != cmsSigRgbData ||
        cmsGetColorSpace(to) != cmsSigRgbData)
        return nullptr;
    using namespace zev::colour_transforms;
    return shared({profile_bytes(from), profile_bytes(to), TYPE_BGRA_8, TYPE_BGRA_8, INTENT_PERCEPTUAL,
                   cmsFLAGS_COPY_ALPHA | cmsFLAGS_NOCACHE})
        .transform;
}

void convert_through_table(const QImage& composed, QImage& out, const std::vector<zev::pixel_argb>& table)
{
    // source holds its own reference to the pixels, so if out shares them, the bits() call below
    // detaches out and the input stays intact.
    const QImage source = composed.format() == QImage::Format_ARGB32 ? composed
                                                                     : composed.convertToFormat(QImage::Format_ARGB32);
    if (out.size() != source.size() || out.format() != QImage::Format_ARGB32)
        out = QImage(source.size(), QImage::Format_ARGB32);
    if (source.isNull() || out.isNull())
        return;
    // The look-up index can reach 0xFFFFFF, past the end of a shorter table.
    if (table.size() != static_cast<size_t>(colour_table_entries))
    {
        for (int y = 0; y < source.height(); ++y)
            std::memcpy(out.scanLine(y), source.constScanLine(y), static_cast<size_t>(source.width()) * 4);
        return;
    }
    const auto* lut = reinterpret_cast<const uint32_t*>(table.data());
    QImage* target = &out;
    const QImage* input = &source;
    target->bits();  // detach here, never inside a band
    zev::image_threaded_process<0>(source.rect(), [lut, target, input](QRect band) {
        const int width = input->width();
        for (int y = band.top(); y <= band.bottom(); ++y)
        {
            const auto* in = reinterpret_cast<const uint32_t*>(input->constScanLine(y));
            auto* to = reinterpret_cast<uint32_t*>(target->scanLine(y));
            int x = 0;
            // Four pixels a step, the rest singly: a width of 10 takes x = 0 and 4 here, then 8
            // and 9 below. Pixel 0x80FF0000 reads entry 0xFF0000 and keeps its alpha 0x80.
            for (; x + 4 <= width; x += 4)
            {
                const uint32_t p0 = in[x], p1 = in[x + 1], p2 = in[x + 2], p3 = in[x + 3];
                to[x] = (p0 & 0xFF000000u) | (lut[p0 & 0x00FFFFFFu] & 0x00FFFFFFu);
                to[x + 1] = (p1 & 0xFF000000u) | (lut[p1 & 0x00FFFFFFu] & 0x00FFFFFFu);
                to[x + 2] = (p2 & 0xFF000000u) | (lut[p2 & 0x00FFFFFFu] & 0x00FFFFFFu);
                to[x + 3] = (p3 & 0xFF000000u) | (lut[p3 & 0x00FFFFFFu] & 0x00FFFFFFu);
            }
            for (; x < width; ++x)
                to[x] = (in[x] & 0xFF000000u) | (lut[in[x] & 0x00FFFFFFu] & 0x00FFFFFFu);
        }
    });
}
}  // namespace views
