// Resizing: nearest neighbour (scaled_fast), bilinear enlargement and area
// averaging (scaled_bilinear), and the FreeImage depth conversion they rest on.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <emmintrin.h>

#include <FreeImage.h>

#include "toolkit/core/assert.h"
#include "toolkit/core/simd_features.h"
#include "toolkit/core/timer.h"
#include "toolkit/image/image_threaded_process.h"
#include "toolkit/image/pixel_depth.h"
#include "toolkit/image/pixel_rows.h"
#include "toolkit/image/scale_impl.h"
#include "toolkit/image/scale_kernel.h"

namespace zev
{
void image_freeimage::convert_to_bytes_per_pixel(int bytes)
{
    if (bitmap_ == nullptr)
        return;
    FIBITMAP* converted = nullptr;
    switch (bytes)
    {
    case 1: converted = FreeImage_ConvertTo8Bits(bitmap_); break;
    case 2: converted = FreeImage_ConvertToUINT16(bitmap_); break;
    case 3: converted = FreeImage_ConvertTo24Bits(bitmap_); break;
    case 4: converted = FreeImage_ConvertTo32Bits(bitmap_); break;
    case 6: converted = FreeImage_ConvertToRGB16(bitmap_); break;
    case 8: converted = FreeImage_ConvertToRGBA16(bitmap_); break;
    default: return;
    }
    if (converted == bitmap_)
        return;
    const FIICCPROFILE* profile = FreeImage_GetICCProfile(bitmap_);
    if (converted != nullptr && profile != nullptr && profile->data != nullptr && profile->size > 0)
        FreeImage_CreateICCProfile(converted, profile->data, static_cast<long>(profile->size));
    replace_bitmap(converted);
}

namespace detail
{
namespace
{
template <int Bytes>
inline void copy_pixel(unsigned char* to, const unsigned char* from)
{
    std::memcpy(to, from, Bytes);
}

// Nearest neighbour from precomputed source columns and a row rule.
template <int Bytes, typename RowOf>
void nearest_band(const pixel_rows& source, const pixel_rows& target, QRect band, const std::vector<int>& columns,
                  RowOf row_of)
{
    for (int y = band.top(); y <= band.bottom(); ++y)
    {
        const unsigned char* from = source.row(row_of(y));
        unsigned char* to = target.row(y);
        for (int x = band.left(); x <= band.right(); ++x)
            copy_pixel<Bytes>(to + static_cast<int64_t>(x) * Bytes, from + static_cast<int64_t>(columns[x]) * Bytes);
    }
}

int clamp_index(int64_t value, int count)
{
    return static_cast<int>(std::clamp<int64_t>(value, 0, count - 1));
}

// Source column (or row) of result position i under scaled_fast's rules.
struct fast_mapping
{
    enum rule_kind
    {
        truncating,  // trunc(i * float(source) / float(target))
        rounding,    // trunc(i * float(source) / float(target) + 0.5)
        // (i * (source * 1024 / target) + 512) / 1024: half a pixel, like the
        // rounding rule. An offset of a pixel and a half would show source
        // pixel x + 1 at equal sizes, shifting the image by one pixel against
        // its masks and repeating its last row and column.
        fixed_point
    } rule;
    int source_count;
    int target_count;

