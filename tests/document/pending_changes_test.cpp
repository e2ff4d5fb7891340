// A change the panels apply a moment after the user's last move (the rotation
// dial's drag, the optimizer's knots) is in the side file the photo gets,
// however soon after the move the photo is saved or left.
#include <functional>
#include <optional>

#include <QFileInfo>
#include <QImage>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "browsing_fixture.h"
#include "src/document/brush_record.h"
#include "src/document/side_file.h"
#include "src/document/side_file_planes.h"
#include "toolkit/widgets/black_white_point_optimizer.h"
#include "toolkit/widgets/dial.h"
#include "toolkit/widgets/message_box_responder.h"

namespace
{
using PendingChanges = BrowsingTest;

const QSize photo_size(60, 40);

// A photo whose pixels all differ, so that a turn shows in its preview.
QString write_ramp_photo(const QString& path)
{
    QImage photo(photo_size, QImage::Format_RGB32);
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
    QImage planes(photo_size, QImage::Format_RGB32);
    for (int y = 0; y < planes.height(); ++y)
        for (int x = 0; x < planes.width(); ++x)
            planes.setPixel(x, y, qRgb(127, x * 255 / (planes.width() - 1), 0));
    ASSERT_TRUE(planes.save(vel::brush_side_file(photo), "PNG"));
}

// The preview the photo's side file keeps in its record; null when none.
QImage stored_preview(const QString& photo)
{
    QString refusal;
    const auto planes =
        vel::read_side_file_planes(vel::brush_side_file(photo), photo_size, vel::planes_size::the_photos, refusal);
    if (!planes || !planes->description)
        return QImage();
    const auto packet = vel::parse_brush_record(*planes->description);
    const auto record = packet ? vel::brush_record_from_packet(*packet) : std::nullopt;
    return record ? QImage::fromData(record->preview_png).convertToFormat(QImage::Format_ARGB32) : QImage();
}

TEST_F(PendingChanges, ASaveOrStepRightAfterAChangeWritesThePreviewOfTheChange)
{
    MainWindow& w = window();
    const QString a = write_ramp_photo(folder->filePath(QStringLiteral("a.png")));
    const QString b = write_photo(QStringLiteral("b.png"), photo_size);

    struct change
    {
        const char* what;
        std::function<void()> make;
        const QTimer& wait;
    };
    const change changes[] = {
        {"rotation", [&] { w.manipulations.dial_rotation->set_value(6.0f, true); },
         w.manipulations.rotation_apply_timer},
        {"black point",
         [&] {
             w.mask.optimizer->first_knot->setPos(zev::black_white_point_optimizer::knot_x(0.6f), 0);
             // The knot reports its move a moment later; the mask follows
             // after a wait of its own.
             ASSERT_TRUE(QTest::qWaitFor([&] { return w.mask.optimizer_settle_timer.isActive(); }));
         },
         w.mask.optimizer_settle_timer},
    };
    struct road
    {
        const char* what;
        std::function<void()> take;
    };
    const road roads[] = {
        {"saving the side file", [&] { ASSERT_TRUE(w.brushes.save_brush(QString(), true)); }},
        {"stepping to the next photo", [&] {
             ASSERT_TRUE(w.browsing.photo_next(true, true, true, true));
             ASSERT_EQ(w.editing.photo_path(), b);
         }},
    };

    // Photo a afresh, from its side file, with the controls at rest.
    const auto open_a = [&] {
        w.browsing.load_photo(b, true, true, true, false);
        w.manipulations.dial_rotation->set_value(0.0f, true);
        w.mask.optimizer->first_knot->setPos(zev::black_white_point_optimizer::knot_x(0.0f), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return !w.manipulations.rotation_apply_timer.isActive() && !w.mask.optimizer_settle_timer.isActive();
        }));
        write_side_file(a);
        w.browsing.load_photo(a, true, true, true, false);
        // The planes written by hand are no file of the window's: it asks
        // before it makes them its own, and writes only where there are edits.
        zev::message_box_recorder boxes({QMessageBox::Yes});
        w.editing.note_settings_change();
        ASSERT_TRUE(w.brushes.save_brush(QString(), true));
        ASSERT_EQ(w.editing.photo_path(), a);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.operations.running(); }));
        ASSERT_FALSE(w.manipulations.rotation_apply_timer.isActive());
        ASSERT_FALSE(w.mask.optimizer_settle_timer.isActive());
    };

    for (const road& r : roads)
    {
        SCOPED_TRACE(r.what);
        open_a();
        w.editing.note_settings_change();
        r.take();
        const QImage unchanged = stored_preview(a);
        ASSERT_FALSE(unchanged.isNull());
        for (const change& c : changes)
        {
            SCOPED_TRACE(c.what);
            // As a user who waits for the view to follow finds it...
            open_a();
            c.make();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !c.wait.isActive(); }));
            r.take();
            const QImage settled = stored_preview(a);
            ASSERT_FALSE(settled.isNull());
            ASSERT_NE(settled, unchanged) << "the change shows in the preview";

            // ...and as one who does not.
            open_a();
            c.make();
            ASSERT_TRUE(c.wait.isActive());
            r.take();
            EXPECT_FALSE(c.wait.isActive());
            EXPECT_EQ(stored_preview(a), settled);
        }
    }
}
}  // namespace
