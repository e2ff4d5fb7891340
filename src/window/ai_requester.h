// The AI requests the window starts: the mask panel's two buttons, the mask
// a photo load or a folder save asks for, and the folder-wide run. For the
// folder-wide run the requester keeps the operation guard, the unattended
// side-file scope and the run summary around it; the requests read the
// control values the pipeline builds from the editing state and its window
// (pipeline_window::add_window_controls). A run that did not start says so
// to the mask panel, which gives its AI buttons back.
#pragma once

#include <functional>

#include <QString>


namespace vel
{
class editing_state;
class mask_pipeline;
class operation_guard;
class output_saver;
class side_file_keeper;
struct pipeline_controls;

class ai_requester
{
public:
    // editing names the photo a request is made for.
    ai_requester(const editing_state& editing, mask_pipeline& pipeline, operation_guard& operations,
                 side_file_keeper& brushes, output_saver& outputs);
    ai_requester(const ai_requester&) = delete;
    ai_requester& operator=(const ai_requester&) = delete;

    // The AI mask (and shadow, where the service makes them) of the photo;
    // done runs on every way out. The pass over the folder's photos: false
    // when it did not start (another operation runs).
    void calc_ai_mask(const std::function<void()>& done, bool force);
    bool calculate_all_in_folder();

    // What the AI buttons run: calc_ai_mask and calculate_all_in_folder
    // unless a test puts a double here.
    struct calls
    {
        std::function<void(const std::function<void()>& done, bool force)> calc_ai_mask;
        std::function<bool()> calculate_all_in_folder;
    };
    calls requests;
    // Computes the current photo's AI mask (and shadow) and returns when they
    // are done; empty until the window connects the machine-learning front.
    std::function<void()> mask_request;
    // The same for a save that writes the cut-out: a request already on its
    // way is waited for; false when the photo has no AI mask then
    // (mask_pipeline::ai_mask_for_save).
    std::function<bool()> mask_for_save;
    // For the photo's own save: its request on its way is waited for and
    // nothing is asked; false when that request brought no mask.
    std::function<bool()> mask_on_its_way_for_save;

private:
    const editing_state& editing;
    mask_pipeline& pipeline;
    operation_guard& operations;
    side_file_keeper& brushes;
    output_saver& outputs;
};
}  // namespace vel
