// Planes of one byte a pixel written as an 8-bit grey or colour PNG. Each row
// takes the filter libpng would choose for it (the least sum of the filtered
// bytes taken as signed), and the rows are compressed in bands at once, each
// band primed with the 32 KiB of filtered rows before it and ended on a byte
// boundary, so that the bands joined are one zlib stream, as a parallel gzip
// joins its blocks: any PNG reader reads the file.
#include "toolkit/image/png_planes.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

#include <QRect>

#include <zlib.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "toolkit/core/threaded_process.h"

namespace zev
{
namespace
{
// The rows a band holds at the least: fewer would cost more in priming and
// waking threads than their compression takes.
constexpr int least_band_rows = 64;
// The least input a band is worth.
constexpr std::size_t least_band_bytes = std::size_t(1) << 20;
// Deflate's window: what a band is primed with.
constexpr std::size_t deflate_window = 32768;
// The largest IDAT chunk written.
constexpr std::size_t largest_idat = std::size_t(1) << 20;

enum : unsigned char
{
    filter_none = 0,
    filter_sub = 1,
    filter_up = 2,
    filter_average = 3,
    filter_paeth = 4,
    filter_count = 5
};

// A filtered byte's weight in libpng's choice of filter.
inline unsigned weight(unsigned char value)
{
    return value < 128 ? value : 256u - value;
}

// Paeth's predictor, written without branches so that the loop below
// runs on vectors.
inline int paeth_predictor(int left, int above, int above_left)
{
    const int to_left = std::abs(above - above_left);
    const int to_above = std::abs(left - above_left);
    const int to_above_left = std::abs(left + above - 2 * above_left);
    const int nearer = to_above <= to_above_left ? above : above_left;
    return to_left <= to_above && to_left <= to_above_left ? left : nearer;
}

// The five filters of the bytes [from, to) of a row, and the sums of their
// weights added to sums. raw[i - bpp] and above[i - bpp] are read from
// from >= bpp on; below it they count as 0.
void filter_bytes(const unsigned char* __restrict raw, const unsigned char* __restrict above, std::size_t from,
                  std::size_t to, std::size_t bpp, unsigned char* __restrict none, unsigned char* __restrict sub,
                  unsigned char* __restrict vertical, unsigned char* __restrict average,
                  unsigned char* __restrict paeth, unsigned* sums)
{
    unsigned sum_none = 0, sum_sub = 0, sum_up = 0, sum_average = 0, sum_paeth = 0;
    for (std::size_t i = from; i < to; ++i)
    {
        const int value = raw[i];
        const int up = above[i];
        const int left = from >= bpp ? raw[i - bpp] : 0;
        const int above_left = from >= bpp ? above[i - bpp] : 0;
        none[i] = static_cast<unsigned char>(value);
        sub[i] = static_cast<unsigned char>(value - left);
        vertical[i] = static_cast<unsigned char>(value - up);
        average[i] = static_cast<unsigned char>(value - ((left + up) >> 1));
        paeth[i] = static_cast<unsigned char>(value - paeth_predictor(left, up, above_left));
        sum_none += weight(none[i]);
        sum_sub += weight(sub[i]);
        sum_up += weight(vertical[i]);
        sum_average += weight(average[i]);
        sum_paeth += weight(paeth[i]);
    }
    sums[filter_none] += sum_none;
    sums[filter_sub] += sum_sub;
    sums[filter_up] += sum_up;
    sums[filter_average] += sum_average;
    sums[filter_paeth] += sum_paeth;
}

#ifdef __SSE2__
// Sixteen bytes' weights, as two sums in the halves of the result.
inline __m128i weight_sums(__m128i values)
{
    const __m128i zero = _mm_setzero_si128();
    return _mm_sad_epu8(_mm_min_epu8(values, _mm_sub_epi8(zero, values)), zero);
}

inline __m128i absolute_16(__m128i values)
{
    return _mm_max_epi16(values, _mm_sub_epi16(_mm_setzero_si128(), values));
}

// Where mask is set, if_set; elsewhere otherwise.
inline __m128i chosen(__m128i mask, __m128i if_set, __m128i otherwise)
{
    return _mm_or_si128(_mm_and_si128(mask, if_set), _mm_andnot_si128(mask, otherwise));
}

// Paeth's predictor of eight bytes widened to 16 bits, as paeth_predictor.
inline __m128i paeth_predictor_16(__m128i left, __m128i above, __m128i above_left)
{
    const __m128i to_left = absolute_16(_mm_sub_epi16(above, above_left));
    const __m128i to_above = absolute_16(_mm_sub_epi16(left, above_left));
    const __m128i to_above_left =
        absolute_16(_mm_sub_epi16(_mm_add_epi16(left, above), _mm_add_epi16(above_left, above_left)));
    const __m128i nearer = chosen(_mm_cmpgt_epi16(to_above, to_above_left), above_left, above);
    const __m128i not_left =
        _mm_or_si128(_mm_cmpgt_epi16(to_left, to_above), _mm_cmpgt_epi16(to_left, to_above_left));
    return chosen(not_left, nearer, left);
}

// filter_bytes from bpp on, sixteen bytes at a time; the same bytes and sums.
void filter_bytes_after_first(const unsigned char* __restrict raw, const unsigned char* __restrict above,
                              std::size_t from, std::size_t to, std::size_t bpp, unsigned char* __restrict none,
                              unsigned char* __restrict sub, unsigned char* __restrict vertical,
                              unsigned char* __restrict average, unsigned char* __restrict paeth, unsigned* sums)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi8(1);
    __m128i sum_none = zero, sum_sub = zero, sum_up = zero, sum_average = zero, sum_paeth = zero;
    std::size_t i = from;
    for (; i + 16 <= to; i += 16)
    {
        const auto load = [](const unsigned char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
        const auto store = [](unsigned char* at, __m128i values) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at), values);
        };
        const __m128i value = load(raw + i);
        const __m128i left = load(raw + i - bpp);
        const __m128i up = load(above + i);
        const __m128i above_left = load(above + i - bpp);
        // (left + up) >> 1: the rounded-up mean less the carry it rounded.
        const __m128i mean = _mm_sub_epi8(_mm_avg_epu8(left, up), _mm_and_si128(_mm_xor_si128(left, up), one));
        const __m128i predicted = _mm_packus_epi16(
            paeth_predictor_16(_mm_unpacklo_epi8(left, zero), _mm_unpacklo_epi8(up, zero),
                               _mm_unpacklo_epi8(above_left, zero)),
            paeth_predictor_16(_mm_unpackhi_epi8(left, zero), _mm_unpackhi_epi8(up, zero),
                               _mm_unpackhi_epi8(above_left, zero)));
        const __m128i by_sub = _mm_sub_epi8(value, left);
        const __m128i by_up = _mm_sub_epi8(value, up);
        const __m128i by_average = _mm_sub_epi8(value, mean);
        const __m128i by_paeth = _mm_sub_epi8(value, predicted);
        store(none + i, value);
        store(sub + i, by_sub);
        store(vertical + i, by_up);
        store(average + i, by_average);
        store(paeth + i, by_paeth);
        sum_none = _mm_add_epi64(sum_none, weight_sums(value));
        sum_sub = _mm_add_epi64(sum_sub, weight_sums(by_sub));
        sum_up = _mm_add_epi64(sum_up, weight_sums(by_up));
        sum_average = _mm_add_epi64(sum_average, weight_sums(by_average));
        sum_paeth = _mm_add_epi64(sum_paeth, weight_sums(by_paeth));
    }
    const auto total = [](__m128i halves) {
        return static_cast<unsigned>(_mm_cvtsi128_si32(halves)) +
               static_cast<unsigned>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(halves, halves)));
    };
    sums[filter_none] += total(sum_none);
    sums[filter_sub] += total(sum_sub);
    sums[filter_up] += total(sum_up);
    sums[filter_average] += total(sum_average);
    sums[filter_paeth] += total(sum_paeth);
    filter_bytes(raw, above, i, to, bpp, none, sub, vertical, average, paeth, sums);
}
#else
// filter_bytes from bpp on, where no vector unit is there to share it.
void filter_bytes_after_first(const unsigned char* __restrict raw, const unsigned char* __restrict above,
                              std::size_t from, std::size_t to, std::size_t bpp, unsigned char* __restrict none,
                              unsigned char* __restrict sub, unsigned char* __restrict vertical,
                              unsigned char* __restrict average, unsigned char* __restrict paeth, unsigned* sums)
{
    filter_bytes(raw, above, from, to, bpp, none, sub, vertical, average, paeth, sums);
}
#endif

