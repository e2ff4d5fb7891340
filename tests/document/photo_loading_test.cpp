// Opening photos and stepping through their folder with a real window.
#include <algorithm>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "browsing_fixture.h"
#include "wire_fixture.h"
#include "src/document/document_wait_clock.h"
#include "src/document/side_file.h"
#include "wait_clock.h"
#include "tests/support/exiftool_warm.h"
#include "tests/support/stalled_mount.h"
#include "src/document/wait_beside.h"
#include "toolkit/image/decoder_client.h"
#include "toolkit/widgets/decoder_wait_box.h"
#include "toolkit/widgets/message_box_responder.h"
#include "tests/support/file_bytes.h"
#include "tests/support/real_edits.h"
#include "tests/support/window_rooms.h"

namespace
{
using PhotoLoading = BrowsingTest;

// The file is closed when it goes out of scope, so the new bytes are in place when the helper
// returns. A failed open ends this helper but not the test that called it, because ASSERT_TRUE
// only returns from the function it stands in.
void overwrite(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Reads the top left pixel as a 32-bit value, so the photo must have four bytes per pixel. The
// mask drops the alpha: 0xFF123456 comes back as 0x123456. An empty photo gives 0, the same as a
// black pixel.
QRgb first_pixel(const vel::photo_image& image)
{
    return image.empty() ? 0 : reinterpret_cast<const QRgb*>(image.scan_line(0))[0] & 0xFFFFFFu;
}

// Half of a good PNG is on disk when the load begins, and the wait clock's callback appends the
// rest at the first check. A load that read at once would meet a cut-off picture; the full 64 x 48
// size and the absence of boxes show that it waited.
TEST_F(PhotoLoading, FileGrownDuringTheWaitIsReadWhole)
{
    MainWindow& w = window();
    const QString source = write_photo("whole.png", QSize(64, 48));
    const QByteArray bytes = contents_of(source);
    const QString path = QDir(folder->path()).absoluteFilePath("arriving.png");
    overwrite(path, bytes.left(bytes.size() / 2));
    vel::set_document_wait_clock(ticking_wait_clock([&](int check) {
        // The rest is added at one check only, so the file stops growing and the wait can come to
        // an end.
        if (check == 1)
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::Append));
            file.write(bytes.mid(bytes.size() / 2));
        }
    }));
    zev::message_box_recorder boxes;
    vel::rooms(w).browser.load_photo(path, vel::photo_load::with_brush);

    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(vel::rooms(w).pipeline.image_input.size(), QSize(64, 48));
    EXPECT_EQ(vel::rooms(w).pipeline.image_input.bytes_per_pixel(), 4);
    EXPECT_EQ(vel::rooms(w).pipeline.image_input_rotated.size(), QSize(64, 48));
    // The pipeline's path and the editing state's path are separate fields; a finished load has to
    // leave both on the new photo.
    EXPECT_EQ(vel::rooms(w).pipeline.editing.loaded_photo_path(), path);
    EXPECT_EQ(vel::rooms(w).editing.photo_path(), path);
    EXPECT_EQ(vel::rooms(w).browser.photo_folder(), QFileInfo(path).absolutePath() + "/");
    EXPECT_TRUE(vel::rooms(w).newcomers.watcher.directories().contains(vel::rooms(w).browser.photo_folder()));
    // The photo just opened lies in the folder now being watched, so it must be among the known
    // files or it would count as a newcomer.
    EXPECT_EQ(vel::rooms(w).newcomers.known_photo_files.count(path), 1u);
    EXPECT_EQ(store()->value("settings_file_last_photo").toString(), path);
}

