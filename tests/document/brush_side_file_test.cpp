
#include <cmath>
#include <cstdint>
#include <algorithm>
#include <functional>
#include <future>
#include <limits>
#include <vector>

#include <sys/stat.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <QTimer>

#include "document_fixture.h"
#include "png_reading_fixture.h"
#include "src/pipeline/editing_state.h"
#include "src/document/side_file.h"
#include "toolkit/widgets/checkbox.h"
#include "toolkit/widgets/dial.h"
#include "toolkit/widgets/fader.h"
#include "toolkit/core/text.h"
#include "toolkit/files/image_save.h"
#include "toolkit/metadata/exiftool.h"
#include "tests/support/fat_card.h"
#include "tests/support/stalled_mount.h"
#include "src/document/wait_beside.h"
#include "toolkit/image/decoder_client.h"
#include "toolkit/widgets/decoder_wait_box.h"
#include "toolkit/widgets/message_box.h"
#include "tests/support/panel_widgets.h"
#include "tests/support/x11_child.h"
#include "tests/support/real_edits.h"
#include "src/document/file_stamp.h"
#include "src/document/plane_fill.h"
#include "tests/support/window_rooms.h"

namespace
{
unsigned char at(const vel::plane& plane, int x, int y)
{
    return plane.impl.data[y * plane.width() + x][0];
}

using BrushSideFile = DocumentTest;

TEST_F(BrushSideFile, PackedPlanesAndRecordReadBackByLibpngExiftoolAndTheLoader)
{
    auto window = make_window();
    place_photo(*window, "b.jpg");
    vel::rooms(*window).pipeline.document.read_polygons({{{{0.25f, 0.5f}, {0.75f, 0.5f}}, true}});
    vel::rooms(*window).pipeline.document.place_mask_shift(4, vel::rooms(*window).pipeline.document.mask_shift_y());
    vel::rooms(*window).pipeline.document.fit_crop(QRectF(3.6, 4.2, 10.7, 20.9));
    const vel::plane brush = vel::rooms(*window).pipeline.document.brush();
    const vel::plane ai_mask = vel::rooms(*window).pipeline.document.ai_mask();
    const vel::plane ai_shadow = vel::rooms(*window).pipeline.document.ai_shadow();

    ASSERT_TRUE(vel::rooms(*window).side_files.save_brush(QString(), true));
    const QString side_file = path("b.brush");
    ASSERT_TRUE(QFileInfo::exists(side_file));
    EXPECT_EQ(folder_entries(), QStringList{"b.brush"}) << "no temporary file stays";

    const QString description = run("exiftool", {"-s3", "-Description", side_file});
    EXPECT_TRUE(description.startsWith("0142")) << description.left(40).toStdString();
    EXPECT_TRUE(description.endsWith("0C03000000656E64")) << description.right(40).toStdString();

    const png_pixels packed = read_png(side_file, PNG_FORMAT_RGB);
    ASSERT_EQ(packed.width, 40);
    EXPECT_TRUE(packed.colour);
    for (const auto& [x, y] : {std::pair{0, 0}, {17, 9}, {39, 29}})
    {
        const unsigned char* pixel = &packed.bytes[(y * 40 + x) * 3];
        EXPECT_EQ(pixel[0], at(brush, x, y));
        EXPECT_EQ(pixel[1], at(ai_mask, x, y));
        EXPECT_EQ(pixel[2], at(ai_shadow, x, y));
    }

    // Without packing the same state is a grey file of the brush plane.
    ASSERT_TRUE(vel::rooms(*window).side_files.save_brush(path("grey.brush"), false));
    const png_pixels grey = read_png(path("grey.brush"), PNG_FORMAT_GRAY);
    EXPECT_FALSE(grey.colour);
    ASSERT_EQ(grey.bytes.size(), 40u * 30u);
    EXPECT_EQ(grey.bytes[9 * 40 + 17], at(brush, 17, 9));

    // Everything back from the side file.
    vel::rooms(*window).pipeline.document.read_brush(vel::plane());
    vel::rooms(*window).pipeline.document.read_ai_mask(vel::plane());
    vel::rooms(*window).pipeline.document.read_polygons({});
    vel::rooms(*window).pipeline.document.place_mask_shift(0, vel::rooms(*window).pipeline.document.mask_shift_y());
    vel::rooms(*window).pipeline.document.fit_crop(QRectF());
    vel::rooms(*window).side_files.load_brush(QString());
    ASSERT_EQ(vel::rooms(*window).pipeline.document.brush().width(), 40u);
    EXPECT_EQ(at(vel::rooms(*window).pipeline.document.brush(), 17, 9), at(brush, 17, 9));
    EXPECT_EQ(at(vel::rooms(*window).pipeline.document.ai_mask(), 17, 9), at(ai_mask, 17, 9));
    EXPECT_EQ(vel::rooms(*window).pipeline.document.mask_shift_x(), 4);
    EXPECT_EQ(vel::rooms(*window).pipeline.document.polygons().polygons().size(), 1u);
    EXPECT_EQ(vel::rooms(*window).pipeline.document.crop(), QRectF(3, 4, 11, 21));
    EXPECT_EQ(vel::rooms(*window).side_files.last_record_path(), side_file);
    EXPECT_FALSE(vel::rooms(*window).pipeline.document.planes_changed());
}

// A mask without a shadow, or with one of another size, leaves blue 0 in
// every pixel; the file passes pngcheck and every pixel holds its planes.
TEST_F(BrushSideFile, PackedPlanesWithoutAShadowOfTheirSizeLeaveBlueZero)
{
    auto window = make_window();
    place_photo(*window, "b.jpg");
    const vel::plane brush = vel::rooms(*window).pipeline.document.brush();
    const vel::plane ai_mask = vel::rooms(*window).pipeline.document.ai_mask();
    for (const bool other_size : {false, true})
    {
        SCOPED_TRACE(other_size ? "a shadow of another size" : "no shadow");
        vel::rooms(*window).pipeline.document.read_ai_shadow(
            other_size ? vel::filled_plane(7, 5, 200) : vel::plane(),
            vel::rooms(*window).pipeline.document.ai_shadow_rotation());
        const QString side_file = path(other_size ? "other.brush" : "none.brush");
        ASSERT_TRUE(vel::rooms(*window).side_files.save_brush(side_file, true));
        EXPECT_TRUE(run("pngcheck", {side_file}).startsWith("OK")) << run("pngcheck", {side_file}).toStdString();
        const png_pixels packed = read_png(side_file, PNG_FORMAT_RGB);
        ASSERT_EQ(packed.width, 40);
        ASSERT_EQ(packed.bytes.size(), 40u * 30u * 3u);
        int wrong = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
            {
                const unsigned char* pixel = &packed.bytes[(y * 40 + x) * 3];
                wrong += pixel[0] != at(brush, x, y) || pixel[1] != at(ai_mask, x, y) || pixel[2] != 0;
            }
        EXPECT_EQ(wrong, 0);
    }
}

// The planes' size and orientation and the record reach the side file in one
// write of its tags, in the packed and in the grey layout.
TEST_F(BrushSideFile, SizeOrientationAndRecordGoInOneTagWrite)
{
    auto window = make_window();
    place_photo(*window, "b.jpg");
    std::vector<exif_tag_map> writes;
    const zev::tag_writer previous = zev::set_tag_writer([&writes](const QString& file, const exif_tag_map& tags) {
        writes.push_back(tags);
        return zev::exiftool::write_tags(file, tags);
    });
    const bool packed_saved = vel::rooms(*window).side_files.save_brush(QString(), true).written();
    const std::vector<exif_tag_map> packed_writes = writes;
    writes.clear();
    const bool grey_saved = vel::rooms(*window).side_files.save_brush(path("grey.brush"), false).written();
    zev::set_tag_writer(previous);

    ASSERT_TRUE(packed_saved);
    ASSERT_TRUE(grey_saved);
    for (const std::vector<exif_tag_map>* layout : std::vector<const std::vector<exif_tag_map>*>{&packed_writes, &writes})
    {
        ASSERT_EQ(layout->size(), 1u);
        const exif_tag_map& tags = layout->front();
        EXPECT_EQ(tags.count(QStringLiteral("Orientation")), 0u);
        ASSERT_EQ(tags.count(QStringLiteral("Orientation#")), 1u);
        EXPECT_EQ(tags.at(QStringLiteral("Orientation#")), QStringLiteral("1"));
        ASSERT_EQ(tags.count(QStringLiteral("ExifImageWidth")), 1u);
        EXPECT_EQ(tags.at(QStringLiteral("ExifImageWidth")), QStringLiteral("40"));
        ASSERT_EQ(tags.count(QStringLiteral("ExifImageHeight")), 1u);
        EXPECT_EQ(tags.at(QStringLiteral("ExifImageHeight")), QStringLiteral("30"));
        ASSERT_EQ(tags.count(QStringLiteral("Description")), 1u);
        EXPECT_TRUE(tags.at(QStringLiteral("Description")).startsWith(QStringLiteral("0142")));
    }
    EXPECT_EQ(run("exiftool", {"-s3", "-ExifImageWidth", "-ExifImageHeight", path("b.brush")}), "40\n30");
}

TEST_F(BrushSideFile, FailedDescriptionWriteKeepsTheOldFileAndNoTemporary)
{
    auto window = make_window();
    place_photo(*window, "b.jpg");
    ASSERT_TRUE(vel::rooms(*window).side_files.save_brush(QString(), true));
    const QByteArray before = file_bytes(path("b.brush"));

    vel::rooms(*window).pipeline.document.read_brush(vel::plane(40, 30));
    test_support::paint_brush_pixel(vel::rooms(*window).pipeline);
    const zev::tag_writer previous = zev::set_tag_writer([](const QString&, const exif_tag_map& tags) {
        return tags.count(QStringLiteral("Description")) == 0;
    });
    const bool saved = vel::rooms(*window).side_files.save_brush(QString(), true).written();
    zev::set_tag_writer(previous);

    EXPECT_FALSE(saved);
    EXPECT_EQ(file_bytes(path("b.brush")), before);
    EXPECT_EQ(folder_entries(), QStringList{"b.brush"});
}

// A side file reached through a link is written where the link leads, with
// the mode it had; the link stays a link.
TEST_F(BrushSideFile, ALinkedSideFileIsReplacedWhereTheLinkLeadsKeepingItsMode)
{
    auto window = make_window();
    place_photo(*window, "b.jpg");
    QDir().mkpath(path("kept"));
    ASSERT_TRUE(vel::rooms(*window).side_files.save_brush(path("kept/b.brush"), true));
    ASSERT_TRUE(QFile::setPermissions(path("kept/b.brush"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    ASSERT_TRUE(QFile::link(path("kept/b.brush"), path("b.brush")));
    const QByteArray before = file_bytes(path("kept/b.brush"));
    vel::rooms(*window).side_files.take_side_file_as_seen(path("b.brush"), vel::file_stamp::of(path("b.brush")));

    vel::rooms(*window).pipeline.document.read_brush(vel::plane(40, 30));
    test_support::paint_brush_pixel(vel::rooms(*window).pipeline);
    ASSERT_TRUE(vel::rooms(*window).side_files.save_brush(QString(), true));
    EXPECT_TRUE(QFileInfo(path("b.brush")).isSymLink()) << "the link stays a link";
    EXPECT_NE(file_bytes(path("kept/b.brush")), before) << "the file the link names holds the new edits";
    struct stat status;
    ASSERT_EQ(::stat(QFile::encodeName(path("kept/b.brush")).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(QDir(path("kept")).entryList(QDir::Files | QDir::Hidden), QStringList{"b.brush"});
}

// A FAT card keeps no permission bits: the side file is written all the same.
TEST_F(BrushSideFile, ASideFileIsWrittenAndReplacedOnACardThatKeepsNoModes)
{
    test_support::fat_card card(path("card.img"), path("card"));
    if (!card.mounted())
        GTEST_SKIP() << card.why();
    auto window = make_window();
    place_photo(*window, "card/b.jpg");
    ASSERT_TRUE(vel::rooms(*window).side_files.save_brush(QString(), true)) << "a new side file";
    const QByteArray first = file_bytes(path("card/b.brush"));
    vel::rooms(*window).pipeline.document.read_brush(vel::plane(40, 30));
    test_support::paint_brush_pixel(vel::rooms(*window).pipeline);
    ASSERT_TRUE(vel::rooms(*window).side_files.save_brush(QString(), true)) << "a side file replaced";
    EXPECT_NE(file_bytes(path("card/b.brush")), first);
    EXPECT_FALSE(run("exiftool", {"-s3", "-Description", path("card/b.brush")}).isEmpty());
    EXPECT_EQ(QDir(path("card")).entryList(QDir::Files | QDir::Hidden), QStringList{"b.brush"});
}

TEST_F(BrushSideFile, UnchangedStateRewritesNothingAndNoPhotoWritesNothing)
{
    auto window = make_window();
    place_photo(*window, "b.jpg");
    // The first load clamps the crop rectangle to the photo; after that the
    // state read and the state captured agree.
    for (int round = 0; round < 2; ++round)
    {
        ASSERT_TRUE(vel::rooms(*window).side_files.save_brush(QString(), true));
        vel::rooms(*window).side_files.load_brush(QString());
    }
    const QDateTime written = QFileInfo(path("b.brush")).lastModified();
    const QByteArray before = file_bytes(path("b.brush"));

    EXPECT_TRUE(vel::rooms(*window).side_files.save_brush(QString(), true));
    EXPECT_EQ(file_bytes(path("b.brush")), before) << "the record read last is the same";
    EXPECT_EQ(QFileInfo(path("b.brush")).lastModified(), written);

    vel::rooms(*window).pipeline.editing.set_loaded_photo_path(QString());
    vel::rooms(*window).editing.set_photo_path(QString());
    EXPECT_FALSE(vel::rooms(*window).side_files.save_brush(QString(), true));
    EXPECT_EQ(folder_entries(), QStringList{"b.brush"});
}

TEST_F(BrushSideFile, PanelControlsAndPreviewTravelWithTheRecord)
{
    auto window = make_window();
    ASSERT_NO_THROW(widgets_of(vel::rooms(*window).manipulations).dial_rotation());
    place_photo(*window, "b.jpg");
    // The window's start ends with a search for the subject's box a moment
    // after it is made; the box is set by hand below, once that search is
    // behind it, so that no search of the start's replaces it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return vel::rooms(*window).start_settled; }));
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::mask_blur_inward, true);
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::stain_remover, 12);
    const float stain = float(vel::rooms(*window).editing.edits().stain_remover);
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::rotation, 1.5f);
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::background_blur, 30);
    vel::rooms(*window).pipeline.rect_border = QRect(5, 5, 20, 10);
    ASSERT_TRUE(vel::rooms(*window).side_files.save_brush(QString(), true));

    const vel::brush_record stored = *vel::brush_record_from_packet(*vel::parse_brush_record(
        run("exiftool", {"-s3", "-Description", path("b.brush")}).toStdString()));
    EXPECT_EQ(stored.flag(vel::record_flag::mask_blur_alt), 1);
    EXPECT_EQ(stored.number(vel::record_number::rotation_dial), 1500);
    EXPECT_EQ(stored.value(vel::record_value::stain_remover), stain);
    // A subject of aspect 2 gets a 75 x 37 preview, kept under the photo's key.
    EXPECT_EQ(QImage::fromData(stored.preview_png).size(), QSize(75, 37));
    EXPECT_EQ(vel::rooms(*window).pipeline.thumbnail_previews.at(vel::thumbnail_key(path("b.jpg"))).size(), QSize(75, 37));

    vel::rooms(*window).editing.set_edit(&vel::photo_edits::mask_blur_inward, false);
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::stain_remover, 0);
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::rotation, 0.0f);
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::background_blur, 5);
    vel::rooms(*window).pipeline.thumbnail_previews.clear();
    vel::rooms(*window).side_files.load_brush(QString());
    EXPECT_TRUE(vel::rooms(*window).editing.edits().mask_blur_inward);
    EXPECT_EQ(float(vel::rooms(*window).editing.edits().stain_remover), stain);
    EXPECT_FLOAT_EQ(widgets_of(vel::rooms(*window).manipulations).dial_rotation().accepted_value, 1.5f);
    EXPECT_EQ(vel::rooms(*window).editing.edits().background_blur, 30);
    EXPECT_EQ(widgets_of(vel::rooms(*window).background).le_background_blur().text(), QString("30"));
    EXPECT_EQ(vel::rooms(*window).pipeline.thumbnail_previews.at(vel::thumbnail_key(path("b.jpg"))).size(), QSize(75, 37));
}

