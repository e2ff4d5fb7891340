// Backgrounds, the mask entry and lookup tables with a real window.
#include <map>

#include <QDir>
#include <QFile>
#include <QFileOpenEvent>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QVariant>

#include <gtest/gtest.h>

#include "browsing_fixture.h"
#include "src/views/scene_image.h"
#include "src/views/zev_graphics_view.h"
#include "src/views/zev_graphics_view_external.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/fader.h"
#include "toolkit/widgets/dialogs.h"
#include "toolkit/widgets/message_box_responder.h"
#include "tests/support/held_clock.h"
#include "tests/support/panel_widgets.h"
#include "tests/support/window_rooms.h"

namespace
{
using BackgroundLoading = BrowsingTest;
using LutLoading = BrowsingTest;

// Replaces the whole content of a file, whether picture or table. The ASSERT returns only from
// this helper, so a caller goes on after a failed open. The file closes when the helper returns,
// so the bytes are on hand for the load or the set_file_time that follows.
void lut_overwrite(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Loads the same path twice with the file spoiled in between, so that what the second call takes
// from memory can be told from what it still does: resetting the faders and marking the background
// dirty.
TEST_F(BackgroundLoading, SamePathReadsNothingButResetsTheFaders)
{
    MainWindow& w = window();
    std::vector<vel::view_mode> modes;
    // The window outlives this test and the handler set next refers to the local modes, so the old
    // handler is kept here and put back at the end. Left in place, the new one would write to a
    // vector that is gone.
    const auto previous_view_mode_button = vel::rooms(w).viewing.on_view_mode_button;
    vel::rooms(w).viewing.on_view_mode_button = [&](vel::view_mode mode) { modes.push_back(mode); };
    // Values other than 0, so that a reset shows; called before each load because the first load
    // already brings both faders to 0.
    const auto move_faders = [&w] {
        vel::rooms(w).editing.set_edit(&vel::photo_edits::background_blur, 30);
        vel::rooms(w).editing.set_edit(&vel::photo_edits::tinting, 40);
    };
    const auto faders_at_zero = [&w] {
        return vel::rooms(w).editing.edits().background_blur == 0 && vel::rooms(w).editing.edits().tinting == 0;
    };
    move_faders();
    // A load turns the photo view into the composite view, so the start has to be the photo view
    // for the change, and its one report to the handler, to be seen.
    vel::rooms(w).viewing.view_mode = vel::view_mode::photo;
    const QString path = write_photo("back.png", QSize(80, 60));
    zev::message_box_recorder boxes;
    vel::rooms(w).browser.load_background(path, false, false);
    EXPECT_EQ(vel::rooms(w).pipeline.image_background_loaded.size(), QSize(80, 60));
    EXPECT_EQ(vel::rooms(w).pipeline.image_background_loaded.bytes_per_pixel(), 4);
    EXPECT_TRUE(vel::rooms(w).pipeline.background_dirty);
    EXPECT_EQ(vel::rooms(w).editing.edits().background_path, path);
    EXPECT_TRUE(faders_at_zero());
    EXPECT_TRUE(widgets_of(vel::rooms(w).background).b_background_image().isVisibleTo(&w));
    EXPECT_EQ(vel::rooms(w).viewing.view_mode, vel::view_mode::composite);
    EXPECT_EQ(modes, std::vector<vel::view_mode>{vel::view_mode::composite});
    // Two keys with different content: the folder with a closing slash, and the full path of the
    // file itself.
    EXPECT_EQ(store()->value("path_background").toString(), folder->path() + "/");
    EXPECT_EQ(store()->value("settings_file_last_background").toString(), path);

    // From here on the file can't be decoded. A second load that read it would raise a box, so the
    // empty box list and the unchanged 80 x 60 size show that the pixels in memory were kept.
    lut_overwrite(path, "no longer an image");
    // Cleared by hand, since the first load left it true and the check at the end would pass
    // without the second load doing anything.
    vel::rooms(w).pipeline.background_dirty = false;
    vel::rooms(w).viewing.view_mode = vel::view_mode::output;
    move_faders();
    vel::rooms(w).browser.load_background(path, false, false);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(vel::rooms(w).pipeline.image_background_loaded.size(), QSize(80, 60));
    EXPECT_TRUE(faders_at_zero());
    EXPECT_EQ(vel::rooms(w).viewing.view_mode, vel::view_mode::output);  // the output view stays
    // Still the single entry of the first load: a view that stays as it is isn't reported again.
    EXPECT_EQ(modes.size(), 1u);
    EXPECT_TRUE(vel::rooms(w).pipeline.background_dirty);

    vel::rooms(w).viewing.on_view_mode_button = previous_view_mode_button;
}

// Three ways for a load to fail, each leaving the 30 x 20 background in place: bytes that can't be
// decoded give a box with Ok only, an absent file gives Retry and Cancel, and a folder gives no
// box.
TEST_F(BackgroundLoading, UnreadableFileSaysTheReadersReasonOnceMissingFileAsksAndFolderEndsQuietly)
{
    MainWindow& w = window();
    const QString good = write_photo("good.png", QSize(30, 20));
    vel::rooms(w).browser.load_background(good, false, false);
    const QString broken = QDir(folder->path()).absoluteFilePath("broken.png");
    lut_overwrite(broken, "broken");
    // The view and the blur are set after the good load, which would have changed both. A load
    // that went through would leave the composite view and a blur of 0, so photo and 30 show that
    // the failure came first.
    vel::rooms(w).viewing.view_mode = vel::view_mode::photo;
    vel::rooms(w).editing.set_edit(&vel::photo_edits::background_blur, 30);
    // The answers are used in the order the boxes appear: Ok for the broken file, Cancel for the
    // missing one.
    zev::message_box_recorder boxes({QMessageBox::Ok, QMessageBox::Cancel});
    EXPECT_FALSE(vel::rooms(w).browser.load_background(broken, false, false));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, "Error: Can't load broken.png");
    EXPECT_TRUE(boxes.boxes[0].text.startsWith("Can't load " + broken + ". ")) << boxes.boxes[0].text.toStdString();
    // Only the length is compared, so the wording of the reader's reason may change, but an empty
    // reason fails.
    EXPECT_GT(boxes.boxes[0].text.size(), QString("Can't load " + broken + ". ").size()) << "the reader's reason";
    EXPECT_FALSE(boxes.boxes[0].text.contains("Does it still exist"));
    EXPECT_EQ(boxes.boxes[0].buttons, QMessageBox::Ok);
    // Nothing changed: the background, its field, the view and the faders.
    EXPECT_EQ(vel::rooms(w).pipeline.image_background_loaded.size(), QSize(30, 20));
    EXPECT_EQ(vel::rooms(w).editing.edits().background_path, good);
    EXPECT_EQ(vel::rooms(w).viewing.view_mode, vel::view_mode::photo);
    EXPECT_EQ(vel::rooms(w).editing.edits().background_blur, 30);

    // A missing file may come back: Retry or Cancel.
    const QString missing = QDir(folder->path()).absoluteFilePath("missing.png");
    EXPECT_FALSE(vel::rooms(w).browser.load_background(missing, false, false));
    ASSERT_EQ(boxes.boxes.size(), 2u);
    // The title for a missing file drops the suffix, while the one for a broken file keeps it.
    EXPECT_EQ(boxes.boxes[1].title, "Error: Couldn't open missing");
    EXPECT_EQ(boxes.boxes[1].buttons, QMessageBox::Retry | QMessageBox::Cancel);

    // The count stays at 2: a folder as the target ends the load without a question.
    vel::rooms(w).browser.load_background(folder->path(), false, false);
    EXPECT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(vel::rooms(w).pipeline.image_background_loaded.size(), QSize(30, 20));
}

// The photo has a good picture loaded but shows the transparent background. A failed pick must not
// switch the kind to the picture, nor the photo view to the composite.
TEST_F(BackgroundLoading, AFailedPickLeavesThePhotosOwnBackgroundShown)
{
    MainWindow& w = window();
    const QString photo = write_photo("photo.png", QSize(40, 30));
    const QString good = write_photo("good.png", QSize(30, 20));
    vel::rooms(w).browser.load_photo(photo, vel::photo_load::update_images | vel::photo_load::with_brush);
    vel::rooms(w).browser.load_background(good, true, false);
    // The photo's own background is the plain transparent one.
    vel::rooms(w).background.select_type(vel::background_kind::transparent);
    vel::rooms(w).viewing.show_photo_view();
    const QString broken = QDir(folder->path()).absoluteFilePath("broken.png");
    lut_overwrite(broken, "broken");
    zev::message_box_recorder boxes({QMessageBox::Ok});
    {
        // Answers the file dialog with the broken file. The recorder is needed only while the
        // dialog is asked; the load itself comes later, from the event loop.
        zev::dialog_recorder dialogs({{{broken}}});
        vel::rooms(w).browser.open_background();
    }
    // The deferred steps of a pick run: the refusal comes however busy the
    // machine is, and no second box follows it.
    ASSERT_TRUE(QTest::qWaitFor([&boxes] { return !boxes.boxes.empty(); }, 20000));
    // Counting right after the first box would miss a second one still waiting in the event queue,
    // so the loop is turned twenty times with short waits before the count is checked.
    for (int round = 0; round < 20; ++round)
    {
        QCoreApplication::processEvents();
        QTest::qWait(2);
    }
    EXPECT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(vel::rooms(w).editing.background(), vel::background_kind::transparent);
    EXPECT_EQ(vel::rooms(w).viewing.view_mode, vel::view_mode::photo);
}

// The rows of a plane, byte for byte (empty for an empty plane).
QByteArray plane_bytes(const vel::plane& plane)
{
    QByteArray bytes;
    // Each row is copied up to the plane's width only, so that any padding after it can't make two
    // equal planes differ.
    for (int y = 0; y < plane.height(); ++y)
        bytes.append(reinterpret_cast<const char*>(plane.scan_line(y)), plane.width());
    return bytes;
}

// A separate mask file is not read: handing one over, even a readable
// grey picture of the photo's size, leaves the photo, its masks, its flags
// and the store as they were.
TEST_F(BackgroundLoading, LoadMaskChangesNothing)
{
    MainWindow& w = window();
    // Everything the store holds, key by key.
    const auto store_contents = [] {
        const auto settings = store();
        // Comparing two of these maps finds keys added or removed as well as values changed.
        std::map<QString, QVariant> contents;
        for (const QString& key : settings->allKeys())
            contents[key] = settings->value(key);
        return contents;
    };
    const QString photo = write_photo("p.png", QSize(40, 30));
    vel::rooms(w).browser.load_photo(photo, vel::photo_load::with_brush);
    QImage grey(40, 30, QImage::Format_Grayscale8);
    grey.fill(200);
    const QString mask = QDir(folder->path()).absoluteFilePath("mask.png");
    ASSERT_TRUE(grey.save(mask));
    vel::rooms(w).pipeline.document.read_from(vel::read_settled::values);
    vel::rooms(w).pipeline.document.read_from(vel::read_settled::planes);
    // The planes and the store are recorded after the photo is loaded, so that what the load
    // itself changes isn't put down to the mask.
    const QByteArray optimized = plane_bytes(vel::rooms(w).pipeline.image_mask_optimized);
    const QByteArray brush = plane_bytes(vel::rooms(w).pipeline.document.brush());
    const QByteArray original = plane_bytes(vel::rooms(w).pipeline.document.ai_mask());
    const std::map<QString, QVariant> stored = store_contents();

    zev::message_box_recorder boxes;
    // A file opened within a second of the last is handed over as the
    // photo's mask.
    const test_support::held_clock clock;
    // The second round hands over an empty path, which has to change just as little as the
    // readable picture.
    for (const QString& handed_over : {mask, QString()})
    {
        // Renewed in each round, so that both events fall within the second that makes a file
        // count as a mask.
        vel::rooms(w).last_file_open = zev::steady_now();
        QFileOpenEvent event(handed_over);
        // sendEvent calls the handler before it returns, which is why the event may live on the
        // stack and the checks need no wait.
        QCoreApplication::sendEvent(&w, &event);
    }
    EXPECT_EQ(vel::rooms(w).pipeline.editing.loaded_photo_path(), photo);
    EXPECT_EQ(vel::rooms(w).pipeline.image_input_rotated.size(), QSize(40, 30));
    EXPECT_EQ(plane_bytes(vel::rooms(w).pipeline.image_mask_optimized), optimized);
    EXPECT_EQ(plane_bytes(vel::rooms(w).pipeline.document.brush()), brush);
    EXPECT_EQ(plane_bytes(vel::rooms(w).pipeline.document.ai_mask()), original);
    EXPECT_FALSE(vel::rooms(w).editing.value_changes().changed());
    EXPECT_FALSE(vel::rooms(w).pipeline.document.planes_changed());
    EXPECT_EQ(store_contents(), stored);
    EXPECT_TRUE(boxes.boxes.empty());
}

// The two pictures differ in size, so the loaded size tells which was read and not merely which
// path was noted.
TEST_F(BackgroundLoading, StepsThroughTheFolderAndStopsAtAFolderTarget)
{
    MainWindow& w = window();
    const QString a = write_photo("a.png", QSize(10, 10));
    const QString b = write_photo("b.png", QSize(20, 20));
    vel::rooms(w).browser.load_background(a, false, false);
    zev::message_box_recorder boxes;
    vel::rooms(w).browser.background_next();
    EXPECT_EQ(vel::rooms(w).editing.edits().background_path, b);
    EXPECT_EQ(vel::rooms(w).pipeline.image_background_loaded.size(), QSize(20, 20));
    EXPECT_TRUE(vel::rooms(w).editing.value_changes().changed());
    vel::rooms(w).browser.background_next();
    EXPECT_EQ(vel::rooms(w).editing.edits().background_path, a);  // wrapped
    EXPECT_TRUE(boxes.boxes.empty());

    // b.png stays listed (the list only grows until the next load) but has
    // become a folder: the step ends like Cancel.
    ASSERT_TRUE(QFile::remove(b));
    ASSERT_TRUE(QDir(folder->path()).mkdir("b.png"));
    vel::rooms(w).browser.background_next();
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(vel::rooms(w).editing.edits().background_path, a);
    EXPECT_EQ(vel::rooms(w).pipeline.image_background_loaded.size(), QSize(10, 10));

    // A background that is not among the listed files.
    vel::rooms(w).editing.set_edit(&vel::photo_edits::background_path, QDir(folder->path()).absoluteFilePath("gone.png"));
    vel::rooms(w).browser.background_prev();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, "Error: Couldn't step through the background images");
    EXPECT_EQ(boxes.boxes[0].buttons, QMessageBox::Ok);
}

