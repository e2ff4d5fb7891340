// Drawing into images on the calling thread: polygon fill (even-odd rule),
// one-pixel lines and soft brush strokes.
#include "toolkit/image/draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <emmintrin.h>

#include "toolkit/image/image_unified.h"
#include "toolkit/image/pixel_depth.h"
#include "toolkit/image/pixel_rows.h"

namespace zev
{
namespace
{
// Coordinates computed in floating point come back as integers only after
// being limited to a range no image reaches, so a value from a file can never
// overflow the conversion.
constexpr double coordinate_limit = 1.0e9;

int to_coordinate(double value)
{
    // std::clamp hands a NaN back unchanged, and converting that to int is undefined, so it
    // becomes 0 first.
    if (std::isnan(value))
        return 0;
    return static_cast<int>(std::clamp(value, -coordinate_limit, coordinate_limit));
}
}  // namespace

// Gives one bit for each border the point lies beyond: 1 left, 2 right, 4 above, 8 below. With
// x_max and y_max at 99, (120, -5) gives 2 | 4 = 6, and a point inside gives 0.
int clip_region_code(int x, int y, int x_max, int y_max)
{
    int code = 0;
    if (x < 0)
        code |= 1;
    else if (x > x_max)
        code |= 2;
    if (y < 0)
        code |= 4;
    else if (y > y_max)
        code |= 8;
    return code;
}

// Cuts the segment to the image by moving its ends in place, and returns true when there is
// nothing to draw. After false both ends are inside 0..x_max and 0..y_max, which lets the drawing
// loops write without testing each pixel. After true the ends may have been moved already and
// should not be used.
bool clip_line(int& x0, int& y0, int& x1, int& y1, int x_max, int y_max)
{
    int code0 = clip_region_code(x0, y0, x_max, y_max);
    int code1 = clip_region_code(x1, y1, x_max, y_max);
    // Every move puts one end on a border, so a few rounds settle any
    // segment; the bound only guards against rounding going in circles.
    for (int round = 0; round < 16; ++round)
    {
        if ((code0 | code1) == 0)
            return false;
        // A shared bit means both ends lie beyond the same border, so no part of the segment can
        // reach the image.
        if ((code0 & code1) != 0)
            return true;
        const bool move_start = code0 != 0;
        const int code = move_start ? code0 : code1;
        const float dx = float(x1) - float(x0);
        const float dy = float(y1) - float(y0);
        int x;
        int y;
        // The divisor is not 0 in these branches: this end is beyond the border and the other is
        // not, or the shared bit would have returned above. With limits of 99, the segment (0, 0)
        // to (200, 100) first moves its end to (198, 99), then by the right border to y = 99 * 99
        // / 198 = 49.5, giving (99, 49).
        if (code & 8)
        {
            x = to_coordinate((float(y_max) - float(y0)) * dx / dy + float(x0));
            y = y_max;
        }
        else if (code & 4)
        {
            x = to_coordinate((-float(y0)) * dx / dy + float(x0));
            y = 0;
        }
        else if (code & 2)
        {
            y = to_coordinate(dy * (float(x_max) - float(x0)) / dx + float(y0));
            x = x_max;
        }
        else
        {
            y = to_coordinate(dy * (-float(x0)) / dx + float(y0));
            x = 0;
        }
        if (move_start)
        {
            x0 = x;
            y0 = y;
            code0 = clip_region_code(x0, y0, x_max, y_max);
        }
        else
        {
            x1 = x;
            y1 = y;
            code1 = clip_region_code(x1, y1, x_max, y_max);
        }
    }
    // A segment still unsettled counts as outside, so callers are never handed an end beyond the
    // image.
    return true;
}

namespace detail
{
namespace
{
template <typename Impl>
void require_four_bytes(const image_unified<Impl>& image, const char* operation)
{
    // The depth test is compiled in for image_freeimage alone, while require_argb32 is called for
    // each image type. Callers run this before they take writable rows, so a refused image is left
    // untouched.
    if constexpr (std::is_same_v<Impl, image_freeimage>)
        require_pixel_depth(operation, image.bytes_per_pixel(), {4});
    require_argb32(image, operation);
}

// The crossings of row y with the closed outline through corners (edge j
// runs from corner j to corner j - 1), limited to -1..width + 1 before they
// become integers; round picks rounding over truncation.
template <typename Point>
void row_crossings(const std::vector<Point>& corners, int y, int width, bool round, std::vector<int>& crossings)
{
    // Clearing keeps the capacity, so the one vector that for_each_span passes in is reused from
    // row to row.
    crossings.clear();
    const std::size_t n = corners.size();
    for (std::size_t j = 0; j < n; ++j)
    {
        const Point& a = corners[j];
        const Point& b = corners[j == 0 ? n - 1 : j - 1];
        const int ya = a.y();
        const int yb = b.y();
        // An edge owns the rows below its upper end down to and including its lower end. A corner
        // at y = 5 between edges spanning 0..5 and 5..10 thus counts once on row 5, which keeps
        // the crossings even in number. Level edges never pass, so the division below cannot be by
        // zero.
        if (!(std::min(ya, yb) < y && y <= std::max(ya, yb)))
            continue;
        // For the edge from (0, 0) to (10, 4), row 1 gives x = 0 + 1/4 * 10 = 2.5, which becomes 2
        // when truncated and 3 when rounded.
        const double x = double(a.x()) + (double(y) - ya) / (double(yb) - ya) * (double(b.x()) - a.x());
        // A crossing outside the image is pulled just past the border it lies beyond, not dropped,
        // because dropping one would shift the pairing of the rest.
        const double limited = std::clamp(round ? std::round(x) : std::trunc(x), -1.0, double(width) + 1.0);
        crossings.push_back(static_cast<int>(limited));
    }
    // Sorted, neighbours form pairs of entering and leaving the shape, which is what for_each_span
    // takes them for.
    std::sort(crossings.begin(), crossings.end());
}

// Row range that can hold crossings: after the topmost corner, down to the
// bottommost, inside the image.
template <typename Point>
std::pair<int, int> crossing_rows(const std::vector<Point>& corners, int height)
{
    int top = std::numeric_limits<int>::max();
    int bottom = std::numeric_limits<int>::min();
    for (const Point& p : corners)
    {
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    // The topmost corner's own row has no crossings, hence top + 1. Testing top against height
    // first also avoids overflow when top is the largest int, as it is for an empty list; the
    // range then comes out empty.
    const int first = top >= height ? height : std::max(0, top + 1);
    return {first, std::min(bottom, height - 1)};
}

// Runs fn(y, left, right) for each pair of crossings cut to the image
// (left <= x < right).
template <typename Point, typename Fn>
void for_each_span(const std::vector<Point>& corners, int width, int height, bool round, Fn fn)
{
    std::vector<int> crossings;
    const auto rows = crossing_rows(corners, height);
    for (int y = rows.first; y <= rows.second; ++y)
    {
        row_crossings(corners, y, width, round, crossings);
        // Filling between crossings 0 and 1, then 2 and 3, is the even-odd rule: what lies between
        // 1 and 2 is a hole.
        for (std::size_t i = 0; i + 1 < crossings.size(); i += 2)
        {
            int left = crossings[i];
            int right = crossings[i + 1];
            // The crossings are sorted, so once a pair starts right of the image all later ones do
            // too. A pair that ends left of it says nothing about the next, so that case only
            // skips.
            if (left >= width)
                break;
            if (right <= 0)
                continue;
            left = std::max(left, 0);
            right = std::min(right, width);
            // Two equal crossings give left == right, so fn must accept an empty span. Spans of
            // one row do not overlap, so no pixel is visited twice, which matters when fn blends.
            fn(y, left, right);
        }
    }
}

template <int Bytes>
void put(unsigned char* at, const unsigned char* value)
{
    std::memcpy(at, value, Bytes);
}

// Distance from (x, y) to the segment from (ax, ay) by (dx, dy).
float segment_distance(int x, int y, int ax, int ay, int64_t dx, int64_t dy)
{
    float nearest_x = float(ax);
    float nearest_y = float(ay);
    // A segment without length keeps its start as the nearest point; the division below would
    // otherwise be 0 / 0.
    if (dx != 0 || dy != 0)
    {
        const int64_t numerator = (int64_t(x) - ax) * dx + (int64_t(y) - ay) * dy;
        const int64_t denominator = dx * dx + dy * dy;
        // t is the place of the projection along the segment, 0 at the start and 1 at the end;
        // below 0 the start stays nearest. For a segment from (0, 0) by (10, 0) and the point (5,
        // 3), t is 50 / 100 = 0.5, the nearest point (5, 0) and the distance 3.
        const float t = float(numerator) / float(denominator);
        if (t > 1)
        {
            nearest_x = float(ax + dx);
            nearest_y = float(ay + dy);
        }
        else if (t >= 0)
        {
            nearest_x = float(ax) + float(dx) * t;
            nearest_y = float(ay) + float(dy) * t;
        }
    }
    const float ex = float(x) - nearest_x;
    const float ey = float(y) - nearest_y;
    return std::sqrt(ex * ex + ey * ey);
}

// ---- four pixels at a time ----
// The same single-precision operations as segment_distance and the weight
// rule below, in SSE2 lanes, so every pixel gets the same bits either way.
// The projection's numerator is formed exactly in double precision and
// rounded to float once, as the 64-bit integer form is; that needs every
// product below 2^53, which the callers ensure by sizes under 2^20.

inline __m128 select(__m128 mask, __m128 yes, __m128 no)
{
    // Picks bit by bit, so each lane of the mask must be all ones or all zeros, as the SSE2
    // comparisons deliver them.
    return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
}

inline __m128i select(__m128i mask, __m128i yes, __m128i no)
{
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

__m128 segment_distance4(int x, int y, int ax, int ay, int64_t dx, int64_t dy)
{
    const __m128 px = _mm_setr_ps(float(x), float(x + 1), float(x + 2), float(x + 3));
    const __m128 py = _mm_set1_ps(float(y));
    __m128 nx = _mm_set1_ps(float(ax));
    __m128 ny = _mm_set1_ps(float(ay));
    if (dx != 0 || dy != 0)
    {
        const __m128d row_part = _mm_set1_pd(double(int64_t(y) - ay) * double(dy));
        const __m128d step = _mm_set1_pd(double(dx));
        const double first = double(int64_t(x) - ax);
        const __m128d low = _mm_add_pd(_mm_mul_pd(_mm_setr_pd(first, first + 1), step), row_part);
        const __m128d high = _mm_add_pd(_mm_mul_pd(_mm_setr_pd(first + 2, first + 3), step), row_part);
        // Each conversion leaves two floats in its lower half; joining the halves puts the lanes
        // back in the order x, x + 1, x + 2, x + 3.
        const __m128 numerator = _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high));
        const __m128 t = _mm_div_ps(numerator, _mm_set1_ps(float(dx * dx + dy * dy)));
        const __m128 beyond = _mm_cmpgt_ps(t, _mm_set1_ps(1.0f));
        const __m128 along = _mm_cmpge_ps(t, _mm_setzero_ps());
        const __m128 inner_x = _mm_add_ps(nx, _mm_mul_ps(_mm_set1_ps(float(dx)), t));
        const __m128 inner_y = _mm_add_ps(ny, _mm_mul_ps(_mm_set1_ps(float(dy)), t));
        // The nesting repeats the scalar branches: past the end wins, then along the segment, and
        // otherwise the start stays.
        nx = select(beyond, _mm_set1_ps(float(ax + dx)), select(along, inner_x, nx));
        ny = select(beyond, _mm_set1_ps(float(ay + dy)), select(along, inner_y, ny));
    }
    const __m128 ex = _mm_sub_ps(px, nx);
    const __m128 ey = _mm_sub_ps(py, ny);
    return _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(ex, ex), _mm_mul_ps(ey, ey)));
}

// trunc(1024 x the falloff) of distances d at radius and hardness.
__m128i falloff4(__m128 d, float radius, float hardness)
{
    // The distance in units of the radius, held to 0..1. The hardness must be below 1, since the
    // line after next divides by 1 - hardness; draw_stroke caps it.
    const __m128 u = _mm_min_ps(_mm_max_ps(_mm_div_ps(d, _mm_set1_ps(radius)), _mm_setzero_ps()), _mm_set1_ps(1.0f));
    const __m128 s = _mm_sub_ps(u, _mm_set1_ps(hardness));
    // Within the hard core s is negative and passes through as it is, and the callers cut it to 0.
    // At distance 7.5, radius 10 and hardness 0.5, u is 0.75, s is 0.25, and 0.25 / 0.5 gives 512
    // of 1024.
    const __m128 scaled = select(_mm_cmpgt_ps(s, _mm_setzero_ps()), _mm_div_ps(s, _mm_set1_ps(1 - hardness)), s);
    return _mm_cvttps_epi32(_mm_mul_ps(_mm_set1_ps(1024.0f), scaled));
}

// One stroke segment together with the one before it, both measured from the point (x0, y0) they
// share: dx, dy lead to this segment's other end, pdx, pdy to the previous point. The previous
// values are used only when joint is set. The offsets are 64-bit so that their products do not
// overflow an int.
struct stroke_shape
{
    int x0, y0;
    int64_t dx, dy;
    float radius, hardness;
    bool joint;
    int64_t pdx, pdy;
    float previous_radius, previous_hardness;
};

// The weights of pixels x..x+3 of row y.
void stroke_weights4(const stroke_shape& k, int x, int y, int* weights)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi32(1024);
    __m128i e = falloff4(segment_distance4(x, y, k.x0, k.y0, k.dx, k.dy), k.radius, k.hardness);
    // Clears the negative lanes, the counterpart of std::max(0, ...) in stroke_weight.
    e = _mm_andnot_si128(_mm_cmplt_epi32(e, zero), e);
    __m128i f = _mm_sub_epi32(full, e);
    if (k.joint)
    {
        // Marks the lanes whose weight is neither 0 nor 1024; only these are compensated for the
        // previous segment, and when there are none the second distance is not computed at all.
        const __m128i partial = _mm_andnot_si128(_mm_or_si128(_mm_cmpeq_epi32(f, full), _mm_cmpeq_epi32(f, zero)),
                                                 _mm_set1_epi32(-1));
        if (_mm_movemask_epi8(partial) != 0)
        {
            __m128i covered = falloff4(segment_distance4(x, y, k.x0, k.y0, k.pdx, k.pdy), k.previous_radius,
                                       k.previous_hardness);
            covered = _mm_andnot_si128(_mm_cmplt_epi32(covered, zero), covered);
            covered = select(_mm_cmpgt_epi32(covered, full), full, covered);
            const __m128 ratio = _mm_div_ps(_mm_cvtepi32_ps(_mm_sub_epi32(covered, e)), _mm_cvtepi32_ps(covered));
            __m128i raised = _mm_cvttps_epi32(_mm_mul_ps(ratio, _mm_set1_ps(1024.0f)));
            // A lane with covered at 0 has divided by zero, and its converted value means nothing;
            // the mask sets it to 0, as the scalar form does.
            raised = _mm_andnot_si128(_mm_or_si128(_mm_cmplt_epi32(raised, zero), _mm_cmpeq_epi32(covered, zero)), raised);
            f = select(partial, raised, f);
        }
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(weights), f);
}