// Set in the run of the test under Xvfb.
const char queued_click_x11_variable[] = "VELTRIM_QUEUED_CLICK_X11_CHILD";

// A click the user made while the side file is read back is handled once
// the read-back has ended, as the user's change: it is not taken for a
// restored value, nor overwritten by the record. Under Xvfb, the click is
// made on the X server before the read begins and waits in the program's
// connection.
TEST_F(BrushSideFile, AClickQueuedWhileTheSideFileIsReadBackIsAnUnsavedChange)
{
    if (!x11_child::is_child(queued_click_x11_variable))
        GTEST_SKIP() << "run under Xvfb by BrushSideFileOnX11";
    auto window = make_window();
    place_photo(*window, "b.jpg");
    ASSERT_TRUE(vel::rooms(*window).editing.edits().lut_enabled);
    ASSERT_TRUE(vel::rooms(*window).side_files.save_brush(QString(), true));
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QAbstractButton& lut_switch = widgets_of(vel::rooms(*window).photo).b_lut_enabled();
    ASSERT_TRUE(lut_switch.isVisible());
    const QPoint at = lut_switch.mapToGlobal(lut_switch.rect().center());
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(at.x()),
                                                           QString::number(at.y()), QStringLiteral("click"),
                                                           QStringLiteral("1")}),
              0);
    // No event is handled until the read-back runs: the click reaches the
    // connection meanwhile.
    QThread::msleep(300);
    vel::rooms(*window).side_files.load_brush(QString());
    // The input held back is handed on once the read-back has ended, without
    // another event from the display (the pointer stays where it is).
    EXPECT_TRUE(QTest::qWaitFor([&] { return !vel::rooms(*window).editing.edits().lut_enabled; }, 5000))
        << "the click switched the table off";
    EXPECT_TRUE(vel::rooms(*window).editing.value_changes().changed());
}

