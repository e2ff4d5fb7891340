/*
 * Decodes PNGs with libpng, counts where a plane disagrees with a reference mask, and turns the
 * counts into GoogleTest results. The checks on the output's alpha and on the side file's green
 * plane follow one path: read_png, a small function giving the value at a pixel,
 * compare_with_reference, then judge. References are computed here from the photo through
 * ml_standin, and reference_cut_out adds a neutral value where the shadow lies. The quit check is
 * apart from this and has to note the child processes before it ends the program.
 */
#include "e2e_fixture.h"

#include <csetjmp>
#include <cstdio>

#include <QDir>
#include <QFile>

#include <png.h>

#include "src/document/side_file.h"
#include "tools/ml_standin/mask_method.h"

namespace e2e
{
std::optional<rgba_image> read_png(const QString& path)
{
    FILE* file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (file == nullptr)
        return std::nullopt;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Null if either creation failed. png_destroy_read_struct accepts a pointer to a null png, so
    // one branch serves both cases.
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        std::fclose(file);
        return std::nullopt;
    }
    // Both objects are declared ahead of setjmp: a jump that skipped the destructors of vectors
    // constructed after it would be undefined behaviour.
    rgba_image image;
    std::vector<png_bytep> rows;
    // Returns 0 on the first pass. An error in a libpng call below jumps back here with a non-zero
    // value, so this branch has to release the structs and the file itself.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return std::nullopt;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    // Together these calls bring each colour type to four 8-bit channels: palettes and low bit
    // depths are expanded, 16 bits cut to 8, grey spread to RGB, and a missing alpha filled with
    // 255. The buffer size below relies on it.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    // Has to follow the transformations and precede the first row, since it makes them take effect
    // for the rows read.
    png_read_update_info(png, info);
    image.width = int(png_get_image_width(png, info));
    image.height = int(png_get_image_height(png, info));
    image.pixels.resize(size_t(image.width) * image.height * 4);
    rows.resize(image.height);
    // The rows point into image.pixels without padding, so the vector must not be resized from
    // here until the read is done.
    for (int y = 0; y < image.height; ++y)
        rows[y] = image.pixels.data() + size_t(y) * image.width * 4;
    png_read_image(png, rows.data());
    // Reads on to the end chunk, so a file cut off after its pixel data is refused too.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return image;
}

mask_agreement compare_with_reference(const QImage& reference, int width, int height,
                                      const std::function<int(int x, int y)>& value, int edge_band, int low, int high)
{
    // Nearest-neighbour scaling invents no values between the reference's own, so 0, 128 and 255
    // stay exact for the tests below.
    const QImage scaled = reference.convertToFormat(QImage::Format_Grayscale8)
                              .scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // Summed-area tables of "not background" and "not subject".
    const int stride = width + 1;
    // Row 0 and column 0 stay zero, which spares the sums a special case at the top and left
    // borders.
    std::vector<int> not_background(size_t(stride) * (height + 1), 0);
    std::vector<int> not_subject(not_background.size(), 0);
    for (int y = 0; y < height; ++y) {
        const uchar* line = scaled.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            const size_t at = size_t(y + 1) * stride + x + 1;
            const size_t up = size_t(y) * stride + x + 1;
            // Adds the sums above and to the left and takes off the part counted twice. A pixel of
            // 128 counts in both tables, so a window touching it is neither sure background nor
            // sure subject.
            not_background[at] = (line[x] != 0) + not_background[up] + not_background[at - 1] - not_background[up - 1];
            not_subject[at] = (line[x] != 255) + not_subject[up] + not_subject[at - 1] - not_subject[up - 1];
        }
    }
    // Corners are inclusive, while table indices are shifted by one: for x0 = 2 and x1 = 4, column
    // 5 minus column 2 leaves pixels 2, 3 and 4.
    const auto box_sum = [&](const std::vector<int>& table, int x0, int y0, int x1, int y1) {
        return table[size_t(y1 + 1) * stride + x1 + 1] - table[size_t(y0) * stride + x1 + 1] -
               table[size_t(y1 + 1) * stride + x0] + table[size_t(y0) * stride + x0];
    };
    mask_agreement result;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The window is clipped at the borders: with a width of 200 and a band of 8, x = 3
            // looks at 0 to 11 and x = 195 at 187 to 199.
            const int x0 = std::max(0, x - edge_band), x1 = std::min(width - 1, x + edge_band);
            const int y0 = std::max(0, y - edge_band), y1 = std::min(height - 1, y + edge_band);
            if (box_sum(not_background, x0, y0, x1, y1) == 0) {
                ++result.background_pixels;
                result.background_above += value(x, y) > low;
            } else if (box_sum(not_subject, x0, y0, x1, y1) == 0) {
                ++result.subject_pixels;
                result.subject_below += value(x, y) < high;
            }
        }
    return result;
}
}  // namespace e2e

