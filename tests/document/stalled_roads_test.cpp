// The user's roads that meet a folder or file whose drive stopped answering:
// deleting a photo, its gone check, stepping through backgrounds, Reset's
// removal of side files, opening a lookup table or a background, and the
// kept edits offered at a photo's open. Each asks the drive beside the
// window under the waiting routine: the window's timers go on, the wait ends
// at the deadline (never at the stalled mount's safety net), and the box
// tells the person who started it.
#include <chrono>
#include <deque>
#include <functional>
#include <utility>

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>

#include "document_fixture.h"
#include "src/document/wait_beside.h"
#include "tests/support/sanitizer_time.h"
#include "tests/support/exiftool_warm.h"
#include "tests/support/stalled_mount.h"
#include "toolkit/image/decoder_client.h"
#include "toolkit/widgets/message_box_responder.h"
#include "tests/support/window_rooms.h"

namespace
{
using test_support::stalling_call;

class StalledRoads : public DocumentTest
{
};

// A photo shown from the stalled mount; with read, as a read of its file
// leaves it (its identity names a file, so its checks look at the disk).
void show_photo(MainWindow& w, const QString& photo, bool read)
{
    vel::rooms(w).pipeline.editing.set_loaded_photo_path(photo);
    vel::rooms(w).editing.set_photo_path(photo);
    vel::rooms(w).pipeline.image_input = vel::photo_image(8, 6, 4);
    vel::rooms(w).pipeline.image_input_rotated = vel::photo_image(8, 6, 4);
    vel::rooms(w).pipeline.image_result = vel::view_image(4, 4, true);
    zev::picture_identity identity;
    if (read)
    {
        identity.file.size = 16;
        identity.fingerprint = QStringLiteral("vfp1-16-0123456789abcdef");
    }
    vel::rooms(w).editing.set_loaded_photo_identity(identity);
    // Nothing of the photo's own to write: only the road meets the drive.
    vel::rooms(w).pipeline.document.mark_stored();
}

TEST_F(StalledRoads, EachRoadKeepsTheWindowAnsweringAndTellsWhoStartedIt)
{
    struct road
    {
        const char* what;
        stalling_call stalls;
        // The one file the mount serves (a folder's name for a stalled look at it).
        const char* name;
        // Acts on the window; folder is the mount's folder.
        std::function<void(MainWindow&, const QString& folder)> act;
        std::deque<int> answers;
        // The box that tells it: its title's beginning and a part of its
        // text; no title: no box.
        const char* title;
        QString told;
    };
    const QString unanswered = QString("did not answer ") + test_support::stall_deadline_text;
    const QString output_folder = path("out") + "/";
    QDir().mkpath(output_folder);
    const road roads[] = {
        {"deleting a photo whose folder does not answer its listing", stalling_call::list, "a.jpg",
         [&](MainWindow& w, const QString& folder) {
             show_photo(w, folder + "/a.jpg", false);
             vel::rooms(w).editing.set_output_folder(output_folder);
             w.slot_remove_single();
         },
         {QMessageBox::Yes, QMessageBox::Ok}, "Error", "Which of its files were deleted is not known."},
        {"deleting a photo whose file does not answer the look that it is still the picture shown",
         stalling_call::look, "a.jpg",
         [&](MainWindow& w, const QString& folder) {
             show_photo(w, folder + "/a.jpg", true);
             vel::rooms(w).editing.set_output_folder(output_folder);
             w.slot_remove_single();
         },
         {QMessageBox::Yes, QMessageBox::Ok}, "Not deleted", "could not be found out. Nothing was deleted."},
        {"the gone check before a side file is written", stalling_call::look, "a.jpg",
         [](MainWindow& w, const QString& folder) {
             show_photo(w, folder + "/a.jpg", true);
             // Not known to be gone: the write that follows meets the drive
             // under its own deadline and tells its failure.
             EXPECT_FALSE(vel::rooms(w).photo_file.photo_gone(folder + "/a.jpg"));
         },
         {}, nullptr, QString()},
        {"stepping to the next background of a folder that does not answer its listing", stalling_call::list,
         "sky.png",
         [](MainWindow& w, const QString& folder) {
             vel::rooms(w).editing.set_edit(&vel::photo_edits::background_path, folder + "/sky.png");
             vel::rooms(w).browser.background_next();
         },
         {QMessageBox::Cancel}, "Error: Empty directory", "can't be reached"},
        {"Reset removing the side files of a photo folder that does not answer its listing", stalling_call::list,
         "a.jpg",
         [](MainWindow& w, const QString& folder) {
             show_photo(w, folder + "/a.jpg", false);
             vel::rooms(w).browser.set_photo_folder(folder);
             w.reset_all_values();
         },
         {QMessageBox::Yes, QMessageBox::Ok}, "Error", "Which brush files were removed is not known."},
        {"opening a lookup table whose file does not answer a look", stalling_call::look, "look.cube",
         [](MainWindow& w, const QString& folder) { EXPECT_FALSE(vel::rooms(w).luts.load_lut(folder + "/look.cube")); },
         {QMessageBox::Cancel}, "Error: Couldn't open", "Is the drive plugged in / reachable?"},
        {"opening a lookup table whose reads do not answer", stalling_call::read, "look.cube",
         [](MainWindow& w, const QString& folder) { EXPECT_FALSE(vel::rooms(w).luts.load_lut(folder + "/look.cube")); },
         {QMessageBox::Cancel}, "Error: Couldn't open", "Is the drive plugged in / reachable?"},
        {"opening a background whose file does not answer a look", stalling_call::look, "sky.png",
         [](MainWindow& w, const QString& folder) {
             vel::rooms(w).editing.set_edit(&vel::photo_edits::background_path, QString());
             EXPECT_FALSE(vel::rooms(w).browser.load_background(folder + "/sky.png", true, true));
         },
         {QMessageBox::Cancel}, "Error: Couldn't open sky", unanswered},
        {"a side file's background, refused before, whose file does not answer a look", stalling_call::look,
         "sky.png",
         [](MainWindow& w, const QString& folder) {
             vel::rooms(w).editing.set_edit(&vel::photo_edits::background_path, QString());
             vel::rooms(w).browser.refused_background = folder + "/sky.png\n16\n0";
             EXPECT_FALSE(vel::rooms(w).browser.load_recorded_background(folder + "/sky.png"));
             vel::rooms(w).browser.refused_background.clear();
         },
         {QMessageBox::Cancel}, "Error: Couldn't open sky", unanswered},
        {"the kept edits offered at a photo's open, their folder not answering", stalling_call::look, "share",
         [&](MainWindow& w, const QString& folder) {
             show_photo(w, path("b.jpg"), false);
             const QByteArray data_home = qgetenv("XDG_DATA_HOME");
             qputenv("XDG_DATA_HOME", (folder + "/share").toUtf8());
             vel::rooms(w).side_files.offer_recovered_edits();
             qputenv("XDG_DATA_HOME", data_home);
         },
         {QMessageBox::Ok}, "Kept edits", unanswered},
    };
    const auto window = make_window();
    for (const road& r : roads)
    {
        test_support::stalled_mount disk(r.name, 1000, 20, r.stalls);
        if (!disk.unavailable().empty())
            GTEST_SKIP() << "No stalled folder can be made: " << disk.unavailable();
        test_support::warm_exiftool_writer();
        const int seconds_before = vel::set_outside_read_seconds(test_support::stall_deadline_seconds);
        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
        timer.start(5);
        zev::message_box_recorder boxes(r.answers);
        r.act(*window, disk.folder_path());
        timer.stop();
        vel::set_outside_read_seconds(seconds_before);
        EXPECT_FALSE(disk.released_by_safety_net()) << r.what << ": the window waited for the stalled drive";
        EXPECT_GE(disk.stalled_reads(), 1) << r.what << ": the road never met the stalled drive";
        EXPECT_GT(ticks, 0) << r.what << ": the window's timers stood still";
        if (r.title == nullptr)
        {
            EXPECT_TRUE(boxes.boxes.empty()) << r.what << ": " << boxes.boxes[0].title.toStdString();
            continue;
        }
        ASSERT_FALSE(boxes.boxes.empty()) << r.what;
        const zev::message_box_record& told = boxes.boxes.back();
        EXPECT_TRUE(told.title.startsWith(r.title)) << r.what << ": " << told.title.toStdString();
        EXPECT_TRUE(told.text.contains(r.told)) << r.what << ": " << told.text.toStdString();
        EXPECT_EQ(boxes.boxes.size(), r.answers.size()) << r.what;
    }
}
}  // namespace