// The wait calls back into the test while the outer load_photo is still on the stack. From there
// the test asks for another load and a step, then checks that the first photo is still current and
// that the outer load goes on to finish.
TEST_F(PhotoLoading, LoadsAndStepsRequestedDuringTheSizeWaitAreRefused)
{
    MainWindow& w = window();
    const QString first = write_photo("a.png", QSize(40, 30), QColor(10, 200, 30));
    const QString other = write_photo("b.png", QSize(40, 30), QColor(200, 10, 30));
    vel::rooms(w).browser.load_photo(first, vel::photo_load_steps());
    const QString source = write_photo("whole.png", QSize(64, 48));
    const QByteArray bytes = contents_of(source);
    const QString path = QDir(folder->path()).absoluteFilePath("arriving.png");
    overwrite(path, bytes.left(bytes.size() / 2));

    // Starts as true so that the later check for false fails both when the step is accepted and
    // when the callback is not reached at all.
    bool stepped = true;
    vel::set_document_wait_clock(ticking_wait_clock([&](int check) {
        if (check != 1)
            return;
        // The file is completed and closed before the nested calls, so the outer wait can still
        // end with a whole picture whatever those calls do.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(bytes.mid(bytes.size() / 2));
        file.close();
        // A second load and a step while the photo is still arriving: both
        // leave the current photo and the wait alone.
        EXPECT_TRUE(vel::rooms(w).operations.photo_file_wait.running());
        vel::rooms(w).browser.load_photo(other, vel::photo_load_steps());
        stepped = vel::rooms(w).browser.photo_next(vel::folder_step::read_photo | vel::folder_step::store_brush);
        // Checked inside the callback, because the outer load replaces both paths once its wait is
        // over.
        EXPECT_EQ(vel::rooms(w).pipeline.editing.loaded_photo_path(), first);
        EXPECT_EQ(vel::rooms(w).editing.photo_path(), first);
    }));
    zev::message_box_recorder boxes;
    vel::rooms(w).browser.load_photo(path, vel::photo_load_steps());

    EXPECT_FALSE(stepped);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(vel::rooms(w).pipeline.editing.loaded_photo_path(), path);
    EXPECT_EQ(vel::rooms(w).editing.photo_path(), path);
    EXPECT_EQ(vel::rooms(w).pipeline.image_input.size(), QSize(64, 48));
    EXPECT_FALSE(vel::rooms(w).operations.photo_file_wait.running());
}

// Every check makes the file four bytes longer, so its size does not settle and closing the window
// at the second check is what ends the wait. The file starts as a whole photo, so an empty
// pipeline afterwards comes from giving up and not from a failed decode.
TEST_F(PhotoLoading, ClosingTheWindowDuringTheSizeWaitEndsItWithoutLoading)
{
    MainWindow& w = window();
    w.show();
    const QString path = write_photo("arriving.png");
    int checks = 0;
    bool open_after_close = false;
    vel::set_document_wait_clock(ticking_wait_clock([&](int check) {
        // Keeps the number of the latest check; a final value of 2 shows that the wait asked no
        // more after the close.
        checks = check;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("more");
        file.close();
        if (check == 2)
        {
            w.close();
            // Noted here, while the load is still running, because the window may be gone by the
            // time load_photo has returned.
            open_after_close = w.isVisible();
        }
    }));
    zev::message_box_recorder boxes;
    vel::rooms(w).browser.load_photo(path, vel::photo_load::update_images | vel::photo_load::with_brush);

    EXPECT_EQ(checks, 2);
    EXPECT_TRUE(open_after_close) << "the close waits for the load to give up";
    EXPECT_FALSE(vel::rooms(w).operations.photo_file_wait.running());
    EXPECT_TRUE(vel::rooms(w).pipeline.image_input.empty()) << "nothing is loaded into the closing window";
    EXPECT_TRUE(vel::rooms(w).pipeline.editing.loaded_photo_path().isEmpty());
    EXPECT_TRUE(boxes.boxes.empty());
    // The close that was put off goes through later, so the event loop is turned for up to ten
    // seconds until the window is hidden.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, 10000));
}

