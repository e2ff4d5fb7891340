// A change the panels apply a moment after the user's last move (the rotation
// dial's drag, the optimizer's knots) is in the side file the photo gets, in
// the edits kept aside and in the output, however soon after the move the
// photo is saved, left or its edits kept.
#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "browsing_fixture.h"
#include "src/document/brush_record.h"
#include "src/document/recovered_edits.h"
#include "src/document/side_file_write_outcome.h"
#include "src/document/side_file.h"
#include "src/document/side_file_planes.h"
#include "src/pipeline/preview_size.h"
#include "toolkit/widgets/black_white_point_optimizer.h"
#include "toolkit/widgets/dial.h"
#include "toolkit/widgets/fader.h"
#include "toolkit/widgets/message_box_responder.h"
#include "tests/support/fader_drag.h"
#include "tests/support/held_clock.h"
#include "tests/support/mask_panel_widgets.h"
#include "tests/support/real_edits.h"
#include "tests/support/window_rooms.h"

namespace
{
const QSize pending_photo_size(60, 40);

// Events handled one pass at a time until condition holds, looked at after
// each pass. A timer started in a pass fires in a later one at the earliest,
// so a state that lasts until a timer of its own ends (a change held for its
// moment) is seen however slowly the machine runs: a wait that handles
// events for a stretch of time would, on a busy machine, let that timer fire
// before it looks. False when the condition does not come within 20 s.
bool seen_between_passes(const std::function<bool()>& condition)
{
    QElapsedTimer waited;
    waited.start();
    // Wakes the waiting pass when nothing else would.
    QTimer tick;
    tick.start(10);
    while (!condition())
    {
        if (waited.elapsed() > 20000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// A photo whose pixels all differ, so that a turn shows in its preview.
QString write_ramp_photo(const QString& path)
{
    QImage photo(pending_photo_size, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb(x * 4, y * 6, (x * y) % 256));
    EXPECT_TRUE(photo.save(path, "PNG"));
    return path;
}

// A packed side file without a record: no brush strokes, an AI mask ramp
// across (a subject with soft edges), no shadow.
void write_side_file(const QString& photo)
{
    QImage planes(pending_photo_size, QImage::Format_RGB32);
    for (int y = 0; y < planes.height(); ++y)
        for (int x = 0; x < planes.width(); ++x)
            planes.setPixel(x, y, qRgb(127, x * 255 / (planes.width() - 1), 0));
    ASSERT_TRUE(planes.save(vel::brush_side_file(photo), "PNG"));
}

// The preview a side file (or the edits kept aside) keeps in its record; null
// when none.
QImage preview_in(const QString& side_file)
{
    QString refusal;
    const auto planes =
        vel::read_side_file_planes(side_file, pending_photo_size, vel::planes_size::the_photos, refusal);
    if (!planes || !planes->description)
        return QImage();
    const auto packet = vel::parse_brush_record(*planes->description);
    const auto record = packet ? vel::brush_record_from_packet(*packet) : std::nullopt;
    return record ? QImage::fromData(record->preview_png).convertToFormat(QImage::Format_ARGB32) : QImage();
}

// The preview the photo's own side file keeps.
QImage stored_preview(const QString& photo)
{
    return preview_in(vel::brush_side_file(photo));
}

// The output written for the current photo (taken away, so that the next
// save finds none); null when there is none.
QImage output_taken_away(const MainWindow& w)
{
    const QFileInfo base(vel::rooms(w).editing.output_base_path());
    const QStringList found = base.dir().entryList({base.fileName() + QStringLiteral("*.png")}, QDir::Files);
    if (found.size() != 1)
        return QImage();
    const QString output = base.dir().filePath(found.front());
    QImage image(output);
    QFile::remove(output);
    return image.convertToFormat(QImage::Format_ARGB32);
}

// A road that writes the photo's edits somewhere; what it wrote, read back
// as a picture.
struct write_road
{
    const char* what;
    std::function<QImage(MainWindow& w)> take;
};

class PendingChanges : public BrowsingTest
{
protected:
    void SetUp() override
    {
        BrowsingTest::SetUp();
        a = write_ramp_photo(folder->filePath(QStringLiteral("a.png")));
        b = write_photo(QStringLiteral("b.png"), pending_photo_size);
    }

    // Each road takes each change as the user sees it once the view has
    // followed, however soon after the change it is taken.
    void check_roads(const std::vector<write_road>& roads);

    QString a;
    QString b;
};

void PendingChanges::check_roads(const std::vector<write_road>& roads)
{
    MainWindow& w = window();
    // Outputs go into the test's own folder: the default folder is the
    // user's pictures, shared with every other run on the machine, where an
    // output of the same name written by another is no file of this photo's.
    const QString outputs = folder->filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(outputs));
    vel::rooms(w).editing.set_output_folder(outputs + QLatin1Char('/'));
    w.update_output_file_name();
    struct change
    {
        const char* what;
        std::function<void()> make;
        // The change waits to be applied.
        std::function<bool()> waits;
        QString kind;
    };
    const auto points_wait = [&] { return vel::rooms(w).editing.change_held(vel::editing_state::held_change::optimizer_points); };
    // The subject's box, to which a preview is cut, is searched at most every
    // 0.1 s for the screen. Held still, the clock leaves out every search
    // after the photo's first until the test moves it: the view of a user
    // who waits follows the change, and one who does not is written before
    // the view's box does, however fast or slow the machine runs.
    test_support::held_clock clock;
    const change changes[] = {
        {"rotation", [&] { vel::rooms(w).manipulations.set_rotation(6.0f); },
         [&] { return vel::rooms(w).manipulations.rotation_apply_timer.isActive(); },
         QStringLiteral("brush planes (strokes, AI mask, rotation)")},
        {"black point",
         [&] {
             mask_optimizer(w).first_knot->setPos(zev::black_white_point_optimizer::knot_x(0.6f), 0);
             // The knot reports its move a moment later; the mask follows
             // after a wait of its own.
             ASSERT_TRUE(seen_between_passes(points_wait));
         },
         points_wait, QStringLiteral("control values")},
    };

    // Photo a afresh, from its side file, with the controls at rest.
    const auto open_a = [&] {
        vel::rooms(w).browser.load_photo(b, vel::photo_load::update_images | vel::photo_load::with_brush);
        vel::rooms(w).manipulations.set_rotation(0.0f);
        mask_optimizer(w).first_knot->setPos(zev::black_white_point_optimizer::knot_x(0.0f), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return !vel::rooms(w).manipulations.rotation_apply_timer.isActive() && !points_wait();
        }));
        write_side_file(a);
        vel::rooms(w).browser.load_photo(a, vel::photo_load::update_images | vel::photo_load::with_brush);
        // The planes written by hand are no file of the window's: it asks
        // before it makes them its own, and writes only where there are edits.
        zev::message_box_recorder boxes({QMessageBox::Yes});
        test_support::shift_photo_and_back(vel::rooms(w).editing);
        ASSERT_TRUE(vel::rooms(w).side_files.save_brush(QString(), true));
        ASSERT_EQ(vel::rooms(w).editing.photo_path(), a);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !vel::rooms(w).operations.running(); }));
        ASSERT_FALSE(vel::rooms(w).manipulations.rotation_apply_timer.isActive());
        ASSERT_FALSE(points_wait());
    };

    for (const write_road& r : roads)
    {
        SCOPED_TRACE(r.what);
        open_a();
        test_support::shift_photo_and_back(vel::rooms(w).editing);
        const QImage unchanged = r.take(w);
        ASSERT_FALSE(unchanged.isNull());
        for (const change& c : changes)
        {
            SCOPED_TRACE(c.what);
            // As a user who waits for the view to follow finds it...
            open_a();
            c.make();
            clock.advance(std::chrono::seconds(1));
            ASSERT_TRUE(QTest::qWaitFor([&] { return !c.waits(); }));
            const QImage settled = r.take(w);
            ASSERT_FALSE(settled.isNull());
            ASSERT_NE(settled, unchanged) << "the change shows in what was written";

            // ...and as one who does not.
            open_a();
            c.make();
            ASSERT_TRUE(c.waits());
            EXPECT_EQ(vel::rooms(w).side_files.unsaved_edits_kinds(), c.kind) << "a change still held is named as unsaved";
            const QImage taken = r.take(w);
            EXPECT_FALSE(c.waits());
            EXPECT_FALSE(vel::rooms(w).editing.change_held());
            EXPECT_EQ(taken, settled);
        }
    }
}

