// The mask pipeline: the photo, the AI mask and shadow, the brush, stain and
// polygon planes, the background and the colour tables, and the operations
// that turn them into the working mask and the images of the view modes.
// Widget-free: an image update reads the control values from a snapshot it
// builds on the GUI thread from the editing state (and the window's own
// choices), and it reaches the window only through pipeline_window.
// A region update (a stroke while the mouse moves) computes the region and
// the margin the enlarge and blur read; a changed polygon, a due stain
// search or the artificial shadow make it a whole update
// (update_pipeline.cpp).
//
//   vel::mask_pipeline pipeline(window, editing);
//   std::unique_ptr<vel::update_images_parameters> params;  // empty: the default record
//   pipeline.update_images(params, false);
//
// Operations of other concerns are defined in files of their own beside this
// one (the mask stages, the border search, the output composition, the AI
// requests) and act on the members below.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QString>
#include <Qt>

#include "src/pipeline/editing_state.h"
#include "src/pipeline/mask_polygons.h"
#include "src/pipeline/mask_ramp.h"
#include "src/pipeline/rotation_turn.h"
#include "src/pipeline/output_composition.h"
#include "src/pipeline/pipeline_controls.h"
#include "src/pipeline/pipeline_types.h"
#include "src/pipeline/pipeline_window.h"
#include "src/pipeline/photo_document.h"
#include "src/pipeline/polygon_raster.h"
#include "src/pipeline/stain_remover.h"
#include "src/pipeline/subject_border.h"
#include "src/pipeline/tint_curve_set.h"
#include "src/pipeline/turned_ai_mask.h"
#include "src/pipeline/update_parameters.h"
#include "toolkit/core/steady_clock.h"
#include "toolkit/image/pixel.h"

namespace zev
{
class ml_integration;
class ml_task_handle;
class timer;
}

namespace vel
{
namespace kernels
{
struct kernel_set;
struct kernel_inputs;
}

// The photo an AI request was made for: a result that arrives after another
// photo (or the same file again) was loaded belongs to none. A photo is known
// by its path, by the count of loads noted, and by its pixels' bitmap (a
// loaded photo is read beside the one it replaces, so it never has the same).
struct ai_request_tag
{
    QString path;
    unsigned long long load_count = 0;
    const void* pixels = nullptr;

    bool operator==(const ai_request_tag& other) const
    {
        return load_count == other.load_count && pixels == other.pixels && path == other.path;
    }
    bool operator!=(const ai_request_tag& other) const { return !(*this == other); }
};

class mask_pipeline
{
public:
    // editing names the current photo and the photo held; it outlives the pipeline.
    mask_pipeline(pipeline_window& window, editing_state& editing);
    mask_pipeline(const mask_pipeline&) = delete;
    mask_pipeline& operator=(const mask_pipeline&) = delete;
    ~mask_pipeline();

    // ---- the image update (update_images.cpp) ----

    // The one entry for a new composition. An empty params asks for the
    // default record, which is built and stored in params (while updates are
    // held it is kept for the hold's end instead); a filled one is used as it is.
    // An update not run inside another builds the control snapshot that
    // every stage and band reads (build_controls). A plane that cannot be
    // allocated shows the out-of-memory report and keeps the previous images.
    void update_images(std::unique_ptr<update_images_parameters>& params, bool fast_mode);
    // The record of a plain update in view_mode: the whole image, this
    // pipeline's photo (the null view unless it has 4 bytes per pixel),
    // planes, result and crop rectangle, overlay on, the AI shadow when it
    // holds more than one value. Every record is made here; a caller changes
    // only what its update does differently (region, result, samples, overlay).
    std::unique_ptr<update_images_parameters> default_parameters(vel::view_mode view_mode);

    // The two builds of the pipeline; update_images calls the one the
    // processor probe picks (zev::simd_use_avx2).
    void update_images_sse2(update_images_parameters& params, bool fast_mode);
    void update_images_avx2(update_images_parameters& params, bool fast_mode);

    // ---- the control values (pipeline_controls.cpp) ----