// Two ways of telling where a photo came from: a pixel changed only in the buffer must come back
// while the file is unchanged, and new bytes under the old file time must be read from the drive
// instead.
TEST_F(PhotoLoading, UnchangedFileComesFromTheBufferWithoutReadingTheDrive)
{
    MainWindow& w = window();
    // 1 << 30 bytes is one gibibyte, far more than these 40 x 30 photos need, so neither is
    // dropped for lack of room.
    vel::rooms(w).images_buffer.byte_budget = qint64(1) << 30;
    const QString path = write_photo("a.png", QSize(40, 30), QColor(10, 200, 30));
    const QString other = write_photo("b.png", QSize(40, 30), QColor(200, 10, 30));
    // The file gets a fixed time now so that the same time can be given to different bytes further
    // down.
    set_file_time(path, 0);
    vel::rooms(w).browser.load_photo(path, vel::photo_load_steps());
    // The colour 10, 200, 30 is 0A, C8, 1E in hexadecimal. This pins down the pixel the file
    // really holds before the buffered copy is changed.
    ASSERT_EQ(first_pixel(vel::rooms(w).pipeline.image_input), 0x0AC81Eu);
    // Leaving a for another photo is what puts a into the buffer, where the search below expects
    // it.
    vel::rooms(w).browser.load_photo(other, vel::photo_load_steps());

    // The buffer's copy of a is marked: only the buffer can give the mark back.
    const auto& entries = vel::rooms(w).images_buffer.entries();
    // The path alone does not settle which record is meant, since records also carry a kind; the
    // one wanted is the photo.
    const auto kept = std::find_if(entries.begin(), entries.end(), [&](const vel::image_buffer::record& r) {
        return r.path == path && r.kind == vel::image_buffer::photo;
    });
    ASSERT_NE(kept, entries.end());
    vel::photo_image marked = kept->image;
    reinterpret_cast<QRgb*>(marked.scan_line(0))[0] = 0xFF123456u;
    // The marked copy is stored under the identity the buffer already had for a, so the next load
    // takes it for the unchanged file. It is copied out first, so it does not depend on the record
    // once the store changes the buffer.
    const vel::picture_identity identity = kept->identity;
    vel::rooms(w).images_buffer.store(marked, path, identity, vel::image_buffer::photo, vel::rooms(w).images_buffer.byte_budget);
    zev::message_box_recorder boxes;
    vel::rooms(w).browser.load_photo(path, vel::photo_load_steps());
    EXPECT_TRUE(boxes.boxes.empty());
    // The file still holds 0x0AC81E here, so 0x123456 can only have come from the buffer.
    EXPECT_EQ(first_pixel(vel::rooms(w).pipeline.image_input), 0x123456u);

    // Other bytes under the same time are another picture: they miss the
    // buffer and are read (and found broken).
    vel::rooms(w).browser.load_photo(other, vel::photo_load_steps());
    overwrite(path, "not an image");
    // Writing the file moved its time; putting the old one back means that the time alone cannot
    // tell the two contents apart.
    set_file_time(path, 0);
    vel::rooms(w).browser.load_photo(path, vel::photo_load_steps());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    // 200, 10, 30 is C8, 0A, 1E: the pixel of b, which was current before the failed load and
    // remains so.
    EXPECT_EQ(first_pixel(vel::rooms(w).pipeline.image_input), 0xC80A1Eu);
}

// The recorder gives its answers in order: Retry makes the load try the missing file again, and
// Cancel gives up. Both path fields, both images and the stored last photo must then still be
// those of the photo loaded before.
TEST_F(PhotoLoading, CancelKeepsThePreviousPhotoCurrent)
{
    MainWindow& w = window();
    const QString kept = write_photo("kept.png", QSize(40, 30));
    vel::rooms(w).browser.load_photo(kept, vel::photo_load::with_brush);
    const QString missing = QDir(folder->path()).absoluteFilePath("missing.png");

    zev::message_box_recorder boxes({QMessageBox::Retry, QMessageBox::Cancel});
    vel::rooms(w).browser.load_photo(missing, vel::photo_load::with_brush);

    ASSERT_EQ(boxes.boxes.size(), 2u);  // Retry read again, then Cancel
    EXPECT_EQ(boxes.boxes[0].icon, QMessageBox::Critical);
    // The title has the name without folder or extension, while the text below has the full path.
    EXPECT_EQ(boxes.boxes[0].title, "Error: Couldn't open missing");
    EXPECT_EQ(boxes.boxes[0].text,
              "Couldn't open: " + missing + "\nDoes it still exist? Is the drive plugged in / reachable?");
    EXPECT_EQ(boxes.boxes[0].buttons, QMessageBox::Retry | QMessageBox::Cancel);
    EXPECT_EQ(boxes.boxes[0].default_button, QMessageBox::Retry);
    EXPECT_EQ(vel::rooms(w).pipeline.editing.loaded_photo_path(), kept);
    EXPECT_EQ(vel::rooms(w).editing.photo_path(), kept);
    EXPECT_EQ(vel::rooms(w).pipeline.image_input.size(), QSize(40, 30));
    EXPECT_EQ(vel::rooms(w).pipeline.image_input_rotated.size(), QSize(40, 30));
    EXPECT_EQ(store()->value("settings_file_last_photo").toString(), kept);
}

