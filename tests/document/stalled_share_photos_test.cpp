// Photos on a share that stopped answering (every read of the file, and the
// flush of every close of it, wait) are given up at their deadline, and
// leave nothing of the program on the share: no thread waits there and no
// descriptor of a file there is open. A thread there could not be ended (the
// kernel holds a process's end until every thread has left the share), and
// a descriptor there would be inherited by every child the program starts,
// whose close of it before it becomes its program waits for the share, and
// holds the start with it. So a healthy photo after them opens with its
// tags, its side file and output are written, and a stop ends the program.
#include <unistd.h>

#include <chrono>
#include <string>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeySequence>

#include "browsing_fixture.h"
#include "src/document/wait_beside.h"
#include "tests/support/real_edits.h"
#include "tests/support/stalled_mount.h"
#include "tests/support/window_rooms.h"
#include "toolkit/image/decoder_client.h"
#include "toolkit/metadata/exiftool.h"
#include "toolkit/widgets/message_box_responder.h"

// A namespace of its own: the folder's tests are built as one unit.
namespace stalled_share_photos
{
using StalledSharePhotos = BrowsingTest;

// The descriptors of this process open on a file under folder, as "<n> -> <path>".
std::string descriptors_under(const QString& folder)
{
    std::string found;
    for (const QString& entry : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System))
    {
        const QString target = QFileInfo(QStringLiteral("/proc/self/fd/") + entry).symLinkTarget();
        if (target.startsWith(folder + QLatin1Char('/')))
            found += " " + entry.toStdString() + " -> " + target.toStdString();
    }
    return found;
}

std::string boxes_text(const zev::message_box_recorder& boxes)
{
    std::string all;
    for (const auto& box : boxes.boxes)
        all += " | " + box.title.toStdString() + ": " + box.text.toStdString();
    return all;
}

TEST_F(StalledSharePhotos, EightStalledPhotosLeaveNoThreadOrFileOfTheProgramOnTheShare)
{
    // Long beside the test: a reader that wrongly waits for the share is
    // let go by the safety net, and the test fails on it instead of hanging.
    test_support::stalled_mount share("stalled.jpg", 4 << 20, 240, test_support::stalling_call::read_and_close);
    if (!share.unavailable().empty())
        GTEST_SKIP() << "No stalled share can be made: " << share.unavailable();
    MainWindow& w = window();
    const QString place = folder->path();
    QDir().mkpath(place + "/out");
    vel::rooms(w).editing.set_output_folder(place + "/out/");
    vel::rooms(w).editing.set_edit(&vel::photo_edits::size_mode, vel::output_size_mode::keep_original);
    const QString healthy = write_photo(QStringLiteral("healthy.png"), QSize(40, 30));
    const QString side_file = place + "/healthy.brush";
    const QString output = place + "/out/healthy_vt_transparent_background.png";

    const int seconds_before = vel::set_outside_read_seconds(test_support::stall_deadline_seconds);
    const int timeout_before = zev::exiftool::command_timeout();
    const int stuck_before = zev::exiftool::timeout_while_stuck();
    zev::exiftool::set_command_timeout(1000);
    zev::exiftool::set_timeout_while_stuck(1000);
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE("stalled photo " + std::to_string(i + 1));
        zev::message_box_recorder boxes;
        // Each given up at a deadline, as the partner's loads are.
        const zev::decoder::waits_bound bound(
            std::chrono::steady_clock::now() + std::chrono::seconds(test_support::stall_deadline_seconds),
            QStringLiteral("The drive did not answer."));
        vel::rooms(w).browser.load_photo(share.path(), vel::photo_load::with_brush);
        EXPECT_NE(vel::rooms(w).editing.photo_path(), share.path()) << "a photo that was never read became current";
        EXPECT_FALSE(share.released_by_safety_net()) << "the load waited for the share";
    }
    EXPECT_GE(share.stalled_reads(), 8);
    zev::exiftool::set_command_timeout(timeout_before);
    zev::exiftool::set_timeout_while_stuck(stuck_before);
    vel::set_outside_read_seconds(seconds_before);

    {
        zev::message_box_recorder boxes;
        vel::rooms(w).browser.load_photo(healthy, vel::photo_load::with_brush);
        EXPECT_TRUE(boxes.boxes.empty()) << boxes_text(boxes);
    }
    ASSERT_EQ(vel::rooms(w).editing.photo_path(), healthy) << "the healthy photo was refused";
    EXPECT_EQ(vel::rooms(w).pipeline.image_input.size(), QSize(40, 30));
    EXPECT_NE(vel::rooms(w).pipeline.image_input.tags.count(QStringLiteral("FileName")), 0u)
        << "the healthy photo was read without ExifTool's tags";

    test_support::paint_brush(vel::rooms(w).pipeline, [](vel::plane& brush) { brush.impl.data[0][0] = 200; });
    {
        zev::message_box_recorder boxes;
        EXPECT_EQ(fire_shortcut(w, QKeySequence(Qt::CTRL + Qt::Key_S)), 1);
        EXPECT_TRUE(boxes.boxes.empty()) << boxes_text(boxes);
    }
    ASSERT_TRUE(QFileInfo::exists(side_file)) << "the side file was not written";
    EXPECT_EQ(QImage(side_file).pixelColor(0, 0).red(), 200) << "the side file does not hold the stroke";
    ASSERT_TRUE(QFileInfo::exists(output)) << "the output was not written";
    EXPECT_EQ(QImage(output).size(), QSize(40, 30));

    // What a stop would wait for: a thread of this process on the share, or
    // a file of the share that this process would have to close.
    EXPECT_EQ(test_support::threads_waiting_on_a_share(), 0);
    EXPECT_EQ(descriptors_under(share.folder_path()), "");
    EXPECT_FALSE(share.released_by_safety_net());
}
}  // namespace stalled_share_photos