// The external view shows the whole scene again after a background is
// opened or stepped to and after the thumbnail strip is rebuilt; a placed
// photo's shift is the one painted.
TEST_F(BackgroundLoading, ExternalViewRefitsAndThePlacementIsCommitted)
{
    MainWindow& w = window();
    QGraphicsView* external = vel::rooms(w).screens.window_external_view;
    ASSERT_NE(external, nullptr);
    // Puts the view on a one-unit area off the scene at scale 7. Called before each action, since
    // otherwise the fit from the action before would still satisfy fitted().
    const auto throw_off = [external] {
        external->setSceneRect(QRectF(-50, -50, 1, 1));
        external->setTransform(QTransform::fromScale(7, 7));
    };
    // The scale a fit ends at depends on the view's size, so it is only required to have left 7;
    // the scene rectangle has to match the items exactly.
    const auto fitted = [external] {
        return external->sceneRect() == external->scene()->itemsBoundingRect() && external->transform().m11() != 7;
    };
    vel::rooms(w).browser.load_photo(write_photo("portrait.png", QSize(30, 60)), vel::photo_load_steps());
    const QString a = write_photo("a.png", QSize(80, 60));
    write_photo("b.png", QSize(80, 60));

    throw_off();
    vel::rooms(w).viewing.view_mode = vel::view_mode::photo;
    vel::rooms(w).editing.set_background(vel::background_kind::transparent);
    vel::rooms(w).browser.load_background(a, false, true);
    EXPECT_TRUE(fitted());
    // With a shift of 0 the two comparisons below could hold without anything having been
    // committed, so the test stops here if the narrow portrait was not moved on the wider
    // background.
    ASSERT_NE(vel::rooms(w).editing.photo_shift().x(), 0);
    EXPECT_EQ(vel::rooms(w).viewing.scene_image_main->committed_shift_x, vel::rooms(w).editing.photo_shift().x());
    EXPECT_EQ(vel::rooms(w).screens.scene_image_external->committed_shift_x, vel::rooms(w).editing.photo_shift().x());

    throw_off();
    // Moves away from the picture background, so that the check after the step shows the step
    // itself selecting it again.
    vel::rooms(w).editing.set_background(vel::background_kind::white);
    vel::rooms(w).browser.background_next();
    EXPECT_TRUE(fitted());
    EXPECT_EQ(vel::rooms(w).editing.background(), vel::background_kind::image);

    throw_off();
    vel::rooms(w).browser.update_thumbnails();
    EXPECT_TRUE(fitted());
}