// The box names the file the user asked for, however deep its folder, and
// why it could not be opened.
TEST_F(PhotoLoading, TheOpenBoxNamesTheWholePathAndTheReason)
{
    MainWindow& w = window();
    // Folders of plain letters down to 613 bytes with the file's name.
    const QString name = QStringLiteral("notes-613.png");
    QString deep = folder->path();
    // Takes the separator and the 13 characters of the file name off 613, which leaves 599 for the
    // folder.
    const int folder_bytes = 613 - 1 - int(name.size());
    // Each round adds a slash and 200 letters, so no single folder name gets too long for common
    // file systems. From a 20-character start, 579 are left, then 378, then 177, where the loop
    // stops; the next line fills those with a slash and 176 letters, which makes 599.
    while (folder_bytes - deep.size() > 201)
        deep += QLatin1Char('/') + QString(200, QLatin1Char('d'));
    deep += QLatin1Char('/') + QString(folder_bytes - deep.size() - 1, QLatin1Char('e'));
    ASSERT_TRUE(QDir().mkpath(deep));
    struct open_case
    {
        const char* name;
        QString path;
    };
    const open_case cases[] = {
        {"short path", QDir(folder->path()).absoluteFilePath("notes.png")},
        {"613-byte path", deep + QLatin1Char('/') + name},
    };
    // The lengths above were counted in characters; this makes sure that the encoded path has the
    // same number of bytes.
    ASSERT_EQ(QFile::encodeName(cases[1].path).size(), 613);
    for (const open_case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The file exists and can be read but is plain text, so the reason shown is the decoder's
        // and not that of a missing file.
        overwrite(c.path, QByteArray("this is no picture, only a few words of text"));
        zev::message_box_recorder boxes({QMessageBox::Cancel});
        vel::rooms(w).browser.load_photo(c.path, vel::photo_load::with_brush);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].title, "Error: Couldn't open " + QFileInfo(c.path).baseName());
        EXPECT_EQ(boxes.boxes[0].text, "Couldn't open: " + c.path + "\nCan't load " + c.path +
                                           ". It is not an image file that can be decoded.");
    }
}

// A photo is loaded first, so the empty images show that opening the folder cleared it. The folder
// path has no trailing slash when passed in and must have one in both places where it is kept.
TEST_F(PhotoLoading, FolderPathGivesAnEmptyPhotoAndNoBox)
{
    MainWindow& w = window();
    write_photo("a.png");
    vel::rooms(w).browser.load_photo(write_photo("b.png"), vel::photo_load::with_brush);
    zev::message_box_recorder boxes;
    vel::rooms(w).browser.load_photo(folder->path(), vel::photo_load::with_brush);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_TRUE(vel::rooms(w).pipeline.image_input.empty());
    EXPECT_TRUE(vel::rooms(w).pipeline.image_input_rotated.empty());
    EXPECT_EQ(vel::rooms(w).browser.photo_folder(), folder->path() + "/");
    EXPECT_EQ(vel::rooms(w).editing.photo_path(), folder->path() + "/");

    // Previous from the folder path goes to the last photo, next to the first.
    zev::message_box_recorder more;
    EXPECT_TRUE(vel::rooms(w).browser.photo_prev(step_without_composing));
    EXPECT_EQ(vel::rooms(w).pipeline.editing.loaded_photo_path(), QDir(folder->path()).absoluteFilePath("b.png"));
}

