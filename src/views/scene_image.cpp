/*
 * Paints the image of the current view mode into a graphics scene and reports its size and its
 * possibly see-through parts. The item keeps no image of its own: boundingRect(),
 * translucent_parts() and paint() look up the host and read the mode and the pipeline's images at
 * that moment, so their choices of image have to agree with one another. Drawing goes through the
 * display copies that the host holds. In the main view paint() adds the crop rectangle and the
 * subject's box with its arrows.
 */
#include "src/views/scene_image.h"

#include <cmath>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QPainter>
#include <QRadialGradient>
#include <QStyleOptionGraphicsItem>

#include "src/pipeline/mask_pipeline.h"
#include "src/views/display_pixels.h"
#include "src/views/first_paint_mark.h"
#include "src/views/tool_controls.h"
#include "src/views/view_host.h"
#include "src/views/zev_graphics_view.h"
#include "src/views/zev_graphics_view_navigation.h"
#include "toolkit/core/scope.h"
#include "toolkit/widgets/checkbox.h"

namespace
{
const QRectF one_pixel(0, 0, 1, 1);

QRectF image_rect(int width, int height)
{
    if (width <= 0 || height <= 0)
        return one_pixel;
    return QRectF(0, 0, width, height);
}

// Draws the part of image that lies in the exposed rectangle (item
// coordinates, the image at (0, 0) one pixel per unit) from its display copy.
void draw_exposed(QPainter& painter, views::display_pixels& copy, const QImage& image,
                  const QStyleOptionGraphicsItem* option)
{
    QRect area = image.rect();
    // An exposed rectangle with fractions grows outward to whole pixels: 10.4 to 20.2 covers
    // pixels 10 to 20. Without an option, or with an empty rectangle, the whole image is drawn.
    if (option != nullptr && !option->exposedRect.isEmpty())
        area &= option->exposedRect.toAlignedRect();
    if (area.isEmpty())
        return;
    painter.drawImage(area, copy.prepared(image, area, painter.deviceTransform().isScaling()), area);
}

// The twelve lines of the four arrows that point at the subject's extreme
// points, u scene units per screen pixel.
void draw_extreme_arrows(QPainter& painter, const vel::subject_extremes& points, double u)
{
    // Extreme points are pixel indices. Half a pixel centres an arrow across its pixel, and one
    // whole pixel moves the right and bottom arrows to the pixel's far edge: a rightmost pixel (9,
    // 4) gives the point (10, 4.5).
    const QPointF left(points.leftmost.x(), points.leftmost.y() + 0.5);
    const QPointF right(points.rightmost.x() + 1, points.rightmost.y() + 0.5);
    const QPointF top(points.topmost.x() + 0.5, points.topmost.y());
    const QPointF bottom(points.bottommost.x() + 0.5, points.bottommost.y() + 1);

    // The tip stops one screen pixel short of the subject, and the shaft starts 40 screen pixels
    // out. At zoom 2, u is 0.5, so the shaft begins 20 scene units away and keeps its length on
    // the screen.
    const QPointF left_tip(left.x() - u, left.y());
    painter.drawLine(QPointF(left.x() - 40 * u, left.y()), left_tip);
    painter.drawLine(QPointF(left.x() - 20 * u, left.y() - 15 * u), left_tip);
    painter.drawLine(QPointF(left.x() - 20 * u, left.y() + 15 * u), left_tip);

    const QPointF right_tip(right.x() + u, right.y());
    painter.drawLine(QPointF(right.x() + 40 * u, right.y()), right_tip);
    painter.drawLine(QPointF(right.x() + 20 * u, right.y() - 15 * u), right_tip);
    painter.drawLine(QPointF(right.x() + 20 * u, right.y() + 15 * u), right_tip);

    const QPointF top_tip(top.x(), top.y() - u);
    painter.drawLine(QPointF(top.x(), top.y() - 40 * u), top_tip);
    painter.drawLine(QPointF(top.x() - 15 * u, top.y() - 20 * u), top_tip);
    painter.drawLine(QPointF(top.x() + 15 * u, top.y() - 20 * u), top_tip);

    const QPointF bottom_tip(bottom.x(), bottom.y() + u);
    painter.drawLine(QPointF(bottom.x(), bottom.y() + 40 * u), bottom_tip);
    painter.drawLine(QPointF(bottom.x() - 15 * u, bottom.y() + 20 * u), bottom_tip);
    painter.drawLine(QPointF(bottom.x() + 15 * u, bottom.y() + 20 * u), bottom_tip);
}

void draw_placeholder(QPainter& painter)
{
    const QRectF box(-100, -50, 200, 100);
    QRadialGradient gradient(QPointF(0, 0), 100);
    gradient.setColorAt(0, QColor(30, 30, 30));
    gradient.setColorAt(1, QColor(60, 60, 60));
    painter.setBrush(gradient);
    painter.setPen(QPen(QColor(140, 140, 140), 2));
    painter.drawRoundedRect(box, 20, 20, Qt::AbsoluteSize);
    QFont font = painter.font();
    font.setPointSize(18);
    painter.setFont(font);
    painter.setPen(QColor(240, 240, 240));
    painter.drawText(box, Qt::AlignCenter, QCoreApplication::translate("MainWindow", "No background\nimage loaded."));
}
}  // namespace

