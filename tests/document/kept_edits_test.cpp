// A stop from outside (TERM, INT, HUP) while the side file cannot be written:
// the edits are kept in the user's data folder, named after the photo and its
// picture's fingerprint, the program's exit status says they are not in
// their side file, and the next open of that picture offers them. And the
// side file's failure box says when its drive is full.
#include <chrono>
#include <csignal>
#include <functional>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeySequence>
#include <QMessageBox>
#include <QTimer>

#include "browsing_fixture.h"
#include "enter_at_every_box.h"
#include "src/document/recovered_edits.h"
#include "src/document/wait_beside.h"
#include "src/window/window_environment.h"
#include "tests/support/photo_panel_widgets.h"
#include "tests/support/small_disk.h"
#include "tests/support/exiftool_warm.h"
#include "tests/support/held_side_file_write.h"
#include "tests/support/stalled_mount.h"
#include "toolkit/core/path_aside.h"
#include "toolkit/files/image_save.h"
#include "toolkit/image/decoder_client.h"
#include "toolkit/metadata/exiftool.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/decoder_wait_box.h"
#include "toolkit/widgets/message_box_responder.h"
#include "wire_fixture.h"
#include "tests/support/file_bytes.h"
#include "tests/support/real_edits.h"
#include "tests/support/window_rooms.h"

namespace
{
// How the side file comes to be unwritable: its drive fills up, or the tag
// tool fails for files of the photo's folder (the kept edits' folder is
// elsewhere and written as usual). Set up after the photo's first side file
// was written; the drive gets room again with give_room.
struct unwritable
{
    const char* name;
    bool full_drive;
};
const unwritable ways[] = {{"full drive", true}, {"tag tool fails there", false}};

class KeptEdits : public BrowsingTest
{
protected:
    void SetUp() override
    {
        BrowsingTest::SetUp();
        vel::forget_edits_outside_side_file();
        QDir(vel::recovered_edits_folder()).removeRecursively();
        vel::main_window_environment().quit_application = [this] { ++quits; };
    }
    void TearDown() override
    {
        zev::set_tag_writer({});
        zev::message_box::set_responder({});
        vel::forget_edits_outside_side_file();
        disk.reset();
        BrowsingTest::TearDown();
    }

    // card/a.png current with its side file written, then a stroke on it,
    // and its side file made unwritable the given way. False when the way
    // cannot be set up here (no right to mount a drive).
    bool edited_photo_on(MainWindow& w, const unwritable& way)
    {
        card = QDir(folder->path()).absoluteFilePath(QStringLiteral("card"));
        QDir().mkpath(card);
        if (way.full_drive)
        {
            disk = std::make_unique<test_support::small_disk>(card, 1024 * 1024);
            if (!disk->mounted())
                return false;
        }
        a = card + "/a.png";
        b = card + "/b.png";
        QImage photo(40, 30, QImage::Format_RGB32);
        photo.fill(QColor(200, 50, 50));
        EXPECT_TRUE(photo.save(a, "PNG"));
        photo.fill(QColor(20, 200, 50));
        EXPECT_TRUE(photo.save(b, "PNG"));
        vel::rooms(w).browser.load_photo(a, vel::photo_load::with_brush);
        EXPECT_TRUE(vel::rooms(w).side_files.save_brush(QString(), true));
        side_file = card + "/a.brush";
        before = contents_of(side_file);
        EXPECT_FALSE(before.isEmpty());
        test_support::paint_brush(vel::rooms(w).pipeline, [&](vel::plane& brush) { brush.impl.data[0][0] = 250; });
        if (way.full_drive)
            EXPECT_TRUE(disk->fill_leaving(card + "/filler", 0));
        else
            zev::set_tag_writer([this](const QString& path, const exif_tag_map& tags) {
                return path.startsWith(card + "/") ? false : zev::exiftool::write_tags(path, tags);
            });
        return true;
    }
    void give_room()
    {
        QFile::remove(card + "/filler");
        zev::set_tag_writer({});
    }

    // A window made after another starts without the other's photo.
    std::unique_ptr<MainWindow> fresh_window()
    {
        const auto settings = store();
        settings->clear();
        settings->sync();
        return make_window();
    }

    // a.png edited and the program stopped while its side file could not be
    // written: the kept edits' file, its side file writable again. The store
    // remembers a.png as the last photo.
    QString kept_edits_of_a_stopped_window()
    {
        auto stopped = fresh_window();
        if (!edited_photo_on(*stopped, ways[1]))
            return QString();
        stopped->show();
        stopped->close_on_stop(SIGTERM);
        zev::message_box::set_responder({});
        const QString kept = vel::find_recovered_edits(vel::rooms(*stopped).photo_file.read_fingerprint_of(a));
        stopped.reset();
        give_room();
        return kept;
    }

