// The new-file watcher with the real file-system watcher; waits are signal
// waits on its notices.
#include <algorithm>
#include <chrono>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

#include "browsing_fixture.h"
#include "src/document/document_wait_clock.h"
#include "src/document/folder_look_worker.h"
#include "src/document/picture_fingerprint.h"
#include "src/pipeline/editing_state.h"
#include "src/views/zev_graphics_view.h"
#include "tests/support/stalled_mount.h"
#include "toolkit/core/steady_clock.h"
#include "toolkit/metadata/exiftool.h"
#include "toolkit/widgets/checkbox.h"
#include "toolkit/widgets/message_box_responder.h"
#include "wait_clock.h"
#include "wire_fixture.h"
#include "tests/support/panel_widgets.h"
#include "tests/support/real_edits.h"
#include "tests/support/window_rooms.h"

namespace
{
class NewcomerWatcher : public BrowsingTest
{
protected:
    void SetUp() override
    {
        BrowsingTest::SetUp();
        MainWindow& w = window();
        vel::rooms(w).editing.set_edit(&vel::photo_edits::auto_ai_mask, false);
        vel::rooms(w).editing.set_edit(&vel::photo_edits::detect_newcomer, true);
    }
    void TearDown() override
    {
        vel::rooms(window()).editing.set_edit(&vel::photo_edits::detect_newcomer, false);
        BrowsingTest::TearDown();
    }

    // The photos the detector opened, by file name, in order.
    QStringList opened() const
    {
        QStringList names;
        for (const QString& call : calls)
            if (call.startsWith(QLatin1String("load_photo ")))
                names << call.mid(call.lastIndexOf('/') + 1);
        return names;
    }

    // Runs the half-second upkeep and waits for its look at the folders,
    // which answers on the event loop.
    void look_after_folders()
    {
        MainWindow& w = window();
        ASSERT_TRUE(QTest::qWaitFor([&w] { return !vel::rooms(w).newcomers.folder_look_unanswered(); }, 10000));
        w.qtimer_every_half_second();
        ASSERT_TRUE(QTest::qWaitFor([&w] { return !vel::rooms(w).newcomers.folder_look_unanswered(); }, 10000));
    }