// The weight of one pixel, from 1024 in the hard core down to 0 at the radius. It finishes the
// pixels of a span that do not fill a group of four, so it must give the same result as
// stroke_weights4; a change to one belongs in the other, or seams appear within a row.
int stroke_weight(const stroke_shape& k, int x, int y)
{
    const float d = segment_distance(x, y, k.x0, k.y0, k.dx, k.dy);
    const float u = std::clamp(d / k.radius, 0.0f, 1.0f);
    float s = u - k.hardness;
    if (s > 0)
        s = s / (1 - k.hardness);
    const int e = std::max(0, static_cast<int>(1024 * s));
    int f = 1024 - e;
    // At weight 0 the compensation can only give 0 as well.
    if (k.joint && f != 1024 && f != 0)
    {
        // Raise the pixel from the previous segment's coverage to this one's,
        // so the overlap ends as if painted once.
        const float d2 = segment_distance(x, y, k.x0, k.y0, k.pdx, k.pdy);
        const float u2 = std::clamp(d2 / k.previous_radius, 0.0f, 1.0f);
        float s2 = u2 - k.previous_hardness;
        if (s2 > 0)
            s2 = s2 / (1 - k.previous_hardness);
        const int covered = std::clamp(static_cast<int>(1024 * s2), 0, 1024);
        // Despite its name, covered is the share of the background the previous segment let
        // through. With covered 512 and e 256, f becomes 256 / 512 * 1024 = 512: half of the
        // remaining half is 256, just what this segment alone would leave. Where the previous
        // segment already painted as much or more, the weight is 0.
        f = covered == 0 ? 0 : std::max(0, static_cast<int>(float(covered - e) / float(covered) * 1024.0f));
    }
    return f;
}