    int quits = 0;
    std::unique_ptr<test_support::small_disk> disk;
    QString card, a, b, side_file;
    QByteArray before;
};

TEST_F(KeptEdits, AStopKeepsEditsTheSideFileCannotTakeAndEndsWithAStatusThatSaysSo)
{
    for (const unwritable& way : ways)
    {
        SCOPED_TRACE(way.name);
        vel::forget_edits_outside_side_file();
        auto own = fresh_window();
        MainWindow& w = *own;
        if (!edited_photo_on(w, way))
        {
            own.reset();
            disk.reset();
            continue;
        }
        const QString fingerprint = vel::rooms(w).photo_file.read_fingerprint_of(a);
        ASSERT_FALSE(fingerprint.isEmpty());
        w.show();
        wire::message_capture capture;
        w.close_on_stop(SIGTERM);
        zev::message_box::set_responder({});

        EXPECT_FALSE(w.isVisible()) << "a stop closes the window whatever the side file says";
        EXPECT_EQ(quits, 1);
        EXPECT_FALSE(capture.contains("MessageBox")) << "nobody is asked at a stop: "
                                                     << capture.messages().join('\n').toStdString();
        EXPECT_EQ(contents_of(side_file), before) << "the side file stays as it was";
        const QString kept = vel::find_recovered_edits(fingerprint);
        ASSERT_FALSE(kept.isEmpty()) << capture.messages().join('\n').toStdString();
        EXPECT_EQ(QFileInfo(kept).absolutePath(),
                  QDir(qEnvironmentVariable("XDG_DATA_HOME")).absoluteFilePath("Kestrune/Veltrim/unsaved"));
        EXPECT_TRUE(QFileInfo(kept).fileName().startsWith("a.png-" + fingerprint + "-at-"))
            << kept.toStdString();
        EXPECT_TRUE(QFileInfo(kept).fileName().endsWith(".brush")) << kept.toStdString();
        EXPECT_EQ(QImage(kept).pixelColor(0, 0).red(), 250) << "the stroke is in the kept edits";
        EXPECT_TRUE(capture.contains("they were kept in \"" + kept + "\""))
            << capture.messages().join('\n').toStdString();
        EXPECT_EQ(vel::exit_status_for_edits(), vel::edits_outside_side_file_status);
        own.reset();
        EXPECT_EQ(contents_of(side_file), before) << "the window's end does not try again";
        give_room();
        disk.reset();
        QDir(card).removeRecursively();
        QDir(vel::recovered_edits_folder()).removeRecursively();
        quits = 0;
    }
}

// A stop while the photo's drive does not answer the making of the side
// file's temporary: the making is given up after the close's grace, and the
// edits are kept on the user's own drive, which answers, not given up with
// the stuck one.
TEST_F(KeptEdits, AStopWhileThePhotosDriveDoesNotAnswerKeepsTheEditsOnTheUsersOwnDrive)
{
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(QColor(200, 50, 50));
    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG"));
    test_support::stalled_mount share("a.png", 0, 60, test_support::stalling_call::create, png.toStdString());
    if (!share.unavailable().empty())
        GTEST_SKIP() << "No stalled share can be made: " << share.unavailable();
    const QString photo = share.path();
    test_support::warm_exiftool_writer();
    // The drive's deadline well past the close's wait for a write's step:
    // the close is what ends the stalled write, unless the write's thread
    // is starved past that deadline too.
    const int deadline = test_support::stall_deadline_seconds + zev::closing_write_grace_milliseconds / 1000;
    const int seconds_before = vel::set_outside_read_seconds(deadline);
    auto own = fresh_window();
    MainWindow& w = *own;
    vel::rooms(w).browser.load_photo(photo, vel::photo_load::with_brush);
    ASSERT_EQ(vel::rooms(w).editing.photo_path(), photo);
    const QString fingerprint = vel::rooms(w).photo_file.read_fingerprint_of(photo);
    ASSERT_FALSE(fingerprint.isEmpty());
    test_support::paint_brush(vel::rooms(w).pipeline, [&](vel::plane& brush) { brush.impl.data[0][0] = 250; });
    w.show();

    wire::message_capture capture;
    const auto stopped = std::chrono::steady_clock::now();
    w.close_on_stop(SIGTERM);
    zev::message_box::set_responder({});
    const auto took = std::chrono::steady_clock::now() - stopped;

    EXPECT_FALSE(w.isVisible());
    EXPECT_GE(share.stalled_reads(), 1) << "the side file's making reached the stuck drive";
    const QString kept = vel::find_recovered_edits(fingerprint);
    ASSERT_FALSE(kept.isEmpty()) << capture.messages().join('\n').toStdString();
    EXPECT_EQ(QImage(kept).pixelColor(0, 0).red(), 250) << "the stroke is in the kept edits";
    EXPECT_TRUE(capture.contains("they were kept in \"" + kept + "\""))
        << capture.messages().join('\n').toStdString();
    EXPECT_FALSE(capture.contains("are lost")) << capture.messages().join('\n').toStdString();
    // The reason told is what ended the wait for the write: the close's
    // short wait, or, where the window's wait for the write reached the
    // drive's deadline first (its log says so), that deadline. Only one is
    // told, and no photo stays open.
    const QString closing_why = "the program is closing and did not wait longer for the drive";
    const QString deadline_why = QString("did not answer within %1 s").arg(deadline);
    const bool deadline_first = capture.contains(QString("Waited %1.0 s for: Writing \"a.brush\"").arg(deadline));
    EXPECT_EQ(capture.contains(closing_why), !deadline_first) << capture.messages().join('\n').toStdString();
    EXPECT_EQ(capture.contains(deadline_why), deadline_first) << capture.messages().join('\n').toStdString();
    EXPECT_FALSE(capture.contains("the photo stays open")) << capture.messages().join('\n').toStdString();
    EXPECT_EQ(vel::exit_status_for_edits(), vel::edits_outside_side_file_status);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(took).count(), 20)
        << "the stop waits the grace, not the drive";
    own.reset();
    vel::set_outside_read_seconds(seconds_before);
    EXPECT_FALSE(share.released_by_safety_net());
}

// A stop while the side file cannot be written, and the kept edits' own
// write slow: it shows its box (held at its end until the box shows), which
// the stop does not answer; the keep is waited for, the stroke is kept, and
// nothing is told as lost.
TEST_F(KeptEdits, AStopWaitsForASlowWriteOfTheKeptEditsAndKeepsThem)
{
    auto own = fresh_window();
    MainWindow& w = *own;
    ASSERT_TRUE(edited_photo_on(w, ways[1]));
    const QString fingerprint = vel::rooms(w).photo_file.read_fingerprint_of(a);
    ASSERT_FALSE(fingerprint.isEmpty());
    const QString kept_folder = QDir(vel::recovered_edits_folder()).absolutePath();
    test_support::held_side_file_write keeping(
        [kept_folder](const QString& placed) { return QFileInfo(placed).absolutePath() == kept_folder; });
    // The write's box shows as for a user; nothing else is asked at a stop.
    const zev::decoder::wait_display_maker display_before = zev::decoder::set_wait_display(zev::decoder_wait_box::make);
    zev::message_box::set_responder([](zev::message_box& box) {
        return box.windowTitle() == QStringLiteral("Saving") ? zev::message_box::runs_as_usual : -1;
    });
    bool box_shown = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* shown : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(shown);
                box != nullptr && box->isVisible() && box->windowTitle() == QStringLiteral("Saving") &&
                keeping.reached())
            {
                box_shown = true;
                keeping.let_go();
            }
    });
    watch.start(10);
    w.show();
    wire::message_capture capture;
    w.close_on_stop(SIGTERM);
    watch.stop();
    keeping.let_go();
    zev::message_box::set_responder({});
    zev::decoder::set_wait_display(display_before);
    const QString log = capture.messages().join('\n');

    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(box_shown) << "the kept edits' write showed its box\n" << log.toStdString();
    const QString kept = vel::find_recovered_edits(fingerprint);
    ASSERT_FALSE(kept.isEmpty()) << log.toStdString();
    EXPECT_EQ(QImage(kept).pixelColor(0, 0).red(), 250) << "the stroke is in the kept edits";
    EXPECT_TRUE(log.contains("they were kept in \"" + kept + "\"")) << log.toStdString();
    EXPECT_FALSE(log.contains("are lost")) << log.toStdString();
    EXPECT_FALSE(log.contains("did not end in time")) << log.toStdString();
    EXPECT_EQ(vel::exit_status_for_edits(), vel::edits_outside_side_file_status);
}