    // Waits for the watcher's next notice (the detector runs inside it).
    bool notice()
    {
        QSignalSpy spy(&vel::rooms(window()).newcomers.watcher, &vel::folder_watch::directoryChanged);
        return spy.wait(10000);
    }
};

TEST_F(NewcomerWatcher, BurstOpensInPathOrder)
{
    MainWindow& w = window();
    vel::rooms(w).browser.load_photo(write_photo("first.png"), vel::photo_load::with_brush);
    calls.clear();
    write_photo("shot_2.png");
    write_photo("shot_1.png");
    write_photo("shot_3.png");
    ASSERT_TRUE(notice());
    EXPECT_EQ(opened(), QStringList({"shot_1.png", "shot_2.png", "shot_3.png"}));
    EXPECT_EQ(vel::rooms(w).pipeline.editing.loaded_photo_path(), QDir(folder->path()).absoluteFilePath("shot_3.png"));
    EXPECT_FALSE(vel::rooms(w).remote.is_busy_newcomer_queue());

    // A side file appearing is never opened; unticked, nothing is.
    calls.clear();
    QFile side(QDir(folder->path()).absoluteFilePath("shot_3.brush"));
    ASSERT_TRUE(side.open(QIODevice::WriteOnly));
    side.close();
    ASSERT_TRUE(notice());
    vel::rooms(w).editing.set_edit(&vel::photo_edits::detect_newcomer, false);
    write_photo("late.png");
    ASSERT_TRUE(notice());
    EXPECT_TRUE(opened().isEmpty());
}

// An output this program wrote into the photo folder (by whatever path it
// got there, here by another program's copy) is no new photo: it carries the
// mark of its photo. A new photo beside it opens.
TEST_F(NewcomerWatcher, AMarkedOutputArrivingInThePhotoFolderIsNoNewcomer)
{
    MainWindow& w = window();
    vel::rooms(w).browser.load_photo(write_photo("first.png"), vel::photo_load::with_brush);
    calls.clear();
    const QString staged = QDir(folder->path()).absoluteFilePath("staged/first_vt.png");
    QDir().mkpath(QFileInfo(staged).absolutePath());
    QImage output(4, 4, QImage::Format_RGB32);
    output.fill(Qt::magenta);
    ASSERT_TRUE(output.save(staged));
    QProcess exiftool;
    exiftool.start("exiftool", {"-overwrite_original", "-DerivedFromFilePath=" +
                                                           QDir(folder->path()).absoluteFilePath("first.png"),
                                staged});
    ASSERT_TRUE(exiftool.waitForFinished(60000));
    ASSERT_TRUE(QFile::rename(staged, QDir(folder->path()).absoluteFilePath("first_vt.png")));
    ASSERT_TRUE(notice());
    write_photo("second.png");
    ASSERT_TRUE(QTest::qWaitFor([this] { return opened().contains("second.png"); }, 10000));
    EXPECT_EQ(opened(), QStringList({"second.png"}));
}

TEST_F(NewcomerWatcher, LimiterSwitchesAutomaticMasksOffAbove36)
{
    MainWindow& w = window();
    vel::rooms(w).browser.load_photo(write_photo("start.png", QSize(8, 8)), vel::photo_load::with_brush);
    // Each round's files go before the next, so the strip stays small.
    const auto clear_folder = [&] {
        for (const QString& name : QDir(folder->path()).entryList(QDir::Files))
            if (name != QLatin1String("start.png"))
                QFile::remove(QDir(folder->path()).absoluteFilePath(name));
    };
    for (const int count : {36, 37})
    {
        clear_folder();
        calls.clear();
        vel::rooms(w).editing.set_edit(&vel::photo_edits::auto_ai_mask, true);
        store()->setValue("auto_ai_mask", true);
        for (int i = 0; i < count; ++i)
            write_photo(QStringLiteral("n%1_%2.png").arg(count).arg(i, 2, 10, QLatin1Char('0')), QSize(8, 8));
        zev::message_box_recorder boxes;
        w.newcomer_detector();
        EXPECT_EQ(opened().size(), count) << calls.join(" ").toStdString();
        if (count == 36)
        {
            EXPECT_TRUE(boxes.boxes.empty());
            EXPECT_TRUE(vel::rooms(w).editing.edits().auto_ai_mask);
        }
        else
        {
            ASSERT_EQ(boxes.boxes.size(), 1u);
            EXPECT_EQ(boxes.boxes[0].icon, QMessageBox::Warning);
            EXPECT_EQ(boxes.boxes[0].title, "Auto AI Masking Disabled");
            EXPECT_FALSE(vel::rooms(w).editing.edits().auto_ai_mask);
            EXPECT_FALSE(store()->value("auto_ai_mask").toBool());
        }
    }
    // With the limiter off, a burst leaves the box alone.
    clear_folder();
    calls.clear();
    store()->setValue("enable_newcomer_limiter", false);
    vel::rooms(w).editing.set_edit(&vel::photo_edits::auto_ai_mask, true);
    for (int i = 0; i < 37; ++i)
        write_photo(QStringLiteral("z%1.png").arg(i, 2, 10, QLatin1Char('0')), QSize(8, 8));
    zev::message_box_recorder boxes;
    w.newcomer_detector();
    EXPECT_EQ(opened().size(), 37);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_TRUE(vel::rooms(w).editing.edits().auto_ai_mask);
    vel::rooms(w).editing.set_edit(&vel::photo_edits::auto_ai_mask, false);
}

// The detector looks at the files still new after each one it opens; a
// file's tags are read for that look once while its size and time stay as
// they are, so a burst costs each file the same reads, not one more for
// every file before it.
TEST_F(NewcomerWatcher, ABurstReadsEachNewFilesTagsAsOftenAsTheFirsts)
{
    MainWindow& w = window();
    vel::rooms(w).browser.load_photo(write_photo("start.png", QSize(8, 8)), vel::photo_load::with_brush);
    // ExifTool behind a script that keeps every argument line it is sent.
    const QString real = QStandardPaths::findExecutable("exiftool");
    ASSERT_FALSE(real.isEmpty());
    QTemporaryDir tools;
    const QString log = tools.filePath("arguments.log");
    const QString wrapper = tools.filePath("exiftool");
    {
        QFile script(wrapper);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/bash\nexec '%1' \"$@\" < <(tee -a '%2')\n").arg(real, log).toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QString before = zev::exiftool::program();
    zev::exiftool::shutdown(false);
    zev::exiftool::set_program(wrapper);
    calls.clear();
    const int count = 8;
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QFileInfo(write_photo(QStringLiteral("b_%1.png").arg(i), QSize(8, 8))).fileName();
    w.newcomer_detector();
    zev::exiftool::shutdown(false);
    zev::exiftool::set_program(before);
    EXPECT_EQ(opened(), names);
    QFile sent(log);
    ASSERT_TRUE(sent.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(sent.readAll()).split('\n');
    const auto reads = [&lines](const QString& name) {
        return int(std::count_if(lines.begin(), lines.end(),
                                 [&name](const QString& line) { return line.endsWith('/' + name); }));
    };
    ASSERT_GT(reads(names.front()), 0);
    for (const QString& name : names)
        EXPECT_EQ(reads(name), reads(names.front())) << name.toStdString();
}

TEST_F(NewcomerWatcher, VanishedFolderIsWatchedAgainWhenItReturns)
{
    MainWindow& w = window();
    const QString shots = QDir(folder->path()).absoluteFilePath("shots");
    ASSERT_TRUE(QDir().mkpath(shots));
    const QString photo = shots + "/a.png";
    QImage image(10, 10, QImage::Format_RGB32);
    image.fill(Qt::gray);
    ASSERT_TRUE(image.save(photo));
    vel::rooms(w).browser.load_photo(photo, vel::photo_load::with_brush);
    ASSERT_TRUE(vel::rooms(w).newcomers.watcher.directories().contains(shots + "/"));

    ASSERT_TRUE(QDir(shots).removeRecursively());
    look_after_folders();
    EXPECT_FALSE(vel::rooms(w).newcomers.watcher.directories().contains(shots + "/"));
    look_after_folders();
    EXPECT_EQ(vel::rooms(w).newcomers.vanished_watch_dirs.size(), 1u);

    // Back, with a file that arrived meanwhile: watched again, the file known.
    ASSERT_TRUE(QDir().mkpath(shots));
    ASSERT_TRUE(image.save(shots + "/meanwhile.png"));
    look_after_folders();
    EXPECT_TRUE(vel::rooms(w).newcomers.vanished_watch_dirs.empty());
    EXPECT_TRUE(vel::rooms(w).newcomers.watcher.directories().contains(shots + "/"));
    EXPECT_EQ(vel::rooms(w).newcomers.known_photo_files.count(shots + "/meanwhile.png"), 1u);

    calls.clear();
    ASSERT_TRUE(image.save(shots + "/new.png"));
    ASSERT_TRUE(notice());
    EXPECT_EQ(opened(), QStringList({"new.png"}));
}

// A photo folder on a share that stopped answering holds the upkeep's look
// at it, not the window: the upkeep returns at once, starts no second look
// while the first is held, and the status line says the folder is not
// answering until the look comes back.
TEST_F(NewcomerWatcher, AFolderThatStoppedAnsweringHoldsNotTheWindow)
{
    MainWindow& w = window();
    test_support::stalled_mount share("shots", 16, 20, test_support::stalling_call::look);
    if (!share.unavailable().empty())
        GTEST_SKIP() << "No stalled folder can be made: " << share.unavailable();
    ASSERT_TRUE(QTest::qWaitFor([&w] { return !vel::rooms(w).newcomers.folder_look_unanswered(); }, 10000));
    const QString watched_before = vel::rooms(w).newcomers.watched_photo_dir;
    vel::rooms(w).newcomers.watched_photo_dir = share.path() + "/";

    w.qtimer_every_half_second();
    ASSERT_TRUE(QTest::qWaitFor([&share] { return share.stalled_reads() > 0; }, 10000));
    EXPECT_TRUE(vel::rooms(w).newcomers.folder_look_unanswered());
    const int threads_before = vel::folder_look_worker::threads_started();
    w.qtimer_every_half_second();
    EXPECT_EQ(vel::folder_look_worker::threads_started(), threads_before) << "one look at a time";
    const auto* note = w.statusBar()->findChild<QLabel*>("newcomer_waits");
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisibleTo(w.statusBar()));
    EXPECT_TRUE(note->text().contains("is not answering")) << note->text().toStdString();

    // Once the share answers, the note goes.
    share.release();
    ASSERT_TRUE(QTest::qWaitFor([&w] { return !vel::rooms(w).newcomers.folder_look_unanswered(); }, 10000));
    EXPECT_FALSE(share.released_by_safety_net()) << "the upkeep waited for the stalled look";
    EXPECT_FALSE(note->isVisibleTo(w.statusBar()));
    vel::rooms(w).newcomers.watched_photo_dir = watched_before;
    look_after_folders();
}

// The upkeep's looks, every half second for the window's life, go to one
// thread kept for them, not a thread each.
TEST_F(NewcomerWatcher, TheUpkeepLooksOnOneThreadKeptForIt)
{
    MainWindow& w = window();
    vel::rooms(w).browser.load_photo(write_photo("first.png"), vel::photo_load::with_brush);
    look_after_folders();
    const int threads_before = vel::folder_look_worker::threads_started();
    for (int tick = 0; tick < 20; ++tick)
        look_after_folders();
    EXPECT_EQ(vel::folder_look_worker::threads_started(), threads_before);
}

TEST_F(NewcomerWatcher, FailedWatchIsRetriedByTimerOnlyForTheWatchedFolder)
{
    MainWindow& w = window();
    const QString later = QDir(folder->path()).absoluteFilePath("later") + "/";
    const QString other = QDir(folder->path()).absoluteFilePath("other") + "/";

    // The folder does not exist yet: the call returns at once and the
    // window goes on; a retry on the event loop watches it once it exists.
    vel::rooms(w).newcomers.watched_photo_dir = later;
    vel::rooms(w).newcomers.add_watched_directory(later, 10);
    EXPECT_FALSE(vel::rooms(w).newcomers.watcher.directories().contains(later));
    ASSERT_TRUE(QDir().mkpath(later));
    EXPECT_TRUE(QTest::qWaitFor([&w, &later] { return vel::rooms(w).newcomers.watcher.directories().contains(later); }, 10000));

    // A photo of another folder meanwhile ends the retries for the old one.
    vel::rooms(w).newcomers.watched_photo_dir = later;
    vel::rooms(w).newcomers.add_watched_directory(other, 10);
    ASSERT_EQ(vel::rooms(w).newcomers.watch_retries_armed.count(other), 1u);
    ASSERT_TRUE(QDir().mkpath(other));
    // The armed retry has run and, seeing another photo folder, dropped it.
    ASSERT_TRUE(QTest::qWaitFor([&w, &other] { return vel::rooms(w).newcomers.watch_retries_dropped.count(other) == 1; }, 10000));
    EXPECT_EQ(vel::rooms(w).newcomers.watch_retries_armed.count(other), 0u);
    EXPECT_FALSE(vel::rooms(w).newcomers.watcher.directories().contains(other));
    vel::rooms(w).newcomers.watcher.removePath(later);
}

// With "Auto Save" ticked the photo a newcomer replaces is saved first. A
// person is at the window: an output that cannot be written shows the
// "Saving failed" box, one left out (another program's file at its name) its
// own box, as on every attended road; the newcomer opens all the same.
TEST_F(NewcomerWatcher, AnOutputNotSavedBeforeANewcomerOpensShowsItsBox)
{
    struct row
    {
        const char* what;
        bool unusable_folder;
        const char* title;
    };
    const row rows[] = {
        {"the output folder cannot be made", true, "Error: Saving failed at: "},
        {"another program's file at the output's name", false, "Error: Not saved: "},
    };
    MainWindow& w = window();
    vel::rooms(w).editing.set_edit(&vel::photo_edits::auto_save, true);
    if (vel::rooms(w).viewing.view_main != nullptr)
        vel::rooms(w).editing.set_background(vel::background_kind::transparent);
    int round = 0;
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.what);
        const QString shoot = QStringLiteral("shoot%1/").arg(round);
        const QString out = QDir(folder->path()).absoluteFilePath(QStringLiteral("out%1").arg(round++));
        ASSERT_TRUE(QDir(folder->path()).mkpath(shoot));
        vel::rooms(w).browser.load_photo(write_photo(shoot + "first.png"), vel::photo_load::with_brush);
        // A photo that saves as it is: its AI mask in (subject but for one
        // pixel), as every later update of the images finds it.
        vel::plane ai_mask(40, 30);
        ai_mask.fill(zev::pixel_w{{255}});
        ai_mask.impl.data[0][0] = 0;
        vel::rooms(w).pipeline.document.read_ai_mask(ai_mask);
        vel::rooms(w).pipeline.image_mask_rotated = ai_mask;
        vel::rooms(w).pipeline.document.fit_crop(QRectF(0, 0, 40, 30));
        vel::rooms(w).pipeline.ai_mask_present = true;
        vel::rooms(w).pipeline.ai_shadow_present = true;
        // A file where the folder would be made, or at the output's name.
        QFile in_the_way(r.unusable_folder ? out : out + "/first_vt_transparent_background.png");
        ASSERT_TRUE(r.unusable_folder || QDir().mkpath(out));
        ASSERT_TRUE(in_the_way.open(QIODevice::WriteOnly));
        in_the_way.write("another program's file");
        in_the_way.close();
        vel::rooms(w).editing.set_output_folder(out + (r.unusable_folder ? "/sub/" : "/"));
        calls.clear();
        write_photo(shoot + "second.png");
        zev::message_box_recorder boxes({QMessageBox::Ok});
        w.newcomer_detector();
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].icon, QMessageBox::Critical);
        EXPECT_TRUE(boxes.boxes[0].title.startsWith(r.title)) << boxes.boxes[0].title.toStdString();
        EXPECT_EQ(opened(), QStringList({"second.png"}));
        ASSERT_TRUE(in_the_way.open(QIODevice::ReadOnly));
        EXPECT_EQ(in_the_way.readAll(), QByteArray("another program's file"));
        in_the_way.close();
    }
    vel::rooms(w).editing.set_edit(&vel::photo_edits::auto_save, false);
}