// Whatever its name says, a JPEG among them, whose first bytes the window
// would look at beside the read.
TEST_F(PhotoLoading, PipeIsUnreadableAndNeverBlocks)
{
    MainWindow& w = window();
    for (const char* name : {"pipe.png", "pipe.jpg"})
    {
        SCOPED_TRACE(name);
        const QString fifo = QDir(folder->path()).absoluteFilePath(QString::fromLatin1(name));
        // Opening a pipe to read waits until someone opens it to write, and nobody here does. A
        // load that simply opened the path would hang the test.
        ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        zev::message_box_recorder boxes({QMessageBox::Cancel});
        vel::rooms(w).browser.load_photo(fifo, vel::photo_load::with_brush);
        EXPECT_EQ(boxes.boxes.size(), 1u);
        EXPECT_TRUE(vel::rooms(w).pipeline.editing.loaded_photo_path() != fifo);
    }
}

// A photo on a disk that has stopped answering: its first bytes, its tags
// and its pixels are all read beside the window, whose timers keep going;
// Cancel in the wait box ends the load and the current photo stays.
TEST_F(PhotoLoading, APhotoOnAStalledDiskNeverHoldsTheWindow)
{
    test_support::stalled_mount disk("stalled.jpg", 4 << 20);
    if (!disk.unavailable().empty())
        GTEST_SKIP() << "No stalled file can be made: " << disk.unavailable();
    MainWindow& w = window();
    const QString kept = write_photo("kept.png", QSize(40, 30));
    vel::rooms(w).browser.load_photo(kept, vel::photo_load::with_brush);
    // The real wait box is put in for this load, since its Cancel is what the test presses; the
    // former display is kept and put back right after.
    const zev::decoder::wait_display_maker before = zev::decoder::set_wait_display(zev::decoder_wait_box::make);
    int ticks = 0;
    QTimer timer;
    // The timer fires only when the event loop turns, so ticks during the load show that the
    // window was not held.
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(5);

    // Cancel in the wait box, then Cancel in the box that offers to read again.
    zev::message_box_recorder boxes({QMessageBox::Cancel, QMessageBox::Cancel});
    vel::rooms(w).browser.load_photo(disk.path(), vel::photo_load::with_brush);
    zev::decoder::set_wait_display(before);

    // If the safety net had to let the read go, the load came back only because of that, and the
    // checks after it would prove little.
    EXPECT_FALSE(disk.released_by_safety_net()) << "the load waited for a stalled read";
    // At least one read must really have stalled, or the test would pass without having tried
    // anything.
    EXPECT_GE(disk.stalled_reads(), 1);
    EXPECT_GT(ticks, 0);
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_TRUE(boxes.boxes[0].text.contains(QStringLiteral("stalled.jpg"))) << boxes.boxes[0].text.toStdString();
    EXPECT_EQ(vel::rooms(w).editing.photo_path(), kept);
    EXPECT_EQ(vel::rooms(w).pipeline.image_input.size(), QSize(40, 30));
}