// The area pass's write of weight f (1..1024).
template <int Bytes>
void blend_weighted(unsigned char* p, const unsigned char* v, int f)
{
    if constexpr (Bytes == 1)
    {
        // At f = 1024 the old value drops out entirely. With 100 in the image, 200 in the value
        // and f = 512, the result is 150.
        p[0] = static_cast<unsigned char>((p[0] * (1024 - f) + v[0] * f) / 1024);
    }
    else if constexpr (Bytes == 3)
    {
        // The soft area is painted in the value's mean grey.
        const int m = (v[0] + v[1] + v[2]) / 3;
        for (int c = 0; c < 3; ++c)
            p[c] = static_cast<unsigned char>((m * f + p[c] * (1024 - f)) / 1024);
    }
    else
    {
        // A value with alpha 0 lowers the pixel's alpha and leaves its colour bytes alone: alpha
        // 200 at f = 512 becomes 100.
        if (v[3] == 0)
        {
            p[3] = static_cast<unsigned char>((p[3] * (1024 - f)) / 1024);  // an eraser
            return;
        }
        // The value's own alpha scaled by the weight: 255 at f = 512 gives 127, so w is about
        // 0.498.
        const int a = std::clamp(static_cast<int>(float(f) * (1.0f / 1024.0f) * float(v[3])), 0, 255);
        const float w = float(a) / 255.0f;
        if (w > 0.999f)
        {
            std::memcpy(p, v, 4);
            return;
        }
        // Leaving here also keeps total at 0.001 or more, so its inverse below is finite even over
        // a fully transparent pixel.
        if (w < 0.001f)
            return;
        // The old pixel's share is its alpha times what the new paint lets through. Colours are
        // stored unmultiplied, so they are weighted by these shares and divided by the total. Over
        // an opaque pixel the total is 1 and this is a plain mix.
        const float x = float(p[3]) / 255.0f * (1.0f - w);
        const float total = w + x;
        p[3] = static_cast<unsigned char>(std::clamp(static_cast<int>(255.0f * total), 0, 255));
        const float inverse = 1.0f / total;
        for (int c = 0; c < 3; ++c)
            p[c] = static_cast<unsigned char>(std::clamp(static_cast<int>((float(v[c]) * w + float(p[c]) * x) * inverse), 0, 255));
    }
}

