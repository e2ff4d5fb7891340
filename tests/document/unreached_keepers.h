// The document keepers for doubles of the window whose tested roads never
// reach the side file or a save: the side-file keeper, the output saver and
// the lookup-table keeper sit on hosts that fail the test when asked
// anything, and what they announce fails it when heard; the shown photo,
// the newcomer watch and the photo browser they are wired to answer to the
// test's hosts (the test hears what they announce), or to hosts that fail
// the test too.
#pragma once

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QKeySequence>
#include <QString>
#include <QVariant>

#include <gtest/gtest.h>

#include "src/document/lut_keeper.h"
#include "src/document/newcomer_watch.h"
#include "src/document/output_saver.h"
#include "src/document/photo_browser.h"
#include "src/document/shown_photo.h"
#include "src/document/side_file_keeper.h"
#include "src/pipeline/editing_state.h"
#include "src/pipeline/pipeline_controls.h"

namespace keeper_doubles
{
[[noreturn]] inline void unreached(const char* call)
{
    ADD_FAILURE() << "a keeper the test does not reach asked its window for " << call;
    std::abort();
}

class unreached_side_file_host final : public vel::side_file_host
{
public:
    bool find_buffered_brush_planes(const QString&, const vel::file_identity&, vel::plane&, vel::plane&, vel::plane&, vel::file_identity&) override { unreached("find_buffered_brush_planes"); }
};

class unreached_output_host final : public vel::output_host
{
public:
    vel::view_mode current_view_mode() const override { unreached("current_view_mode"); }
    QObject* timer_owner() override { unreached("timer_owner"); }
};

// What a keeper announces fails the test when it is heard.
template <typename Announcer, typename Signal>
void fail_on(const Announcer& announcer, Signal signal, const char* call)
{
    QObject::connect(&announcer, signal, [call] { unreached(call); });
}

// The window's services, failing the test when asked anything.
class unreached_window_services final : public vel::window_services
{
public:
    QWidget* window_widget() override { unreached("window_widget"); }
    void update_images(bool) override { unreached("update_images"); }
    void update_images(std::unique_ptr<vel::update_images_parameters>&, bool) override { unreached("update_images"); }
    void repaint_views() override { unreached("repaint_views"); }
    void repaint_main_view() override { unreached("repaint_main_view"); }
    void observe(const QString&) override { unreached("observe"); }
    void show_status(const QString&) override { unreached("show_status"); }
};

// The window's answers to the photo browser, failing the test when asked anything.
class unreached_browse_host final : public vel::browse_host
{
public:
    vel::photo_image find_buffered_photo(const QString&, const vel::file_identity&, vel::picture_identity&) override
    {
        unreached("find_buffered_photo");
    }
    bool buffers_photo(const QString&) const override { unreached("buffers_photo"); }
    vel::thumbnail_strip_view* thumbnail_strip_widget() override { unreached("thumbnail_strip_widget"); }
};

// The window's answers to the newcomer watch, failing the test when asked anything.
class unreached_newcomer_host final : public vel::newcomer_host
{
public:
    QObject* timer_owner() override { unreached("timer_owner"); }
};

// The document keepers, wired to each other as in the window.
struct unreached_keepers
{
    // The photo browser and the newcomer watch answer to the test's browse,
    // newcomers and services; the side-file keeper and the output saver to
    // hosts that fail the test when asked.
    unreached_keepers(vel::editing_state& editing, vel::mask_pipeline& pipeline, vel::operation_guard& operations,
                      vel::settings_keeper& stored, vel::browse_host& browse, vel::newcomer_host& newcomer,
                      vel::window_services& room_services)
        : shown(pipeline), outputs(output_answers, services, editing, pipeline, operations, stored, shown),
          luts(editing, services, pipeline, stored, outputs),
          brushes(side_file_answers, services, editing, pipeline, stored, shown, luts, outputs, operations),
          newcomers(newcomer, room_services, editing, pipeline, operations, brushes, outputs, stored),
          browser(browse, room_services, editing, pipeline, operations, brushes, outputs, stored, shown, newcomers)
    {
        using side = vel::side_file_announcer;
        fail_on(brushes.announce, &side::apply_optimizer_points, "apply_optimizer_points");
        fail_on(brushes.announce, &side::brush_load_begins, "brush_load_begins");
        fail_on(brushes.announce, &side::buffer_brush_planes, "buffer_brush_planes");
        fail_on(brushes.announce, &side::update_optimizer_histogram, "update_optimizer_histogram");
        fail_on(brushes.announce, &side::commit_image_shift, "commit_image_shift");
        fail_on(brushes.announce, &side::start_automatic_ai_mask, "start_automatic_ai_mask");
        // The keeper's calls of the browser reach it, as in the window.
        QObject::connect(&brushes.announce, &side::load_recorded_background,
                         [this](const QString& path) { browser.load_recorded_background(path); });
        QObject::connect(&brushes.announce, &side::forget_summary,
                         [this](const QString& side_file) { browser.side_files.forget(side_file); });
        QObject::connect(&brushes.announce, &side::update_thumbnails, [this] { browser.update_thumbnails(); });

        using output = vel::output_announcer;
        fail_on(outputs.announce, &output::outputs_not_saved_changed, "outputs_not_saved_changed");
        fail_on(outputs.announce, &output::output_folder_wanted, "output_folder_wanted");
        fail_on(outputs.announce, &output::output_written, "output_written");
        fail_on(outputs.announce, &output::save_begins, "save_begins");
        fail_on(outputs.announce, &output::view_mode_wanted, "view_mode_wanted");
        fail_on(outputs.announce, &output::ai_mask_wanted, "ai_mask_wanted");
        fail_on(outputs.announce, &output::folder_run_photo_named, "folder_run_photo_named");
        fail_on(outputs.announce, &output::step_keys_wanted, "step_keys_wanted");
        // The saver's outputs are no newcomers for the watch, as in the window.
        QObject::connect(&outputs.announce, &output::output_to_be_written,
                         [this](const QString& file) { newcomers.note_own_output(file); });
    }
    // Every keeper over hosts that fail the test when asked anything.
    unreached_keepers(vel::editing_state& editing, vel::mask_pipeline& pipeline, vel::operation_guard& operations,
                      vel::settings_keeper& stored)
        : unreached_keepers(editing, pipeline, operations, stored, browse_answers, newcomer_answers, services)
    {
        using browse = vel::browse_announcer;
        fail_on(browser.announce, &browse::send_action_done, "send_action_done");
        fail_on(browser.announce, &browse::update_output_file_name, "update_output_file_name");
        fail_on(browser.announce, &browse::take_brought_lut_intensity, "take_brought_lut_intensity");
        fail_on(browser.announce, &browse::reset_photo_placement, "reset_photo_placement");
        fail_on(browser.announce, &browse::reset_background_faders, "reset_background_faders");
        fail_on(browser.announce, &browse::show_background_image_type, "show_background_image_type");
        fail_on(browser.announce, &browse::select_image_type_later, "select_image_type_later");
        fail_on(browser.announce, &browse::buffer_current_photo, "buffer_current_photo");
        fail_on(browser.announce, &browse::make_current_photo, "make_current_photo");
        fail_on(browser.announce, &browse::aim_at_screen, "aim_at_screen");
        fail_on(browser.announce, &browse::update_colour_tables, "update_colour_tables");
        fail_on(browser.announce, &browse::update_optimizer_histogram, "update_optimizer_histogram");
        fail_on(browser.announce, &browse::place_optimizer_midrange, "place_optimizer_midrange");
        fail_on(browser.announce, &browse::commit_image_shift, "commit_image_shift");
        fail_on(browser.announce, &browse::restore_view_if_owed, "restore_view_if_owed");
        fail_on(browser.announce, &browse::click_composite_view_later, "click_composite_view_later");
        fail_on(browser.announce, &browse::leave_single_image_views, "leave_single_image_views");
        fail_on(browser.announce, &browse::click_fit_later, "click_fit_later");
        fail_on(browser.announce, &browse::fit_navigator_to_items, "fit_navigator_to_items");
        fail_on(browser.announce, &browse::repaint_and_fit_external_view, "repaint_and_fit_external_view");
        fail_on(browser.announce, &browse::update_window, "update_window");

        using newcomer = vel::newcomer_announcer;
        fail_on(newcomers.announce, &newcomer::newcomer_limit_reached, "newcomer_limit_reached");
        fail_on(newcomers.announce, &newcomer::newcomer_arrived, "newcomer_arrived");
        fail_on(newcomers.announce, &newcomer::newcomer_wait_changed, "newcomer_wait_changed");
    }

    unreached_side_file_host side_file_answers;
    unreached_output_host output_answers;
    unreached_browse_host browse_answers;
    unreached_newcomer_host newcomer_answers;
    unreached_window_services services;
    vel::shown_photo shown;
    vel::output_saver outputs;
    vel::lut_keeper luts;
    vel::side_file_keeper brushes;
    vel::newcomer_watch newcomers;
    vel::photo_browser browser;
};
}  // namespace keeper_doubles