// The next open of the picture asks: "Use them" shows the kept edits as the
// photo's unsaved edits, and leaving the photo writes them to its side file
// (the kept file then goes); "Leave them" shows the side file's state and
// keeps the kept file, asked about once a session: again in the next one.
TEST_F(KeptEdits, TheNextOpenOfThePictureOffersTheKeptEdits)
{
    struct row
    {
        const char* name;
        int answer;
        bool used;
        bool by_step;  // the photo is reached by a step from the next one
    };
    const row rows[] = {{"use them", QMessageBox::Yes, true, false},
                        {"leave them", QMessageBox::No, false, false},
                        {"use them, reached by a step", QMessageBox::Yes, true, true}};
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        const QString kept = kept_edits_of_a_stopped_window();
        ASSERT_FALSE(kept.isEmpty());

        auto own = fresh_window();
        MainWindow& w = *own;
        {
            zev::message_box_recorder boxes({r.answer});
            if (r.by_step)
            {
                vel::rooms(w).browser.load_photo(b, vel::photo_load::with_brush);
                click_previous_photo(w);
                ASSERT_EQ(vel::rooms(w).editing.photo_path(), a);
            }
            else
                vel::rooms(w).browser.load_photo(a, vel::photo_load::with_brush);
            ASSERT_EQ(boxes.boxes.size(), 1u);
            EXPECT_EQ(boxes.boxes[0].title, "Kept edits: a.png");
            EXPECT_TRUE(boxes.boxes[0].text.contains(kept)) << boxes.boxes[0].text.toStdString();
            EXPECT_EQ(boxes.boxes[0].buttons, QMessageBox::Yes | QMessageBox::No);
            EXPECT_EQ(boxes.boxes[0].default_button, QMessageBox::Yes);
            EXPECT_EQ(boxes.boxes[0].button_texts[QMessageBox::Yes], "&Use them");
            EXPECT_EQ(boxes.boxes[0].button_texts[QMessageBox::No], "&Leave them");
            // Each answer has a key of its own (Alt+U, Alt+L).
            EXPECT_EQ(QKeySequence::mnemonic(boxes.boxes[0].button_texts[QMessageBox::Yes]),
                      QKeySequence(Qt::ALT | Qt::Key_U));
            EXPECT_EQ(QKeySequence::mnemonic(boxes.boxes[0].button_texts[QMessageBox::No]),
                      QKeySequence(Qt::ALT | Qt::Key_L));
        }
        EXPECT_EQ(vel::rooms(w).pipeline.document.brush().impl.data[0][0] == 250, r.used);
        EXPECT_EQ(vel::rooms(w).pipeline.document.planes_changed(), r.used);
        EXPECT_EQ(vel::rooms(w).editing.value_changes().changed(), r.used);
        {
            zev::message_box_recorder boxes;
            click_next_photo(w);
            EXPECT_EQ(vel::rooms(w).editing.photo_path(), b);
            click_next_photo(w);
            EXPECT_EQ(vel::rooms(w).editing.photo_path(), a);
            EXPECT_TRUE(boxes.boxes.empty()) << "asked once a session: " << boxes.boxes[0].title.toStdString();
        }
        EXPECT_EQ(QImage(side_file).pixelColor(0, 0).red() == 250, r.used);
        if (!r.used)
        {
            EXPECT_EQ(contents_of(side_file), before);
        }
        EXPECT_EQ(QFileInfo::exists(kept), !r.used) << "the kept edits go once the side file holds them";
        own.reset();
        if (!r.used)
        {
            auto next_run = fresh_window();
            zev::message_box_recorder again({QMessageBox::No});
            vel::rooms(*next_run).browser.load_photo(a, vel::photo_load::with_brush);
            EXPECT_EQ(again.boxes.size(), 1u) << "left, they are asked about again once the program starts again";
        }
        QDir(card).removeRecursively();
        QDir(vel::recovered_edits_folder()).removeRecursively();
    }
}