TEST_F(PendingChanges, ASaveOrStepRightAfterAChangeWritesThePreviewOfTheChange)
{
    check_roads({
        {"saving the side file",
         [this](MainWindow& w) {
             EXPECT_TRUE(vel::rooms(w).side_files.save_brush(QString(), true));
             return stored_preview(a);
         }},
        {"stepping to the next photo",
         [this](MainWindow& w) {
             EXPECT_TRUE(vel::rooms(w).browser.photo_next(vel::full_folder_step));
             EXPECT_EQ(vel::rooms(w).editing.photo_path(), b);
             return stored_preview(a);
         }},
    });
}

// A side file written right after a stroke, before the view's next search
// for the subject's box is due, keeps a preview cut to the subject the
// stroke left, as one written once the view has followed does.
TEST_F(PendingChanges, ThePreviewIsCutToTheSubjectThePlanesHoldWhenItIsWritten)
{
    MainWindow& w = window();
    test_support::held_clock clock;
    vel::rooms(w).browser.load_photo(b, vel::photo_load::update_images | vel::photo_load::with_brush);
    write_side_file(a);
    vel::rooms(w).browser.load_photo(a, vel::photo_load::update_images | vel::photo_load::with_brush);
    ASSERT_EQ(vel::rooms(w).editing.photo_path(), a);
    const QRect read_back = vel::rooms(w).pipeline.rect_border;
    ASSERT_TRUE(read_back.isValid());

    // A stroke takes the left half of the subject away; the update that
    // follows it comes too soon after the photo's own search to search again.
    {
        vel::photo_document::brush_painting paint(vel::rooms(w).pipeline.document);
        vel::plane& brush = paint.plane();
        for (int y = 0; y < static_cast<int>(brush.height()); ++y)
            std::fill_n(brush.scan_line(y), brush.width() / 2, 0);
    }
    w.update_images(false);
    ASSERT_EQ(vel::rooms(w).pipeline.rect_border, read_back) << "the view's search waits";

    zev::message_box_recorder boxes({QMessageBox::Yes});
    ASSERT_TRUE(vel::rooms(w).side_files.save_brush(QString(), true));
    const QImage written_at_once = stored_preview(a);

    clock.advance(std::chrono::seconds(1));
    w.update_images(false);
    const QRect followed = vel::rooms(w).pipeline.rect_border;
    ASSERT_LT(followed.width(), read_back.width()) << "the view's box follows the stroke";
    EXPECT_EQ(written_at_once.size(), vel::preview_size(double(followed.width()) / followed.height()));
    test_support::shift_photo_and_back(vel::rooms(w).editing);
    ASSERT_TRUE(vel::rooms(w).side_files.save_brush(QString(), true));
    EXPECT_EQ(written_at_once, stored_preview(a));
}

