#include "toolkit/image/tiff_page.h"

#include <algorithm>

#include <FreeImage.h>

#include "toolkit/image/picture_file.h"
#include "toolkit/image/tiff_directory.h"

namespace zev
{
namespace
{
// The decoder's own sanity limit on a directory's entries.
constexpr uint64_t most_page_entries = 4096;
// A strip list longer than this is no page's.
constexpr uint64_t most_page_strips = uint64_t(1) << 22;
// The decoder reads a strip or tile that claims more than this whole; past
// it, no more than ten times the strip's or tile's rows and 4096 bytes.
constexpr uint64_t strip_claim_believed = uint64_t(1) << 20;

uint64_t divided_up(uint64_t a, uint64_t b) { return a / b + (a % b != 0 ? 1 : 0); }

uint64_t bytes_of_bits(uint64_t bits) { return divided_up(bits, 8); }

const char* tag_name(uint64_t tag)
{
    switch (tag)
    {
    case 256: return "ImageWidth";
    case 257: return "ImageLength";
    case 273: return "StripOffsets";
    case 324: return "TileOffsets";
    default: return "";
    }
}

// The entries whose values the decoder needs to read the page's pixels:
// they are kept whatever their size, as the pixels are.
bool pixel_entry(uint64_t tag)
{
    switch (tag)
    {
    case 258:  // BitsPerSample
    case 273:  // StripOffsets
    case 279:  // StripByteCounts
    case 320:  // ColorMap
    case 324:  // TileOffsets
    case 325:  // TileByteCounts
    case 338:  // ExtraSamples
    case 339:  // SampleFormat
    case 347:  // JPEGTables
    case 519:  // JPEGQTables
    case 520:  // JPEGDCTables
    case 521:  // JPEGACTables
    case 529:  // YCbCrCoefficients
    case 530:  // YCbCrSubSampling
    case 532:  // ReferenceBlackWhite
        return true;
    default:
        return false;
    }
}

// The bytes of `rows` rows of `width` pixels of one plane of the page as
// the decoder reads them. Uncompressed YCbCr pixels lie in blocks of
// subsampled pixels: each block's luma samples and its two chroma samples.
uint64_t plane_rows_bytes(const tiff_page& page, uint64_t width, uint64_t rows)
{
    if (page.subsampling_across > 1 || page.subsampling_down > 1)
    {
        const uint64_t block_samples = page.subsampling_across * page.subsampling_down + 2;
        const uint64_t block_row_bits = product_or_top(
            product_or_top(divided_up(width, page.subsampling_across), block_samples), page.bits_per_sample);
        return product_or_top(bytes_of_bits(block_row_bits), divided_up(rows, page.subsampling_down));
    }
    const uint64_t sample_bits =
        product_or_top(page.bits_per_sample, page.planar ? 1 : page.samples_per_pixel);
    return product_or_top(bytes_of_bits(product_or_top(width, sample_bits)), rows);
}

tiff_page page_refused(const QString& why)
{
    tiff_page page;
    page.refusal = why;
    return page;
}
}  // namespace

std::optional<tiff_page> read_tiff_page(const read_at& read, uint64_t file_size, tiff_walk walk)
{
    bool unsound = false;
    const std::optional<tiff_directory_reader> reader =
        tiff_directory_reader::of(read, file_size, read(0, 16), unsound);
    if (unsound)
        return page_refused(QStringLiteral("Its BigTIFF header is not of 8-byte offsets."));
    if (!reader)
        return std::nullopt;
    const tiff_directory_reader& file = *reader;
    const bool big = file.big();
    const uint64_t directory = file.first_directory();
    const std::optional<uint64_t> entries = file.entries_at(directory);
    const uint64_t directory_end = file.directory_end(directory, entries.value_or(0));
    if (!entries || *entries == 0 || directory_end > file_size)
        return page_refused(QStringLiteral("Its first page's directory at byte %1 is not within its %2 bytes.")
                                .arg(directory)
                                .arg(file_size));
    if (*entries > most_page_entries)
        return page_refused(QStringLiteral("Its first page's directory claims %1 entries, more than a page has.")
                                .arg(*entries));
    const QByteArray table = read(directory + uint64_t(file.count_field_bytes()), *entries * file.entry_bytes());
    if (uint64_t(table.size()) != *entries * file.entry_bytes())
        return page_refused(QStringLiteral("Its first page's directory cannot be read."));

    std::vector<tiff_directory_entry> listed;
    listed.reserve(*entries);
    for (uint64_t i = 0; i < *entries; ++i)
        listed.push_back(file.entry(table, i, directory));
    // A tag given twice counts once: its first entry.
    const auto find = [&listed](uint64_t tag) -> const tiff_directory_entry* {
        for (const tiff_directory_entry& e : listed)
            if (e.tag == tag)
                return &e;
        return nullptr;
    };
    // The decoder takes a size only from one whole number.
    const auto dimension = [&](uint64_t tag, uint64_t& into) -> QString {
        const tiff_directory_entry* e = find(tag);
        const QString name = QString::fromLatin1(tag_name(tag));
        if (e == nullptr)
            return QStringLiteral("Its first page has no %1 entry.").arg(name);
        if (!tiff_whole_number_type(e->type))
            return QStringLiteral("Its first page's %1 entry is of type %2, not a whole number.")
                .arg(name)
                .arg(e->type);
        if (e->count != 1)
            return QStringLiteral("Its first page's %1 entry holds %2 values, not one.").arg(name).arg(e->count);
        const std::optional<uint64_t> value = file.first_value(*e);
        if (!value || *value > UINT32_MAX)
            return QStringLiteral("Its first page's %1 entry holds no size.").arg(name);
        into = *value;
        return {};
    };
    tiff_page page;
    for (const uint64_t tag : {uint64_t(256), uint64_t(257)})
        if (const QString why = dimension(tag, tag == 256 ? page.width : page.height); !why.isEmpty())
            return page_refused(why);
    if (page.width == 0 || page.height == 0)
        return page_refused(QStringLiteral("Its first page claims a picture of %1 x %2 pixels.")
                                .arg(page.width)
                                .arg(page.height));
    // The other numbers of the page: their first value, as the decoder
    // takes a value given once per sample.
    const auto number_of = [&](uint64_t tag, uint64_t otherwise) {
        const tiff_directory_entry* e = find(tag);
        const std::optional<uint64_t> value = e != nullptr ? file.first_value(*e) : std::nullopt;
        return value.value_or(otherwise);
    };
    page.bits_per_sample = std::max<uint64_t>(number_of(258, 1), 1);
    page.samples_per_pixel = std::max<uint64_t>(number_of(277, 1), 1);
    page.sample_format = number_of(339, 1);
    page.compression = number_of(259, 1);
    page.photometric = number_of(262, 1);
    page.planar = number_of(284, 1) == 2;
    // YCbCr pixels stored as they are (not through a JPEG decoder, which
    // gives them whole) are subsampled, by 2 x 2 unless the page says.
    if (page.photometric == 6 && !page.planar && page.samples_per_pixel == 3 && page.compression != 6 &&
        page.compression != 7)
    {
        const tiff_directory_entry* e = find(530);
        const auto factor = [](uint64_t f) { return f == 1 || f == 2 || f == 4 ? f : 1; };
        page.subsampling_across = 2;
        page.subsampling_down = 2;
        if (e != nullptr && e->count >= 2 && e->type == 3 && e->inline_value)
        {
            page.subsampling_across = factor(file.number(e->field, 0, 2));
            page.subsampling_down = factor(file.number(e->field, 2, 2));
        }
    }

    // Where the pixels lie: tiles when the page gives a tile size, else
    // strips of rows (counted together as strips below).
    const bool tiled = find(322) != nullptr || find(323) != nullptr;
    const uint64_t planes = page.planar ? page.samples_per_pixel : 1;
    uint64_t strips = 0;
    uint64_t strip_bytes = 0;  // of one strip's or tile's rows, uncompressed
    if (tiled)
    {
        const uint64_t tile_width = number_of(322, 0);
        const uint64_t tile_length = number_of(323, 0);
        if (tile_width == 0 || tile_length == 0)
            return page_refused(QStringLiteral("Its first page's tiles have no size."));
        const uint64_t across = divided_up(page.width, tile_width);
        const uint64_t down = divided_up(page.height, tile_length);
        strips = product_or_top(product_or_top(across, down), planes);
        strip_bytes = plane_rows_bytes(page, tile_width, tile_length);
    }
    else
    {
        uint64_t rows = number_of(278, page.height);
        rows = rows == 0 ? page.height : std::min(rows, page.height);
        strips = product_or_top(divided_up(page.height, rows), planes);
        strip_bytes = plane_rows_bytes(page, page.width, rows);
    }
    if (strips > most_page_strips)
        return page_refused(
            QStringLiteral("Its first page claims %1 strips or tiles, more than a page has.").arg(strips));
    const uint64_t places_tag = tiled ? 324 : 273;
    const tiff_directory_entry* places_entry = find(places_tag);
    const tiff_directory_entry* stream = page.compression == 6 ? find(513) : nullptr;
    // An old-style JPEG page of one strip may give its pixels only as one
    // JPEG stream: the decoder reads that instead.
    const bool stream_alone = places_entry == nullptr && page.compression == 6 && !tiled && strips == 1;
    if (places_entry == nullptr && !stream_alone)
    {
        return page_refused(
            QStringLiteral("Its first page has no %1 entry.").arg(QString::fromLatin1(tag_name(places_tag))));
    }
    if (places_entry != nullptr && !tiff_whole_number_type(places_entry->type))
        return page_refused(QStringLiteral("Its first page's %1 entry is of type %2, not a whole number.")
                                .arg(QString::fromLatin1(tag_name(places_tag)))
                                .arg(places_entry->type));
    if (places_entry != nullptr && !file.readable(*places_entry, strips))
        return page_refused(QStringLiteral("Its first page's %1 cannot be read within its %2 bytes.")
                                .arg(QString::fromLatin1(tag_name(places_tag)))
                                .arg(file_size));
    const tiff_directory_entry* lengths_entry = find(tiled ? 325 : 279);
    if (lengths_entry != nullptr && !file.readable(*lengths_entry, strips))
        lengths_entry = nullptr;  // the decoder goes on without lengths
    if (walk == tiff_walk::numbers)
        return page;

    // The lists themselves may lie past what the picture can need: a page
    // that claims millions of strips for a few pixels is refused before
    // they are read.
    const uint64_t bound = tiff_reach_bound(page);
    for (const tiff_directory_entry* list : {places_entry, lengths_entry})
    {
        if (list == nullptr || list->inline_value)
            continue;
        const uint64_t list_end =
            sum_or_top(list->value_at, product_or_top(tiff_type_bytes(list->type), std::min(list->count, strips)));
        if (list_end > bound)
            return page_refused(tiff_reach_refusal(page, list_end));
    }

    // What the decoder reads of each strip or tile: the rows of an
    // uncompressed one whatever its count says; of a compressed one its
    // count, bounded as the decoder bounds it, or without a count the rest
    // of the file so bounded.
    const uint64_t compressed_most = sum_or_top(product_or_top(strip_bytes, 10), 4096);
    if (places_entry != nullptr)
    {
        tiff_list_reader places(file, *places_entry, strips);
        std::optional<tiff_list_reader> lengths;
        if (lengths_entry != nullptr)
            lengths.emplace(file, *lengths_entry, strips);
        for (uint64_t k = 0; k < std::min(places_entry->count, strips); ++k)
        {
            const std::optional<uint64_t> at = places.next();
            if (!at)
                return page_refused(QStringLiteral("Its first page's %1 cannot be read within its %2 bytes.")
                                        .arg(QString::fromLatin1(tag_name(places_tag)))
                                        .arg(file_size));
            const std::optional<uint64_t> claimed = lengths ? lengths->next() : std::nullopt;
            if (*at >= file_size)
                continue;
            uint64_t length = 0;
            if (page.compression == 1)
                length = strip_bytes;
            else if (claimed)
                length = *claimed > strip_claim_believed ? std::min(*claimed, compressed_most) : *claimed;
            else
                length = compressed_most;
            length = std::min(length, file_size - *at);
            if (length > 0)
                page.pixels_end = std::max(page.pixels_end, *at + length);
        }
    }
    // A JPEG stream of the old kind, given whole by its place and length,
    // and its tables, each given by its place.
    if (stream != nullptr)
    {
        const uint64_t at = file.first_value(*stream).value_or(file_size);
        const tiff_directory_entry* length_entry = find(514);
        const uint64_t claimed = length_entry != nullptr ? file.first_value(*length_entry).value_or(0) : 0;
        const uint64_t most = sum_or_top(product_or_top(strip_bytes, product_or_top(strips, 10)), 4096);
        if (at < file_size)
            page.pixels_end = std::max(page.pixels_end, at + std::min({claimed > 0 ? claimed : most, most,
                                                                        file_size - at}));
    }
    if (page.compression == 6)
    {
        // A quantisation table is 64 bytes; a Huffman table 16 counts and
        // at most 256 values.
        for (const uint64_t tag : {uint64_t(519), uint64_t(520), uint64_t(521)})
        {
            const tiff_directory_entry* tables = find(tag);
            if (tables == nullptr || !file.readable(*tables, page.samples_per_pixel))
                continue;
            const uint64_t table_bytes = tag == 519 ? 64 : 16 + 256;
            tiff_list_reader places(file, *tables, page.samples_per_pixel);
            for (std::optional<uint64_t> at = places.next(); at; at = places.next())
                if (*at < file_size)
                    page.pixels_end = std::max(page.pixels_end, *at + std::min(table_bytes, file_size - *at));
        }
    }

    // The directory, the values the pixels need, and metadata up to its
    // bound, in the directory's order.
    page.structure_end = std::max<uint64_t>(big ? 16 : 8, directory_end);
    uint64_t metadata = 0;
    // Out-of-line values of an entry: kept when the pixels need them, or
    // while the metadata stays within its bound.
    const auto keep_values = [&](const tiff_directory_entry& e, uint64_t bytes, bool needed) {
        if (e.inline_value || tiff_type_bytes(e.type) == 0 || sum_or_top(e.value_at, bytes) > file_size)
            return;
        if (!needed)
        {
            if (sum_or_top(metadata, bytes) > most_tiff_metadata_bytes)
                return;
            metadata += bytes;
        }
        page.structure_end = std::max(page.structure_end, e.value_at + bytes);
    };
    for (const tiff_directory_entry& e : listed)
    {
        const bool strip_list = &e == places_entry || &e == lengths_entry;
        keep_values(e, strip_list ? product_or_top(tiff_type_bytes(e.type), std::min(e.count, strips)) : e.bytes,
                    strip_list || pixel_entry(e.tag));
    }
    // The Exif and GPS directories the decoder reads the page's tags from:
    // their tables and their values (an exposure time, a position) within
    // the metadata's bound.
    for (const uint64_t tag : {uint64_t(34665), uint64_t(34853)})
    {
        const tiff_directory_entry* e = find(tag);
        if (e == nullptr || e->count != 1)
            continue;
        const uint64_t at = file.first_value(*e).value_or(file_size);
        const std::optional<uint64_t> count = file.entries_at(at);
        if (!count || *count > most_page_entries || file.directory_end(at, *count) > file_size)
            continue;
        page.structure_end = std::max(page.structure_end, file.directory_end(at, *count));
        const QByteArray sub_table = read(at + uint64_t(file.count_field_bytes()), *count * file.entry_bytes());
        if (uint64_t(sub_table.size()) != *count * file.entry_bytes())
            continue;
        for (uint64_t i = 0; i < *count; ++i)
        {
            const tiff_directory_entry value = file.entry(sub_table, i, at);
            keep_values(value, value.bytes, false);
        }
    }
    return page;
}

uint64_t tiff_reach_bound(const tiff_page& page)
{
    return max_picture_file_bytes(product_or_top(page.width, page.height));
}

QString tiff_reach_refusal(const tiff_page& page, uint64_t reach)
{
    return QStringLiteral("Its first page's data reach byte %1, farther than a picture of %2 x %3 pixels can need "
                          "(%4 bytes).")
        .arg(reach)
        .arg(page.width)
        .arg(page.height)
        .arg(tiff_reach_bound(page));
}

uint64_t least_tiff_file_bytes(const tiff_page& page)
{
    if (page.compression != 1)
        return 0;
    return product_or_top(plane_rows_bytes(page, page.width, page.height),
                          page.planar ? page.samples_per_pixel : 1);
}

int tiff_decoded_type(const tiff_page& page)
{
    // As the image library's header load gives it: a second sample of grey
    // widens 16-bit grey to 32 bits, and CMYK is held as four samples until
    // the pixels are converted.
    const uint64_t bits = page.bits_per_sample;
    const uint64_t samples = page.samples_per_pixel;
    const bool floating = page.sample_format == 3;
    const bool signed_samples = page.sample_format == 2;
    if (bits == 16 && !floating)
    {
        switch (samples)
        {
        case 1: return signed_samples ? FIT_INT16 : FIT_UINT16;
        case 2: return FIT_UINT32;
        case 3: return FIT_RGB16;
        default: return FIT_RGBA16;
        }
    }
    if (bits == 32 && floating)
        return samples >= 4 ? FIT_RGBAF : samples == 3 ? FIT_RGBF : FIT_FLOAT;
    if (bits == 32 && samples == 1)
        return signed_samples ? FIT_INT32 : FIT_UINT32;
    if (bits == 64 && floating && samples == 1)
        return FIT_DOUBLE;
    return FIT_BITMAP;
}

unsigned tiff_decoded_bits_per_pixel(const tiff_page& page)
{
    switch (tiff_decoded_type(page))
    {
    case FIT_UINT16: case FIT_INT16: return 16;
    case FIT_RGB16: return 48;
    case FIT_RGBA16: return 64;
    case FIT_FLOAT: case FIT_UINT32: case FIT_INT32: return 32;
    case FIT_DOUBLE: return 64;
    case FIT_RGBF: return 96;
    case FIT_RGBAF: return 128;
    default: break;
    }
    // Grey and palette pages keep their depth, and 8-bit grey keeps it
    // beside an alpha sample; three 8-bit samples make 24 bits; anything
    // else (RGBA, CMYK) 32.
    if (page.samples_per_pixel == 1 && page.bits_per_sample <= 8)
        return unsigned(page.bits_per_sample);
    if (page.bits_per_sample == 8 && page.samples_per_pixel == 2)
        return 8;
    if (page.bits_per_sample == 8 && page.samples_per_pixel == 3)
        return 24;
    return 32;
}
}  // namespace zev
