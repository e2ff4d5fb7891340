// A close that comes while the edits are being written waits for that write:
// the partner's "SaveBrush" and "Quit" sent together, the photo on a share
// that answers late, keep the stroke in its side file and the answers and
// the log say what happened; the quit key pressed while a step's write shows
// its box closes the window once the write and the step have ended. The
// write is held, by the share or at its end, until the test lets it go.
#include <signal.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>

#include <QApplication>
#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "document_fixture.h"
#include "src/document/side_file.h"
#include "src/window/window_environment.h"
#include "tests/support/exiftool_warm.h"
#include "tests/support/held_side_file_write.h"
#include "tests/support/real_edits.h"
#include "tests/support/shown_box.h"
#include "tests/support/stalled_mount.h"
#include "tests/support/window_rooms.h"
#include "toolkit/core/path_aside.h"
#include "toolkit/image/decoder_client.h"
#include "toolkit/widgets/decoder_wait_box.h"
#include "toolkit/widgets/message_box.h"
#include "wire_fixture.h"

namespace
{

class CloseDuringEditsWrite : public DocumentTest
{
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        // The wait shows its box as for a user, after its second; other
        // boxes are closed unanswered, as in every window test.
        display_before = zev::decoder::set_wait_display(zev::decoder_wait_box::make);
        zev::message_box::set_responder([](zev::message_box& box) {
            return box.windowTitle() == QStringLiteral("Saving") ? zev::message_box::runs_as_usual : -1;
        });
        vel::main_window_environment().quit_application = [this] { ++quits; };
    }
    void TearDown() override
    {
        partner.close();
        window.reset();
        zev::decoder::set_wait_display(display_before);
        DocumentTest::TearDown();
    }

    void start_remote_window()
    {
        vel::main_window_environment().remote_endpoint = wire::free_name_in_band(wire::port_band::bound_at_once);
        set_arguments({"veltrim", "--enable-remote"});
        window = make_window();
        ASSERT_TRUE(partner.connect_to(vel::rooms(*window).remote.ipc_server.port()));
        ASSERT_TRUE(wire::wait_for([&] { return vel::rooms(*window).remote.ipc_server.is_connected(); }));
    }

    // The value of the reply to the command sent as id, in whatever order
    // the replies come.
    std::optional<QVariant> reply_to(qint32 id)
    {
        for (int frames = 0; frames < 10 && replies.count(id) == 0; ++frames)
        {
            const auto frame = partner.next_frame();
            if (!frame)
                return std::nullopt;
            if (frame->kind == "<")
                replies[frame->id] = wire::decode_reply(frame->payload).value_or(QVariant());
        }
        const auto found = replies.find(id);
        return found == replies.end() ? std::nullopt : std::optional<QVariant>(found->second);
    }

    static QByteArray png_of(const QColor& colour)
    {
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(colour);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        return png;
    }

    std::unique_ptr<MainWindow> window;
    wire::test_client partner;
    std::map<qint32, QVariant> replies;
    zev::decoder::wait_display_maker display_before;
    int quits = 0;
};
}  // namespace

