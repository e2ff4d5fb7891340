// The partner's "SaveBrush" with a file name over a real loopback socket: a
// copy of the brush goes to a new file or over a brush file written before,
// never over a photo, the open photo or another photo's side file; and it is
// written also when the partner has left before its turn came.
#include <optional>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "document_fixture.h"
#include "src/document/file_stamp.h"
#include "src/document/wait_beside.h"
#include "src/window/window_environment.h"
#include "tests/support/stalled_mount.h"
#include "tests/support/document_setup.h"
#include "tests/support/real_edits.h"
#include "toolkit/core/packet.h"
#include "toolkit/core/text.h"
#include "toolkit/files/image_save.h"
#include "toolkit/ipc/ipc_v2_response.h"
#include "toolkit/widgets/message_box_responder.h"
#include "wire_fixture.h"
#include "tests/support/window_rooms.h"

namespace
{
// Makes every tag write fail while it lives.
class failing_tag_writes
{
public:
    failing_tag_writes() : previous(zev::set_tag_writer([](const QString&, const exif_tag_map&) { return false; })) {}
    ~failing_tag_writes() { zev::set_tag_writer(previous); }
    failing_tag_writes(const failing_tag_writes&) = delete;
    failing_tag_writes& operator=(const failing_tag_writes&) = delete;

private:
    zev::tag_writer previous;
};

class PartnerBrushFile : public DocumentTest
{
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        vel::main_window_environment().remote_endpoint = wire::free_name_in_band(wire::port_band::bound_at_once);
        set_arguments({"veltrim", "--enable-remote"});
        window = make_window();
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        {
            QImage photo(8, 6, QImage::Format_RGB32);
            photo.fill(Qt::darkCyan);
            ASSERT_TRUE(photo.save(path(name), "JPG"));
        }
        place_photo(*window, "b.jpg");
        ASSERT_TRUE(partner.connect_to(vel::rooms(*window).remote.ipc_server.port()));
        ASSERT_TRUE(wire::wait_for([&] { return vel::rooms(*window).remote.ipc_server.is_connected(); }));
    }
    void TearDown() override
    {
        partner.close();
        window.reset();
        DocumentTest::TearDown();
    }

    // Sends "SaveBrush" with the file name; the value of its reply.
    std::optional<QVariant> save_brush_to(const QString& file)
    {
        return send_save_brush(wire::map_variant({{"FileName", wire::string_variant(file)}}));
    }
    // Sends "SaveBrush" without a file name.
    std::optional<QVariant> save_brush_unnamed() { return send_save_brush(wire::map_variant({})); }
    std::optional<QVariant> send_save_brush(const QByteArray& arguments)
    {
        const qint32 id = ++last_id;
        partner.write(wire::command_frame(id, "SaveBrush", arguments));
        for (int frames = 0; frames < 10; ++frames)
        {
            const auto frame = partner.next_frame();
            if (!frame)
                return std::nullopt;
            if (frame->kind == "<" && frame->id == id)
                return wire::decode_reply(frame->payload);
        }
        return std::nullopt;
    }

    // A small PNG holding a brush state record in its "Description".
    void write_brush_record_file(const QString& file)
    {
        zev::packet record;
        record.int8s = {0x42};
        record.strings = {"end"};
        QImage image(4, 4, QImage::Format_Grayscale8);
        image.fill(127);
        image.setText(QStringLiteral("Description"), QString::fromStdString(zev::to_hex(record.serialize(false))));
        ASSERT_TRUE(image.save(file, "PNG"));
    }

    std::unique_ptr<MainWindow> window;
    wire::test_client partner;
    qint32 last_id = 0;
};