// Offers the x() and y() that the span templates ask of a point, so the stroke's outline can go
// through the same code as fill_polygon's QPoint list.
struct corner
{
    int px;
    int py;
    int x() const { return px; }
    int y() const { return py; }
};

int rounded_coordinate(float value)
{
    return to_coordinate(std::round(double(value)));
}
}  // namespace

// Returns the number of pixels written, 0 when there is nothing to fill. The top row and the right
// edge of a shape stay out: the square (0, 0), (4, 0), (4, 4), (0, 4) fills x 0..3 on rows 1..4,
// 16 pixels, if the image holds them.
template <typename Impl, typename Pixel>
int fill_polygon(image_unified<Impl>& image, const std::vector<QPoint>& points, const Pixel& value, bool alpha_only)
{
    if (image.empty() || image.height() == 0 || points.empty())
        return 0;
    require_four_bytes(image, "fill_polygon");
    constexpr int bytes = static_cast<int>(sizeof(Pixel));
    const pixel_rows to = writable_rows(image);
    const unsigned char* v = reinterpret_cast<const unsigned char*>(&value);
    // alpha_only takes effect only for four-byte pixels; for the others the whole value is
    // written.
    const bool only_alpha = alpha_only && bytes == 4;
    int64_t count = 0;
    for_each_span(points, to.width, to.height, false, [&](int y, int left, int right) {
        unsigned char* row = to.row(y);
        for (int x = left; x < right; ++x)
        {
            if (only_alpha)
                row[int64_t(x) * bytes + bytes - 1] = v[bytes - 1];
            else
                put<bytes>(row + int64_t(x) * bytes, v);
        }
        count += right - left;
    });
    // Counted in 64 bits and capped, so a very large fill reports the largest int instead of
    // wrapping round.
    return static_cast<int>(std::min<int64_t>(count, std::numeric_limits<int>::max()));
}

