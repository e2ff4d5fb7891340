// The fast PNG codec beside libpng on 24-megapixel RGBA images, one core:
// a photo-like image (smooth shading, texture and sensor noise) and a
// mask-like one (flat areas and soft edges). Each benchmark reports
// megapixels per second ("MP/s") and, for the encoders, the file size in
// bytes and as a ratio to libpng's default file of the same image.
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <png.h>

#include "tests/core/libpng_memory_io.h"
#include "toolkit/core/fast_png.h"

namespace
{
using libpng_memory_io::flush_nothing;
using libpng_memory_io::memory_reader;
using libpng_memory_io::read_from_memory;
using libpng_memory_io::write_to_memory;

// Encodes and decodes two generated images with both codecs, with a plain memory copy of the same
// pixels as the floor. The images and libpng's default files are built on demand and cached, so
// the benchmarks share their input and compare sizes against the same reference. Each benchmark
// prepares its input before the timed loop and hands its result to report, which adds the counters
// and the label. No benchmark here asks for wall-clock time, so the rates are per second of CPU
// time.
constexpr uint32_t width = 6000;
constexpr uint32_t height = 4000;
constexpr double megapixels = width * double(height) / 1e6;

using bytes = std::vector<uint8_t>;

uint8_t clamp_byte(double value)
{
    // Rounds to nearest by adding 0.5 before the cast cuts the fraction: 254.6 becomes 255. Values
    // outside the range are caught first, so 255 itself gives 255.5 and still casts to 255.
    return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value + 0.5);
}

bytes make_photo()
{
    bytes pixels(size_t(width) * height * 4);
    // A fixed seed repeats the same grain from run to run, which keeps file sizes comparable
    // between runs.
    std::mt19937 random(42);
    std::normal_distribution<double> noise(0.0, 2.0);
    uint8_t* p = pixels.data();
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x, p += 4)
        {
            const double u = x / double(width), v = y / double(height);
            // Large soft shapes, a finer texture, and grain.
            const double light = 90 + 70 * std::sin(u * 5.1 + std::cos(v * 3.7)) * std::cos(v * 4.3 - u);
            const double texture = 12 * std::sin(x * 0.07 + std::sin(y * 0.05) * 3) * std::sin(y * 0.11);
            // One grain value is drawn per pixel and added to the three colours alike, so the
            // noise changes brightness and the channels stay correlated.
            const double grain = noise(random);
            p[0] = clamp_byte(light + texture + 30 * u + grain);
            p[1] = clamp_byte(light * 0.8 + texture + 40 * v + grain);
            p[2] = clamp_byte(light * 0.6 - texture + 60 * (1 - u) + grain);
            p[3] = 255;
        }
    return pixels;
}

bytes make_mask()
{
    bytes pixels(size_t(width) * height * 4);
    uint8_t* p = pixels.data();
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x, p += 4)
        {
            // A subject of two overlapping ellipses with a soft edge of about
            // eight pixels, as a cut-out mask has.
            const double a = std::hypot((x - 3000.0) / 1800.0, (y - 2300.0) / 1500.0);
            const double b = std::hypot((x - 2200.0) / 700.0, (y - 1000.0) / 600.0);
            // The larger of the two margins makes the union of the ellipses: a pixel inside either
            // one is positive.
            const double inside = std::max(1.0 - a, 1.0 - b) * 1000.0;  // about pixels from the edge
            // On the outline inside is 0 and the value 127.5 rounds to 128. At 8 the sum is 255.5
            // and clamps to 255, at -8 it is -0.5 and clamps to 0, so only the band between is
            // grey.
            const uint8_t value = clamp_byte(127.5 + inside * 16.0);
            p[0] = p[1] = p[2] = value;
            p[3] = 255;
        }
    return pixels;
}

const bytes& image(int which)
{
    // Map entries do not move when another is added, so a reference returned for one image stays
    // valid after the other is made. An image takes 6000 * 4000 * 4 = 96,000,000 bytes.
    static std::map<int, bytes> images;
    auto found = images.find(which);
    if (found == images.end())
        found = images.emplace(which, which == 0 ? make_photo() : make_mask()).first;
    return found->second;
}

const char* image_name(int which)
{
    return which == 0 ? "photo" : "mask";
}

// level -1 keeps libpng's defaults (zlib level 6, adaptive filters).
bytes libpng_encode(const bytes& pixels, int level, int filters)
{
    bytes out;
    // Room for half the raw size, 48,000,000 bytes, is set aside up front to spare most of the
    // regrowth while libpng appends its output.
    out.reserve(pixels.size() / 2);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to here, where setjmp then returns nonzero. The
    // structures are released and an empty vector tells the caller that encoding failed.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, write_to_memory, flush_nothing);
    // A negative level and a filter mask of 0 both mean that the setter is not called, so libpng's
    // own choice stays in force.
    if (level >= 0)
        png_set_compression_level(png, level);
    if (filters)
        png_set_filter(png, PNG_FILTER_TYPE_BASE, filters);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t y = 0; y < height; ++y)
        png_write_row(png, pixels.data() + size_t(y) * width * 4);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