// A photo whose very stat stalls (a share that stopped answering): the look
// is asked beside the window, whose timers keep going; Cancel in the wait
// box, and then in the box that says the drive did not answer, ends the load
// with the current photo kept. Past the deadline, without anyone to press
// Cancel, the load ends so too.
TEST_F(PhotoLoading, APhotoWhoseStatStallsNeverHoldsTheWindow)
{
    // The two ways out of a stalled look: the cancelled row presses Cancel in the wait box, the
    // other shortens the deadline and lets it pass.
    struct row
    {
        const char* road;
        bool cancelled;
    };
    for (const row& case_row : {row{"Cancel in the wait box", true}, row{"the deadline", false}})
    {
        SCOPED_TRACE(case_row.road);
        test_support::stalled_mount disk("stalled.jpg", 4 << 20, 20, test_support::stalling_call::look);
        if (!disk.unavailable().empty())
            GTEST_SKIP() << "No stalled file can be made: " << disk.unavailable();
        MainWindow& w = window();
        const QString kept = write_photo("kept.png", QSize(40, 30));
        vel::rooms(w).browser.load_photo(kept, vel::photo_load::with_brush);
        // Only the cancelled row changes the wait display. In the deadline row this stays an empty
        // maker, which is not used again.
        const zev::decoder::wait_display_maker before =
            case_row.cancelled ? zev::decoder::set_wait_display(zev::decoder_wait_box::make)
                               : zev::decoder::wait_display_maker();
        test_support::warm_exiftool_writer();
        // In the cancelled row this merely reads the present limit; in the other it sets the short
        // one and keeps the former value for putting back.
        const int seconds_before = case_row.cancelled ? vel::outside_read_seconds() : vel::set_outside_read_seconds(test_support::stall_deadline_seconds);
        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
        timer.start(5);

        zev::message_box_recorder boxes({QMessageBox::Cancel, QMessageBox::Cancel});
        vel::rooms(w).browser.load_photo(disk.path(), vel::photo_load::with_brush);
        // Each row puts back just what it changed, and does so before the assertions, because a
        // failed ASSERT leaves the test at once.
        if (case_row.cancelled)
            zev::decoder::set_wait_display(before);
        else
            vel::set_outside_read_seconds(seconds_before);

        EXPECT_FALSE(disk.released_by_safety_net()) << "the load waited for a stalled stat";
        EXPECT_GE(disk.stalled_reads(), 1);
        EXPECT_GT(ticks, 0);
        // Cancelling shows two boxes, the wait box and then the one about the drive; the deadline
        // shows only the latter. That is why the text is taken from the last box, which is the
        // right one in both rows.
        ASSERT_EQ(boxes.boxes.size(), case_row.cancelled ? 2u : 1u);
        const QString told = boxes.boxes.back().text;
        EXPECT_TRUE(told.contains(disk.path())) << told.toStdString();
        EXPECT_TRUE(told.contains(QStringLiteral("did not answer"))) << told.toStdString();
        EXPECT_EQ(vel::rooms(w).editing.photo_path(), kept);
        EXPECT_EQ(vel::rooms(w).pipeline.image_input.size(), QSize(40, 30));
    }
}

// Three photos of different sizes, so the image size tells which one is current. The steps go a,
// b, c, a and then back to c; the next step forward wraps to a again, which by then cannot be
// decoded.
TEST_F(PhotoLoading, StepsWrapAndCancelRestoresTheOutgoingPhoto)
{
    MainWindow& w = window();
    const QString a = write_photo("a.png", QSize(40, 30));
    const QString b = write_photo("b.png", QSize(20, 10));
    const QString c = write_photo("c.png", QSize(30, 30));
    vel::rooms(w).browser.load_photo(a, vel::photo_load::with_brush);

    // This one answer is meant for the broken photo further down; the steps before it must not use
    // it up.
    zev::message_box_recorder boxes({QMessageBox::Cancel});
    EXPECT_TRUE(vel::rooms(w).browser.photo_next(step_without_composing));
    EXPECT_EQ(vel::rooms(w).pipeline.editing.loaded_photo_path(), b);
    EXPECT_EQ(vel::rooms(w).pipeline.image_input.size(), QSize(20, 10));
    EXPECT_TRUE(vel::rooms(w).browser.photo_next(step_without_composing));
    EXPECT_TRUE(vel::rooms(w).browser.photo_next(step_without_composing));
    EXPECT_EQ(vel::rooms(w).pipeline.editing.loaded_photo_path(), a);  // wrapped
    EXPECT_TRUE(vel::rooms(w).browser.photo_prev(step_without_composing));
    EXPECT_EQ(vel::rooms(w).pipeline.editing.loaded_photo_path(), c);  // wrapped back
    EXPECT_EQ(vel::rooms(w).editing.photo_path(), c);
    EXPECT_TRUE(boxes.boxes.empty());

    // a.png turns unreadable: Cancel keeps c current, path field included,
    // so that no edit of c ends up in a's side file.
    const QString side_a = QDir(folder->path()).absoluteFilePath("a.brush");
    const QByteArray side_a_before = contents_of(side_a);
    overwrite(a, "broken");
    EXPECT_FALSE(vel::rooms(w).browser.photo_next(step_without_composing));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(vel::rooms(w).pipeline.editing.loaded_photo_path(), c);
    EXPECT_EQ(vel::rooms(w).editing.photo_path(), c);
    EXPECT_EQ(vel::rooms(w).pipeline.image_input.size(), QSize(30, 30));
    // An edit gives the save something to write. Had the path moved on to a, the save would change
    // a.brush; instead that file must keep its bytes and c.brush must appear.
    test_support::paint_brush_pixel(vel::rooms(w).pipeline);
    vel::rooms(w).side_files.save_brush(QString(), true);
    EXPECT_EQ(contents_of(side_a), side_a_before);
    EXPECT_TRUE(QFileInfo::exists(QDir(folder->path()).absoluteFilePath("c.brush")));
}