template <typename Impl, typename Pixel>
void draw_line(image_unified<Impl>& image, int x0, int y0, int x1, int y1, const Pixel& value)
{
    if (image.empty())
        return;
    // Clipping comes before the first access, because the loop below writes through to.at without
    // testing bounds and stays within the box of the two ends.
    if (clip_line(x0, y0, x1, y1, image.width() - 1, image.height() - 1))
        return;
    // FreeImage pixels are written as 4-byte pixels: the accessor's depth
    // check at the first pixel refuses any other depth before anything is written.
    if constexpr (std::is_same_v<Impl, image_freeimage>)
        image.impl.get(x0, y0);
    require_four_bytes(image, "draw_line");
    constexpr int bytes = static_cast<int>(sizeof(Pixel));
    const pixel_rows to = writable_rows(image);
    const unsigned char* v = reinterpret_cast<const unsigned char*>(&value);
    const int dx = std::abs(x1 - x0);
    const int dy = std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1;
    const int sy = y0 < y1 ? 1 : -1;
    int err = dx - dy;
    int x = x0;
    int y = y0;
    for (;;)
    {
        put<bytes>(to.at(x, y), v);
        // Tested after the write, so a line whose ends coincide still sets its one pixel.
        if (x == x1 && y == y1)
            break;
        // Both tests use the value from before either step, so one round can move along both axes.
        // From (0, 0) to (4, 2) this sets (0, 0), (1, 1), (2, 1), (3, 2) and (4, 2).
        const int e2 = 2 * err;
        if (e2 >= -dy)
        {
            err -= dy;
            x += sx;
        }
        if (e2 <= dx)
        {
            err += dx;
            y += sy;
        }
    }
}