    int operator()(int i) const
    {
        const float ratio = float(source_count) / float(target_count);
        switch (rule)
        {
        case truncating: return clamp_index(static_cast<int64_t>(float(i) * ratio), source_count);
        case rounding: return clamp_index(static_cast<int64_t>(double(float(i) * ratio) + 0.5), source_count);
        case fixed_point:
        default:
        {
            const int64_t step = int64_t(source_count) * 1024 / target_count;
            return clamp_index((int64_t(i) * step + 512) / 1024, source_count);
        }
        }
    }
};

template <typename Impl>
void run_nearest(const image_unified<Impl>& source, image_unified<Impl>& result, fast_mapping::rule_kind rule)
{
    const pixel_rows from = readable_rows(source);
    const pixel_rows to = writable_rows(result);
    if (to.empty())
        return;
    const fast_mapping map_x{rule, from.width, to.width};
    const fast_mapping map_y{rule, from.height, to.height};
    std::vector<int> columns(static_cast<std::size_t>(to.width));
    for (int x = 0; x < to.width; ++x)
        columns[x] = map_x(x);
    with_pixel_depth<1, 4>("scaled_fast", from.bytes_per_pixel, [&](auto depth) {
        constexpr int bytes = decltype(depth)::value;
        image_threaded_process(result, result.rect(), [&](image_unified<Impl>&, QRect band) {
            nearest_band<bytes>(from, to, band, columns, map_y);
        });
    });
}

// ---- bilinear enlargement ----

// One-byte sources: 10 fractional bits, the grid offset by 480/1024.
using enlarge_tap = scale_kernel::tap;

std::vector<enlarge_tap> one_byte_taps(int source_count, int target_count)
{
    std::vector<enlarge_tap> taps(static_cast<std::size_t>(target_count));
    const int64_t whole = target_count / source_count;
    const float step = float(source_count * 1024.0 / target_count);
    for (int i = 0; i < target_count; ++i)
    {
        int64_t position = static_cast<int64_t>(float(i) * step) + whole - 480;
        if (position < 0)
            position = 0;
        const int first = static_cast<int>(std::min<int64_t>(position / 1024, source_count - 1));
        taps[i] = {first, first < source_count - 1 ? first + 1 : first, static_cast<int>((position % 1024) / 4)};
    }
    return taps;
}

// Four-byte sources: no grid offset, float positions.
std::vector<enlarge_tap> four_byte_taps(int source_count, int target_count)
{
    std::vector<enlarge_tap> taps(static_cast<std::size_t>(target_count));
    const float step = float(source_count) / float(target_count);
    for (int i = 0; i < target_count; ++i)
    {
        const float position = float(i) * step;
        const int first = std::min(static_cast<int>(position), source_count - 1);
        const int weight = static_cast<int>((position - float(first)) * 256.0f);
        taps[i] = {first, first < source_count - 1 ? first + 1 : first, std::clamp(weight, 0, 255)};
    }
    return taps;
}

// The AVX2 kernel's groups of eight result pixels, left ... right.
std::vector<scale_kernel::across_group> across_groups(const std::vector<enlarge_tap>& columns, int left, int right)
{
    // Pixels 0, 1, 4, 5 widen into the first vector's lanes, 2, 3, 6, 7 into the second's.
    constexpr int lane_pixel[8] = {0, 1, 4, 5, 2, 3, 6, 7};
    std::vector<scale_kernel::across_group> groups(static_cast<std::size_t>(right - left + 1) / 8);
    for (std::size_t g = 0; g < groups.size(); ++g)
    {
        const int x = left + 8 * static_cast<int>(g);
        scale_kernel::across_group& group = groups[g];
        const int base = columns[x].first;
        bool near = true;
        for (int i = 0; i < 8; ++i)
        {
            const enlarge_tap& column = columns[x + i];
            near = near && column.first >= base && column.first - base < 8 && column.second >= base &&
                   column.second - base < 8;
            group.first[i] = column.first - base;
            group.second[i] = column.second - base;
        }
        for (int k = 0; k < 8; ++k)
            std::fill_n(group.weight + 4 * k, 4, int16_t(columns[x + lane_pixel[k]].weight));
        group.base = near ? base : -1;
    }
    return groups;
}

// Four-byte pixels. Each result row first mixes its two source rows once,
// across the whole source width (the mix every result pixel of the row would
// otherwise repeat), then mixes neighbours across in 16-bit lanes.
void enlarge_band_argb(const pixel_rows& source, const pixel_rows& target, QRect band,
                       const std::vector<enlarge_tap>& columns, const std::vector<enlarge_tap>& rows)
{
    const int channels = source.width * 4;
    // Room for a whole 32-byte load from the last pixel on.
    std::vector<unsigned char> mixed(static_cast<std::size_t>(channels) + 32);
    // Per result column: the left neighbour's weight in four lanes, the right one's in four.
    std::vector<int16_t> across(static_cast<std::size_t>(band.width()) * 8);
    for (int x = band.left(); x <= band.right(); ++x)
    {
        int16_t* weights = across.data() + int64_t(x - band.left()) * 8;
        std::fill_n(weights, 4, int16_t(256 - columns[x].weight));
        std::fill_n(weights + 4, 4, int16_t(columns[x].weight));
    }
    const bool avx2 = simd_use_avx2();
    const std::vector<scale_kernel::across_group> groups =
        avx2 ? across_groups(columns, band.left(), band.right()) : std::vector<scale_kernel::across_group>();
    const enlarge_tap* mixed_for = nullptr;
    for (int y = band.top(); y <= band.bottom(); ++y)
    {
        const enlarge_tap& row = rows[y];
        if (mixed_for == nullptr || mixed_for->first != row.first || mixed_for->second != row.second ||
            mixed_for->weight != row.weight)
        {
            const unsigned char* top = source.row(row.first);
            const unsigned char* bottom = source.row(row.second);
            if (avx2)
                scale_kernel::avx2::mix_rows(top, bottom, row.weight, mixed.data(), channels);
            else
                scale_kernel::baseline::mix_rows(top, bottom, row.weight, mixed.data(), channels);
            mixed_for = &row;
        }
        if (avx2)
            scale_kernel::avx2::mix_across(mixed.data(), across.data(), groups.data(), columns.data(), target.row(y),
                                           band.left(), band.right());
        else
            scale_kernel::baseline::mix_across(mixed.data(), across.data(), nullptr, columns.data(), target.row(y),
                                               band.left(), band.right());
    }
}

template <int Bytes>
void enlarge_band(const pixel_rows& source, const pixel_rows& target, QRect band,
                  const std::vector<enlarge_tap>& columns, const std::vector<enlarge_tap>& rows)
{
    if constexpr (Bytes == 4)
    {
        enlarge_band_argb(source, target, band, columns, rows);
        return;
    }
    for (int y = band.top(); y <= band.bottom(); ++y)
    {
        const enlarge_tap& row = rows[y];
        const unsigned char* top = source.row(row.first);
        const unsigned char* bottom = source.row(row.second);
        const int wy = row.weight;
        unsigned char* to = target.row(y);
        for (int x = band.left(); x <= band.right(); ++x)
        {
            const enlarge_tap& column = columns[x];
            const int wx = column.weight;
            const int64_t left = static_cast<int64_t>(column.first) * Bytes;
            const int64_t right = static_cast<int64_t>(column.second) * Bytes;
            for (int c = 0; c < Bytes; ++c)
            {
                const int l = ((256 - wy) * top[left + c] + wy * bottom[left + c]) >> 8;
                const int r = ((256 - wy) * top[right + c] + wy * bottom[right + c]) >> 8;
                to[static_cast<int64_t>(x) * Bytes + c] = static_cast<unsigned char>(((256 - wx) * l + wx * r) >> 8);
            }
        }
    }
}

// ---- area averaging ----

// What one output sample sums, the same for every row (pass 1) or column
// (pass 2): the sample straddling in from the previous output (times its
// share), whole samples, and the part of the sample straddling out.
struct average_plan
{
    struct output
    {
        int carry_index = -1;
        float carry_factor = 0;
        int first_whole = 0;
        int end_whole = 0;
        int part_index = -1;
        float part_factor = 0;
    };
    std::vector<output> outputs;
    float scale = 1;
    // 0 or more where every output averages exactly 2^shift whole samples
    // (from k 2^shift on): the float sum is then a whole number and scaling
    // it by 2^-shift is exact, so the rounded average is (sum + half) >> shift
    // in integers, the same byte.
    int shift = -1;
};

// Cuts source_count samples into target_count equal parts: a source sample
// counts target_count units, an output sample source_count units.
average_plan make_average_plan(int source_count, int target_count)
{
    average_plan plan;
    plan.scale = float(target_count) / float(source_count);
    plan.outputs.resize(static_cast<std::size_t>(target_count));
    int remaining = source_count;
    int j = 0;
    average_plan::output current;
    current.first_whole = 0;
    current.end_whole = 0;
    int written = 0;
    while (written < target_count)
    {
        if (remaining >= target_count)
        {
            // Whole samples follow one another; the clamp only guards the end.
            if (current.end_whole == current.first_whole)
                current.first_whole = current.end_whole = std::min(j, source_count - 1);
            current.end_whole = std::min(j, source_count - 1) + 1;
            remaining -= target_count;
            ++j;
            continue;
        }
        if (remaining > 0)
        {
            current.part_index = std::min(j, source_count - 1);
            current.part_factor = float(remaining % target_count) / float(target_count);
            remaining -= target_count;
        }
        plan.outputs[written++] = current;
        current = average_plan::output();
        if (remaining != 0)
        {
            current.carry_index = std::min(j, source_count - 1);
            current.carry_factor = float(-remaining) / float(target_count);
            ++j;
            remaining += source_count;
        }
        else
        {
            remaining = source_count;
        }
        current.first_whole = current.end_whole = 0;
    }
    for (int shift = 0; shift <= 7; ++shift)
        if (int64_t(target_count) << shift == source_count)
        {
            const int n = 1 << shift;
            bool whole = plan.scale == 1.0f / float(n);
            for (int k = 0; whole && k < target_count; ++k)
            {
                const average_plan::output& out = plan.outputs[k];
                whole = out.carry_index < 0 && out.part_index < 0 && out.first_whole == k * n &&
                        out.end_whole == (k + 1) * n;
            }
            plan.shift = whole ? shift : -1;
        }
    return plan;
}

// Nearest, halves away from zero (the sums are never negative), clamped to
// 0 ... 255: floor(value + 0.5) as exact arithmetic would give it. In float,
// value + 0.5 could round up to the next whole number (0.49999997 + 0.5 is
// 1.0 in float), so the fraction is compared instead: value - trunc(value)
// is exact.
inline __m128i rounded_words(__m128 value)
{
    // Clamped first: anything from 255 up gives 255, as do 254.5 and up.
    const __m128 clamped = _mm_min_ps(_mm_max_ps(value, _mm_setzero_ps()), _mm_set1_ps(255.0f));
    const __m128i whole = _mm_cvttps_epi32(clamped);
    const __m128 fraction = _mm_sub_ps(clamped, _mm_cvtepi32_ps(whole));
    // The comparison's all-ones is -1: subtracting it adds one.
    const __m128i up = _mm_castps_si128(_mm_cmpge_ps(fraction, _mm_set1_ps(0.5f)));
    return _mm_sub_epi32(whole, up);
}

inline unsigned char rounded_byte(float value)
{
    return static_cast<unsigned char>(_mm_cvtsi128_si32(rounded_words(_mm_set_ss(value))));
}

inline __m128 four_channels(const unsigned char* pixel)
{
    int word;
    std::memcpy(&word, pixel, 4);
    const __m128i zero = _mm_setzero_si128();
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero));
}

// rounded_byte on four channels at once.
inline void store_rounded(unsigned char* pixel, __m128 value)
{
    const __m128i words = rounded_words(value);
    const __m128i shorts = _mm_packs_epi32(words, words);
    const int packed = _mm_cvtsi128_si32(_mm_packus_epi16(shorts, shorts));
    std::memcpy(pixel, &packed, 4);
}

// Sixteen bytes as four vectors of floats.
inline void sixteen_floats(const unsigned char* bytes, __m128 out[4])
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    const __m128i low = _mm_unpacklo_epi8(v, zero);
    const __m128i high = _mm_unpackhi_epi8(v, zero);
    out[0] = _mm_cvtepi32_ps(_mm_unpacklo_epi16(low, zero));
    out[1] = _mm_cvtepi32_ps(_mm_unpackhi_epi16(low, zero));
    out[2] = _mm_cvtepi32_ps(_mm_unpacklo_epi16(high, zero));
    out[3] = _mm_cvtepi32_ps(_mm_unpackhi_epi16(high, zero));
}