TEST_F(PartnerBrushFile, RefusesPhotosAndOtherPhotosSideFilesWithAnErrorAnswerAndALogLine)
{
    write_brush_record_file(path("a.brush"));
    // A culling folder: its photo is a link to a photo of the shoot.
    QDir().mkpath(path("selects"));
    ASSERT_TRUE(QFile::link(path("a.jpg"), path("selects/IMG_0009.jpg")));
    write_brush_record_file(path("selects/IMG_0009.brush"));
    ASSERT_TRUE(QFile::link(path("c.jpg"), path("selects/IMG_0010.jpg")));
    QFile notes(path("notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("shopping list");
    notes.close();
    struct row
    {
        const char* target;
        const char* reason;
    };
    const row rows[] = {
        {"b.jpg", "it is the open photo"},
        {"a.jpg", "it exists and holds no brush record"},
        {"a.brush", "it is the brush side file of the photo"},  // another photo's, with a record
        {"c.brush", "it is the brush side file of the photo"},  // another photo's, not yet written
        {"selects/IMG_0009.brush", "it is the brush side file of the photo"},  // a linked photo's
        {"selects/IMG_0010.brush", "it is the brush side file of the photo"},  // the same, not yet written
        {"notes.txt", "it exists and holds no brush record"},
    };
    for (const row& case_row : rows)
    {
        SCOPED_TRACE(case_row.target);
        const QString target = path(case_row.target);
        const bool existed = QFileInfo::exists(target);
        const QByteArray before = file_bytes(target);
        wire::message_capture capture;
        const std::optional<QVariant> reply = save_brush_to(target);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->userType(), QMetaType::QString);
        EXPECT_TRUE(reply->toString().startsWith("ERROR: Not writing the brush to '" + target + "': " +
                                                 case_row.reason))
            << reply->toString().toStdString();
        EXPECT_TRUE(capture.contains("void MainWindow::ipc_save_brush(const QVariantMap&): Not writing the brush to '" +
                                     target + "': " + case_row.reason))
            << capture.messages().join('\n').toStdString();
        EXPECT_EQ(QFileInfo::exists(target), existed);
        EXPECT_EQ(file_bytes(target), before) << "the file stays as it was";
    }
    // No temporary or other file was left behind.
    EXPECT_EQ(folder_entries(), QStringList({"a.brush", "a.jpg", "b.jpg", "c.jpg", "notes.txt", "selects"}));
}

TEST_F(PartnerBrushFile, WritesANewFileAndOverItsOwnEarlierBrushFileAndThePhotosOwnSideFile)
{
    for (const char* name : {"partner.brush", "partner.brush", "b.brush"})
    {
        SCOPED_TRACE(name);
        test_support::change_brush(vel::rooms(*window).pipeline, [](vel::plane& brush) { brush.impl.data[0][0] += 1; });
        const QByteArray before = file_bytes(path(name));
        const std::optional<QVariant> reply = save_brush_to(path(name));
        ASSERT_TRUE(reply);
        EXPECT_FALSE(reply->isValid()) << reply->toString().toStdString();
        EXPECT_NE(file_bytes(path(name)), before);
        EXPECT_TRUE(run("exiftool", {"-s3", "-Description", path(name)}).startsWith("0142"));
    }
}

// The photo's own side file named through a link to its folder is its own
// side file: writing it settles the edits, as without a name.
TEST_F(PartnerBrushFile, ThePhotosOwnSideFileByAnotherPathSettlesItsEdits)
{
    ASSERT_TRUE(QFile::link(folder.path(), path("link")));
    test_support::paint_brush(vel::rooms(*window).pipeline, [](vel::plane& brush) { brush.impl.data[0][0] = 77; });
    const std::optional<QVariant> reply = save_brush_to(path("link/b.brush"));
    ASSERT_TRUE(reply);
    EXPECT_FALSE(reply->isValid()) << reply->toString().toStdString();
    EXPECT_FALSE(vel::rooms(*window).pipeline.document.planes_changed()) << "the edits are in the photo's side file";
    EXPECT_TRUE(run("exiftool", {"-s3", "-Description", path("b.brush")}).startsWith("0142"));
    EXPECT_EQ(vel::rooms(*window).side_files.seen_side_file_stamp(), vel::file_stamp::of(path("b.brush")))
        << "what is on disk is this window's own write";
    EXPECT_EQ(folder_entries(), QStringList({"a.jpg", "b.brush", "b.jpg", "c.jpg", "link"}));
}

// A partner that sends "LoadFiles", "SaveBrush" and "Quit" in one write and
// leaves before they run, closing its connection or replaced by another
// partner, has them carried out as sent: the photo is loaded, the brush copy
// written and the program quits. Their answers, which only it could read,
// reach nobody: the partner that took its place hears only its own.
TEST_F(PartnerBrushFile, CommandsOfAPartnerThatLeftBeforeTheirTurnAreCarriedOut)
{
    for (const bool replaced : {false, true})
    {
        SCOPED_TRACE(replaced ? "replaced by another partner" : "its connection closed");
        if (replaced)
        {
            partner.close();
            window.reset();
            window = make_window();
            place_photo(*window, "b.jpg");
            ASSERT_TRUE(partner.connect_to(vel::rooms(*window).remote.ipc_server.port()));
            ASSERT_TRUE(wire::wait_for([&] { return vel::rooms(*window).remote.ipc_server.is_connected(); }));
        }
        int quits = 0;
        vel::main_window_environment().quit_application = [&quits] { ++quits; };
        window->show();
        zev::ipc_v2_server& server = vel::rooms(*window).remote.ipc_server;
        const QString copy = path(replaced ? "replaced.brush" : "closed.brush");

        // The commands wait, as behind a long command, while the partner
        // leaves; the window's own call, answered behind them, tells when
        // they have been read.
        server.pause();
        zev::ipc_v2_response* read_up_to_here = server.call("Mark", {});
        partner.write(
            wire::command_frame(1, "LoadFiles", wire::map_variant({{"Photo", wire::string_variant(path("a.jpg"))}})) +
            wire::command_frame(2, "SaveBrush", wire::map_variant({{"FileName", wire::string_variant(copy)}})) +
            wire::command_frame(3, "DoAction", wire::map_variant({{"Name", wire::string_variant("Quit")}})) +
            wire::reply_frame(read_up_to_here->id, wire::invalid_variant()));
        ASSERT_TRUE(wire::wait_for([&] { return read_up_to_here->is_ok(); }));
        wire::test_client newcomer;
        if (replaced)
            ASSERT_TRUE(newcomer.connect_to(server.port()));
        else
            partner.hang_up();
        ASSERT_TRUE(partner.wait_closed());
        ASSERT_TRUE(wire::wait_for([&] { return server.is_connected() == replaced; }));
        if (replaced)
            newcomer.write(
                wire::command_frame(9, "Query", wire::map_variant({{"Value", wire::string_variant("Version")}})));
        server.resume();

        ASSERT_TRUE(wire::wait_for([&] { return quits == 1; })) << "the partner's Quit did not run";
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(vel::rooms(*window).pipeline.editing.loaded_photo_path(), path("a.jpg"));
        EXPECT_TRUE(QFileInfo::exists(copy)) << "the brush was not written";
        if (!replaced)
            continue;
        const auto reply = newcomer.next_frame();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->id, 9) << "an answer meant for the partner that left";
        EXPECT_EQ(wire::decode_reply(reply->payload), QVariant(QCoreApplication::applicationVersion()));
    }
}

