// The memory a photo takes while it is open and while the window steps
// through a folder of photos of one size: the photo, its planes and its
// composed images as the view shows them, and nothing that outlives the photo
// being left.

#include <algorithm>
#include <chrono>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "browsing_fixture.h"
#include "src/document/next_step_ready.h"
#include "src/document/run_memory.h"
#include "src/document/side_file.h"
#include "src/views/zev_graphics_view.h"
#include "toolkit/files/lut_rgba_variable.h"
#include "toolkit/image/block_pool.h"
#include "toolkit/widgets/combobox.h"
#include "toolkit/widgets/radio.h"
#include "tests/support/lut_files.h"
#include "tests/support/process_memory.h"
#include "tests/support/sanitizer_time.h"
#include "tests/support/window_rooms.h"

namespace
{
using PhotoMemory = BrowsingTest;

// A camera's folder: JPEG photos of one size, each with pixels of its own.
QStringList write_camera_folder(const QString& folder, QSize size, int count)
{
    QImage photo(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
    {
        QRgb* row = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            row[x] = qRgb(x * 255 / size.width(), y * 255 / size.height(), (x ^ y) & 255);
    }
    QStringList paths;
    for (int i = 0; i < count; ++i)
    {
        photo.setPixel(i, 0, qRgb(255, i, 0));
        const QString path = QDir(folder).filePath(QStringLiteral("photo_%1.jpg").arg(i));
        if (!photo.save(path, "JPEG", 90))
            return {};
        paths << path;
    }
    return paths;
}

TEST_F(PhotoMemory, OnePhotoOpenAndStepsThroughPhotosOfOneSizeStayWithinTheirBounds)
{
    MainWindow& w = window();
    w.resize(1400, 900);
    w.show();
    vel::rooms(w).images_buffer.byte_budget = 0;
    const QSize size(3000, 2000);
    const QStringList photos = write_camera_folder(folder->path(), size, 5);
    ASSERT_EQ(photos.size(), 5);
    const long long raw_kb = (long long)size.width() * size.height() * 4 / 1024;
    // A peak of this many times the raw size. Under AddressSanitizer the peak
    // also holds the freed temporaries its quarantine keeps and the shadow of
    // what was made.
    const auto bound_kb = [raw_kb](double times) {
        const uint64_t bytes = uint64_t(times * double(raw_kb) * 1024);
        return double(bytes + test_support::sanitizer_held_bytes() + test_support::sanitizer_shadow_bytes(bytes)) /
               1024;
    };

    // Before the first photo: the window as built and shown, its start
    // settled and what it reads once it has painted (the desaturation tables)
    // read, so that none of it lands in the photo's figure.
    ASSERT_TRUE(QTest::qWaitFor([&] { return vel::rooms(w).start_settled && vel::rooms(w).luts.desaturation.loaded(); }));
    QCoreApplication::processEvents();
    const long long before_kb = test_support::status_figure(QStringLiteral("self"), "VmRSS");
    if (before_kb < 0 || !test_support::reset_own_resident_peak())
        GTEST_SKIP() << "this system does not report or reset the resident memory of a process";

    // The photo as the view shows it once it has stayed on screen: a whole
    // new image is made ready for display only after it settled, and this
    // clock has let that time pass at every look.
    vel::rooms(w).viewing.display_copies.result.clock = [now = std::chrono::steady_clock::time_point{}]() mutable {
        return now += std::chrono::seconds(1);
    };
    vel::rooms(w).browser.load_photo(photos[0], vel::photo_load::update_images | vel::photo_load::with_brush);
    QCoreApplication::processEvents();
    ASSERT_EQ(vel::rooms(w).editing.photo_path(), photos[0]);
    vel::rooms(w).viewing.view_main->viewport()->grab();
    const long long open_kb = test_support::own_resident_peak_kb() - before_kb;
    // The photo, its composite and four planes (3.2x): a polygon plane of a
    // photo without polygons would add a quarter of the raw size.
    EXPECT_LE(open_kb, bound_kb(3.45)) << "one photo open took " << double(open_kb) / raw_kb << " times its raw size";

    long long first_step_kb = 0;
    for (int step = 1; step < photos.size(); ++step)
    {
        // Each step leaves a photo without a side file, so it writes one.
        QFile::remove(vel::brush_side_file(vel::rooms(w).editing.photo_path()));
        // Each step begins with nothing of the steps before held by
        // AddressSanitizer's quarantine, which would grow the peak of the
        // later steps by what it keeps (nothing in every other build).
        test_support::release_sanitizer_held_memory();
        ASSERT_TRUE(vel::rooms(w).browser.photo_next(vel::full_folder_step));
        QCoreApplication::processEvents();
        ASSERT_EQ(vel::rooms(w).editing.photo_path(), photos[step]);
        if (step == 1)
        {
            first_step_kb = test_support::own_resident_peak_kb() - before_kb;
            // Both photos, their planes and views while the side file of the
            // one left is written: its preview is composed at the pixels it
            // shows, not at the photo's size (6.6x with the whole composite).
            EXPECT_LE(first_step_kb, bound_kb(6.2))
                << "the first step took " << double(first_step_kb) / raw_kb << " times the photo's raw size";
        }
    }
    const long long last_step_kb = test_support::own_resident_peak_kb() - before_kb;
    RecordProperty("open_to_raw", QString::number(double(open_kb) / raw_kb, 'f', 2).toStdString());
    RecordProperty("first_step_to_raw", QString::number(double(first_step_kb) / raw_kb, 'f', 2).toStdString());
    EXPECT_LE(double(last_step_kb), 1.1 * double(first_step_kb))
        << "after " << photos.size() - 1 << " steps the peak was " << double(last_step_kb) / first_step_kb
        << " times the first step's";
}

// The estimate a folder run weighs each photo's step with is no smaller
// than what the step really takes: the load of a real photo and its save
// (composition, output and encoding) each grow the resident peak by less
// than their parts of the estimate.
TEST_F(PhotoMemory, AFolderRunsStepOfARealPhotoStaysWithinItsEstimate)
{
    MainWindow& w = window();
    vel::rooms(w).images_buffer.byte_budget = 0;
    vel::rooms(w).editing.set_output_folder(folder->path() + QStringLiteral("/out/"));
    const QSize size(3000, 2000);
    const QStringList photos = write_camera_folder(folder->path(), size, 1);
    ASSERT_EQ(photos.size(), 1);
    const uint64_t pixels = uint64_t(size.width()) * size.height();

    QCoreApplication::processEvents();
    if (test_support::status_figure(QStringLiteral("self"), "VmRSS") < 0 || !test_support::reset_own_resident_peak())
        GTEST_SKIP() << "this system does not report or reset the resident memory of a process";
    const long long before_load_kb = test_support::own_resident_peak_kb();
    vel::rooms(w).browser.load_photo(photos[0], vel::photo_load::update_images | vel::photo_load::with_brush);
    // A run readies nothing for a next step (it takes none); this load, made
    // outside a run, drops what it scheduled, or the saves below would count
    // the readied blocks as theirs.
    vel::next_step::drop();
    QCoreApplication::processEvents();
    ASSERT_EQ(vel::rooms(w).editing.photo_path(), photos[0]);
    // A load served from pages already resident can read a peak a little
    // lower than before it (pages another thread gave back meanwhile lower
    // the reading): that is no growth, not a wrapped one.
    const long long load_kb = std::max(0LL, test_support::own_resident_peak_kb() - before_load_kb);
    // The loaded pixels come back from the decoder in shared memory (4 a
    // pixel); the copies the run measures on the photo before follow, and
    // what a load weighs for any picture is no less.
    const uint64_t copies = vel::held_copies_per_pixel(vel::rooms(w).pipeline);
    RecordProperty("load_bytes_per_pixel", QString::number(double(load_kb) * 1024 / pixels, 'f', 2).toStdString());
    RecordProperty("copies_per_pixel", QString::number(copies).toStdString());
    // Under AddressSanitizer a peak also holds the freed temporaries its
    // quarantine keeps and the shadow of what was made.
    const auto sanitized = [](uint64_t bytes) {
        return bytes + test_support::sanitizer_held_bytes() + test_support::sanitizer_shadow_bytes(bytes);
    };
    EXPECT_LE(uint64_t(load_kb) * 1024, sanitized(pixels * (4 + copies + vel::window_copies_per_pixel)))
        << "the load took " << double(load_kb) * 1024 / pixels << " bytes a pixel, its copies were measured at "
        << copies;
    EXPECT_LE(copies, zev::program_bytes_per_pixel);

    // The save under output settings that each allocate differently: the
    // photo's size in one format, in every format with tags, and a filled
    // specific size larger than the photo.
    struct save_case
    {
        const char* name;
        bool tiff_and_jpeg;
        QSize specific_size;
    };
    const save_case cases[] = {
        {"PNG of the photo's size", false, QSize()},
        {"PNG, TIFF and JPEG", true, QSize()},
        {"PNG filled into 4000 x 3500", false, QSize(4000, 3500)},
    };
    for (const save_case& row : cases)
    {
        SCOPED_TRACE(row.name);
        vel::rooms(w).settings.settings.setValue(QStringLiteral("settings_format_tiff"), row.tiff_and_jpeg);
        vel::rooms(w).settings.settings.setValue(QStringLiteral("settings_format_jpeg"), row.tiff_and_jpeg);
        const bool specific = !row.specific_size.isEmpty();
        vel::rooms(w).editing.set_edit(&vel::photo_edits::size_mode,
                           specific ? vel::output_size_mode::specific : vel::output_size_mode::keep_original);
        if (specific)
        {
            vel::rooms(w).editing.set_edit(&vel::photo_edits::output_width, vel::typed_number(row.specific_size.width()));
            vel::rooms(w).editing.set_edit(&vel::photo_edits::output_height, vel::typed_number(row.specific_size.height()));
            vel::rooms(w).editing.set_edit(&vel::photo_edits::padding, vel::typed_number(0));
            vel::rooms(w).editing.set_edit(&vel::photo_edits::fill_scaling, true);
        }
        const uint64_t save_estimate = vel::folder_step_bytes_after_load(
            vel::rooms(w).pipeline.output_state(), uint64_t(size.width()), uint64_t(size.height()));
        // Each save starts without blocks recycled from the one before.
        zev::block_pool::release_cached();
        ASSERT_TRUE(test_support::reset_own_resident_peak());
        const long long before_save_kb = test_support::own_resident_peak_kb();
        vel::rooms(w).outputs.save(QString());
        const long long save_kb = std::max(0LL, test_support::own_resident_peak_kb() - before_save_kb);
        EXPECT_FALSE(QDir(folder->path() + QStringLiteral("/out")).entryList(QDir::Files).isEmpty());
        RecordProperty(row.name, QString::number(double(save_kb) * 1024 / pixels, 'f', 2).toStdString());
        EXPECT_LE(uint64_t(save_kb) * 1024, sanitized(save_estimate))
            << "the save took " << double(save_kb) * 1024 / pixels << " bytes a pixel of the photo, the estimate "
            << double(save_estimate) / pixels;
    }
}

TEST_F(PhotoMemory, FullLookupTableIsResidentOnlyWhileATableIsLoaded)
{
    MainWindow& w = window();
    const QString cube = QDir(folder->path()).filePath(QStringLiteral("invert.cube"));
    {
        QFile file(cube);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(test_support::inverting_cube()), test_support::inverting_cube().size());
    }
    const long long table_kb = (long long)zev::lut_rgba_variable::packed_entry_count * sizeof(zev::pixel_argb) / 1024;
    ASSERT_TRUE(vel::rooms(w).luts.load_lut(QString()));
    // Each reading after freed blocks are no longer held for the sanitizer.
    test_support::release_sanitizer_held_memory();
    const long long without_kb = test_support::status_figure(QStringLiteral("self"), "VmRSS");
    if (without_kb < 0)
        GTEST_SKIP() << "this system does not report the resident memory of a process";

    // Twice: clearing gives the whole table back, and loading again makes it anew.
    for (int load = 0; load < 2; ++load)
    {
        SCOPED_TRACE(load);
        ASSERT_TRUE(vel::rooms(w).luts.load_lut(cube));
        const long long loaded_kb = test_support::status_figure(QStringLiteral("self"), "VmRSS");
        EXPECT_GE(loaded_kb - without_kb, table_kb * 3 / 4) << "the loaded table is not resident";
        ASSERT_TRUE(vel::rooms(w).luts.load_lut(QString()));
        test_support::release_sanitizer_held_memory();
        const long long cleared_kb = test_support::status_figure(QStringLiteral("self"), "VmRSS");
        EXPECT_LE(cleared_kb - without_kb, table_kb / 8)
            << "without a table the window still holds " << cleared_kb - without_kb << " kB more";
    }
}
}  // namespace
