// A step reads the photo it goes to while the side file of the photo left is
// written: the read is under way when the side file's tags are written, a
// target replaced meanwhile is shown as it is now, and a write that fails
// keeps the user on the photo with the edits, the read given up.
#include <chrono>
#include <thread>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>

#include "browsing_fixture.h"
#include "toolkit/files/image_save.h"
#include "toolkit/metadata/exiftool.h"
#include "toolkit/widgets/message_box_responder.h"
#include "tests/support/real_edits.h"
#include "tests/support/window_rooms.h"

namespace
{
QRgb ahead_first_pixel(const vel::photo_image& image)
{
    return image.empty() ? 0 : reinterpret_cast<const QRgb*>(image.scan_line(0))[0] & 0xFFFFFFu;
}

// Runs during the side file's record write (its "Description" tag), on the
// thread that writes it; the write then fails or goes on.
class description_write_hook
{
public:
    using during_type = std::function<bool()>;
    explicit description_write_hook(during_type run_during) : during(std::move(run_during))
    {
        previous = zev::set_tag_writer([this](const QString& path, const exif_tag_map& tags) {
            if (tags.count(QStringLiteral("Description")) != 0 && !during())
                return false;
            return zev::exiftool::write_tags(path, tags);
        });
    }
    ~description_write_hook() { zev::set_tag_writer(previous); }

private:
    during_type during;
    zev::tag_writer previous;
};

// Waits, off the window's thread, for the step's read of path to end.
bool read_ends(MainWindow& w, const QString& path)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline)
    {
        if (!vel::rooms(w).browser.step_read_held(path))
            return false;
        if (vel::rooms(w).browser.step_read_finished())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

class StepReadAhead : public BrowsingTest
{
protected:
    void edited_photo(MainWindow& w)
    {
        a = write_photo("a.png");
        b = write_photo("b.png", QSize(40, 30), QColor(20, 200, 50));
        side_file = QDir(folder->path()).absoluteFilePath("a.brush");
        vel::rooms(w).browser.load_photo(a, vel::photo_load::with_brush);
        test_support::paint_brush(vel::rooms(w).pipeline, [&](vel::plane& brush) { brush.impl.data[0][0] = 250; });
    }

    QString a, b, side_file;
};

TEST_F(StepReadAhead, TheTargetIsReadWhileTheSideFileLeftIsWritten)
{
    MainWindow& w = window();
    edited_photo(w);
    bool read_during_write = false;
    {
        description_write_hook hook([&] {
            read_during_write = read_ends(w, b);
            return true;
        });
        ASSERT_TRUE(vel::rooms(w).browser.photo_next(vel::full_folder_step));
    }
    EXPECT_TRUE(read_during_write) << "the target was read while the side file was written";
    EXPECT_EQ(vel::rooms(w).editing.photo_path(), b);
    EXPECT_EQ(ahead_first_pixel(vel::rooms(w).pipeline.image_input), 0x14C832u);
    EXPECT_EQ(QImage(side_file).pixelColor(0, 0).red(), 250) << "the photo left's stroke is in its side file";
    EXPECT_FALSE(vel::rooms(w).browser.step_read_held(b)) << "nothing is held once the step took it";
}

// The target's file replaced after it was read ahead, before the step takes
// it: the step shows what is there now, not what was read.
TEST_F(StepReadAhead, ATargetReplacedAfterItsReadIsReadAgain)
{
    MainWindow& w = window();
    edited_photo(w);
    bool replaced = false;
    {
        description_write_hook hook([&] {
            if (!read_ends(w, b))
                return true;
            QImage other(40, 30, QImage::Format_RGB32);
            other.fill(QColor(10, 20, 240));
            const QString beside = QDir(folder->path()).absoluteFilePath("b.new.png");
            replaced = other.save(beside, "PNG") && std::rename(QFile::encodeName(beside).constData(),
                                                                QFile::encodeName(b).constData()) == 0;
            return true;
        });
        ASSERT_TRUE(vel::rooms(w).browser.photo_next(vel::full_folder_step));
    }
    ASSERT_TRUE(replaced);
    EXPECT_EQ(vel::rooms(w).editing.photo_path(), b);
    EXPECT_EQ(ahead_first_pixel(vel::rooms(w).pipeline.image_input), 0x0A14F0u) << "the file now at the target's path";
}

// The side file cannot be written and the user cancels: no step, the photo
// keeps its stroke, and the read of the target is given up; the next step
// writes the stroke and shows the target.
TEST_F(StepReadAhead, AFailedWriteKeepsThePhotoAndGivesTheReadUp)
{
    MainWindow& w = window();
    edited_photo(w);
    bool read_during_write = false;
    {
        description_write_hook hook([&] {
            read_during_write = read_ends(w, b);
            return false;
        });
        zev::message_box_recorder boxes({QMessageBox::Cancel});
        EXPECT_FALSE(vel::rooms(w).browser.photo_next(vel::full_folder_step));
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].title, "Saving failed: " + side_file);
    }
    EXPECT_TRUE(read_during_write);
    EXPECT_EQ(vel::rooms(w).editing.photo_path(), a) << "Cancel keeps the photo";
    EXPECT_EQ(ahead_first_pixel(vel::rooms(w).pipeline.image_input), 0xC83232u);
    EXPECT_EQ(vel::rooms(w).pipeline.document.brush().impl.data[0][0], 250) << "and its stroke";
    EXPECT_TRUE(vel::rooms(w).pipeline.document.planes_changed()) << "still marked unsaved";
    EXPECT_FALSE(vel::rooms(w).browser.step_read_held(b)) << "the read of the target is given up";
    EXPECT_FALSE(QFile::exists(side_file));

    {
        zev::message_box_recorder boxes;
        ASSERT_TRUE(vel::rooms(w).browser.photo_next(vel::full_folder_step));
        EXPECT_TRUE(boxes.boxes.empty());
    }
    EXPECT_EQ(vel::rooms(w).editing.photo_path(), b);
    EXPECT_EQ(ahead_first_pixel(vel::rooms(w).pipeline.image_input), 0x14C832u);
    EXPECT_EQ(QImage(side_file).pixelColor(0, 0).red(), 250);
}
}  // namespace