TEST_F(PartnerBrushFile, AWriteThatFailsAnswersTheSameErrorWithAndWithoutAFileName)
{
    const failing_tag_writes failing;
    struct row
    {
        const char* road;
        std::optional<QString> file_name;  // none: the key is left out
        QString target;
        QString why;
    };
    // Without a name the photo's edits are what stays unsaved, and the
    // answer says so; the form is the same on both roads.
    const QString edits_unsaved = "the edits of '" + path("b.jpg") + "' stay unsaved: its side file \"" +
                                  path("b.brush") + "\" could not be written";
    const QString not_written = "it could not be written";
    const row rows[] = {{"no file name", std::nullopt, path("b.brush"), edits_unsaved},
                        {"an empty file name", QString(), path("b.brush"), edits_unsaved},
                        {"the photo's own side file by name", path("b.brush"), path("b.brush"), not_written},
                        {"a copy elsewhere", path("copy.brush"), path("copy.brush"), not_written}};
    for (const row& case_row : rows)
    {
        SCOPED_TRACE(case_row.road);
        test_support::paint_brush_pixel(vel::rooms(*window).pipeline);
        // The photo's own side file asks as on the window's own roads; Cancel
        // keeps the edits unsaved.
        zev::message_box_recorder boxes({QMessageBox::Cancel});
        wire::message_capture capture;
        const std::optional<QVariant> reply =
            case_row.file_name ? save_brush_to(*case_row.file_name) : save_brush_unnamed();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->userType(), QMetaType::QString);
        EXPECT_EQ(reply->toString(), "ERROR: Not writing the brush to '" + case_row.target + "': " + case_row.why + ".");
        EXPECT_TRUE(capture.contains("Not writing the brush to '" + case_row.target + "': " + case_row.why))
            << capture.messages().join('\n').toStdString();
        EXPECT_FALSE(QFileInfo::exists(case_row.target));
        EXPECT_TRUE(vel::rooms(*window).pipeline.document.planes_changed()) << "the edits stay marked unsaved";
    }
    EXPECT_EQ(folder_entries(), QStringList({"a.jpg", "b.jpg", "c.jpg"})) << "no temporary is left behind";
}
// Without a name: a file that is not this photo's side file at its path, and
// a write that fails while no edits are unsaved, both leave the photo
// without its side file written; the answer says so.
TEST_F(PartnerBrushFile, AnUnnamedSaveThatWritesNoSideFileAnswersAnError)
{
    QFile notes(path("b.brush"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not a brush file");
    notes.close();
    vel::rooms(*window).side_files.take_side_file_as_seen(path("b.brush"), vel::file_stamp::of(path("b.brush")));
    test_support::paint_brush_pixel(vel::rooms(*window).pipeline);
    std::optional<QVariant> reply = save_brush_unnamed();
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->toString().startsWith("ERROR: Not writing the brush to '" + path("b.brush") + "': the edits of '" +
                                             path("b.jpg") + "' stay unsaved: "))
        << reply->toString().toStdString();
    EXPECT_TRUE(reply->toString().contains("is not written over")) << reply->toString().toStdString();
    EXPECT_EQ(file_bytes(path("b.brush")), "not a brush file");
    EXPECT_TRUE(vel::rooms(*window).pipeline.document.planes_changed());

    ASSERT_TRUE(QFile::remove(path("b.brush")));
    vel::rooms(*window).pipeline.document.mark_stored();
    {
        const failing_tag_writes failing;
        reply = save_brush_unnamed();
    }
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->toString(), "ERROR: Not writing the brush to '" + path("b.brush") + "': its side file \"" +
                                     path("b.brush") + "\" could not be written.");
    EXPECT_FALSE(QFileInfo::exists(path("b.brush")));
}