// With one photo in the folder a step wraps to that same photo and succeeds. Once it is deleted
// nothing is left to step to: Retry looks at the folder again, Cancel makes the step return false.
TEST_F(PhotoLoading, EmptyFolderAsksRetryOrCancel)
{
    MainWindow& w = window();
    const QString only = write_photo("only.png");
    vel::rooms(w).browser.load_photo(only, vel::photo_load::with_brush);
    EXPECT_TRUE(vel::rooms(w).browser.photo_next(step_without_composing));  // the only photo again
    EXPECT_EQ(vel::rooms(w).pipeline.editing.loaded_photo_path(), only);

    QFile::remove(only);
    zev::message_box_recorder boxes({QMessageBox::Retry, QMessageBox::Cancel});
    EXPECT_FALSE(vel::rooms(w).browser.photo_next(step_without_composing));
    ASSERT_EQ(boxes.boxes.size(), 2u);
    const QString shown = folder->path() + "/";
    EXPECT_EQ(boxes.boxes[0].title, "Error: Empty directory: " + shown);
    EXPECT_EQ(boxes.boxes[0].text, "Can't step through a directory that is empty or can't be reached:\n\"" + shown +
                                       "\"\nDoes it still exist? Is the drive plugged in / reachable?");
    EXPECT_FALSE(vel::rooms(w).browser.mask_next(vel::full_folder_step));
}
}  // namespace

namespace
{
// Photos that differ only in their extension have one side-file name and one
// set of output names: opening or stepping to one of them says so in the log.
TEST_F(PhotoLoading, PhotosSharingANameStemAreNamedInAWarning)
{
    MainWindow& w = window();
    const QString jpeg = write_photo("IMG_1.jpg");
    const QString png = write_photo("IMG_1.png");
    const QString other = write_photo("z.png");
    // IMG_10 begins with IMG_1 but is another stem, so it must not count as a sharer.
    write_photo("IMG_10.png");
    // Counts the messages that hold the warning's words and both paths in quotes, in either order.
    // A result of 1 also rules out the same warning being given twice.
    const auto warnings_naming = [](const wire::message_capture& capture, const QString& a, const QString& b) {
        int count = 0;
        for (const QString& message : capture.messages())
            if (message.contains("have one side-file name") && message.contains("'" + a + "'") &&
                message.contains("'" + b + "'"))
                ++count;
        return count;
    };
    {
        // Each block has a capture of its own, so a count covers one load or step and no messages
        // from the one before.
        wire::message_capture capture;
        vel::rooms(w).browser.load_photo(other, vel::photo_load_steps());
        EXPECT_EQ(warnings_naming(capture, other, png), 0);
        EXPECT_FALSE(capture.messages().join("\n").contains("have one side-file name"));
    }
    {
        wire::message_capture capture;
        vel::rooms(w).browser.load_photo(jpeg, vel::photo_load_steps());
        EXPECT_EQ(warnings_naming(capture, jpeg, png), 1) << capture.messages().join("\n").toStdString();
    }
    {
        wire::message_capture capture;
        ASSERT_TRUE(vel::rooms(w).browser.photo_next(vel::folder_step::read_photo));
        // Makes sure that the step went from the JPEG to the PNG beside it; otherwise the warning
        // looked for next would concern other photos.
        ASSERT_EQ(vel::rooms(w).editing.photo_path(), png);
        EXPECT_EQ(warnings_naming(capture, png, jpeg), 1) << capture.messages().join("\n").toStdString();
    }
}
}  // namespace

