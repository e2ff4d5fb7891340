#include "toolkit/image/picture_layout.h"

#include <algorithm>
#include <optional>

#include "toolkit/core/png_chunks.h"
#include "toolkit/image/picture_header.h"
#include "toolkit/image/tiff_page.h"

namespace zev
{
namespace
{
// A critical chunk of a kind no decoder knows is refused by the decoder; up
// to this size it is given to it, so that the decoder says so.
constexpr uint64_t most_unknown_critical_bytes = uint64_t(64) << 10;
// More chunks than a picture of the largest size written in chunks of a few
// hundred bytes: a file of empty chunks would otherwise cost minutes.
constexpr uint64_t most_png_chunks = uint64_t(1) << 20;

uint64_t big_endian_value(const QByteArray& bytes, int at, int count)
{
    uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

uint64_t add_saturated(uint64_t a, uint64_t b)
{
    uint64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
}

uint64_t multiply_saturated(uint64_t a, uint64_t b)
{
    uint64_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? UINT64_MAX : product;
}

// The most bytes the compressed rows of a PNG of this header can take: its
// filtered rows (a filter byte each; an interlaced picture's seven passes
// add at most two bytes a row each), deflate's stored blocks at their
// smallest reasonable size and a margin.
uint64_t most_compressed_pixel_bytes(const QByteArray& header)
{
    const uint64_t width = big_endian_value(header, 0, 4);
    const uint64_t height = big_endian_value(header, 4, 4);
    const uint64_t depth = static_cast<unsigned char>(header[8]);
    const int colour_type = static_cast<unsigned char>(header[9]);
    const uint64_t channels = colour_type == 2 ? 3 : colour_type == 4 ? 2 : colour_type == 6 ? 4 : 1;
    const uint64_t row = add_saturated(multiply_saturated(multiply_saturated(width, depth), channels) / 8, 2);
    uint64_t rows = multiply_saturated(row, height);
    if (header[12] != 0)
        rows = add_saturated(rows, multiply_saturated(height, 14));
    return add_saturated(add_saturated(rows, rows / 8), uint64_t(1) << 20);
}

// The most bytes an ancillary chunk of a kind with a fixed or small size
// holds; 0 for the kinds that are metadata of any size.
uint64_t ancillary_limit(const QByteArray& type)
{
    static const struct
    {
        const char* type;
        uint64_t most;
    } limits[] = {{"tRNS", 256}, {"gAMA", 4}, {"cHRM", 32}, {"sRGB", 1}, {"pHYs", 9}, {"sBIT", 4},
                  {"bKGD", 6},   {"hIST", 512}, {"tIME", 7}, {"oFFs", 9}, {"iCCP", most_png_profile_bytes}};
    for (const auto& limit : limits)
        if (type == limit.type)
            return limit.most;
    return 0;
}

void keep_range(std::vector<file_range>& kept, uint64_t offset, uint64_t length)
{
    if (!kept.empty() && kept.back().offset + kept.back().length == offset)
        kept.back().length += length;
    else
        kept.push_back({offset, length});
}

}  // namespace

picture_layout png_layout(const read_at& read, uint64_t file_size)
{
    picture_layout layout;
    keep_range(layout.kept, 0, 8);  // the signature
    uint64_t chunks = 0;
    uint64_t most_pixel_bytes = 0;
    uint64_t pixel_bytes = 0;
    uint64_t metadata_bytes = 0;
    QString size_text;
    const auto refuse = [&layout](const QString& why) {
        layout.refusal = why;
        return false;
    };
    const png_walk walk = walk_png_chunks(read, file_size, [&](const png_chunk& chunk) {
        if (++chunks > most_png_chunks)
            return refuse(QStringLiteral("It holds more than %1 chunks.").arg(most_png_chunks));
        const uint64_t at = uint64_t(chunk.offset);
        const uint64_t length = chunk.length;
        const QByteArray& type = chunk.type;
        const QString name = QString::fromLatin1(type);
        const uint64_t whole = 12 + length;
        const bool critical = type[0] >= 'A' && type[0] <= 'Z';
        if (chunks == 1)
        {
            if (type != "IHDR" || length != 13)
                return refuse(QStringLiteral("It does not start with a PNG header chunk."));
            const QByteArray header = read(chunk.data_offset(), 13);
            if (header.size() != 13)
                return refuse(QStringLiteral("It does not start with a PNG header chunk."));
            most_pixel_bytes = most_compressed_pixel_bytes(header);
            const uint64_t width = big_endian_value(header, 0, 4);
            const uint64_t height = big_endian_value(header, 4, 4);
            size_text = QStringLiteral("%1 x %2").arg(width).arg(height);
            keep_range(layout.kept, at, whole);
            // A header that claims more pixels than a picture may have is
            // refused on the header alone: nothing more of it is read.
            const QString too_many = pixel_count_refusal(width, height);
            if (!too_many.isEmpty())
            {
                layout.kind = load_error::too_large;
                return refuse(too_many);
            }
        }
        else if (type == "IDAT")
        {
            pixel_bytes += length;
            if (pixel_bytes > most_pixel_bytes)
                return refuse(QStringLiteral("Its compressed pixels pass %1 bytes, more than its %2 pixels can need.")
                                  .arg(most_pixel_bytes)
                                  .arg(size_text));
            keep_range(layout.kept, at, whole);
        }
        else if (type == "IEND" || type == "PLTE" || critical)
        {
            const uint64_t most = type == "IEND" ? 0 : type == "PLTE" ? 768 : most_unknown_critical_bytes;
            if (length > most)
                return refuse(QStringLiteral("Its %1 chunk claims %2 bytes, more than a chunk of its kind holds.")
                                  .arg(name)
                                  .arg(length));
            keep_range(layout.kept, at, whole);
        }
        else if (const uint64_t most = ancillary_limit(type); most > 0)
        {
            if (length <= most)
                keep_range(layout.kept, at, whole);
        }
        else if (length <= most_png_metadata_chunk_bytes && metadata_bytes + length <= most_png_metadata_bytes)
        {
            metadata_bytes += length;
            keep_range(layout.kept, at, whole);
        }
        return true;
    });
    const uint64_t at = uint64_t(walk.at.offset);
    switch (walk.stop)
    {
    case png_walk_stop::not_png:
        return picture_layout();
    case png_walk_stop::ended:
    case png_walk_stop::short_tail:  // no IEND: the decoder says what it makes of the rest
        return layout;
    case png_walk_stop::visitor:
        break;  // its refusal is set
    case png_walk_stop::no_chunk:
        layout.refusal = QStringLiteral("Its bytes at %1 are no PNG chunk.").arg(at);
        break;
    case png_walk_stop::overlong:
    {
        const uint64_t left = file_size > at + 8 ? file_size - at - 8 : 0;
        layout.refusal = QStringLiteral("Its %1 chunk at byte %2 claims %3 bytes, more than the %4 bytes the file "
                                        "holds after it.")
                             .arg(QString::fromLatin1(walk.at.type))
                             .arg(at)
                             .arg(walk.at.length)
                             .arg(left >= 4 ? left - 4 : 0);
        break;
    }
    }
    layout.kept.clear();
    return layout;
}

picture_layout tiff_layout(const read_at& read, uint64_t file_size)
{
    picture_layout layout;
    const std::optional<tiff_page> page = read_tiff_page(read, file_size);
    if (!page)
        return layout;
    if (!page->refusal.isEmpty())
    {
        layout.refusal = page->refusal;
        return layout;
    }
    // Its first page's header is weighed as the header check weighs it
    // after a read: a page the check refuses is not read at all.
    picture_claim claim;
    claim.width = page->width;
    claim.height = page->height;
    claim.bits_per_pixel = tiff_decoded_bits_per_pixel(*page);
    claim.freeimage_type = tiff_decoded_type(*page);
    claim.least_file_bytes = least_tiff_file_bytes(*page);
    const load_refusal refused = claim_refusal(claim, file_size);
    if (refused.kind != load_error::none)
    {
        layout.kind = refused.kind;
        layout.refusal = refused.sentence;
        return layout;
    }
    const uint64_t reach = std::min(page->reach(), file_size);
    // What a page of its size can need at most, as for the formats read
    // from their start (picture_file.h).
    if (reach > tiff_reach_bound(*page))
    {
        layout.refusal = tiff_reach_refusal(*page, reach);
        return layout;
    }
    layout.kept.push_back({0, reach});
    return layout;
}
}  // namespace zev
