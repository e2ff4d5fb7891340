// What a change of photo (loading, stepping, deleting) brings along besides
// the photo: the optimizer's curve, the brush planes kept in memory, the
// rotation of the side file's shadow and the composite view's update.
#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include "browsing_fixture.h"
#include "current_step_name.h"
#include "png_reading_fixture.h"
#include "src/pipeline/editing_state.h"
#include "src/document/plane_fill.h"
#include "src/document/side_file.h"
#include "tests/support/header_bar_widgets.h"
#include "toolkit/widgets/dial.h"
#include "toolkit/widgets/black_white_point_optimizer.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/message_box_responder.h"
#include "tests/support/mask_panel_widgets.h"
#include "tests/support/real_edits.h"
#include "tests/support/window_rooms.h"

namespace
{
// A packed side file beside the photo: red the brush (a painted square on
// neutral), green an AI mask ramp across, blue an AI shadow ramp down.
void write_side_file(const QString& photo, QSize size)
{
    QImage planes(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
        {
            const int brush = x < 10 && y < 10 ? 255 : 127;
            planes.setPixel(x, y, qRgb(brush, x * 255 / (size.width() - 1), y * 255 / (size.height() - 1)));
        }
    ASSERT_TRUE(planes.save(vel::brush_side_file(photo), "PNG"));
}

class PhotoSwitch : public BrowsingTest
{
protected:
    struct two_photos
    {
        MainWindow& w;
        QString a;
        QString b;
    };
    // The window, its buffer roomy enough for every record of these photos,
    // and a.png with a packed side file of its size beside b.png.
    two_photos first_with_side_file()
    {
        MainWindow& w = window();
        vel::rooms(w).images_buffer.byte_budget = qint64(1) << 30;
        const QString a = write_photo("a.png");
        write_side_file(a, QSize(40, 30));
        return {w, a, write_photo("b.png")};
    }
};

std::array<float, 256> curve_of(const vel::plane& plane)
{
    zev::black_white_point_histogram histogram;
    histogram.set_histogram(plane.impl.to_image_access_w8());
    return histogram.bins;
}

std::array<float, 256> shown_curve(MainWindow& w)
{
    return mask_optimizer(w).histogram.bins;
}

TEST_F(PhotoSwitch, TheCurveFollowsAPhotoWithoutSideFile)
{
    MainWindow& w = window();
    const QString a = write_photo("a.png");
    const QString b = write_photo("b.png");
    write_photo("c.png");
    write_side_file(a, QSize(40, 30));

    struct row
    {
        const char* way;
        std::function<void()> switch_to_b;
    };
    const row rows[] = {
        {"loading", [&] { vel::rooms(w).browser.load_photo(b, vel::photo_load::update_images | vel::photo_load::with_brush); }},
        {"stepping",
         [&] {
             vel::rooms(w).browser.photo_next(vel::folder_step::read_photo | vel::folder_step::update_images |
                                   vel::folder_step::with_brush);
         }},
        {"deleting", [&] {
             zev::message_box_recorder boxes({QMessageBox::Yes});
             w.slot_remove_single();
         }},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.way);
        vel::rooms(w).browser.load_photo(a, vel::photo_load::update_images | vel::photo_load::with_brush);
        const std::array<float, 256> ramp = shown_curve(w);
        ASSERT_EQ(ramp, curve_of(vel::rooms(w).pipeline.document.ai_mask()));
        ASSERT_GT(*std::max_element(ramp.begin() + 1, ramp.end() - 1), 0.0f);

        r.switch_to_b();
        ASSERT_EQ(vel::rooms(w).editing.photo_path(), b);
        EXPECT_NE(shown_curve(w), ramp);
        EXPECT_EQ(shown_curve(w), curve_of(vel::rooms(w).pipeline.document.ai_mask()));
        if (std::string(r.way) == "deleting")
        {
            EXPECT_FALSE(QFileInfo::exists(a));
        }
    }
}

TEST_F(PhotoSwitch, AStepPlacesTheMidrangeHandleFromItsValue)
{
    MainWindow& w = window();
    const QString a = write_photo("a.png");
    write_photo("b.png");
    vel::rooms(w).browser.load_photo(a, vel::photo_load::with_brush);
    zev::black_white_point_optimizer& optimizer = mask_optimizer(w);
    ASSERT_NE(optimizer.midrange_handle, nullptr);
    optimizer.set_midrange(0.8f);  // the value only: the handle stays

    ASSERT_TRUE(vel::rooms(w).browser.photo_next(vel::folder_step::read_photo | vel::folder_step::with_brush));
    const float span = optimizer.span();
    const float expected = 9 + span * optimizer.black_point +
                           span * optimizer.midrange * (optimizer.white_point - optimizer.black_point);
    EXPECT_NEAR(optimizer.midrange_handle->pos().x(), expected, 1.0);
}

TEST_F(PhotoSwitch, ReturningToAnUnchangedSideFileTakesItsPlanesFromMemory)
{
    const auto [w, a, b] = first_with_side_file();
    const QString side_file = vel::brush_side_file(a);
    set_file_time(side_file, 100);

    vel::rooms(w).browser.load_photo(a, vel::photo_load::with_brush);
    const vel::plane brush = vel::rooms(w).pipeline.document.brush();
    const vel::plane ai_mask = vel::rooms(w).pipeline.document.ai_mask();
    ASSERT_EQ(brush.size(), QSize(40, 30));
    ASSERT_EQ(brush.impl.to_image_access_w8().data[0][0], 255);
    vel::rooms(w).browser.load_photo(b, vel::photo_load::with_brush);

    // The buffer's planes of a are marked: only memory can give the mark back.
    const auto& entries = vel::rooms(w).images_buffer.entries();
    const auto kept = std::find_if(entries.begin(), entries.end(), [&](const vel::image_buffer::record& r) {
        return r.path == side_file && r.kind == vel::image_buffer::brush;
    });
    ASSERT_NE(kept, entries.end());
    vel::image_buffer::brush_planes marked = kept->planes;
    const vel::picture_identity identity = kept->identity;
    marked.brush.impl.to_image_access_w8().data[0][0] = 7;
    vel::rooms(w).images_buffer.store(marked, side_file, identity, vel::image_buffer::brush, vel::rooms(w).images_buffer.byte_budget);
    vel::rooms(w).browser.load_photo(a, vel::photo_load::with_brush);
    ASSERT_EQ(vel::rooms(w).pipeline.document.brush().size(), brush.size());
    ASSERT_EQ(vel::rooms(w).pipeline.document.ai_mask().size(), ai_mask.size());
    EXPECT_EQ(vel::rooms(w).pipeline.document.brush().impl.to_image_access_w8().data[0][0], 7);
    EXPECT_EQ(0, std::memcmp(vel::rooms(w).pipeline.document.ai_mask().impl.to_image_access_w8().data,
                             ai_mask.impl.to_image_access_w8().data, std::size_t(ai_mask.size_in_bytes())));
    EXPECT_EQ(shown_curve(w), curve_of(ai_mask));

    // A changed file is read again.
    vel::rooms(w).browser.load_photo(b, vel::photo_load::with_brush);
    write_side_file(a, QSize(40, 30));
    set_file_time(side_file, 200);
    vel::rooms(w).images_buffer.byte_budget = qint64(1) << 30;
    vel::rooms(w).browser.load_photo(a, vel::photo_load::with_brush);
    EXPECT_EQ(vel::rooms(w).side_files.brush_identity(), vel::file_identity::of(side_file));
}

// Leaving an unedited photo hands its planes to the buffer as they are: the
// buffer's record holds the blocks the window held, not copies of them
// (tens of megabytes a step for a large photo). A brush the next photo
// keeps (the keep-brush setting, and no side file there) stays the window's,
// and the buffer gets a copy of it.
TEST_F(PhotoSwitch, LeavingAPhotoHandsItsPlanesToTheBufferWithoutCopies)
{
    MainWindow& w = window();
    vel::rooms(w).images_buffer.byte_budget = qint64(1) << 30;
    const QString a = write_photo("a.png");
    const QString b = write_photo("b.png");
    const QString c = write_photo("c.png");
    write_side_file(a, QSize(40, 30));
    write_side_file(b, QSize(40, 30));
    const auto brush_record = [&w](const QString& side_file) -> const vel::image_buffer::record* {
        for (const vel::image_buffer::record& r : vel::rooms(w).images_buffer.entries())
            if (r.kind == vel::image_buffer::brush && r.path == side_file)
                return &r;
        return nullptr;
    };
    const auto block = [](const vel::plane& plane) { return static_cast<const void*>(plane.scan_line(0)); };

    vel::rooms(w).browser.load_photo(a, vel::photo_load::with_brush);
    ASSERT_EQ(vel::rooms(w).pipeline.document.brush().size(), QSize(40, 30));
    ASSERT_EQ(vel::rooms(w).pipeline.document.ai_mask().size(), QSize(40, 30));
    ASSERT_EQ(vel::rooms(w).pipeline.document.ai_shadow().size(), QSize(40, 30));
    const void* brush = block(vel::rooms(w).pipeline.document.brush());
    const void* ai_mask = block(vel::rooms(w).pipeline.document.ai_mask());
    const void* ai_shadow = block(vel::rooms(w).pipeline.document.ai_shadow());
    vel::rooms(w).browser.load_photo(b, vel::photo_load::with_brush);
    const vel::image_buffer::record* kept = brush_record(vel::brush_side_file(a));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(block(kept->planes.brush), brush);
    EXPECT_EQ(block(kept->planes.ai_mask), ai_mask);
    EXPECT_EQ(block(kept->planes.ai_shadow), ai_shadow);
    EXPECT_EQ(kept->planes.brush.impl.to_image_access_w8().data[0][0], 255);

    // The brush carried to c is the window's still; the buffer holds b's.
    vel::rooms(w).settings.settings.setValue(QStringLiteral("settings_keep_brush"), true);
    const void* carried = block(vel::rooms(w).pipeline.document.brush());
    vel::rooms(w).browser.load_photo(c, vel::photo_load::with_brush);
    vel::rooms(w).settings.settings.remove(QStringLiteral("settings_keep_brush"));
    ASSERT_EQ(vel::rooms(w).pipeline.document.brush().size(), QSize(40, 30));
    EXPECT_EQ(block(vel::rooms(w).pipeline.document.brush()), carried);
    EXPECT_EQ(vel::rooms(w).pipeline.document.brush().impl.to_image_access_w8().data[0][0], 255);
    kept = brush_record(vel::brush_side_file(b));
    ASSERT_NE(kept, nullptr);
    EXPECT_NE(block(kept->planes.brush), carried);
    EXPECT_EQ(kept->planes.brush.impl.to_image_access_w8().data[0][0], 255);
}

// The planes of the photo left are handed to the buffer only once the next
// photo is read: a step to a photo that cannot be read leaves the photo
// shown with its brush, AI mask and shadow, and the side file written after
// it holds them.
TEST_F(PhotoSwitch, AStepToAnUnreadablePhotoKeepsThePlanesOfThePhotoShown)
{
    const auto [w, a, b] = first_with_side_file();
    const QString side_file = vel::brush_side_file(a);
    const QImage written(side_file);
    ASSERT_FALSE(written.isNull());
    {
        QFile broken(b);
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        broken.write("broken");
    }
    const auto holds = [](const vel::plane& plane, const QImage& image, int (*channel)(QRgb)) {
        if (plane.size() != image.size())
            return false;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (plane.scan_line(y)[x] != channel(image.pixel(x, y)))
                    return false;
        return true;
    };

    vel::rooms(w).browser.load_photo(a, vel::photo_load::with_brush);
    ASSERT_TRUE(holds(vel::rooms(w).pipeline.document.ai_mask(), written, qGreen));
    zev::message_box_recorder boxes({QMessageBox::Cancel});
    EXPECT_FALSE(vel::rooms(w).browser.photo_next(step_without_composing));
    EXPECT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(vel::rooms(w).pipeline.editing.loaded_photo_path(), a);
    EXPECT_TRUE(holds(vel::rooms(w).pipeline.document.brush(), written, qRed));
    EXPECT_TRUE(holds(vel::rooms(w).pipeline.document.ai_mask(), written, qGreen));
    EXPECT_TRUE(holds(vel::rooms(w).pipeline.document.ai_shadow(), written, qBlue));

    // Written again, the side file holds the planes it held.
    QFile::remove(side_file);
    test_support::paint_brush_pixel(vel::rooms(w).pipeline);
    ASSERT_TRUE(vel::rooms(w).side_files.save_brush(QString(), true));
    const QImage rewritten(side_file);
    EXPECT_EQ(rewritten.convertToFormat(QImage::Format_RGB32), written.convertToFormat(QImage::Format_RGB32));
}

// A photo without side file after one with an AI mask shows the same curve
// (and holds the same cleared mask) whether the photo left was edited, its
// mask then cleared where it stands, or unedited, its mask handed to the
// buffer.
TEST_F(PhotoSwitch, TheMaskLeftBehindIsClearedAlikeWhetherThePhotoLeftWasEdited)
{
    const auto [w, a, b] = first_with_side_file();

    struct after_b
    {
        std::array<float, 256> curve;
        QSize mask;
        bool mask_zeros;
    };
    const auto step_to_b = [](MainWindow& w, const QString& a, const QString& b, bool edited) {
        vel::rooms(w).browser.load_photo(a, vel::photo_load::with_brush);
        if (edited)
            test_support::paint_brush_pixel(vel::rooms(w).pipeline);
        vel::rooms(w).browser.load_photo(b, vel::photo_load::with_brush);
        EXPECT_EQ(vel::rooms(w).editing.photo_path(), b);
        const vel::plane& mask = vel::rooms(w).pipeline.document.ai_mask();
        const std::array<float, 256> zeros = curve_of(vel::filled_plane(40, 30, 0));
        return after_b{shown_curve(w), mask.size(), !mask.empty() && curve_of(mask) == zeros};
    };
    const after_b edited = step_to_b(w, a, b, true);
    const after_b unedited = step_to_b(w, a, b, false);
    EXPECT_EQ(edited.mask, QSize(40, 30));
    EXPECT_TRUE(edited.mask_zeros);
    EXPECT_EQ(unedited.mask, edited.mask);
    EXPECT_EQ(unedited.mask_zeros, edited.mask_zeros);
    EXPECT_EQ(unedited.curve, edited.curve);
}

// The stain plane a load starts the photo with is untouched everywhere; a
// photo of the size of the one before takes it in the block that photo's
// had, refilled, rather than in a fresh one: with or without a side file.
TEST_F(PhotoSwitch, ALoadRefillsTheStainPlaneInItsBlockWhenTheSizeStays)
{
    MainWindow& w = window();
    const QString a = write_photo("a.png");
    const QString b = write_photo("b.png");
    const QString c = write_photo("c.png", QSize(20, 10));
    write_side_file(b, QSize(40, 30));
    auto all_untouched = [](const vel::plane& values) {
        for (int y = 0; y < values.height(); ++y)
            for (int x = 0; x < values.width(); ++x)
                if (values.row(y)[x][0] != vel::plane_untouched)
                    return false;
        return true;
    };
    vel::rooms(w).browser.load_photo(a, vel::photo_load::with_brush);
    for (const QString& next : {b, a})
    {
        ASSERT_EQ(vel::rooms(w).pipeline.stain_plane.size(), QSize(40, 30)) << next.toStdString();
        const void* block = vel::rooms(w).pipeline.stain_plane.scan_line(0);
        vel::rooms(w).pipeline.stain_plane.row(29)[39][0] = 3;
        vel::rooms(w).browser.load_photo(next, vel::photo_load::with_brush);
        ASSERT_EQ(vel::rooms(w).pipeline.stain_plane.size(), QSize(40, 30)) << next.toStdString();
        EXPECT_EQ(static_cast<const void*>(vel::rooms(w).pipeline.stain_plane.scan_line(0)), block) << next.toStdString();
        EXPECT_TRUE(all_untouched(vel::rooms(w).pipeline.stain_plane)) << next.toStdString();
    }
    vel::rooms(w).browser.load_photo(c, vel::photo_load::with_brush);
    EXPECT_EQ(vel::rooms(w).pipeline.stain_plane.size(), QSize(20, 10));
    EXPECT_TRUE(all_untouched(vel::rooms(w).pipeline.stain_plane));
}

// The buffer's record of the photo at path; null when it holds none.
const vel::image_buffer::record* photo_record(const MainWindow& w, const QString& path)
{
    for (const vel::image_buffer::record& r : vel::rooms(w).images_buffer.entries())
        if (r.kind == vel::image_buffer::photo && r.path == path)
            return &r;
    return nullptr;
}

// The photo left goes to the buffer itself, not a copy of it: its pixels
// stay where they are, and stepping back to it finds them.
TEST_F(PhotoSwitch, ThePhotoLeftGoesToTheBufferUncopied)
{
    MainWindow& w = window();
    vel::rooms(w).images_buffer.byte_budget = qint64(1) << 30;
    const QString a = write_photo("a.png", QSize(40, 30), QColor(10, 20, 30));
    const QString b = write_photo("b.png", QSize(20, 10), QColor(200, 50, 50));
    const QString c = write_photo("c.png", QSize(30, 20), QColor(90, 90, 90));
    struct leaving
    {
        const char* how;
        std::function<void()> go;
    };
    const std::vector<leaving> ways{
        {"a step",
         [&] { ASSERT_TRUE(vel::rooms(w).browser.photo_next(vel::folder_step::read_photo | vel::folder_step::with_brush)); }},
        {"an opening", [&] { vel::rooms(w).browser.load_photo(c, vel::photo_load::with_brush); }},
    };
    vel::rooms(w).browser.load_photo(a, vel::photo_load::with_brush);
    for (const leaving& way : ways)
    {
        const QString left = vel::rooms(w).pipeline.editing.loaded_photo_path();
        const QSize size = vel::rooms(w).pipeline.image_input.size();
        const void* pixels = vel::rooms(w).pipeline.image_input.scan_line(0);
        way.go();
        ASSERT_NE(vel::rooms(w).pipeline.editing.loaded_photo_path(), left) << way.how;
        const vel::image_buffer::record* kept = photo_record(w, left);
        ASSERT_NE(kept, nullptr) << way.how;
        EXPECT_EQ(kept->image.size(), size) << way.how;
        EXPECT_EQ(static_cast<const void*>(kept->image.scan_line(0)), pixels) << way.how;
    }
    // Back to the first photo: the buffer's pixels, as they were read.
    ASSERT_NE(photo_record(w, a), nullptr);
    const vel::photo_image kept_a = photo_record(w, a)->image;
    vel::rooms(w).browser.load_photo(a, vel::photo_load::with_brush);
    ASSERT_EQ(vel::rooms(w).pipeline.image_input.size(), QSize(40, 30));
    EXPECT_EQ(0, std::memcmp(vel::rooms(w).pipeline.image_input.scan_line(0), kept_a.scan_line(0),
                             std::size_t(kept_a.pitch()) * std::size_t(kept_a.height())));
}

// Steps through photos of one size, the middle one painted right before it is
// left: each side file holds the brush as the photo was left, read back by
// libpng, with its size and record read back by ExifTool.
TEST_F(PhotoSwitch, EachStepWritesTheSideFileOfTheBrushAsLeft)
{
    MainWindow& w = window();
    const QSize size(40, 30);
    const QString a = write_photo("a.png", size);
    const QString b = write_photo("b.png", size);
    const QString c = write_photo("c.png", size);
    write_photo("d.png", size);
    vel::rooms(w).browser.load_photo(a, vel::photo_load::update_images | vel::photo_load::with_brush);
    struct left_photo
    {
        QString photo;
        int painted_x, painted_y, painted_value;  // -1: left untouched
    };
    const left_photo rows[] = {{a, -1, -1, 0}, {b, 39, 29, 255}, {c, -1, -1, 0}};
    for (const left_photo& row : rows)
    {
        SCOPED_TRACE(row.photo.toStdString());
        ASSERT_EQ(vel::rooms(w).editing.photo_path(), row.photo);
        ASSERT_EQ(vel::rooms(w).pipeline.document.brush().size(), size);
        if (row.painted_x >= 0)
        {
            // A stroke made just before the step.
            vel::rooms(w).pipeline.document.brush().impl.data[row.painted_y * size.width() + row.painted_x][0] =
                static_cast<unsigned char>(row.painted_value);
            test_support::paint_brush_pixel(vel::rooms(w).pipeline);
        }
        ASSERT_TRUE(vel::rooms(w).browser.photo_next(vel::full_folder_step));

        const QString side_file = vel::brush_side_file(row.photo);
        const png_pixels read = read_png(side_file, PNG_FORMAT_GRAY);
        ASSERT_EQ(read.width, size.width());
        ASSERT_EQ(read.height, size.height());
        int differing = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
            {
                const int expected = x == row.painted_x && y == row.painted_y ? row.painted_value : 127;
                differing += *read.at(x, y, 1) != expected;
            }
        EXPECT_EQ(differing, 0);

        QProcess exiftool;
        exiftool.start(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-ExifImageWidth"),
                                                    QStringLiteral("-ExifImageHeight"), QStringLiteral("-Orientation#"),
                                                    QStringLiteral("-Description"), side_file});
        ASSERT_TRUE(exiftool.waitForFinished(30000));
        const QStringList tags = QString::fromUtf8(exiftool.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(tags.size(), 4) << tags.join(' ').left(200).toStdString();
        EXPECT_EQ(tags[0], QStringLiteral("40"));
        EXPECT_EQ(tags[1], QStringLiteral("30"));
        EXPECT_EQ(tags[2], QStringLiteral("1"));
        EXPECT_TRUE(tags[3].startsWith(QStringLiteral("0142"))) << tags[3].left(20).toStdString();
        EXPECT_TRUE(tags[3].endsWith(QStringLiteral("656E64"))) << tags[3].right(20).toStdString();
    }
}

TEST_F(PhotoSwitch, ReloadingTheSideFileOverUnsavedStrokesGivesTheFilesPlanes)
{
    MainWindow& w = window();
    vel::rooms(w).images_buffer.byte_budget = qint64(1) << 30;
    const QString a = write_photo("a.png");
    write_side_file(a, QSize(40, 30));
    const QString side_file = vel::brush_side_file(a);
    vel::rooms(w).browser.load_photo(a, vel::photo_load::with_brush);
    ASSERT_EQ(vel::rooms(w).pipeline.document.brush().impl.data[20 * 40 + 30][0], 127);

    // A stroke not written yet, then the side file loaded again as the
    // partner's "LoadBrush" does: the file's planes come back, not the stroke.
    vel::photo_document::brush_painting(vel::rooms(w).pipeline.document).plane().fill(zev::pixel_w{{0}});
    vel::rooms(w).side_files.load_brush(side_file);
    EXPECT_EQ(vel::rooms(w).pipeline.document.brush().impl.data[20 * 40 + 30][0], 127);
    EXPECT_EQ(vel::rooms(w).pipeline.document.brush().impl.data[0][0], 255);
    EXPECT_FALSE(vel::rooms(w).pipeline.document.planes_changed());
}

TEST_F(PhotoSwitch, TheSideFilesShadowStandsAtTheRotationInForce)
{
    MainWindow& w = window();
    const QString a = write_photo("a.png");
    write_side_file(a, QSize(40, 30));
    vel::rooms(w).editing.set_edit(&vel::photo_edits::rotation, 1.5f);
    vel::rooms(w).browser.load_photo(a, vel::photo_load::with_brush);
    EXPECT_FLOAT_EQ(vel::rooms(w).pipeline.document.ai_shadow_rotation(), 1.5f);
    EXPECT_TRUE(vel::rooms(w).pipeline.ai_shadow_present);
    vel::rooms(w).editing.set_edit(&vel::photo_edits::rotation, 0.0f);
}

TEST_F(PhotoSwitch, TheCompositeViewIsComposedOncePerLoad)
{
    MainWindow& w = window();
    const QString a = write_photo("a.png");
    const QString b = write_photo("b.png");
    write_side_file(a, QSize(40, 30));
    write_side_file(b, QSize(40, 30));

    struct row
    {
        vel::view_mode view_mode_before;
        long long updates_by_the_switch;
    };
    // From the composite view the load's own update is the composite; from
    // the photo view the switch composes it.
    for (const row r : {row{vel::view_mode::composite, 0}, row{vel::view_mode::photo, 1}})
    {
        SCOPED_TRACE(static_cast<int>(r.view_mode_before));
        vel::rooms(w).browser.load_photo(a, vel::photo_load::update_images | vel::photo_load::with_brush);
        QApplication::processEvents();
        if (r.view_mode_before == vel::view_mode::photo)
            widgets_of(vel::rooms(w).header).b_view_photo().click();
        else
            widgets_of(vel::rooms(w).header).b_view_composite().click();
        ASSERT_EQ(vel::rooms(w).viewing.view_mode, r.view_mode_before);

        vel::rooms(w).browser.load_photo(b, vel::photo_load::update_images | vel::photo_load::with_brush);
        const long long after_load = vel::rooms(w).image_update_count;
        QApplication::processEvents();  // the queued switch to the composite view
        EXPECT_EQ(vel::rooms(w).viewing.view_mode, vel::view_mode::composite);
        EXPECT_TRUE(widgets_of(vel::rooms(w).header).b_view_composite().isChecked());
        EXPECT_EQ(vel::rooms(w).image_update_count - after_load, r.updates_by_the_switch);
        EXPECT_EQ(vel::rooms(w).viewing.composite_updates_to_skip, 0);
    }
}

TEST_F(PhotoSwitch, ResetOffersToRemoveTheBrushFilesOfTheLoadedPhotosFolder)
{
    MainWindow& w = window();
    const QString a = write_photo("a.png");
    vel::rooms(w).browser.load_photo(a, vel::photo_load::with_brush);
    // The photo's side file as saving writes it, with its brush record (a
    // PNG without one at that name is no file of this program's: saving
    // without edits leaves it as it is, and the reset leaves it too).
    ASSERT_TRUE(vel::rooms(w).side_files.save_brush(QString(), true));
    ASSERT_TRUE(vel::rooms(w).browser.side_files.get(vel::brush_side_file(a)).has_record);
    const QString other = QDir(folder->path()).absoluteFilePath("other.brush");
    QFile::copy(vel::brush_side_file(a), other);

    zev::message_box_recorder boxes({QMessageBox::Yes});
    click_reset_all(w);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, "Delete all brush files?");
    EXPECT_TRUE(boxes.boxes[0].text.endsWith("\"" + QDir(folder->path()).absolutePath() + "\"?"))
        << boxes.boxes[0].text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(vel::brush_side_file(a)));
    EXPECT_TRUE(QFileInfo::exists(other)) << "a brush file of no photo of the folder is no side file";
    EXPECT_TRUE(QFileInfo::exists(a));
}
}  // namespace

