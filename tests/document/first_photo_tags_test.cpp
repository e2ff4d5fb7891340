// The photo named on the command line is shown before ExifTool's first
// answer, turned by the orientation the JPEG tells itself; ExifTool's answer
// then completes its tags, or has it read again where its tags turn it
// otherwise. ExifTool here waits behind a gate the test opens, so that its
// answer comes only after what the test looks at first.
#include <optional>
#include <vector>

#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QFile>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include "document_fixture.h"
#include "src/document/photo_browser.h"
#include "src/views/first_paint_mark.h"
#include "src/views/zev_graphics_view.h"
#include "toolkit/image/own_tags.h"
#include "toolkit/metadata/exiftool.h"
#include "tests/support/real_edits.h"
#include "tests/support/slow_tag_files.h"
#include "tests/support/window_rooms.h"
#include "toolkit/image/load.h"
#include "toolkit/widgets/message_box_responder.h"
#include "browsing_fixture.h"

namespace
{
// Colours of the picture as stored: the left half red, the right half blue.
const QColor stored_left(230, 20, 20);
const QColor stored_right(20, 20, 230);

class FirstPhotoTags : public DocumentTest
{
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        clear_pending_quit();
        gate = path(QStringLiteral("exiftool may answer"));
        const QString wrapper = path(QStringLiteral("gated-exiftool"));
        QFile script(wrapper);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\nwhile [ ! -e '%1' ]; do sleep 0.02; done\nexec '%2' \"$@\"\n")
                         .arg(gate, zev::exiftool::program())
                         .toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        zev::exiftool::shutdown(false);
        program_before = zev::exiftool::program();
        zev::exiftool::set_program(wrapper);
        // As the program's start does: the worker's ExifTool loads beside the window.
        zev::exiftool_worker_init();
    }

    void TearDown() override
    {
        open_gate();
        zev::exiftool::shutdown(false);
        zev::exiftool::set_program(program_before);
        zev::set_own_tags_reader({});
        set_arguments({QStringLiteral("veltrim")});
        DocumentTest::TearDown();
    }

    // A 64 x 48 JPEG, red left and blue right, with the EXIF orientation.
    QString photo(const QString& name, int orientation)
    {
        QImage picture(64, 48, QImage::Format_RGB32);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                picture.setPixelColor(x, y, x < 32 ? stored_left : stored_right);
        const QString file = path(name);
        EXPECT_TRUE(picture.save(file, "JPEG", 95));
        if (orientation != 0)
            run(QStringLiteral("exiftool"), {QStringLiteral("-overwrite_original"),
                                             QStringLiteral("-Orientation#=%1").arg(orientation), file});
        return file;
    }

    void open_gate()
    {
        QFile opened(gate);
        if (!opened.exists() && opened.open(QIODevice::WriteOnly))
            opened.close();
    }

    // Whether the photo's tags are ExifTool's whole answer by now.
    static bool tags_from_exiftool(const MainWindow& w)
    {
        return vel::rooms(w).pipeline.image_input.tags.count(QStringLiteral("ImageWidth")) != 0 &&
               vel::rooms(w).pipeline.image_input_rotated.tags.count(QStringLiteral("ImageWidth")) != 0;
    }

    static QColor pixel(const vel::photo_image& image, int x, int y)
    {
        const uint8_t* at = image.scan_line(y) + x * image.bytes_per_pixel();
        return QColor(at[2], at[1], at[0]);
    }

    // The picture turned clockwise: red on top, blue below.
    static void expect_turned_clockwise(const vel::photo_image& image)
    {
        ASSERT_EQ(image.size(), QSize(48, 64));
        EXPECT_GT(pixel(image, 24, 8).red(), 180);
        EXPECT_LT(pixel(image, 24, 8).blue(), 80);
        EXPECT_GT(pixel(image, 24, 56).blue(), 180);
        EXPECT_LT(pixel(image, 24, 56).red(), 80);
    }

    QString gate;
    QString program_before;
};

struct paint_seen
{
    QByteArray line;
    QSize shown;
    bool exiftool_tags = false;
};

TEST_F(FirstPhotoTags, ARotatedJpegIsShownRotatedFromTheFirstPaint)
{
    const QString rotated = photo(QStringLiteral("rotated.jpg"), 6);
    set_arguments({QStringLiteral("veltrim"), rotated});
    std::unique_ptr<MainWindow> own = make_window();
    MainWindow& w = *own;
    ASSERT_EQ(vel::rooms(w).editing.photo_path(), rotated);
    ASSERT_FALSE(tags_from_exiftool(w)) << "the photo waited for ExifTool";
    expect_turned_clockwise(vel::rooms(w).pipeline.image_input_rotated);

    std::vector<paint_seen> seen;
    const views::photo_paint_watcher before = views::set_photo_paint_watcher([&](const QByteArray& line) {
        seen.push_back({line, vel::rooms(w).pipeline.image_input_rotated.size(), tags_from_exiftool(w)});
    });
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    vel::rooms(w).viewing.view_main->viewport()->repaint();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().line, QByteArray("photo paint: rotated.jpg\n"));
    EXPECT_EQ(seen.front().shown, QSize(48, 64));
    EXPECT_FALSE(seen.front().exiftool_tags) << "the first paint came after ExifTool's answer";

    open_gate();
    ASSERT_TRUE(QTest::qWaitFor([&w] { return tags_from_exiftool(w); }, 30000));
    views::set_photo_paint_watcher(before);
    // ExifTool's tags turn it alike: it stays as it was shown first.
    expect_turned_clockwise(vel::rooms(w).pipeline.image_input_rotated);
    EXPECT_EQ(vel::rooms(w).pipeline.image_input.tags.at(QStringLiteral("Orientation")), QStringLiteral("Rotate 90 CW"));
    EXPECT_EQ(vel::rooms(w).pipeline.document.brush().size(), QSize(48, 64));
}