// The picture opened while the window is being made (named on the command
// line, or the last photo reopened): kept edits taken up then are unsaved
// edits all the same, so leaving the photo writes their planes over the side
// file it already has, and only then does the kept file go.
TEST_F(KeptEdits, KeptEditsTakenUpAtStartUpReachTheSideFileItAlreadyHas)
{
    struct row
    {
        const char* name;
        bool reopened;  // else named on the command line
    };
    const row rows[] = {{"named on the command line", false}, {"last photo reopened", true}};
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        QString kept;
        {
            auto stopped = fresh_window();
            ASSERT_TRUE(edited_photo_on(*stopped, ways[1]));
            stopped->show();
            stopped->close_on_stop(SIGTERM);
            zev::message_box::set_responder({});
            kept = vel::find_recovered_edits(vel::rooms(*stopped).photo_file.read_fingerprint_of(a));
            ASSERT_FALSE(kept.isEmpty());
        }
        give_room();
        ASSERT_NE(QImage(side_file).pixelColor(0, 0).red(), 250) << "the side file holds the state before the stroke";

        const auto settings = store();
        settings->clear();
        if (r.reopened)
        {
            settings->setValue("settings_reopen", true);
            settings->setValue("settings_file_last_photo", a);
        }
        else
            set_arguments({QStringLiteral("veltrim"), a});
        settings->sync();
        std::unique_ptr<MainWindow> own;
        {
            zev::message_box_recorder boxes({QMessageBox::Yes});
            own = make_window();
            ASSERT_EQ(boxes.boxes.size(), 1u);
            EXPECT_EQ(boxes.boxes[0].title, "Kept edits: a.png");
        }
        MainWindow& w = *own;
        EXPECT_EQ(vel::rooms(w).editing.photo_path(), a);
        EXPECT_EQ(vel::rooms(w).pipeline.document.brush().impl.data[0][0], 250);
        // The reopening writes the side file at once; the command line's
        // photo keeps them unsaved until it is left.
        EXPECT_TRUE(w.has_unsaved_edits() || QImage(side_file).pixelColor(0, 0).red() == 250)
            << "the kept edits are neither unsaved edits of the photo nor in its side file";
        {
            zev::message_box_recorder boxes;
            click_next_photo(w);
            EXPECT_EQ(vel::rooms(w).editing.photo_path(), b);
            EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].title.toStdString();
        }
        EXPECT_EQ(QImage(side_file).pixelColor(0, 0).red(), 250) << "the kept stroke is in the side file";
        EXPECT_FALSE(QFileInfo::exists(kept)) << "the kept edits go once the side file holds them";
        own.reset();
        set_arguments({QStringLiteral("veltrim")});
        QDir(card).removeRecursively();
        QDir(vel::recovered_edits_folder()).removeRecursively();
    }
}

// The kept edits are the picture's: the same bytes under another name are
// offered them, and the box names the photo they were made on beside the
// one open now.
TEST_F(KeptEdits, TheKeptEditsBoxNamesThePhotoTheEditsWereMadeOn)
{
    const QString kept = kept_edits_of_a_stopped_window();
    ASSERT_FALSE(kept.isEmpty());
    const QString cloud = card + "/Cloud.png";
    ASSERT_TRUE(QFile::copy(a, cloud));
    auto own = fresh_window();
    {
        zev::message_box_recorder boxes({QMessageBox::No});
        vel::rooms(*own).browser.load_photo(cloud, vel::photo_load::with_brush);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].title, "Kept edits: a.png");
        EXPECT_TRUE(boxes.boxes[0].text.contains("Edits made on \"a.png\"")) << boxes.boxes[0].text.toStdString();
        EXPECT_TRUE(boxes.boxes[0].text.contains("now open as \"" + cloud + "\""))
            << boxes.boxes[0].text.toStdString();
    }
    own.reset();
    QDir(card).removeRecursively();
}

// At start the last run's photo opens again and offers its kept edits; a
// person pressing Enter takes them. They are the photo's unsaved edits: a
// photo named on the command line opens after it once they are in its side
// file, and without one the next step writes them there. When its side file
// still cannot be written, the photo stays with its edits and a box says why
// the named photo was not opened.
TEST_F(KeptEdits, AtStartTheReopenedPhotosKeptEditsAreUnsavedEditsAndTheNamedPhotoStillOpens)
{
    struct row
    {
        const char* name;
        bool photo_named;
        bool side_file_writable;
    };
    const row rows[] = {{"a photo named", true, true},
                        {"no photo named, then a step", false, true},
                        {"a photo named, side file still unwritable", true, false}};
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        const QString kept = kept_edits_of_a_stopped_window();
        ASSERT_FALSE(kept.isEmpty());
        ASSERT_EQ(store()->value("settings_file_last_photo").toString(), a);
        if (!r.side_file_writable)
            zev::set_tag_writer([this](const QString& path, const exif_tag_map& tags) {
                return path.startsWith(card + "/") ? false : zev::exiftool::write_tags(path, tags);
            });
        set_arguments(r.photo_named ? QStringList{"veltrim", b} : QStringList{"veltrim"});
        std::unique_ptr<MainWindow> own;
        {
            enter_at_every_box enter;
            own = make_window();
            ASSERT_FALSE(enter.titles.isEmpty());
            EXPECT_EQ(enter.titles.first(), "Kept edits: a.png");
            EXPECT_TRUE(enter.over_shown_window.front()) << "the box stands over the window, not alone";
            EXPECT_LE(enter.titles.size(), 6) << enter.titles.join(" / ").toStdString();
            if (!r.side_file_writable)
            {
                EXPECT_EQ(enter.titles.last(), "Not opened: b.png") << enter.titles.join(" / ").toStdString();
                EXPECT_TRUE(enter.texts.last().contains(b)) << enter.texts.last().toStdString();
                EXPECT_TRUE(enter.texts.last().contains(a)) << enter.texts.last().toStdString();
            }
        }
        MainWindow& w = *own;
        if (r.photo_named && r.side_file_writable)
        {
            EXPECT_EQ(vel::rooms(w).editing.photo_path(), b) << "the photo named on the command line opens";
        }
        else
        {
            EXPECT_EQ(vel::rooms(w).editing.photo_path(), a);
            EXPECT_TRUE(vel::rooms(w).pipeline.document.planes_changed()) << "the kept edits taken are unsaved edits";
            EXPECT_EQ(vel::rooms(w).pipeline.document.brush().impl.data[0][0], 250);
        }
        if (!r.photo_named)
        {
            enter_at_every_box enter;
            click_next_photo(w);
            EXPECT_EQ(vel::rooms(w).editing.photo_path(), b);
            EXPECT_TRUE(enter.titles.isEmpty()) << enter.titles.join(" / ").toStdString();
        }
        EXPECT_EQ(QImage(side_file).pixelColor(0, 0).red() == 250, r.side_file_writable)
            << "the side file holds the kept edits once the photo was left";
        EXPECT_EQ(QFileInfo::exists(kept), !r.side_file_writable)
            << "the kept file goes only once the side file holds its edits";
        give_room();
        vel::rooms(w).pipeline.document.mark_stored();
        own.reset();
        QDir(card).removeRecursively();
        QDir(vel::recovered_edits_folder()).removeRecursively();
    }
}

