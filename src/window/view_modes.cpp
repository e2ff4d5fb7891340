// The five view modes of the main window and the fitting of the views to
// what they show. The scene's unit is the photo pixel, except in the
// background view and in the composite over an image background, where it is
// the background pixel: a switch between them converts the zoom.
#include "src/window/view_keeper.h"

#include "src/document/window_services.h"
#include "src/settings/settings_keeper.h"
#include "src/window/screen_colours.h"

#include <cmath>

#include <QGraphicsScene>
#include <QScrollBar>

#include "src/pipeline/mask_pipeline.h"
#include "src/views/scene_image.h"
#include "src/views/zev_graphics_view.h"
#include "src/views/zev_graphics_view_external.h"
#include "src/views/zev_graphics_view_navigation.h"

namespace
{
// Measures a scene rectangle by one length, so that two rectangles of different proportions can
// still be compared by a single ratio.
double diagonal(const QRectF& rect)
{
    return std::sqrt(rect.width() * rect.width() + rect.height() * rect.height());
}
}  // namespace

// The steps every view switch shares, in their order.
struct vel::view_keeper::view_switch
{
    // Must be built before the mode changes: from is read off the window here, and the later steps
    // still need the old mode once set_mode has replaced it.
    view_keeper& w;
    vel::view_mode from;
    vel::view_mode to;
    vel::background_kind background;  // the main view's
    float photo_per_background;

    view_switch(view_keeper& window, vel::view_mode target)
        : w(window), from(window.view_mode), to(target),
          background(window.pipeline.editing.background())
    {
        // Photo pixels and background pixels are related through the widths: a background 2000
        // wide under a photo 4000 wide at photo scale 1 gives 0.5. Without a background or a main
        // item the factor is 0, and a conversion then yields 0 or infinity, which set_zoom turns
        // into 100 %.
        const float photo_width = static_cast<float>(w.pipeline.image_input_rotated.width());
        photo_per_background =
            w.pipeline.image_background.empty() || w.scene_image_main == nullptr
                ? 0.0f
                : static_cast<float>(w.pipeline.image_background.width()) * w.pipeline.editing.photo_scale() / photo_width;
    }

    double zoom() const { return w.view_main != nullptr ? w.view_main->transform().m11() : 1.0; }

    // Step 1: the old mode's image is missing: fit once the event loop runs.
    void fit_when_old_image_missing()
    {
        // Looks at the mode being left, not the one being entered. The fit is only queued here, so
        // it takes effect after the switch has run to its end.
        bool missing = false;
        switch (from)
        {
        case vel::view_mode::photo:
            missing = w.pipeline.image_input_rotated.empty();
            break;
        case vel::view_mode::mask:
            missing = w.pipeline.image_mask_rotated.empty();
            break;
        case vel::view_mode::background:
            missing = w.pipeline.image_background.empty();
            break;
        case vel::view_mode::composite:
            missing = w.pipeline.image_result.empty();
            break;
        default:
            missing = w.pipeline.image_output_preview.empty();
            break;
        }
        if (missing)
            fit_later();
    }

    // The navigation panel's buttons, clicked on a later turn of the event
    // loop; none before the panel has handed them.
    void fit_later()
    {
        if (w.navigator.click_fit_later)
            w.navigator.click_fit_later();
    }
    void one_to_one_later()
    {
        if (w.navigator.click_one_to_one_later)
            w.navigator.click_one_to_one_later();
    }

    // With a factor of 0.5, a zoom of 1.0 per background pixel becomes 50 % per photo pixel: 4000
    // photo pixels then cover the same 2000 screen pixels as the background did. The next method
    // is the inverse.
    void to_photo_pixels() { w.set_zoom(static_cast<float>(zoom() * photo_per_background * 100)); }
    void to_background_pixels() { w.set_zoom(static_cast<float>(zoom() / photo_per_background * 100)); }

    // Step 4: leaving the background view while no background is loaded.
    void leave_empty_background()
    {
        // For photo and mask the 1:1 click is queued before the fit click, so the fit has the last
        // word. For the other targets the mode is set here already; the caller's own set_mode then
        // repeats it with the same value.
        if (from != vel::view_mode::background || !w.pipeline.image_background.empty())
            return;
        if (to == vel::view_mode::photo || to == vel::view_mode::mask)
        {
            one_to_one_later();
            fit_later();
            return;
        }
        set_mode();
        fit_later();
    }

    // Step 5.
    void set_mode()
    {
        w.show_mode_on_button(to);
    }

    // Step 8: a zoom that is out of bounds after the switch gets refitted.
    void fit_when_zoom_out_of_bounds()
    {
        // These bounds are scale factors, not percent: 100 is 10000 % and 0.01 is 1 %.
        const auto m11 = static_cast<float>(zoom());
        if (std::isnan(m11) || m11 > 100 || m11 < 0.01f)
            fit_later();
    }

