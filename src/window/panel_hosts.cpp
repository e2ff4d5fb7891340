// The window's side of the panels' seam: what the side panels and the header
// bar ask of the views, the keepers, the other panels and the pipeline.
#include "src/window/panel_hosting.h"

#include "src/window/main_window.h"

#include "src/views/zev_graphics_view.h"
#include "toolkit/core/timer.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/radio.h"

std::optional<vel::background_kind> MainWindow::background_mode() const
{
    if (viewing.view_main == nullptr)
        return std::nullopt;
    return viewing.view_main->background_mode;
}

void vel::panel_hosting::set_background_mode(background_kind kind)
{
    if (window.viewing.view_main != nullptr)
        window.viewing.view_main->background_mode = kind;
}

void MainWindow::set_view_background(int grey)
{
    if (viewing.view_main != nullptr)
        viewing.view_main->setStyleSheet(QStringLiteral("background:rgb(%1,%1,%1);border-style:none;").arg(grey));
    screens.refit_external_view();
    update();
}

void vel::panel_hosting::show_photo_placement(bool shown)
{
    window.photo.show_placement_controls(shown);
}

void vel::panel_hosting::frame_output_at_background()
{
    // The user's choice of an image background frames the output at the
    // background's size. A folder-wide save keeps the output options it
    // began with, whatever backgrounds its photos' side files bring, so
    // that the photos after one with an image background are framed
    // like those before it.
    if (window.outputs.folder_run_start.isEmpty())
        window.saving.keep_original_size();
}

bool vel::panel_hosting::carry_composite_view(bool onto_image)
{
    const QSize background = window.browsing.background_size();
    zev_graphics_view* const view_main = window.viewing.view_main;
    const vel::mask_pipeline& pipeline = window.pipeline;
    if (view_main == nullptr || window.viewing.view_mode != vel::view_mode::composite ||
        pipeline.image_input_rotated.empty() || background.isEmpty())
        return false;
    // Background pixels per photo pixel in the composite view.
    const float f = static_cast<float>(background.width()) * window.photo.photo_scale() /
                    static_cast<float>(pipeline.image_input_rotated.width());
    // The spot under the viewport's centre, where centerOn puts the carried
    // spot back, so that switching back and forth does not drift.
    const QPointF view_middle =
        view_main->mapToScene(QPoint(view_main->viewport()->width() / 2, view_main->viewport()->height() / 2));
    const double zoom = view_main->transform().m11();
    if (onto_image)
    {
        const QPointF centre = view_middle * f + QPointF(window.photo.photo_shift());
        window.set_zoom(static_cast<float>(zoom / f * 100));
        view_main->setSceneRect(0, 0, background.width(), background.height());
        view_main->centerOn(centre);
    }
    else
    {
        const QPointF centre = (view_middle - QPointF(window.photo.photo_shift())) / f;
        window.set_zoom(static_cast<float>(zoom * f * 100));
        view_main->setSceneRect(0, 0, pipeline.image_input_rotated.width(), pipeline.image_input_rotated.height());
        view_main->centerOn(centre);
    }
    return true;
}

void vel::panel_hosting::background_type_shown(background_kind kind)
{
    set_background_mode(kind);
    // The placement headings follow the photo panel's fold too.
    if (is_image_background(kind))
        window.display_shift_scale(!window.photo.folded());
    window.viewing.fit_views(false);
    refit_external_view();
    window.saving.update_keep_size_label();
    window.update_images(false);
    refit_external_view();
    window.repaint_views();
    window.update();
}

void vel::panel_hosting::step_background(bool forward)
{
    if (forward)
        window.browsing.background_next();
    else
        window.browsing.background_prev();
}

void vel::panel_hosting::add_tool_button(QAbstractButton* button, int id)
{
    window.mask.add_tool_button(button, id);
}

void vel::panel_hosting::correct_rotation_if_ticked()
{
    window.manipulations.correct_rotation_if_ticked();
}

void vel::panel_hosting::apply_theme(const QString& background_path, const QString& lut_path)
{
    zev::timer timer("select theme");
    // A table already named in the field is read anew; whether the file is
    // there is looked at by the load, beside the window, and a missing one
    // asks there.
    if (lut_path == window.photo.lut_field_text())
    {
        window.photo.clear_lut_field();
        window.luts.lut.reset(1.0f);
    }
    MainWindow::observe(QStringLiteral("load_lut ") + lut_path);
    window.luts.load_lut(lut_path);
    timer.checkpoint("1");
    MainWindow::observe(QStringLiteral("load_background ") + background_path);
    window.browsing.load_background(background_path, true, true);
    timer.checkpoint("2");
    if (window.photo.lut_switched_on())
        window.update_images(false);
    else
        window.photo.click_lut_switch();
}

QWidget* vel::panel_hosting::window_widget()
{
    return &window;
}