// How the photo comes to be no longer at its path while it is shown: its
// folder moved away with an empty folder left at its place, or its card (a
// small drive of the test's own) unmounted, which leaves the mount point.
struct gone_way
{
    const char* name;
    bool unmounted;
};
const gone_way gone_ways[] = {{"folder moved away", false}, {"card unmounted", true}};

// Everything in the folder, hidden files included.
QStringList everything_in(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

class GonePhoto : public KeptEdits
{
protected:
    // card/a.png current with a stroke on it, and then no longer at its
    // path the given way; the empty folder card stays. False when the way
    // cannot be set up here (no right to mount a drive).
    bool edited_photo_gone(MainWindow& w, const gone_way& way)
    {
        card = QDir(folder->path()).absoluteFilePath(QStringLiteral("card"));
        QDir().mkpath(card);
        if (way.unmounted)
        {
            disk = std::make_unique<test_support::small_disk>(card, 4 * 1024 * 1024);
            if (!disk->mounted())
                return false;
        }
        a = card + "/a.png";
        b = card + "/b.png";
        side_file = card + "/a.brush";
        QImage photo(40, 30, QImage::Format_RGB32);
        photo.fill(QColor(200, 50, 50));
        EXPECT_TRUE(photo.save(a, "PNG"));
        photo.fill(QColor(20, 200, 50));
        EXPECT_TRUE(photo.save(b, "PNG"));
        vel::rooms(w).browser.load_photo(a, vel::photo_load::with_brush);
        EXPECT_EQ(vel::rooms(w).editing.photo_path(), a);
        test_support::paint_brush(vel::rooms(w).pipeline, [&](vel::plane& brush) { brush.impl.data[0][0] = 250; });
        if (way.unmounted)
            disk.reset();
        else
        {
            EXPECT_TRUE(QDir().rename(card, card + "-away"));
            EXPECT_TRUE(QDir().mkpath(card));
        }
        EXPECT_TRUE(everything_in(card).isEmpty());
        return true;
    }
    void clean_up()
    {
        disk.reset();
        QDir(card).removeRecursively();
        QDir(card + "-away").removeRecursively();
        QDir(vel::recovered_edits_folder()).removeRecursively();
        vel::forget_edits_outside_side_file();
        quits = 0;
    }
};

// A stop while the photo is no longer at its path: nothing is written where
// it was (the empty mount point of a removed card lies on the disk beneath),
// the edits are kept aside as for any side file that cannot be written, and
// the exit status says so.
TEST_F(GonePhoto, AStopKeepsTheEditsAsideAndWritesNothingWhereThePhotoWas)
{
    for (const gone_way& way : gone_ways)
    {
        SCOPED_TRACE(way.name);
        auto own = fresh_window();
        MainWindow& w = *own;
        if (!edited_photo_gone(w, way))
        {
            own.reset();
            clean_up();
            continue;
        }
        const QString fingerprint = vel::rooms(w).photo_file.read_fingerprint_of(a);
        ASSERT_FALSE(fingerprint.isEmpty());
        w.show();
        wire::message_capture capture;
        w.close_on_stop(SIGTERM);
        zev::message_box::set_responder({});

        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(quits, 1);
        EXPECT_FALSE(capture.contains("MessageBox")) << capture.messages().join('\n').toStdString();
        EXPECT_TRUE(everything_in(card).isEmpty()) << everything_in(card).join(' ').toStdString();
        const QString kept = vel::find_recovered_edits(fingerprint);
        ASSERT_FALSE(kept.isEmpty()) << capture.messages().join('\n').toStdString();
        EXPECT_EQ(QImage(kept).pixelColor(0, 0).red(), 250) << "the stroke is in the kept edits";
        EXPECT_TRUE(capture.contains("they were kept in \"" + kept + "\""))
            << capture.messages().join('\n').toStdString();
        EXPECT_TRUE(capture.contains("the photo is no longer at \"" + a + "\""))
            << capture.messages().join('\n').toStdString();
        EXPECT_EQ(vel::exit_status_for_edits(), vel::edits_outside_side_file_status);
        own.reset();
        EXPECT_TRUE(everything_in(card).isEmpty()) << "the window's end writes nothing there either";
        clean_up();
    }
}

// The kept edits are written to the drive and tagged there, never through
// the tag tool's read of the bytes from memory, the road a side file takes:
// where that road fails, the copy kept because of it must not. Whether the
// road can be taken is checked on its first use; it is not looked at here.
TEST_F(GonePhoto, TheKeptEditsNeverTakeTheRoadFromMemory)
{
    ASSERT_TRUE(zev::tags_written_with_the_bytes());
    int road_checks = 0;
    zev::exiftool::set_memory_road_check([&road_checks](const QString&, int) {
        ++road_checks;
        return true;
    });
    struct restore_check
    {
        ~restore_check() { zev::exiftool::set_memory_road_check({}); }
    } restore;
    auto own = fresh_window();
    MainWindow& w = *own;
    ASSERT_TRUE(edited_photo_gone(w, gone_ways[0]));
    const QString fingerprint = vel::rooms(w).photo_file.read_fingerprint_of(a);
    w.show();
    w.close_on_stop(SIGTERM);
    zev::message_box::set_responder({});

    const QString kept = vel::find_recovered_edits(fingerprint);
    ASSERT_FALSE(kept.isEmpty());
    EXPECT_EQ(QImage(kept).pixelColor(0, 0).red(), 250) << "the stroke is in the kept edits";
    EXPECT_EQ(road_checks, 0) << "the kept edits went through the tag tool's read from memory";
    own.reset();
    clean_up();
}

// Stepping to the next photo or closing the window while the photo is no
// longer at its path: the failure box says the photo is gone, Enter retries
// once (the card may be plugged in again), and nothing is written where the
// photo was.
TEST_F(GonePhoto, LeavingThePhotoSaysItIsGoneAndWritesNothingWhereItWas)
{
    struct road
    {
        const char* name;
        std::function<void(MainWindow&)> leave;
    };
    const road roads[] = {
        {"next photo", [](MainWindow& w) { click_next_photo(w); }},
        {"window closed", [](MainWindow& w) { w.close(); }},
    };
    for (const gone_way& way : gone_ways)
        for (const road& r : roads)
        {
            SCOPED_TRACE(std::string(way.name) + ", " + r.name);
            auto own = fresh_window();
            MainWindow& w = *own;
            if (!edited_photo_gone(w, way))
            {
                own.reset();
                clean_up();
                continue;
            }
            w.show();
            {
                zev::message_box_recorder boxes({QMessageBox::Cancel});
                r.leave(w);
                ASSERT_EQ(boxes.boxes.size(), 1u);
                EXPECT_EQ(boxes.boxes[0].title, "Saving failed: " + side_file);
                EXPECT_TRUE(boxes.boxes[0].text.contains("The photo \"" + a + "\" is gone"))
                    << boxes.boxes[0].text.toStdString();
                EXPECT_EQ(boxes.boxes[0].default_button, QMessageBox::Retry);
            }
            EXPECT_EQ(vel::rooms(w).editing.photo_path(), a) << "Cancel stays on the photo with its edits";
            EXPECT_TRUE(w.isVisible());
            EXPECT_TRUE(w.has_unsaved_edits());
            EXPECT_TRUE(everything_in(card).isEmpty()) << everything_in(card).join(' ').toStdString();
            vel::rooms(w).pipeline.document.read_from(vel::read_settled::planes);
            own.reset();
            clean_up();
        }
}

// A stop on a photo shown without a fingerprint (its bytes kept changing
// while it was read; here its read identity is left without one): its
// edits are kept all the same, under a name that says they have no
// fingerprint, and the next open of a picture at that path offers them as
// made on a picture that could not be identified, Enter leaving them.
TEST_F(KeptEdits, EditsOfAnUnpinnedPhotoAreKeptAndOfferedAsOfAPictureNotIdentified)
{
    struct row
    {
        const char* name;
        int answer;
        bool used;
    };
    const row rows[] = {{"use them", QMessageBox::Yes, true}, {"leave them", QMessageBox::No, false}};
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        QString kept;
        {
            auto stopped = fresh_window();
            MainWindow& w = *stopped;
            ASSERT_TRUE(edited_photo_on(w, ways[1]));
            give_room();
            vel::picture_identity unpinned = vel::rooms(w).editing.loaded_photo_identity();
            unpinned.fingerprint.clear();
            vel::rooms(w).editing.set_loaded_photo_identity(unpinned);
            ASSERT_FALSE(vel::rooms(w).photo_file.writes_refused_why(a).isEmpty());
            w.show();
            wire::message_capture capture;
            w.close_on_stop(SIGTERM);
            zev::message_box::set_responder({});
            EXPECT_EQ(vel::exit_status_for_edits(), vel::edits_outside_side_file_status);
            EXPECT_FALSE(capture.contains("are lost")) << capture.messages().join('\n').toStdString();
            const QStringList files = QDir(vel::recovered_edits_folder()).entryList(QDir::Files);
            ASSERT_EQ(files.size(), 1) << capture.messages().join('\n').toStdString();
            EXPECT_TRUE(files[0].startsWith("a.png-unpinned-")) << files[0].toStdString();
            kept = QDir(vel::recovered_edits_folder()).absoluteFilePath(files[0]);
            EXPECT_EQ(QImage(kept).pixelColor(0, 0).red(), 250) << "the stroke is in the kept edits";
            EXPECT_TRUE(capture.contains("they were kept in \"" + kept + "\""))
                << capture.messages().join('\n').toStdString();
        }
        EXPECT_EQ(contents_of(side_file), before) << "no side file is written without a fingerprint";

        auto own = fresh_window();
        MainWindow& w = *own;
        {
            zev::message_box_recorder boxes({r.answer});
            vel::rooms(w).browser.load_photo(a, vel::photo_load::with_brush);
            ASSERT_EQ(boxes.boxes.size(), 1u);
            EXPECT_EQ(boxes.boxes[0].title, "Kept edits: a.png");
            EXPECT_TRUE(boxes.boxes[0].text.contains(kept)) << boxes.boxes[0].text.toStdString();
            EXPECT_TRUE(boxes.boxes[0].text.contains("could not be identified")) << boxes.boxes[0].text.toStdString();
            EXPECT_EQ(boxes.boxes[0].default_button, QMessageBox::No) << "they may be another picture's";
            EXPECT_EQ(boxes.boxes[0].button_texts[QMessageBox::No], "&Leave them");
        }
        EXPECT_EQ(vel::rooms(w).pipeline.document.brush().impl.data[0][0] == 250, r.used);
        EXPECT_EQ(vel::rooms(w).pipeline.document.planes_changed(), r.used);
        vel::rooms(w).pipeline.document.mark_stored();
        own.reset();
        QDir(card).removeRecursively();
        QDir(vel::recovered_edits_folder()).removeRecursively();
        vel::forget_edits_outside_side_file();
        quits = 0;
    }
}