    // The control values as they are now: the editing state's edit values
    // (fill_controls), background and crop choices, and what the window
    // shows (pipeline_window::add_window_controls). Each one built counts in
    // controls_built. An image update builds them once for all it runs; an
    // output composed outside an update builds its own.
    pipeline_controls build_controls() const;
    long long controls_built() const { return snapshots_built; }
    // The snapshot of the update running, or of the last one.
    const pipeline_controls& update_controls() const { return controls; }
    // While one lives, the pipeline reads one snapshot, built as the first
    // one begins: an update (which makes one itself) and a reader whose
    // work runs updates too (the side file's record and its preview).
    class controls_scope
    {
    public:
        explicit controls_scope(mask_pipeline& pipeline);
        ~controls_scope() { --pipeline.updates_running; }
        controls_scope(const controls_scope&) = delete;
        controls_scope& operator=(const controls_scope&) = delete;
        const pipeline_controls& controls() const { return pipeline.controls; }

    private:
        mask_pipeline& pipeline;
    };

    // ---- tint curves (tint_curves.cpp) ----

    // Analyses image_background_loaded (histograms, dark and bright colours)
    // and rebuilds the curves.
    void update_lo_hi_colors();
    // Rebuilds tint_curves from the dark and bright colours and the tint value.
    void update_black_white_point_curves();

    // ---- mask planes and polygons (mask_planes.cpp, polygon_operations.cpp) ----

    // The current rotation in degrees: the dial's value / 1000 plus auto_rotation.
    float current_rotation() const;
    // image_mask_rotated from the AI mask turned by the current rotation, and
    // the presence of the AI results (shown on the AI progress bar).
    void update_image_mask_combined_rotated();
    // The same when the AI mask or its rotation changed outside the
    // pipeline's own steps (a side file read, a turn of the rotation):
    // bucket fills flood the working mask made from it, so the polygons are
    // drawn anew too.
    void remake_rotated_mask()
    {
        update_image_mask_combined_rotated();
        polygon_drawing_stale();
    }
    // The working mask from an AI mask through the black and white point ramp,
    // 0 outside the crop (which becomes the whole photo when it has no area),
    // for the photo pixels inside region: mask_optimized holds the region
    // alone, its pixel (0, 0) being the region's top left one (for the whole
    // photo, the whole plane). invert is accepted for the pipeline's call.
    void update_mask(QRect region, zev::image_access_argb32 input, zev::image_access_w8 mask_rotated,
                     zev::image_access_w8 mask_optimized, bool invert);
    // Rasterises the polygons into image_mask_polygons (when they or the
    // photo size changed); bucket fills also fill image_mask_optimized.
    void update_polygons();
    // The next update_polygons draws whatever the list: the working mask
    // that a bucket fill reads has been replaced since the last drawing.
    void polygon_drawing_stale() { polygon_drawing.invalidate(); }
    // Merges the polygon plane into the working mask (whole plane; nothing
    // for a degenerate region).
    void merge_polygon_mask(QRect region, plane& polygons, plane& mask_optimized);
    // Merges stain_plane into the working mask inside region.
    void merge_stain_mask(QRect region);
    // A mouse press at a position of the main view: picks (any button but the
    // right one) or deletes (right button, then updates the images) the
    // polygon vertex under it. True when the press was used; false in the
    // output view mode and when no vertex is hit.
    bool handle_polygon_press(QPoint view_position, Qt::MouseButton button);

    // ---- stains (stain_operations.cpp) ----

    // Recomputes stain_plane from the working mask and the brush plane with
    // the limits of the stain fields, unless a mouse button is held over the
    // main view (then the last plane stays).
    void remove_stains_new(QRect region);

    // ---- border, crop and rotation (border_shrink.cpp, rotation_operations.cpp) ----

    // Finds rect_border and subject_extreme_points. The full search (not
    // fast) first turns the photo and the AI mask to the current rotation;
    // unforced full searches run at most every 0.1 s; a fast search
    // schedules a full one 200 ms later.
    void border_shrink(bool fast_mode, bool forced);
    // rect_border and subject_extreme_points for the planes as they are: a
    // full search now, only when the last one asked for was left out (it
    // came too soon after another, or while one ran) or was fast. What is
    // written to a file reads the box after this, so that it does not
    // depend on how soon after a change it is written; the screen keeps
    // the wait between searches.
    void border_current();
    // The crop becomes the automatic crop of the photo.
    void mask_shrink();
    // image_input_rotated from image_input turned by rotation degrees. Not
    // turned, it reads the photo's own pixels: nothing writes into the
    // working photo, and a copy would double the largest image held.
    void turn_working_photo(float rotation, bool bilinear);
    // A change of the rotation dial: the AI shadow is turned by the change,
    // then the mask, the border and the images follow. Only the user's turn
    // is an unsaved edit.
    void apply_rotation_dial(rotation_turn turn = rotation_turn::user);
    // auto_rotation from the lean of the subject in the AI mask (through the
    // ramp, with the polygons), measured inside rect_border; without a box
    // yet, the box is first searched in that mask.
    void rotation_correction();