// "SaveBrush" and "DoAction" "Quit" in one write, the photo on a share whose
// rename of the side file into place answers only once the write's box has
// shown (the "Quit" came long before): the write is not cancelled, "SaveBrush"
// is answered without an error, the side file holds the stroke, and nothing
// is told as lost, unanswered or dropped.
TEST_F(CloseDuringEditsWrite, ThePartnersSaveBrushAndQuitTogetherKeepTheStrokeOnAShareThatAnswersLate)
{
    test_support::stalled_mount share("a.png", 0, 60, test_support::stalling_call::write_rename,
                                      png_of(QColor(200, 50, 50)).toStdString());
    if (!share.unavailable().empty())
        GTEST_SKIP() << "No stalled share can be made: " << share.unavailable();
    test_support::warm_exiftool_writer();
    start_remote_window();
    MainWindow& w = *window;
    w.show();
    vel::rooms(w).browser.load_photo(share.path(), vel::photo_load::with_brush);
    ASSERT_EQ(vel::rooms(w).editing.photo_path(), share.path());
    test_support::paint_brush(vel::rooms(w).pipeline, [](vel::plane& brush) { brush.row(0)[0][0] = 250; });

    wire::message_capture capture;
    partner.write(wire::command_frame(1, "SaveBrush", wire::map_variant({})) +
                  wire::command_frame(2, "DoAction", wire::map_variant({{"Name", wire::string_variant("Quit")}})));
    // The share answers once the write's box shows (looked for on every turn
    // of the window's events, the write's wait among them), or once the
    // write was given up without it.
    bool box_shown = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (share.stalled_reads() >= 1 && test_support::shown_saving_box() != nullptr)
        {
            box_shown = true;
            share.let_go();
        }
    });
    watch.start(10);
    const std::optional<QVariant> saved = reply_to(1);
    watch.stop();
    share.let_go();
    const std::optional<QVariant> quit = reply_to(2);
    ASSERT_TRUE(wire::wait_for([&] { return !w.isVisible() && quits == 1; }, 20000))
        << capture.messages().join('\n').toStdString();
    const QString log = capture.messages().join('\n');

    EXPECT_TRUE(box_shown) << "the write's box showed and stayed";
    ASSERT_TRUE(saved);
    EXPECT_FALSE(saved->toString().startsWith("ERROR")) << saved->toString().toStdString();
    EXPECT_TRUE(quit);
    const QString side_file = share.folder_path() + "/a.brush";
    EXPECT_EQ(QImage(side_file).pixelColor(0, 0).red(), 250) << "the stroke is in the side file\n"
                                                             << log.toStdString();
    for (const char* untrue : {"did not answer", "did not end in time", "dropped", "changed by someone else",
                               "are lost"})
        EXPECT_FALSE(log.contains(untrue)) << untrue << "\n" << log.toStdString();
    EXPECT_FALSE(share.released_by_safety_net());
}

// The partner's "SaveBeforeFolderChange", "Auto Save" on, the photo on a
// share that answers the side file's write only seconds after the stop came
// (longer than the close waits for what it writes itself, within the drive's
// deadline): "DoAction" "Quit" in the same write, or a TERM while the write
// waits. The stop waits for the write begun before it: the side file holds
// the stroke, the save is answered true, and nothing is told as lost,
// unanswered or dropped.
TEST_F(CloseDuringEditsWrite, ThePartnersSaveBeforeFolderChangeAndAStopKeepTheStrokeOnAShareThatAnswersLate)
{
    struct stop_case
    {
        const char* name;
        test_support::stalling_call stalls;
        bool term;  // else the partner's "Quit" in the same write
    };
    const stop_case cases[] = {
        {"Quit, its bytes stall", test_support::stalling_call::write_bytes, false},
        {"Quit, its rename into place stalls", test_support::stalling_call::write_rename, false},
        {"TERM, its bytes stall", test_support::stalling_call::write_bytes, true},
    };
    for (const stop_case& row : cases)
    {
        SCOPED_TRACE(row.name);
        test_support::stalled_mount share("a.png", 0, 60, row.stalls, png_of(QColor(200, 50, 50)).toStdString());
        if (!share.unavailable().empty())
            GTEST_SKIP() << "No stalled share can be made: " << share.unavailable();
        test_support::warm_exiftool_writer();
        replies.clear();
        quits = 0;
        start_remote_window();
        MainWindow& w = *window;
        w.show();
        vel::rooms(w).browser.load_photo(share.path(), vel::photo_load::with_brush);
        ASSERT_EQ(vel::rooms(w).editing.photo_path(), share.path());
        test_support::paint_brush(vel::rooms(w).pipeline, [](vel::plane& brush) { brush.row(0)[0][0] = 250; });
        // The outputs go to a disk that answers: only the side file waits.
        vel::rooms(w).editing.set_output_folder(path("out") + "/");
        vel::rooms(w).editing.set_edit(&vel::photo_edits::auto_save, true);

        wire::message_capture capture;
        QByteArray sent = wire::command_frame(1, "SaveBeforeFolderChange", wire::map_variant({}));
        if (!row.term)
            sent += wire::command_frame(2, "DoAction", wire::map_variant({{"Name", wire::string_variant("Quit")}}));
        partner.write(sent);
        // The share answers a while after the write stalled, counted again
        // from the close's start once the close has begun (the TERM comes
        // as the write stalls).
        const auto late = std::chrono::milliseconds(zev::closing_write_grace_milliseconds + 2000);
        std::optional<std::chrono::steady_clock::time_point> since;
        bool close_counted = false;
        bool stopped = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (share.stalled_reads() < 1)
                return;
            if (row.term && !stopped)
            {
                stopped = true;
                w.close_on_stop(SIGTERM);
            }
            const auto now = std::chrono::steady_clock::now();
            if (!since || (!close_counted && zev::path_calls_closing()))
            {
                since = now;
                close_counted = zev::path_calls_closing();
            }
            if (now - *since >= late)
                share.let_go();
        });
        watch.start(10);
        const std::optional<QVariant> saved = reply_to(1);
        const std::optional<QVariant> quit = row.term ? std::optional<QVariant>(QVariant()) : reply_to(2);
        ASSERT_TRUE(wire::wait_for([&] { return !w.isVisible() && quits == 1; }, 20000))
            << capture.messages().join('\n').toStdString();
        watch.stop();
        share.let_go();
        const QString log = capture.messages().join('\n');

        ASSERT_TRUE(saved);
        EXPECT_EQ(*saved, QVariant(true)) << log.toStdString();
        EXPECT_TRUE(quit);
        const QString side_file = share.folder_path() + "/a.brush";
        EXPECT_EQ(QImage(side_file).pixelColor(0, 0).red(), 250) << "the stroke is in the side file\n"
                                                                 << log.toStdString();
        for (const char* untrue : {"did not answer", "did not end in time", "dropped", "changed by someone else",
                                   "are lost", "kept aside"})
            EXPECT_FALSE(log.contains(untrue)) << untrue << "\n" << log.toStdString();
        EXPECT_FALSE(share.released_by_safety_net());
        partner.close();
        window.reset();
    }
}