// Without a name, while the photo is no longer at its path (its card
// removed): no side file is written where it was, and the answer says the
// photo is gone.
TEST_F(PartnerBrushFile, AnUnnamedSaveOfAPhotoNoLongerAtItsPathWritesNothingThereAndSaysWhy)
{
    ASSERT_TRUE(QFile::remove(path("b.jpg")));
    test_support::paint_brush_pixel(vel::rooms(*window).pipeline);
    const std::optional<QVariant> reply = save_brush_unnamed();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->toString(), "ERROR: Not writing the brush to '" + path("b.brush") + "': the edits of '" +
                                     path("b.jpg") + "' stay unsaved: the photo is no longer at \"" + path("b.jpg") +
                                     "\" (a drive or card removed?), so its side file is not written there.");
    EXPECT_EQ(folder_entries(), QStringList({"a.jpg", "c.jpg"})) << "nothing is written where the photo was";
    EXPECT_TRUE(vel::rooms(*window).pipeline.document.planes_changed()) << "the edits stay marked unsaved";
}
}  // namespace

// A folder whose drive stops answering when a file is made there: the write
// goes on beside the window, whose timers keep going, and the answer is an
// ERROR at the deadline.
TEST_F(PartnerBrushFile, AWriteIntoAStalledFolderAnswersAnErrorAtTheDeadline)
{
    test_support::stalled_mount disk("listed.png", 16, 20, test_support::stalling_call::create);
    if (!disk.unavailable().empty())
        GTEST_SKIP() << "No stalled folder can be made: " << disk.unavailable();
    const int seconds_before = vel::set_outside_read_seconds(2);
    const QString target = disk.folder_path() + "/partner.brush";
    test_support::change_brush(vel::rooms(*window).pipeline, [](vel::plane& brush) { brush.impl.data[0][0] += 1; });
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(5);
    const std::optional<QVariant> reply = save_brush_to(target);
    vel::set_outside_read_seconds(seconds_before);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->toString(), "ERROR: Not writing the brush to '" + target +
                                     "': it could not be written: the drive did not answer within 2 s.");
    EXPECT_GE(disk.stalled_reads(), 1);
    EXPECT_GT(ticks, 0) << "the window's timers went on while the write waited";
    EXPECT_FALSE(disk.released_by_safety_net()) << "the answer waited for the stalled write";
}