    // ---- output composition (output_operations.cpp) ----

    // Composes image_output_preview from image_result for view mode 4.
    void update_output_preview();
    // The border width the Save panel asks for around subject.
    int output_parameters(QRect subject) const;
    // T is photo_image (the saved image, with the photo's profile) or
    // view_image (the preview). Background types 0 to 2:
    template <typename T>
    void save_without_background(T& out, QString& name, const view_image& composite) const;
    // Background type 3:
    template <typename T>
    void save_with_background(T& out, QString& name, const view_image& composite) const;
    template <typename T>
    T add_border(const T& image) const;
    template <typename T>
    T center_image(const T& image, int dx, int dy) const;
    // What the output steps read of this pipeline and its controls.
    output_context output_state() const;

    // ---- AI mask and shadow requests (ai_requests.cpp, ai_folder_run.cpp) ----

    // The machine-learning front the requests go to (also the answer of
    // can_generate_shadow_masks); null: none.
    void use_ml_front(zev::ml_integration* front);
    // Asks the front for what is missing of the AI mask and the AI shadow
    // (with force, for both again), waits for each answer in a local event
    // loop (which the handle's end, its loss or the application quitting
    // ends), stores the results and starts a new composition. done runs once
    // on every way out once a request could start; without a photo it runs at
    // once. A call made while another one waits for its mask (from an event
    // handled during the wait), or before the window is built, asks for
    // nothing and does not run its done; one made while another waits for its
    // shadow (a photo loaded meanwhile) runs.
    void calc_ai_mask(const std::function<void()>& done, bool force);
    // What a save that must not write an uncut output asks: a request of
    // the current photo whose mask (or shadow) is on its way is waited for
    // (its own time limit bounds the wait). With may_ask (the folder run,
    // automatic saving) the photo's AI mask and shadow are then asked as
    // calc_ai_mask asks them, a request of another photo let end first;
    // without (the photo's own save) nothing is asked, and a photo with no
    // request on its way is saved as it is. True when the save may write:
    // the photo has its AI mask, or nothing was to come (no photo, no service
    // set up, nothing asked); false when its request brought no mask (why:
    // ai_mask_missing_why), another photo was loaded meanwhile, or the wait
    // was given up (stop_following_ai_waits).
    bool ai_mask_for_save(bool may_ask = true);
    // Why the current photo's last AI mask request brought no mask: the
    // service's error, no service reachable, or no answer in time.
    QString ai_mask_missing_why() const;
    // The current photo has its AI mask, or the service's answer that it
    // has none (a uniform mask).
    bool has_ai_mask_answer() const;
    // Ends the waits of saves that follow a request (the saving dialog's
    // Cancel); the requests themselves go on.
    static void stop_following_ai_waits();
    // Ends every AI request's wait for its answer as unanswered (the program
    // closes): the calls return as they do when the service went away.
    static void abandon_ai_waits();
    // The result handlers: a delivered mask or shadow is stored when tag is
    // still the current photo's; otherwise it is dropped. A mask that is no
    // 8-bit plane of the photo's size is reported as a failed request. True
    // when the mask was stored.
    // Their checkpoints go on call_timer, the requesting call's timer, when given.
    bool get_ai_mask(bool ok, zev::ml_task_handle* handle, const ai_request_tag& tag,
                     zev::timer* call_timer = nullptr);
    void get_ai_shadow(bool ok, zev::ml_task_handle* handle, const ai_request_tag& tag,
                       zev::timer* call_timer = nullptr);
    // For every photo of the current photo's folder in name order: saves the
    // current brush state, loads the photo and asks for what it lacks.
    // batch_abort_requested or the saving dialog's Cancel stops it after the
    // current photo. A call while it runs, or while a request waits, does nothing.
    void calculate_all_in_folder();
    // A photo was loaded as the current photo (its path becomes the loaded
    // photo's): requests made before belong to another one, and so do the
    // lean measured (auto_rotation is 0 again) and the subject's box (null
    // again, and the next border search is not held back by the last one).
    void note_photo_loaded(const QString& path);
    ai_request_tag current_photo_tag() const;
    // The current photo's path as the window shows it (the loaded photo's
    // when it shows none).
    QString photo_path() const;