vel::mask_pipeline& vel::panel_hosting::working_pipeline()
{
    return window.pipeline;
}

vel::view_mode vel::panel_hosting::current_view_mode() const
{
    return window.viewing.view_mode;
}

scene_image* vel::panel_hosting::photo_item(bool external) const
{
    return window.viewing.photo_item(external);
}

vel::background_kind vel::panel_hosting::background_type() const
{
    return window.background_type();
}

void vel::panel_hosting::add_plain_background_widgets(const std::vector<QWidget*>& widgets)
{
    window.add_plain_background_widgets(widgets);
}

zev_graphics_view* vel::panel_hosting::main_view() const
{
    return window.viewing.view_main;
}

void vel::panel_hosting::set_zoom(float percent)
{
    window.set_zoom(percent);
}

void vel::panel_hosting::set_view_background(int grey)
{
    window.set_view_background(grey);
}

void vel::panel_hosting::send_picked_color(const QColor& color)
{
    window.remote.send_picked_color(color);
}

void vel::panel_hosting::run_window_command(window_command command)
{
    window.run_window_command(command);
}

void vel::panel_hosting::show_view_mode(vel::view_mode mode)
{
    window.viewing.show_view_mode(mode);
}

zev::widget_fold* vel::panel_hosting::add_section(QVBoxLayout* column, const QString& title, const QString& key,
                                                  bool topless)
{
    return window.add_section(column, title, key, topless);
}

QSettings& vel::panel_hosting::settings_store()
{
    return window.stored.settings;
}

void vel::panel_hosting::bind_setting(const QString& key, std::function<QVariant()> read,
                                      std::function<void(const QVariant& value)> apply)
{
    window.bind_setting(key, std::move(read), std::move(apply));
}

bool vel::panel_hosting::store_setting(const QString& key, const QVariant& value)
{
    return window.store_setting(key, value);
}

QVariant vel::panel_hosting::stored_setting(const QString& key)
{
    return window.stored_setting(key);
}

void vel::panel_hosting::save_settings()
{
    window.save_settings();
}

bool vel::panel_hosting::refuses(vel::operation_request request)
{
    return window.operations.refuses(request);
}

void vel::panel_hosting::update_images(bool fast_mode)
{
    window.update_images(fast_mode);
}

void vel::panel_hosting::commit_image_shift()
{
    window.viewing.commit_image_shift();
}

void vel::panel_hosting::repaint_views()
{
    window.repaint_views();
}

void vel::panel_hosting::refit_external_view()
{
    window.screens.refit_external_view();
}

QSize vel::panel_hosting::background_size() const
{
    return window.browsing.background_size();
}

void vel::panel_hosting::display_shift_scale(bool display)
{
    window.display_shift_scale(display);
}

void vel::panel_hosting::open_photo()
{
    window.browsing.open_photo();
}

bool vel::panel_hosting::step_to_photo(bool forward)
{
    return forward ? window.browsing.photo_next(true, true, true, true)
                   : window.browsing.photo_prev(true, true, true, true);
}

bool vel::panel_hosting::photo_shows_kept_edits() const
{
    return window.brushes.showing_kept_edits();
}

bool vel::panel_hosting::defer_photo_step(bool forward)
{
    return window.operations.defer_photo_step(forward);
}

void vel::panel_hosting::refresh_known_files()
{
    window.newcomers.refresh_known_files();
}

void vel::panel_hosting::clear_image_buffer()
{
    window.images_buffer.clear();
}

bool vel::panel_hosting::load_lut(QString path)
{
    return window.luts.load_lut(path);
}

void vel::panel_hosting::use_identity_lut()
{
    window.luts.use_identity_lut();
}

void vel::panel_hosting::request_ai_mask(const std::function<void()>& done, bool force)
{
    window.ai.requests.calc_ai_mask(done, force);
}

void vel::panel_hosting::request_ai_masks_in_folder()
{
    window.ai.requests.calculate_all_in_folder();
}

void vel::panel_hosting::border_shrink(bool fast_mode, bool forced)
{
    window.border_shrink(fast_mode, forced);
}

void vel::panel_hosting::mask_shrink()
{
    window.mask_shrink();
}

void vel::panel_hosting::repaint_main_view()
{
    window.repaint_main_view();
}

void vel::panel_hosting::open_background()
{
    window.browsing.open_background();
}

QString vel::panel_hosting::background_field_text() const
{
    return window.background.field_text();
}

std::optional<vel::background_kind> vel::panel_hosting::background_mode() const
{
    return window.background_mode();
}

void vel::panel_hosting::apply_rotation_dial()
{
    window.apply_rotation_dial();
}

void vel::panel_hosting::rotation_correction()
{
    window.rotation_correction();
}

void vel::panel_hosting::update_image_mask_combined_rotated()
{
    window.update_image_mask_combined_rotated();
}

QString vel::panel_hosting::lut_path_text() const
{
    return window.photo.lut_field_text();
}
