// Where the window hears its keepers and the adapters made before the rooms
// they reach: each signal (a keeper's announcer's, an adapter's) says what
// happened or what is asked done, and is connected here, once every room is
// built, to the room that decides what follows. The connections are direct,
// whatever the thread: a handler runs inside the call that emits, as a call
// of the emitter's own would, and has run when the emitter goes on. No
// signal carries an answer: the hosts that answer questions are handed the
// rooms built after them here (read_later_rooms).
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
    // The window as context is also what disconnect_rooms relies on: disconnect(this) finds a
    // connection by its receiver, and a connection made without a context would outlive that call.
    QObject::connect(announcer, signal, window, std::move(handler), Qt::DirectConnection);
}
}  // namespace

// Call this once for each life of the connections. Nothing here checks for an existing connection,
// so a second call without disconnect_rooms between would make each handler run twice for one
// signal.
void MainWindow::connect_rooms()
{
    connect_window_hosts();
    connect_keepers();
    connect_document();
}

// The window's context alone ends the connections only in the QObject base destructor, after
// MainWindow's own members are gone. Called before that, this keeps a keeper that still emits
// while it is torn down from reaching a room that no longer exists.
void MainWindow::disconnect_rooms()
{
    // Keep this list in step with the connect functions: it names each announcer they pass to
    // hear. One connected there but left out here would keep its handlers after disconnect_rooms.
    const QObject* const announcers[] = {&services_host,    &tools_host,       &pipeline_host,      &browser.announce,
                                         &side_files.announce, &outputs.announce, &newcomers.announce, &remote.announce,
                                         &pipeline.document.announce};
    for (const QObject* announcer : announcers)
        announcer->disconnect(this);
    // Disconnecting stops the signals only. These hosts also answer questions by calling the rooms
    // directly, so each one given rooms by read_later_rooms has to let go of them too.
    tools_host.forget_later_rooms();
    pipeline_host.forget_later_rooms();
    side_files_host.forget_later_rooms();
    outputs_host.forget_later_rooms();
    newcomers_host.forget_later_rooms();
}