// Another program's file at the side file's name keeps a stroke unsaved: the
// photo stays with its edits and the newcomer waits. The one box says so of
// the side file, and gives no output folder's advice, which would not help.
TEST_F(NewcomerWatcher, ASideFileLeftOutIsToldAsTheSideFileItIs)
{
    MainWindow& w = window();
    const QString side_file = QDir(folder->path()).absoluteFilePath("first.brush");
    QFile other(side_file);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("another program's file");
    other.close();
    vel::rooms(w).browser.load_photo(write_photo("first.png"), vel::photo_load::with_brush);
    test_support::paint_brush_pixel(vel::rooms(w).pipeline);
    calls.clear();
    write_photo("second.png");
    zev::message_box_recorder boxes({QMessageBox::Ok});
    w.newcomer_detector();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, "Error: Not saved: " + side_file);
    EXPECT_TRUE(boxes.boxes[0].text.contains("\"" + side_file + "\"")) << boxes.boxes[0].text.toStdString();
    EXPECT_TRUE(boxes.boxes[0].text.contains("move or rename it")) << boxes.boxes[0].text.toStdString();
    EXPECT_FALSE(boxes.boxes[0].text.contains("output folder")) << boxes.boxes[0].text.toStdString();
    EXPECT_TRUE(opened().isEmpty());
    EXPECT_TRUE(vel::rooms(w).pipeline.document.planes_changed());
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_EQ(other.readAll(), QByteArray("another program's file"));
    other.close();
    // The edits are dropped by hand, so the window leaves the photo quietly.
    vel::rooms(w).pipeline.document.read_from(vel::read_settled::planes);
}