// The same on a real X server, the window on the xcb platform.
TEST(BrushSideFileOnX11, AClickQueuedWhileTheSideFileIsReadBackIsAnUnsavedChange)
{
    const x11_child::verdict verdict =
        x11_child::run(queued_click_x11_variable,
                       QStringLiteral("BrushSideFile.AClickQueuedWhileTheSideFileIsReadBackIsAnUnsavedChange"),
                       QStringLiteral("1600x1000"), 120);
    if (!verdict.ran)
        GTEST_SKIP() << "xvfb-run is not installed";
    EXPECT_TRUE(verdict.passed) << verdict.output.constData();
}

// Set in the run of the test under Xvfb.
const char stalled_click_x11_variable[] = "VELTRIM_STALLED_CLICK_X11_CHILD";

// A brush file whose drive stalls while it is read back: the wait shows its
// box, modal, after a second, and the box takes the user's input though the
// read-back holds the window's: its Cancel ends the wait long before its
// deadline, and nothing of the user's ran inside the read-back.
TEST_F(BrushSideFile, TheWaitBoxsCancelEndsAReadBackStalledOnItsDrive)
{
    if (!x11_child::is_child(stalled_click_x11_variable))
        GTEST_SKIP() << "run under Xvfb by BrushSideFileOnX11";
    test_support::stalled_mount disk("stalled.brush", 16);
    if (!disk.unavailable().empty())
        GTEST_SKIP() << "No stalled file can be made: " << disk.unavailable();
    auto window = make_window();
    place_photo(*window, "b.jpg");
    ASSERT_TRUE(vel::rooms(*window).editing.edits().lut_enabled);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    // The box shows as for a user, over the window; each box that shows is
    // answered by a click on its Cancel.
    const zev::decoder::wait_display_maker display_before = zev::decoder::set_wait_display(zev::decoder_wait_box::make);
    const zev::message_box::responder responder_before = zev::message_box::set_responder(nullptr);
    constexpr int deadline_seconds = 30;
    const int seconds_before = vel::set_outside_read_seconds(deadline_seconds);
    std::vector<const QWidget*> answered;
    std::vector<std::future<bool>> clicks;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        const auto* box = qobject_cast<const QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || std::find(answered.begin(), answered.end(), box) != answered.end())
            return;
        const QAbstractButton* cancel = box->button(QMessageBox::Cancel);
        if (cancel == nullptr || !cancel->isVisible())
            return;
        answered.push_back(box);
        clicks.push_back(x11_child::click_later(cancel->mapToGlobal(cancel->rect().center()), 300));
    });
    look.start(100);
    QElapsedTimer took;
    took.start();
    vel::rooms(*window).side_files.load_brush(disk.path());
    const qint64 waited_ms = took.elapsed();
    look.stop();
    vel::set_outside_read_seconds(seconds_before);
    zev::message_box::set_responder(responder_before);
    zev::decoder::set_wait_display(display_before);
    ASSERT_FALSE(clicks.empty()) << "the wait showed its box";
    for (std::future<bool>& click : clicks)
        EXPECT_TRUE(click.get());
    EXPECT_GE(disk.stalled_reads(), 1);
    EXPECT_FALSE(disk.released_by_safety_net());
    EXPECT_LT(waited_ms, deadline_seconds * 1000 / 2) << "Cancel ended the wait, not its deadline";
    EXPECT_TRUE(vel::rooms(*window).editing.edits().lut_enabled);
}