// What a band's rows are filtered with: the row and the one above it
// interleaved from the planes, and a filtered row for each filter, its
// filter byte first.
class row_filter
{
public:
    const png_plane_rows* planes;
    int count;
    int width;
    std::size_t row_bytes;
    std::vector<unsigned char> above;
    std::vector<unsigned char> current;
    std::vector<unsigned char> filtered[filter_count];

    row_filter(const png_plane_rows* planes, int count, int width)
        : planes(planes), count(count), width(width), row_bytes(std::size_t(width) * std::size_t(count)),
          above(row_bytes), current(row_bytes)
    {
        for (std::vector<unsigned char>& row : filtered)
            row.resize(row_bytes + 1);
    }

    void interleave(int y, unsigned char* into) const
    {
        const auto row_of = [y](const png_plane_rows& plane) { return plane.first + plane.pitch * y; };
        if (count == 1)
        {
            std::memcpy(into, row_of(planes[0]), std::size_t(width));
            return;
        }
        const unsigned char* red = row_of(planes[0]);
        const unsigned char* green = row_of(planes[1]);
        const unsigned char* blue = row_of(planes[2]);
        for (int x = 0; x < width; ++x, into += 3)
        {
            into[0] = red[x];
            into[1] = green[x];
            into[2] = blue[x];
        }
    }