// Leaving a photo whose side file cannot be written: the box says when the
// drive is full, and asks the usual question otherwise.
TEST_F(KeptEdits, TheSideFileFailureBoxSaysWhenTheDriveIsFull)
{
    for (const unwritable& way : ways)
    {
        SCOPED_TRACE(way.name);
        auto own = fresh_window();
        MainWindow& w = *own;
        if (!edited_photo_on(w, way))
        {
            own.reset();
            disk.reset();
            continue;
        }
        {
            zev::message_box_recorder boxes({QMessageBox::Cancel});
            click_next_photo(w);
            ASSERT_EQ(boxes.boxes.size(), 1u);
            EXPECT_EQ(boxes.boxes[0].title, "Saving failed: " + side_file);
            EXPECT_EQ(boxes.boxes[0].text.contains("There is no room on the drive for the side file"),
                      way.full_drive)
                << boxes.boxes[0].text.toStdString();
            EXPECT_EQ(boxes.boxes[0].text.contains("Is the dir writeable"), !way.full_drive)
                << boxes.boxes[0].text.toStdString();
        }
        EXPECT_EQ(vel::rooms(w).editing.photo_path(), a) << "Cancel stays";
        EXPECT_EQ(contents_of(side_file), before);
        give_room();
        vel::rooms(w).pipeline.document.read_from(vel::read_settled::planes);
        own.reset();
        disk.reset();
        QDir(card).removeRecursively();
    }
}