TEST(BrushSideFileOnX11, TheWaitBoxsCancelEndsAReadBackStalledOnItsDrive)
{
    const x11_child::verdict verdict =
        x11_child::run(stalled_click_x11_variable,
                       QStringLiteral("BrushSideFile.TheWaitBoxsCancelEndsAReadBackStalledOnItsDrive"),
                       QStringLiteral("1600x1000"), 120);
    if (!verdict.ran)
        GTEST_SKIP() << "xvfb-run is not installed";
    EXPECT_TRUE(verdict.passed) << verdict.output.constData();
}

// A read-back turns the event loop; whoever asks for it (here no operation
// runs around it, as when kept edits are taken up or a clash is answered),
// what those turns run finds a long operation under way and starts no load
// of its own inside it.
TEST_F(BrushSideFile, WhatRunsDuringAReadBackFindsAnOperationUnderWay)
{
    auto window = make_window();
    place_photo(*window, "b.jpg");
    ASSERT_FALSE(vel::rooms(*window).operations.running());
    bool ran = false;
    bool refused = false;
    QTimer::singleShot(0, window.get(), [&] {
        ran = true;
        refused = vel::rooms(*window).operations.refuses(vel::operation_request::open_newcomers);
    });
    vel::rooms(*window).side_files.load_brush(QString());
    EXPECT_TRUE(ran) << "the read-back turned the event loop";
    EXPECT_TRUE(refused) << "a newcomer's load was not held off";
    EXPECT_FALSE(vel::rooms(*window).operations.running());
}

