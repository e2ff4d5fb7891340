// The document keepers for doubles of the window whose tested roads never
// reach the side file or a save: the side-file keeper, the output saver and
// the lookup-table keeper sit on hosts that fail the test when asked
// anything; the shown photo, the newcomer watch and the photo browser they
// are wired to answer to the test's hosts, or to hosts that fail the test too.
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
    void apply_optimizer_points(const vel::optimizer_points&) override { unreached("apply_optimizer_points"); }
    void brush_load_begins() override { unreached("brush_load_begins"); }
    void buffer_brush_planes(vel::plane, vel::plane, vel::plane, const QString&, const vel::file_identity&) override { unreached("buffer_brush_planes"); }
    bool find_buffered_brush_planes(const QString&, const vel::file_identity&, vel::plane&, vel::plane&, vel::plane&, vel::file_identity&) override { unreached("find_buffered_brush_planes"); }
    void update_optimizer_histogram() override { unreached("update_optimizer_histogram"); }
    void update_image_mask_combined_rotated() override { unreached("update_image_mask_combined_rotated"); }
    void mask_shrink() override { unreached("mask_shrink"); }
    void commit_image_shift() override { unreached("commit_image_shift"); }
    bool start_automatic_ai_mask() override { unreached("start_automatic_ai_mask"); }
};

class unreached_output_host final : public vel::output_host
{
public:
    void show_outputs_not_saved(int) override { unreached("show_outputs_not_saved"); }
    bool make_output_folder_ready(QString&, bool&) override { unreached("make_output_folder_ready"); }
    void border_shrink(bool, bool) override { unreached("border_shrink"); }
    void send_action_done(const QString&) override { unreached("send_action_done"); }
    void update_output_file_name() override { unreached("update_output_file_name"); }
    vel::view_mode current_view_mode() const override { unreached("current_view_mode"); }
    void set_view_mode(vel::view_mode, bool) override { unreached("set_view_mode"); }
    void request_ai_mask_now() override { unreached("request_ai_mask_now"); }
    bool partner_command_runs() const override { unreached("partner_command_runs"); }
    void load_photo_for_folder_save(const QString&, bool) override { unreached("load_photo_for_folder_save"); }
    QObject* timer_owner() override { unreached("timer_owner"); }
    std::vector<std::pair<QKeySequence, std::function<void()>>> step_keys() override { unreached("void"); }
};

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
    void send_action_done(const QString&) override { unreached("send_action_done"); }
    void update_output_file_name() override { unreached("update_output_file_name"); }
    void take_brought_lut_intensity() override { unreached("take_brought_lut_intensity"); }
    void reset_photo_placement() override { unreached("reset_photo_placement"); }
    void reset_background_faders() override { unreached("reset_background_faders"); }
    void show_background_image_type() override { unreached("show_background_image_type"); }
    void select_image_type_later(int) override { unreached("select_image_type_later"); }
    void buffer_current_photo() override { unreached("buffer_current_photo"); }
    vel::photo_image find_buffered_photo(const QString&, const vel::file_identity&, vel::picture_identity&) override
    {
        unreached("find_buffered_photo");
    }
    bool buffers_photo(const QString&) const override { unreached("buffers_photo"); }
    void make_current_photo(vel::photo_image&&, const QString&, const vel::picture_identity&) override
    {
        unreached("make_current_photo");
    }
    void aim_at_screen(vel::photo_image&) override { unreached("aim_at_screen"); }
    void update_colour_tables() override { unreached("update_colour_tables"); }
    void update_optimizer_histogram() override { unreached("update_optimizer_histogram"); }
    void place_optimizer_midrange() override { unreached("place_optimizer_midrange"); }
    void commit_image_shift() override { unreached("commit_image_shift"); }
    void restore_view_if_owed() override { unreached("restore_view_if_owed"); }
    void click_composite_view_later(bool) override { unreached("click_composite_view_later"); }
    void leave_single_image_views(bool) override { unreached("leave_single_image_views"); }
    void click_fit_later() override { unreached("click_fit_later"); }
    void fit_navigator_to_items() override { unreached("fit_navigator_to_items"); }
    void repaint_and_fit_external_view() override { unreached("repaint_and_fit_external_view"); }
    void update_window() override { unreached("update_window"); }
    vel::thumbnail_strip_view* thumbnail_strip_widget() override { unreached("thumbnail_strip_widget"); }
};

// The window's answers to the newcomer watch, failing the test when asked anything.
class unreached_newcomer_host final : public vel::newcomer_host
{
public:
    QObject* timer_owner() override { unreached("timer_owner"); }
    void untick_auto_ai_mask() override { unreached("untick_auto_ai_mask"); }
    bool load_newcomer(const QString&) override { unreached("load_newcomer"); }
    void show_newcomer_waits(const QString&) override { unreached("show_newcomer_waits"); }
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
    }
    // Every keeper over hosts that fail the test when asked anything.
    unreached_keepers(vel::editing_state& editing, vel::mask_pipeline& pipeline, vel::operation_guard& operations,
                      vel::settings_keeper& stored)
        : unreached_keepers(editing, pipeline, operations, stored, browse_answers, newcomer_answers, services)
    {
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