// A kept file is never replaced. Two stops on the full card, the first kept
// edits left (or taken up, and still unsaved) before a new stroke: both are
// kept, each in a file of its own, and the next open of the picture offers
// both, newest first.
TEST_F(KeptEdits, ASecondStopKeepsItsEditsBesideTheFirstAndBothAreOfferedNewestFirst)
{
    struct row
    {
        const char* name;
        int first_answer;  // to the offer of the first kept edits
    };
    const row rows[] = {{"first kept edits left", QMessageBox::No}, {"first kept edits taken up", QMessageBox::Yes}};
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        QString first;
        {
            auto stopped = fresh_window();
            if (!edited_photo_on(*stopped, ways[0]))
                GTEST_SKIP() << "no drive can be mounted here";
            stopped->show();
            stopped->close_on_stop(SIGTERM);
            zev::message_box::set_responder({});
            first = vel::find_recovered_edits(vel::rooms(*stopped).photo_file.read_fingerprint_of(a));
            ASSERT_FALSE(first.isEmpty());
        }
        const QByteArray first_bytes = contents_of(first);
        QString second;
        {
            auto stopped = fresh_window();
            MainWindow& w = *stopped;
            {
                zev::message_box_recorder boxes({r.first_answer});
                vel::rooms(w).browser.load_photo(a, vel::photo_load::with_brush);
                ASSERT_EQ(boxes.boxes.size(), 1u);
            }
            test_support::paint_brush(vel::rooms(w).pipeline, [&](vel::plane& brush) { brush.impl.data[0][1] = 240; });
            w.show();
            wire::message_capture capture;
            w.close_on_stop(SIGTERM);
            zev::message_box::set_responder({});
            const QStringList all = vel::find_all_recovered_edits(vel::rooms(w).photo_file.read_fingerprint_of(a));
            ASSERT_EQ(all.size(), 2) << all.join(' ').toStdString() << capture.messages().join('\n').toStdString();
            second = all[0];
            EXPECT_EQ(all[1], first) << "newest first";
            EXPECT_TRUE(capture.contains("they were kept in \"" + second + "\""))
                << capture.messages().join('\n').toStdString();
        }
        EXPECT_EQ(contents_of(first), first_bytes) << "the first kept file is not written over";
        EXPECT_EQ(QImage(first).pixelColor(0, 0).red(), 250);
        EXPECT_EQ(QImage(second).pixelColor(1, 0).red(), 240) << "the second stroke is in the second file";
        EXPECT_EQ(QImage(second).pixelColor(0, 0).red() == 250, r.first_answer == QMessageBox::Yes);

        give_room();
        auto own = fresh_window();
        {
            zev::message_box_recorder boxes({QMessageBox::No, QMessageBox::No});
            vel::rooms(*own).browser.load_photo(a, vel::photo_load::with_brush);
            ASSERT_EQ(boxes.boxes.size(), 2u);
            EXPECT_TRUE(boxes.boxes[0].text.contains(second)) << boxes.boxes[0].text.toStdString();
            EXPECT_TRUE(boxes.boxes[1].text.contains(first)) << boxes.boxes[1].text.toStdString();
        }
        EXPECT_TRUE(QFileInfo::exists(first));
        EXPECT_TRUE(QFileInfo::exists(second));
        own.reset();
        disk.reset();
        QDir(card).removeRecursively();
        QDir(vel::recovered_edits_folder()).removeRecursively();
        vel::forget_edits_outside_side_file();
        quits = 0;
    }
}

// One of the picture's kept files holds these bytes (a side file kept aside
// before kept edits took its place).
void expect_kept_aside(const QString& fingerprint, const QByteArray& bytes)
{
    const QStringList all = vel::find_all_recovered_edits(fingerprint);
    bool kept = false;
    for (const QString& file : all)
        kept = kept || contents_of(file) == bytes;
    EXPECT_TRUE(kept) << all.join(' ').toStdString();
}

// Opens the photo in the window where kept edits are offered over a side
// file with edits of its own, and answers the box: taken up on purpose, or
// with Enter (which must leave them). The box's text.
QString answer_kept_edits_offer(MainWindow& w, const QString& photo, bool take_them)
{
    QString text;
    if (take_them)
    {
        zev::message_box_recorder boxes({QMessageBox::Yes});
        vel::rooms(w).browser.load_photo(photo, vel::photo_load::with_brush);
        EXPECT_EQ(boxes.boxes.size(), 1u);
        if (boxes.boxes.empty())
            return text;
        text = boxes.boxes[0].text;
        EXPECT_EQ(boxes.boxes[0].default_button, QMessageBox::No);
    }
    else
    {
        enter_at_every_box enter;
        vel::rooms(w).browser.load_photo(photo, vel::photo_load::with_brush);
        EXPECT_EQ(enter.titles.size(), 1) << enter.titles.join(" / ").toStdString();
        if (enter.titles.isEmpty())
            return text;
        EXPECT_EQ(enter.titles[0], "Kept edits: a.png");
        text = enter.texts[0];
        EXPECT_EQ(enter.answers[0], int(QMessageBox::No)) << "Enter leaves them";
    }
    return text;
}

