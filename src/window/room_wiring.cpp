// Where the window hears its keepers and the adapters made before the rooms
// they reach: each signal (a keeper's announcer's, an adapter's) is
// connected here, once every room is built, to the room that handles it.
// The connections are direct, whatever the thread: a handler runs inside
// the call that emits, as a call of the emitter's own would, and has run
// when the emitter goes on; one that answers writes into the place the
// signal carries.
#include "src/window/main_window.h"

#include <utility>

#include "src/views/zev_graphics_view.h"

namespace
{
// Direct, whatever the thread the announcer calls from; the window is the
// context: a connection ends with it.
template <typename Announcer, typename Signal, typename Handler>
void hear_in(QObject* window, const Announcer* announcer, Signal signal, Handler handler)
{
    QObject::connect(announcer, signal, window, std::move(handler), Qt::DirectConnection);
}
}  // namespace

void MainWindow::connect_rooms()
{
    connect_window_hosts();
    connect_keepers();
    connect_document();
}

void MainWindow::disconnect_rooms()
{
    const QObject* const announcers[] = {&services_host,    &tools_host,       &pipeline_host,      &browser.announce,
                                         &side_files.announce, &outputs.announce, &newcomers.announce, &remote.announce,
                                         &pipeline.document.announce};
    for (const QObject* announcer : announcers)
        announcer->disconnect(this);
    tools_host.forget_later_rooms();
    pipeline_host.forget_later_rooms();
}

void MainWindow::connect_window_hosts()
{
    const auto hear = [this](const auto* announcer, auto signal, auto handler) {
        hear_in(this, announcer, signal, std::move(handler));
    };

    // ---- the window's services and the views' tool controls, made before
    // the views and panels they reach ----
    using services = vel::window_services_hosting;
    hear(&services_host, &services::main_view_repaint_asked, [this] {
        if (viewing.view_main != nullptr)
            viewing.view_main->viewport()->update();
    });
    hear(&services_host, &services::navigator_repaint_asked, [this] { navigation.repaint_navigator(); });
    using tools = vel::tool_controls_hosting;
    tools_host.read_later_rooms(mask, manipulations);
    hear(&tools_host, &tools::brush_smoothness_nudge_asked,
         [this](float by, bool& moved) { moved = mask.nudge_brush_smoothness(by); });
    hear(&tools_host, &tools::smoothness_label_style_asked,
         [this](const QString& style) { mask.style_smoothness_label(style); });
    hear(&tools_host, &tools::rotation_turn_asked, [this](float degrees) { manipulations.set_rotation(degrees); });

    // ---- the pipeline's host, made before every other room ----
    pipeline_host.read_later_rooms(viewing, side_files, outputs);
    const vel::pipeline_hosting* pipe = &pipeline_host;
    using piped = vel::pipeline_hosting;
    hear(pipe, &piped::keep_size_label_update_asked, [this] { saving.update_keep_size_label(); });
    hear(pipe, &piped::image_shift_commit_asked, [this] { viewing.commit_image_shift(); });
    hear(pipe, &piped::external_image_update_asked, [this](const vel::view_image& composed, vel::view_image& output) {
        screens.update_external_image(composed, output);
    });
    hear(pipe, &piped::view_scene_rects_asked, [this](const QRectF& rect) { viewing.set_view_scene_rects(rect); });
    hear(pipe, &piped::navigation_fit_asked, [this] { viewing.fit_navigation_to_photo(); });
    hear(pipe, &piped::output_view_repaint_asked, [this] { viewing.repaint_output_view(); });
    hear(pipe, &piped::external_image_repaint_asked, [this] { screens.repaint_external_image(); });
    hear(pipe, &piped::views_repaint_asked, [this] { services_host.repaint_views(); });
    hear(pipe, &piped::result_pixels_changed_told,
         [this](qint64 key_before, QRect region) { viewing.result_pixels_changed(key_before, region); });
    hear(pipe, &piped::main_view_repaint_asked, [this] { services_host.repaint_main_view(); });
    hear(pipe, &piped::main_view_scene_rect_asked, [this](const QRectF& rect) {
        if (viewing.view_main != nullptr && viewing.view_main->sceneRect() != rect)
            viewing.view_main->setSceneRect(rect);
    });
    hear(pipe, &piped::thumbnails_repaint_asked, [this] { browser.repaint_thumbnails(); });
    hear(pipe, &piped::ai_progress_told, [this](int percent) { mask.set_ai_progress(percent); });
    hear(pipe, &piped::optimizer_histogram_update_asked, [this] { mask.show_ai_mask_histogram(); });
    hear(pipe, &piped::ai_buttons_enable_asked, [this] { mask.enable_ai_buttons(); });
    hear(pipe, &piped::summary_line_told, [this](const QString& line) {
        if (outputs.collects_run_summary())
            outputs.add_summary_line(line);
    });
    hear(pipe, &piped::undecodable_photos_told,
         [this](const QStringList& names) { outputs.note_undecodable_photos(names); });
    hear(pipe, &piped::brush_save_asked,
         [this](bool& may_leave) { may_leave = side_files.save_before_leaving(false).may_leave(); });
    hear(pipe, &piped::folder_run_photo_load_asked,
         [this](const QString& path) { browser.load_photo(path, vel::full_photo_load); });
    hear(pipe, &piped::saving_cancel_clear_asked, [this] { outputs.clear_saving_cancelled(); });
}