// ---- lookup tables ----

// A ".cube" of edge 2: the inverse colours, or the identity.
QByteArray cube_text(bool inverted)
{
    QByteArray text = "LUT_3D_SIZE 2\n";
    // Red runs fastest and blue slowest, the order a .cube file lists its rows in. The identity
    // starts "0 0 0", "1 0 0", "0 1 0"; the inverse starts "1 1 1", "0 1 1", "1 0 1".
    for (int b = 0; b < 2; ++b)
        for (int g = 0; g < 2; ++g)
            for (int r = 0; r < 2; ++r)
                text += inverted ? QByteArray::number(1 - r) + ' ' + QByteArray::number(1 - g) + ' ' +
                                       QByteArray::number(1 - b) + '\n'
                                 : QByteArray::number(r) + ' ' + QByteArray::number(g) + ' ' +
                                       QByteArray::number(b) + '\n';
    return text;
}

// Reads the full table at one colour. The index packs the channels as 0xRRGGBB, so (10, 20, 30) is
// entry 0x0A141E, and the value is a colour with alpha in the top byte. The table must be filled:
// after a cleared table nothing is there to read, so callers check first.
uint32_t entry(const MainWindow& w, int r, int g, int b)
{
    return reinterpret_cast<const uint32_t*>(vel::rooms(w).pipeline.lut_full.data())[(r << 16) | (g << 8) | b];
}