// The host is kept as a plain pointer, which cannot tell when its window dies; the guarded pointer
// to the window widget can. The other methods therefore reach the host through window(). A null
// host leaves owner null too.
scene_image::scene_image(vel::view_host* host)
    : host(host), owner(host != nullptr ? host->window_widget() : nullptr)
{
    // Without this flag Qt hands paint() the whole bounding rectangle as exposedRect, and
    // draw_exposed could not cut its work to the part that needs repainting.
    setFlag(QGraphicsItem::ItemUsesExtendedStyleOption, true);
}

scene_image::~scene_image() = default;

vel::view_host* scene_image::window() const
{
    return owner.isNull() ? nullptr : host;
}

QRectF scene_image::boundingRect() const
{
    const vel::view_host* window_shown = window();
    if (window_shown == nullptr)
        return one_pixel;
    const vel::mask_pipeline& pipeline = window_shown->working_pipeline();
    const zev_graphics_view* main_view = window_shown->main_view();
    switch (window_shown->current_view_mode())
    {
    case vel::view_mode::photo:
        return image_rect(pipeline.image_input_rotated.width(), pipeline.image_input_rotated.height());
    case vel::view_mode::mask:
        // The mask lies over the photo: its size frames the view even before
        // the photo has a mask.
        if (!pipeline.image_input_rotated.empty())
            return image_rect(pipeline.image_input_rotated.width(), pipeline.image_input_rotated.height());
        return image_rect(pipeline.image_mask_rotated.width(), pipeline.image_mask_rotated.height());
    case vel::view_mode::background:
        if (pipeline.image_background.empty())
            return QRectF(-80, -40, 160, 80);
        return QRectF(0, 0, pipeline.image_background.width(), pipeline.image_background.height());
    case vel::view_mode::composite:
        // Over a loaded image background the scene is measured in background pixels, since paint()
        // fits the photo into that rectangle. With another background, or before the image is
        // loaded, the photo's own size counts.
        if (!pipeline.image_background.empty() && main_view != nullptr &&
            vel::is_image_background(pipeline.editing.background()))
            return QRectF(0, 0, pipeline.image_background.width(), pipeline.image_background.height());
        return image_rect(pipeline.image_input_rotated.width(), pipeline.image_input_rotated.height());
    default:
        if (pipeline.image_output_preview.empty())
            return image_rect(pipeline.image_input_rotated.width(), pipeline.image_input_rotated.height());
        return image_rect(pipeline.image_output_preview.width(), pipeline.image_output_preview.height());
    }
}

