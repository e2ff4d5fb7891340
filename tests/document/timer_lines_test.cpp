// The timings printed for a photo's load, its brush load and its save: each
// timer's checkpoints by their labels, in the order they are recorded.
#include <string>
#include <vector>

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "browsing_fixture.h"
#include "src/document/output_saver.h"
#include "src/pipeline/editing_state.h"
#include "tests/support/timer_report.h"
#include "tests/support/window_rooms.h"
#include "toolkit/widgets/message_box_responder.h"

namespace
{
using TimerLines = BrowsingTest;

// Runs real loads and a save in a test window while the printed output is captured, then picks
// single timers out of that text by title and compares their labels. The first test covers a photo
// without a side file and its save. The second writes a side file, moves to another photo and
// captures only the return, so its brush load shows one more label, for reading the record.
TEST_F(TimerLines, LoadBrushLoadAndSaveNameTheirCheckpoints)
{
    MainWindow& w = window();
    const QString photo = write_photo("shoe.png", QSize(40, 30));
    zev::message_box_recorder boxes;
    std::string out;
    {
        // The capture ends with this block, so its text is copied into out first; the checks below
        // then print their failures normally.
        test_support::captured_output captured;
        vel::rooms(w).browser.load_photo(photo, vel::photo_load::with_brush);
        vel::rooms(w).editing.set_output_folder(QDir(folder->path()).filePath("out") + "/");
        vel::rooms(w).outputs.save(QString());
        out = captured.str();
    }

    // The title is just text to look up; it need not match the two-argument load_photo called
    // above.
    const std::vector<std::string> load = test_support::checkpoints_of(out, "void MainWindow::load_photo(QString, bool, bool, bool, bool)");
    // Five is one first label plus the last four: at exactly five, front() is index 0 and the tail
    // is 1 to 4. With fewer than four, end() - 4 would point before the vector, hence ASSERT.
    ASSERT_GE(load.size(), 5u) << out;
    EXPECT_EQ(load.front(), "init");
    // Labels between the first and the last four may vary without failing the test.
    EXPECT_EQ(std::vector<std::string>(load.end() - 4, load.end()),
              (std::vector<std::string>{"optimizer", "load_brush", "A", "load_thumbnails"}));

    const std::vector<std::string> brush = test_support::checkpoints_of(out, "load_brush");
    const std::vector<std::string> brush_expected = {"pre loading", "actual loading/creating", "A", "B", "C",
                                                     "update_thumbnails", "update_polygons"};
    EXPECT_EQ(brush, brush_expected) << out;

    const std::vector<std::string> save = test_support::checkpoints_of(out, "save");
    const std::vector<std::string> save_expected = {"A", "update_images", "B", "actual saving"};
    EXPECT_EQ(save, save_expected) << out;
}

// The record of a side file the window wrote is taken from the planes'
// bytes, without ExifTool; its checkpoint keeps its name all the same.
TEST_F(TimerLines, TheRecordOfASideFileIsCheckpointedAsItsTagsRead)
{
    MainWindow& w = window();
    const QString photo = write_photo("boot.png", QSize(40, 30));
    const QString other = write_photo("other.png", QSize(40, 30));
    zev::message_box_recorder boxes;
    vel::rooms(w).browser.load_photo(photo, vel::photo_load::with_brush);
    vel::rooms(w).pipeline.document.fit_crop(QRectF(2, 3, 20, 10));
    ASSERT_TRUE(vel::rooms(w).side_files.save_brush(QString(), true));
    ASSERT_TRUE(QFileInfo::exists(QDir(folder->path()).filePath("boot.brush")));
    // Leaves boot.png, so that the captured load below comes back to it from another photo.
    vel::rooms(w).browser.load_photo(other, vel::photo_load::with_brush);

    std::string out;
    {
        test_support::captured_output captured;
        vel::rooms(w).browser.load_photo(photo, vel::photo_load::with_brush);
        out = captured.str();
    }
    const std::vector<std::string> brush = test_support::checkpoints_of(out, "load_brush");
    const std::vector<std::string> brush_expected = {"pre loading", "actual loading/creating", "A",
                                                     "exiftool::read_tags", "B", "C", "update_thumbnails",
                                                     "update_polygons"};
    EXPECT_EQ(brush, brush_expected) << out;
}
}  // namespace