namespace
{
// Opening by hand a photo whose folder does not answer its listing: the
// load's parts that ask for that listing (the known files, the side file's
// neighbours, the strip) do not wait for it again once it went unanswered;
// the photo is shown after one wait.
TEST_F(StalledRoads, OpeningAPhotoWaitsOnceForAFolderThatDoesNotAnswerItsListing)
{
    QImage photo(40, 30, QImage::Format_RGB32);
    photo.fill(QColor(30, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(photo.save(&buffer, "PNG"));
    test_support::stalled_mount disk("photo.png", 0, 20, stalling_call::list, bytes.toStdString());
    if (!disk.unavailable().empty())
        GTEST_SKIP() << "No stalled folder can be made: " << disk.unavailable();
    const auto window = make_window();
    test_support::warm_exiftool_writer();
    const int seconds_before = vel::set_outside_read_seconds(test_support::stall_deadline_seconds);
    zev::message_box_recorder boxes;
    QElapsedTimer took;
    took.start();
    vel::rooms(*window).browser.load_photo(disk.path(), vel::photo_load::update_images | vel::photo_load::with_brush);
    const qint64 took_ms = took.elapsed();
    vel::set_outside_read_seconds(seconds_before);

    EXPECT_EQ(vel::rooms(*window).editing.photo_path(), disk.path());
    EXPECT_FALSE(disk.released_by_safety_net()) << "the load waited for the stalled listing";
    EXPECT_EQ(disk.stalled_reads(), 1) << "the listing was asked again in the same load";
    // Two waits for the listing take two deadlines at least. The load's
    // other work, beside its one wait, is slower in the sanitized build.
    const qint64 deadline_ms = test_support::stall_deadline_seconds * 1000;
    EXPECT_LT(took_ms, deadline_ms + deadline_ms * test_support::sanitizer_time_scale());
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].title.toStdString();
    // What the window's end writes there fails at once.
    disk.release();
}
}  // namespace

namespace
{
// The folder of kept edits on a share that stopped answering: it is listed by
// the child kept for file calls, so the look gives up at its deadline and no
// thread of this process is left waiting on the share, where it would hold
// the program's end (a stop) until the share answered.
TEST_F(StalledRoads, TheKeptEditsFolderIsListedByAChildAndNoThreadIsLeftWaitingOnIt)
{
    test_support::stalled_mount disk("share", 1000, 20, stalling_call::look);
    if (!disk.unavailable().empty())
        GTEST_SKIP() << "No stalled folder can be made: " << disk.unavailable();
    const auto window = make_window();
    show_photo(*window, path("c.jpg"), false);
    ASSERT_EQ(test_support::threads_waiting_on_a_share(), 0);
    const int seconds_before = vel::set_outside_read_seconds(test_support::stall_deadline_seconds);
    const QByteArray data_home = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", (disk.folder_path() + "/share").toUtf8());
    zev::message_box_recorder boxes({QMessageBox::Ok});
    vel::rooms(*window).side_files.offer_recovered_edits();
    qputenv("XDG_DATA_HOME", data_home);
    vel::set_outside_read_seconds(seconds_before);

    EXPECT_GE(disk.stalled_reads(), 1) << "the look never met the stalled folder";
    EXPECT_EQ(test_support::threads_waiting_on_a_share(), 0) << "a thread of the program waits on the share";
    EXPECT_FALSE(disk.released_by_safety_net());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, "Kept edits");
    disk.release();
}
}  // namespace