TEST_F(LutLoading, UnchangedFileIsSkippedTouchedFileReadAgain)
{
    MainWindow& w = window();
    const QString path = QDir(folder->path()).absoluteFilePath("look.cube");
    lut_overwrite(path, cube_text(true));
    // Set after the write, which would otherwise leave the present time on the file.
    set_file_time(path, 0);
    vel::rooms(w).luts.load_lut(path);
    EXPECT_EQ(vel::rooms(w).editing.edits().lut_path, path);
    EXPECT_EQ(store()->value("path_lut").toString(), path);
    ASSERT_EQ(vel::rooms(w).pipeline.lut_full.size(), size_t(1) << 24);
    // Black comes out white, so the inverse table is the one in use.
    EXPECT_EQ(entry(w, 0, 0, 0), 0xFFFFFFFFu);

    // Both cube texts have the same length, and the time is set back as well, so only the content
    // differs. The loader goes by the time and keeps the inverse table.
    lut_overwrite(path, cube_text(false));
    set_file_time(path, 0);
    vel::rooms(w).luts.load_lut(path);
    EXPECT_EQ(entry(w, 0, 0, 0), 0xFFFFFFFFu);  // same time: not read

    set_file_time(path, 5);
    vel::rooms(w).luts.load_lut(path);
    EXPECT_EQ(entry(w, 0, 0, 0), 0xFF000000u);  // touched: read again
    // Only the eight corners are in the file; the entries between them are interpolated, and the
    // identity gives 10, 20, 30 back as 0A, 14, 1E.
    EXPECT_EQ(entry(w, 10, 20, 30), 0xFF0A141Eu);

    // The empty path: no table, the identity, and no full table to compose with.
    lut_overwrite(path, cube_text(true));
    // The inverse is loaded once more under a new time, so that the identity found after the empty
    // path can't be left over from the load before.
    set_file_time(path, 9);
    vel::rooms(w).luts.load_lut(path);
    vel::rooms(w).luts.load_lut(QString());
    EXPECT_TRUE(vel::rooms(w).editing.edits().lut_path.isEmpty());
    EXPECT_EQ(store()->value("path_lut").toString(), QString());
    EXPECT_FLOAT_EQ(vel::rooms(w).luts.lut.sample(0, 0, 0).red, 0.0f);
    EXPECT_FLOAT_EQ(vel::rooms(w).luts.lut.sample(255, 255, 255).blue, 1.0f);
    // The capacity is checked and not the size, because a table of 2^24 entries that is merely
    // cleared can keep its memory.
    EXPECT_EQ(vel::rooms(w).pipeline.lut_full.capacity(), 0u);
}