// The quiet period before a new file opens, on a steady clock that moves only
// when the test says so; the re-check the detector arms runs on a real timer
// of the remaining (clock) time.
class NewcomerQuietPeriod : public NewcomerWatcher
{
protected:
    void SetUp() override
    {
        NewcomerWatcher::SetUp();
        now = zev::steady_now();
        zev::set_steady_clock_source([this] { return now; });
        vel::rooms(window()).newcomers.newcomer_quiet_ms = 300;
    }
    void TearDown() override
    {
        vel::rooms(window()).newcomers.newcomer_quiet_ms = 0;
        zev::set_steady_clock_source({});
        NewcomerWatcher::TearDown();
    }
    void advance(int ms) { now += std::chrono::milliseconds(ms); }
    static QByteArray png_bytes(QSize size, QColor colour)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }
    void write_bytes(const QString& name, const QByteArray& bytes)
    {
        QFile file(QDir(folder->path()).absoluteFilePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    zev::steady_time now;
};

TEST_F(NewcomerQuietPeriod, FileStillBeingWrittenOpensOnlyOnceItStayedTheSame)
{
    MainWindow& w = window();
    vel::rooms(w).browser.load_photo(write_photo("first.png"), vel::photo_load::with_brush);
    calls.clear();
    // A writer puts down a third of the photo, pauses, then writes the rest.
    const QByteArray whole = png_bytes(QSize(40, 30), QColor(20, 200, 50));
    write_bytes("late.png", whole.left(whole.size() / 3));
    zev::message_box_recorder boxes({QMessageBox::Cancel, QMessageBox::Cancel});
    w.newcomer_detector();
    EXPECT_TRUE(opened().isEmpty());
    EXPECT_TRUE(vel::rooms(w).remote.is_busy_newcomer_queue()) << "a new file waits";
    advance(250);
    w.newcomer_detector();
    EXPECT_TRUE(opened().isEmpty());

    write_bytes("late.png", whole);
    advance(250);
    w.newcomer_detector();
    EXPECT_TRUE(opened().isEmpty()) << "the change starts the quiet period again";

    // The re-check armed on a timer opens it once the period has passed.
    advance(300);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened().isEmpty(); }, 10000));
    EXPECT_EQ(opened(), QStringList{"late.png"});
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().title.toStdString();
    EXPECT_EQ(vel::rooms(w).pipeline.editing.loaded_photo_path(), QDir(folder->path()).absoluteFilePath("late.png"));
    ASSERT_EQ(vel::rooms(w).pipeline.image_input.width(), 40);
    EXPECT_EQ(vel::rooms(w).pipeline.image_input.height(), 30);
    EXPECT_FALSE(vel::rooms(w).remote.is_busy_newcomer_queue());
}

