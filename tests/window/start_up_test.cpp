// What the window does between its start and its first paint: the line that
// marks the first paint of the photo when asked for, the full lookup table
// expanded beside the window's building, and the helper programs started
// while it is built.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include <unistd.h>

#include <QDir>
#include <QPointer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QImage>
#include <QLayout>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <gtest/gtest.h>

#include "src/dialogs/vel_dialog_saving.h"
#include "src/document/document_wait_clock.h"
#include "src/document/side_file.h"
#include "src/views/first_paint_mark.h"
#include "src/views/zev_graphics_view.h"
#include "tests/support/panel_widgets.h"
#include "toolkit/core/path_aside.h"
#include "toolkit/image/colour_identity.h"
#include "toolkit/image/decoder_client.h"
#include "toolkit/image/decoder_client_impl.h"
#include "toolkit/image/load.h"
#include "toolkit/image/picture_header.h"
#include "toolkit/metadata/exiftool.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/dial.h"
#include "toolkit/widgets/layout.h"
#include "toolkit/widgets/widget_fold.h"
#include "src/window/main_window.h"
#include "tests/support/window_rooms.h"
#include "tests/document/wait_clock.h"
#include "tests/window/window_fixture.h"
#include "tests/support/lut_files.h"
#include "tests/support/panel_widgets.h"
#include "tests/support/available_memory.h"
#include "tests/support/child_processes.h"
#include "tests/support/process_memory.h"
#include "tests/support/real_edits.h"

namespace
{
// Sets an environment variable (or removes it) for the guard's life.
class environment_guard
{
public:
    environment_guard(const char* name, const QByteArray* value) : name(name), had(qEnvironmentVariableIsSet(name))
    {
        if (had)
            before = qgetenv(name);
        if (value != nullptr)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~environment_guard()
    {
        if (had)
            qputenv(name, before);
        else
            qunsetenv(name);
    }

private:
    const char* name;
    bool had;
    QByteArray before;
};

// Standard output goes into a file for the guard's life.
class standard_output_capture
{
public:
    standard_output_capture()
    {
        file.open();
        std::fflush(stdout);
        saved = ::dup(STDOUT_FILENO);
        ::dup2(file.handle(), STDOUT_FILENO);
    }
    ~standard_output_capture() { restore(); }
    QByteArray text()
    {
        restore();
        QFile read_back(file.fileName());
        read_back.open(QIODevice::ReadOnly);
        return read_back.readAll();
    }

private:
    void restore()
    {
        if (saved < 0)
            return;
        std::fflush(stdout);
        ::dup2(saved, STDOUT_FILENO);
        ::close(saved);
        saved = -1;
    }
    QTemporaryFile file;
    int saved = -1;
};

// The first-paint mark is process-wide: each test starts without one and
// leaves none behind.
class first_paint_mark_reset
{
public:
    first_paint_mark_reset() { views::reset_first_paint_mark(); }
    ~first_paint_mark_reset() { views::reset_first_paint_mark(); }
};

class StartUp : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        clear_pending_quit();
        ASSERT_TRUE(photos.isValid());
        vel::set_document_wait_clock(ticking_wait_clock());
        QImage image(320, 200, QImage::Format_RGB32);
        image.fill(QColor(30, 60, 200));
        photo = photos.filePath(QStringLiteral("first photo.jpg"));
        ASSERT_TRUE(image.save(photo, "JPG"));
    }

    void TearDown() override
    {
        vel::set_document_wait_clock({});
        WindowTest::TearDown();
    }

    // The window with the photo named on its command line, shown until its
    // main view has painted the photo.
    std::unique_ptr<MainWindow> painted_window()
    {
        set_arguments({QStringLiteral("veltrim"), photo});
        auto window = make_window();
        window->resize(1300, 900);
        window->show();
        EXPECT_TRUE(QTest::qWaitFor([] { return views::first_paint_marked(); }, 20000));
        return window;
    }

    QTemporaryDir photos;
    QString photo;
};