namespace e2e
{
namespace
{
// Masks of independent makers differ near the edge (the service sees a
// scaled JPEG and the program softens the edge): pixels this close to the
// reference's edge are not judged.
constexpr int edge_band = 8;

QString describe(const mask_agreement& agreement)
{
    return QStringLiteral("%1 of %2 background pixels too high, %3 of %4 subject pixels too low")
        .arg(agreement.background_above)
        .arg(agreement.background_pixels)
        .arg(agreement.subject_below)
        .arg(agreement.subject_pixels);
}

::testing::AssertionResult judge(const mask_agreement& agreement, const QString& what)
{
    // A plane that is empty or full would pass nothing: both sides must be large.
    if (agreement.background_pixels < 1000 || agreement.subject_pixels < 1000)
        return ::testing::AssertionFailure() << what.toStdString() << ": the reference has too little of one side, "
                                             << describe(agreement).toStdString();
    // There is no tolerance: a single wrong pixel outside the edge band fails the check.
    if (agreement.background_above > 0 || agreement.subject_below > 0)
        return ::testing::AssertionFailure() << what.toStdString() << ": " << describe(agreement).toStdString();
    return ::testing::AssertionSuccess();
}
}  // namespace

QVariantMap output_at_photo_size()
{
    return {{QStringLiteral("rb_output_keep_motive"), false}, {QStringLiteral("rb_output_keep_size"), true}};
}

QImage reference_mask(const QString& photo)
{
    return ml_standin::find_subject(QImage(photo)).mask;
}

QImage reference_cut_out(const QString& photo)
{
    const QImage image(photo);
    const ml_standin::subject_mask subject = ml_standin::find_subject(image);
    const QImage shadow = ml_standin::shadow_below(subject, image.size());
    QImage reference = subject.mask;
    // Only pixels that are exactly 0 in the mask become 128, so a shadow reaching under the
    // subject leaves the subject's values alone. The shadow is indexed by the mask's size and must
    // be at least as large.
    for (int y = 0; y < reference.height(); ++y) {
        uchar* line = reference.scanLine(y);
        const uchar* shade = shadow.constScanLine(y);
        for (int x = 0; x < reference.width(); ++x)
            if (line[x] == 0 && shade[x] != 0)
                line[x] = 128;
    }
    return reference;
}

::testing::AssertionResult output_cuts_out_subject(const QString& output_png, const QImage& reference)
{
    const auto image = read_png(output_png);
    if (!image)
        return ::testing::AssertionFailure() << "libpng cannot read " << output_png.toStdString();
    // Compared first, because compare_with_reference would scale the reference to fit and so hide
    // a wrong output size.
    if (QSize(image->width, image->height) != reference.size())
        return ::testing::AssertionFailure() << "output of " << image->width << " x " << image->height
                                             << " for a photo of " << reference.width() << " x "
                                             << reference.height();
    const auto alpha = [&](int x, int y) { return int(image->at(x, y, 3)); };
    // With limits 0 and 255, an alpha of 1 on sure background or 254 inside the subject already
    // counts as wrong.
    return judge(compare_with_reference(reference, image->width, image->height, alpha, edge_band, 0, 255),
                 QStringLiteral("output alpha"));
}

std::optional<int> side_file_ai_mask_flag(const QString& side_file)
{
    const auto description = read_tag(side_file, QStringLiteral("Description"));
    if (!description)
        return std::nullopt;
    const auto record = vel::parse_brush_record(description->toStdString());
    // Index 7 needs at least eight entries; a shorter record gives nothing, which callers can tell
    // from a flag of 0.
    if (!record || record->uint8s.size() <= 7)
        return std::nullopt;
    return int(record->uint8s[7]);
}

::testing::AssertionResult side_file_holds_ai_mask(const QString& side_file, const QImage& reference)
{
    const auto flag = side_file_ai_mask_flag(side_file);
    if (!flag)
        return ::testing::AssertionFailure() << "no brush record in the Description of " << side_file.toStdString();
    if (*flag != 1)
        return ::testing::AssertionFailure() << "the record's AI mask flag is " << *flag;
    const auto planes = read_png(side_file);
    if (!planes)
        return ::testing::AssertionFailure() << "libpng cannot read " << side_file.toStdString();
    // The green plane keeps the AI mask as the program holds it: the
    // complement of the subject's alpha (0 inside the subject).
    const auto green = [&](int x, int y) { return 255 - int(planes->at(x, y, 1)); };
    // After the complement, the limits accept a stored green of 223 or more on the background and
    // 32 or less inside the subject.
    return judge(compare_with_reference(reference, planes->width, planes->height, green, edge_band, 32, 223),
                 QStringLiteral("side file's green plane"));
}

::testing::AssertionResult quits_cleanly(program_world& world)
{
    // Listed before "Quit", since children of an ended process can no longer be found by its id.
    const QList<qint64> exiftools = child_processes(world.program().processId(), QStringLiteral("exiftool"));
    if (!world.call(QStringLiteral("DoAction"), {{QStringLiteral("Name"), QStringLiteral("Quit")}}))
        return ::testing::AssertionFailure() << "\"Quit\" was not answered";
    const auto code = world.wait_for_exit();
    if (!code)
        return ::testing::AssertionFailure() << "the program did not end, or crashed";
    if (*code != 0)
        return ::testing::AssertionFailure() << "the program ended with code " << *code;
    for (const qint64 pid : exiftools)
        if (!wait_until([pid] { return !process_exists(pid); }, 20000))
            return ::testing::AssertionFailure() << "ExifTool " << pid << " outlived the program";
    return ::testing::AssertionSuccess();
}

QString only_png_in(const QString& folder)
{
    const QStringList files = QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files);
    // No PNG and several PNGs both give an empty string, so a leftover output is not mistaken for
    // the new one.
    return files.size() == 1 ? folder + QLatin1Char('/') + files.first() : QString();
}
}  // namespace e2e