void MainWindow::connect_keepers()
{
    const auto hear = [this](const auto* announcer, auto signal, auto handler) {
        hear_in(this, announcer, signal, std::move(handler));
    };

    // ---- the photo browser ----
    const vel::browse_announcer* browse_news = &browser.announce;
    using browse = vel::browse_announcer;
    hear(browse_news, &browse::send_action_done, [this](const QString& name) { remote.send_action_done(name); });
    hear(browse_news, &browse::update_output_file_name, [this] { saving.update_output_file_name(); });
    hear(browse_news, &browse::take_brought_lut_intensity, [this] { photo.take_brought_lut_intensity(); });
    hear(browse_news, &browse::reset_photo_placement, [this] { photo.reset_photo_placement(); });
    hear(browse_news, &browse::reset_background_faders, [this] { background.reset_faders(); });
    hear(browse_news, &browse::show_background_image_type, [this] { background.show_image_type(); });
    hear(browse_news, &browse::select_image_type_later,
         [this](int delay_ms) { background.select_image_type_later(delay_ms); });
    hear(browse_news, &browse::buffer_current_photo, [this] { browser_host.buffer_current_photo(); });
    hear(browse_news, &browse::make_current_photo,
         [this](vel::photo_image& incoming, const QString& path, const vel::picture_identity& identity) {
             browser_host.make_current_photo(std::move(incoming), path, identity);
         });
    hear(browse_news, &browse::aim_at_screen, [this](vel::photo_image& image) { screens.aim_at_screen(image); });
    hear(browse_news, &browse::update_colour_tables, [this] { browser_host.update_colour_tables(); });
    hear(browse_news, &browse::update_optimizer_histogram, [this] { mask.show_ai_mask_histogram(); });
    hear(browse_news, &browse::place_optimizer_midrange, [this] { mask.place_optimizer_midrange(); });
    hear(browse_news, &browse::commit_image_shift, [this] { viewing.commit_image_shift(); });
    hear(browse_news, &browse::restore_view_if_owed, [this] { browser_host.restore_view_if_owed(); });
    hear(browse_news, &browse::click_composite_view_later,
         [this](bool composed) { browser_host.click_composite_view_later(header, composed); });
    hear(browse_news, &browse::leave_single_image_views,
         [this](bool update) { browser_host.leave_single_image_views(update); });
    hear(browse_news, &browse::click_fit_later, [this] { navigation.click_fit_later(); });
    hear(browse_news, &browse::fit_navigator_to_items, [this] { navigation.fit_navigator_to_items(); });
    hear(browse_news, &browse::repaint_and_fit_external_view, [this] { screens.refit_external_view(); });
    hear(browse_news, &browse::update_window, [this] { update(); });

    // ---- the side-file keeper ----
    const vel::side_file_announcer* side_news = &side_files.announce;
    using side = vel::side_file_announcer;
    hear(side_news, &side::apply_optimizer_points,
         [this](const vel::optimizer_points& points) { mask.apply_optimizer_points(points); });
    hear(side_news, &side::brush_load_begins, [this] {
        mask.set_ai_progress(0);
        mask.settle_unset_optimizer_points();
    });
    hear(side_news, &side::buffer_brush_planes,
         [this](vel::plane& brush, vel::plane& ai_mask, vel::plane& ai_shadow, const QString& side_file,
                const vel::file_identity& identity) {
             side_files_host.buffer_brush_planes(std::move(brush), std::move(ai_mask), std::move(ai_shadow), side_file,
                                              identity);
         });
    hear(side_news, &side::update_optimizer_histogram, [this] { mask.show_ai_mask_histogram(); });
    hear(side_news, &side::commit_image_shift, [this] { viewing.commit_image_shift(); });
    hear(side_news, &side::start_automatic_ai_mask,
         [this](bool& started) { started = side_files_host.start_automatic_ai_mask(ai, start_mask_wait, remote); });
    hear(side_news, &side::load_recorded_background,
         [this](const QString& path) { browser.load_recorded_background(path); });
    hear(side_news, &side::forget_summary,
         [this](const QString& side_file) { browser.side_files.forget(side_file); });
    hear(side_news, &side::update_thumbnails, [this] { browser.update_thumbnails(); });

    // ---- the output saver ----
    const vel::output_announcer* saver = &outputs.announce;
    using output = vel::output_announcer;
    hear(saver, &output::outputs_not_saved_changed, [this](int count) { outputs_host.show_outputs_not_saved(count); });
    hear(saver, &output::output_folder_wanted, [this](bool& ready, QString& why, bool& unanswered) {
        // A photo read from its file has a fingerprint.
        ready = saving.make_output_folder_ready(!photo_file.read_fingerprint_of(editing.photo_path()).isEmpty(), why,
                                                &unanswered);
    });
    hear(saver, &output::output_written, [this] { remote.send_action_done(QStringLiteral("ImageSaved")); });
    hear(saver, &output::output_to_be_written, [this](const QString& file) { newcomers.note_own_output(file); });
    hear(saver, &output::save_begins, [this] { saving.update_output_file_name(); });
    hear(saver, &output::view_mode_wanted,
         [this](vel::view_mode mode, bool through_switch) { viewing.set_view_mode(mode, through_switch); });
    hear(saver, &output::ai_mask_wanted, [this](bool& answered) {
        if (ai.mask_for_save)
            answered = ai.mask_for_save();
    });
    hear(saver, &output::folder_run_photo_named, [this](const QString& path, bool for_partner) {
        outputs_host.load_photo_for_folder_save(browser, path, for_partner);
    });
    hear(saver, &output::step_keys_wanted,
         [this](vel::step_key_list& keys) { vel::output_hosting::add_step_keys(photo, keys); });

    // ---- the newcomer watch ----
    const vel::newcomer_announcer* watch = &newcomers.announce;
    using newcomer = vel::newcomer_announcer;
    hear(watch, &newcomer::newcomer_limit_reached, [this] { mask.untick_auto_ai_mask(); });
    hear(watch, &newcomer::newcomer_arrived, [this](const QString& file, bool& readable) {
        readable = vel::newcomer_hosting::load_newcomer(browser, file);
    });
    hear(watch, &newcomer::newcomer_wait_changed,
         [this](const QString& text) { newcomers_host.show_newcomer_waits(text); });

    // ---- remote mode ----
    const vel::remote_announcer* partner = &remote.announce;
    using remote_news = vel::remote_announcer;
    hear(partner, &remote_news::auto_ai_mask_changed, [this] { mask.auto_ai_mask_changed(); });
    hear(partner, &remote_news::partner_photo_named, [this](const QString& path) {
        const vel::photo_browser::unasked_reads unasked(browser);
        browser.load_photo(path, vel::photo_load::update_images | vel::photo_load::with_brush);
    });
    hear(partner, &remote_news::partner_ai_mask_wanted, [this] {
        if (ai.mask_request)
            ai.mask_request();
    });
    hear(partner, &remote_news::partner_export_folder_set,
         [this](const QString& folder) { saving.set_export_location(folder); });
    hear(partner, &remote_news::partner_folder_save_asked, [this] { slot_save_folder(); });
    hear(partner, &remote_news::partner_quit_asked, [this] { close_unattended(close_origin::partner); });
}

void MainWindow::connect_document()
{
    // The one place where an edit of the photo's planes becomes a
    // composition: the update repaints the views it changed. A change of
    // the whole photo composes as the window's own update does (kept for
    // the end of a hold); one of a region composes that region only.
    using news = vel::document_announcer;
    hear_in(this, &pipeline.document.announce, &news::planes_changed, [this](QRect region, vel::plane_change what) {
        const bool fast_mode = what == vel::plane_change::dragging;
        if (region.isNull())
        {
            update_images(fast_mode);
            return;
        }
        std::unique_ptr<vel::update_images_parameters> params =
            pipeline.default_parameters(viewing.current_view_mode());
        params->region = region;
        update_images(params, fast_mode);
    });
}
