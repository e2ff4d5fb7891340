// A side-file keeper and an output saver for doubles of the window whose
// tested roads never reach them: any call of their hosts fails the test.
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

#include "src/document/output_saver.h"
#include "src/document/side_file_keeper.h"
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
    QString read_fingerprint_of(const QString&) const override { unreached("read_fingerprint_of"); }
    QString writes_refused_why(const QString&) const override { unreached("writes_refused_why"); }
    bool photo_gone(const QString&) const override { unreached("photo_gone"); }
    void check_shown_photo_before_saving() override { unreached("check_shown_photo_before_saving"); }
    void forget_side_file_summary(const QString&) override { unreached("forget_side_file_summary"); }
    vel::pipeline_controls pipeline_controls_snapshot() const override { unreached("pipeline_controls_snapshot"); }
    void update_images(std::unique_ptr<vel::update_images_parameters>&, bool) override { unreached("update_images"); }
    void bind_brush_controls() override { unreached("bind_brush_controls"); }
    void apply_bound_setting(const QString&, const QVariant&) override { unreached("apply_bound_setting"); }
    void apply_optimizer_points(const vel::optimizer_points&) override { unreached("apply_optimizer_points"); }
    void set_photo_scale(float) override { unreached("set_photo_scale"); }
    void set_photo_shift(int, int) override { unreached("set_photo_shift"); }
    bool load_recorded_background(const QString&) override { unreached("load_recorded_background"); }
    bool load_lut(QString) override { unreached("load_lut"); }
    void show_background_mode(vel::background_kind) override { unreached("show_background_mode"); }
    void brush_load_begins() override { unreached("brush_load_begins"); }
    void buffer_brush_planes(const vel::plane&, const vel::plane&, const vel::plane&, const QString&, const vel::file_identity&) override { unreached("buffer_brush_planes"); }
    bool find_buffered_brush_planes(const QString&, const vel::file_identity&, vel::plane&, vel::plane&, vel::plane&, vel::file_identity&) override { unreached("find_buffered_brush_planes"); }
    void update_optimizer_histogram() override { unreached("update_optimizer_histogram"); }
    void update_image_mask_combined_rotated() override { unreached("update_image_mask_combined_rotated"); }
    void mask_shrink() override { unreached("mask_shrink"); }
    void commit_image_shift() override { unreached("commit_image_shift"); }
    bool start_automatic_ai_mask() override { unreached("start_automatic_ai_mask"); }
    void update_thumbnails() override { unreached("update_thumbnails"); }
    bool collects_run_summary() const override { unreached("collects_run_summary"); }
    void add_run_summary_line(const QString&) override { unreached("add_run_summary_line"); }
    void note_left_out(const QString&, const QString&) override { unreached("note_left_out"); }
    void tell_left_out() override { unreached("tell_left_out"); }
};

class unreached_output_host final : public vel::output_host
{
public:
    QString read_fingerprint_of(const QString&) const override { unreached("read_fingerprint_of"); }
    QString writes_refused_why(const QString&) const override { unreached("writes_refused_why"); }
    void check_shown_photo_before_saving() override { unreached("check_shown_photo_before_saving"); }
    vel::pipeline_controls pipeline_controls_snapshot() const override { unreached("pipeline_controls_snapshot"); }
    bool unattended_now() const override { unreached("unattended_now"); }
    void show_outputs_not_saved(int) override { unreached("show_outputs_not_saved"); }
    bool make_output_folder_ready(QString&, bool&) override { unreached("make_output_folder_ready"); }
    void border_shrink(bool, bool) override { unreached("border_shrink"); }
    void update_images(std::unique_ptr<vel::update_images_parameters>&, bool) override { unreached("update_images"); }
    void note_own_output(const QString&) override { unreached("note_own_output"); }
    void send_action_done(const QString&) override { unreached("send_action_done"); }
    void update_output_file_name() override { unreached("update_output_file_name"); }
    vel::view_mode current_view_mode() const override { unreached("current_view_mode"); }
    void set_view_mode(vel::view_mode, bool) override { unreached("set_view_mode"); }
    bool markings_highlight_off() const override { unreached("markings_highlight_off"); }
    bool stains_highlight_off() const override { unreached("stains_highlight_off"); }
    void set_highlights_off(bool, bool) override { unreached("set_highlights_off"); }
    bool auto_save_ticked() const override { unreached("auto_save_ticked"); }
    void request_ai_mask_now() override { unreached("request_ai_mask_now"); }
    bool partner_command_runs() const override { unreached("partner_command_runs"); }
    void load_photo_for_folder_save(const QString&) override { unreached("load_photo_for_folder_save"); }
    QObject* timer_owner() override { unreached("timer_owner"); }
    std::vector<std::pair<QKeySequence, std::function<void()>>> step_keys() override { unreached("void"); }
};

// The window's services, failing the test when asked anything.
class unreached_window_services final : public vel::window_services
{
public:
    QWidget* window_widget() override { unreached("window_widget"); }
    void update_images(bool) override { unreached("update_images"); }
    void repaint_views() override { unreached("repaint_views"); }
    void repaint_main_view() override { unreached("repaint_main_view"); }
    void observe(const QString&) override { unreached("observe"); }
    void show_status(const QString&) override { unreached("show_status"); }
};

// The two keepers, over hosts that fail the test when asked anything.
struct unreached_keepers
{
    unreached_keepers(const vel::editing_state& editing, vel::mask_pipeline& pipeline, vel::operation_guard& operations,
                      vel::settings_keeper& stored)
        : brushes(side_file_answers, services, editing, pipeline, stored),
          outputs(output_answers, services, editing, pipeline, operations, brushes, stored)
    {
    }

    unreached_side_file_host side_file_answers;
    unreached_output_host output_answers;
    unreached_window_services services;
    vel::side_file_keeper brushes;
    vel::output_saver outputs;
};
}  // namespace keeper_doubles