// The quit key pressed while a step's write of the side file shows its box:
// the key is not lost; the window closes once the write and the step have
// ended, the stroke in the side file.
TEST_F(CloseDuringEditsWrite, TheQuitKeyPressedInAStepsWriteBoxClosesTheWindowAfterTheWrite)
{
    ASSERT_TRUE(QImage::fromData(png_of(QColor(30, 120, 60))).save(path("a.png")));
    ASSERT_TRUE(QImage::fromData(png_of(QColor(30, 60, 120))).save(path("c.png")));
    window = make_window();
    MainWindow& w = *window;
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    vel::rooms(w).browser.load_photo(path("a.png"), vel::photo_load::update_images | vel::photo_load::with_brush);
    ASSERT_EQ(vel::rooms(w).editing.photo_path(), path("a.png"));
    test_support::paint_brush(vel::rooms(w).pipeline, [](vel::plane& brush) { brush.row(0)[0][0] = 250; });
    const QString side_file = QFileInfo(vel::brush_side_file(path("a.png"))).absoluteFilePath();

    test_support::held_side_file_write write(
        [side_file](const QString& placed) { return QFileInfo(placed).absoluteFilePath() == side_file; });
    bool pressed = false;
    int turns_after_key = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QMessageBox* box = test_support::shown_saving_box();
        if (!pressed && box != nullptr && write.reached())
        {
            // The key goes where the user's would: to the box, once active.
            if (QApplication::activeWindow() != box)
            {
                box->activateWindow();
                return;
            }
            pressed = true;
            QTest::keySequence(box, QKeySequence(Qt::CTRL + Qt::Key_Q));
            return;
        }
        // The close asked for waits for the write; without it, the write is
        // let go a while after the key all the same.
        if (pressed && (vel::rooms(w).operations.close_deferred() || ++turns_after_key > 100))
            write.let_go();
    });
    watch.start(10);
    wire::message_capture capture;
    EXPECT_TRUE(vel::rooms(w).browser.photo_next(vel::full_folder_step));
    watch.stop();
    write.let_go();

    EXPECT_TRUE(pressed) << "the write's box showed";
    EXPECT_TRUE(wire::wait_for([&] { return !w.isVisible(); }, 10000))
        << "the quit key closed the window\n" << capture.messages().join('\n').toStdString();
    EXPECT_EQ(QImage(side_file).pixelColor(0, 0).red(), 250) << "the stroke is in the side file";
    EXPECT_FALSE(capture.contains("did not end in time")) << capture.messages().join('\n').toStdString();
}