// The file's own tags say "turned", ExifTool's say upright: the photo ends
// up as ExifTool's tags show it, with its brush planes at that size.
TEST_F(FirstPhotoTags, APhotoWhoseOwnTagsDifferFromExifToolsEndsUpAsExifToolsShowIt)
{
    const QString upright = photo(QStringLiteral("upright.jpg"), 0);
    zev::set_own_tags_reader([](const QString&) {
        return std::optional<exif_tag_map>(exif_tag_map{{QStringLiteral("Orientation"), QStringLiteral("Rotate 90 CW")}});
    });
    set_arguments({QStringLiteral("veltrim"), upright});
    std::unique_ptr<MainWindow> own = make_window();
    MainWindow& w = *own;
    ASSERT_EQ(vel::rooms(w).editing.photo_path(), upright);
    ASSERT_FALSE(tags_from_exiftool(w)) << "the photo waited for ExifTool";
    expect_turned_clockwise(vel::rooms(w).pipeline.image_input_rotated);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

    open_gate();
    ASSERT_TRUE(QTest::qWaitFor([&w] { return tags_from_exiftool(w); }, 30000));
    const vel::photo_image& shown = vel::rooms(w).pipeline.image_input_rotated;
    ASSERT_EQ(shown.size(), QSize(64, 48));
    EXPECT_GT(pixel(shown, 8, 24).red(), 180);
    EXPECT_GT(pixel(shown, 56, 24).blue(), 180);
    EXPECT_EQ(vel::rooms(w).pipeline.document.brush().size(), QSize(64, 48));
    EXPECT_EQ(vel::rooms(w).editing.photo_path(), upright);
}

// The photo named on the command line whose tags ExifTool reads for
// minutes (a WebP followed by 1.5 GB): shown turned by the tags it tells
// itself, and ExifTool's later read of it given up once ExifTool has
// loaded, so that its side file and output, whose tags ExifTool writes, are
// written at once. They would otherwise wait behind that read for ExifTool's
// time-out, as long as their own.
TEST_F(FirstPhotoTags, AFirstPhotoExifToolReadsLongSavesItsSideFileAndOutput)
{
    const std::vector<test_support::slow_tag_file> files =
        test_support::make_slow_tag_files(folder.path());
    if (files.empty())
        GTEST_SKIP() << "FreeImage writes no WebP here, or ExifTool is missing";
    const QString photo = files[0].path;
    const int after_picture = zev::set_tags_wait_after_picture(0);
    const int timeout_before = zev::exiftool::command_timeout();
    zev::exiftool::set_command_timeout(15000);
    set_arguments({QStringLiteral("veltrim"), photo});
    std::unique_ptr<MainWindow> own = make_window();
    MainWindow& w = *own;
    ASSERT_EQ(vel::rooms(w).editing.photo_path(), photo);
    const QSize shown = vel::rooms(w).pipeline.image_input_rotated.size();
    EXPECT_EQ(shown, QSize(16, 32)) << "shown unturned";
    open_gate();
    // ExifTool's read of the photo begins once the window has painted.
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    vel::rooms(w).viewing.view_main->viewport()->repaint();

    QDir().mkpath(path(QStringLiteral("out")));
    vel::rooms(w).editing.set_output_folder(path(QStringLiteral("out/")));
    vel::rooms(w).editing.set_edit(&vel::photo_edits::size_mode, vel::output_size_mode::keep_original);
    test_support::paint_brush(vel::rooms(w).pipeline, [](vel::plane& brush) { brush.impl.data[0][0] = 200; });
    const QString stem = QFileInfo(photo).completeBaseName();
    {
        zev::message_box_recorder boxes;
        EXPECT_EQ(fire_shortcut(w, QKeySequence(Qt::CTRL + Qt::Key_S)), 1);
        for (const auto& box : boxes.boxes)
            ADD_FAILURE() << box.title.toStdString() << ": " << box.text.toStdString();
    }
    EXPECT_EQ(QImage(path(stem + ".brush")).size(), shown) << "the side file was not written";
    EXPECT_EQ(QImage(path("out/" + stem + "_vt_transparent_background.png")).size(), shown)
        << "the output was not written";
    EXPECT_EQ(vel::rooms(w).pipeline.image_input.tags.count(QStringLiteral("ImageWidth")), 0u);
    EXPECT_EQ(vel::rooms(w).pipeline.image_input.tags[QStringLiteral("Orientation")], QStringLiteral("Rotate 90 CW"));
    zev::exiftool::set_command_timeout(timeout_before);
    zev::set_tags_wait_after_picture(after_picture);
}
}  // namespace
