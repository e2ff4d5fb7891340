// The parts of a PNG that FreeImage's reader of this build misses, read from
// the chunks of the bytes it decoded.
#include <cstdint>

#include <QBuffer>

#include "toolkit/core/png_chunks.h"
#include "toolkit/image/decode_fallback_impl.h"

namespace zev::decode_fallback
{
namespace
{
// The largest colour profile read from an iCCP chunk; real profiles, even
// those with large lookup tables, take a few MiB.
constexpr uint64_t max_png_profile_bytes = 16 * 1024 * 1024;

constexpr int png_grey = 0;

bool holds_profile(FIBITMAP* bitmap)
{
    const FIICCPROFILE* profile = FreeImage_GetICCProfile(bitmap);
    return profile != nullptr && profile->data != nullptr && profile->size > 0;
}

// FreeImage's transparency table marks the grey value as stored, while the
// pixels hold it spread over 0 to 255.
void mark_expanded_grey_transparent(FIBITMAP* bitmap, int bit_depth, unsigned transparent_grey)
{
    if (FreeImage_GetImageType(bitmap) != FIT_BITMAP || FreeImage_GetBPP(bitmap) != 8)
        return;
    const unsigned top = (1u << bit_depth) - 1;
    BYTE table[256];
    for (BYTE& alpha : table)
        alpha = 255;
    if (transparent_grey <= top)
        table[transparent_grey * 255 / top] = 0;
    FreeImage_SetTransparencyTable(bitmap, table, 256);
}
}  // namespace

void complete_png(FIBITMAP* bitmap, const QByteArray& data)
{
    QBuffer stream;
    stream.setData(data);
    if (!stream.open(QIODevice::ReadOnly))
        return;
    int bit_depth = 0;
    int colour_type = -1;
    bool has_grey_transparency = false;
    unsigned transparent_grey = 0;
    for_each_png_chunk(stream, [&](const png_chunk& chunk) {
        if (chunk.type == "IHDR" && chunk.length >= 10 && stream.seek(chunk.data_offset() + 8))
        {
            const QByteArray depth_and_type = stream.read(2);
            if (depth_and_type.size() == 2)
            {
                bit_depth = static_cast<unsigned char>(depth_and_type[0]);
                colour_type = static_cast<unsigned char>(depth_and_type[1]);
            }
        }
        else if (chunk.type == "tRNS" && chunk.length == 2 && stream.seek(chunk.data_offset()))
        {
            const QByteArray grey = stream.read(2);
            if (grey.size() == 2)
            {
                has_grey_transparency = true;
                transparent_grey = unsigned(static_cast<unsigned char>(grey[0])) << 8 | static_cast<unsigned char>(grey[1]);
            }
        }
        // Both chunks come before the pixels.
        return chunk.type != "IDAT";
    });
    if (colour_type == png_grey && bit_depth < 8 && has_grey_transparency)
        mark_expanded_grey_transparent(bitmap, bit_depth, transparent_grey);
    if (!holds_profile(bitmap))
    {
        QByteArray profile = png_icc_profile(stream, max_png_profile_bytes);
        if (!profile.isEmpty())
            FreeImage_CreateICCProfile(bitmap, profile.data(), long(profile.size()));
    }
}
}  // namespace zev::decode_fallback