    // The filtered row y (its filter byte first), row_bytes + 1 bytes. Rows
    // asked one after another interleave each row once.
    const unsigned char* row(int y)
    {
        if (y == 0)
            std::fill(above.begin(), above.end(), 0);
        else if (y == last_row + 1)
            above.swap(current);
        else
            interleave(y - 1, above.data());
        interleave(y, current.data());
        last_row = y;
        const unsigned char* raw = current.data();
        const unsigned char* up = above.data();
        const std::size_t n = row_bytes;
        const std::size_t bpp = std::size_t(count);
        unsigned sums[filter_count] = {};
        unsigned char* rows[filter_count];
        for (int f = 0; f < filter_count; ++f)
            rows[f] = filtered[f].data() + 1;
        const std::size_t first = std::min(bpp, n);
        filter_bytes(raw, up, 0, first, bpp, rows[0], rows[1], rows[2], rows[3], rows[4], sums);
        filter_bytes_after_first(raw, up, first, n, bpp, rows[0], rows[1], rows[2], rows[3], rows[4], sums);
        // libpng keeps the first of equal sums.
        int best = filter_none;
        for (int f = filter_sub; f < filter_count; ++f)
            if (sums[f] < sums[best])
                best = f;
        filtered[best][0] = static_cast<unsigned char>(best);
        return filtered[best].data();
    }

private:
    int last_row = -2;
};

// One band of rows compressed: raw deflate, primed with what comes before it,
// ended on a byte boundary (the last band: the final block).
struct compressed_band
{
    std::vector<unsigned char> bytes;
    uLong adler = 1;
    uLong length = 0;
    bool done = false;
};

class band_stream
{
public:
    explicit band_stream(int level)
    {
        ready = deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_FILTERED) == Z_OK;
    }
    ~band_stream()
    {
        if (ready)
            deflateEnd(&stream);
    }
    band_stream(const band_stream&) = delete;
    band_stream& operator=(const band_stream&) = delete;

    bool prime(const std::vector<unsigned char>& before)
    {
        return before.empty() ||
               deflateSetDictionary(&stream, before.data(), static_cast<uInt>(before.size())) == Z_OK;
    }

    bool add(const unsigned char* data, std::size_t size, int flush, std::vector<unsigned char>& out)
    {
        stream.next_in = const_cast<Bytef*>(data);
        stream.avail_in = static_cast<uInt>(size);
        for (;;)
        {
            stream.next_out = room.data();
            stream.avail_out = static_cast<uInt>(room.size());
            const int result = deflate(&stream, flush);
            if (result == Z_STREAM_ERROR)
                return false;
            out.insert(out.end(), room.data(), room.data() + (room.size() - stream.avail_out));
            if (stream.avail_out != 0 && stream.avail_in == 0)
                return flush != Z_FINISH || result == Z_STREAM_END;
        }
    }

    bool ready = false;

private:
    z_stream stream{};
    std::vector<unsigned char> room = std::vector<unsigned char>(std::size_t(1) << 16);
};

void compress_band(row_filter& filter, int level, int first, int end, bool last, compressed_band& band)
{
    band_stream stream(level);
    if (!stream.ready)
        return;
    const std::size_t filtered_bytes = filter.row_bytes + 1;
    // The rows before the band, filtered as the band before filtered them,
    // are the window the decoder holds when it comes to this band.
    std::vector<unsigned char> before;
    if (first > 0)
    {
        const int rows = int(std::min<std::size_t>(std::size_t(first), (deflate_window + filtered_bytes - 1) /
                                                                            filtered_bytes));
        for (int y = first - rows; y < first; ++y)
        {
            const unsigned char* row = filter.row(y);
            before.insert(before.end(), row, row + filtered_bytes);
        }
        if (before.size() > deflate_window)
            before.erase(before.begin(), before.end() - std::ptrdiff_t(deflate_window));
    }
    if (!stream.prime(before))
        return;
    band.bytes.reserve(std::size_t(end - first) * filtered_bytes / 8);
    for (int y = first; y < end; ++y)
    {
        const unsigned char* row = filter.row(y);
        band.adler = adler32(band.adler, row, static_cast<uInt>(filtered_bytes));
        band.length += filtered_bytes;
        const int flush = y + 1 < end ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
        if (!stream.add(row, filtered_bytes, flush, band.bytes))
            return;
    }
    band.done = true;
}

void put_u32(QByteArray& out, uint32_t value)
{
    const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    out.append(bytes, 4);
}

