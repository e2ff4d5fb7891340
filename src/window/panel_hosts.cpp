// The window's side of the panels' seam: its services, and what the header
// bar and the side panels ask of the window beyond them.
#include "src/window/panel_hosting.h"

#include <QStatusBar>

#include "src/window/main_window.h"

#include "src/views/zev_graphics_view.h"
#include "toolkit/core/timer.h"

// ---- the window's services ----

QWidget* vel::window_services_hosting::window_widget()
{
    return &window;
}

void vel::window_services_hosting::update_images(bool fast_mode)
{
    if (pipeline.image_updates_held())
    {
        pipeline.keep_held_update();
        return;
    }
    std::unique_ptr<vel::update_images_parameters> params;
    ++update_count;
    fast_update_count += fast_mode ? 1 : 0;
    MainWindow::observe_update(nullptr, fast_mode);
    pipeline.update_images(params, fast_mode);
}

void vel::window_services_hosting::update_images(std::unique_ptr<vel::update_images_parameters>& params,
                                                 bool fast_mode)
{
    if (!params)
    {
        update_images(fast_mode);
        return;
    }
    ++update_count;
    MainWindow::observe_update(params.get(), fast_mode);
    pipeline.update_images(params, fast_mode);
}

void vel::window_services_hosting::repaint_views()
{
    repaint_main_view();
    emit navigator_repaint_asked();
}

void vel::window_services_hosting::repaint_main_view()
{
    emit main_view_repaint_asked();
}

void vel::window_services_hosting::observe(const QString& call)
{
    MainWindow::observe(call);
}

void vel::window_services_hosting::show_status(const QString& text)
{
    vel::status_line(window)->showMessage(text);
}

// ---- the header bar ----

QWidget* vel::header_bar_hosting::window_widget()
{
    return &window;
}

void vel::header_bar_hosting::run_window_command(window_command command)
{
    run(command);
}

void vel::header_bar_hosting::show_view_mode(view_mode mode)
{
    viewing.show_view_mode(mode);
}

// ---- the navigation panel ----

void vel::navigation_hosting::run_window_command(window_command command)
{
    run(command);
}

void vel::navigation_hosting::send_picked_color(const QColor& color)
{
    remote.send_picked_color(color);
}

void vel::navigation_hosting::set_view_background(int grey)
{
    if (viewing.view_main != nullptr)
        viewing.view_main->setStyleSheet(QStringLiteral("background:rgb(%1,%1,%1);border-style:none;").arg(grey));
    screens.refit_external_view();
    window.update();
}

// ---- the mask and manipulations panels ----

void vel::mask_panel_hosting::border_shrink(bool fast_mode, bool forced)
{
    pipeline.border_shrink(fast_mode, forced);
}

void vel::mask_panel_hosting::mask_shrink()
{
    pipeline.mask_shrink();
}

void vel::mask_panel_hosting::rotation_correction()
{
    pipeline.rotation_correction();
}

void vel::manipulations_hosting::apply_rotation_dial(rotation_turn turn)
{
    MainWindow::observe(QStringLiteral("apply_rotation_dial"));
    pipeline.apply_rotation_dial(turn);
}

void vel::manipulations_hosting::rotation_correction()
{
    pipeline.rotation_correction();
}

void vel::manipulations_hosting::update_image_mask_combined_rotated()
{
    pipeline.remake_rotated_mask();
}

// ---- the background and theme panels ----

void vel::background_panel_hosting::frame_output_at_background()
{
    // The user's choice of an image background frames the output at the
    // background's size. A folder-wide save keeps the output options it
    // began with, whatever backgrounds its photos' side files bring, so
    // that the photos after one with an image background are framed
    // like those before it.
    if (outputs.folder_run_start.isEmpty())
        saving.keep_original_size();
}

bool vel::background_panel_hosting::carry_composite_view(bool onto_image)
{
    const QSize background = browser.background_size();
    zev_graphics_view* const view_main = viewing.view_main;
    if (view_main == nullptr || viewing.view_mode != vel::view_mode::composite ||
        pipeline.image_input_rotated.empty() || background.isEmpty())
        return false;
    // Background pixels per photo pixel in the composite view.
    const float f = static_cast<float>(background.width()) * photo.photo_scale() /
                    static_cast<float>(pipeline.image_input_rotated.width());
    // The spot under the viewport's centre, where centerOn puts the carried
    // spot back, so that switching back and forth does not drift.
    const QPointF view_middle =
        view_main->mapToScene(QPoint(view_main->viewport()->width() / 2, view_main->viewport()->height() / 2));
    const double zoom = view_main->transform().m11();
    if (onto_image)
    {
        const QPointF centre = view_middle * f + QPointF(editing.photo_shift());
        viewing.set_zoom(static_cast<float>(zoom / f * 100));
        view_main->setSceneRect(0, 0, background.width(), background.height());
        view_main->centerOn(centre);
    }
    else
    {
        const QPointF centre = (view_middle - QPointF(editing.photo_shift())) / f;
        viewing.set_zoom(static_cast<float>(zoom * f * 100));
        view_main->setSceneRect(0, 0, pipeline.image_input_rotated.width(), pipeline.image_input_rotated.height());
        view_main->centerOn(centre);
    }
    return true;
}

void vel::background_panel_hosting::background_type_shown(background_kind kind)
{
    // The placement headings follow the photo panel's fold too.
    if (is_image_background(kind))
        photo.display_shift_scale(!photo.folded());
    viewing.fit_views(false);
    screens.refit_external_view();
    saving.update_keep_size_label();
    services.update_images(false);
    screens.refit_external_view();
    services.repaint_views();
    window.update();
}

void vel::theme_panel_hosting::apply_theme(const QString& background_path, const QString& lut_path)
{
    zev::timer timer("select theme");
    // A table already named in the field is read anew; whether the file is
    // there is looked at by the load, beside the window, and a missing one
    // asks there.
    if (lut_path == editing.edits().lut_path)
    {
        photo.clear_lut_field();
        luts.lut.reset(1.0f);
    }
    MainWindow::observe(QStringLiteral("load_lut ") + lut_path);
    luts.load_lut(lut_path);
    timer.checkpoint("1");
    MainWindow::observe(QStringLiteral("load_background ") + background_path);
    browser.load_background(background_path, true, true);
    timer.checkpoint("2");
    if (editing.edits().lut_enabled)
        services.update_images(false);
    else
        photo.switch_lut_on();
}