namespace
{
// A brush file whose drive stalls while the window reads it back: a partner's
// command that comes meanwhile waits until the read-back has ended and acts
// then, as the partner's change, not as a value the file restored.
TEST_F(PartnerBrushFile, ACommandThatComesWhileABrushIsReadBackActsOnceTheReadBackHasEnded)
{
    test_support::stalled_mount disk("stalled.brush", 16);
    if (!disk.unavailable().empty())
        GTEST_SKIP() << "No stalled file can be made: " << disk.unavailable();
    ASSERT_FALSE(vel::rooms(*window).editing.edits().auto_save);
    const int seconds_before = vel::set_outside_read_seconds(2);
    const QByteArray command =
        wire::command_frame(5, "DoAction", wire::map_variant({{"Name", wire::string_variant("EnableAutoMode")}}));
    // Sent once the read waits for the drive.
    QTimer send;
    send.setSingleShot(true);
    QObject::connect(&send, &QTimer::timeout, [&] { partner.write(command); });
    send.start(300);
    vel::rooms(*window).side_files.load_brush(disk.path());
    vel::set_outside_read_seconds(seconds_before);
    EXPECT_GE(disk.stalled_reads(), 1);
    EXPECT_FALSE(send.isActive()) << "the command was sent during the read-back";
    EXPECT_FALSE(vel::rooms(*window).editing.edits().auto_save) << "nothing of the partner's ran inside the read-back";

    std::optional<wire::decoded_frame> reply;
    for (int frames = 0; frames < 10 && !reply; ++frames)
    {
        const auto frame = partner.next_frame();
        if (!frame)
            break;
        if (frame->kind == "<" && frame->id == 5)
            reply = frame;
    }
    ASSERT_TRUE(reply) << "the command was answered after the read-back";
    EXPECT_TRUE(vel::rooms(*window).editing.edits().auto_save);
    EXPECT_FALSE(disk.released_by_safety_net());
}

// The user's close from the window manager: the request reaches the
// window's platform window as a spontaneous close event, as Qt hands on the
// window manager's (the title bar's close button, WM_DELETE_WINDOW).
void ask_close_as_window_manager(QWidget& window)
{
    QCloseEvent request;
    QSpontaneKeyEvent::setSpontaneous(&request);
    QCoreApplication::instance()->notify(window.windowHandle(), &request);
}

// The partner's "LoadBrush" reads back under an operation, as the photo's own
// load does: the user's close asked for while the brush file's drive stalls waits
// until the read-back has ended, and gives up the stalled read at once: the
// reply and the log say it ended before its deadline, which lies beyond the
// time the stalled file lets its reads go by itself.
TEST_F(PartnerBrushFile, ACloseDuringThePartnersBrushReadBackFollowsIt)
{
    test_support::stalled_mount disk("stalled.brush", 16);
    if (!disk.unavailable().empty())
        GTEST_SKIP() << "No stalled file can be made: " << disk.unavailable();
    window->show();
    const int seconds_before = vel::set_outside_read_seconds(600);
    bool closed_inside = false;
    bool asked = false;
    QTimer closing;
    QObject::connect(&closing, &QTimer::timeout, [&] {
        if (asked || disk.stalled_reads() < 1)
            return;
        asked = true;
        ask_close_as_window_manager(*window);
        closed_inside = !window->isVisible();
    });
    closing.start(20);
    wire::message_capture log;
    partner.write(
        wire::command_frame(6, "LoadBrush", wire::map_variant({{"Filename", wire::string_variant(disk.path())}})));
    std::optional<wire::decoded_frame> reply;
    for (int frames = 0; frames < 10 && !reply; ++frames)
    {
        // Longer than the stalled file takes to let its reads go by itself.
        const auto frame = partner.next_frame(60000 * test_support::sanitizer_time_scale());
        if (!frame)
            break;
        if (frame->kind == "<" && frame->id == 6)
            reply = frame;
    }
    closing.stop();
    vel::set_outside_read_seconds(seconds_before);
    ASSERT_TRUE(reply);
    ASSERT_TRUE(asked) << "the close was asked for while the read stalled";
    EXPECT_FALSE(closed_inside) << "the window stayed until the read-back had ended";
    EXPECT_FALSE(disk.released_by_safety_net()) << "the close gave up the stalled read";
    const std::optional<QVariant> answer = wire::decode_reply(reply->payload);
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->toString().contains("did not answer within")) << answer->toString().toStdString();
    for (const QString& message : log.messages())
        EXPECT_FALSE(message.startsWith("Waited ")) << "a wait reached its deadline: " << message.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 30000)) << "the close followed";
}
}  // namespace
