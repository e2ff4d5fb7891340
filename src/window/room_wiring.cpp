// Where the window hears its keepers: each notification of a keeper (its
// announcer's signals) is connected here, once every room is built, to the
// room that handles it. The connections are direct, whatever the thread: a
// handler runs inside the keeper's call, as a call of the keeper's own
// would, and has run when the keeper goes on.
#include "src/window/main_window.h"

#include <utility>

void MainWindow::connect_rooms()
{
    const auto hear = [this](const auto* announcer, auto signal, auto handler) {
        connect(announcer, signal, this, std::move(handler), Qt::DirectConnection);
    };

    // ---- the photo browser ----
    const vel::browse_announcer* browser = &browsing.announce;
    using browse = vel::browse_announcer;
    hear(browser, &browse::send_action_done, [this](const QString& name) { remote.send_action_done(name); });
    hear(browser, &browse::update_output_file_name, [this] { saving.update_output_file_name(); });
    hear(browser, &browse::take_brought_lut_intensity, [this] { photo.take_brought_lut_intensity(); });
    hear(browser, &browse::reset_photo_placement, [this] { photo.reset_photo_placement(); });
    hear(browser, &browse::reset_background_faders, [this] { background.reset_faders(); });
    hear(browser, &browse::show_background_image_type, [this] { background.show_image_type(); });
    hear(browser, &browse::select_image_type_later, [this](int delay_ms) { background.select_image_type_later(delay_ms); });
    hear(browser, &browse::buffer_current_photo, [this] { browsing_host.buffer_current_photo(); });
    hear(browser, &browse::make_current_photo,
         [this](vel::photo_image& incoming, const QString& path, const vel::picture_identity& identity) {
             browsing_host.make_current_photo(std::move(incoming), path, identity);
         });
    hear(browser, &browse::aim_at_screen, [this](vel::photo_image& image) { screens.aim_at_screen(image); });
    hear(browser, &browse::update_colour_tables, [this] { browsing_host.update_colour_tables(); });
    hear(browser, &browse::update_optimizer_histogram, [this] { mask.show_ai_mask_histogram(); });
    hear(browser, &browse::place_optimizer_midrange, [this] { mask.place_optimizer_midrange(); });
    hear(browser, &browse::commit_image_shift, [this] { viewing.commit_image_shift(); });
    hear(browser, &browse::restore_view_if_owed, [this] { browsing_host.restore_view_if_owed(); });
    hear(browser, &browse::click_composite_view_later,
         [this](bool composed) { browsing_host.click_composite_view_later(header, composed); });
    hear(browser, &browse::leave_single_image_views,
         [this](bool update) { browsing_host.leave_single_image_views(update); });
    hear(browser, &browse::click_fit_later, [this] { navigation.click_fit_later(); });
    hear(browser, &browse::fit_navigator_to_items, [this] { navigation.fit_navigator_to_items(); });
    hear(browser, &browse::repaint_and_fit_external_view, [this] { screens.refit_external_view(); });
    hear(browser, &browse::update_window, [this] { update(); });

    // ---- the side-file keeper ----
    const vel::side_file_announcer* side_files = &brushes.announce;
    using side = vel::side_file_announcer;
    hear(side_files, &side::apply_optimizer_points,
         [this](const vel::optimizer_points& points) { mask.apply_optimizer_points(points); });
    hear(side_files, &side::brush_load_begins, [this] {
        mask.set_ai_progress(0);
        mask.settle_unset_optimizer_points();
    });
    hear(side_files, &side::buffer_brush_planes,
         [this](vel::plane& brush, vel::plane& ai_mask, vel::plane& ai_shadow, const QString& side_file,
                const vel::file_identity& identity) {
             brushes_host.buffer_brush_planes(std::move(brush), std::move(ai_mask), std::move(ai_shadow), side_file,
                                              identity);
         });
    hear(side_files, &side::update_optimizer_histogram, [this] { mask.show_ai_mask_histogram(); });
    hear(side_files, &side::update_image_mask_combined_rotated, [this] { pipeline.remake_rotated_mask(); });
    hear(side_files, &side::mask_shrink, [this] { pipeline.mask_shrink(); });
    hear(side_files, &side::commit_image_shift, [this] { viewing.commit_image_shift(); });
    hear(side_files, &side::start_automatic_ai_mask,
         [this](bool& started) { started = brushes_host.start_automatic_ai_mask(ai, start_mask_wait, remote); });
    hear(side_files, &side::load_recorded_background,
         [this](const QString& path) { browsing.load_recorded_background(path); });
    hear(side_files, &side::forget_summary,
         [this](const QString& side_file) { browsing.side_files.forget(side_file); });
    hear(side_files, &side::update_thumbnails, [this] { browsing.update_thumbnails(); });

    // ---- the output saver ----
    const vel::output_announcer* saver = &outputs.announce;
    using output = vel::output_announcer;
    hear(saver, &output::show_outputs_not_saved, [this](int count) { outputs_host.show_outputs_not_saved(count); });
    hear(saver, &output::make_output_folder_ready, [this](bool& ready, QString& why, bool& unanswered) {
        // A photo read from its file has a fingerprint.
        ready = saving.make_output_folder_ready(!shown.read_fingerprint_of(editing.photo_path()).isEmpty(), why,
                                                &unanswered);
    });
    hear(saver, &output::border_shrink,
         [this](bool fast_mode, bool forced) { pipeline.border_shrink(fast_mode, forced); });
    hear(saver, &output::send_action_done, [this](const QString& name) { remote.send_action_done(name); });
    hear(saver, &output::output_to_be_written, [this](const QString& file) { newcomers.note_own_output(file); });
    hear(saver, &output::update_output_file_name, [this] { saving.update_output_file_name(); });
    hear(saver, &output::set_view_mode,
         [this](vel::view_mode mode, bool through_switch) { viewing.set_view_mode(mode, through_switch); });
    hear(saver, &output::request_ai_mask_now, [this] {
        if (ai.mask_request)
            ai.mask_request();
    });
    hear(saver, &output::load_photo_for_folder_save, [this](const QString& path, bool for_partner) {
        outputs_host.load_photo_for_folder_save(browsing, path, for_partner);
    });
    hear(saver, &output::step_keys, [this](vel::step_key_list& keys) { vel::output_hosting::add_step_keys(photo, keys); });

    // ---- the newcomer watch ----
    const vel::newcomer_announcer* watch = &newcomers.announce;
    using newcomer = vel::newcomer_announcer;
    hear(watch, &newcomer::untick_auto_ai_mask, [this] { mask.untick_auto_ai_mask(); });
    hear(watch, &newcomer::load_newcomer, [this](const QString& file, bool& readable) {
        readable = vel::newcomer_hosting::load_newcomer(browsing, file);
    });
    hear(watch, &newcomer::show_newcomer_waits,
         [this](const QString& text) { newcomers_host.show_newcomer_waits(text); });

    // ---- remote mode ----
    const vel::remote_announcer* partner = &remote.announce;
    using remote_news = vel::remote_announcer;
    hear(partner, &remote_news::auto_ai_mask_changed, [this] { mask.auto_ai_mask_changed(); });
    hear(partner, &remote_news::open_partner_photo, [this](const QString& path) {
        const vel::photo_browser::unasked_reads unasked(browsing);
        browsing.load_photo(path, true, true, true, false);
    });
    hear(partner, &remote_news::request_automatic_ai, [this] {
        if (ai.mask_request)
            ai.mask_request();
    });
    hear(partner, &remote_news::set_export_location,
         [this](const QString& folder) { saving.set_export_location(folder); });
    hear(partner, &remote_news::save_whole_folder, [this] { slot_save_folder(); });
    hear(partner, &remote_news::close_for_partner, [this] { close_unattended(close_origin::partner); });
}
