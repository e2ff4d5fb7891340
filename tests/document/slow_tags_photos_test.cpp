// Sound photos whose tags ExifTool reads far longer than their picture
// takes (what follows the picture, a million empty chunks, thousands of
// pages) open at once, turned by the tags they tell themselves, and their
// side file and output are written without waiting for ExifTool's read of
// the photo: that read was given up when the photo opened.
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QKeySequence>

#include "browsing_fixture.h"
#include "tests/support/real_edits.h"
#include "tests/support/slow_tag_files.h"
#include "tests/support/window_rooms.h"
#include "toolkit/image/load.h"
#include "toolkit/metadata/exiftool.h"
#include "toolkit/widgets/message_box_responder.h"

namespace
{
std::string slow_tags_boxes(const zev::message_box_recorder& boxes)
{
    QStringList all;
    for (const auto& box : boxes.boxes)
        all << box.title + ": " + box.text;
    return all.join(QStringLiteral(" | ")).toStdString();
}

class SlowTagsPhotos : public BrowsingTest
{
protected:
    void SetUp() override
    {
        BrowsingTest::SetUp();
        timeout_before = zev::exiftool::command_timeout();
        after_picture_before = zev::set_tags_wait_after_picture(0);
    }

    void TearDown() override
    {
        zev::set_tags_wait_after_picture(after_picture_before);
        zev::exiftool::set_command_timeout(timeout_before);
        zev::exiftool::set_stuck(false);
        BrowsingTest::TearDown();
    }

    int timeout_before = 0;
    int after_picture_before = 0;
};

TEST_F(SlowTagsPhotos, OpenTurnedAndWriteTheirSideFileAndOutput)
{
    MainWindow& w = window();
    const QString place = folder->path();
    QDir().mkpath(place + "/out");
    vel::rooms(w).editing.set_output_folder(place + "/out/");
    vel::rooms(w).editing.set_edit(&vel::photo_edits::size_mode, vel::output_size_mode::keep_original);
    const std::vector<test_support::slow_tag_file> rows = test_support::make_slow_tag_files(place);
    if (rows.empty())
        GTEST_SKIP() << "FreeImage writes no WebP here, or ExifTool is missing";
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        // ExifTool's own time-out is shorter than its read of each: a load
        // that waited for it would show the photo unturned.
        zev::exiftool::set_command_timeout(row.minutes ? 5000 : 500);
        const QFileInfo photo(row.path);
        const QString side_file = place + "/" + photo.completeBaseName() + ".brush";
        const QString output = place + "/out/" + photo.completeBaseName() + "_vt_transparent_background.png";
        {
            zev::message_box_recorder boxes;
            vel::rooms(w).browser.load_photo(row.path, vel::photo_load::with_brush);
            ASSERT_EQ(slow_tags_boxes(boxes), "");
        }
        ASSERT_EQ(vel::rooms(w).editing.photo_path(), row.path);
        const QSize shown = vel::rooms(w).pipeline.image_input_rotated.size();
        EXPECT_GT(shown.height(), shown.width()) << "shown unturned";

        // The saves go to an ExifTool that answers at once again.
        zev::exiftool::set_command_timeout(timeout_before);
        test_support::paint_brush(vel::rooms(w).pipeline,
                                  [](vel::plane& brush) { brush.impl.data[0][0] = 200; });
        {
            zev::message_box_recorder boxes;
            EXPECT_EQ(fire_shortcut(w, QKeySequence(Qt::CTRL + Qt::Key_S)), 1);
            EXPECT_EQ(slow_tags_boxes(boxes), "");
        }
        ASSERT_TRUE(QFileInfo::exists(side_file)) << "the side file was not written";
        EXPECT_EQ(QImage(side_file).size(), shown);
        ASSERT_TRUE(QFileInfo::exists(output)) << "the output was not written";
        EXPECT_EQ(QImage(output).size(), shown);
    }
}
}  // namespace