// The column pass's steps over a run of count sums, sixteen at a time and
// then one by one; each sum sees the same float operations in either way.
// sum = float(from) x factor
void start_sums(float* sum, const unsigned char* from, float factor, int64_t count)
{
    int64_t i = 0;
    const __m128 f = _mm_set1_ps(factor);
    for (; i + 16 <= count; i += 16)
    {
        __m128 v[4];
        sixteen_floats(from + i, v);
        for (int k = 0; k < 4; ++k)
            _mm_storeu_ps(sum + i + 4 * k, _mm_mul_ps(v[k], f));
    }
    for (; i < count; ++i)
        sum[i] = float(from[i]) * factor;
}

// sum += float(from)
void add_to_sums(float* sum, const unsigned char* from, int64_t count)
{
    int64_t i = 0;
    for (; i + 16 <= count; i += 16)
    {
        __m128 v[4];
        sixteen_floats(from + i, v);
        for (int k = 0; k < 4; ++k)
            _mm_storeu_ps(sum + i + 4 * k, _mm_add_ps(_mm_loadu_ps(sum + i + 4 * k), v[k]));
    }
    for (; i < count; ++i)
        sum[i] += float(from[i]);
}

// sum += factor x float(from)
void add_scaled_to_sums(float* sum, const unsigned char* from, float factor, int64_t count)
{
    int64_t i = 0;
    const __m128 f = _mm_set1_ps(factor);
    for (; i + 16 <= count; i += 16)
    {
        __m128 v[4];
        sixteen_floats(from + i, v);
        for (int k = 0; k < 4; ++k)
            _mm_storeu_ps(sum + i + 4 * k, _mm_add_ps(_mm_loadu_ps(sum + i + 4 * k), _mm_mul_ps(f, v[k])));
    }
    for (; i < count; ++i)
        sum[i] += factor * float(from[i]);
}