template <typename Impl, typename Pixel>
void draw_stroke(image_unified<Impl>& image, int x0, int y0, int x1, int y1, const Pixel& value, float radius,
                 float hardness, int previous_x, int previous_y, float previous_radius, float previous_hardness)
{
    if (image.empty())
        return;
    if (clip_line(x0, y0, x1, y1, image.width() - 1, image.height() - 1))
        return;
    require_four_bytes(image, "draw_stroke");
    constexpr int bytes = static_cast<int>(sizeof(Pixel));
    const pixel_rows to = writable_rows(image);
    const unsigned char* v = reinterpret_cast<const unsigned char*>(&value);

    // A negative previous radius or hardness means the same as this segment's.
    const float rp = previous_radius >= 0 ? previous_radius : radius;
    const float hp_given = previous_hardness >= 0 ? previous_hardness : hardness;
    // Kept below 1 because the falloff divides by 1 - hardness.
    const float h = std::min(hardness, 0.9999f);
    const float hp = std::min(hp_given, 0.9999f);
    const int dx = x1 - x0;
    const int dy = y1 - y0;

    if (radius > 1)
    {
        const float length = static_cast<float>(std::sqrt(double(int64_t(dx) * dx + int64_t(dy) * dy)));
        // A stroke without length gets the direction (1, 0), so a single dab has a square to fill
        // around its point.
        const float ux = length != 0 ? float(dx) / length : 1.0f;
        const float uy = length != 0 ? float(dy) / length : 0.0f;
        const float reach = radius + 1;
        const float ax = reach * ux;
        const float ay = reach * uy;
        // The rectangle around the segment, pushed out by reach on each side; (ax, ay) runs along
        // the stroke and (ay, -ax) across it. From (10, 10) to (20, 10) with radius 4, reach is 5
        // and the corners are (5, 5), (25, 5), (25, 15) and (5, 15). The weights then round off
        // the ends.
        const std::vector<corner> corners = {
            {rounded_coordinate(float(x0) + ay - ax), rounded_coordinate(float(y0) - ax - ay)},
            {rounded_coordinate(float(x1) + ay + ax), rounded_coordinate(float(y1) - ax + ay)},
            {rounded_coordinate(float(x1) - ay + ax), rounded_coordinate(float(y1) + ax + ay)},
            {rounded_coordinate(float(x0) - ay - ax), rounded_coordinate(float(y0) + ax - ay)},
        };
        // A previous point of (0, 0) stands for none. A previous radius of 1 or less had no soft
        // area to overlap with, since this pass is skipped for it.
        const bool joint = (previous_x != 0 || previous_y != 0) && rp > 1;
        const int64_t pdx = int64_t(previous_x) - x0;
        const int64_t pdy = int64_t(previous_y) - y0;
        const stroke_shape shape{x0, y0, dx, dy, radius, h, joint, pdx, pdy, rp, hp};
        constexpr int64_t lane_limit = int64_t(1) << 20;
        // The segment's own ends are inside the image after clipping, so the image's size bounds
        // dx and dy. The previous point is not clipped, so its offsets are tested on their own; if
        // a test fails, the scalar loop does the whole span.
        const bool lanes = to.width < lane_limit && to.height < lane_limit && std::abs(pdx) < lane_limit &&
                           std::abs(pdy) < lane_limit;
        for_each_span(corners, to.width, to.height, true, [&](int y, int left, int right) {
            unsigned char* row = to.row(y);
            int x = left;
            if (lanes)
            {
                alignas(16) int weights[4];
                for (; x + 4 <= right; x += 4)
                {
                    stroke_weights4(shape, x, y, weights);
                    for (int i = 0; i < 4; ++i)
                        if (weights[i] > 0)
                            blend_weighted<bytes>(row + int64_t(x + i) * bytes, v, weights[i]);
                }
            }
            // Takes the up to three pixels left after the groups of four, or the whole span when
            // lanes is false.
            for (; x < right; ++x)
            {
                const int f = stroke_weight(shape, x, y);
                if (f > 0)
                    blend_weighted<bytes>(row + int64_t(x) * bytes, v, f);
            }
        });
    }

    if (radius < 4)
    {
        // The hard line over (or instead of) the soft area.
        const bool x_major = std::abs(dx) >= std::abs(dy);
        const int sx = dx > 0 ? 1 : -1;
        const int sy = dy > 0 ? 1 : -1;
        const int major = x_major ? std::abs(dx) : std::abs(dy);
        const int minor = x_major ? std::abs(dy) : std::abs(dx);
        // Decides between a diagonal and a straight step. From (0, 0) to (4, 2), d starts at 0 and
        // alternates with -4, so diagonal and straight steps take turns. When minor is 0 and major
        // is not, d stays at -major, so the sign chosen for the idle axis never matters.
        int d = 2 * minor - major;
        int x = x0;
        int y = y0;
        // Writes major + 1 pixels, both ends included; the step after the last write leaves the
        // segment but is not drawn.
        for (int i = 0; i <= major; ++i)
        {
            put<bytes>(to.at(x, y), v);
            if (d >= 0)
            {
                x += sx;
                y += sy;
                d += 2 * (minor - major);
            }
            else
            {
                if (x_major)
                    x += sx;
                else
                    y += sy;
                d += 2 * minor;
            }
        }
    }
}

// The template bodies are in this source file, so each pairing of image and pixel used elsewhere
// has to be instantiated here, or linking fails. The size of Pixel sets the byte step within a
// row, so it must match the image's.
#define VELTRIM_DRAW_INSTANCES(Impl, Pixel)                                                                     \
    template int fill_polygon(image_unified<Impl>&, const std::vector<QPoint>&, const Pixel&, bool);           \
    template void draw_line(image_unified<Impl>&, int, int, int, int, const Pixel&);                           \
    template void draw_stroke(image_unified<Impl>&, int, int, int, int, const Pixel&, float, float, int, int, \
                              float, float);
VELTRIM_DRAW_INSTANCES(image_simple<1>, pixel<1>)
VELTRIM_DRAW_INSTANCES(image_simple<3>, pixel<3>)
VELTRIM_DRAW_INSTANCES(image_simple<4>, pixel<4>)
VELTRIM_DRAW_INSTANCES(image_freeimage, pixel_argb)
VELTRIM_DRAW_INSTANCES(image_crossbreed, pixel_argb)
#undef VELTRIM_DRAW_INSTANCES
}  // namespace detail
}  // namespace zev
