// The partner's "LoadFiles" over a real loopback socket with a photo that
// cannot be shown: nobody is asked, the answer says why, the photo shown
// stays, and the partner's path reaches the log only as an excerpt.
#include <csignal>
#include <deque>
#include <optional>
#include <string>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTest>
#include <QTimer>

#include "document_fixture.h"
#include "src/document/recovered_edits.h"
#include "src/document/side_file.h"
#include "src/document/wait_beside.h"
#include "src/window/window_environment.h"
#include "tests/support/exiftool_warm.h"
#include "tests/support/stalled_mount.h"
#include "toolkit/ipc/ipc_v2_response.h"
#include "toolkit/widgets/message_box_responder.h"
#include "wire_fixture.h"
#include "tests/support/window_rooms.h"

namespace
{
class PartnerPhotoLoad : public DocumentTest
{
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        vel::main_window_environment().remote_endpoint = wire::free_name_in_band(wire::port_band::bound_at_once);
        set_arguments({"veltrim", "--enable-remote"});
        window = make_window();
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

    // Sends "LoadFiles" for the photo; the value of its reply.
    std::optional<QVariant> load_files(const QString& photo)
    {
        return answer_to("LoadFiles", wire::map_variant({{"Photo", wire::string_variant(photo)}}));
    }
    // Sends the command; the value of its reply (invalid for none).
    std::optional<QVariant> answer_to(const char* command, const QByteArray& arguments)
    {
        const qint32 id = ++last_id;
        partner.write(wire::command_frame(id, command, arguments));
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
    // Sends the command with the tests' short read deadline while disk
    // stalls; turned says whether the window's timers ran during the stall.
    std::optional<QVariant> answer_while_stalled(const char* command, const QByteArray& arguments,
                                                 const test_support::stalled_mount& disk, bool& turned)
    {
        test_support::warm_exiftool_writer();
        const int seconds_before = vel::set_outside_read_seconds(test_support::stall_deadline_seconds);
        turned = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (disk.stalled_reads() > 0 && !disk.released_by_safety_net())
                turned = true;
        });
        watch.start(10);
        const std::optional<QVariant> reply = answer_to(command, arguments);
        watch.stop();
        vel::set_outside_read_seconds(seconds_before);
        return reply;
    }

    std::unique_ptr<MainWindow> window;
    wire::test_client partner;
    qint32 last_id = 0;
};

TEST_F(PartnerPhotoLoad, APhotoThatCannotBeShownIsAnsweredWithWhyAsksNobodyAndLogsOnlyExcerpts)
{
    {
        QFile broken(path("broken.jpg"));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("not a photo");
    }
    const QString huge_path = "/" + QString(3 * 1024 * 1024, QLatin1Char('x'));
    // Longer than a log excerpt, shorter than any path the system opens.
    const QString long_path = path(QString(200, QLatin1Char('a')) + "/" + QString(200, QLatin1Char('b')) + "/" +
                                   QString(200, QLatin1Char('c')) + "/missing.jpg");
    struct row
    {
        const char* name;
        QString photo;
        // The answer begins so.
        QString answer;
    };
    const row rows[] = {
        {"a photo that is missing", path("missing.jpg"),
         "ERROR: Couldn't open '" + path("missing.jpg") + "': Can't load " + path("missing.jpg") +
             ". It does not exist or is not a file."},
        {"a file that is no picture", path("broken.jpg"),
         "ERROR: Couldn't open '" + path("broken.jpg") + "': Can't load " + path("broken.jpg") + ". "},
        {"a path longer than a log excerpt", long_path,
         "ERROR: Couldn't open '" + long_path + "': Can't load " + long_path + ". It does not exist or is not a file."},
        {"a path of 3 MB", huge_path, "ERROR: Couldn't open '/xxxxxxxx"},
    };
    for (const row& case_row : rows)
    {
        SCOPED_TRACE(case_row.name);
        zev::message_box_recorder boxes;
        wire::message_capture log;
        const std::optional<QVariant> answer = load_files(case_row.photo);
        ASSERT_TRUE(answer);
        EXPECT_TRUE(answer->toString().startsWith(case_row.answer)) << answer->toString().left(400).toStdString();
        EXPECT_LT(answer->toString().size(), 4096);
        EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().title.left(200).toStdString();
        EXPECT_EQ(vel::rooms(*window).editing.photo_path(), path("b.jpg"));
        for (const QString& line : log.messages())
            EXPECT_LT(line.size(), 4096) << line.left(200).toStdString();
    }
}