TEST_F(BrushSideFile, PhotoWithoutSideFileGetsNeutralBrushOfItsSizeAndNoPolygons)
{
    auto window = make_window();
    place_photo(*window, "c.jpg", 30, 20);
    vel::rooms(*window).pipeline.document.read_polygons({{{{0.5f, 0.5f}}, true}});
    vel::rooms(*window).side_files.load_brush(QString());
    ASSERT_EQ(vel::rooms(*window).pipeline.document.brush().width(), 30u);
    ASSERT_EQ(vel::rooms(*window).pipeline.document.brush().height(), 20u);
    EXPECT_EQ(at(vel::rooms(*window).pipeline.document.brush(), 5, 5), 127);
    EXPECT_TRUE(vel::rooms(*window).pipeline.document.polygons().polygons().empty())
        << "the previous photo's polygons are not this photo's";
    EXPECT_TRUE(vel::rooms(*window).side_files.last_record_path().isEmpty());

    // Kept brush: the markings travel with it.
    vel::rooms(*window).settings.settings.setValue("settings_keep_brush", true);
    vel::rooms(*window).pipeline.document.read_polygons({{{{0.5f, 0.5f}}, true}});
    vel::rooms(*window).side_files.load_brush(QString());
    EXPECT_EQ(vel::rooms(*window).pipeline.document.polygons().polygons().size(), 1u);
}
}  // namespace