// A copy that pauses half way for longer than the quiet period leaves a JPEG
// or PNG that ends before its picture: it is not opened (nor masked, nor
// saved) while the rest may still come, and once it has, the whole photo's
// bytes are the photo's identity.
TEST_F(NewcomerQuietPeriod, AHalfCopiedPhotoOpensOnlyOnceWhole)
{
    MainWindow& w = window();
    QImage noisy(120, 80, QImage::Format_RGB32);
    for (int y = 0; y < noisy.height(); ++y)
        for (int x = 0; x < noisy.width(); ++x)
            noisy.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (x * 5 + y * 53) % 256));
    for (const char* format : {"JPG", "PNG"})
    {
        SCOPED_TRACE(format);
        vel::rooms(w).browser.load_photo(write_photo(QStringLiteral("first_%1.png").arg(format)), vel::photo_load::with_brush);
        calls.clear();
        QByteArray whole;
        QBuffer buffer(&whole);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(noisy.save(&buffer, format));
        const QString name = QStringLiteral("late.%1").arg(QString(format).toLower());
        write_bytes(name, whole.left(whole.size() / 2));
        zev::message_box_recorder boxes;
        // Less than the settled quiet periods: a copy that goes on later.
        for (const int rest_ms : {0, 300, 299})
        {
            advance(rest_ms);
            w.newcomer_detector();
            EXPECT_TRUE(opened().isEmpty()) << "after " << rest_ms << " ms at rest";
        }
        EXPECT_TRUE(vel::rooms(w).remote.is_busy_newcomer_queue()) << "a new file waits";

        write_bytes(name, whole);
        w.newcomer_detector();
        advance(300);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !opened().isEmpty(); }, 10000));
        EXPECT_EQ(opened(), QStringList{name});
        EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().title.toStdString();
        const QString late = QDir(folder->path()).absoluteFilePath(name);
        EXPECT_EQ(vel::rooms(w).editing.loaded_photo_identity().fingerprint, vel::picture_fingerprint(late));
        EXPECT_EQ(vel::rooms(w).pipeline.image_input.height(), 80);
        QFile::remove(late);
    }
}