    QRectF photo_rect() const
    {
        return QRectF(0, 0, w.pipeline.image_input_rotated.width(), w.pipeline.image_input_rotated.height());
    }
    QRectF background_rect() const
    {
        return QRectF(0, 0, w.pipeline.image_background.width(), w.pipeline.image_background.height());
    }
};

// Shared by photo and mask, whose scene is measured in photo pixels in both cases, so only a mode
// that used background pixels needs its zoom converted. The mode is set before update_images,
// which therefore runs with the new mode in place, and fit_views comes after it to take the item's
// bounding rectangle as the update left it.
void vel::view_keeper::switch_to_photo_or_mask(vel::view_mode target)
{
    view_switch s(*this, target);
    s.fit_when_old_image_missing();
    if (s.from == vel::view_mode::background ||
        (s.from == vel::view_mode::composite && vel::is_image_background(s.background)))
        s.to_photo_pixels();
    set_view_scene_rect(s.photo_rect());
    s.leave_empty_background();
    s.set_mode();
    services.update_images(false);
    fit_views(false);
    s.fit_when_zoom_out_of_bounds();
}

void vel::view_keeper::show_photo_view()
{
    switch_to_photo_or_mask(vel::view_mode::photo);
}

void vel::view_keeper::show_mask_view()
{
    switch_to_photo_or_mask(vel::view_mode::mask);
}

void vel::view_keeper::show_background_view()
{
    view_switch s(*this, vel::view_mode::background);
    s.fit_when_old_image_missing();
    // Without a background there is no factor to convert with and no rectangle to show, so both
    // steps are skipped; fit_views still gives the view the item's rectangle. Coming from the
    // output view converts nothing either.
    const bool loaded = !pipeline.image_background.empty();
    if (loaded && (s.from == vel::view_mode::photo || s.from == vel::view_mode::mask ||
                   (s.from == vel::view_mode::composite && !vel::is_image_background(s.background))))
        s.to_background_pixels();
    s.set_mode();
    services.update_images(false);
    if (loaded)
        set_view_scene_rect(s.background_rect());
    fit_views(false);
    s.fit_when_zoom_out_of_bounds();
}

void vel::view_keeper::show_composite_view()
{
    view_switch s(*this, vel::view_mode::composite);
    s.fit_when_old_image_missing();
    const bool loaded = !pipeline.image_background.empty();
    // The composite's unit depends on the background kind, so a conversion is due only when the
    // old mode used the other unit: photo or mask to an image background, or the background view
    // to a plain one.
    if (loaded)
    {
        if ((s.from == vel::view_mode::photo || s.from == vel::view_mode::mask) &&
            vel::is_image_background(s.background))
            s.to_background_pixels();
        else if (s.from == vel::view_mode::background && !vel::is_image_background(s.background))
            s.to_photo_pixels();
    }
    set_view_scene_rect(vel::is_image_background(s.background) && loaded ? s.background_rect() : s.photo_rect());
    s.leave_empty_background();
    s.set_mode();
    // Each skipped update uses up one count. Only the image update is left out; the mode, the
    // scene rectangle and the fitting are handled as usual.
    if (composite_updates_to_skip > 0)
        --composite_updates_to_skip;
    else
        services.update_images(false);
    fit_views(false);
    s.fit_when_zoom_out_of_bounds();
}

// Unlike the other switches, this one converts no zoom, sets no scene rectangle and does not call
// fit_views; a refit happens only through the queued clicks.
void vel::view_keeper::show_output_view()
{
    view_switch s(*this, vel::view_mode::output);
    s.fit_when_old_image_missing();
    s.leave_empty_background();
    s.set_mode();
    services.update_images(false);
    s.fit_when_zoom_out_of_bounds();
}

void vel::view_keeper::show_view_mode(vel::view_mode mode)
{
    switch (mode)
    {
    case vel::view_mode::photo:
        show_photo_view();
        break;
    case vel::view_mode::mask:
        show_mask_view();
        break;
    case vel::view_mode::background:
        show_background_view();
        break;
    case vel::view_mode::composite:
        show_composite_view();
        break;
    case vel::view_mode::output:
        show_output_view();
        break;
    }
}

// The button callback runs while view_mode still holds the old mode. The assignment comes last, so
// mode stands even if the callback changed view_mode itself.
void vel::view_keeper::set_view_mode(vel::view_mode mode, bool through_switch)
{
    if (through_switch && on_view_mode_button)
        on_view_mode_button(mode);
    view_mode = mode;
}

// The reverse order of set_view_mode: a callback that reads view_mode already finds the new mode.
void vel::view_keeper::show_mode_on_button(vel::view_mode mode)
{
    view_mode = mode;
    if (on_view_mode_button)
        on_view_mode_button(mode);
}