namespace
{
// A partner's "LoadFiles" while the folder of kept edits is on a share that
// stopped answering: the command's deadline ends the look, the photo's
// answer does not say its drive did not answer (the command's bound is not
// reached by that look), and the folder is remembered for the run, so the
// next photos' commands do not wait for it again.
TEST_F(StalledRoads, AKeptEditsFolderEndedByAPartnersDeadlineIsRememberedAndBlamesNoPhoto)
{
    test_support::stalled_mount disk("share", 1000, 20, stalling_call::look);
    if (!disk.unavailable().empty())
        GTEST_SKIP() << "No stalled folder can be made: " << disk.unavailable();
    const auto window = make_window();
    show_photo(*window, path("d.jpg"), false);
    const int seconds_before = vel::set_outside_read_seconds(test_support::stall_deadline_seconds);
    const QByteArray data_home = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", (disk.folder_path() + "/share").toUtf8());
    zev::message_box_recorder boxes;
    const auto partners_command = [&] {
        const vel::side_file_keeper::unattended_scope unattended(vel::rooms(*window).side_files);
        // The bound a partner's load sets: the photo's own reads took part
        // of it already.
        const zev::decoder::waits_bound bound(
            std::chrono::steady_clock::now() + std::chrono::seconds(test_support::stall_deadline_seconds) -
                std::chrono::milliseconds(500),
            QStringLiteral("The drive did not answer."));
        QElapsedTimer took;
        took.start();
        vel::rooms(*window).side_files.offer_recovered_edits();
        return std::make_pair(bound.reached(), took.elapsed());
    };
    const auto first = partners_command();
    const int stalled_reads = disk.stalled_reads();
    const auto second = partners_command();
    qputenv("XDG_DATA_HOME", data_home);
    vel::set_outside_read_seconds(seconds_before);

    EXPECT_GE(stalled_reads, 1) << "the look never met the stalled folder";
    EXPECT_FALSE(first.first) << "the photo's answer blames its drive for the folder of kept edits";
    EXPECT_FALSE(second.first);
    EXPECT_LT(second.second, 1000) << "the next photo waited for the folder again";
    EXPECT_EQ(disk.stalled_reads(), stalled_reads) << "the folder was looked at again";
    EXPECT_FALSE(disk.released_by_safety_net());
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].title.toStdString();
    disk.release();
}
}  // namespace
