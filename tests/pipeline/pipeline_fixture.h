// Shared by the pipeline tests: a window that records what the pipeline asks
// of it, and a pipeline with a photo and its planes made in the test.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/pipeline/mask_pipeline.h"

namespace pipeline_test
{
class recording_window : public vel::pipeline_window
{
public:
    void update_keep_size_label() override { calls.push_back("update_keep_size_label"); }
    void commit_image_shift() override { calls.push_back("commit_image_shift"); }
    void save_settings() override { calls.push_back("save_settings"); }
    void update_external_image(const vel::view_image& composed, vel::view_image& output) override;
    void set_view_scene_rects(const QRectF& rect) override;
    void fit_navigation_to_photo() override { calls.push_back("fit_navigation_to_photo"); }
    void repaint_output_view() override { calls.push_back("repaint_output_view"); }
    void repaint_external_image() override { calls.push_back("repaint_external_image"); }
    void repaint_views() override { calls.push_back("repaint_views"); }
    void repaint_thumbnails() override { calls.push_back("repaint_thumbnails"); }
    void set_ai_progress(int percent) override { ai_progress = percent; }
    void repaint_main_view() override { calls.push_back("repaint_main_view"); }
    double main_view_photo_scale() const override { return view_scale; }
    QPointF main_view_to_photo(QPoint position) const override { return QPointF(position) / view_scale; }
    QPoint main_view_from_global(QPoint global) const override { return global - view_origin; }
    QSize main_view_size() const override { return view_size; }
    // The test's control values stand in for the whole snapshot the
    // pipeline builds, when given.
    void add_window_controls(vel::pipeline_controls& controls) const override
    {
        if (controls_given != nullptr)
            controls = *controls_given;
    }
    vel::view_mode shown_view_mode() const override
    {
        return controls_given != nullptr ? controls_given->view_mode : vel::view_mode::photo;
    }

    int count(const std::string& call) const;

    std::vector<std::string> calls;
    const vel::view_image* background_display = nullptr;  // set by the pipeline's constructor helper
    int background_conversions = 0;  // update_external_image calls for the background
    QRectF scene_rect;
    int ai_progress = -1;
    // The main view: scene pixels are view_scale screen pixels wide (the
    // scene's origin at the view's), and the view lies at view_origin on the
    // screen.
    double view_scale = 1.0;
    QPoint view_origin{100, 100};
    QSize view_size{400, 300};
    const vel::pipeline_controls* controls_given = nullptr;
};

// A photo of width x height, every pixel colour.
vel::photo_image make_photo(int width, int height, uint32_t colour = 0xFF808080u);
// A plane of width x height, every byte value.
vel::plane make_plane(int width, int height, uint8_t value);

// A pipeline whose window records, with a photo loaded.
class pipeline_fixture : public ::testing::Test
{
protected:
    void load_photo(int width, int height, uint32_t colour = 0xFF808080u);
    // An AI mask that the neutral ramp (black 0, white 1, midrange 0.5) turns
    // into working, where working holds only 0 and 255 (the AI mask holds
    // 255 - value: the ramp reads it inverted).
    void load_ai_mask_for(const vel::plane& working);
    // One update with the default record (or params when given).
    void update(bool fast_mode = false);
    void update(std::unique_ptr<vel::update_images_parameters>& params, bool fast_mode = false);

    pipeline_fixture() { window.controls_given = &controls; }
    // The values an operation outside an update reads from the editing
    // state, set there from controls.
    void edit_as_controls();

    recording_window window;
    vel::editing_state editing;
    vel::mask_pipeline pipeline{window, editing};
    // The snapshot of every update (through the window).
    vel::pipeline_controls controls;
};
}  // namespace pipeline_test