// Roads that ask nothing about the wait themselves.
TEST_F(PendingChanges, EditsKeptAsideOrAnOutputSavedRightAfterAChangeHoldTheChange)
{
    check_roads({
        // As the close at a stop does when the side file cannot be written.
        {"keeping the edits aside",
         [](MainWindow& w) {
             const QString kept = vel::rooms(w).side_files.keep_edits_aside(
                 vel::side_file_write_outcome::failure(vel::side_file_write_outcome::kind::failed));
             EXPECT_FALSE(kept.isEmpty());
             const QImage preview = preview_in(kept);
             QDir(vel::recovered_edits_folder()).removeRecursively();
             return preview;
         }},
        {"saving the output",
         [](MainWindow& w) {
             EXPECT_TRUE(vel::rooms(w).outputs.save_single(false, false));
             return output_taken_away(w);
         }},
        // The save writes the side file with the output, the change in it.
        {"the side file of the output's save",
         [this](MainWindow& w) {
             EXPECT_TRUE(vel::rooms(w).outputs.save_single(false, false));
             output_taken_away(w);
             return stored_preview(a);
         }},
    });
}

// The control values are unsaved from a change the user makes until the side
// file holds it; what a side file read back brings (the photo's own, or one
// the partner names), and what the panels make of it when they show it, is
// no change: stepping on does not write the side file again.
TEST_F(PendingChanges, AChangeTheUserMakesIsUnsavedWhatASideFileBringsIsNot)
{
    MainWindow& w = window();
    vel::rooms(w).browser.load_photo(b, vel::photo_load::update_images | vel::photo_load::with_brush);
    vel::rooms(w).browser.load_photo(a, vel::photo_load::update_images | vel::photo_load::with_brush);
    ASSERT_EQ(vel::rooms(w).editing.photo_path(), a);
    QApplication::processEvents();
    vel::rooms(w).pipeline.document.read_from(vel::read_settled::values);
    vel::rooms(w).pipeline.document.read_from(vel::read_settled::planes);

    struct user_change
    {
        const char* what;
        std::function<void()> make;
    };
    const user_change changes[] = {
        {"blur inward clicked", [&] { widgets_of(vel::rooms(w).mask).mask_blur_alt().click(); }},
        {"Shrink Mask clicked", [&] { widgets_of(vel::rooms(w).mask).checkbox_shrink_mask().click(); }},
        {"enlarge fader moved", [&] { test_support::drag_fader(widgets_of(vel::rooms(w).mask).fader_mask_enlarge(), 400); }},
        {"blur size typed",
         [&] {
             widgets_of(vel::rooms(w).mask).le_mask_blur().setFocus();
             QTest::keyClicks(&widgets_of(vel::rooms(w).mask).le_mask_blur(), QStringLiteral("7"));
         }},
        {"black point dragged",
         [&] {
             mask_optimizer(w).first_knot->setPos(zev::black_white_point_optimizer::knot_x(0.123f), 0);
             ASSERT_TRUE(QTest::qWaitFor(
                 [&] { return vel::rooms(w).editing.change_held(vel::editing_state::held_change::optimizer_points); }));
         }},
        {"white point dragged",
         [&] {
             mask_optimizer(w).second_knot->setPos(zev::black_white_point_optimizer::knot_x(0.777f), 0);
             ASSERT_TRUE(QTest::qWaitFor(
                 [&] { return vel::rooms(w).editing.change_held(vel::editing_state::held_change::optimizer_points); }));
         }},
    };
    for (const user_change& c : changes)
    {
        SCOPED_TRACE(c.what);
        c.make();
        EXPECT_TRUE(vel::rooms(w).editing.value_changes().changed());
        vel::rooms(w).editing.settle_held_changes();
        ASSERT_TRUE(vel::rooms(w).side_files.save_brush(QString(), true));
        EXPECT_FALSE(vel::rooms(w).editing.value_changes().changed());
    }
    const vel::photo_edits made = vel::rooms(w).editing.edits();
    ASSERT_TRUE(made.mask_blur_inward);
    ASSERT_NE(made.mask_enlarge, 0);
    ASSERT_NE(made.black_point_manual, 0.0f);

    // The panels show what was read (the optimizer paints its points), as a
    // user who looks at the photo sees it.
    const auto shown = [&] {
        QApplication::processEvents();
        mask_optimizer(w).grab();
        QApplication::processEvents();
    };
    const std::pair<const char*, std::function<void()>> reads[] = {
        {"the step back to the photo",
         [&] {
             ASSERT_TRUE(vel::rooms(w).browser.photo_next(vel::full_folder_step));
             ASSERT_EQ(vel::rooms(w).editing.photo_path(), b);
             ASSERT_TRUE(vel::rooms(w).browser.photo_next(vel::full_folder_step));
             ASSERT_EQ(vel::rooms(w).editing.photo_path(), a);
         }},
        // As the partner's "LoadBrush" reads it.
        {"the side file named", [&] { vel::rooms(w).side_files.load_brush(vel::brush_side_file(a)); }},
    };
    for (const auto& [what, read] : reads)
    {
        SCOPED_TRACE(what);
        read();
        shown();
        EXPECT_EQ(vel::rooms(w).editing.edits().mask_blur_inward, made.mask_blur_inward);
        EXPECT_EQ(vel::rooms(w).editing.edits().mask_enlarge, made.mask_enlarge);
        EXPECT_TRUE(vel::rooms(w).editing.edits().shrink_mask);
        EXPECT_NEAR(vel::rooms(w).editing.edits().black_point_manual, made.black_point_manual, 0.005f);
        EXPECT_NEAR(vel::rooms(w).editing.edits().white_point_manual, made.white_point_manual, 0.005f);
        EXPECT_FALSE(vel::rooms(w).editing.value_changes().changed()) << "a restore is no change";
        EXPECT_FALSE(vel::rooms(w).pipeline.document.planes_changed());
        EXPECT_EQ(vel::rooms(w).side_files.unsaved_edits_kinds(), QString());
    }

    // Read back, a change of the user's counts as before.
    widgets_of(vel::rooms(w).mask).mask_blur_alt().click();
    EXPECT_TRUE(vel::rooms(w).editing.value_changes().changed());
    vel::rooms(w).pipeline.document.read_from(vel::read_settled::values);
}
}  // namespace