namespace
{
// A side file's record with values no writer of ours makes: the window takes
// the defaults for them, and the crop ends inside the photo.
TEST_F(BrushSideFile, HostileRecordValuesTakeDefaultsAndTheCropStaysInThePhoto)
{
    namespace number = vel::record_number;
    namespace value = vel::record_value;
    auto window = make_window();
    place_photo(*window, "h.jpg");  // 40 x 30
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinite = std::numeric_limits<float>::infinity();
    const int32_t most = std::numeric_limits<int32_t>::max();

    struct hostile
    {
        const char* name;
        float photo_scale;
        float stain_remover;
        float black_point;
        int32_t crop[4];  // left, right, top, bottom
    };
    const hostile rows[] = {
        {"not a number", nan, nan, nan, {-50, most, 25, -most}},
        {"zero scale", 0.0f, -infinite, infinite, {-most, most, -most, most}},
        {"huge", 1e30f, 1e30f, -5.0f, {100, 200, 100, 200}},
    };
    for (const hostile& row : rows)
    {
        SCOPED_TRACE(row.name);
        vel::rooms(*window).editing.set_photo_scale(2.0f);
        vel::brush_record record = vel::rooms(*window).side_files.capture_brush_state(false);
        record.values[value::photo_scale] = row.photo_scale;
        record.values[value::stain_remover] = row.stain_remover;
        record.values[value::black_point_manual] = row.black_point;
        record.numbers[number::crop_left] = row.crop[0];
        record.numbers[number::crop_right] = row.crop[1];
        record.numbers[number::crop_top] = row.crop[2];
        record.numbers[number::crop_bottom] = row.crop[3];
        record.numbers[number::photo_shift_x] = most;
        record.numbers[number::mask_shift_y] = -most;
        vel::rooms(*window).side_files.apply_brush_record(record);

        EXPECT_EQ(vel::rooms(*window).photo.photo_scale(), 1.0f);
        const QRectF crop = vel::rooms(*window).pipeline.document.crop();
        EXPECT_GE(crop.left(), 0);
        EXPECT_GE(crop.top(), 0);
        EXPECT_LE(crop.left() + crop.width(), 39);
        EXPECT_LE(crop.top() + crop.height(), 29);
        EXPECT_GE(crop.width(), 0);
        EXPECT_GE(crop.height(), 0);
        const float stain = float(vel::rooms(*window).editing.edits().stain_remover);
        EXPECT_TRUE(std::isfinite(stain));
        EXPECT_GE(stain, 0.0f);
        EXPECT_LE(stain, 3000.0f);
        EXPECT_LE(std::abs(vel::rooms(*window).editing.photo_shift().x()), 1000000);
        EXPECT_LE(std::abs(vel::rooms(*window).pipeline.document.mask_shift_y()), 1000000);
    }
}

// The places of the record that no control shows (Auto Optimize, the chroma
// key's colour, factor and desaturation) are read and written as 0, whatever
// a side file held there; a record read back and written again is the
// record as this window writes it.
TEST_F(BrushSideFile, PlacesWithoutAControlAreWrittenAsZero)
{
    namespace flag = vel::record_flag;
    namespace number = vel::record_number;
    auto window = make_window();
    place_photo(*window, "a.jpg", 40, 30);
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::rotation, -2.5f);
    const vel::brush_record written = vel::rooms(*window).side_files.capture_brush_state(false);
    vel::brush_record held = written;
    held.flags[flag::auto_optimize] = 1;
    held.flags[flag::chromakey_color] = 5;
    held.numbers[number::chroma_factor] = 7;
    held.numbers[number::desaturate_key] = -9;
    vel::rooms(*window).side_files.apply_brush_record(held);
    const vel::brush_record again = vel::rooms(*window).side_files.capture_brush_state(false);
    EXPECT_EQ(again.flags, written.flags);
    EXPECT_EQ(again.numbers, written.numbers);
    EXPECT_EQ(again.values, written.values);
    EXPECT_EQ(again.numbers[number::rotation_dial], -2500);
}