// "LoadFiles" of a photo on a disk that has stopped answering (its reads, or
// the look at it before them): the partner's question sent meanwhile waits
// its turn, and a stop from outside (no command) gives the wait up and ends
// the program at once; the load is answered as not done, and as cancelled (a
// stop, not a drive that did not answer), whichever call the stop gave up,
// and the question after it.
class PartnerPhotoLoadStop : public PartnerPhotoLoad, public testing::WithParamInterface<test_support::stalling_call>
{
};

INSTANTIATE_TEST_SUITE_P(ReadAndLook, PartnerPhotoLoadStop,
                         testing::Values(test_support::stalling_call::read, test_support::stalling_call::look),
                         [](const testing::TestParamInfo<test_support::stalling_call>& info) {
                             return info.param == test_support::stalling_call::read ? "read" : "look";
                         });

TEST_P(PartnerPhotoLoadStop, AQuestionWaitsAndAStopEndsTheProgramWhileThePhotoIsReadFromAStalledDisk)
{
    test_support::stalled_mount disk("stalled.jpg", 4 << 20, 20, GetParam());
    if (!disk.unavailable().empty())
        GTEST_SKIP() << "No stalled file can be made: " << disk.unavailable();
    int quits = 0;
    vel::main_window_environment().quit_application = [&quits] { ++quits; };
    window->show();

    // Everything below runs inside the load's wait for the read.
    wire::message_capture log;
    bool read_during_load = false;
    bool asked_during_load = true;
    bool stopped = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (stopped || disk.stalled_reads() < 1)
            return;
        stopped = true;
        // The window's own call, answered behind the question, tells when
        // the question has been read.
        zev::ipc_v2_response* read_up_to_here = vel::rooms(*window).remote.ipc_server.call("Mark", {});
        partner.write(
            wire::command_frame(2, "Query", wire::map_variant({{"Value", wire::string_variant("Version")}})) +
            wire::reply_frame(read_up_to_here->id, wire::invalid_variant()));
        read_during_load = wire::wait_for([&] { return read_up_to_here->is_ok(); });
        asked_during_load = log.contains("QVariant MainWindow::ipc_query(const QVariantMap&) const called");
        window->close_on_stop(SIGTERM);
    });
    watch.start(10);
    partner.write(wire::command_frame(1, "LoadFiles", wire::map_variant({{"Photo", wire::string_variant(disk.path())}})));
    EXPECT_TRUE(QTest::qWaitFor([&] { return stopped && !window->isVisible() && quits == 1; }, 10000));
    watch.stop();

    EXPECT_FALSE(disk.released_by_safety_net()) << "the stop waited for the stalled read";
    EXPECT_TRUE(read_during_load);
    EXPECT_FALSE(asked_during_load) << "the question ran beside the load";
    std::optional<wire::decoded_frame> loaded;
    std::optional<wire::decoded_frame> answer;
    while (!answer)
    {
        const auto frame = partner.next_frame();
        ASSERT_TRUE(frame) << "the load or the question went unanswered";
        if (frame->kind != "<")
            continue;
        (loaded ? answer : loaded) = frame;
    }
    EXPECT_EQ(loaded->id, 1);
    const QString told = wire::decode_reply(loaded->payload)->toString();
    EXPECT_TRUE(told.startsWith("ERROR: Couldn't open '" + disk.path())) << told.toStdString();
    EXPECT_TRUE(told.contains("Can't load " + disk.path() + ". Cancelled.")) << told.toStdString();
    EXPECT_EQ(answer->id, 2);
    EXPECT_EQ(wire::decode_reply(answer->payload), QVariant(QCoreApplication::applicationVersion()));
    EXPECT_EQ(vel::rooms(*window).editing.photo_path(), path("b.jpg"));
}

