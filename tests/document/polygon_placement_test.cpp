// A rectangle drawn with the black polygon tool in the main view cuts out, in
// the saved output, the area it was drawn around: in every view mode, over a
// loaded background with the photo shifted and scaled, on a rotated photo and
// on a photo stored on its side with an orientation tag.
#include <vector>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QProcess>

#include "browsing_fixture.h"
#include "png_reading_fixture.h"
#include "src/views/scene_image.h"
#include "src/views/zev_graphics_view.h"
#include "tests/support/header_bar_widgets.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/dial.h"
#include "toolkit/widgets/radio.h"
#include "tests/support/panel_widgets.h"
#include "tests/support/window_rooms.h"

namespace
{
// Not the photo (opaque red): the black rectangle cut it out there.
bool marked(const png_pixels& output, int x, int y)
{
    const png_byte* p = output.at(x, y, 4);
    return !(p[3] > 128 && p[0] > 150 && p[1] < 100 && p[2] < 100);
}

class PolygonPlacement : public BrowsingTest
{
protected:
    // A left click at a view position of the main view.
    static void click_view(MainWindow& w, QPoint at)
    {
        QWidget* viewport = vel::rooms(w).viewing.view_main->viewport();
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        {
            QMouseEvent event(type, QPointF(at), QPointF(viewport->mapToGlobal(at)), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &event);
        }
    }
};

struct placement_case
{
    const char* name;
    vel::view_mode view_mode;
    bool image_background;
    int shift_x;
    int shift_y;
    float scale;
    float rotation;  // degrees
    // The rectangle's corners in the scene as fractions of the scene rectangle.
    QPointF first;
    QPointF second;
    // The photo's orientation tag (a JPEG stored on its side); 0: a PNG without one.
    int orientation = 0;
};

TEST_F(PolygonPlacement, ARectangleMarksInTheOutputTheAreaItWasDrawnAround)
{
    using view_mode = vel::view_mode;
    const placement_case cases[] = {
        {"photo view", view_mode::photo, false, 0, 0, 1, 0, {0.2, 0.25}, {0.7, 0.6}},
        {"mask view", view_mode::mask, false, 0, 0, 1, 0, {0.3, 0.2}, {0.8, 0.7}},
        {"composite over transparent", view_mode::composite, false, 0, 0, 1, 0, {0.25, 0.3}, {0.6, 0.8}},
        {"mask view with a shifted background", view_mode::mask, true, 30, 40, 1.2f, 0, {0.1, 0.1}, {0.25, 0.25}},
        {"over a background, in place", view_mode::composite, true, 0, 0, 1, 0, {0.1, 0.1}, {0.4, 0.45}},
        {"over a background, shifted down", view_mode::composite, true, 0, 40, 1, 0, {0.15, 0.4}, {0.45, 0.8}},
        {"over a background, shifted and enlarged", view_mode::composite, true, -20, 15, 1.5f, 0, {0.2, 0.3},
         {0.6, 0.7}},
        {"over a background, shifted and shrunk", view_mode::composite, true, 30, 25, 0.6f, 0, {0.3, 0.3},
         {0.55, 0.55}},
        {"photo view, rotated", view_mode::photo, false, 0, 0, 1, 10, {0.25, 0.25}, {0.7, 0.7}},
        {"over a background, shifted, scaled and rotated", view_mode::composite, true, 12, 30, 0.8f, -12, {0.25, 0.35},
         {0.55, 0.7}},
        {"photo view, turned upright by its tag 6", view_mode::photo, false, 0, 0, 1, 0, {0.2, 0.15}, {0.6, 0.45}, 6},
        {"mask view, turned upright by its tag 8", view_mode::mask, false, 0, 0, 1, 0, {0.35, 0.5}, {0.8, 0.85}, 8},
        {"over a background, shifted, turned upright by its tag 6", view_mode::composite, true, 20, 30, 1, 0,
         {0.2, 0.3}, {0.4, 0.6}, 6},
        {"over a background, shifted and scaled, turned upright by its tag 8", view_mode::composite, true, -10, 20,
         0.7f, 0, {0.3, 0.3}, {0.5, 0.6}, 8},
    };
    MainWindow& w = window();
    for (const placement_case& c : cases)
    {
        SCOPED_TRACE(c.name);
        folder = std::make_unique<QTemporaryDir>();
        QString photo = write_photo("board.png", QSize(80, 60), QColor(200, 40, 40));
        if (c.orientation != 0)
        {
            // Stored as 80 x 60, shown and saved as 60 x 80.
            photo = folder->filePath(QStringLiteral("board.jpg"));
            QImage stored(80, 60, QImage::Format_RGB32);
            stored.fill(QColor(200, 40, 40));
            ASSERT_TRUE(stored.save(photo, "JPG", 95));
            ASSERT_EQ(QProcess::execute(QStringLiteral("exiftool"),
                                        {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                         QStringLiteral("-Orientation#=%1").arg(c.orientation), photo}),
                      0);
        }
        const QString background = write_photo("meadow.png", QSize(160, 120), QColor(40, 160, 60));
        vel::rooms(w).editing.set_output_folder(folder->path() + QStringLiteral("/out/"));
        vel::rooms(w).browser.load_photo(photo, vel::photo_load::update_images | vel::photo_load::with_brush);
        ASSERT_EQ(vel::rooms(w).editing.photo_path(), photo);
        ASSERT_EQ(vel::rooms(w).pipeline.image_input_rotated.size(), c.orientation != 0 ? QSize(60, 80) : QSize(80, 60));
        vel::rooms(w).pipeline.document.read_polygons({});
        vel::rooms(w).manipulations.set_rotation(c.rotation);
        if (c.image_background)
        {
            ASSERT_TRUE(vel::rooms(w).browser.load_background(background, true, false));
            vel::rooms(w).background.select_type(vel::background_kind::image);
            vel::rooms(w).editing.set_photo_scale(c.scale);
            vel::rooms(w).photo.set_photo_shift(c.shift_x, c.shift_y);
            vel::rooms(w).viewing.commit_image_shift();
        }
        else
        {
            vel::rooms(w).background.select_type(vel::background_kind::transparent);
        }
        vel::rooms(w).editing.set_edit(&vel::photo_edits::size_mode, vel::output_size_mode::keep_original);
        switch (c.view_mode)
        {
        case vel::view_mode::photo:
            vel::rooms(w).viewing.show_photo_view();
            break;
        case vel::view_mode::mask:
            vel::rooms(w).viewing.show_mask_view();
            break;
        default:
            vel::rooms(w).viewing.show_composite_view();
            break;
        }
        vel::rooms(w).viewing.fit_views(true);
        ASSERT_EQ(vel::rooms(w).viewing.view_mode, c.view_mode);

        // Two clicks: the corners of a rectangle, where they land in the scene.
        const QRectF scene = vel::rooms(w).viewing.view_main->sceneRect();
        const auto corner = [&](QPointF fraction) {
            return vel::rooms(w).viewing.view_main->mapFromScene(
                QPointF(scene.x() + fraction.x() * scene.width(), scene.y() + fraction.y() * scene.height()));
        };
        const QPoint first = corner(c.first);
        const QPoint second = corner(c.second);
        if (!widgets_of(vel::rooms(w).mask).button_polygon_black().isChecked())
            widgets_of(vel::rooms(w).mask).button_polygon_black().click();
        click_view(w, first);
        click_view(w, second);
        widgets_of(vel::rooms(w).mask).button_polygon_black().click();
        ASSERT_EQ(vel::rooms(w).pipeline.document.polygons().polygons().size(), 1u);
        // The outline in output pixels: over a background the output is the
        // background with the photo scaled by its width ratio and the photo
        // scale and moved by the shift; without one it is the working photo.
        const double k = c.image_background ? 160.0 / vel::rooms(w).pipeline.image_input_rotated.width() * c.scale : 1.0;
        const QPointF shift = c.image_background ? QPointF(c.shift_x, c.shift_y) : QPointF();
        const auto output_point = [&](QPoint view_point) {
            const QPointF in_scene = vel::rooms(w).viewing.view_main->mapToScene(view_point);
            if (c.view_mode == vel::view_mode::composite && c.image_background)
                return in_scene;
            return in_scene * k + shift;
        };
        const QRectF drawn = QRectF(output_point(first), output_point(second)).normalized();

        click_save_photo(w);
        const QStringList outputs =
            QDir(folder->path() + QStringLiteral("/out")).entryList({QStringLiteral("*.png")}, QDir::Files);
        ASSERT_EQ(outputs.size(), 1) << outputs.join(' ').toStdString();
        const png_pixels output = read_png(folder->path() + QStringLiteral("/out/") + outputs[0]);
        const QSize expected_size = c.image_background ? QSize(160, 120) : vel::rooms(w).pipeline.image_input_rotated.size();
        ASSERT_EQ(QSize(output.width, output.height), expected_size);

        // Inside the outline marked, outside not, a few pixels away from it:
        // the edge is soft over a photo pixel scaled up.
        const double inset = 3 + k;
        const QPointF middle = drawn.center();
        const struct
        {
            QPointF at;
            bool marked;
        } probes[] = {
            {middle, true},
            {{drawn.left() + inset, middle.y()}, true},
            {{drawn.right() - inset, middle.y()}, true},
            {{middle.x(), drawn.top() + inset}, true},
            {{middle.x(), drawn.bottom() - inset}, true},
            {{drawn.left() - inset, middle.y()}, false},
            {{drawn.right() + inset, middle.y()}, false},
            {{middle.x(), drawn.top() - inset}, false},
            {{middle.x(), drawn.bottom() + inset}, false},
        };
        for (const auto& probe : probes)
        {
            const int x = static_cast<int>(probe.at.x());
            const int y = static_cast<int>(probe.at.y());
            ASSERT_TRUE(x >= 0 && y >= 0 && x < output.width && y < output.height) << x << ", " << y;
            EXPECT_EQ(marked(output, x, y), probe.marked) << "at " << x << ", " << y;
        }
        vel::rooms(w).manipulations.set_rotation(0);
        vel::rooms(w).background.select_type(vel::background_kind::transparent);
    }
}
}  // namespace