// to = rounded_byte(sum x scale)
void store_sums(unsigned char* to, const float* sum, float scale, int64_t count)
{
    int64_t i = 0;
    const __m128 s = _mm_set1_ps(scale);
    for (; i + 16 <= count; i += 16)
    {
        __m128i w[4];
        for (int k = 0; k < 4; ++k)
            w[k] = rounded_words(_mm_mul_ps(_mm_loadu_ps(sum + i + 4 * k), s));
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(w[0], w[1]), _mm_packs_epi32(w[2], w[3]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), bytes);
    }
    for (; i < count; ++i)
        to[i] = rounded_byte(sum[i] * scale);
}

// Whole rows summed as integers: sum += from, count values.
void add_to_word_sums(uint16_t* sum, const unsigned char* from, int64_t count)
{
    const __m128i zero = _mm_setzero_si128();
    int64_t i = 0;
    for (; i + 16 <= count; i += 16)
    {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        __m128i* const low = reinterpret_cast<__m128i*>(sum + i);
        __m128i* const high = reinterpret_cast<__m128i*>(sum + i + 8);
        _mm_storeu_si128(low, _mm_add_epi16(_mm_loadu_si128(low), _mm_unpacklo_epi8(v, zero)));
        _mm_storeu_si128(high, _mm_add_epi16(_mm_loadu_si128(high), _mm_unpackhi_epi8(v, zero)));
    }
    for (; i < count; ++i)
        sum[i] = static_cast<uint16_t>(sum[i] + from[i]);
}