// "LoadFiles" of a photo whose reads stall: the load as a whole is given up
// at the deadline a read of a drive has (tags, decoding and all), and the
// answer names the photo and says why.
TEST_F(PartnerPhotoLoad, APhotoWhoseReadsStallIsGivenUpAtTheReadDeadlineAndTheAnswerSaysWhy)
{
    test_support::stalled_mount disk("stalled.jpg", 4 << 20);
    if (!disk.unavailable().empty())
        GTEST_SKIP() << "No stalled file can be made: " << disk.unavailable();
    test_support::warm_exiftool_writer();
    const int seconds_before = vel::set_outside_read_seconds(test_support::stall_deadline_seconds);
    zev::message_box_recorder boxes;
    const std::optional<QVariant> answer = load_files(disk.path());
    vel::set_outside_read_seconds(seconds_before);

    EXPECT_FALSE(disk.released_by_safety_net()) << "the load waited for the stalled read";
    ASSERT_TRUE(answer) << "the load went unanswered";
    EXPECT_TRUE(answer->toString().startsWith("ERROR: Couldn't open '" + disk.path() + "'"))
        << answer->toString().toStdString();
    EXPECT_TRUE(answer->toString().contains(QString("The drive did not answer ") + test_support::stall_deadline_text + "."))
        << answer->toString().toStdString();
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(vel::rooms(*window).editing.photo_path(), path("b.jpg"));
}

// "LoadBrush" of the photo's own side file whose reads stall: whose edits it
// holds is asked beside the window, the command is answered by its deadline
// with why, and the window's events go on while the read waits.
TEST_F(PartnerPhotoLoad, ASideFileWhoseReadsStallIsAnsweredByTheDeadlineWithAnError)
{
    test_support::stalled_mount disk("stalled.brush", 4 << 20);
    if (!disk.unavailable().empty())
        GTEST_SKIP() << "No stalled file can be made: " << disk.unavailable();
    const QString side_file = vel::brush_side_file(path("b.jpg"));
    ASSERT_TRUE(QFile::link(disk.path(), side_file));
    zev::message_box_recorder boxes;
    bool turned_while_stalled = false;
    const std::optional<QVariant> reply = answer_while_stalled(
        "LoadBrush", wire::map_variant({{"Filename", wire::string_variant(side_file)}}), disk, turned_while_stalled);

    EXPECT_FALSE(disk.released_by_safety_net()) << "the command waited for the stalled read";
    EXPECT_TRUE(turned_while_stalled) << "the window stood still while the side file was read";
    ASSERT_TRUE(reply) << "the command went unanswered";
    const QString answer = reply->toString();
    EXPECT_TRUE(answer.startsWith("ERROR: ")) << answer.toStdString();
    EXPECT_TRUE(answer.contains(side_file)) << answer.toStdString();
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(vel::rooms(*window).editing.photo_path(), path("b.jpg"));
}
}  // namespace