TEST_F(NewcomerWatcher, FileChangedWhileItIsReadIsReadAgain)
{
    MainWindow& w = window();
    vel::rooms(w).browser.load_photo(write_photo("first.png"), vel::photo_load::with_brush);
    calls.clear();
    const QString late = write_photo("late.png", QSize(40, 30));
    // The writer replaces it while the loader waits for its size to settle.
    int rewrites = 0;
    vel::set_document_wait_clock(ticking_wait_clock([&](int) {
        if (rewrites++ == 0)
            write_photo("late.png", QSize(60, 20), QColor(20, 200, 50));
    }));
    w.newcomer_detector();
    EXPECT_EQ(opened(), QStringList({"late.png", "late.png"}));
    EXPECT_EQ(vel::rooms(w).pipeline.editing.loaded_photo_path(), late);
    EXPECT_EQ(vel::rooms(w).pipeline.image_input.width(), 60);
    EXPECT_EQ(vel::rooms(w).newcomers.known_photo_files.count(late), 1u);
    EXPECT_FALSE(vel::rooms(w).remote.is_busy_newcomer_queue());
}

QByteArray noisy_bytes(const char* format, QSize size = QSize(120, 80))
{
    QImage noisy(size, QImage::Format_RGB32);
    for (int y = 0; y < noisy.height(); ++y)
        for (int x = 0; x < noisy.width(); ++x)
            noisy.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (x * 5 + y * 53) % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    noisy.save(&buffer, format);
    return bytes;
}