    zev::ml_integration* ml_front = nullptr;
    bool ai_mask_busy = false;           // a calc_ai_mask call's mask is on its way
    unsigned long long ai_mask_requests_placed = 0;  // mask requests the front took
    int ai_calls_running = 0;            // calc_ai_mask calls under way, one inside another's shadow phase
    uint8_t ai_mask_state = 0;           // 2 while a mask request runs (the thumbnails' sign)
    bool allow_auto_ai_mask = true;      // loading a photo may start calc_ai_mask; off during the folder run
    bool batch_abort_requested = false;  // the folder run stops after the current photo
    bool folder_run_active = false;
    bool construction_finished = false;  // the window is built; requests wait for it
    unsigned long long photo_load_count = 0;
    ai_request_tag mask_answered_for;    // the photo whose AI mask the service delivered last
    // The photo whose last mask request failed, and why (the service's
    // error, none reachable, no answer in time).
    ai_request_tag mask_missed_for;
    QString mask_missed_why;

    // ---- state ----

    pipeline_window& window;

    // The photo's planes and geometry and whether the side file holds them:
    // their one writer; the pipeline and the rest of the program read them
    // through its const accessors (document.brush(), document.crop(), ...).
    photo_document document;

    photo_image image_input;           // the photo
    photo_image image_input_rotated;   // the photo turned by the current rotation

    turned_ai_mask image_mask_rotated; // it, turned by the current rotation (zeros without one)
    plane image_mask_optimized;        // the working mask, 0 transparent .. 255 opaque
    plane image_mask_polygons;
    plane stain_plane;

    view_image image_result;           // the image of the current view mode
    QString result_photo_path;         // the photo whose pixels image_result holds (a step defers its update)
    view_image image_result_external;  // its copy for the external view window
    view_image image_output_preview;   // the output view's image (view mode 4)

    photo_image image_background_loaded;   // the background as loaded
    photo_image image_background;          // colour-converted, blurred working copy
    view_image image_background_display;   // its QImage-backed copy for the views
    view_image image_background_external;  // its copy for the external view window
    bool background_dirty = true;          // set when a background is loaded or stepped to
    int last_background_blur = -999;       // blur value of the last background rebuild

    // Colour index (blue + 256 green + 65536 red) to the photo's colour
    // through its forward transform, alpha 255; empty: no conversion.
    std::vector<zev::pixel_argb> icc_profile_lut;
    // Colour index to the loaded lookup table's output; empty: none loaded.
    std::vector<zev::pixel_argb> lut_full;
    tint_curve_set tint_curves = tint_curve_set::identity();

    // Background statistics (tint_curves.cpp).
    std::array<std::array<float, 256>, 4> background_histograms{};  // red, green, blue, brightness
    float values_area_low = 0;
    float values_area_high = 0;
    zev::pixel_argb color_average_low{0};   // blue, green, red, 0
    zev::pixel_argb color_average_high{0};

    // ---- held image updates ----
    // While a hold lives (a photo step, the window's construction) an update
    // without a record is kept, not run: the end of the last hold tells its
    // owner whether one was asked, and the owner runs it once. Holds nest.
    void hold_image_updates() { ++update_holds; }
    // Ends a hold; true when it was the last one and an update was asked
    // during the holds (forgotten here: the caller runs it).
    bool release_image_updates();
    bool image_updates_held() const { return update_holds > 0; }
    // An update without a record asked while updates are held.
    void keep_held_update() { held_update_asked = true; }

    // The current photo named and the photo held, with its identity.
    editing_state& editing;
    std::map<QString, QImage> thumbnail_previews;  // by thumbnail_key of the photo
    QString last_captured_thumbnail_key;