namespace
{
// Where the partner's command meets the drive that stalls.
enum class stalled_at
{
    side_file,  // the photo's own side file (a link into the drive)
    named,      // the file the command names, on the drive
    photo,      // the current photo, looked at before its side file is written
};

// The partner's brush commands and its load where the side file, the file
// named or the photo lies on a drive whose looks (or listing) stall: each
// command is answered by its deadline with an error, the window's events go
// on while the look waits beside it, and nobody is asked.
TEST_F(PartnerPhotoLoad, BrushCommandsAndLoadsWhoseLooksStallAreAnsweredByTheDeadline)
{
    using test_support::stalling_call;
    struct row
    {
        const char* road;
        const char* command;
        stalling_call stall;
        stalled_at where;
    };
    const row rows[] = {
        {"LoadBrush of the photo's own side file", "LoadBrush", stalling_call::look, stalled_at::side_file},
        {"LoadBrush of a file named on the drive", "LoadBrush", stalling_call::look, stalled_at::named},
        {"SaveBrush of the photo's own side file", "SaveBrush", stalling_call::look, stalled_at::side_file},
        {"SaveBrush of a photo whose look stalls", "SaveBrush", stalling_call::look, stalled_at::photo},
        {"SaveBrush to a file named on the drive", "SaveBrush", stalling_call::look, stalled_at::named},
        {"SaveBrush to a file of a folder whose listing stalls", "SaveBrush", stalling_call::list, stalled_at::named},
        {"LoadFiles of a photo whose side file's look stalls", "LoadFiles", stalling_call::look, stalled_at::side_file},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.road);
        test_support::stalled_mount disk("stalled.brush", 64, 20, r.stall);
        if (!disk.unavailable().empty())
            GTEST_SKIP() << "No stalled file can be made: " << disk.unavailable();
        const bool loads = QByteArray(r.command) == "LoadFiles";
        // The load's photo is another than the one shown: leaving that one
        // writes its side file into the folder, which answers.
        const QString photo = path(loads ? "c.png" : "b.png");
        QFile::remove(path("b.png"));
        ASSERT_TRUE(QImage(40, 30, QImage::Format_RGB32).save(photo));
        place_photo(*window, "b.png");
        const QString side_file = vel::brush_side_file(photo);
        QFile::remove(side_file);
        if (r.where == stalled_at::side_file)
        {
            ASSERT_TRUE(QFile::link(disk.path(), side_file));
        }
        if (r.where == stalled_at::photo)
        {
            ASSERT_TRUE(QFile::remove(photo));
            ASSERT_TRUE(QFile::link(disk.path(), photo));
        }
        QByteArray arguments = wire::map_variant({});
        if (loads)
            arguments = wire::map_variant({{"Photo", wire::string_variant(photo)}});
        else if (QByteArray(r.command) == "LoadBrush")
            arguments = wire::map_variant(
                {{"Filename", wire::string_variant(r.where == stalled_at::named ? disk.path() : side_file)}});
        else if (r.where == stalled_at::named)
            arguments = wire::map_variant({{"FileName", wire::string_variant(disk.path())}});

        zev::message_box_recorder boxes;
        bool turned_while_stalled = false;
        const std::optional<QVariant> reply = answer_while_stalled(r.command, arguments, disk, turned_while_stalled);

        EXPECT_GE(disk.stalled_reads(), 1) << "the drive was never asked";
        EXPECT_FALSE(disk.released_by_safety_net()) << "the command waited for the stalled drive";
        EXPECT_TRUE(turned_while_stalled) << "the window stood still while the drive was asked";
        EXPECT_TRUE(reply) << "the command went unanswered";
        if (!reply)
            continue;
        const QString answer = reply->toString();
        EXPECT_TRUE(answer.startsWith("ERROR: ")) << answer.toStdString();
        EXPECT_TRUE(boxes.boxes.empty());
        QFile::remove(side_file);
        QFile::remove(photo);
    }
}
}  // namespace

namespace
{
// The bytes of a small PNG photo, for a stalled mount to serve.
std::string png_bytes()
{
    QImage photo(40, 30, QImage::Format_RGB32);
    photo.fill(QColor(30, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "PNG");
    return bytes.toStdString();
}

// A photo whose folder does not answer its listing is shown by "LoadFiles";
// "RefreshNewcomer" then reads that folder's listing twice (the known files,
// the strip): the listing that went unanswered is not waited for again in
// the same command, which is answered within its one deadline.
TEST_F(PartnerPhotoLoad, RefreshNewcomerInAFolderThatDoesNotAnswerItsListingIsAnsweredWithinOneDeadline)
{
    test_support::stalled_mount disk("photo.png", 0, 20, test_support::stalling_call::list, png_bytes());
    if (!disk.unavailable().empty())
        GTEST_SKIP() << "No stalled folder can be made: " << disk.unavailable();
    test_support::warm_exiftool_writer();
    const int seconds_before = vel::set_outside_read_seconds(test_support::stall_deadline_seconds);
    zev::message_box_recorder boxes;
    const std::optional<QVariant> loaded = load_files(disk.path());
    ASSERT_TRUE(loaded) << "the load went unanswered";
    EXPECT_EQ(vel::rooms(*window).editing.photo_path(), disk.path()) << loaded->toString().toStdString();
    const int asked_before = disk.stalled_reads();
    EXPECT_GE(asked_before, 1) << "the folder's listing was never asked";

    QElapsedTimer took;
    took.start();
    const std::optional<QVariant> refreshed =
        answer_to("DoAction", wire::map_variant({{"Name", wire::string_variant("RefreshNewcomer")}}));
    const qint64 took_ms = took.elapsed();
    vel::set_outside_read_seconds(seconds_before);

    ASSERT_TRUE(refreshed) << "the command went unanswered";
    EXPECT_FALSE(disk.released_by_safety_net()) << "the command waited for the stalled listing";
    EXPECT_EQ(disk.stalled_reads() - asked_before, 1) << "the listing was asked again in the same command";
    // Two waits for the listing take two deadlines at least.
    EXPECT_LT(took_ms, 2 * test_support::stall_deadline_seconds * 1000);
    EXPECT_TRUE(boxes.boxes.empty());
}

// "LoadFiles" of a photo whose folder does not answer its listing: the
// listing uses up the command's time, yet the kept edits of that photo, in
// the user's data folder that answers, are looked for all the same (the
// partner's road tells where they are), and that folder is not told of as
// not answering.
TEST_F(PartnerPhotoLoad, KeptEditsAreLookedForWhileThePhotoFoldersListingStalls)
{
    test_support::stalled_mount disk("photo.png", 0, 20, test_support::stalling_call::list, png_bytes());
    if (!disk.unavailable().empty())
        GTEST_SKIP() << "No stalled folder can be made: " << disk.unavailable();
    // Edits kept at this path of a picture that could not be identified.
    const QString kept = vel::recovered_edits_file(disk.path(), QString());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(kept).absolutePath()));
    {
        QFile file(kept);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("kept");
    }
    test_support::warm_exiftool_writer();
    const int seconds_before = vel::set_outside_read_seconds(test_support::stall_deadline_seconds);
    zev::message_box_recorder boxes;
    wire::message_capture log;
    const std::optional<QVariant> loaded = load_files(disk.path());
    vel::set_outside_read_seconds(seconds_before);
    QFile::remove(kept);