// A whole JPEG without its end marker looks cut short to the completeness
// check: it opens once it has stayed the same for three quiet periods, and
// the decoder reads it; the log says why it waits, and for how long. One
// with stray bytes between two segments and its end marker is whole: it
// opens after one quiet period, as any photo does.
TEST_F(NewcomerQuietPeriod, WholeJpegsWithoutACleanEndOpenOnceSettled)
{
    MainWindow& w = window();
    const QByteArray jpeg = noisy_bytes("JPG");
    ASSERT_TRUE(jpeg.endsWith(QByteArray::fromHex("FFD9")));
    // After the first segment (APP0 or a quantization table) come stray bytes.
    const int second_segment = 4 + ((uchar(jpeg[4]) << 8) | uchar(jpeg[5]));
    ASSERT_EQ(uchar(jpeg[second_segment]), 0xFF);
    const struct
    {
        const char* name;
        QByteArray bytes;
        int quiet_periods;
    } rows[] = {
        {"no_end.jpg", jpeg.left(jpeg.size() - 2), 3},
        {"stray.jpg", jpeg.left(second_segment) + QByteArray("\x00\x13\x37", 3) + jpeg.mid(second_segment), 1},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        vel::rooms(w).browser.load_photo(write_photo(QStringLiteral("first_%1.png").arg(row.name)), vel::photo_load::with_brush);
        calls.clear();
        zev::message_box_recorder boxes;
        wire::message_capture capture;
        write_bytes(row.name, row.bytes);
        w.newcomer_detector();
        EXPECT_TRUE(opened().isEmpty()) << "not at first sight";
        int periods = 0;
        for (; periods < 3 && opened().isEmpty(); ++periods)
        {
            advance(300);
            w.newcomer_detector();
        }
        EXPECT_EQ(periods, row.quiet_periods);
        EXPECT_EQ(opened(), QStringList{row.name});
        const QString path_in_log = "'" + QDir(folder->path()).absoluteFilePath(row.name) + "' does not end as a whole picture does";
        EXPECT_EQ(capture.contains(path_in_log), row.quiet_periods > 1) << capture.messages().join("\n").toStdString();
        EXPECT_FALSE(capture.contains("ends before its picture does"));
        EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().title.toStdString();
        const QString path = QDir(folder->path()).absoluteFilePath(row.name);
        EXPECT_EQ(vel::rooms(w).pipeline.editing.loaded_photo_path(), path);
        EXPECT_EQ(vel::rooms(w).pipeline.image_input.width(), 120);
        EXPECT_EQ(vel::rooms(w).pipeline.image_input.height(), 80);
        EXPECT_FALSE(vel::rooms(w).remote.is_busy_newcomer_queue());
        QFile::remove(path);
    }
}

// A TIFF still being copied cannot be decoded yet: it is looked at again
// after each quiet period and never asks anything. One that stays unreadable
// through three quiet periods waits, without a box, until it changes; it
// opens once it is whole.
TEST_F(NewcomerQuietPeriod, AGrowingTiffIsNeverABoxAndOpensOnceComplete)
{
    MainWindow& w = window();
    vel::rooms(w).browser.load_photo(write_photo("first.png"), vel::photo_load::with_brush);
    const QString first = vel::rooms(w).pipeline.editing.loaded_photo_path();
    calls.clear();
    const QByteArray tiff = noisy_bytes("TIFF");
    ASSERT_GT(tiff.size(), 3000);
    zev::message_box_recorder boxes({QMessageBox::Cancel, QMessageBox::Cancel, QMessageBox::Cancel});
    const QString late = QDir(folder->path()).absoluteFilePath("late.tif");
    for (const int third : {1, 2})
    {
        write_bytes("late.tif", tiff.left(tiff.size() * third / 3));
        w.newcomer_detector();
        advance(300);
        w.newcomer_detector();
        EXPECT_EQ(vel::rooms(w).pipeline.editing.loaded_photo_path(), first) << third << "/3 copied";
        EXPECT_TRUE(vel::rooms(w).remote.is_busy_newcomer_queue()) << "a new file waits";
    }
    // The copy stalls: looked at after each quiet period, then left until
    // it changes.
    for (int period = 0; period < 4; ++period)
    {
        advance(300);
        w.newcomer_detector();
    }
    EXPECT_EQ(vel::rooms(w).pipeline.editing.loaded_photo_path(), first);
    EXPECT_FALSE(vel::rooms(w).remote.is_busy_newcomer_queue()) << "nothing to open until it changes";
    EXPECT_EQ(vel::rooms(w).newcomers.known_photo_files.count(late), 0u);

    write_bytes("late.tif", tiff);
    w.newcomer_detector();
    advance(300);
    w.newcomer_detector();
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().title.toStdString();
    ASSERT_FALSE(opened().isEmpty());
    EXPECT_EQ(opened().back(), "late.tif");
    EXPECT_EQ(vel::rooms(w).pipeline.editing.loaded_photo_path(), late);
    EXPECT_EQ(vel::rooms(w).pipeline.image_input.height(), 80);
    EXPECT_FALSE(vel::rooms(w).remote.is_busy_newcomer_queue());
}

