// Our image operations beside the best peer a user would pick, in one run,
// as ratios: time of ours / time of the peer (below 1 means ours is faster).
// Image operations run on a 6000 x 4000 BGRA photo at one thread and at all
// threads, against OpenCV (when it was found at configure time) or QPainter;
// a memcpy of the result's bytes is the floor the streaming operations are
// measured against too. JSON reading stands beside QJsonDocument and the
// fixed 17-point lookup table beside a Little CMS transform, each on one
// thread. Every figure is the median of several runs that alternate ours and
// the peer, so that a busy machine slows both alike; one-thread figures are
// CPU time, all-thread figures wall time.
//
//   peer_ratio_bench [--runs=N] [--only=text]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <random>
#include <streambuf>
#include <string>
#include <thread>
#include <time.h>
#include <vector>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QPainter>
#include <QTemporaryDir>

#include <lcms2.h>
#if defined(VELTRIM_HAVE_OPENCV)
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

#include "toolkit/core/json.h"
#include "toolkit/core/named_parameter.h"
#include "toolkit/files/lut_rgba_fixed.h"
#include "toolkit/files/lut_rgba_variable.h"
#include "toolkit/image/image_unified.h"

namespace
{
// The sizes divide evenly for the scaling rows: 6000 x 4000 is exactly 4 times 1500 x 1000 and
// 3.125 times 1920 x 1280.
constexpr int width = 6000;
constexpr int height = 4000;
constexpr int64_t pixels = int64_t(width) * height;

using freeimage = zev::image_unified<zev::image_freeimage>;
using plane = zev::image_unified<zev::image_simple<1>>;

// Timed runs for each side of a row. main keeps it at 1 or more, which median needs, since it
// indexes into the list of times.
int runs = 5;
// Text a row's name must contain to be run; while it is empty, wanted lets every row through.
std::string only;

// On one thread the figure is the process's CPU time (user and system, page
// faults included), which a machine busy with other work disturbs far less
// than the wall clock; on all threads it is the wall clock.
bool cpu_time = false;

// This clock adds up the time of all the process's threads. Work spread over eight busy threads
// would count about eight times its wall time, which is why the all-thread figures do not use it.
double process_cpu_milliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double milliseconds(const std::function<void()>& work)
{
    if (cpu_time)
    {
        const double start = process_cpu_milliseconds();
        work();
        return process_cpu_milliseconds() - start;
    }
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Takes its own copy, so the sort leaves the caller's order alone. For an even count it returns
// the upper of the two middle values, not their mean: of 4 values, index 2, the third smallest.
// The list must not be empty.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct pair_time
{
    double ours;
    double peer;
};

// One warm-up each, then runs alternating ours and the peer.
pair_time measure(const std::function<void()>& ours, const std::function<void()>& peer)
{
    // These calls are not timed. They let each side pay its first-use costs, such as sizing a
    // reused result buffer, before any figure is taken.
    ours();
    peer();
    std::vector<double> a, b;
    for (int i = 0; i < runs; ++i)
    {
        a.push_back(milliseconds(ours));
        b.push_back(milliseconds(peer));
    }
    return {median(a), median(b)};
}

void set_threads(int count)
{
    // Both libraries must get the same count, or a row would compare different amounts of parallel
    // work.
    zev::named_parameter<int>::set("custom_core_count", count);
#if defined(VELTRIM_HAVE_OPENCV)
    cv::setNumThreads(count);
#endif
}

int all_threads()
{
    // hardware_concurrency may return 0 when the number is unknown; the count is then 1.
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

// The same seed gives the same bytes on every run, so figures of separate runs rest on the same
// input. The last copy is cut to what is left: with size 10, the step at i = 8 writes 2 bytes.
void fill_random(unsigned char* data, std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    for (std::size_t i = 0; i < size; i += 4)
    {
        const uint32_t word = random();
        std::memcpy(data + i, &word, std::min<std::size_t>(4, size - i));
    }
}

freeimage random_photo(int w, int h)
{
    freeimage made(w, h, 4);
    // Filling goes row by row through scan_line, so it does not depend on the pitch, and each row
    // has its own seed, so no row repeats the one above. The alpha bytes are random too.
    for (int y = 0; y < h; ++y)
        fill_random(made.scan_line(y), std::size_t(w) * 4, unsigned(y + 1));
    return made;
}

// Called only from image_rows, which is compiled only with OpenCV; the attribute keeps a build
// without it free of an unused-function warning.
[[maybe_unused]] plane random_plane(unsigned seed)
{
    plane made(width, height);
    // One fill covers all 24,000,000 bytes, which requires the plane's rows to follow each other
    // without padding.
    fill_random(made.scan_line(0), std::size_t(pixels), seed);
    return made;
}

void print_header()
{
    std::printf("%-34s %9s %9s %7s %9s %9s %7s %9s\n", "operation (peer)", "ours 1t", "peer 1t", "ratio",
                "ours Nt", "peer Nt", "ratio", "/memcpy");
}

void print_row(const std::string& name, pair_time one, pair_time all, double floor_ms)
{
    // The last column divides the better of our two times by the memcpy time. A floor of 0 means
    // that none applies, and the column then shows nan.
    std::printf("%-34s %9.2f %9.2f %7.2f %9.2f %9.2f %7.2f %9.2f\n", name.c_str(), one.ours, one.peer,
                one.ours / one.peer, all.ours, all.peer, all.ours / all.peer,
                floor_ms > 0 ? std::min(one.ours, all.ours) / floor_ms : NAN);
    // Shows each row as soon as it is measured, even when the output goes to a pipe.
    std::fflush(stdout);
}

bool wanted(const std::string& name)
{
    return only.empty() || name.find(only) != std::string::npos;
}

// Every thread-dependent row: all threads first, so that the pools are made
// with their full worker count, then one thread.
void row(const std::string& name, const std::function<void()>& ours, const std::function<void()>& peer,
         double floor_ms)
{
    if (!wanted(name))
        return;
    set_threads(all_threads());
    const pair_time all = measure(ours, peer);
    set_threads(1);
    // Set only around the one-thread measurement, because milliseconds reads it at each call; the
    // all-thread pass above has to run with it off.
    cpu_time = true;
    const pair_time one = measure(ours, peer);
    cpu_time = false;
    // Leaves the full count in force for whatever runs between rows.
    set_threads(all_threads());
    print_row(name, one, all, floor_ms);
}

// The thread count is not touched here. As CPU time sums over threads, work given to this function
// should stay on the calling thread for its figure to mean elapsed effort.
void single_thread_row(const std::string& name, const std::function<void()>& ours, const std::function<void()>& peer)
{
    if (!wanted(name))
        return;
    cpu_time = true;
    const pair_time one = measure(ours, peer);
    cpu_time = false;
    std::printf("%-34s %9.2f %9.2f %7.2f %9s %9s %7s %9s\n", name.c_str(), one.ours, one.peer, one.ours / one.peer, "-",
                "-", "-", "-");
    std::fflush(stdout);
}

double memcpy_floor(std::size_t bytes)
{
    // Filling both buffers touches their pages beforehand, so the timed copies do not pay for
    // first use of the memory.
    std::vector<unsigned char> from(bytes, 1), to(bytes, 0);
    std::vector<double> times;
    cpu_time = true;
    // The extra run stays in the list: with 5 runs there are 6 times, and the median is the fourth
    // smallest.
    for (int i = 0; i < runs + 1; ++i)
        times.push_back(milliseconds([&] { std::memcpy(to.data(), from.data(), bytes); }));
    cpu_time = false;
    return median(times);
}

// Makes a deep copy, row by row because the two images may pad their rows differently. On a
// little-endian machine Format_ARGB32 lies in memory as B, G, R, A, so the bytes need no
// reordering.
QImage as_qimage(const freeimage& image)
{
    QImage result(image.width(), image.height(), QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(result.scanLine(y), image.scan_line(y), std::size_t(image.width()) * 4);
    return result;
}

#if defined(VELTRIM_HAVE_OPENCV)
// The Mat is only a header over the image's own memory: the image must outlive it. The const_cast
// is there because the constructor takes a non-const pointer, so the Mat may be used as a source
// only.
cv::Mat wrap(const freeimage& image)
{
    return cv::Mat(image.height(), image.width(), CV_8UC4, const_cast<unsigned char*>(image.scan_line(0)),
                   std::size_t(image.pitch()));
}

cv::Mat wrap(const plane& image)
{
    return cv::Mat(image.height(), image.width(), CV_8UC1, const_cast<unsigned char*>(image.scan_line(0)),
                   std::size_t(image.pitch()));
}

void image_rows(double floor_ms)
{
    const freeimage photo = random_photo(width, height);
    const freeimage small_photo = random_photo(1500, 1000);
    const plane red = random_plane(1), green = random_plane(2), blue = random_plane(3);
    const cv::Mat source = wrap(photo);
    const cv::Mat small_source = wrap(small_photo);
    // Shared by the rows below. OpenCV reallocates it only when the size or type changes, which
    // happens in a row's warm-up call and not in its timed runs.
    cv::Mat result;

    freeimage packed(width, height, 4);
    const cv::Mat alpha(height, width, CV_8UC1, cv::Scalar(255));
    // The order blue, green, red, alpha gives the BGRA layout; the constant alpha plane is needed
    // because cv::merge makes one channel from each input plane.
    const std::vector<cv::Mat> planes_in = {wrap(blue), wrap(green), wrap(red), alpha};
    row("pack three planes (cv::merge)", [&] { packed.pack(red, green, blue); },
        [&] { cv::merge(planes_in, result); }, floor_ms);

    plane r(width, height), g(width, height), b(width, height);
    std::vector<cv::Mat> planes_out(4);
    row("unpack into planes (cv::split)", [&] { photo.unpack_rgb(r, g, b); }, [&] { cv::split(source, planes_out); },
        floor_ms);

    // The floor is 0 because the result has only a sixteenth of the photo's pixels, so a copy of
    // the full photo is no measure for it.
    row("downscale /4, area (cv::resize)", [&] { (void)photo.scaled_bilinear(1500, 1000); },
        [&] { cv::resize(source, result, cv::Size(1500, 1000), 0, 0, cv::INTER_AREA); }, 0);
    // At 3.125 source pixels to one, the edges of most result pixels fall inside source pixels, so
    // area averaging needs fractional weights, unlike the whole-number step of 4 above.
    row("downscale /3.125 area (cv::resize)", [&] { (void)photo.scaled_bilinear(1920, 1280); },
        [&] { cv::resize(source, result, cv::Size(1920, 1280), 0, 0, cv::INTER_AREA); }, 0);
    row("enlarge x4, bilinear (cv::resize)", [&] { (void)small_photo.scaled_bilinear(width, height); },
        [&] { cv::resize(small_source, result, cv::Size(width, height), 0, 0, cv::INTER_LINEAR); }, floor_ms);

    // OpenCV counts positive angles counter-clockwise, so -1.7 is a clockwise turn, here about the
    // centre and at scale 1.
    const cv::Mat turn = cv::getRotationMatrix2D(cv::Point2f(width / 2.0f, height / 2.0f), -1.7, 1.0);
    row("rotate 1.7 deg, bilinear (warpAffine)", [&] { (void)photo.rotated(1.7f, true); },
        [&] { cv::warpAffine(source, result, turn, source.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE); },
        floor_ms);

    // A mask has one byte for each pixel, 24 MB against the photo's 96 MB, hence a quarter of the
    // floor.
    const plane mask = random_plane(4);
    const cv::Mat mask_source = wrap(mask);
    row("rotate mask 1.7 deg (warpAffine)", [&] { (void)mask.rotated(1.7f, true); },
        [&] { cv::warpAffine(mask_source, result, turn, mask_source.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE); },
        floor_ms / 4);
}
#endif

void translation_row(double floor_ms)
{
    const freeimage photo = random_photo(width, height);
    const QImage source = as_qimage(photo);
    QImage shifted(width, height, QImage::Format_ARGB32);
    row("translate by (37, 23) (QPainter)", [&] { (void)photo.translated(37, 23, zev::pixel_argb(0xFF102030u)); },
        [&] {
            // The fill comes first because the shifted image leaves a strip at the right and at
            // the top uncovered.
            shifted.fill(0xFF102030u);
            QPainter painter(&shifted);
            // Source mode copies the pixels as they are; the default mode would blend them by
            // their random alpha.
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(-37, 23, source);
        },
        floor_ms);
}

// A document the size of a 64-point colour lookup table, about 10 MB.
std::string json_text()
{
    using zev::json::value;
    using zev::json::value_type;
    constexpr int edge = 64;
    value entries(value_type::array);
    for (int i = 0; i < edge * edge * edge; ++i)
    {
        value entry(value_type::array);
        // The first number changes fastest: i = 70 gives 6/63, 1/63, 0 and 1.
        entry.elements = {value((i % edge) / 63.0), value((i / edge % edge) / 63.0), value((i / edge / edge) / 63.0),
                          value(1.0)};
        entries.elements.push_back(std::move(entry));
    }
    value table = value::make_object("name", "bench", "edge_length", edge);
    table.members.emplace_back("values", std::move(entries));
    return table.to_json(true, 0, "%f");
}

void json_row()
{
    // Tested before the large document is built, so a filtered run does not pay for it;
    // single_thread_row tests the full name again.
    if (!wanted("JSON"))
        return;
    const std::string text = json_text();
    const QByteArray bytes = QByteArray::fromStdString(text);
    char name[64];
    std::snprintf(name, sizeof name, "JSON read %.1f MB (QJsonDocument)", double(text.size()) / 1e6);
    single_thread_row(name, [&] { (void)zev::json::value::parse(text); },
                      [&] { (void)QJsonDocument::fromJson(bytes).isObject(); });
}

void lut_row()
{
    if (!wanted("lookup"))
        return;
    zev::lut_rgba_variable look;
    look.edge_length = 17;
    look.reset(1.0f);
    // A gentle S-shaped bend that keeps 0, 0.5 and 1 in place: 0.25 becomes 0.33 and 0.75 becomes
    // 0.67. The clamp keeps results within 0 to 1.
    auto curve = [](float x) { return std::min(1.0f, std::max(0.0f, x + 0.08f * std::sin(6.2831853f * x))); };
    for (zev::lut_node& n : look.nodes)
        n = {curve(n.blue) * 0.96f, curve(n.green), curve(n.red), 1.0f};
    zev::lut_rgba_fixed fixed;
    // Blue changes fastest in the fixed table: r = 1, g = 2, b = 3 lands at 3 + 17 * (2 + 17) =
    // 326, and the last node at 4912.
    for (int r = 0; r < 17; ++r)
        for (int g = 0; g < 17; ++g)
            for (int b = 0; b < 17; ++b)
                fixed.nodes[b + 17 * (g + 17 * r)] = zev::lut_pack(look.sample17(r, g, b));

    // The folder and the profile in it are deleted when this function returns, after the profile
    // has been closed below.
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath("look.icc");
    if (!look.save_as_icc(path))
    {
        std::printf("lookup table: the profile could not be written\n");
        return;
    }
    cmsHPROFILE profile = cmsOpenProfileFromFile(QFile::encodeName(path).constData(), "r");
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    // Both ends use 8-bit BGRA, the layout of the photo. Little CMS does not carry extra channels
    // over by itself; cmsFLAGS_COPY_ALPHA makes it copy the alpha.
    cmsHTRANSFORM transform =
        cmsCreateTransform(profile, TYPE_BGRA_8, srgb, TYPE_BGRA_8, INTENT_PERCEPTUAL, cmsFLAGS_COPY_ALPHA);
    const freeimage photo = random_photo(width, height);
    // Both sides read the photo as one run of 24,000,000 pixels, which holds only while its rows
    // have no padding: 6000 * 4 = 24000 bytes each.
    const uint32_t* in = reinterpret_cast<const uint32_t*>(photo.scan_line(0));
    std::vector<uint32_t> out(static_cast<std::size_t>(pixels));
    single_thread_row("fixed 17-point table (Little CMS)", [&] { fixed.apply(in, out.data(), pixels); },
                      [&] { cmsDoTransform(transform, in, out.data(), cmsUInt32Number(pixels)); });
    cmsDeleteTransform(transform);
    cmsCloseProfile(srgb);
    cmsCloseProfile(profile);
}

// The operations' timers write to std::cout; the table goes to standard
// output through stdio instead.
class null_buffer : public std::streambuf
{
protected:
    // Returning the character reports success. The base class returns end-of-file here, which
    // would put std::cout into a failed state.
    int overflow(int c) override { return c; }
};
}  // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        // rfind from position 0 matches only a prefix; both option prefixes are 7 characters long,
        // hence substr(7). Other arguments are ignored.
        if (argument.rfind("--runs=", 0) == 0)
            runs = std::max(1, std::stoi(argument.substr(7)));
        else if (argument.rfind("--only=", 0) == 0)
            only = argument.substr(7);
    }
    null_buffer discard;
    std::streambuf* const standard_output = std::cout.rdbuf(&discard);

    // Comes after the options are read, since it uses runs; the size is that of one full BGRA
    // photo, 96,000,000 bytes.
    const double floor_ms = memcpy_floor(std::size_t(pixels) * 4);
    std::printf("%d hardware threads; medians of %d runs; 1t: process CPU time, Nt: wall time (ms); "
                "memcpy of %lld bytes: %.2f ms\n",
                all_threads(), runs, static_cast<long long>(pixels) * 4, floor_ms);
    print_header();
#if defined(VELTRIM_HAVE_OPENCV)
    image_rows(floor_ms);
#else
    std::printf("(OpenCV not found when configured: its rows are left out; run scripts/install-bench-deps)\n");
#endif
    translation_row(floor_ms);
    json_row();
    lut_row();
    std::cout.rdbuf(standard_output);  // discard goes before std::cout's last flush
    return 0;
}