TEST_F(LutLoading, BrokenFileShowsTheReadersTextAndKeepsTheTable)
{
    MainWindow& w = window();
    const QString good = QDir(folder->path()).absoluteFilePath("good.cube");
    lut_overwrite(good, cube_text(true));
    vel::rooms(w).luts.load_lut(good);
    ASSERT_EQ(entry(w, 0, 0, 0), 0xFFFFFFFFu);

    struct broken_case
    {
        const char* name;
        QByteArray text;
        const char* message_start;
    };
    // The first text promises an edge of 2, which needs 2 x 2 x 2 = 8 rows, and has one. The
    // second is a complete table, so its suffix alone makes it fail.
    const broken_case cases[] = {
        {"broken.cube", "LUT_3D_SIZE 2\n0 0 0\n", "ERROR while loading CUBE LUT"},
        // Upper-case ".CUBE" is no ".cube": the 3dl reader refuses it.
        {"shouting.CUBE", cube_text(false), "ERROR while loading 3DL LUT"},
    };
    for (const broken_case& c : cases)
    {
        const QString path = QDir(folder->path()).absoluteFilePath(c.name);
        lut_overwrite(path, c.text);
        zev::message_box_recorder boxes;
        vel::rooms(w).luts.load_lut(path);
        ASSERT_EQ(boxes.boxes.size(), 1u) << c.name;
        EXPECT_EQ(boxes.boxes[0].title, "Error");
        EXPECT_TRUE(boxes.boxes[0].text.startsWith(c.message_start)) << boxes.boxes[0].text.toStdString();
        EXPECT_EQ(boxes.boxes[0].buttons, QMessageBox::Ok);
        // The inverse loaded at the start must survive each failure. Had the second file been
        // taken, its identity would give 0xFF000000 here.
        EXPECT_EQ(entry(w, 0, 0, 0), 0xFFFFFFFFu) << c.name;
    }
}

TEST_F(LutLoading, MissingFileAsksAndCancelClears)
{
    MainWindow& w = window();
    const QString good = QDir(folder->path()).absoluteFilePath("good.cube");
    lut_overwrite(good, cube_text(true));
    vel::rooms(w).luts.load_lut(good);
    const QString missing = QDir(folder->path()).absoluteFilePath("gone.cube");
    // Retry looks for the file again, finds it still missing and asks a second time; Cancel then
    // ends it. That makes two boxes from one call.
    zev::message_box_recorder boxes({QMessageBox::Retry, QMessageBox::Cancel});
    vel::rooms(w).luts.load_lut(missing);
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[0].title, "Error: Couldn't open " + missing);
    // Cancel on a missing file drops the table in use, unlike a broken file, which leaves the
    // earlier one working.
    EXPECT_TRUE(vel::rooms(w).editing.edits().lut_path.isEmpty());
    // Cleared: the identity, and the full table given back.
    EXPECT_FLOAT_EQ(vel::rooms(w).luts.lut.sample(0, 0, 0).red, 0.0f);
    EXPECT_EQ(vel::rooms(w).pipeline.lut_full.capacity(), 0u);
}
}  // namespace