// Copied within a moment in reverse name order, each file rests for the
// quiet period at its own time; the burst still opens in name order.
TEST_F(NewcomerQuietPeriod, ABurstCopiedInReverseNameOrderOpensInNameOrder)
{
    MainWindow& w = window();
    vel::rooms(w).browser.load_photo(write_photo("first.png"), vel::photo_load::with_brush);
    calls.clear();
    zev::message_box_recorder boxes;
    write_bytes("z_late.png", png_bytes(QSize(20, 10), Qt::red));
    w.newcomer_detector();
    advance(200);
    write_bytes("y_mid.jpg", noisy_bytes("JPG", QSize(30, 10)));
    w.newcomer_detector();
    advance(200);
    write_bytes("x_early.jpg", noisy_bytes("JPG", QSize(40, 10)));
    w.newcomer_detector();
    EXPECT_TRUE(opened().isEmpty()) << "the burst is not quiet yet";
    advance(300);
    w.newcomer_detector();
    EXPECT_EQ(opened(), QStringList({"x_early.jpg", "y_mid.jpg", "z_late.png"}));
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(vel::rooms(w).pipeline.image_input.width(), 20);
    EXPECT_FALSE(vel::rooms(w).remote.is_busy_newcomer_queue());
}
}  // namespace

// The shown photo's edits cannot reach its side file (another window wrote
// that file since it was read here, or a folder stands at its name): the
// photo stays with its edits and the newcomer waits. The person at the
// window is told once in a box, not again at each quiet period while nothing
// changed; the status line keeps saying why; nothing is written over. Once
// the cause is gone the next quiet period writes the edits and opens the
// newcomer.
TEST_F(NewcomerQuietPeriod, EditsThatCannotBeWrittenAreToldOnceAndTheNewcomerWaitsForThem)
{
    struct row
    {
        const char* what;
        bool folder_in_the_way;
        const char* why;
    };
    const row rows[] = {
        {"another window wrote the side file", false, "was changed by someone else"},
        {"a folder stands at the side file's name", true, "could not be written"},
    };
    MainWindow& w = window();
    int round = 0;
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.what);
        const QString shoot = QStringLiteral("shoot%1/").arg(round++);
        ASSERT_TRUE(QDir(folder->path()).mkpath(shoot));
        vel::rooms(w).browser.load_photo(write_photo(shoot + "first.png"), vel::photo_load::with_brush);
        test_support::paint_brush_pixel(vel::rooms(w).pipeline);
        const QString side_file = QDir(folder->path()).absoluteFilePath(shoot + "first.brush");
        if (r.folder_in_the_way)
            ASSERT_TRUE(QDir().mkpath(side_file));
        else
            write_bytes(shoot + "first.brush", "another window's side file");
        calls.clear();
        write_photo(shoot + "second.png");
        zev::message_box_recorder boxes({QMessageBox::Ok});
        for (int period = 0; period < 4; ++period)
        {
            advance(300);
            w.newcomer_detector();
        }
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].title, "New photo waits: second.png");
        EXPECT_TRUE(boxes.boxes[0].text.contains(r.why)) << boxes.boxes[0].text.toStdString();
        EXPECT_TRUE(opened().isEmpty());
        EXPECT_TRUE(vel::rooms(w).pipeline.document.planes_changed()) << "the edits stay";
        const auto* note = w.statusBar()->findChild<QLabel*>("newcomer_waits");
        ASSERT_NE(note, nullptr);
        EXPECT_TRUE(note->isVisibleTo(w.statusBar()));
        EXPECT_TRUE(note->text().startsWith("New photo second.png waits: the edits of first.png could not be "
                                            "written \u2014 "))
            << note->text().toStdString();
        EXPECT_TRUE(note->text().contains(r.why)) << note->text().toStdString();
        if (r.folder_in_the_way)
            EXPECT_TRUE(QFileInfo(side_file).isDir());
        else
        {
            QFile other(side_file);
            ASSERT_TRUE(other.open(QIODevice::ReadOnly));
            EXPECT_EQ(other.readAll(), QByteArray("another window's side file"));
        }

        // The cause removed: the re-check armed for the next quiet period
        // writes the edits, and the newcomer opens.
        if (r.folder_in_the_way)
            ASSERT_TRUE(QDir().rmdir(side_file));
        else
            ASSERT_TRUE(QFile::remove(side_file));
        advance(300);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !opened().isEmpty(); }, 10000));
        EXPECT_EQ(opened(), QStringList{"second.png"});
        EXPECT_EQ(boxes.boxes.size(), 1u);
        EXPECT_TRUE(QFileInfo(side_file).isFile()) << "the edits went to the side file";
        EXPECT_FALSE(note->isVisibleTo(w.statusBar()));
    }
}