// Older records are shorter: the crop is taken only from a record that holds
// all four of its edges, the photo's shift only from one that reaches the
// background blur stored after it.
TEST_F(BrushSideFile, AShortRecordLeavesWhatItDoesNotReach)
{
    namespace number = vel::record_number;
    auto window = make_window();
    place_photo(*window, "a.jpg", 40, 30);
    vel::brush_record full = vel::rooms(*window).side_files.capture_brush_state(false);
    full.numbers[number::crop_left] = 2;
    full.numbers[number::crop_right] = 12;
    full.numbers[number::crop_top] = 3;
    full.numbers[number::crop_bottom] = 8;
    full.numbers[number::photo_shift_x] = 11;
    full.numbers[number::photo_shift_y] = -4;
    struct cut
    {
        int numbers;
        bool crop_taken;
        bool shift_taken;
    };
    for (const cut& row : {cut{number::crop_bottom, false, false}, cut{number::crop_bottom + 1, true, false},
                           cut{number::background_blur, true, false}, cut{number::background_blur + 1, true, true}})
    {
        SCOPED_TRACE(row.numbers);
        vel::rooms(*window).pipeline.document.fit_crop(QRectF(1, 1, 5, 5));
        vel::rooms(*window).editing.set_photo_shift(QPoint(0, 0));
        vel::brush_record record = full;
        record.numbers.resize(static_cast<std::size_t>(row.numbers));
        vel::rooms(*window).side_files.apply_brush_record(record);
        EXPECT_EQ(vel::rooms(*window).pipeline.document.crop(),
                  row.crop_taken ? QRectF(2, 3, 10, 5) : QRectF(1, 1, 5, 5));
        EXPECT_EQ(vel::rooms(*window).editing.photo_shift(), row.shift_taken ? QPoint(11, -4) : QPoint(0, 0));
    }
}