TEST_F(StartUp, FirstPaintOfThePhotoWritesOneLineWhenAsked)
{
    const first_paint_mark_reset mark;
    const QByteArray asked("1");
    const environment_guard variable("VELTRIM_MARK_FIRST_PAINT", &asked);
    standard_output_capture output;
    const auto window = painted_window();
    // Later paints write nothing more.
    vel::rooms(*window).viewing.view_main->viewport()->repaint();
    const QByteArray text = output.text();
    EXPECT_TRUE(text.startsWith("first paint: first photo.jpg\n") || text.contains("\nfirst paint: first photo.jpg\n"))
        << text.toStdString();
    EXPECT_EQ(text.count("first paint:"), 1);
}

TEST_F(StartUp, FirstPaintWritesNothingUnlessAsked)
{
    for (const char* value : {static_cast<const char*>(nullptr), "0", ""})
    {
        const first_paint_mark_reset mark;
        const QByteArray given(value == nullptr ? "" : value);
        const environment_guard variable("VELTRIM_MARK_FIRST_PAINT", value == nullptr ? nullptr : &given);
        standard_output_capture output;
        const auto window = painted_window();
        EXPECT_FALSE(output.text().contains("first paint:")) << (value == nullptr ? "unset" : value);
    }
}

// ---- the size wait ----

TEST_F(StartUp, PhotoOnTheCommandLineUnchangedSinceTheStartIsNotWaitedForAGrowingOneIs)
{
    struct start_case
    {
        const char* what;
        bool grows;
    };
    for (const start_case c : {start_case{"unchanged", false}, start_case{"still growing", true}})
    {
        const qint64 size = QFileInfo(photo).size();
        // The readings of the clock before the photo was read: after the
        // window's first, each is the wait's start or one of its checks.
        int readings = 0;
        vel::set_document_wait_clock(ticking_wait_clock([&](int reading) {
            if (vel::window_rooms::instance == nullptr || vel::rooms(*vel::window_rooms::instance).pipeline.image_input.empty())
                readings = reading;
            // JPEG readers stop at the end-of-image marker: the tail is left unread.
            if (c.grows && reading <= 2)
            {
                QFile file(photo);
                if (file.open(QIODevice::Append))
                    file.write(QByteArray(64, '\0'));
            }
        }));
        set_arguments({QStringLiteral("veltrim"), photo});
        const auto window = make_window();
        EXPECT_EQ(vel::rooms(*window).editing.photo_path(), photo) << c.what;
        EXPECT_FALSE(vel::rooms(*window).pipeline.image_input.empty()) << c.what;
        if (c.grows)
            EXPECT_GE(readings, 3) << c.what;
        else
            EXPECT_EQ(readings, 1) << c.what;
        QFile file(photo);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.resize(size));
    }
}

// ---- the working copy ----

