// What the main view paints over the scene, compared in grabs of its
// viewport: the brush circles, the straight-line preview, the alignment and
// rotation overlays, the polygons, and nothing in output mode.
#include <QAbstractButton>
#include <QButtonGroup>
#include <QImage>
#include <QPainter>
#include <QTest>

#include "src/pipeline/editing_state.h"
#include "src/views/zev_graphics_view.h"
#include "tests/support/panel_widgets.h"
#include "tests/views/view_fixture.h"
#include "toolkit/widgets/label.h"
#include "toolkit/widgets/keyboard_state.h"
#include "toolkit/widgets/lineedit.h"
#include "toolkit/widgets/pointer_state.h"
#include "tests/support/window_rooms.h"

namespace
{
class Overlays : public ViewTest
{
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        load_photo(400, 300);  // grey 128
        view->centerOn(200, 150);
    }

    QImage shown() { return view->viewport()->grab().toImage(); }
    static int grey(const QImage& image, QPoint p) { return qGray(image.pixel(p)); }
};

TEST_F(Overlays, BrushCirclesAt20And22AtSmoothnessZero)
{
    choose_tool(1);
    point_at(QPoint(400, 300));
    const QImage image = shown();
    EXPECT_EQ(grey(image, QPoint(410, 300)), 128);
    EXPECT_GT(grey(image, QPoint(420, 300)), 200);
    EXPECT_LT(grey(image, QPoint(422, 300)), 60);
    EXPECT_LT(grey(image, QPoint(400, 278)), 60);
    EXPECT_EQ(grey(image, QPoint(430, 300)), 128);

    // Smoothness 10 at zoom 1 puts the outer pair 10 pixels further out.
    vel::rooms(*w).editing.set_brush_smoothness(10.0f);
    const QImage smooth = shown();
    EXPECT_GT(grey(smooth, QPoint(430, 300)), 150);
    EXPECT_LT(grey(smooth, QPoint(432, 300)) , 90);
}

TEST_F(Overlays, NothingInOutputMode)
{
    vel::rooms(*w).viewing.view_mode = vel::view_mode::output;
    vel::rooms(*w).pipeline.image_output_preview = vel::view_image(400, 300, true);
    for (const int tool : {1, 4, 5, 6})
    {
        choose_tool(tool);
        point_at(QPoint(400, 300));
        const QImage image = shown();
        EXPECT_EQ(grey(image, QPoint(420, 300)), 0) << tool;
        EXPECT_EQ(grey(image, QPoint(80, 60)), 0) << tool;
    }
}

TEST_F(Overlays, BothRotationToolsShowOnlyTheAlignmentOverlay)
{
    point_at(QPoint(400, 300));
    choose_tool(5);
    // The rotation grid: lines at every tenth of the height.
    EXPECT_GT(grey(shown(), QPoint(300, 180)), 200);
    QTest::mouseClick(&widgets_of(vel::rooms(*w).manipulations).button_alignment_mode(), Qt::LeftButton);
    const QImage both = shown();
    EXPECT_EQ(grey(both, QPoint(300, 180)), 128);
    // The alignment circle around the pointer.
    EXPECT_GT(grey(both, QPoint(400, 280)), 200);
}

TEST_F(Overlays, ShiftPreviewStraightUpIsLabelledZeroDegrees)
{
    choose_tool(1);
    view->stroke_end = QPointF(100, 250);
    view->stroke_photo_path = vel::rooms(*w).pipeline.editing.loaded_photo_path();
    view->stroke_photo_load = vel::rooms(*w).viewing.photo_load_count;
    const QPoint end = view->mapFromScene(QPointF(100.5, 250.5));
    const QPoint above(end.x(), end.y() - 150);
    point_at(above);
    const QImage without = shown();
    EXPECT_EQ(grey(without, QPoint(end.x(), end.y() - 60)), 128);

    hold(Qt::ShiftModifier);
    const QImage preview = shown();
    EXPECT_GT(grey(preview, QPoint(end.x(), end.y() - 60)), 200);
    EXPECT_GT(grey(preview, QPoint(end.x(), end.y() - 100)), 200);

    // The label box beside the pointer holds "0.00°" in the light pen.
    QImage label(preview.size(), QImage::Format_ARGB32);
    label.fill(Qt::transparent);
    {
        QPainter painter(&label);
        const QFontMetrics metrics(view->viewport()->font());
        painter.setFont(view->viewport()->font());
        painter.setPen(QColor(240, 240, 240));
        const QString text = QStringLiteral("0.00") + QChar(0x00B0);
        painter.drawText(QRectF(above.x() + 20, above.y() + 10, metrics.horizontalAdvance(text), metrics.height()),
                         text);
    }
    int lit = 0;
    int matching = 0;
    for (int y = above.y() + 8; y < above.y() + 40; ++y)
        for (int x = above.x() + 15; x < above.x() + 80; ++x)
        {
            if (qAlpha(label.pixel(x, y)) < 200)
                continue;
            ++lit;
            matching += grey(preview, QPoint(x, y)) > 150 ? 1 : 0;
        }
    EXPECT_GT(lit, 10);
    EXPECT_GT(matching, lit * 8 / 10);
}

TEST_F(Overlays, PolygonEdgesAndVertexCircles)
{
    choose_tool(4);
    vel::rooms(*w).pipeline.document.read_polygons({{{{0.25f, 0.25f}, {0.75f, 0.25f}, {0.5f, 0.75f}}, true}});
    const QImage image = shown();
    const QPoint a = view->mapFromScene(QPointF(100, 75));
    const QPoint b = view->mapFromScene(QPointF(300, 75));
    // The edge between the first two vertices, and a vertex ring of radius 7.
    EXPECT_GT(grey(image, QPoint((a.x() + b.x()) / 2, a.y())), 200);
    EXPECT_GT(grey(image, QPoint(a.x() + 7, a.y() + 0)), 200);
    EXPECT_EQ(grey(image, QPoint(a.x(), a.y())), 128);
}

// The pointer and the keys held are asked of the X server (a round trip,
// waiting for whatever the server is still doing): a paint asks for them
// only when it draws at the pointer, the keys only with a stroke to go on from.
TEST_F(Overlays, PaintAsksForThePointerOnlyWhenItDrawsThere)
{
    int pointer_asked = 0;
    int keys_asked = 0;
    zev::set_cursor_position_source([this, &pointer_asked] {
        ++pointer_asked;
        return view->viewport()->mapToGlobal(pointer);
    });
    zev::set_keyboard_modifiers_source([&keys_asked] {
        ++keys_asked;
        return Qt::KeyboardModifiers(Qt::NoModifier);
    });
    point_at(QPoint(400, 300));
    struct tool_case
    {
        int tool;
        bool draws_at_pointer;
    };
    for (const tool_case c : {tool_case{-1, false}, tool_case{4, false}, tool_case{1, true}})
    {
        SCOPED_TRACE(c.tool);
        choose_tool(c.tool);
        pointer_asked = 0;
        keys_asked = 0;
        shown();
        EXPECT_EQ(pointer_asked > 0, c.draws_at_pointer);
        EXPECT_EQ(keys_asked, 0) << "no stroke to go on from";
    }
}

TEST_F(Overlays, SmoothnessLabelStyleIsSetOnce)
{
    shown();
    const QString style = widgets_of(vel::rooms(*w).mask).label_brush_smoothness().styleSheet();
    EXPECT_TRUE(style.startsWith(QStringLiteral("*{color:rgb(150,150,150);}")));
}
}  // namespace