TEST(RecordLimits, PhotoScaleAndCrop)
{
    EXPECT_EQ(vel::photo_scale_or_default(0.5f), 0.5f);
    for (const float bad : {0.0f, -1.0f, 1e9f, std::numeric_limits<float>::quiet_NaN()})
        EXPECT_EQ(vel::photo_scale_or_default(bad), 1.0f) << bad;
    EXPECT_EQ(vel::crop_within_photo(QRectF(2, 3, 10, 5), QSize(40, 30)), QRectF(2, 3, 10, 5));
    EXPECT_EQ(vel::crop_within_photo(QRectF(-5, -5, 100, 100), QSize(40, 30)), QRectF(0, 0, 39, 29));
    EXPECT_EQ(vel::crop_within_photo(QRectF(50, 50, -10, 5), QSize(40, 30)), QRectF(39, 29, 0, 0));
    EXPECT_EQ(vel::crop_within_photo(QRectF(1, 1, 5, 5), QSize()), QRectF());
}

// A write tells what became of it: written with the file's stamp, or why
// not, and the edits stay unsaved until one is written.
TEST_F(BrushSideFile, AWriteReturnsWhatBecameOfIt)
{
    using kind = vel::side_file_write_outcome::kind;
    const struct
    {
        const char* name;
        std::function<void()> before;  // after a good write, before the next
        kind expected;
        const char* why;
    } rows[] = {
        {"written", [] {}, kind::written, ""},
        {"changed elsewhere",
         [this] {
             QFile other(path("b.brush"));
             ASSERT_TRUE(other.open(QIODevice::Append));
             other.write("another window's bytes");
         },
         kind::refused, "was changed by someone else since it was read here"},
        {"photo gone", [this] { ASSERT_TRUE(QFile::remove(path("b.jpg"))); },
         kind::photo_gone, "is no longer at"},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.name);
        auto window = make_window();
        QFile::remove(path("b.brush"));
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        ASSERT_TRUE(picture.save(path("b.jpg")));
        place_photo(*window, "b.jpg");
        const vel::side_file_write_outcome first = vel::rooms(*window).side_files.save_brush(QString(), true);
        ASSERT_TRUE(first) << first.why.toStdString();
        EXPECT_EQ(first.stamp, vel::file_stamp::of(path("b.brush")));
        EXPECT_FALSE(vel::rooms(*window).pipeline.document.planes_changed());

        r.before();
        test_support::paint_brush(vel::rooms(*window).pipeline, [&](vel::plane& brush) { brush.impl.data[1][1] = 240; });
        const vel::side_file_write_outcome next = vel::rooms(*window).side_files.save_brush(QString(), true);
        EXPECT_EQ(next.what, r.expected);
        EXPECT_EQ(bool(next), r.expected == kind::written);
        EXPECT_TRUE(next.why.contains(QString::fromUtf8(r.why))) << next.why.toStdString();
        EXPECT_EQ(next.why.isEmpty(), r.expected == kind::written) << next.why.toStdString();
        EXPECT_EQ(vel::rooms(*window).pipeline.document.planes_changed(), r.expected != kind::written);
    }
}
}  // namespace