TEST_F(StartUp, WorkingPhotoHoldsThePhotosPixelsWhateverSizeCameBefore)
{
    struct open_case
    {
        const char* what;
        QSize size;
        const char* format;
    };
    const open_case cases[] = {
        {"first JPEG", {300, 200}, "JPG"},
        {"JPEG of another size", {64, 48}, "JPG"},
        {"JPEG of the same size", {64, 48}, "JPG"},
        {"upright JPEG", {48, 64}, "JPG"},
        {"PNG", {120, 90}, "PNG"},
    };
    const auto window = make_window();
    int number = 0;
    for (const open_case& c : cases)
    {
        QImage image(c.size, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixelColor(x, y, QColor((x * 255) / image.width(), (y * 255) / image.height(), 90 + number * 20));
        const QString path = photos.filePath(QStringLiteral("photo %1.%2").arg(++number).arg(QString::fromLatin1(c.format).toLower()));
        ASSERT_TRUE(image.save(path, c.format, 95)) << c.what;
        vel::rooms(*window).browser.load_photo(path, vel::photo_load::update_images | vel::photo_load::with_brush);
        ASSERT_EQ(vel::rooms(*window).editing.photo_path(), path) << c.what;
        ASSERT_EQ(vel::rooms(*window).pipeline.image_input.width(), c.size.width()) << c.what;
        ASSERT_EQ(vel::rooms(*window).pipeline.image_input.height(), c.size.height()) << c.what;
        ASSERT_EQ(vel::rooms(*window).pipeline.image_input_rotated.width(), c.size.width()) << c.what;
        ASSERT_EQ(vel::rooms(*window).pipeline.image_input_rotated.height(), c.size.height()) << c.what;
        bool same = true;
        for (int y = 0; y < c.size.height() && same; ++y)
            same = std::memcmp(vel::rooms(*window).pipeline.image_input.impl.scan_line(y),
                               vel::rooms(*window).pipeline.image_input_rotated.impl.scan_line(y),
                               std::size_t(c.size.width()) * 4) == 0;
        EXPECT_TRUE(same) << c.what;
    }
}

namespace
{
using test_support::available_memory;
}  // namespace

TEST_F(StartUp, JpegHeaderClaimingMorePixelsThanMemoryHoldsMakesNoWorkingPixels)
{
    const auto window = make_window();
    vel::rooms(*window).browser.load_photo(photo, vel::photo_load::update_images | vel::photo_load::with_brush);
    ASSERT_EQ(vel::rooms(*window).editing.photo_path(), photo);
    // A start of image and a frame header of 8000 x 8000 colour pixels
    // (256 MB at four bytes each), then the end of the image: no scan.
    const QByteArray claim = QByteArray::fromHex("ffd8"
                                                 "ffc0001108"
                                                 "1f401f40"
                                                 "03011100021101031101"
                                                 "ffd9");
    const QString path = photos.filePath(QStringLiteral("claim.jpg"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(claim), claim.size());
    }
    const available_memory short_of_memory(uint64_t(64) << 20);
    ASSERT_TRUE(test_support::reset_own_resident_peak());
    const long long before = test_support::own_resident_peak_kb();
    vel::rooms(*window).browser.load_photo(path, vel::photo_load::update_images | vel::photo_load::with_brush);
    EXPECT_EQ(vel::rooms(*window).editing.photo_path(), photo) << "the photo before stays";
    EXPECT_LT(test_support::own_resident_peak_kb(), before + 128 * 1024) << "pixels of the claimed size were made";
}

// ---- the full lookup table ----

QString write_file(const QTemporaryDir& folder, const QString& name, const QByteArray& bytes)
{
    const QString path = folder.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

bool table_is(const MainWindow& window, const zev::lut_rgba_variable& lut)
{
    const zev::aligned_buffer expected = lut.expand();
    return vel::rooms(window).pipeline.lut_full.size() == expected.count &&
           std::memcmp(vel::rooms(window).pipeline.lut_full.data(), expected.data, expected.count * sizeof(uint32_t)) == 0;
}

// The composed photo as the main view shows it now.
QImage composed(MainWindow& window)
{
    window.update_images(false);
    return vel::rooms(window).pipeline.image_result.impl.copy();
}

TEST_F(StartUp, WindowWithoutALookupTableHoldsNoFullTable)
{
    // Neither built nor shown with a photo: the 64 MB table is made only
    // for a table loaded from a file.
    {
        const auto window = make_window();
        QCoreApplication::processEvents();
        EXPECT_EQ(vel::rooms(*window).pipeline.lut_full.capacity(), 0u);
    }
    const first_paint_mark_reset mark;
    set_arguments({QStringLiteral("veltrim"), photo});
    const auto window = make_window();
    window->resize(1300, 900);
    window->show();
    ASSERT_TRUE(QTest::qWaitFor([] { return views::first_paint_marked(); }, 20000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(vel::rooms(*window).editing.edits().lut_path.isEmpty());
    EXPECT_EQ(vel::rooms(*window).pipeline.lut_full.capacity(), 0u);
}

TEST_F(StartUp, LoadedTableIsExpandedAtOnceClearedTableGivesItsMemoryBack)
{
    const QString cube = write_file(photos, QStringLiteral("invert.cube"), test_support::inverting_cube());
    ASSERT_FALSE(cube.isEmpty());
    const auto window = make_window();
    // The photo with a side file that names no table.
    vel::rooms(*window).browser.load_photo(photo, vel::photo_load::update_images | vel::photo_load::with_brush);
    test_support::shift_photo_and_back(vel::rooms(*window).editing);
    vel::rooms(*window).side_files.save_brush(QString(), true);
    ASSERT_TRUE(QFileInfo::exists(photos.filePath(QStringLiteral("first photo.brush"))));
    vel::rooms(*window).browser.load_photo(photo, vel::photo_load::update_images | vel::photo_load::with_brush);
    ASSERT_EQ(vel::rooms(*window).editing.photo_path(), photo);
    EXPECT_TRUE(vel::rooms(*window).editing.edits().lut_path.isEmpty());
    EXPECT_EQ(vel::rooms(*window).pipeline.lut_full.capacity(), 0u);
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::lut_dial, 100000);
    ASSERT_TRUE(vel::rooms(*window).editing.edits().lut_enabled);
    const QImage plain = composed(*window);
    // The photo is (30, 60, 200) throughout; JPEG may move it by a step or two.
    const QColor plain_colour = plain.pixelColor(plain.width() / 2, plain.height() / 2);
    EXPECT_NEAR(plain_colour.blue(), 200, 4);

    // Loaded, cleared and loaded again: each load composes as the first, and
    // without the table the photo is as it was.
    for (int load = 0; load < 2; ++load)
    {
        SCOPED_TRACE(load);
        ASSERT_TRUE(vel::rooms(*window).luts.load_lut(cube));
        EXPECT_TRUE(table_is(*window, vel::rooms(*window).luts.lut));
        const uint32_t grey = 0x804020;
        EXPECT_EQ(reinterpret_cast<const uint32_t*>(vel::rooms(*window).pipeline.lut_full.data())[grey] & 0xffffff, 0x7fbfdfu);
        const QImage inverted = composed(*window);
        const QColor shown = inverted.pixelColor(inverted.width() / 2, inverted.height() / 2);
        EXPECT_NEAR(shown.red(), 255 - plain_colour.red(), 1);
        EXPECT_NEAR(shown.green(), 255 - plain_colour.green(), 1);
        EXPECT_NEAR(shown.blue(), 255 - plain_colour.blue(), 1);

        ASSERT_TRUE(vel::rooms(*window).luts.load_lut(QString()));
        EXPECT_EQ(vel::rooms(*window).pipeline.lut_full.capacity(), 0u);
        EXPECT_EQ(composed(*window), plain);
    }
}

TEST_F(StartUp, FirstCompositionWithARememberedLookupTableShowsItsColoursAsLaterOnesDo)
{
    const QString cube = write_file(photos, QStringLiteral("invert.cube"), test_support::inverting_cube());
    ASSERT_FALSE(cube.isEmpty());
    // A run that shows the photo through the table at full strength, and
    // leaves it so.
    {
        const auto earlier = make_window();
        vel::rooms(*earlier).browser.load_photo(photo, vel::photo_load::update_images | vel::photo_load::with_brush);
        ASSERT_TRUE(vel::rooms(*earlier).luts.load_lut(cube));
        vel::rooms(*earlier).editing.set_edit(&vel::photo_edits::lut_dial, 100000);
        ASSERT_TRUE(vel::rooms(*earlier).editing.edits().lut_enabled);
    }
    const auto window = make_window();
    ASSERT_EQ(vel::rooms(*window).editing.photo_path(), photo);
    ASSERT_FALSE(vel::rooms(*window).pipeline.image_result.empty());
    const QImage first = vel::rooms(*window).pipeline.image_result.impl.copy();
    // The photo is (30, 60, 200) throughout; JPEG may move it by a step or two.
    const QColor shown = first.pixelColor(first.width() / 2, first.height() / 2);
    EXPECT_NEAR(shown.red(), 255 - 30, 4);
    EXPECT_NEAR(shown.green(), 255 - 60, 4);
    EXPECT_NEAR(shown.blue(), 255 - 200, 4);
    // A later composition shows the same pixels.
    QCoreApplication::processEvents();
    EXPECT_EQ(composed(*window), first);
}

// ---- the helper programs ----

// Whether this decoder is bounded by this memory limit: by its address-space
// limit, or under AddressSanitizer, whose shadow memory leaves no room for
// one, by the resident limit its sanitizer options carry.
bool decoder_bounded_by(pid_t decoder, uint64_t limit)
{
    if (zev::decoder::client_impl::address_sanitizer)
    {
        QFile environment(QStringLiteral("/proc/%1/environ").arg(decoder));
        if (!environment.open(QIODevice::ReadOnly))
            return false;
        const QByteArray bound = "hard_rss_limit_mb=" + QByteArray::number(qulonglong(std::max<uint64_t>(limit >> 20, 1)));
        for (const QByteArray& entry : environment.readAll().split('\0'))
            if (entry.startsWith("ASAN_OPTIONS=") && entry.split(':').contains(bound))
                return true;
        return false;
    }
    QFile limits(QStringLiteral("/proc/%1/limits").arg(decoder));
    if (!limits.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = QByteArray::number(qulonglong(limit));
    for (const QByteArray& row : limits.readAll().split('\n'))
        if (row.startsWith("Max address space") && row.simplified() == "Max address space " + line + ' ' + line + " bytes")
            return true;
    return false;
}

// The decoders of this process with this memory limit.
std::size_t decoders_with_memory_limit(uint64_t limit)
{
    std::size_t count = 0;
    for (pid_t decoder : test_support::children_named(QStringLiteral("veltrim-decoder")))
        if (decoder_bounded_by(decoder, limit))
            ++count;
    return count;
}

// The program's configuration with a picture size of its own while the guard
// lives, and the allowed pixels as they were afterwards.
class configured_picture_pixels
{
public:
    explicit configured_picture_pixels(quint64 pixels)
        : path(QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                   .filePath(QStringLiteral("Kestrune/veltrim.json"))),
          pixels_before(zev::max_picture_pixels.load())
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(QByteArrayLiteral("{\"max_image_pixels\": ") + QByteArray::number(pixels) + "}\n");
    }
    ~configured_picture_pixels()
    {
        QFile::remove(path);
        zev::max_picture_pixels = pixels_before;
    }

private:
    QString path;
    uint64_t pixels_before;
};

TEST_F(StartUp, ExifToolAndAPictureDecoderAreStartedWhileTheWindowIsBuilt)
{
    zev::exiftool::shutdown(false);
    ASSERT_TRUE(QTest::qWaitFor([] { return test_support::children_named(QStringLiteral("exiftool")).empty(); }, 20000));
    // Pixels of this test alone, so that its decoder is told apart.
    const configured_picture_pixels pixels(3300000);
    const uint64_t limit = zev::decoder::memory_limit(3300000);
    ASSERT_EQ(decoders_with_memory_limit(limit), 0u);

    // No photo is loaded: the window starts them of its own.
    const auto window = make_window();
    EXPECT_EQ(zev::max_picture_pixels.load(), 3300000u);
    EXPECT_EQ(vel::rooms(*window).viewing.photo_load_count, 0);
    EXPECT_TRUE(QTest::qWaitFor([] { return !test_support::children_named(QStringLiteral("exiftool")).empty(); }, 20000));
    EXPECT_TRUE(QTest::qWaitFor([limit] { return decoders_with_memory_limit(limit) == 1; }, 20000));
}

// The file calls of the start come several at once once the window is
// built (the side file's look, the strip's looks, the output folder's look
// beside): children for them are started with the other helpers, while the
// window is built, so that none of those calls waits for a child's start.
TEST_F(StartUp, ChildrenForTheStartsFileCallsAreReadiedWithTheHelpers)
{
    zev::end_kept_path_children();
    ASSERT_EQ(zev::path_children_kept(), 0);
    const int started_before = zev::path_children_started();
    const auto window = make_window();
    EXPECT_GE(zev::path_children_started() - started_before, 3);
    // Those the window's calls took are kept again once they answered.
    EXPECT_TRUE(QTest::qWaitFor([] { return zev::path_children_kept() >= 3; }, 20000))
        << zev::path_children_kept() << " kept";
}

// A photo named alone without a side file asks ExifTool for nothing before
// the window has painted it (its own tags are shown, and ExifTool's confirm
// them later): ExifTool then starts after that paint, not competing with the
// window's building. A photo with a side file needs ExifTool's answer for
// its load, so that it starts while the window is built, as without a photo.
TEST_F(StartUp, ExifToolWaitsForTheFirstPaintOnlyWhenThePhotoNamedAloneHasNoSideFile)
{
    const auto no_exiftool = [] { return test_support::children_named(QStringLiteral("exiftool")).empty(); };
    zev::exiftool::shutdown(false);
    ASSERT_TRUE(QTest::qWaitFor(no_exiftool, 20000));
    ASSERT_FALSE(QFileInfo::exists(vel::brush_side_file(photo)));
    {
        const first_paint_mark_reset mark;
        set_arguments({QStringLiteral("veltrim"), photo});
        const auto window = make_window();
        ASSERT_EQ(vel::rooms(*window).editing.photo_path(), photo);
        EXPECT_TRUE(vel::rooms(*window).metadata_tool_held);
        std::optional<bool> started_at_first_paint;
        const views::photo_paint_watcher watcher_before = views::set_photo_paint_watcher([&](const QByteArray&) {
            if (!started_at_first_paint)
                started_at_first_paint = !no_exiftool();
        });
        // Events for a while, as a window slow to show would turn them.
        QTest::qWait(300);
        EXPECT_TRUE(no_exiftool()) << "ExifTool started before the window painted";
        window->resize(1300, 900);
        window->show();
        const bool painted = QTest::qWaitFor([] { return views::first_paint_marked(); }, 20000);
        views::set_photo_paint_watcher(watcher_before);
        ASSERT_TRUE(painted);
        ASSERT_TRUE(started_at_first_paint.has_value());
        EXPECT_FALSE(*started_at_first_paint) << "ExifTool started before the first paint";
        EXPECT_TRUE(QTest::qWaitFor([&] { return !no_exiftool(); }, 20000)) << "ExifTool never started";
        EXPECT_FALSE(vel::rooms(*window).metadata_tool_held);
        // Its tags reach the photo once ExifTool answers.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return vel::rooms(*window).pipeline.image_input.tags.count(QStringLiteral("ImageWidth")) != 0; }, 30000));
        // Leaving the photo writes its side file.
        ASSERT_TRUE(vel::rooms(*window).side_files.save_brush(QString(), true));
    }
    ASSERT_TRUE(QFileInfo::exists(vel::brush_side_file(photo)));

    zev::exiftool::shutdown(false);
    ASSERT_TRUE(QTest::qWaitFor(no_exiftool, 20000));
    set_arguments({QStringLiteral("veltrim"), photo});
    const auto window = make_window();
    ASSERT_EQ(vel::rooms(*window).editing.photo_path(), photo);
    EXPECT_FALSE(vel::rooms(*window).metadata_tool_held);
    EXPECT_FALSE(no_exiftool()) << "a photo with a side file waited for the first paint to start ExifTool";
}

// Hidden at start, the saving dialog is made when a save first asks for it,
// and then kept for the window's life.
TEST_F(StartUp, SavingDialogIsMadeWhenFirstAskedForAndKept)
{
    const auto window = make_window();
    EXPECT_TRUE(window->findChildren<vel_dialog_saving*>().isEmpty());
    EXPECT_FALSE(vel::rooms(*window).outputs.saving_cancelled());
    vel_dialog_saving* const dialog = vel::rooms(*window).outputs.saving_dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->parent(), window.get());
    EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(vel::rooms(*window).outputs.saving_dialog(), dialog);
    EXPECT_EQ(window->findChildren<vel_dialog_saving*>().size(), 1);
}

// The bundled desaturation tables are not read while the window is built,
// nor before the main view's first paint: that paint does not wait for them.
// They are read right after it.
TEST_F(StartUp, DesaturationTablesAreReadAfterTheFirstPaint)
{
    const first_paint_mark_reset mark;
    set_arguments({QStringLiteral("veltrim"), photo});
    const auto window = make_window();
    const vel::desaturation_tables& tables = vel::rooms(*window).luts.desaturation;
    EXPECT_FALSE(tables.loaded()) << "read while the window was built";
    std::optional<bool> loaded_at_first_paint;
    const views::photo_paint_watcher watcher_before = views::set_photo_paint_watcher([&](const QByteArray&) {
        if (!loaded_at_first_paint)
            loaded_at_first_paint = tables.loaded();
    });
    window->resize(1300, 900);
    window->show();
    const bool loaded = QTest::qWaitFor([&] { return tables.loaded(); }, 20000);
    views::set_photo_paint_watcher(watcher_before);
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(loaded_at_first_paint.has_value()) << "the photo was painted";
    EXPECT_FALSE(*loaded_at_first_paint) << "the first paint waited for the tables";

    // Each table greys its own primary and keeps the others' hue.
    const struct
    {
        const zev::lut_rgba_fixed* table;
        int r, g, b;
        bool grey;
    } lookups[] = {
        {&tables.red, 255, 0, 0, true},   {&tables.red, 0, 255, 0, false},   {&tables.green, 0, 255, 0, true},
        {&tables.green, 0, 0, 255, false}, {&tables.blue, 0, 0, 255, true}, {&tables.blue, 255, 0, 0, false},
    };
    for (const auto& lookup : lookups)
    {
        const uint32_t out = lookup.table->lookup(lookup.r, lookup.g, lookup.b);
        const int r = int(out >> 16 & 0xFF), g = int(out >> 8 & 0xFF), b = int(out & 0xFF);
        SCOPED_TRACE(testing::Message() << lookup.r << "," << lookup.g << "," << lookup.b << " -> " << r << "," << g
                                        << "," << b);
        EXPECT_GT(r + g + b, 100);
        EXPECT_EQ(r == g && g == b, lookup.grey);
    }
}

// Whether a photo's colours stay as they are on the screen is checked over
// every colour (a tenth of a second of a processor): not while the window is
// built and first painted, which would share the processors with it, but
// once the photo has been painted. Until then such a photo is converted.
TEST_F(StartUp, TheChecksOfColoursBeginAfterTheFirstPaint)
{
    namespace colour = zev::colour_transforms;
    const first_paint_mark_reset mark;
    set_arguments({QStringLiteral("veltrim"), photo});
    const auto window = make_window();
    // A transform of its own, asked about as the first composition asks.
    const QByteArray srgb = colour::srgb_bytes();
    const colour::shared_transform transform =
        colour::shared({srgb, srgb, TYPE_BGRA_8, TYPE_BGRA_8, INTENT_ABSOLUTE_COLORIMETRIC, 0}).transform;
    ASSERT_NE(transform, nullptr);
    const int begun = colour::colour_checks_begun();
    EXPECT_FALSE(colour::keeps_every_colour(transform));
    EXPECT_EQ(colour::colour_checks_begun(), begun) << "begun while the window was built";
    std::optional<int> begun_at_first_paint;
    const views::photo_paint_watcher watcher_before = views::set_photo_paint_watcher([&](const QByteArray&) {
        if (!begun_at_first_paint)
            begun_at_first_paint = colour::colour_checks_begun();
    });
    window->resize(1300, 900);
    window->show();
    const bool checked = QTest::qWaitFor([&] { return colour::colour_checks_begun() > begun; }, 20000);
    views::set_photo_paint_watcher(watcher_before);
    colour::wait_for_colour_checks();
    ASSERT_TRUE(checked) << "the check asked for never began";
    ASSERT_TRUE(begun_at_first_paint.has_value()) << "the photo was painted";
    EXPECT_EQ(*begun_at_first_paint, begun) << "the first paint shared the processors with the check";
    EXPECT_TRUE(colour::keeps_every_colour(transform));
}

TEST_F(StartUp, WindowWithoutPhotoMarksNoFirstPaint)
{
    const first_paint_mark_reset mark;
    const auto window = make_window();
    window->resize(1300, 900);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    vel::rooms(*window).viewing.view_main->viewport()->repaint();
    EXPECT_FALSE(views::first_paint_marked());
}
}  // namespace

namespace
{
// Widgets that were given a new parent after they were made, while a window
// was being made. A widget made with its parent is told so from QWidget's
// constructor, while it is no more than a QWidget; one moved later is told
// as what it is.
class widget_move_log : public QObject
{
public:
    widget_move_log() { qApp->installEventFilter(this); }
    ~widget_move_log() override { qApp->removeEventFilter(this); }
    std::vector<QPointer<QWidget>> moved;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ParentChange && watched->isWidgetType() &&
            watched->metaObject() != &QWidget::staticMetaObject)
            moved.emplace_back(static_cast<QWidget*>(watched));
        return false;
    }
};
}  // namespace