namespace
{
// A person opens a photo whose side file lies on a drive whose looks stall,
// or leaves a photo with edits whose side file has come to lie there: the
// looks at the side file are asked beside the window, whose timers go on;
// the photo opens without its side file, or stays with its edits after the
// box that says its side file could not be written (Cancel).
TEST_F(PhotoLoading, OpeningOrLeavingAPhotoWhoseSideFileStallsNeverHoldsTheWindow)
{
    struct row
    {
        const char* road;
        bool leaving;
    };
    for (const row& r : {row{"opening", false}, row{"leaving with edits", true}})
    {
        SCOPED_TRACE(r.road);
        test_support::stalled_mount disk("stalled.brush", 64, 20, test_support::stalling_call::look);
        if (!disk.unavailable().empty())
            GTEST_SKIP() << "No stalled file can be made: " << disk.unavailable();
        MainWindow& w = window();
        // Both rows run in the same folder, so the number keeps their files apart: a0 and b0 for
        // opening, a1 and b1 for leaving.
        const QString a = write_photo(QStringLiteral("a%1.png").arg(int(r.leaving)), QSize(40, 30));
        write_photo(QStringLiteral("b%1.png").arg(int(r.leaving)), QSize(20, 10));
        const QString side_file = vel::brush_side_file(a);
        // The photo is loaded and edited before the link below exists, so in this row the stall is
        // met only on leaving. The painted pixel is what makes the step write a side file.
        if (r.leaving)
        {
            vel::rooms(w).browser.load_photo(a, vel::photo_load::with_brush);
            ASSERT_EQ(vel::rooms(w).editing.photo_path(), a);
            // QFile::link does not replace an existing file, so any side file already there has to
            // go first.
            QFile::remove(side_file);
            test_support::paint_brush_pixel(vel::rooms(w).pipeline);
        }
        // The side file's name now leads to the stalled file, so a look that follows the link
        // stalls.
        ASSERT_TRUE(QFile::link(disk.path(), side_file));
        test_support::warm_exiftool_writer();
        const int seconds_before = vel::set_outside_read_seconds(test_support::stall_deadline_seconds);
        bool turned_while_stalled = false;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            // Stricter than counting ticks: a turn counts only after a look has stalled and while
            // the safety net has not stepped in, so turns before the stall prove nothing.
            if (disk.stalled_reads() > 0 && !disk.released_by_safety_net())
                turned_while_stalled = true;
        });
        timer.start(5);

        zev::message_box_recorder boxes({QMessageBox::Cancel});
        if (r.leaving)
            EXPECT_FALSE(vel::rooms(w).browser.photo_next(step_without_composing));
        else
            vel::rooms(w).browser.load_photo(a, vel::photo_load::with_brush);
        timer.stop();
        vel::set_outside_read_seconds(seconds_before);

        EXPECT_GE(disk.stalled_reads(), 1) << "the side file was never looked at";
        EXPECT_FALSE(disk.released_by_safety_net()) << "the window waited for the stalled side file";
        EXPECT_TRUE(turned_while_stalled) << "the window stood still while the side file was looked at";
        // One check serves both rows: a was opened in the first and was not left in the second.
        // The size of 40 x 30 rules out b, which is 20 x 10.
        EXPECT_EQ(vel::rooms(w).editing.photo_path(), a);
        EXPECT_EQ(vel::rooms(w).pipeline.image_input.size(), QSize(40, 30));
        if (r.leaving)
        {
            ASSERT_EQ(boxes.boxes.size(), 1u);
            EXPECT_TRUE(boxes.boxes[0].text.contains(side_file)) << boxes.boxes[0].text.toStdString();
            // The painted pixel still counts as unsaved, so the failed write has not been taken
            // for a good one.
            EXPECT_TRUE(vel::rooms(w).pipeline.document.planes_changed()) << "the edits were dropped";
        }
        else
            EXPECT_TRUE(boxes.boxes.empty());
        // This removes the link and not the file it points to, so the next row does not find a
        // leftover link in the shared folder.
        QFile::remove(side_file);
    }
}
}  // namespace
