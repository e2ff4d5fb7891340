// The automatic rotation ("auto correct") is each photo's own: a photo's lean
// is measured from its own mask when it is opened, whichever photo was open
// before and however far that one was turned, and a photo whose lean cannot
// be measured is not turned by the lean of the photo before it.
#include <cmath>
#include <cstring>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPolygon>

#include "browsing_fixture.h"
#include "src/pipeline/editing_state.h"
#include "tests/support/photo_panel_widgets.h"
#include "tests/support/real_edits.h"
#include "toolkit/core/scope.h"
#include "toolkit/widgets/message_box_responder.h"
#include "tests/support/window_rooms.h"

namespace
{
class LeanPerPhoto : public BrowsingTest
{
protected:
    static constexpr int photo_width = 300;
    static constexpr int photo_height = 700;
    static constexpr int bar_width = 40;

    // The left edge of a bar that starts at left on the top row and moves by
    // slope pixels a row.
    static int bar_left(int left, double slope, int y)
    {
        return left + static_cast<int>(std::lround(slope * y));
    }

    // A dark bar leaning by slope on a light ground from the row top to the
    // row before bottom, its side file holding the service's mask of it (0
    // the subject, 255 the ground). Its path.
    QString write_leaning(MainWindow& w, const QString& name, int left, double slope, int top = 0,
                          int bottom = photo_height)
    {
        QImage image(photo_width, photo_height, QImage::Format_RGB32);
        image.fill(QColor(235, 235, 230));
        QPainter painter(&image);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(60, 40, 30));
        for (int y = top; y < bottom; ++y)
            painter.drawRect(bar_left(left, slope, y), y, bar_width, 1);
        painter.end();
        const QString path = QDir(folder->path()).absoluteFilePath(name);
        EXPECT_TRUE(image.save(path, "PNG"));

        vel::rooms(w).browser.load_photo(path, vel::photo_load::update_images | vel::photo_load::with_brush);
        vel::plane mask(photo_width, photo_height);
        mask.fill(zev::pixel_w{{255}});
        for (int y = top; y < bottom; ++y)
            for (int x = bar_left(left, slope, y); x < bar_left(left, slope, y) + bar_width; ++x)
                mask.scan_line(y)[x] = 0;
        vel::rooms(w).pipeline.document.read_ai_mask(std::move(mask));
        vel::rooms(w).pipeline.remake_rotated_mask();
        test_support::paint_brush_pixel(vel::rooms(w).pipeline);
        const QString side_file = QDir(folder->path()).absoluteFilePath(QFileInfo(name).completeBaseName() + ".brush");
        EXPECT_TRUE(vel::rooms(w).side_files.save_brush(side_file, true).written());
        return path;
    }

    // The working photo holds the photo's own pixels, unturned.
    static bool unturned(MainWindow& w)
    {
        vel::photo_image& photo = vel::rooms(w).pipeline.image_input;
        vel::photo_image& working = vel::rooms(w).pipeline.image_input_rotated;
        if (working.width() != photo.width() || working.height() != photo.height())
            return false;
        for (int y = 0; y < photo.height(); ++y)
            if (std::memcmp(working.scan_line(y), photo.scan_line(y), std::size_t(photo.width()) * 4) != 0)
                return false;
        return true;
    }

    // The lean of a bar of slope pixels a row, in degrees.
    static double lean(double slope)
    {
        return std::atan(slope) * 180.0 / 3.141592653589793;
    }
};

TEST_F(LeanPerPhoto, EachPhotoSteppedToInEitherOrderGetsItsOwnCorrection)
{
    MainWindow& w = window();
    zev::message_box_recorder quiet;
    const zev::scope_exit corrected_off([&w] { vel::rooms(w).editing.set_edit(&vel::photo_edits::rotation_correction, false); });
    // Two bars far apart, one leaning right, one left, and after them a
    // photo whose bar is too short to tell a lean (less than the hundred
    // rows between two measured ones); the boxes of the first two hold
    // nothing of each other.
    const double slope_a = 0.05;
    const double slope_b = -0.1;
    const QString a = write_leaning(w, QStringLiteral("a.png"), 10, slope_a);
    const QString b = write_leaning(w, QStringLiteral("b.png"), 250, slope_b);
    const QString c = write_leaning(w, QStringLiteral("c.png"), 130, 0.2, 300, 360);
    vel::rooms(w).editing.set_edit(&vel::photo_edits::rotation_correction, true);

    vel::rooms(w).browser.load_photo(a, vel::photo_load::update_images | vel::photo_load::with_brush);
    ASSERT_EQ(vel::rooms(w).editing.photo_path(), a);
    EXPECT_NEAR(vel::rooms(w).pipeline.auto_rotation, lean(slope_a), 1e-3) << "opened first";

    struct road
    {
        const char* what;
        void (*take)(const MainWindow&);
        const QString& to;
        double expected;
    };
    const road roads[] = {
        {"a to b", click_next_photo, b, lean(slope_b)},
        {"b to c, whose lean cannot be told", click_next_photo, c, 0},
        {"c back to b", click_previous_photo, b, lean(slope_b)},
        {"b back to a", click_previous_photo, a, lean(slope_a)},
    };
    for (const road& r : roads)
    {
        SCOPED_TRACE(r.what);
        r.take(w);
        ASSERT_EQ(vel::rooms(w).editing.photo_path(), r.to);
        EXPECT_NEAR(vel::rooms(w).pipeline.auto_rotation, r.expected, 1e-3);
        if (r.expected == 0)
        {
            EXPECT_TRUE(unturned(w)) << "the photo without a lean of its own is turned";
        }
    }
    EXPECT_TRUE(quiet.boxes.empty()) << quiet.boxes.front().text.toStdString();
}
}  // namespace