void MainWindow::connect_window_hosts()
{
    // Takes any announcer, signal and handler type and fills in the window as context, so that no
    // connection below can forget it.
    const auto hear = [this](const auto* announcer, auto signal, auto handler) {
        hear_in(this, announcer, signal, std::move(handler));
    };

    // ---- the window's services and the views' tool controls, made before
    // the views and panels they reach ----
    using services = vel::window_services_hosting;
    // The view is tested at each emission, not when connecting: a repaint asked for without a main
    // view is simply dropped. update() only schedules the painting, so several requests in a row
    // may end in one paint.
    hear(&services_host, &services::main_view_repaint_asked, [this] {
        if (viewing.view_main != nullptr)
            viewing.view_main->viewport()->update();
    });
    hear(&services_host, &services::navigator_repaint_asked, [this] { navigation.repaint_navigator(); });
    using tools = vel::tool_controls_hosting;
    // The rooms are handed over before the host's signals are connected, so a handler that leads
    // back to a question of the host finds them there.
    tools_host.read_later_rooms(mask, manipulations);
    hear(&tools_host, &tools::brush_smoothness_nudge_asked, [this](float by) { mask.nudge_brush_smoothness(by); });
    hear(&tools_host, &tools::smoothness_label_style_asked,
         [this](const QString& style) { mask.style_smoothness_label(style); });
    hear(&tools_host, &tools::rotation_turn_asked, [this](float degrees) { manipulations.set_rotation(degrees); });

    // ---- the pipeline's host, made before every other room ----
    pipeline_host.read_later_rooms(viewing, side_files, outputs, screens);
    const vel::pipeline_hosting* pipe = &pipeline_host;
    using piped = vel::pipeline_hosting;
    hear(pipe, &piped::keep_size_label_update_asked, [this] { saving.update_keep_size_label(); });
    hear(pipe, &piped::image_shift_commit_asked, [this] { viewing.commit_image_shift(); });
    hear(pipe, &piped::view_scene_rects_asked, [this](const QRectF& rect) { viewing.set_view_scene_rects(rect); });
    hear(pipe, &piped::navigation_fit_asked, [this] { viewing.fit_navigation_to_photo(); });
    hear(pipe, &piped::output_view_repaint_asked, [this] { viewing.repaint_output_view(); });
    hear(pipe, &piped::external_image_repaint_asked, [this] { screens.repaint_external_image(); });
    hear(pipe, &piped::views_repaint_asked, [this] { services_host.repaint_views(); });
    hear(pipe, &piped::result_pixels_changed_told,
         [this](qint64 key_before, QRect region) { viewing.result_pixels_changed(key_before, region); });
    hear(pipe, &piped::main_view_repaint_asked, [this] { services_host.repaint_main_view(); });
    // Setting a scene rectangle makes the view work out its scroll range again, even when the
    // rectangle is the same. So an unchanged one is skipped: asked twice for 0,0 4000x3000, the
    // view is touched only the first time.
    hear(pipe, &piped::main_view_scene_rect_asked, [this](const QRectF& rect) {
        if (viewing.view_main != nullptr && viewing.view_main->sceneRect() != rect)
            viewing.view_main->setSceneRect(rect);
    });
    hear(pipe, &piped::thumbnails_repaint_asked, [this] { browser.repaint_thumbnails(); });
    hear(pipe, &piped::ai_progress_told, [this](int percent) { mask.set_ai_progress(percent); });
    hear(pipe, &piped::optimizer_histogram_update_asked, [this] { mask.show_ai_mask_histogram(); });
    hear(pipe, &piped::ai_buttons_enable_asked, [this] { mask.enable_ai_buttons(); });
    // A summary line counts only while the saver collects a run's summary; at other times it is
    // dropped here, and the pipeline need not know which case holds.
    hear(pipe, &piped::summary_line_told, [this](const QString& line) {
        if (outputs.collects_run_summary())
            outputs.add_summary_line(line);
    });
    hear(pipe, &piped::undecodable_photos_told,
         [this](const QStringList& names) { outputs.note_undecodable_photos(names); });
    // Unlike the partner's load further down, a folder run takes the full set of load options.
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
    // Inside this handler "photo" is the signal's argument and hides the window's member of that
    // name, which later handlers use. The switch has no default, so that a compiler can warn when
    // a new step is listed in neither group.
    hear(browse_news, &browse::current_step_reached, [this](vel::current_step step, const vel::becoming_current& photo) {
        switch (step)
        {
        // The name is made from the photo path and output folder the editing state holds at this
        // moment, so the step must come after the new path is set there. It may look at the drive,
        // but falls back to the paths alone when no answer comes.
        case vel::current_step::output_file_name:
            saving.update_output_file_name();
            return;
        case vel::current_step::owed_view:
            browser_host.restore_view_if_owed();
            return;
        case vel::current_step::fit_if_resized:
            navigation.click_fit_later();
            return;
        case vel::current_step::composite_view:
            browser_host.click_composite_view_later(header, photo.update);
            return;
        case vel::current_step::navigator_fit:
            navigation.fit_navigator_to_items();
            return;
        case vel::current_step::colour_tables:
            browser_host.update_colour_tables();
            return;
        case vel::current_step::optimizer_midrange:
            mask.place_optimizer_midrange();
            return;
        // The browser takes its own steps: they are not told.
        case vel::current_step::hand_to_window:
        case vel::current_step::working_photo:
        case vel::current_step::recovered_edits_look:
        case vel::current_step::optimizer_histogram:
        case vel::current_step::photo_folder:
        case vel::current_step::photo_path:
        case vel::current_step::last_photo_setting:
        case vel::current_step::shared_stem_warning:
        case vel::current_step::side_file:
        case vel::current_step::composition:
        case vel::current_step::auto_save:
        case vel::current_step::known_file:
        case vel::current_step::tag_confirmation:
        case vel::current_step::next_step_readied:
        case vel::current_step::values_as_read:
            return;
        }
    });
    hear(browse_news, &browse::first_photo_loaded, [this] { navigation.click_fit_later(); });
    hear(browse_news, &browse::photo_step_end_reached, [this] { photo.take_brought_lut_intensity(); });
    hear(browse_news, &browse::photo_removal_begins, [this] { saving.update_output_file_name(); });
    hear(browse_news, &browse::empty_photo_made_current, [this] { photo.reset_photo_placement(); });
    // The name is what the partner hears and matches on, as with "ImageSaved" below: it is neither
    // translated nor free to be reworded.
    hear(browse_news, &browse::deleted_photo_left,
         [this] { remote.send_action_done(QStringLiteral("ImageRemoved")); });
    hear(browse_news, &browse::background_arrived, [this](bool update) {
        background.reset_faders();
        browser_host.leave_single_image_views(update);
    });
    hear(browse_news, &browse::background_loaded, [this] { background.show_image_type(); });
    hear(browse_news, &browse::chosen_background_loaded, [this] { background.select_image_type_later(5); });
    hear(browse_news, &browse::background_step_begins, [this] { background.reset_faders(); });
    // The external view is refitted for each stepped background, but the fit is clicked only when
    // the size changed, so that the user's zoom survives stepping through backgrounds of one size.
    hear(browse_news, &browse::stepped_background_loaded, [this](bool resized) {
        screens.refit_external_view();
        if (resized)
            navigation.click_fit_later();
    });
    hear(browse_news, &browse::thumbnail_strip_changed, [this] {
        screens.refit_external_view();
        update();
    });

    // ---- the side-file keeper ----
    side_files_host.read_later_rooms(ai, start_mask_wait, remote);
    const vel::side_file_announcer* side_news = &side_files.announce;
    using side = vel::side_file_announcer;
    hear(side_news, &side::optimizer_points_loaded,
         [this](const vel::optimizer_points& points) { mask.apply_optimizer_points(points); });
    // Both calls are done before the keeper goes on with the load, so what the brush file brings
    // is applied after this reset and not wiped by it.
    hear(side_news, &side::brush_load_begins, [this] {
        mask.set_ai_progress(0);
        mask.settle_unset_optimizer_points();
    });
    hear(side_news, &side::recorded_background_named,
         [this](const QString& path) { browser.load_recorded_background(path); });
    // The forget goes to the browser's member side_files, not to the window's side_files, whose
    // announcer sent the signal.
    hear(side_news, &side::side_file_changed,
         [this](const QString& side_file) { browser.side_files.forget(side_file); });
    hear(side_news, &side::side_file_loaded, [this] { browser.update_thumbnails(); });

    // ---- the output saver ----
    outputs_host.read_later_rooms(saving, photo_file, editing, photo, ai);
    const vel::output_announcer* saver = &outputs.announce;
    using output = vel::output_announcer;
    hear(saver, &output::outputs_not_saved_changed, [this](int count) { outputs_host.show_outputs_not_saved(count); });
    hear(saver, &output::output_written, [this] { remote.send_action_done(QStringLiteral("ImageSaved")); });
    // Told while the file is still to be written: the watch has noted the path before the file can
    // appear, and can tell the program's own output from a new photo.
    hear(saver, &output::output_to_be_written, [this](const QString& file) { newcomers.note_own_output(file); });
    // The field may still show a bare folder set by the partner. The refresh puts the full name
    // back, even when the name itself did not change, before the saver goes on.
    hear(saver, &output::save_begins, [this] { saving.update_output_file_name(); });
    hear(saver, &output::view_mode_wanted,
         [this](vel::view_mode mode, bool through_switch) { viewing.set_view_mode(mode, through_switch); });
    // The browser goes along as an argument because it is not among the rooms outputs_host was
    // given above.
    hear(saver, &output::folder_run_photo_named, [this](const QString& path, bool for_partner) {
        outputs_host.load_photo_for_folder_save(browser, path, for_partner);
    });

    // ---- the newcomer watch ----
    newcomers_host.read_later_rooms(browser);
    const vel::newcomer_announcer* watch = &newcomers.announce;
    using newcomer = vel::newcomer_announcer;
    hear(watch, &newcomer::newcomer_limit_reached, [this] { mask.untick_auto_ai_mask(); });
    hear(watch, &newcomer::newcomer_wait_changed,
         [this](const QString& text) { newcomers_host.show_newcomer_waits(text); });

    // ---- remote mode ----
    const vel::remote_announcer* partner = &remote.announce;
    using remote_news = vel::remote_announcer;
    hear(partner, &remote_news::auto_ai_mask_changed, [this] { mask.auto_ai_mask_changed(); });
    // The guard needs its name: an unnamed temporary would end at once, while this one lasts until
    // load_photo returns. The options are written out to leave the automatic save off, so a new
    // load option the partner's load needs has to be added here as well.
    hear(partner, &remote_news::partner_photo_named, [this](const QString& path) {
        const vel::photo_browser::unasked_reads unasked(browser);
        browser.load_photo(path, vel::photo_load::update_images | vel::photo_load::with_brush);
    });
    // The request is a callable that may be empty; then nothing is asked, and the partner's
    // command goes on without a new mask.
    hear(partner, &remote_news::partner_ai_mask_wanted, [this] {
        if (ai.mask_request)
            ai.mask_request();
    });
    // Differs from a folder chosen in the dialog: path_save is not written, so the next start does
    // not take it from there. The field ends up showing the folder itself, because it is shown
    // after the name was refreshed.
    hear(partner, &remote_news::partner_export_folder_set,
         [this](const QString& folder) { saving.set_export_location(folder); });
    // Runs inside the partner's command, so partner_command_runs() is still true when the save
    // starts and the run counts as the partner's. A queued call would start after the command had
    // ended.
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
    // A null region stands for the whole photo. QRect() has width and height 0 and takes the first
    // branch; QRect(100, 50, 200, 80) composes just those 200 by 80 pixels. A rectangle with only
    // one side 0 is empty but not null, and so takes the region's way.
    hear_in(this, &pipeline.document.announce, &news::planes_changed, [this](QRect region, vel::plane_change what) {
        // Only a drag still under way composes in fast mode; any other kind of change composes in
        // full, for the whole photo and for a region alike.
        const bool fast_mode = what == vel::plane_change::dragging;
        if (region.isNull())
        {
            update_images(fast_mode);
            return;
        }
        // Made anew for each change from the view mode shown at that moment, so a region set for
        // one edit cannot leak into the next.
        std::unique_ptr<vel::update_images_parameters> params =
            pipeline.default_parameters(viewing.current_view_mode());
        params->region = region;
        // The parameters are handed over as the pointer variable itself, which the callee may
        // empty; do not use params after this call.
        update_images(params, fast_mode);
    });
}