// to = (sum + half) >> shift, the rounded average of 2^shift whole samples.
void store_shifted_sums(unsigned char* to, const uint16_t* sum, int shift, int64_t count)
{
    const __m128i half = _mm_set1_epi16(static_cast<short>((1 << shift) >> 1));
    const __m128i by = _mm_cvtsi32_si128(shift);
    int64_t i = 0;
    for (; i + 16 <= count; i += 16)
    {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sum + i));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sum + i + 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i),
                         _mm_packus_epi16(_mm_srl_epi16(_mm_add_epi16(low, half), by),
                                          _mm_srl_epi16(_mm_add_epi16(high, half), by)));
    }
    for (; i < count; ++i)
        to[i] = static_cast<unsigned char>((sum[i] + ((1 << shift) >> 1)) >> shift);
}

// Across, four-byte pixels, for a plan with a shift: the channel sums of the
// 2^shift pixels of output k in the low four 16-bit lanes.
inline __m128i shifted_pixel_sums(const unsigned char* row, int k, int shift)
{
    const int n = 1 << shift;
    const unsigned char* from = row + (int64_t(k) << shift) * 4;
    const __m128i zero = _mm_setzero_si128();
    __m128i sum = zero;  // two pixels side by side
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + int64_t(i) * 4));
        sum = _mm_add_epi16(sum, _mm_add_epi16(_mm_unpacklo_epi8(four, zero), _mm_unpackhi_epi8(four, zero)));
    }
    if (i + 2 <= n)
    {
        sum = _mm_add_epi16(
            sum, _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + int64_t(i) * 4)), zero));
        i += 2;
    }
    if (i < n)
    {
        int word;
        std::memcpy(&word, from + int64_t(i) * 4, 4);
        sum = _mm_add_epi16(sum, _mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero));
    }
    return _mm_add_epi16(sum, _mm_srli_si128(sum, 8));
}

