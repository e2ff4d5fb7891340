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
    void buffer_brush_planes(vel::plane&&, vel::plane&&, vel::plane&&, const QString&, const vel::file_identity&) override { unreached("buffer_brush_planes"); }
    bool start_automatic_ai_mask() override { unreached("start_automatic_ai_mask"); }
};

class unreached_output_host final : public vel::output_host
{
public:
    vel::view_mode current_view_mode() const override { unreached("current_view_mode"); }
    QObject* timer_owner() override { unreached("timer_owner"); }
    bool ready_output_folder(QString&, bool&) override { unreached("ready_output_folder"); }
    bool ai_mask_for_save() override { unreached("ai_mask_for_save"); }
    bool ai_mask_on_its_way_for_save() override { unreached("ai_mask_on_its_way_for_save"); }
    vel::step_key_list step_keys() const override { unreached("step_keys"); }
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
    void buffer_current_photo() override { unreached("buffer_current_photo"); }
    void make_current_photo(vel::photo_image&&, const QString&, const vel::picture_identity&) override
    {
        unreached("make_current_photo");
    }
    void aim_at_screen(vel::photo_image&) override { unreached("aim_at_screen"); }
};

// The window's answers to the newcomer watch, failing the test when asked anything.
class unreached_newcomer_host final : public vel::newcomer_host
{
public:
    QObject* timer_owner() override { unreached("timer_owner"); }
    bool load_newcomer(const QString&) override { unreached("load_newcomer"); }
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
        fail_on(brushes.announce, &side::optimizer_points_loaded, "optimizer_points_loaded");
        fail_on(brushes.announce, &side::brush_load_begins, "brush_load_begins");
        // The keeper's news the browser hears reach it, as in the window.
        QObject::connect(&brushes.announce, &side::recorded_background_named,
                         [this](const QString& path) { browser.load_recorded_background(path); });
        QObject::connect(&brushes.announce, &side::side_file_changed,
                         [this](const QString& side_file) { browser.side_files.forget(side_file); });
        QObject::connect(&brushes.announce, &side::side_file_loaded, [this] { browser.update_thumbnails(); });

        using output = vel::output_announcer;
        fail_on(outputs.announce, &output::outputs_not_saved_changed, "outputs_not_saved_changed");
        fail_on(outputs.announce, &output::output_written, "output_written");
        fail_on(outputs.announce, &output::save_begins, "save_begins");
        fail_on(outputs.announce, &output::view_mode_wanted, "view_mode_wanted");
        fail_on(outputs.announce, &output::folder_run_photo_named, "folder_run_photo_named");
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
        fail_on(browser.announce, &browse::current_step_reached, "current_step_reached");
        fail_on(browser.announce, &browse::first_photo_loaded, "first_photo_loaded");
        fail_on(browser.announce, &browse::photo_step_end_reached, "photo_step_end_reached");
        fail_on(browser.announce, &browse::photo_removal_begins, "photo_removal_begins");
        fail_on(browser.announce, &browse::empty_photo_made_current, "empty_photo_made_current");
        fail_on(browser.announce, &browse::deleted_photo_left, "deleted_photo_left");
        fail_on(browser.announce, &browse::background_arrived, "background_arrived");
        fail_on(browser.announce, &browse::background_loaded, "background_loaded");
        fail_on(browser.announce, &browse::chosen_background_loaded, "chosen_background_loaded");
        fail_on(browser.announce, &browse::background_step_begins, "background_step_begins");
        fail_on(browser.announce, &browse::stepped_background_loaded, "stepped_background_loaded");
        fail_on(browser.announce, &browse::thumbnail_strip_changed, "thumbnail_strip_changed");

        using newcomer = vel::newcomer_announcer;
        fail_on(newcomers.announce, &newcomer::newcomer_limit_reached, "newcomer_limit_reached");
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
