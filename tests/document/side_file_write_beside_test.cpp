// A step leaves a photo with a stroke: its side file's planes are encoded
// and written beside the window, which goes on with its events meanwhile;
// the partner asking for that photo again while the write runs has it opened
// only once the write has ended, from the side file it wrote.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include <QFileInfo>
#include <QImage>
#include <QTimer>

#include "document_fixture.h"
#include "src/document/placed_side_files.h"
#include "src/document/side_file.h"
#include "src/window/window_environment.h"
#include "tests/support/real_edits.h"
#include "tests/support/window_rooms.h"
#include "toolkit/widgets/message_box_responder.h"
#include "wire_fixture.h"

namespace
{
class SideFileWriteBeside : public DocumentTest
{
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        vel::main_window_environment().remote_endpoint = wire::free_name_in_band(wire::port_band::bound_at_once);
        set_arguments({"veltrim", "--enable-remote"});
        window = make_window();
        ASSERT_TRUE(partner.connect_to(vel::rooms(*window).remote.ipc_server.port()));
        ASSERT_TRUE(wire::wait_for([&] { return vel::rooms(*window).remote.ipc_server.is_connected(); }));
    }
    void TearDown() override
    {
        vel::set_side_file_placed_observer({});
        partner.close();
        window.reset();
        DocumentTest::TearDown();
    }

    // The value of the reply to the command sent as id.
    std::optional<QVariant> reply_to(qint32 id)
    {
        for (int frames = 0; frames < 10; ++frames)
        {
            const auto frame = partner.next_frame();
            if (!frame)
                return std::nullopt;
            if (frame->kind == "<" && frame->id == id)
                return wire::decode_reply(frame->payload).value_or(QVariant());
        }
        return std::nullopt;
    }

    std::unique_ptr<MainWindow> window;
    wire::test_client partner;
};
}  // namespace

TEST_F(SideFileWriteBeside, TheWindowAnswersDuringTheWriteAndThePhotoAskedAgainOpensOnceItEnded)
{
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(30, 120, 60));
    ASSERT_TRUE(picture.save(path("a.png")));
    ASSERT_TRUE(picture.save(path("c.png")));
    MainWindow& w = *window;
    vel::rooms(w).browser.load_photo(path("a.png"), vel::photo_load::update_images | vel::photo_load::with_brush);
    ASSERT_EQ(vel::rooms(w).editing.photo_path(), path("a.png"));
    test_support::paint_brush(vel::rooms(w).pipeline, [](vel::plane& brush) { brush.row(0)[0][0] = 250; });
    const QString side_file = QFileInfo(vel::brush_side_file(path("a.png"))).absoluteFilePath();

    // The write, once it has placed the side file, holds on until the
    // window's thread has run a timer (or 800 ms passed, less than a quiet
    // wait of the window's thread would last).
    struct hold
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool timer_ran = false;
        bool placed = false;
    };
    const auto held = std::make_shared<hold>();
    std::atomic<bool> write_ended{false};
    bool answered_during_write = false;
    vel::set_side_file_placed_observer([held, side_file, &write_ended, &answered_during_write](const QString& placed) {
        if (QFileInfo(placed).absoluteFilePath() != side_file)
            return;
        std::unique_lock<std::mutex> lock(held->mutex);
        held->placed = true;
        answered_during_write =
            held->changed.wait_for(lock, std::chrono::milliseconds(800), [&] { return held->timer_ran; });
        write_ended = true;
    });
    // Each turn of the window's timer: whether a load began before the
    // write had ended.
    const unsigned long long loads_before = vel::rooms(w).pipeline.photo_load_count;
    bool loaded_during_write = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!write_ended && vel::rooms(w).pipeline.photo_load_count != loads_before)
            loaded_during_write = true;
        std::lock_guard<std::mutex> lock(held->mutex);
        if (held->placed && !held->timer_ran)
        {
            held->timer_ran = true;
            fflush(stderr);
        }
        held->changed.notify_all();
    });
    watch.start(5);

    // The partner asks for the photo again just as the step begins.
    zev::message_box_recorder boxes;
    const qint32 id = 7;
    partner.write(wire::command_frame(id, "LoadFiles", wire::map_variant({{"Photo", wire::string_variant(path("a.png"))}})));
    ASSERT_TRUE(vel::rooms(w).browser.photo_next(vel::full_folder_step));
    EXPECT_EQ(vel::rooms(w).editing.photo_path(), path("c.png"));
    EXPECT_TRUE(write_ended) << "the step ended after the write it waited for";
    const std::optional<QVariant> answer = reply_to(id);
    watch.stop();
    vel::set_side_file_placed_observer({});

    EXPECT_TRUE(answered_during_write) << "the window ran its timer while its side file was written";
    EXPECT_FALSE(loaded_during_write) << "no load began before the write had ended";
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->toString().startsWith("ERROR")) << answer->toString().toStdString();
    EXPECT_EQ(vel::rooms(w).editing.photo_path(), path("a.png"));
    EXPECT_EQ(vel::rooms(w).pipeline.document.brush().row(0)[0][0], 250) << "the stroke came back with the photo";
    EXPECT_EQ(QImage(side_file).pixelColor(0, 0).red(), 250) << "the stroke is in the side file";
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
}