void average_row_shifted(const unsigned char* from, unsigned char* to, int width, int shift)
{
    const __m128i half = _mm_set1_epi16(static_cast<short>((1 << shift) >> 1));
    const __m128i by = _mm_cvtsi32_si128(shift);
    auto averages = [&](__m128i sums) { return _mm_srl_epi16(_mm_add_epi16(sums, half), by); };
    int k = 0;
    for (; k + 4 <= width; k += 4)
    {
        const __m128i first = _mm_unpacklo_epi64(shifted_pixel_sums(from, k, shift), shifted_pixel_sums(from, k + 1, shift));
        const __m128i second =
            _mm_unpacklo_epi64(shifted_pixel_sums(from, k + 2, shift), shifted_pixel_sums(from, k + 3, shift));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + int64_t(k) * 4),
                         _mm_packus_epi16(averages(first), averages(second)));
    }
    for (; k < width; ++k)
    {
        const __m128i pixel = averages(shifted_pixel_sums(from, k, shift));
        const int packed = _mm_cvtsi128_si32(_mm_packus_epi16(pixel, pixel));
        std::memcpy(to + int64_t(k) * 4, &packed, 4);
    }
}

// Across: one source row into a row of width averaged pixels.
template <int Bytes>
void average_row(const unsigned char* from, unsigned char* to, int width, const average_plan& plan)
{
    if constexpr (Bytes == 4)
    {
        // The four channels side by side, each summed in the same order.
        if (plan.shift >= 0)
        {
            average_row_shifted(from, to, width, plan.shift);
            return;
        }
        const __m128 scale = _mm_set1_ps(plan.scale);
        for (int k = 0; k < width; ++k)
        {
            const average_plan::output& out = plan.outputs[k];
            __m128 sum = _mm_setzero_ps();
            if (out.carry_index >= 0)
                sum = _mm_mul_ps(four_channels(from + int64_t(out.carry_index) * 4), _mm_set1_ps(out.carry_factor));
            for (int i = out.first_whole; i < out.end_whole; ++i)
                sum = _mm_add_ps(sum, four_channels(from + int64_t(i) * 4));
            if (out.part_index >= 0)
                sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(out.part_factor), four_channels(from + int64_t(out.part_index) * 4)));
            store_rounded(to + int64_t(k) * 4, _mm_mul_ps(sum, scale));
        }
        return;
    }
    for (int k = 0; k < width; ++k)
    {
        const average_plan::output& out = plan.outputs[k];
        float sum[Bytes];
        for (int c = 0; c < Bytes; ++c)
            sum[c] = out.carry_index >= 0 ? float(from[int64_t(out.carry_index) * Bytes + c]) * out.carry_factor : 0.0f;
        for (int i = out.first_whole; i < out.end_whole; ++i)
            for (int c = 0; c < Bytes; ++c)
                sum[c] += float(from[int64_t(i) * Bytes + c]);
        if (out.part_index >= 0)
            for (int c = 0; c < Bytes; ++c)
                sum[c] += out.part_factor * float(from[int64_t(out.part_index) * Bytes + c]);
        for (int c = 0; c < Bytes; ++c)
            to[int64_t(k) * Bytes + c] = rounded_byte(sum[c] * plan.scale);
    }
}