// Kept edits offered where the side file holds edits they may not have:
// written after they were kept, or the edits of a copy of the picture at
// another path. The box says so and Enter leaves them: the side file stays
// and so do they. Taken up all the same, the side file's edits are kept
// aside before they are written over.
TEST_F(KeptEdits, KeptEditsOlderThanTheSideFileOrMadeOnAnotherCopyAreLeftOnEnter)
{
    struct row
    {
        const char* name;
        bool copy_elsewhere;  // else the photo's own side file written after the stop
        bool take_them;       // "Use them" instead of Enter
        const char* said;
    };
    const row rows[] = {{"newer side file, Enter", false, false, "is newer"},
                        {"copy at another path, Enter", true, false, "at another path"},
                        {"copy at another path, taken up", true, true, "at another path"}};
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        const QString kept = kept_edits_of_a_stopped_window();
        ASSERT_FALSE(kept.isEmpty());
        QString photo = a;
        if (r.copy_elsewhere)
        {
            const QString other = QDir(folder->path()).absoluteFilePath(QStringLiteral("other"));
            QDir().mkpath(other);
            photo = other + "/a.png";
            ASSERT_TRUE(QFile::copy(a, photo));
        }
        const QString photo_side_file = QFileInfo(photo).absolutePath() + "/a.brush";
        {
            // The photo's own edits, saved after the kept ones.
            auto own = fresh_window();
            {
                zev::message_box_recorder boxes({QMessageBox::No});
                vel::rooms(*own).browser.load_photo(photo, vel::photo_load::with_brush);
            }
            test_support::paint_brush(vel::rooms(*own).pipeline, [&](vel::plane& brush) { brush.impl.data[0][1] = 240; });
            ASSERT_TRUE(vel::rooms(*own).side_files.save_brush(QString(), true));
        }
        const QByteArray side_before = contents_of(photo_side_file);
        ASSERT_EQ(QImage(photo_side_file).pixelColor(1, 0).red(), 240);

        auto own = fresh_window();
        MainWindow& w = *own;
        const QString text = answer_kept_edits_offer(w, photo, r.take_them);
        ASSERT_FALSE(text.isEmpty());
        EXPECT_TRUE(text.contains(r.said)) << text.toStdString();
        if (r.copy_elsewhere)
        {
            // Where they were made and where the photo is, each named once.
            EXPECT_EQ(text.count("\"" + a + "\""), 1) << text.toStdString();
            EXPECT_EQ(text.count("\"" + photo + "\""), 1) << text.toStdString();
        }
        EXPECT_EQ(vel::rooms(w).pipeline.document.brush().impl.data[0][0] == 250, r.take_them);
        EXPECT_EQ(vel::rooms(w).pipeline.document.planes_changed(), r.take_them);
        {
            zev::message_box_recorder boxes;
            w.close();
            EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].title.toStdString();
        }
        EXPECT_EQ(contents_of(photo_side_file) == side_before, !r.take_them);
        EXPECT_EQ(QFileInfo::exists(kept), !r.take_them);
        if (r.take_them)
        {
            // The side file's own edits were kept aside before the kept
            // ones took their place.
            expect_kept_aside(vel::rooms(w).photo_file.read_fingerprint_of(photo), side_before);
        }
        own.reset();
        QDir(card).removeRecursively();
        QDir(QDir(folder->path()).absoluteFilePath(QStringLiteral("other"))).removeRecursively();
        QDir(vel::recovered_edits_folder()).removeRecursively();
    }
}
// Two windows on one photo stopped together: the first to write holds the
// side file, the other keeps its edits aside. The kept file is the newer, yet
// the side file holds the first window's stroke, which the kept edits lack:
// the next open says so and Enter leaves them, the side file keeping that
// stroke. Taken up all the same, the side file's edits are kept aside first.
TEST_F(KeptEdits, KeptEditsOfTheLaterOfTwoWindowsStoppedTogetherAreLeftOnEnter)
{
    struct row
    {
        const char* name;
        bool take_them;  // "Use them" instead of Enter
    };
    const row rows[] = {{"Enter", false}, {"taken up", true}};
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        card = QDir(folder->path()).absoluteFilePath(QStringLiteral("card"));
        QDir().mkpath(card);
        a = card + "/a.png";
        side_file = card + "/a.brush";
        QImage photo(40, 30, QImage::Format_RGB32);
        photo.fill(QColor(200, 50, 50));
        ASSERT_TRUE(photo.save(a, "PNG"));
        QString kept;
        {
            // Both windows read the same side file.
            auto first = fresh_window();
            vel::rooms(*first).browser.load_photo(a, vel::photo_load::with_brush);
            ASSERT_TRUE(vel::rooms(*first).side_files.save_brush(QString(), true));
            vel::rooms(*first).browser.load_photo(a, vel::photo_load::with_brush);
            auto later = make_window();
            vel::rooms(*later).browser.load_photo(a, vel::photo_load::with_brush);
            test_support::paint_brush(vel::rooms(*first).pipeline, [&](vel::plane& brush) { brush.impl.data[0][0] = 250; });
            test_support::paint_brush(vel::rooms(*later).pipeline, [&](vel::plane& brush) { brush.impl.data[0][1] = 240; });
            first->show();
            later->show();
            first->close_on_stop(SIGTERM);
            later->close_on_stop(SIGTERM);
            zev::message_box::set_responder({});
            ASSERT_EQ(QImage(side_file).pixelColor(0, 0).red(), 250) << "the first window's stroke";
            kept = vel::find_recovered_edits(vel::rooms(*later).photo_file.read_fingerprint_of(a));
            ASSERT_FALSE(kept.isEmpty());
            EXPECT_EQ(QImage(kept).pixelColor(1, 0).red(), 240) << "the later window's stroke is kept";
            EXPECT_NE(QImage(kept).pixelColor(0, 0).red(), 250);
            EXPECT_GE(QFileInfo(kept).lastModified(), QFileInfo(side_file).lastModified())
                << "the kept edits are no older than the side file";
        }
        const QByteArray side_before = contents_of(side_file);

        auto own = fresh_window();
        MainWindow& w = *own;
        const QString text = answer_kept_edits_offer(w, a, r.take_them);
        ASSERT_FALSE(text.isEmpty());
        EXPECT_TRUE(text.contains("holds edits of its own")) << text.toStdString();
        EXPECT_EQ(vel::rooms(w).pipeline.document.brush().impl.data[0][1] == 240, r.take_them);
        {
            zev::message_box_recorder boxes;
            w.close();
            EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].title.toStdString();
        }
        EXPECT_EQ(contents_of(side_file) == side_before, !r.take_them);
        EXPECT_EQ(QImage(side_file).pixelColor(0, 0).red() == 250, !r.take_them);
        EXPECT_EQ(QFileInfo::exists(kept), !r.take_them);
        if (r.take_them)
        {
            expect_kept_aside(vel::rooms(w).photo_file.read_fingerprint_of(a), side_before);
        }
        own.reset();
        QDir(card).removeRecursively();
        QDir(vel::recovered_edits_folder()).removeRecursively();
        vel::forget_edits_outside_side_file();
        quits = 0;
    }
}
}  // namespace