    ASSERT_TRUE(loaded) << "the load went unanswered";
    EXPECT_TRUE(loaded->toString().contains(QString("The drive did not answer ") + test_support::stall_deadline_text))
        << loaded->toString().toStdString();
    EXPECT_EQ(vel::rooms(*window).editing.photo_path(), disk.path());
    EXPECT_GE(disk.stalled_reads(), 1) << "the folder's listing was never asked";
    EXPECT_FALSE(disk.released_by_safety_net());
    EXPECT_TRUE(log.contains("kept when the program was stopped are in '" + kept + "'"))
        << log.messages().join('\n').toStdString();
    EXPECT_FALSE(log.contains("The folder of kept edits")) << log.messages().join('\n').toStdString();
    EXPECT_TRUE(boxes.boxes.empty());
}
}  // namespace

namespace
{
// How the lookup table a photo's side file names fails to load.
enum class lut_fault
{
    missing,  // no file at its path
    broken,   // a file the reader refuses
    stalled,  // a file on a drive whose reads stall
};

// Who loads a side file that names a lookup table.
enum class side_file_road
{
    partner_loads_photo,  // "LoadFiles" of its photo
    partner_loads_brush,  // "LoadBrush" of the side file onto the photo shown
    person_opens_photo,
};

// A photo whose side file names a lookup table that cannot be loaded: the
// partner's "LoadFiles" or "LoadBrush" is answered by its deadline with the
// table's path and why, nobody is asked, and the photo is shown without the
// table; the person who opens the same photo is asked in a box as before.
TEST_F(PartnerPhotoLoad, ALookupTableThatCannotBeLoadedIsThePartnersAnswerAndThePersonsBox)
{
    struct row
    {
        const char* name;
        lut_fault fault;
        // A part of the partner's answer.
        QString told;
        // The person's box: its title's beginning and its answer.
        const char* title;
        QMessageBox::StandardButton answer;
    };
    const row rows[] = {
        {"a missing table", lut_fault::missing, "it does not exist", "Error: Couldn't open", QMessageBox::Cancel},
        {"a broken .cube", lut_fault::broken, "ERROR while loading CUBE LUT", "Error", QMessageBox::Ok},
        {"a table whose reads stall", lut_fault::stalled, "Couldn't open it: the drive did not answer", "Error: Couldn't open",
         QMessageBox::Cancel},
    };
    const QString photo = path("c.png");
    ASSERT_TRUE(QImage(40, 30, QImage::Format_RGB32).save(photo));
    for (const row& r : rows)
    {
        for (const side_file_road road : {side_file_road::partner_loads_photo, side_file_road::partner_loads_brush,
                                          side_file_road::person_opens_photo})
        {
            const bool partner_loads = road != side_file_road::person_opens_photo;
            SCOPED_TRACE(std::string(r.name) + (road == side_file_road::partner_loads_photo   ? ", the partner's LoadFiles"
                                                : road == side_file_road::partner_loads_brush ? ", the partner's LoadBrush"
                                                                                              : ", the person's open"));
            std::optional<test_support::stalled_mount> disk;
            QString lut = path("look.cube");
            QFile::remove(lut);
            if (r.fault == lut_fault::broken)
            {
                QFile file(lut);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write("LUT_3D_SIZE 2\n0 0 0\n");
            }
            if (r.fault == lut_fault::stalled)
            {
                disk.emplace("look.cube", 4096, 20, test_support::stalling_call::read);
                if (!disk->unavailable().empty())
                    GTEST_SKIP() << "No stalled file can be made: " << disk->unavailable();
                lut = disk->path();
            }
            // The photo's side file names the table.
            place_photo(*window, "c.png");
            vel::rooms(*window).editing.set_edit(&vel::photo_edits::lut_path, lut);
            ASSERT_TRUE(vel::rooms(*window).side_files.save_brush(QString(), true));
            vel::rooms(*window).editing.set_edit(&vel::photo_edits::lut_path, QString());
            place_photo(*window, "b.jpg");
            vel::rooms(*window).pipeline.document.read_from(vel::read_settled::planes);

            test_support::warm_exiftool_writer();
            const int seconds_before = vel::set_outside_read_seconds(test_support::stall_deadline_seconds);
            zev::message_box_recorder boxes(std::deque<int>{r.answer});
            std::optional<QVariant> answer;
            if (road == side_file_road::partner_loads_photo)
                answer = load_files(photo);
            else if (road == side_file_road::partner_loads_brush)
                answer = answer_to("LoadBrush", wire::map_variant({{"Filename", wire::string_variant(
                                                                                    vel::brush_side_file(photo))}}));
            else
                vel::rooms(*window).browser.load_photo(photo, vel::photo_load::with_brush);
            vel::set_outside_read_seconds(seconds_before);

            if (disk)
            {
                EXPECT_FALSE(disk->released_by_safety_net()) << "the load waited for the stalled drive";
            }
            EXPECT_EQ(vel::rooms(*window).editing.photo_path(), road == side_file_road::partner_loads_brush ? path("b.jpg") : photo)
                << "the photo is shown";
            EXPECT_TRUE(vel::rooms(*window).editing.edits().lut_path.isEmpty()) << "without the table";
            if (partner_loads)
            {
                ASSERT_TRUE(answer) << "the load went unanswered";
                const QString text = answer->toString();
                EXPECT_TRUE(text.startsWith("ERROR: ")) << text.toStdString();
                EXPECT_TRUE(text.contains(lut)) << text.toStdString();
                EXPECT_TRUE(text.contains(r.told)) << text.toStdString();
                EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().title.toStdString();
            }
            else
            {
                ASSERT_EQ(boxes.boxes.size(), 1u);
                EXPECT_TRUE(boxes.boxes.front().title.startsWith(r.title)) << boxes.boxes.front().title.toStdString();
            }
            vel::rooms(*window).pipeline.document.read_from(vel::read_settled::planes);
        }
    }
}
}  // namespace