bool libpng_decode(const bytes& file, bytes& pixels)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    memory_reader reader{&file, 0};
    // Built before setjmp, so that an error jump does not skip over its construction and its
    // memory is still released on return.
    std::vector<png_bytep> rows(height);
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &reader, read_from_memory);
    png_read_info(png, info);
    // The buffer is sized from the header, but the row pointers below use the fixed width and
    // height. The file must therefore be a 6000 x 4000 image of 8-bit RGBA, as libpng_encode
    // writes; no conversion is set up for other formats.
    pixels.resize(size_t(png_get_image_width(png, info)) * png_get_image_height(png, info) * 4);
    for (uint32_t y = 0; y < height; ++y)
        rows[y] = pixels.data() + size_t(y) * width * 4;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

const bytes& libpng_default_file(int which)
{
    static std::map<int, bytes> files;
    auto found = files.find(which);
    // Level -1 and filters 0 select the defaults; the size of this file is the divisor of the
    // vs_libpng counter.
    if (found == files.end())
        found = files.emplace(which, libpng_encode(image(which), -1, 0)).first;
    return found->second;
}

void report(benchmark::State& state, int which, size_t file_size)
{
    state.counters["MP/s"] = benchmark::Counter(megapixels, benchmark::Counter::kIsIterationInvariantRate);
    // Passing 0 leaves out the size counters, as the copy and the decoders do. A vs_libpng of 0.9
    // means a file 10 percent smaller than libpng's default.
    if (file_size)
    {
        state.counters["bytes"] = double(file_size);
        state.counters["vs_libpng"] = double(file_size) / double(libpng_default_file(which).size());
    }
    state.SetLabel(image_name(which));
}

void BM_Memcpy(benchmark::State& state)
{
    const bytes& pixels = image(int(state.range(0)));
    bytes copy(pixels.size());
    for (auto _ : state)
    {
        std::memcpy(copy.data(), pixels.data(), pixels.size());
        benchmark::DoNotOptimize(copy.data());
    }
    report(state, int(state.range(0)), 0);
}

void BM_FastPngEncode(benchmark::State& state)
{
    const int which = int(state.range(0));
    const uint32_t flags = uint32_t(state.range(1));
    const bytes& pixels = image(which);
    // Called for its side effect: the reference file is cached before the timed loop, and report
    // then only looks it up.
    libpng_default_file(which);
    bytes file;
    for (auto _ : state)
    {
        if (!zev::fast_png_encode(pixels.data(), width, height, 4, file, flags))
            state.SkipWithError("encoding failed");
        benchmark::DoNotOptimize(file.data());
    }
    report(state, which, file.size());
}

void BM_LibpngEncode(benchmark::State& state)
{
    const int which = int(state.range(0));
    const bool fast = state.range(1) != 0;
    const bytes& pixels = image(which);
    libpng_default_file(which);
    bytes file;
    for (auto _ : state)
    {
        // Each call returns a new vector, so the time includes allocating the output, unlike the
        // fast encoder, which is handed the same vector each time.
        file = fast ? libpng_encode(pixels, 1, PNG_FILTER_UP) : libpng_encode(pixels, -1, 0);
        benchmark::DoNotOptimize(file.data());
    }
    report(state, which, file.size());
}

void BM_FastPngDecode(benchmark::State& state)
{
    const int which = int(state.range(0));
    bytes file;
    // The file is made outside the timed loop with the flags under test, so decoding is measured
    // on the output of either encoder mode.
    zev::fast_png_encode(image(which).data(), width, height, 4, file, uint32_t(state.range(1)));
    bytes pixels;
    for (auto _ : state)
    {
        uint32_t w, h, c;
        if (zev::fast_png_decode(file.data(), uint32_t(file.size()), pixels, w, h, c, 4) != zev::fast_png_ok)
            state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(pixels.data());
    }
    // Compared once after the loop, on the pixels of the last iteration, so the check costs no
    // measured time.
    if (pixels != image(which))
        state.SkipWithError("decoded pixels differ");
    report(state, which, 0);
}

void BM_LibpngDecode(benchmark::State& state)
{
    const int which = int(state.range(0));
    // Mode 1 encodes a file of its own here, before the loop; mode 0 copies the cached default
    // file.
    const bytes file = state.range(1) ? libpng_encode(image(which), 1, PNG_FILTER_UP) : libpng_default_file(which);
    bytes pixels;
    for (auto _ : state)
    {
        if (!libpng_decode(file, pixels))
            state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(pixels.data());
    }
    report(state, which, 0);
}

// Arguments: image (0 photo, 1 mask), then the mode: fast PNG flags (0 one
// pass, 1 two passes), libpng 0 default or 1 level 1 with filter Up.
BENCHMARK(BM_Memcpy)->Arg(0)->Unit(benchmark::kMillisecond);
// The product gives four runs: photo and mask, each with mode 0 and mode 1.
BENCHMARK(BM_FastPngEncode)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibpngEncode)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FastPngDecode)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibpngDecode)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