// Down: result rows top ... bottom of a band, each from the source rows it
// averages, first averaged across. A row averaged across is added to the sums
// at once, so only the last one is kept: a result row's part row is the next
// one's carry row, averaged once. Nothing larger than one row goes between the
// passes, however many source rows a result row averages.
template <int Bytes>
void average_band(const pixel_rows& source, const pixel_rows& target, int top, int bottom, const average_plan& across,
                  const average_plan& down)
{
    const int64_t count = int64_t(target.width) * Bytes;
    std::vector<unsigned char> averaged(static_cast<std::size_t>(count));
    int held = -1;
    auto row_of = [&](int y) {
        if (held != y)
        {
            average_row<Bytes>(source.row(y), averaged.data(), target.width, across);
            held = y;
        }
        return averaged.data();
    };
    std::vector<float> sum(static_cast<std::size_t>(count));
    std::vector<uint16_t> word_sum;
    for (int k = top; k <= bottom; ++k)
    {
        const average_plan::output& out = down.outputs[k];
        if (down.shift >= 0)
        {
            word_sum.assign(static_cast<std::size_t>(count), 0);
            for (int y = out.first_whole; y < out.end_whole; ++y)
                add_to_word_sums(word_sum.data(), row_of(y), count);
            store_shifted_sums(target.row(k), word_sum.data(), down.shift, count);
            continue;
        }
        if (out.carry_index >= 0)
            start_sums(sum.data(), row_of(out.carry_index), out.carry_factor, count);
        else
            std::fill(sum.begin(), sum.end(), 0.0f);
        for (int y = out.first_whole; y < out.end_whole; ++y)
            add_to_sums(sum.data(), row_of(y), count);
        if (out.part_index >= 0)
            add_scaled_to_sums(sum.data(), row_of(out.part_index), out.part_factor, count);
        store_sums(target.row(k), sum.data(), down.scale, count);
    }
}

template <typename Impl>
void average(const image_unified<Impl>& source, image_unified<Impl>& result, int bytes_per_pixel)
{
    const pixel_rows from = readable_rows(source);
    const pixel_rows to = writable_rows(result);
    const average_plan across = make_average_plan(from.width, to.width);
    const average_plan down = make_average_plan(from.height, to.height);
    with_pixel_depth<1, 4>("scaled_bilinear", bytes_per_pixel, [&](auto depth) {
        constexpr int bytes = decltype(depth)::value;
        image_threaded_process(result, result.rect(), [&](image_unified<Impl>&, QRect band) {
            average_band<bytes>(from, to, band.top(), band.bottom(), across, down);
        });
    });
}

template <typename Impl>
const char* scaled_bilinear_signature();
template <>
const char* scaled_bilinear_signature<image_simple<1>>()
{
    return "zev::image_unified<Impl> zev::image_unified<Impl>::scaled_bilinear(int, int) const [with Impl = zev::image_simple<1, unsigned char>]";
}
template <>
const char* scaled_bilinear_signature<image_simple<4>>()
{
    return "zev::image_unified<Impl> zev::image_unified<Impl>::scaled_bilinear(int, int) const [with Impl = zev::image_simple<4>]";
}
template <>
const char* scaled_bilinear_signature<image_freeimage>()
{
    return "zev::image_unified<Impl> zev::image_unified<Impl>::scaled_bilinear(int, int) const [with Impl = zev::image_freeimage]";
}
template <>
const char* scaled_bilinear_signature<image_crossbreed>()
{
    return "zev::image_unified<Impl> zev::image_unified<Impl>::scaled_bilinear(int, int) const [with Impl = zev::image_crossbreed]";
}
}  // namespace