namespace
{
// What a step to the next photo tells the window, in the step's order: the
// colour tables before the output name, the fit of a photo of another
// size, the navigator and the optimizer's midrange last; the histogram
// comes before them all, once the photo is handed over.
TEST_F(PhotoSwitch, AStepTellsTheWindowWhatFollowsInItsOrder)
{
    struct step_case
    {
        const char* name;
        const char* shown;  // the next photo follows it in name order
        const char* next;
        QSize next_size;
        bool fitted;
    };
    const step_case cases[] = {
        {"a photo of the same size", "a.png", "b.png", QSize(40, 30), false},
        {"a photo of another size", "c.png", "d.png", QSize(30, 40), true},
    };
    for (const step_case& row : cases)
    {
        SCOPED_TRACE(row.name);
        MainWindow& w = window();
        const QString shown = write_photo(row.shown);
        const QString next = write_photo(row.next, row.next_size);
        vel::photo_browser& browser = vel::rooms(w).browser;
        browser.load_photo(shown, vel::photo_load::update_images | vel::photo_load::with_brush);

        QStringList told;
        std::vector<QMetaObject::Connection> heard;
        heard.push_back(QObject::connect(
            &browser.announce, &vel::browse_announcer::current_step_reached,
            [&told](vel::current_step step, const vel::becoming_current&) { told << step_name(step); }));
        // Asked before the next photo was handed over and turned, the
        // histogram would be the photo left's.
        heard.push_back(QObject::connect(
            &vel::rooms(w).pipeline_host, &vel::pipeline_hosting::optimizer_histogram_update_asked, [&] {
                const bool handed = vel::rooms(w).editing.loaded_photo_path() == next &&
                                    vel::rooms(w).pipeline.image_input_rotated.size() == row.next_size;
                told << (handed ? "update_optimizer_histogram" : "update_optimizer_histogram before the hand-over");
            }));

        ASSERT_TRUE(browser.photo_next(vel::folder_step::read_photo | vel::folder_step::update_images |
                                       vel::folder_step::with_brush));
        for (const QMetaObject::Connection& connection : heard)
            QObject::disconnect(connection);
        ASSERT_EQ(vel::rooms(w).editing.photo_path(), next);

        // The side file's read asks for the histogram again on its way.
        const int first_step = told.indexOf("colour_tables");
        ASSERT_GT(first_step, 0);
        EXPECT_EQ(told.first(), "update_optimizer_histogram");
        told = told.mid(first_step);
        QStringList expected = {"colour_tables", "output_file_name", "navigator_fit", "optimizer_midrange"};
        if (row.fitted)
            expected.insert(expected.indexOf("navigator_fit"), "fit_if_resized");
        EXPECT_EQ(told, expected);
    }
}
}  // namespace