    // ---- mask geometry state ----

    QRect rect_border;               // the subject's bounding box; null until found
    subject_extremes subject_extreme_points;
    float auto_rotation = 0;         // degrees, from rotation_correction
    bool ai_mask_present = false;    // the AI mask exists and is not uniform
    bool ai_shadow_present = false;  // the AI shadow exists, is not uniform and fits the rotation
    bool show_presence_progress = true;  // presence sets the AI progress bar

    // Whether the machine-learning front makes shadows (its
    // can_generate_shadow_masks); until the window connects it, no.
    std::function<bool()> can_generate_shadow_masks = [] { return false; };
    // Runs task after the delay from the GUI thread's event loop; a task still
    // pending when the pipeline goes is dropped. Tests run tasks at once.
    std::function<void(int milliseconds, std::function<void()> task)> run_later;

private:
    polygon_raster polygon_drawing;
    // The border search runs once at a time, and unforced full searches at
    // most every 0.1 s after the last one ended.
    bool border_search_busy = false;
    bool border_search_first_call = true;
    // The box may lag the planes: a search was left out, or was fast.
    bool border_behind = true;
    zev::steady_time border_search_end{};
    // Context of the default run_later's timers.
    QObject deferred_calls;
    int update_holds = 0;
    bool held_update_asked = false;
    // The snapshot the running update reads (update_controls); outside an
    // update (a controls_scope) the operations read the editing state
    // through the readers below.
    pipeline_controls controls;
    int updates_running = 0;
    mutable long long snapshots_built = 0;
    // The edit values' controls as the editing state holds them now (no
    // snapshot is counted).
    pipeline_controls edit_controls() const;
    // Read from the running update's snapshot, else from the editing state
    // and the window as they are now.
    int rotation_dial() const;
    bool rotation_bilinear() const;
    float tint_value() const;
    vel::view_mode shown_view_mode() const;
    ramp_points mask_ramp_points() const;
    // The stain remover's limits from its two fields; none when it is off.
    std::optional<stain_limits> stain_remover_limits() const;

    void run_pipeline(update_images_parameters& params, bool fast_mode, const kernels::kernel_set& kernels);
    // True when a plane or the result was made anew (every pixel of it new).
    bool prepare_images(update_images_parameters& params);
    // Whether a region update has to compute the whole photo: it runs a step
    // that reads or writes the planes everywhere (update_pipeline.cpp).
    bool needs_whole_update(const update_images_parameters& params, bool planes_remade) const;
    // The working mask inside params.region from the planes around it.
    void update_mask_region(update_images_parameters& params, bool fast_mode, zev::timer& timer);
    // The stain search of remove_stains_new: paused while a button is held
    // over the main view; due when it is not paused and its limits are set
    // (stain_operations.cpp).
    bool stain_search_paused() const;
    bool stain_search_due() const;
    void run_views(update_images_parameters& params, bool fast_mode, const kernels::kernel_set& kernels,
                   zev::timer& timer);
    // The colour steps the views' kernels take: the display's table, the
    // lookup table and the tint (update_views.cpp).
    void set_colour_steps(kernels::kernel_inputs& inputs) const;
    // Whether the update's image is the photo as it is: the pipeline's own
    // result in the photo view, with no colour step. Its pixels are then the
    // photo's own, shared (image_crossbreed::reading_pixels_of) instead of
    // a copy of the photo's size.
    bool shows_photo_as_it_is(const update_images_parameters& params) const;
    // The composite with its shadow and highlights into result inside region;
    // inputs.shadow holds the AI shadow's values when ai_shadow_given. Returns
    // the area written (update_views.cpp).
    QRect compose(view_image& result, const zev::pixel_rows& view, QRect region, kernels::kernel_inputs& inputs,
                  bool ai_shadow_given, const kernels::kernel_set& kernels, bool own_result);
    // The composite at params.samples alone, into params.image_result
    // (sampled_composite.cpp).
    void compose_samples(const update_images_parameters& params, const kernels::kernel_inputs& inputs,
                         const kernels::kernel_set& kernels);
    void update_background(zev::timer& timer);
    void keep_aspect_ratio(update_images_parameters& params);
    void update_thumbnail();
};
}  // namespace vel