template <typename Impl>
image_unified<Impl> scaled_fast(const image_unified<Impl>& source, int width, int height)
{
    const int sw = source.width();
    const int sh = source.height();
    if constexpr (std::is_same_v<Impl, image_freeimage>)
    {
        if (sw <= 2 || sh <= 2)
            return source;
        const int bytes = source.bytes_per_pixel();
        // Apart from 1 byte, pixels are read as 4-byte pixels: the accessor's
        // depth check refuses any other depth here, on the calling thread.
        if (bytes != 1)
            source.impl.get(0, 0);
        image_unified<Impl> result = unset_image<Impl>(width < 1 ? 10 : width, height < 1 ? 10 : height, bytes);
        run_nearest(source, result, bytes == 1 ? fast_mapping::rounding : fast_mapping::fixed_point);
        return result;
    }
    else
    {
        if (sw <= 0 || sh <= 0 || source.empty())
            return source;
        require_argb32(source, "scaled_fast");
        image_unified<Impl> result(width < 1 ? 1 : width, height < 1 ? 1 : height);
        run_nearest(source, result, fast_mapping::truncating);
        return result;
    }
}

template <typename Impl>
image_unified<Impl> scaled_bilinear(const image_unified<Impl>& source, int width, int height)
{
    const int bpp = source.bytes_per_pixel();
    zev_assert(bpp==1||bpp==4, __FILE__, __LINE__, scaled_bilinear_signature<Impl>(), "bpp==1||bpp==4");
    const int bytes = bpp;
    require_argb32(source, "scaled_bilinear");
    const int sw = source.width();
    const int sh = source.height();
    const int dw = width < 1 ? 10 : width;
    const int dh = height < 1 ? 10 : height;
    image_unified<Impl> result = unset_image<Impl>(dw, dh, bytes);
    if (result.empty())
        return result;
    if (sw <= 0 || sh <= 0 || source.empty() || ((sw >= width && sh >= height) && (width < 1 || height < 1)))
    {
        // Nothing to sample: the result is opaque white for the Qt-backed
        // kind and 0 for the others. Every other path writes each pixel, so
        // only this one pays for the fill.
        if constexpr (std::is_same_v<Impl, image_crossbreed>)
            result.impl.fill(0xFFFFFFFFu);
        if constexpr (image_kind<Impl>::is_simple)
            std::memset(result.impl.data, 0, static_cast<std::size_t>(result.impl.size_in_bytes()));
        if constexpr (std::is_same_v<Impl, image_freeimage>)
            for (int y = 0; y < dh; ++y)
                std::memset(result.scan_line(y), 0, static_cast<std::size_t>(result.pitch()));
        return result;
    }

    if (sw < width || sh < height)
    {
        timer clock("upscaling", true, uint64_t(dw) * uint64_t(dh) * uint64_t(bytes));
        const pixel_rows from = readable_rows(source);
        const pixel_rows to = writable_rows(result);
        const bool one_byte = bytes == 1;
        const std::vector<enlarge_tap> columns = one_byte ? one_byte_taps(sw, dw) : four_byte_taps(sw, dw);
        const std::vector<enlarge_tap> rows = one_byte ? one_byte_taps(sh, dh) : four_byte_taps(sh, dh);
        with_pixel_depth<1, 4>("scaled_bilinear", bytes, [&](auto depth) {
            constexpr int b = decltype(depth)::value;
            image_threaded_process(result, result.rect(), [&](image_unified<Impl>&, QRect band) {
                enlarge_band<b>(from, to, band, columns, rows);
            });
        });
        return result;
    }
    average(source, result, bytes);
    return result;
}

template image_unified<image_simple<1>> scaled_fast(const image_unified<image_simple<1>>&, int, int);
template image_unified<image_simple<4>> scaled_fast(const image_unified<image_simple<4>>&, int, int);
template image_unified<image_freeimage> scaled_fast(const image_unified<image_freeimage>&, int, int);
template image_unified<image_crossbreed> scaled_fast(const image_unified<image_crossbreed>&, int, int);
template image_unified<image_simple<1>> scaled_bilinear(const image_unified<image_simple<1>>&, int, int);
template image_unified<image_simple<4>> scaled_bilinear(const image_unified<image_simple<4>>&, int, int);
template image_unified<image_freeimage> scaled_bilinear(const image_unified<image_freeimage>&, int, int);
template image_unified<image_crossbreed> scaled_bilinear(const image_unified<image_crossbreed>&, int, int);
}  // namespace detail
}  // namespace zev