// Picks the image that paint() draws first in this mode, then asks its display copy which pixels
// may let something through. scene_area is compared with the item's own rectangle without mapping,
// so the item has to stay at the scene's origin, unscaled.
std::vector<QRectF> scene_image::translucent_parts(const QRectF& scene_area) const
{
    vel::view_host* window_shown = window();
    if (window_shown == nullptr || window_shown->main_view() == nullptr)
        return {scene_area};
    const vel::view_mode mode = window_shown->current_view_mode();
    vel::mask_pipeline& pipeline = window_shown->working_pipeline();
    const bool external_copies = color_managed && this == window_shown->photo_item(true);
    views::display_copies& copies = window_shown->shown_copies();
    const QImage* image = nullptr;
    views::display_pixels* copy = nullptr;
    if (mode == vel::view_mode::background ||
        (mode == vel::view_mode::composite && vel::is_image_background(pipeline.editing.background())))
    {
        image = external_copies ? &pipeline.image_background_external.impl : &pipeline.image_background_display.impl;
        copy = external_copies ? &copies.background_external : &copies.background;
    }
    else if (mode == vel::view_mode::output)
    {
        image = &pipeline.image_output_preview.impl;
        copy = &copies.output_preview;
    }
    else
    {
        image = external_copies ? &pipeline.image_result_external.impl : &pipeline.image_result.impl;
        copy = external_copies ? &copies.result_external : &copies.result;
    }
    // Pixels cut by the item's edge are painted from its edge pixels.
    const QRect area = (scene_area & boundingRect()).toAlignedRect();
    // A null image, or one smaller than the wanted area, cannot vouch for all of it, so the whole
    // area counts as see-through. An area that misses the item gets the same answer.
    if (area.isEmpty() || !image->rect().contains(area))
        return {scene_area};
    std::vector<QRectF> parts;
    for (const QRect& part : copy->translucent_parts(*image, area))
        parts.emplace_back(part);
    return parts;
}

void scene_image::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    vel::view_host* w = window();
    if (w == nullptr)
        return;
    vel::mask_pipeline& pipeline = w->working_pipeline();
    painter->setRenderHint(QPainter::Antialiasing, true);

    const zev_graphics_view* main_view = w->main_view();
    if (main_view != nullptr)
    {
        // The new transform is stored before the navigator gets to paint this item, so that
        // repaint finds it unchanged and asks for no other. The first paint only records it,
        // having nothing to compare with.
        scene_image_watch& watch = w->scene_watch();
        const QTransform now = main_view->viewportTransform();
        if (watch.seen && now != watch.last_viewport_transform && w->navigator_view() != nullptr)
            w->navigator_view()->viewport()->update();
        watch.last_viewport_transform = now;
        watch.seen = true;
    }
    const auto zoom = static_cast<float>(main_view != nullptr ? main_view->transform().m11() : 1.0);
    // The widget handed in is a view's viewport, whose parent is the view itself. The navigator
    // paints this same item, so the parent is what tells the two apart.
    const bool in_main_view = main_view != nullptr && widget != nullptr && widget->parentWidget() == main_view;
    const bool external_copies = color_managed && this == w->photo_item(true);
    const QImage& result = external_copies ? pipeline.image_result_external.impl : pipeline.image_result.impl;
    const QImage& background =
        external_copies ? pipeline.image_background_external.impl : pipeline.image_background_display.impl;
    views::display_copies& copies = w->shown_copies();
    views::display_pixels& result_copy = external_copies ? copies.result_external : copies.result;
    views::display_pixels& background_copy = external_copies ? copies.background_external : copies.background;
    const bool image_background = main_view != nullptr && vel::is_image_background(pipeline.editing.background());
    // Once this paint has drawn the photo's image in the main view, named
    // by the photo its pixels are of: during a step the photo stepped to is
    // current before its image is made, and the one left is still painted.
    const bool photo_shown = in_main_view && !result.isNull() && !pipeline.image_input_rotated.empty() &&
                             !pipeline.result_photo_path.isEmpty();
    // Runs when paint() returns by whichever path, hence after the drawing. main_view is not null
    // where photo_shown holds, as in_main_view asks for it, and the name is encoded only while it
    // is wanted.
    const zev::scope_exit first_paint([photo_shown, &path = pipeline.result_photo_path, main_view] {
        if (photo_shown && views::photo_paint_wanted())
            views::mark_photo_paint(QFile::encodeName(QFileInfo(path).fileName()), main_view->viewportTransform());
    });

    switch (w->current_view_mode())
    {
    case vel::view_mode::photo:
    case vel::view_mode::mask:
        if (result.isNull())
            return;
        draw_exposed(*painter, result_copy, result, option);
        if (in_main_view)
            paint_main_overlays(*painter, *w, zoom);
        return;
    case vel::view_mode::background:
        if (background.isNull())
        {
            w->set_zoom(100);
            draw_placeholder(*painter);
            return;
        }
        draw_exposed(*painter, background_copy, background, option);
        return;
    case vel::view_mode::composite:
        if (image_background && !background.isNull())
        {
            draw_exposed(*painter, background_copy, background, option);
            if (result.isNull())
                return;
            // The composed image scaled uniformly by scale x bw / iw, its
            // top-left corner at the committed shift (background pixels).
            const double bw = background.width();
            const double bh = background.height();
            const double iw = result.width();
            const double ih = result.height();
            const double s = pipeline.editing.photo_scale();
            const double k = bw / iw;
            // The target is the whole background, so the source is the stretch of photo that fills
            // it, in photo pixels. With a 2000 x 1000 background, a 1000 x 800 photo and s 0.5, k
            // is 2 and the source is 2000 x 1000: each photo pixel covers s x k = 1 background
            // pixel. A shift of 100 to the right starts the source at -100, and the 100 columns
            // left of the photo draw nothing. s must not be 0.
            const QRectF source(std::trunc(-committed_shift_x / k / s), std::trunc(-committed_shift_y / k / s),
                                std::trunc(iw / s), std::trunc(ih / s * (iw / ih) / (bw / bh)));
            painter->drawImage(QRectF(0, 0, bw, bh), result_copy.prepared(result, result.rect(), true), source);
            return;
        }
        if (result.isNull())
            return;
        draw_exposed(*painter, result_copy, result, option);
        if (in_main_view)
            paint_main_overlays(*painter, *w, zoom);
        return;
    default:
        draw_exposed(*painter, copies.output_preview, pipeline.image_output_preview.impl, option);
        return;
    }
}