void put_chunk(QByteArray& out, const char* type, const unsigned char* data, std::size_t size)
{
    put_u32(out, uint32_t(size));
    const int type_at = out.size();
    out.append(type, 4);
    if (size > 0)
        out.append(reinterpret_cast<const char*>(data), int(size));
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(out.constData() + type_at), uInt(size + 4));
    put_u32(out, uint32_t(crc));
}

// How many bands the rows are cut into: as asked (a row at the least in
// each), else as many as the workers are, each worth waking one for.
int bands_for(int height, std::size_t row_bytes, int bands)
{
    if (bands > 0)
        return std::min(bands, height);
    const std::size_t by_rows = std::size_t(std::max(1, height / least_band_rows));
    const std::size_t by_bytes = std::max<std::size_t>(1, row_bytes * std::size_t(height) / least_band_bytes);
    return int(std::max<std::size_t>(1, std::min({std::size_t(band_count(0)), by_rows, by_bytes})));
}
}  // namespace

QByteArray write_png_planes(const png_plane_rows* planes, int count, int width, int height, int level, int bands)
{
    if (planes == nullptr || (count != 1 && count != 3) || width <= 0 || height <= 0 || level < 0 || level > 9)
        return {};
    for (int i = 0; i < count; ++i)
        if (planes[i].first == nullptr)
            return {};
    const std::size_t row_bytes = std::size_t(width) * std::size_t(count);
    // The stream and the file are held in QByteArrays (sizes in an int):
    // the filtered rows leave room for deflate's growth on incompressible
    // rows (a few bytes a 16 KiB block) and the chunks' framing.
    const std::size_t most_filtered = (std::size_t(1) << 31) - (std::size_t(1) << 27);
    if (row_bytes + 1 > most_filtered || (row_bytes + 1) * std::size_t(height) > most_filtered)
        return {};
    try
    {
        const int band_total = bands_for(height, row_bytes, bands);
        std::vector<compressed_band> compressed(static_cast<std::size_t>(band_total));
        const std::vector<QRect> table = band_table(QRect(0, 0, 1, height), false, band_total);
        const auto compress = [&](QRect rows) {
            const auto at = std::find(table.begin(), table.end(), rows);
            if (at == table.end() || rows.isEmpty())
                return;
            row_filter filter(planes, count, width);
            compress_band(filter, level, rows.top(), rows.bottom() + 1, rows.bottom() + 1 == height,
                          compressed[std::size_t(at - table.begin())]);
        };
        if (band_total == 1)
            compress(table.front());
        else
            threaded_process(QRect(0, 0, 1, height), compress, false, band_total);

        // The zlib stream: its header (deflate, a 32 KiB window, the level's
        // class), the bands, the Adler-32 of all filtered rows.
        QByteArray stream;
        const unsigned level_class = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
        const unsigned flags = level_class << 6;
        stream.append(char(0x78));
        stream.append(char(flags | (31 - (0x7800u | flags) % 31) % 31));
        uLong adler = 1;
        for (std::size_t i = 0; i < compressed.size(); ++i)
        {
            compressed_band& band = compressed[i];
            if (!band.done && table[i].isEmpty())
                continue;
            if (!band.done)
                return {};
            stream.append(reinterpret_cast<const char*>(band.bytes.data()), int(band.bytes.size()));
            adler = adler32_combine(adler, band.adler, z_off_t(band.length));
            std::vector<unsigned char>().swap(band.bytes);
        }
        put_u32(stream, uint32_t(adler));

        QByteArray png;
        png.reserve(stream.size() + stream.size() / int(largest_idat) * 12 + 64);
        static const char signature[] = {char(0x89), 'P', 'N', 'G', '\r', '\n', char(0x1a), '\n'};
        png.append(signature, 8);
        unsigned char header_data[13] = {};
        const auto put_at = [&header_data](int at, uint32_t value) {
            header_data[at] = (unsigned char)(value >> 24);
            header_data[at + 1] = (unsigned char)(value >> 16);
            header_data[at + 2] = (unsigned char)(value >> 8);
            header_data[at + 3] = (unsigned char)value;
        };
        put_at(0, uint32_t(width));
        put_at(4, uint32_t(height));
        header_data[8] = 8;
        header_data[9] = count == 1 ? 0 : 2;
        put_chunk(png, "IHDR", header_data, sizeof header_data);
        const auto* data = reinterpret_cast<const unsigned char*>(stream.constData());
        for (std::size_t at = 0, size = std::size_t(stream.size()); at < size; at += largest_idat)
            put_chunk(png, "IDAT", data + at, std::min(largest_idat, size - at));
        put_chunk(png, "IEND", nullptr, 0);
        return png;
    }
    catch (const std::exception&)
    {
        // No memory for a band or the stream: nothing is written.
        return {};
    }
}
}  // namespace zev