// With refit_main false the main view is not fitted to the whole item; its scale changes only if
// the scene rectangle does. Nothing happens until both the main view and its item exist.
void vel::view_keeper::fit_views(bool refit_main)
{
    if (view_main == nullptr || scene_image_main == nullptr)
        return;
    scene_image_main->update();
    if (screens.external_item() != nullptr)
        screens.external_item()->update();
    const QRectF item = scene_image_main->boundingRect();
    if (refit_main)
    {
        // The scene rectangle first: changing it rescales the visible region,
        // which would undo the fit that follows.
        set_view_scene_rect(item);
        view_main->fitInView(item, Qt::KeepAspectRatio);
        // The fit's scale is brought into range before it becomes the zoom: 0.05 is raised to 10
        // %, so a very large photo can reach beyond the view, and anything over 100 ends at 10000
        // %.
        const double m11 = view_main->transform().m11();
        // A fitted view never shows less than 10 %.
        float percent = static_cast<float>(m11 * 100);
        if (std::isnan(m11))
            percent = 100;
        else if (m11 > 100)
            percent = 10000;
        else if (m11 < 0.1)
            percent = 10;
        set_zoom(percent);
    }
    fit_navigation_to_photo();
    // After a refit the rectangle already equals item, so this call returns before its rescaling
    // and leaves the fit alone.
    set_view_scene_rect(item);
    if (screens.external_view() != nullptr)
        screens.external_view()->setSceneRect(item);
    if (navigator.view != nullptr)
        navigator.view->setSceneRect(item);
    view_main->viewport()->update();
    if (screens.external_view() != nullptr)
        screens.external_view()->viewport()->update();
    if (navigator.view != nullptr)
        navigator.view->viewport()->update();
    report_zoom();
}

// Keeps the same part of the picture in sight when the scene changes size. From 3000 x 4000 to
// 1500 x 2000 the diagonals are 5000 and 2500, so k is 0.5 and a visible region at (1000, 1000) of
// 800 x 600 becomes (500, 500) of 400 x 300.
void vel::view_keeper::set_view_scene_rect(const QRectF& rect)
{
    if (view_main == nullptr)
        return;
    const QRectF old = view_main->sceneRect();
    int width = view_main->width();
    int height = view_main->height();
    if (view_main->verticalScrollBar()->isVisible())
        width -= view_main->verticalScrollBar()->width();
    if (view_main->horizontalScrollBar()->isVisible())
        height -= view_main->horizontalScrollBar()->height();
    const QRectF visible = view_main->mapToScene(QRect(0, 0, width, height)).boundingRect();
    // The remembered centre is replaced only once it has left the visible region, so that repeated
    // calls do not let the view drift through rounding.
    if (!view_rect_centre_set || !visible.contains(view_rect_centre))
    {
        view_rect_centre = visible.center();
        view_rect_centre_set = true;
    }
    view_main->setSceneRect(rect);
    // An old rectangle at most one unit wide gives no usable ratio, and an unchanged one needs no
    // rescaling.
    if (rect == old || old.width() <= 1)
        return;
    const auto k = static_cast<float>(diagonal(rect) / diagonal(old));
    const QRectF scaled(visible.x() * k, visible.y() * k, visible.width() * k, visible.height() * k);
    view_rect_centre *= k;
    if (!rect.contains(view_rect_centre))
        view_rect_centre = rect.center();
    view_main->fitInView(scaled, Qt::KeepAspectRatio);
    // fitInView centres on the scaled region, whose middle can differ from the remembered centre,
    // so the centring has to follow it.
    view_main->centerOn(view_rect_centre);
    report_zoom();
}

void vel::view_keeper::commit_image_shift()
{
    for (scene_image* item : {scene_image_main, screens.external_item()})
    {
        if (item == nullptr)
            continue;
        item->committed_shift_x = pipeline.editing.photo_shift().x();
        item->committed_shift_y = pipeline.editing.photo_shift().y();
    }
}

// Sets the rectangles directly: the main view's visible region is not rescaled and no zoom is
// reported, unlike in set_view_scene_rect.
void vel::view_keeper::set_view_scene_rects(const QRectF& rect)
{
    if (view_main != nullptr)
        view_main->setSceneRect(rect);
    if (navigator.view != nullptr)
        navigator.view->setSceneRect(rect);
    if (screens.external_view() != nullptr)
        screens.external_view()->setSceneRect(rect);
}

void vel::view_keeper::fit_navigation_to_photo()
{
    if (scene_image_main != nullptr && navigator.view != nullptr)
        navigator.view->fitInView(scene_image_main->boundingRect(), Qt::KeepAspectRatio);
}

// The external view is refitted to its scene as well, not merely repainted.
void vel::view_keeper::repaint_output_view()
{
    if (scene_image_main != nullptr)
        scene_image_main->update();
    if (view_main != nullptr)
        view_main->viewport()->update();
    if (screens.external_view() != nullptr)
        screens.external_view()->fit_to_scene();
}

// To be called after the rewrite, since image_result is read here in its present state; key_before
// is what ties it to the state before.
void vel::view_keeper::result_pixels_changed(qint64 key_before, QRect region)
{
    display_copies.result.changed(pipeline.image_result.impl, key_before, region);
}