void scene_image::paint_main_overlays(QPainter& painter, const vel::view_host& w, float zoom) const
{
    // Pen widths are in scene units, so 2 screen pixels are divided by the zoom: 4 units at zoom
    // 0.5. Above zoom 2 the truncation gives 0, which Qt draws as a line one screen pixel wide.
    const int whole_width = static_cast<int>(std::trunc(2 / zoom));
    const vel::mask_pipeline& pipeline = w.working_pipeline();
    // Turns document coordinates into scene coordinates; the crop needs it in each mode, the
    // subject's box only in photo mode.
    const QPointF offset(-w.display_offset().x(), -w.display_offset().y());
    painter.setBrush(Qt::NoBrush);
    if (w.working_pipeline().editing.edits().shrink_mask)
    {
        painter.setPen(QPen(QColor(255, 0, 0, 128), whole_width));
        painter.drawRect(pipeline.document.crop().translated(offset));
    }
    if (!w.tools().subject_box_shown())
        return;
    const QColor box_colour(0, 255, 255, 128);
    if (w.current_view_mode() == vel::view_mode::photo)
    {
        painter.setPen(QPen(box_colour, whole_width));
        painter.drawRect(QRectF(pipeline.rect_border).translated(offset));
        return;
    }
    // An x of -1 in the bottommost point says that no extreme points are known; neither the box
    // nor the arrows are drawn then.
    if (pipeline.subject_extreme_points.bottommost.x() == -1 || pipeline.image_input_rotated.empty())
        return;
    const double u = 1.0 / zoom;
    if (w.current_view_mode() == vel::view_mode::mask)
    {
        // The width stays fractional here, unlike whole_width: at zoom 4 it is 0.5 units, still 2
        // screen pixels.
        QPen pen(box_colour, 2 / zoom);
        painter.setPen(pen);
        painter.drawRect(QRectF(pipeline.rect_border));
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
    }
    else
    {
        painter.setPen(QPen(box_colour, whole_width));
        painter.drawRect(QRectF(pipeline.rect_border));
    }
    draw_extreme_arrows(painter, pipeline.subject_extreme_points, u);
}