namespace
{
// Who loads a side file that names a background.
enum class background_road
{
    partner_loads_photo,  // "LoadFiles" of its photo
    partner_loads_brush,  // "LoadBrush" of the side file onto the photo shown
};

// A file named as a picture that no reader can decode.
QString write_undecodable_background(const QString& file)
{
    QFile bytes(file);
    if (!bytes.open(QIODevice::WriteOnly) || bytes.write("not a picture, only these words") < 0)
        return QString();
    return file;
}

// A photo whose side file names a background that cannot be read: the
// partner's "LoadFiles" or "LoadBrush" is answered with the background's
// path and why, nobody is asked, and the photo is shown without it.
TEST_F(PartnerPhotoLoad, ABackgroundThatCannotBeReadIsThePartnersAnswer)
{
    const QString photo = path("c.png");
    ASSERT_TRUE(QImage(40, 30, QImage::Format_RGB32).save(photo));
    const QString background = write_undecodable_background(path("backdrop.png"));
    ASSERT_FALSE(background.isEmpty());
    for (const background_road road : {background_road::partner_loads_photo, background_road::partner_loads_brush})
    {
        SCOPED_TRACE(road == background_road::partner_loads_photo ? "the partner's LoadFiles" : "the partner's LoadBrush");
        // The photo's side file names the background.
        place_photo(*window, "c.png");
        vel::rooms(*window).editing.set_edit(&vel::photo_edits::background_path, background);
        vel::rooms(*window).editing.set_background(vel::background_kind::image);
        ASSERT_TRUE(vel::rooms(*window).side_files.save_brush(QString(), true));
        vel::rooms(*window).editing.set_edit(&vel::photo_edits::background_path, QString());
        vel::rooms(*window).browser.refused_background.clear();
        place_photo(*window, "b.jpg");
        vel::rooms(*window).pipeline.document.read_from(vel::read_settled::planes);

        zev::message_box_recorder boxes(std::deque<int>{QMessageBox::Ok});
        wire::message_capture log;
        std::optional<QVariant> answer;
        if (road == background_road::partner_loads_photo)
            answer = load_files(photo);
        else
            answer = answer_to("LoadBrush",
                               wire::map_variant({{"Filename", wire::string_variant(vel::brush_side_file(photo))}}));

        EXPECT_EQ(vel::rooms(*window).editing.photo_path(), road == background_road::partner_loads_brush ? path("b.jpg") : photo)
            << "the photo is shown";
        EXPECT_NE(vel::rooms(*window).editing.edits().background_path, background) << "without the background";
        ASSERT_TRUE(answer) << "the load went unanswered";
        const QString text = answer->toString();
        EXPECT_TRUE(text.startsWith("ERROR: ")) << text.toStdString();
        EXPECT_TRUE(text.contains(background)) << text.toStdString();
        EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().title.toStdString();
        EXPECT_TRUE(log.contains("Not loaded: " + background)) << log.messages().join('\n').toStdString();
        vel::rooms(*window).pipeline.document.read_from(vel::read_settled::planes);
    }
}

// A remembered background or lookup table (a hostile settings file) cannot
// be read when the window starts in remote mode: no box holds the partner's
// first question or its Quit; the log says so, the file is left out (not
// opened again at the next start), and the partner's commands are answered
// by their own outcome alone: a sound photo's load is no error.
TEST_F(PartnerPhotoLoad, AFileThatCannotBeReadAtARemoteStartGoesToTheLogAndToNoAnswer)
{
    struct remembered_case
    {
        const char* name;
        const char* key;
        const char* file;
        const char* bytes;
    };
    const remembered_case cases[] = {
        {"a background", "settings_file_last_background", "backdrop.png", "not a picture, only these words"},
        {"a lookup table", "path_lut", "look.cube", "LUT_3D_SIZE 2\n0 0 zero\n"},
    };
    for (const remembered_case& c : cases)
    {
        SCOPED_TRACE(c.name);
        partner.close();
        window.reset();
        const QString remembered = path(c.file);
        {
            QFile bytes(remembered);
            ASSERT_TRUE(bytes.open(QIODevice::WriteOnly));
            ASSERT_GT(bytes.write(c.bytes), 0);
        }
        {
            const auto settings = store();
            settings->setValue("settings_reopen", true);
            settings->setValue(c.key, remembered);
            settings->sync();
        }
        wire::message_capture log;
        {
            zev::message_box_recorder boxes(std::deque<int>{QMessageBox::Ok});
            window = make_window();
            EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().title.toStdString();
        }
        EXPECT_TRUE(log.contains("Not loaded: " + remembered)) << log.messages().join('\n').toStdString();
        EXPECT_NE(vel::rooms(*window).editing.edits().background_path, remembered);
        EXPECT_NE(vel::rooms(*window).editing.edits().lut_path, remembered);
        EXPECT_NE(store()->value(c.key).toString(), remembered) << "it is left out";

        ASSERT_TRUE(partner.connect_to(vel::rooms(*window).remote.ipc_server.port()));
        ASSERT_TRUE(wire::wait_for([&] { return vel::rooms(*window).remote.ipc_server.is_connected(); }));
        const auto version = answer_to("Query", wire::map_variant({{"Value", wire::string_variant("Version")}}));
        ASSERT_TRUE(version);
        const QString photo = path("c.png");
        ASSERT_TRUE(QImage(40, 30, QImage::Format_RGB32).save(photo));
        const auto first = load_files(photo);
        ASSERT_TRUE(first);
        EXPECT_FALSE(first->isValid()) << "the sound photo's load is answered as loaded: "
                                       << first->toString().toStdString();
        EXPECT_EQ(vel::rooms(*window).editing.photo_path(), photo);
        const auto brush = answer_to(
            "LoadBrush", wire::map_variant({{"Filename", wire::string_variant(vel::brush_side_file(photo))}}));
        ASSERT_TRUE(brush);
        EXPECT_FALSE(brush->toString().contains(remembered)) << brush->toString().toStdString();
    }
}
}  // namespace