// The header and the side panels are made inside the widgets that show them:
// a styled widget moved under another parent is styled again, and moving the
// side column's widgets into place was most of the window's construction.
TEST_F(StartUp, HeaderAndSidePanelWidgetsAreMadeInPlace)
{
    widget_move_log log;
    const auto window = make_window();
    zev::widget_fold& photo_fold = widgets_of(vel::rooms(*window).photo).fold_photo();
    const std::vector<QWidget*> rooms = {
        widgets_of(vel::rooms(*window).header).b_reset().parentWidget(),
        widgets_of(vel::rooms(*window).header).b_view_photo().parentWidget(),
        widgets_of(vel::rooms(*window).navigation).fold_navigator().content_parent(),
        photo_fold.content_parent(),
        widgets_of(vel::rooms(*window).mask).fold_mask().content_parent(),
        widgets_of(vel::rooms(*window).background).fold_background().content_parent(),
        widgets_of(vel::rooms(*window).manipulations).fold_shadow().content_parent(),
        widgets_of(vel::rooms(*window).themes).fold_theme().content_parent(),
        widgets_of(vel::rooms(*window).saving).fold_save().content_parent()};
    QStringList moved;
    for (const QPointer<QWidget>& widget : log.moved)
        if (widget != nullptr && std::find(rooms.begin(), rooms.end(), widget->parentWidget()) != rooms.end())
            moved << QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ') + widget->toolTip();
    EXPECT_TRUE(moved.isEmpty()) << moved.join(QLatin1Char('\n')).toStdString();

    // Made in place, each is laid out there too (by a Qt layout, or a cell of
    // the toolkit's grid): one that is not would sit in its room's corner.
    QStringList astray;
    for (QWidget* room : rooms)
        for (QWidget* child : room->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (child->metaObject() != &QWidget::staticMetaObject && !child->objectName().startsWith("qt_scrollarea") &&
                !child->testAttribute(Qt::WA_LaidOut) && zev::qt::cell_registry::find(child) == nullptr)
                astray << QString::fromLatin1(child->metaObject()->className()) + QLatin1Char(' ') + child->toolTip();
    EXPECT_TRUE(astray.isEmpty()) << astray.join(QLatin1Char('\n')).toStdString();
}

namespace
{
// The widgets Tab stops at, in the layout's order, nested layouts in place.
void tab_stops_in_layout_order(QLayout* layout, std::vector<QWidget*>& stops)
{
    for (int index = 0; index < layout->count(); ++index)
    {
        QLayoutItem* item = layout->itemAt(index);
        if (item->widget() != nullptr && (item->widget()->focusPolicy() & Qt::TabFocus) != 0)
            stops.push_back(item->widget());
        else if (item->layout() != nullptr)
            tab_stops_in_layout_order(item->layout(), stops);
    }
}
}  // namespace

// Tab goes through a side panel as it is laid out: its heading, its area,
// then the content row by row, whatever order the widgets were made in.
TEST_F(StartUp, TabGoesThroughEachSidePanelInItsLayoutOrder)
{
    const auto window = make_window();
    zev::widget_fold* const photo_fold = &widgets_of(vel::rooms(*window).photo).fold_photo();
    for (zev::widget_fold* fold : {&widgets_of(vel::rooms(*window).navigation).fold_navigator(), photo_fold,
                                   &widgets_of(vel::rooms(*window).mask).fold_mask(),
                                   &widgets_of(vel::rooms(*window).background).fold_background(),
                                   &widgets_of(vel::rooms(*window).manipulations).fold_shadow(),
                                   &widgets_of(vel::rooms(*window).themes).fold_theme(),
                                   &widgets_of(vel::rooms(*window).saving).fold_save()})
    {
        std::vector<QWidget*> expected = {fold->header, fold->content_parent()};
        tab_stops_in_layout_order(fold->content_parent()->layout(), expected);
        // From the heading on, until Tab leaves the panel.
        std::vector<QWidget*> seen;
        for (QWidget* widget = fold->header; widget != nullptr && fold->isAncestorOf(widget) && seen.size() < 500;
             widget = widget->nextInFocusChain())
            if (std::find(expected.begin(), expected.end(), widget) != expected.end())
                seen.push_back(widget);
        EXPECT_EQ(seen, expected) << fold->header->text().toStdString();
    }
}
